#pragma once
// Input events as short readable text ("Ctrl+q", "Shift+Tab", "Press Left 4,2"), for
// tables of expected input and for the probe program's screen.

#include <string>
#include <vector>

#include "platform/display/Display.h"

namespace testing_support {
std::string Describe(const display::InputEvent& event);
// The events separated by single spaces.
std::string Describe(const std::vector<display::InputEvent>& events);
}  // namespace testing_support
