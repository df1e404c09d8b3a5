#pragma once
// The window classes that dialog templates name, and the controls they are made with.
// The standard controls are registered before the first class is looked up or added, so
// a test's own class for a name wins.

#include <functional>
#include <memory>
#include <string_view>

class CWnd;

namespace afx {

using ControlFactory = std::function<std::unique_ptr<CWnd>()>;
void RegisterControlClass(std::wstring_view windowClass, ControlFactory factory);
// A new control of the class (case-insensitive name), or nullptr when none is
// registered.
std::unique_ptr<CWnd> CreateControl(std::wstring_view windowClass);

}  // namespace afx
