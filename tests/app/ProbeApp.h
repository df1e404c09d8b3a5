#pragma once
// An application object that writes what happens to it into one process-wide log, so
// a test can tell the order of start-up and shut-down. It runs CMovieApp's own code.

#include <string>
#include <vector>

namespace startup {
// Never destroyed: the last destructors still write into it.
std::vector<std::string>& Log();
// "(COM on)" or "(COM off)": the store initialises COM when it is built and
// uninitialises it when it is torn down.
std::string ComState();
}  // namespace startup
