/*
 * Ties each standard window class name to a factory for the control that implements it.
 */
#include "platform/framework/controls/Controls.h"

#include <memory>

#include "platform/framework/ControlRegistry.h"
#include "platform/framework/Resource.h"

namespace afx::controls {

namespace {
template <typename Control>
void Register(const wchar_t* windowClass) {
    // The factory captures nothing and makes a new control on each call, owned by the caller.
    RegisterControlClass(windowClass, [] { return std::make_unique<Control>(); });
}
}  // namespace

void RegisterStandardControls() {
    Register<CEdit>(WC_EDIT);
    Register<CButton>(WC_BUTTON);
    Register<CStatic>(WC_STATIC);
    Register<CListCtrl>(WC_LISTVIEW);
    Register<CSpinButtonCtrl>(UPDOWN_CLASS);
}

}  // namespace afx::controls
