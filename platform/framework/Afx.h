#pragma once
// Everything the program uses of the framework, in one include.

#include "platform/framework/Assert.h"
#include "platform/framework/CCmdTarget.h"
#include "platform/framework/CDataExchange.h"
#include "platform/framework/CDialog.h"
#include "platform/framework/CMenu.h"
#include "platform/framework/CObject.h"
#include "platform/framework/CPropertyPage.h"
#include "platform/framework/CPropertySheet.h"
#include "platform/framework/CString.h"
#include "platform/framework/CWinApp.h"
#include "platform/framework/CWnd.h"
#include "platform/framework/Messages.h"
#include "platform/framework/Resource.h"
#include "platform/framework/Types.h"
#include "platform/framework/WinMain.h"
#include "platform/shell/Shell.h"

// The controls (platform/framework/controls/): one umbrella header when it exists,
// otherwise each control's own.
#if __has_include("platform/framework/controls/Controls.h")
#include "platform/framework/controls/Controls.h"
#else
#if __has_include("platform/framework/controls/ListViewTypes.h")
#include "platform/framework/controls/ListViewTypes.h"
#endif
#if __has_include("platform/framework/controls/CEdit.h")
#include "platform/framework/controls/CEdit.h"
#endif
#if __has_include("platform/framework/controls/CButton.h")
#include "platform/framework/controls/CButton.h"
#endif
#if __has_include("platform/framework/controls/CStatic.h")
#include "platform/framework/controls/CStatic.h"
#endif
#if __has_include("platform/framework/controls/CListCtrl.h")
#include "platform/framework/controls/CListCtrl.h"
#endif
#if __has_include("platform/framework/controls/CSpinButtonCtrl.h")
#include "platform/framework/controls/CSpinButtonCtrl.h"
#endif
#endif
