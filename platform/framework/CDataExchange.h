#pragma once
// Dialog data exchange and validation. Numbers are written and read in the C locale;
// a field that fails shows a message box, takes the focus and makes UpdateData(TRUE)
// answer FALSE.

#include "platform/framework/CString.h"
#include "platform/framework/CWnd.h"

class CDataExchange {
  public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;  // TRUE: controls to members
    CWnd* m_pDlgWnd;

    // The control with the id in the dialog, remembered as the one a failure refers
    // to; nullptr (after an assertion report) when the dialog has none.
    CWnd* PrepareCtrl(int nIDC);
    CWnd* PrepareEditCtrl(int nIDC);
    // Gives the focus to the last prepared control and ends the exchange (UpdateData
    // answers FALSE).
    [[noreturn]] void Fail();

    int m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
};

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minVal, float maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal);

namespace afx {
// Thrown by CDataExchange::Fail and caught by UpdateData.
struct DataExchangeFailure {};

// The texts the user sees when a field fails; tests compare against these.
std::wstring MessageNotInteger();
std::wstring MessageNotNumber();
std::wstring MessageIntegerRange(int minVal, int maxVal);
std::wstring MessageNumberRange(double minVal, double maxVal);
std::wstring MessageTooLong(int nChars);
}  // namespace afx
