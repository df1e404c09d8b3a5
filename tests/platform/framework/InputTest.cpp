// Input routing: focus and tab order, clicks, the press-and-hold timing, the wheel.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Afx.h"
#include "tests/platform/framework/TestWindows.h"
#include "tests/support/ScriptDriver.h"

namespace {

using namespace framework_test;
using display::Key;
using std::chrono::milliseconds;

// Plays scripted keys, mouse events and waits into a modal sheet with two pages and checks which
// control received what. A test first queues its steps on the driver, then calls DoModal, which
// plays them. Expectations inside Check see the state in the middle of the script, those after
// DoModal only what was copied or logged. The list on the second page records its events as text
// with cells counted from its own corner, and the pages write to the shared `log`.
class InputTest : public testing::Test {
  protected:
    InputTest() : first(IDD_FIRST, "first", log), third(IDD_THIRD, "third", log) {
        RegisterTestControls();
        sheet.AddPage(&first);
        sheet.AddPage(&third);
    }
    // Usable only inside script steps and once the third page has been shown. Before that there is
    // no list to return.
    TestList& List() { return *static_cast<TestList*>(third.GetDlgItem(IDC_ROWS)); }
    POINT ListCell(int x, int y) {
        const afx::Rect rect = third.GetDlgItem(IDC_ROWS)->ScreenCellRect();
        return {rect.x + x, rect.y + y};
    }
    // Queues a step that runs `body` with the list's screen origin, once it is shown.
    void AtList(std::function<std::vector<display::ScriptStep>(POINT)> body) {
        // `body` is captured by value because the step runs long after this call has returned.
        driver.script().Add(
            display::ScriptStep::Expand([this, body] { return body(ListCell(0, 0)); }));
    }

    testing_support::ScriptDriver driver;
    // Declared before the pages, which are given it in the constructor: members are built in this
    // order and destroyed in reverse, so the log outlives them.
    std::vector<std::string> log;
    RecordingPage first, third;
    CPropertySheet sheet{L"Input"};
};

using display::InputEvent;
using display::ScriptStep;
ScriptStep Mouse(InputEvent::Type type, POINT p, int dx = 0, int dy = 0,
                 display::MouseButton button = display::MouseButton::Left) {
    return ScriptStep::Input(InputEvent::Mouse(type, p.x + dx, p.y + dy, button));
}

TEST_F(InputTest, TabAndShiftTabWalkTheTabStopsInTemplateOrder) {
    std::vector<int> order;
    // Notes 0 when nothing has the focus, so a lost focus shows up in the order as well.
    const auto note = [&] {
        order.push_back(CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0);
    };
    driver.Check(note);
    for (int i = 0; i < 3; ++i)
        driver.Key(Key::Tab).Check(note);
    // The three Tabs lead from the name over age and button back to the name. Going backwards from
    // there must wrap to the button first, then reach the age.
    driver.Key(Key::Tab, display::ModShift).Check(note);
    driver.Key(Key::Tab, display::ModShift).Check(note);
    sheet.DoModal();
    // The label is no tab stop; the walk wraps both ways.
    EXPECT_EQ(order, (std::vector<int>{IDC_NAME, IDC_AGE, IDC_GO, IDC_NAME, IDC_GO, IDC_AGE}));
}

TEST_F(InputTest, TabbingIntoAFieldSelectsItsTextAClickDoesNot) {
    driver.TypeInto(IDC_AGE, L"12").TypeInto(IDC_AGE, L"34");  // the second replaces the first
    // The tap on the name makes the next tap a real change of focus. As a click selects nothing,
    // the 5 is appended to 34. Had it selected the text, the field would hold only 5.
    driver.Tap(IDC_NAME).Tap(IDC_AGE).Type(L"5");
    driver.Check([&] {
        auto* age = static_cast<TestField*>(first.GetDlgItem(IDC_AGE));
        EXPECT_EQ(age->GetTextHook(), L"345");
        EXPECT_EQ(age->focusGained.back(), afx::FocusReason::Mouse);
    });
    sheet.DoModal();
}

TEST_F(InputTest, AClickFocusesTabStopsOnlyAndReleasingOutsideAButtonIsNoClick) {
    // The label cannot take the focus, and clicking it must not take the focus from the age field
    // either.
    driver.Tap(IDC_AGE).Tap(IDC_LABEL).Check(
        [&] { EXPECT_EQ(CWnd::GetFocus(), first.GetDlgItem(IDC_AGE)); });
    // The position is worked out in the step, since the button has none before the sheet is laid
    // out. The release comes five rows below the press.
    driver.script().Add(ScriptStep::Expand([this] {
        const afx::Rect go = first.GetDlgItem(IDC_GO)->ScreenCellRect();
        return std::vector<ScriptStep>{
            Mouse(InputEvent::Type::MousePress, POINT{go.x, go.y}),
            Mouse(InputEvent::Type::MouseRelease, POINT{go.x, go.y}, 0, 5)};
    }));
    sheet.DoModal();
    EXPECT_EQ(first.commands, 0);
}

TEST_F(InputTest, APressHeldHalfASecondWithoutMovingIsAHold) {
    driver.SelectTab(1);
    // The waits add up to exactly 500 ms: at 499 only the press has been seen, one millisecond
    // later the hold arrives.
    AtList([](POINT list) {
        return std::vector<ScriptStep>{Mouse(InputEvent::Type::MousePress, list, 3, 1),
                                       ScriptStep::Wait(milliseconds{499})};
    });
    driver.Check([&] { EXPECT_EQ(List().events, std::vector<std::string>{"press 3,1"}); });
    driver.Wait(milliseconds{1}).Check([&] {
        EXPECT_EQ(List().events, (std::vector<std::string>{"press 3,1", "hold 3,1"}));
    });
    AtList([](POINT list) {
        return std::vector<ScriptStep>{Mouse(InputEvent::Type::MouseRelease, list, 3, 1)};
    });
    driver.Check([&] {
        // The release after a hold is marked, so the list can tell it from the end of a click.
        EXPECT_EQ(List().events,
                  (std::vector<std::string>{"press 3,1", "hold 3,1", "release 3,1 held"}));
    });
    sheet.DoModal();
    EXPECT_NE(std::find(log.begin(), log.end(), "third notify 1000"), log.end());
}

TEST_F(InputTest, MovingOrReleasingEarlyIsNoHold) {
    driver.SelectTab(1);
    // The first press moves by one row and then stays down for 800 ms, so the move alone has to
    // cancel the hold. The second is released after 300 ms, and the wait behind it shows that no
    // hold arrives late.
    AtList([](POINT list) {
        return std::vector<ScriptStep>{Mouse(InputEvent::Type::MousePress, list, 1, 0),
                                       Mouse(InputEvent::Type::MouseMove, list, 1, 1),
                                       ScriptStep::Wait(milliseconds{800}),
                                       Mouse(InputEvent::Type::MouseRelease, list, 1, 1),
                                       Mouse(InputEvent::Type::MousePress, list, 1, 2),
                                       ScriptStep::Wait(milliseconds{300}),
                                       Mouse(InputEvent::Type::MouseRelease, list, 1, 2),
                                       ScriptStep::Wait(milliseconds{800})};
    });
    std::vector<std::string> events;
    // The events are copied while the sheet is open, because the list is destroyed with it.
    driver.Check([&] { events = List().events; });
    sheet.DoModal();
    EXPECT_EQ(events, (std::vector<std::string>{"press 1,0", "move 1,1", "release 1,1", "press 1,2",
                                                "release 1,2"}));
}

TEST_F(InputTest, ARightClickIsAHoldAtOnceAfterItsPress) {
    driver.SelectTab(1).RightClickRow(IDC_ROWS, 2);
    std::vector<std::string> events;
    driver.Check([&] { events = List().events; });
    sheet.DoModal();
    EXPECT_EQ(events,
              (std::vector<std::string>{"right press 1,2", "hold 1,2", "release 1,2 held"}));
}

TEST_F(InputTest, TheWheelGoesToTheControlUnderThePointer) {
    driver.SelectTab(1);
    // The second wheel event is at the corner of the screen, outside the list, and must not show
    // up there. The key that follows has no position and goes by the focus instead.
    AtList([](POINT list) {
        return std::vector<ScriptStep>{
            ScriptStep::Input(
                InputEvent::Mouse(InputEvent::Type::WheelDown, list.x + 2, list.y + 4)),
            ScriptStep::Input(InputEvent::Mouse(InputEvent::Type::WheelUp, 0, 0))};
    });
    driver.Key(Key::Down);
    std::vector<std::string> events;
    driver.Check([&] { events = List().events; });
    sheet.DoModal();
    EXPECT_EQ(events, (std::vector<std::string>{"wheel down", "key down"}));
}

}  // namespace
