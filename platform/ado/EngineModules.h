#pragma once
// The engines a program loads instead of linking (built with MODULE, see
// cmake/Quendrix.cmake): each is a file found next to the program or in the install's
// library folder, and registers its schemes as it loads, as a linked engine does.

#include <string>

namespace ado {

// Loads every engine module the build made that is not loaded yet. Answers false, with
// what went wrong naming the module, when one could not be loaded; a later call tries
// again. A program that links every engine (every test, every tool but the program) has
// none and answers true.
bool LoadEngineModules(std::string& whyNot);

}  // namespace ado
