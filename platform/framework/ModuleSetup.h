#pragma once
// The framework's per-module set-up, run by the process entry (and by tests) before any
// static object of the program is built.

namespace afx {

// Installs the shell's handlers: message boxes become the framework's modal box on the
// current display (the standard-error default when no display can be made), beeps ring
// the display, and SHFullScreen's input-panel request shows as a keyboard mark in the
// sheet's caption bar. Calling it again does nothing.
void InitializeModule();

}  // namespace afx
