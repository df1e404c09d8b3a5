#pragma once
// The framework's per-module set-up, run by the process entry (and by tests) before any
// static object of the program is built.

#include <functional>
#include <memory>
#include <string_view>

class CWnd;

namespace afx {

// Installs the shell's handlers: message boxes become the framework's modal box on the
// current display (the standard-error default when no display can be made), beeps ring
// the display, and SHFullScreen's input-panel request shows as a keyboard mark in the
// sheet's caption bar. Calling it again does nothing.
void InitializeModule();

// Whether the input-panel button has been requested (SHFS_SHOWSIPBUTTON) and not hidden.
bool InputPanelButtonShown();

// The class a template's window class name is made with. The standard controls are
// registered by InitializeModule; tests may add their own.
using ControlFactory = std::function<std::unique_ptr<CWnd>()>;
void RegisterControlClass(std::wstring_view windowClass, ControlFactory factory);
// A new control of the class (case-insensitive name), or nullptr when none is
// registered.
std::unique_ptr<CWnd> CreateControl(std::wstring_view windowClass);

}  // namespace afx
