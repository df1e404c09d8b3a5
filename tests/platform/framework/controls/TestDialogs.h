#pragma once
// Two small dialogs with the real controls, their templates, and what reached them.

#include <functional>
#include <string>
#include <vector>

#include "platform/display/Display.h"
#include "platform/framework/Afx.h"

namespace controls_test {

inline constexpr UINT IDD_LIST = 301;  // a list view alone
inline constexpr UINT IDD_FORM = 302;  // edits, an up-down, a button, a label
inline constexpr int IDC_LIST = 1000;
inline constexpr int IDC_TITLE = 1003, IDC_RATING = 1009, IDC_SPIN = 1014, IDC_DESC = 1002,
                     IDC_ADD = 1001, IDC_SHOWN = 1010;

// The list dialog: columns "Title" (90 pixels) and "Rating" (60), rows made by `fill`.
class ListDialog : public CDialog {
  public:
    explicit ListDialog(std::function<void(CListCtrl&)> fill)
        : CDialog(IDD_LIST), m_fill(std::move(fill)) {}

    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    CListCtrl m_list;
    // "3: 0->3" for LVN_ITEMCHANGED, "hold 4 at 12,7" for GN_CONTEXTMENU.
    std::vector<std::string> log;
    // The list's selection and focus as each hold arrived.
    std::vector<std::string> stateAtHold;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;

  private:
    std::function<void(CListCtrl&)> m_fill;
};

// The form dialog; the spin's range is 0..10.
class FormDialog : public CDialog {
  public:
    FormDialog() : CDialog(IDD_FORM) {}

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CSpinButtonCtrl m_spin;
    std::vector<std::string> clicks;  // "1001" for each BN_CLICKED

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// The text of a screen rectangle, a line per row (a wide character's second cell adds
// nothing).
std::vector<std::string> RegionText(const display::Frame& frame, afx::Rect rect);
std::string Utf8(std::wstring_view text);

}  // namespace controls_test
