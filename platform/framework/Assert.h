#pragma once
// The debug assertion report. It never stops the program: it writes the source file
// and line, with the last error text a component recorded, to the diagnostics log.

#include <functional>
#include <string>

#include "platform/com/WinTypes.h"

// Answers FALSE: the program goes on after the report.
BOOL AfxAssertFailedLine(const char* file, int line);

#define ASSERT(condition) ((condition) ? (void)0 : (void)::AfxAssertFailedLine(__FILE__, __LINE__))

namespace afx {
struct AssertReport {
    std::string file;  // the source file's name, without its folder
    int line;
    std::string errorText;  // what the failing component recorded, or empty
};
using AssertHandler = std::function<void(const AssertReport&)>;
// Tests observe reports through this; the log entry is written in either case.
AssertHandler SetAssertHandler(AssertHandler handler);
}  // namespace afx
