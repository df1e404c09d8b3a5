/*
 * Passes message boxes, beeps and full-screen requests to handlers held in one process-wide
 * record, with a built-in answer where a handler is empty. Each setter swaps in a new handler and
 * returns the old one, so a caller can put it back later.
 */
#include "platform/shell/Shell.h"

#include <cstdio>
#include <utility>

#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"

namespace shell {
namespace {
struct Handlers {
    MessageBoxHandler messageBox;
    BeepHandler beep;
    FullScreenHandler fullScreen;
};
// Never destroyed: static objects torn down at exit may still show a message box.
Handlers& TheHandlers() {
    // Built on first use, so handlers can be set even while other static objects are still being
    // constructed.
    static Handlers& handlers = *new Handlers;
    return handlers;
}
}  // namespace

int DefaultMessageBox(const MessageBoxRequest& request) {
    const std::string text = text::ToUtf8(request.text);
    diag::Write("message box", text);
    // The log gets the text as it is; here control characters become visible marks, so a line
    // break prints as U+240A and the message stays on one line.
    std::fprintf(stderr, "quendrix: %s\n", text::ToPrintable(text).c_str());
    return IDOK;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(TheHandlers().messageBox, std::move(handler));
}
BeepHandler SetBeepHandler(BeepHandler handler) {
    return std::exchange(TheHandlers().beep, std::move(handler));
}
FullScreenHandler SetFullScreenHandler(FullScreenHandler handler) {
    return std::exchange(TheHandlers().fullScreen, std::move(handler));
}

const wchar_t* DefaultCaption() {
    return L"Quendrix";
}
}  // namespace shell

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    // A std::wstring cannot be built from a null pointer, so null becomes empty.
    shell::MessageBoxRequest request{owner, text ? text : L"", caption ? caption : L"", type};
    const auto& handler = shell::TheHandlers().messageBox;
    return handler ? handler(request) : shell::DefaultMessageBox(request);
}

BOOL MessageBeep(UINT type) {
    const auto& handler = shell::TheHandlers().beep;
    if (handler)
        handler(type);
    return TRUE;
}

BOOL SHFullScreen(HWND window, DWORD state) {
    const auto& handler = shell::TheHandlers().fullScreen;
    return handler ? handler(window, state) : TRUE;
}
