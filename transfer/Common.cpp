/*
 * Gives the import, export and copy commands one way to report on standard error, and turns the
 * store's message boxes and failed assertions into text they can query. Creating a StoreMessages
 * clears the shared theKept and installs two handlers that fill it; Count(), Last() and
 * LastFailure() read it. The destructor takes the handlers out again. Since all instances share
 * that one state, only one should live at a time.
 */
#include "transfer/Common.h"

#include <cstdio>

#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/Log.h"
#include "platform/framework/Assert.h"
#include "platform/shell/Shell.h"
#include "platform/text/Utf8.h"

namespace transfer {
namespace {
struct Kept {
    int count = 0;
    std::string last;
    // The error text of the last failed call the store reported only to the log (a
    // commit, say), which shows no message.
    std::string failed;
};
Kept theKept;
}  // namespace

void Say(const std::string& command, const std::string& text) {
    std::fprintf(stderr, "quendrix %s: %s\n", command.c_str(), text.c_str());
    std::fflush(stderr);
}

StoreMessages::StoreMessages() {
    theKept = Kept();
    shell::SetMessageBoxHandler([](const shell::MessageBoxRequest& request) {
        ++theKept.count;
        theKept.last = text::ToUtf8(request.text);
        const std::string& error = com::LastErrorText();
        if (!error.empty())
            theKept.last += " (" + error + ")";
        diag::Write("transfer", "the store reported " + theKept.last);
        // Answers as if the user had pressed OK, so the store goes on without waiting.
        return IDOK;
    });
    m_previous = afx::SetAssertHandler([](const afx::AssertReport& report) {
        if (!report.errorText.empty())
            theKept.failed = report.errorText;
    });
}

StoreMessages::~StoreMessages() {
    // The assert handler found at construction goes back, while the message box handler is simply
    // cleared.
    afx::SetAssertHandler(std::move(m_previous));
    shell::SetMessageBoxHandler(nullptr);
}

std::string StoreMessages::LastFailure() const {
    return text::ToPrintable(theKept.failed);
}

int StoreMessages::Count() const {
    return theKept.count;
}

std::string StoreMessages::Last() const {
    return text::ToPrintable(theKept.last);
}

bool Opened(const CMovieDatabase& db, const std::string& command, const std::wstring& server) {
    if (db.IsConnected())
        return true;
    Say(command, "cannot open the catalogue on " + text::ToPrintable(text::ToUtf8(server)) +
                     "; nothing was changed (the reason is in " + diag::LogPath().string() + ")");
    return false;
}

}  // namespace transfer
