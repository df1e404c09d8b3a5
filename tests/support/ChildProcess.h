#pragma once
// Runs another program to its end, as the tests need it: input given, output and errors
// collected, the environment this process's with some variables set.

#include <string>
#include <vector>

namespace testing_support {

struct ChildOptions {
    // Written to its standard input, which is then closed.
    std::string input;
    // "NAME=value" entries set over this process's environment, or instead of it.
    std::vector<std::string> env;
    bool inheritEnv = true;
    // Standard error apart from the output rather than mixed into it.
    bool separateErrors = false;
};

struct ChildResult {
    int status = -1;  // the wait status; -1 when the program could not be started
    std::string output;
    std::string errors;  // with separateErrors only
    bool Succeeded() const;
    // "exit 0", "signal 9", "not started".
    std::string Describe() const;
};

// argv[0] is looked up on PATH when it has no slash.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace testing_support
