#pragma once
// The standard controls, in one include.

#include "platform/framework/controls/CButton.h"
#include "platform/framework/controls/CEdit.h"
#include "platform/framework/controls/CListCtrl.h"
#include "platform/framework/controls/CSpinButtonCtrl.h"
#include "platform/framework/controls/CStatic.h"
#include "platform/framework/controls/ListViewTypes.h"

namespace afx::controls {
// Makes each of the templates' window classes (edit, button, static, list view,
// up-down) with its control. Calling it again changes nothing.
void RegisterStandardControls();
}  // namespace afx::controls
