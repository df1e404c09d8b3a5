/*
 * Keeps one process-wide list that pairs lower-cased window class names with the factories that
 * make their controls. Both public functions first run the one-time standard registration, then
 * add to the list or search it.
 */
#include "platform/framework/ControlRegistry.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/framework/CWnd.h"
#include "platform/framework/controls/Controls.h"
#include "platform/text/AsciiCase.h"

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

void Put(std::wstring_view windowClass, ControlFactory factory) {
    auto& classes = TheRegistry().classes;
    // Names are stored and searched in lower case, so "EDIT" and "Edit" share one entry, and a
    // later registration replaces the earlier factory in place.
    const std::wstring key = text::AsciiLower(windowClass);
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
    // Set before the call because the standard controls register through RegisterControlClass(),
    // which comes back here; otherwise the two would recurse without end.
    registry.standardDone = true;
    controls::RegisterStandardControls();
}

}  // namespace

void RegisterControlClass(std::wstring_view windowClass, ControlFactory factory) {
    EnsureStandard();
    Put(windowClass, std::move(factory));
}

std::unique_ptr<CWnd> CreateControl(std::wstring_view windowClass) {
    EnsureStandard();
    const std::wstring key = text::AsciiLower(windowClass);
    for (const auto& [name, factory] : TheRegistry().classes) {
        // An entry with an empty factory counts as not registered, since calling an empty
        // std::function would throw.
        if (name == key && factory)
            return factory();
    }
    return nullptr;
}

}  // namespace afx
