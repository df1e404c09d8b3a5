#pragma once
// Small controls and templates of the framework's own tests, so that they do not
// depend on the real controls: a text field, a push button, a label and a list that
// records what reached it.

#include <string>
#include <vector>

#include "platform/framework/Afx.h"

namespace framework_test {

// Template ids and control ids.
inline constexpr UINT IDD_FIRST = 201;   // "First": two fields, a button, a label
inline constexpr UINT IDD_SECOND = 202;  // "Second": a field and a button
inline constexpr UINT IDD_THIRD = 203;   // "Third": a list
inline constexpr UINT IDD_FORM = 204;    // "Form": fields for data exchange
inline constexpr int IDC_NAME = 11, IDC_AGE = 12, IDC_GO = 13, IDC_LABEL = 14;
inline constexpr int IDC_NOTE = 21, IDC_APPLY = 22;
inline constexpr int IDC_ROWS = 31;
inline constexpr int IDC_TEXT = 41, IDC_INT = 42, IDC_FLOAT = 43, IDC_OTHER = 44;
inline constexpr UINT kHoldCode = 1000;  // what TestList sends on a hold

class TestField : public CWnd {
  public:
    void SetTextHook(std::wstring_view text) override;
    std::wstring GetTextHook() const override { return m_value; }
    bool HandleKey(const display::InputEvent& event) override;
    void FocusChanged(bool gained, afx::FocusReason reason) override;
    void PaintCells(afx::Painter& painter) override;
    std::optional<POINT> CaretCell() const override;

    std::vector<afx::FocusReason> focusGained;
    bool selected = false;  // tabbing in selects the text: typing replaces it

  private:
    std::wstring m_value;
};

class TestButton : public CWnd {
  public:
    bool HandleKey(const display::InputEvent& event) override;
    bool HandleMouse(const afx::MouseInput& input) override;
    void PaintCells(afx::Painter& painter) override;
};

class TestLabel : public CWnd {
  public:
    void PaintCells(afx::Painter& painter) override;
};

class TestList : public CWnd {
  public:
    bool HandleMouse(const afx::MouseInput& input) override;
    bool HandleHold(POINT point) override;
    bool HandleKey(const display::InputEvent& event) override;
    void PaintCells(afx::Painter& painter) override;
    std::optional<POINT> ItemCell(int index) const override;

    std::vector<std::string> events;  // "press 0,1", "release 0,1 held", "hold 0,1", "wheel down"
};

// Registers the classes above (once).
void RegisterTestControls();

// A page that records what happens to it, in order, into a shared log.
class RecordingPage : public CPropertyPage {
  public:
    RecordingPage(UINT id, std::string name, std::vector<std::string>& log)
        : CPropertyPage(id), m_name(std::move(name)), m_log(log) {}

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    int commands = 0;
    std::vector<WPARAM> commandIds;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;

  private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

}  // namespace framework_test
