/*
 * Turns a failed ASSERT into one log entry and, when a handler is set, a call to it, then lets the
 * program go on.
 */
#include "platform/framework/Assert.h"

#include <cstring>
#include <utility>

#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/Log.h"

namespace afx {
namespace {
// Never destroyed: the store's teardown, itself a static object, still reports.
AssertHandler& Handler() {
    static AssertHandler& handler = *new AssertHandler;
    return handler;
}
}  // namespace

AssertHandler SetAssertHandler(AssertHandler handler) {
    // Answers the previous handler, so a caller can put it back afterwards; an empty one turns the
    // callback off.
    return std::exchange(Handler(), std::move(handler));
}
}  // namespace afx

BOOL AfxAssertFailedLine(const char* file, int line) {
    const char* slash = file ? std::strrchr(file, '/') : nullptr;
    afx::AssertReport report{slash ? slash + 1 : (file ? file : "?"), line, com::LastErrorText()};
    // The report already holds its own copy; clearing keeps a later assertion from repeating this
    // text.
    com::ClearErrorInfo();
    std::string entry = report.file + "(" + std::to_string(line) + "): assertion failed";
    if (!report.errorText.empty())
        entry += ": " + report.errorText;
    diag::Write("assert", entry);
    if (afx::Handler())
        afx::Handler()(report);
    return FALSE;
}
