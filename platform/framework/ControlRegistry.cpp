// The window classes that templates name, and the controls they are made with.

#include <algorithm>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/CWnd.h"
#include "platform/framework/Module.h"

#if __has_include("platform/framework/controls/Controls.h")
#include "platform/framework/controls/Controls.h"
#define AFX_HAVE_STANDARD_CONTROLS 1
#endif

namespace afx {
namespace {

struct Registry {
    std::vector<std::pair<std::wstring, ControlFactory>> classes;
    bool standardDone = false;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::wstring Lower(std::wstring_view text) {
    std::wstring out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](wchar_t c) { return std::towlower(c); });
    return out;
}

void Put(std::wstring_view windowClass, ControlFactory factory) {
    auto& classes = TheRegistry().classes;
    const std::wstring key = Lower(windowClass);
    for (auto& entry : classes) {
        if (entry.first == key) {
            entry.second = std::move(factory);
            return;
        }
    }
    classes.emplace_back(key, std::move(factory));
}

// The standard controls go in first, so a test's own class for a name wins.
void EnsureStandard() {
    Registry& registry = TheRegistry();
    if (registry.standardDone)
        return;
    registry.standardDone = true;
#ifdef AFX_HAVE_STANDARD_CONTROLS
    controls::RegisterStandardControls();
#endif
}

}  // namespace

void RegisterControlClass(std::wstring_view windowClass, ControlFactory factory) {
    EnsureStandard();
    Put(windowClass, std::move(factory));
}

std::unique_ptr<CWnd> CreateControl(std::wstring_view windowClass) {
    EnsureStandard();
    const std::wstring key = Lower(windowClass);
    for (const auto& [name, factory] : TheRegistry().classes) {
        if (name == key && factory)
            return factory();
    }
    return nullptr;
}

}  // namespace afx
