#pragma once
// The framework's message box: centred, its text wrapped, one OK button; Enter, Esc,
// Space or a click on OK closes it. It needs no other window, so it also works before
// the program has made any.

#include <optional>
#include <string>

#include "platform/shell/Shell.h"

namespace afx {
// Shows the box on the current display; without a display, the shell's default
// (standard error and the log) answers instead.
int ShowMessageBox(const shell::MessageBoxRequest& request);
// The text of the message box on top, if one is open.
std::optional<std::wstring> OpenMessageBoxText();
}  // namespace afx
