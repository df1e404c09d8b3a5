/*
 * Connects the shell's message box, beep and full-screen hooks to the framework. The handlers
 * capture nothing and look up the display and the window system when they are called, so
 * installing them needs neither.
 */
#include "platform/framework/ModuleSetup.h"

#include "platform/diagnostics/Log.h"
#include "platform/display/CurrentDisplay.h"
#include "platform/display/Display.h"
#include "platform/framework/MessageBox.h"
#include "platform/framework/WindowSystem.h"
#include "platform/shell/Shell.h"

namespace afx {

void InitializeModule() {
    static bool done = false;
    if (done)
        return;
    // Set before the handlers are installed, so a nested call returns at once.
    done = true;
    shell::SetMessageBoxHandler(
        [](const shell::MessageBoxRequest& request) { return ShowMessageBox(request); });
    shell::SetBeepHandler([](UINT) {
        if (display::Display* display = display::CurrentDisplay()) {
            display->Beep();
        } else {
            diag::Write("framework", "a beep with no display to ring");
        }
    });
    shell::SetFullScreenHandler([](HWND, DWORD state) -> BOOL {
        WindowSystem& system = WindowSystem::Get();
        if (state & SHFS_SHOWSIPBUTTON)
            system.inputPanelButton = true;
        // Tested second, so hiding wins if both bits are set; with neither, the state stays as it
        // was.
        if (state & SHFS_HIDESIPBUTTON)
            system.inputPanelButton = false;
        system.Invalidate();
        return TRUE;
    });
}

}  // namespace afx
