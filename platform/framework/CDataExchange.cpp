/*
 * Moves values between a dialog's controls and its member variables, and checks them on the way
 * back. One CDataExchange carries the direction and the last control prepared through a series of
 * calls: each DDX function prepares its control and then copies, and a DDV function checks the
 * value just copied. A failed conversion or check first shows a message, then Fail focuses the
 * last prepared control and throws, which skips the rest of the series. A DDV call therefore
 * belongs directly after the DDX call for the same field.
 */
#include "platform/framework/CDataExchange.h"

#include "platform/diagnostics/Log.h"
#include "platform/framework/Assert.h"
#include "platform/framework/NumberText.h"
#include "platform/framework/WindowSystem.h"
#include "platform/shell/Shell.h"

namespace afx {
std::wstring MessageNotInteger() {
    return L"Enter a whole number.";
}
std::wstring MessageNotNumber() {
    return L"Enter a number.";
}
std::wstring MessageIntegerRange(int minVal, int maxVal) {
    return L"Enter a whole number from " + FormatInt(minVal) + L" to " + FormatInt(maxVal) + L".";
}
// Narrowing to float restores bounds that DDV_MinMaxFloat widened: 0.1f becomes about
// 0.10000000149 as a double and is exactly 0.1f again here.
std::wstring MessageNumberRange(double minVal, double maxVal) {
    return L"Enter a number from " + FormatFloat(static_cast<float>(minVal)) + L" to " +
           FormatFloat(static_cast<float>(maxVal)) + L".";
}
std::wstring MessageTooLong(int nChars) {
    return L"Enter no more than " + FormatInt(nChars) +
           (nChars == 1 ? L" character." : L" characters.");
}
}  // namespace afx

namespace {
// Runs before Fail at each call here, so the focus moves to the field only after the message box
// call has returned.
void Tell(const std::wstring& message) {
    MessageBoxW(nullptr, message.c_str(), nullptr, MB_OK);
}

// A number exchanged through an edit: a phone shows a keyboard for numbers there.
void HintNumber(CWnd& control, bool decimal) {
    control.SetInputModeHook(decimal ? "decimal" : "numeric");
}

CString ControlText(CWnd& control) {
    CString text;
    control.GetWindowText(text);
    return text;
}
}  // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

// A missing control leaves m_idLastControl as it was, so callers must stop on nullptr; going on to
// Fail would focus an earlier field.
CWnd* CDataExchange::PrepareCtrl(int nIDC) {
    CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    if (!control) {
        diag::Write("framework", "data exchange with control " + std::to_string(nIDC) +
                                     ", which the dialog lacks");
        ASSERT(FALSE);
        return nullptr;
    }
    m_idLastControl = nIDC;
    // Cleared for every control; PrepareEditCtrl sets it again after this returns, so the flag
    // never lingers from an earlier edit.
    m_bEditLastControl = FALSE;
    return control;
}

CWnd* CDataExchange::PrepareEditCtrl(int nIDC) {
    CWnd* control = PrepareCtrl(nIDC);
    if (control)
        m_bEditLastControl = TRUE;
    return control;
}

// The throw happens even when there is no dialog or control to focus. Callers rely on it never
// returning and have no return of their own after it.
void CDataExchange::Fail() {
    if (m_pDlgWnd) {
        if (CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
            afx::WindowSystem::Get().SetFocus(control, afx::FocusReason::Dialog);
        }
    }
    throw afx::DataExchangeFailure{};
}

// Text needs no conversion, so this overload cannot fail on what was typed; limits come from a
// following DDV_MaxChars.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    CWnd* control = pDX->PrepareEditCtrl(nIDC);
    if (!control)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = ControlText(*control);
    } else {
        control->SetWindowText(value);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    CWnd* control = pDX->PrepareEditCtrl(nIDC);
    if (!control)
        return;
    // Set before the direction is tested, so the hint is in place from the first fill, before the
    // user types.
    HintNumber(*control, false);
    if (!pDX->m_bSaveAndValidate) {
        control->SetWindowText(afx::FormatInt(value).c_str());
        return;
    }
    const std::optional<int> parsed = afx::ParseInt(ControlText(*control).View());
    if (!parsed) {
        Tell(afx::MessageNotInteger());
        pDX->Fail();
    }
    // Reached only with a parsed number, because Fail throws. On bad input the member keeps its
    // old value, though fields saved earlier in the same exchange keep their new ones.
    value = *parsed;
}

void DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
    CWnd* control = pDX->PrepareEditCtrl(nIDC);
    if (!control)
        return;
    HintNumber(*control, true);
    if (!pDX->m_bSaveAndValidate) {
        control->SetWindowText(afx::FormatFloat(value).c_str());
        return;
    }
    const std::optional<float> parsed = afx::ParseFloat(ControlText(*control).View());
    if (!parsed) {
        Tell(afx::MessageNotNumber());
        pDX->Fail();
    }
    value = *parsed;
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
    CWnd* control = pDX->PrepareEditCtrl(nIDC);
    if (!control)
        return;
    HintNumber(*control, true);
    if (!pDX->m_bSaveAndValidate) {
        control->SetWindowText(afx::FormatDouble(value).c_str());
        return;
    }
    const std::optional<double> parsed = afx::ParseDouble(ControlText(*control).View());
    if (!parsed) {
        Tell(afx::MessageNotNumber());
        pDX->Fail();
    }
    value = *parsed;
}

// Works the same in both directions, since it binds an object to the control instead of copying a
// value.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (rControl.m_hWnd)
        return;  // bound at the first exchange
    CWnd* control = pDX->PrepareCtrl(nIDC);
    if (!control || control == &rControl)
        return;
    afx::WindowSystem::Get().Substitute(*control, rControl);
}

// Only saving is checked, so a value loaded from the program never raises a message. The limit
// itself is allowed: with nChars 5, five characters pass and six fail. The member already holds
// the rejected value by then.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
        Tell(afx::MessageTooLong(nChars));
        pDX->Fail();
    }
}

// Both bounds are allowed: for 1 to 10, the values 1 and 10 pass while 0 and 11 fail.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
        Tell(afx::MessageIntegerRange(minVal, maxVal));
        pDX->Fail();
    }
}

void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minVal, float maxVal) {
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
        Tell(afx::MessageNumberRange(static_cast<double>(minVal), static_cast<double>(maxVal)));
        pDX->Fail();
    }
}

void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal) {
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
        Tell(afx::MessageNumberRange(minVal, maxVal));
        pDX->Fail();
    }
}
