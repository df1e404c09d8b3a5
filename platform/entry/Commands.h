#pragma once
// The program's commands beside its sheet (`quendrix import ...`). The program defines
// both functions, as it defines WinMain. A command runs without a terminal and without
// the sheet; the program's static objects are built before it runs, as for the sheet.

#include <string_view>

namespace entry {

// Whether `name` (the first argument) names a command. Called from the early entry,
// before any static object is built, so it may use nothing that needs construction.
bool IsProgramCommand(std::string_view name);

// Whether the command on this command line only reads the catalogue (an export, a dry
// run): nothing may then be created for it. Called from the early entry, like the above,
// before the store connects; a command line that is not understood answers false.
bool ProgramCommandOnlyReads(int argc, char** argv);

// Runs the command named by argv[1]; answers the exit status.
int RunProgramCommand(int argc, char** argv);

}  // namespace entry
