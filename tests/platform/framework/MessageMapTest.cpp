// Message maps, their chaining to the base's, the one dispatch path, run-time classes
// and dynamic creation.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Afx.h"

namespace {

// Sends messages to a window of a derived class and reads from this list which handlers ran, and
// in what order. Both classes append to it, and the fixture empties it before each test, then
// creates the window, since messages need a handle. The tests of run-time classes use the same two
// classes but need no window handle.
std::vector<std::string> g_calls;

class CBaseWnd : public CWnd {
    DECLARE_DYNCREATE(CBaseWnd)

  public:
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnBaseButton() { g_calls.push_back("base button"); }
    afx_msg void OnShared() { g_calls.push_back("base shared"); }
    DECLARE_MESSAGE_MAP()
};

// Declared with run-time information only. Unlike its base it has no dynamic creation, which is
// what makes CreateObject return null for it.
class CDerivedWnd : public CBaseWnd {
    DECLARE_DYNAMIC(CDerivedWnd)

  protected:
    // This hides the base's handler and does not override it, as neither is virtual. What selects
    // it is the entry for 101 in this class's own map.
    afx_msg void OnShared() { g_calls.push_back("derived shared"); }
    // The value stored through pResult becomes the return value of SendMessage.
    afx_msg void OnRowChanged(NMHDR* pNMHDR, LRESULT* pResult) {
        g_calls.push_back("notify from " + std::to_string(pNMHDR->idFrom));
        *pResult = 7;
    }
    DECLARE_MESSAGE_MAP()
};

// Each IMPLEMENT macro has to match the DECLARE macro in its class, and DYNCREATE also needs a
// default constructor.
IMPLEMENT_DYNCREATE(CBaseWnd, CWnd)
IMPLEMENT_DYNAMIC(CDerivedWnd, CBaseWnd)

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_WM_ACTIVATE()
ON_BN_CLICKED(100, OnBaseButton)
ON_BN_CLICKED(101, OnShared)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
ON_BN_CLICKED(101, OnShared)
ON_NOTIFY(55u, 200, OnRowChanged)
END_MESSAGE_MAP()

void CBaseWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    // WA_CLICKACTIVE is 2. With no other window and not minimized, the entry is just "activate 2".
    g_calls.push_back("activate " + std::to_string(nState) + (pWndOther ? " other" : "") +
                      (bMinimized ? " minimized" : ""));
}

class MessageMapTest : public testing::Test {
  protected:
    void SetUp() override {
        // The list is global and would otherwise carry entries over from the test before.
        g_calls.clear();
        window.Create(nullptr, L"", 0, RECT{0, 0, 10, 10}, nullptr, 1);
    }
    CDerivedWnd window;
};

TEST_F(MessageMapTest, DerivedEntriesComeFirstAndTheBaseMapAnswersTheRest) {
    // 101 stands in both maps, yet only the derived handler runs: the search ends at the first
    // match. 100 and WM_ACTIVATE are found in the base's map.
    window.SendMessage(WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
    window.SendMessage(WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), 0);
    window.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"derived shared", "base button", "activate 2"}));
}

TEST_F(MessageMapTest, CommandsMatchOnIdAndCode) {
    EXPECT_FALSE(window.SendMessage(WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), 0));  // no entry
    EXPECT_FALSE(window.SendMessage(WM_COMMAND, MAKEWPARAM(100, EN_CHANGE), 0));   // other code
    EXPECT_TRUE(window.SendMessage(WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), 0));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"base button"}));
}

TEST_F(MessageMapTest, NotificationsReachTheirHandlerWithTheResultPointer) {
    // The map compares the code, 55, and the id, 200. The second header differs only in its id, so
    // nothing runs and the result stays 0.
    NMHDR header{nullptr, 200, 55u};
    EXPECT_EQ(window.SendMessage(WM_NOTIFY, 200, reinterpret_cast<LPARAM>(&header)), 7);
    NMHDR other{nullptr, 201, 55u};
    EXPECT_EQ(window.SendMessage(WM_NOTIFY, 201, reinterpret_cast<LPARAM>(&other)), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"notify from 200"}));
}

TEST_F(MessageMapTest, HandlesMapBackToTheirWindowsUntilDestroyed) {
    // The handle is copied because DestroyWindow clears the member, and the lookup afterwards
    // needs the old value.
    const HWND handle = window.m_hWnd;
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(CWnd::FromHandle(handle), &window);
    window.DestroyWindow();
    EXPECT_EQ(window.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandle(handle), nullptr);
}

TEST_F(MessageMapTest, PostedMessagesWaitForTheLoop) {
    // Posting only queues the message. No loop runs in this test, so the handler is never reached,
    // whereas SendMessage would have called it at once.
    window.PostMessage(WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST(RuntimeClass, NamesTheClassAndItsBases) {
    // Never created as a window: the class information belongs to the C++ type and needs no
    // handle.
    CDerivedWnd window;
    const CRuntimeClass* info = window.GetRuntimeClass();
    EXPECT_STREQ(info->m_lpszClassName, "CDerivedWnd");
    // The pointers can be compared directly, as each class has one CRuntimeClass object.
    EXPECT_EQ(info->GetBaseClass(), RUNTIME_CLASS(CBaseWnd));
    EXPECT_TRUE(window.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(window.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(window.IsKindOf(RUNTIME_CLASS(CDialog)));
    EXPECT_TRUE(RUNTIME_CLASS(CPropertyPage)->IsDerivedFrom(RUNTIME_CLASS(CDialog)));
}

TEST(RuntimeClass, CreatesOnlyClassesDeclaredCreatable) {
    // CreateObject returns a new object that belongs to the caller.
    std::unique_ptr<CObject> made(RUNTIME_CLASS(CBaseWnd)->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CBaseWnd));
    EXPECT_EQ(RUNTIME_CLASS(CDerivedWnd)->CreateObject(), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CPropertySheet)->CreateObject(), nullptr);
}

}  // namespace
