#pragma once
// The system's message box, beep and the handheld shell's full-screen request. Each
// goes through a replaceable handler: the framework routes them to the display, tests
// install recorders. Before anything is installed a message box goes to standard error
// and the diagnostics log.

#include <functional>
#include <string>

#include "platform/com/WinTypes.h"

inline constexpr UINT MB_OK = 0x0;
inline constexpr int IDOK = 1;
inline constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
inline constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
inline constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
inline constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
inline constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
inline constexpr DWORD SHFS_HIDESTARTICON = 0x0020;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
BOOL MessageBeep(UINT type);
BOOL SHFullScreen(HWND window, DWORD state);

namespace shell {

struct MessageBoxRequest {
    HWND owner;
    std::wstring text;
    std::wstring caption;  // empty for the default caption
    UINT type;
};
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
using BeepHandler = std::function<void(UINT type)>;
using FullScreenHandler = std::function<BOOL(HWND window, DWORD state)>;

// Each answers the handler it replaced; an empty handler restores the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
BeepHandler SetBeepHandler(BeepHandler handler);
FullScreenHandler SetFullScreenHandler(FullScreenHandler handler);

// What a message box does when no handler is installed: standard error and the log.
// A handler that cannot show a box itself falls back on this.
int DefaultMessageBox(const MessageBoxRequest& request);

// The caption a message box shows when it is given none.
const wchar_t* DefaultCaption();

}  // namespace shell
