// Data exchange and validation: conversions, limits, the message, the focus and the
// answer of UpdateData, and the binding of control members.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Afx.h"
#include "platform/text/Utf8.h"
#include "tests/platform/framework/TestWindows.h"
#include "tests/support/ScriptDriver.h"

namespace {

using namespace framework_test;

// Runs UpdateData in both directions on a page that is really shown: from the fields to the
// members with conversion and validation, and from the members back to the fields. The page's
// DoDataExchange names the fields and their limits, and the fixture shows the page in a modal
// sheet and runs the test's body as a script step in it. The bodies must do their work there,
// because the field windows exist only while the sheet is open. Validation messages go to a
// handler that records them in `messages` and answers OK, so no box waits for a user.
class FormPage : public CPropertyPage {
  public:
    FormPage() : CPropertyPage(IDD_FORM) {}

    CString m_text = L"x";
    int m_int = 1;
    float m_float = 1.0f;
    TestField m_other;

  protected:
    // The order matters twice. A DDV call checks the member that the DDX call before it has just
    // filled, so it has to follow directly. And as the first failure ends the exchange, the order
    // of the fields decides which message appears.
    void DoDataExchange(CDataExchange* pDX) override {
        CPropertyPage::DoDataExchange(pDX);
        DDX_Text(pDX, IDC_TEXT, m_text);
        DDV_MaxChars(pDX, m_text, 5);
        DDX_Text(pDX, IDC_INT, m_int);
        DDV_MinMaxInt(pDX, m_int, 0, 12);
        DDX_Text(pDX, IDC_FLOAT, m_float);
        DDV_MinMaxFloat(pDX, m_float, 0.0f, 10.0f);
        DDX_Control(pDX, IDC_OTHER, m_other);
    }
};

class DataExchangeTest : public testing::Test {
  protected:
    // The control classes have to be registered before a sheet creates windows from the template.
    void SetUp() override {
        RegisterTestControls();
        m_previous = shell::SetMessageBoxHandler([this](const shell::MessageBoxRequest& request) {
            messages.push_back(request.text);
            return IDOK;
        });
    }
    // The handler captures this fixture, so it must be taken out before the fixture is destroyed.
    void TearDown() override { shell::SetMessageBoxHandler(std::move(m_previous)); }

    // Runs `body` while the form is shown.
    void WithForm(const std::function<void(FormPage&)>& body) {
        CPropertySheet sheet(L"Test");
        sheet.AddPage(&page);
        // The step is queued first because DoModal plays the script and returns only when the
        // sheet has closed.
        driver.Check([&] { body(page); });
        sheet.DoModal();
        // Without this check a body that never ran would pass, since none of its expectations
        // would have been tested.
        EXPECT_TRUE(driver.Exhausted());
    }

    // The cast is unchecked: `id` must name a control of the form that was created as a TestField.
    static TestField& Field(FormPage& form, int id) {
        return *static_cast<TestField*>(form.GetDlgItem(id));
    }

    testing_support::ScriptDriver driver;
    FormPage page;
    std::vector<std::wstring> messages;

  private:
    shell::MessageBoxHandler m_previous;
};

struct SaveCase {
    int field;
    const wchar_t* text;
    bool valid;
    std::wstring message;  // shown when not valid
};

TEST_F(DataExchangeTest, SavingConvertsAndValidatesEachField) {
    // The limits themselves are valid: 0 and 12, 0 and 10. Blanks around a number are accepted,
    // letters after it are not. 4294967308 is 2^32 + 12, so a conversion that dropped the upper
    // bits would take it for a valid 12. A nan has to be refused as no number, since comparisons
    // with the limits are false for it.
    const SaveCase cases[] = {
        {IDC_INT, L"7", true, L""},
        {IDC_INT, L" 12 ", true, L""},
        {IDC_INT, L"0", true, L""},
        {IDC_INT, L"13", false, afx::MessageIntegerRange(0, 12)},
        {IDC_INT, L"-1", false, afx::MessageIntegerRange(0, 12)},
        {IDC_INT, L"abc", false, afx::MessageNotInteger()},
        {IDC_INT, L"12abc", false, afx::MessageNotInteger()},
        {IDC_INT, L"4294967308", false, afx::MessageNotInteger()},
        {IDC_INT, L"", false, afx::MessageNotInteger()},
        {IDC_FLOAT, L"7.5", true, L""},
        {IDC_FLOAT, L"10", true, L""},
        {IDC_FLOAT, L" 0 ", true, L""},
        {IDC_FLOAT, L"10.5", false, afx::MessageNumberRange(0, 10)},
        {IDC_FLOAT, L"-0.1", false, afx::MessageNumberRange(0, 10)},
        {IDC_FLOAT, L"nan", false, afx::MessageNotNumber()},
        {IDC_FLOAT, L"inf", false, afx::MessageNotNumber()},
        {IDC_FLOAT, L"abc", false, afx::MessageNotNumber()},
        {IDC_FLOAT, L"7,5", false, afx::MessageNotNumber()},
        {IDC_TEXT, L"", true, L""},
        {IDC_TEXT, L"abcde", true, L""},
        {IDC_TEXT, L"日本語日本", true, L""},  // characters, not bytes or cells
        {IDC_TEXT, L"abcdef", false, afx::MessageTooLong(5)},
    };
    WithForm([&](FormPage& form) {
        for (const SaveCase& c : cases) {
            SCOPED_TRACE(text::ToUtf8(c.text));
            messages.clear();
            // Each case starts with valid text in the three fields, so that only the field under
            // test can fail.
            Field(form, IDC_TEXT).SetWindowText(L"x");
            Field(form, IDC_INT).SetWindowText(L"1");
            Field(form, IDC_FLOAT).SetWindowText(L"1");
            // With the focus on a field that is never validated, both outcomes show: it stays
            // there after a success and moves after a failure.
            Field(form, IDC_OTHER).SetFocus();
            Field(form, c.field).SetWindowText(c.text);
            // Cleared last, so that only focus changes made by UpdateData are recorded.
            Field(form, c.field).focusGained.clear();

            EXPECT_EQ(form.UpdateData(TRUE), c.valid ? TRUE : FALSE);
            if (c.valid) {
                EXPECT_TRUE(messages.empty());
                EXPECT_EQ(CWnd::GetFocus(), &form.m_other);
                continue;
            }
            EXPECT_EQ(messages, std::vector<std::wstring>{c.message});
            // The failing field has the focus, its text selected for retyping.
            EXPECT_EQ(CWnd::GetFocus(), form.GetDlgItem(c.field));
            EXPECT_EQ(Field(form, c.field).focusGained,
                      std::vector<afx::FocusReason>{afx::FocusReason::Dialog});
            // A failed save must not write the old value back over what was typed.
            EXPECT_EQ(Field(form, c.field).GetTextHook(), c.text);
        }
    });
}

TEST_F(DataExchangeTest, SavedValuesReachTheMembers) {
    WithForm([&](FormPage& form) {
        // " 12" and "7.5 " also show that blanks on either side are dropped before the conversion.
        Field(form, IDC_TEXT).SetWindowText(L"It's");
        Field(form, IDC_INT).SetWindowText(L" 12");
        Field(form, IDC_FLOAT).SetWindowText(L"7.5 ");
        ASSERT_TRUE(form.UpdateData(TRUE));
        EXPECT_EQ(form.m_text, L"It's");
        EXPECT_EQ(form.m_int, 12);
        EXPECT_EQ(form.m_float, 7.5f);
    });
}

TEST_F(DataExchangeTest, FieldsAreExchangedInOrderAndTheFirstFailureStops) {
    WithForm([&](FormPage& form) {
        // Both fields are invalid: seven characters against a limit of 5, and 99 against 12. Only
        // the text is reported, and m_int keeps its initial 1, because the exchange ended before
        // its field was read.
        Field(form, IDC_TEXT).SetWindowText(L"toolong");
        Field(form, IDC_INT).SetWindowText(L"99");
        EXPECT_FALSE(form.UpdateData(TRUE));
        EXPECT_EQ(messages, std::vector<std::wstring>{afx::MessageTooLong(5)});
        EXPECT_EQ(CWnd::GetFocus(), form.GetDlgItem(IDC_TEXT));
        EXPECT_EQ(form.m_int, 1);
    });
}

TEST_F(DataExchangeTest, LoadingWritesNumbersInTheirShortFormAndValidatesNothing) {
    WithForm([&](FormPage& form) {
        // The short form has no trailing zeros and no bare decimal point: 10.0f becomes 10, not
        // 10.0.
        const std::pair<float, const wchar_t*> floats[] = {
            {7.5f, L"7.5"}, {10.0f, L"10"}, {0.0f, L"0"}};
        for (const auto& [value, text] : floats) {
            form.m_float = value;
            EXPECT_TRUE(form.UpdateData(FALSE));
            EXPECT_EQ(Field(form, IDC_FLOAT).GetTextHook(), text);
        }
        // Stored values outside the limits are shown as they are.
        form.m_int = 99;
        form.m_float = 12.25f;
        form.m_text = L"much too long";
        // The limits are checked on saving only. Here 99, 12.25 and 13 characters pass without a
        // message.
        EXPECT_TRUE(form.UpdateData(FALSE));
        EXPECT_EQ(Field(form, IDC_INT).GetTextHook(), L"99");
        EXPECT_EQ(Field(form, IDC_FLOAT).GetTextHook(), L"12.25");
        EXPECT_EQ(Field(form, IDC_TEXT).GetTextHook(), L"much too long");
        EXPECT_TRUE(messages.empty());
    });
}

TEST_F(DataExchangeTest, ControlMembersTakeOverTheirTemplateWindows) {
    EXPECT_EQ(page.m_other.m_hWnd, nullptr);
    WithForm([&](FormPage& form) {
        // The member is already bound when the body starts, without an UpdateData call from the
        // test.
        ASSERT_NE(form.m_other.m_hWnd, nullptr);
        EXPECT_EQ(form.GetDlgItem(IDC_OTHER), &form.m_other);
        EXPECT_EQ(CWnd::FromHandle(form.m_other.m_hWnd), &form.m_other);
        EXPECT_EQ(form.m_other.GetParent(), &form);
        EXPECT_EQ(form.m_other.GetDlgCtrlID(), IDC_OTHER);
        // The tab stop was set for the template's window, and the member that took its place has
        // to keep it.
        EXPECT_TRUE(form.m_other.IsTabStop());
        // Bound once: later exchanges leave it alone.
        const HWND handle = form.m_other.m_hWnd;
        form.UpdateData(FALSE);
        EXPECT_EQ(form.m_other.m_hWnd, handle);
    });
    // The window went with the sheet; the member stays, ready to be bound again.
    EXPECT_EQ(page.m_other.m_hWnd, nullptr);
    EXPECT_EQ(page.m_hWnd, nullptr);
    // The same page object goes through a second sheet, which binds the member to a new window.
    WithForm([&](FormPage& form) { EXPECT_EQ(form.GetDlgItem(IDC_OTHER), &form.m_other); });
}

TEST_F(DataExchangeTest, AMissingControlIsReportedAndSkipped) {
    class BrokenPage : public CPropertyPage {
      public:
        BrokenPage() : CPropertyPage(IDD_FORM) {}
        int m_value = 3;

      protected:
        // 999 is no control of the form, so DDX_Text finds nothing to read.
        void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 999, m_value); }
    } broken;
    std::vector<afx::AssertReport> reports;
    // The handler writes to a local vector, so it is put back before the vector goes out of scope.
    afx::AssertHandler previous =
        afx::SetAssertHandler([&](const afx::AssertReport& r) { reports.push_back(r); });
    CPropertySheet sheet(L"Test");
    sheet.AddPage(&broken);
    // A missing control is no validation failure: the answer is still TRUE, and the member keeps
    // its 3.
    driver.Check([&] { EXPECT_TRUE(broken.UpdateData(TRUE)); });
    sheet.DoModal();
    afx::SetAssertHandler(std::move(previous));
    EXPECT_FALSE(reports.empty());
    EXPECT_EQ(broken.m_value, 3);
}

}  // namespace
