#pragma once
// The display everything is drawn on, made on first use.

#include <functional>
#include <memory>

#include "platform/display/Display.h"

namespace display {
// Made on first use, so the terminal is set up only when something is first shown (which
// may be a message box before any window).
using DisplayFactory = std::function<std::unique_ptr<Display>()>;
void SetDisplayFactory(DisplayFactory factory);
// Makes the display on the first call; nullptr when no factory is set or it failed.
Display* CurrentDisplay();
// The display if it has been made; never makes one.
Display* MadeDisplay();
// Restores and destroys the current display (at exit); the next CurrentDisplay() makes
// a new one.
void ResetDisplay();
}  // namespace display
