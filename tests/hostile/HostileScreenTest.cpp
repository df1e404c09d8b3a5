// Hostile screen input against the real program: storms of resizes (through sizes far
// below the minimum and back) while a message box or the Delete popup is open, and a
// terminal shrunk too small in the middle of typing. Afterwards nothing typed is lost,
// the open window still works, and the screen is the one a fresh start at the last size
// shows in the same state.

#include <functional>
#include <sstream>

#include "platform/framework/MessageBox.h"
#include "platform/framework/ModalLoop.h"
#include "platform/framework/PopupMenu.h"
#include "tests/ui/ProgramFixture.h"

namespace testing_support {
namespace {

using display::Size;

// Sizes a window manager can send while a corner is dragged about, many below 80x24.
const Size kStormSizes[] = {{100, 30}, {79, 24}, {80, 23}, {40, 12},  {1, 1},   {200, 60},
                            {80, 24},  {81, 25}, {20, 5},  {120, 40}, {79, 23}, {300, 100},
                            {2, 200},  {200, 2}, {90, 26}, {0, 0},    {80, 24}};
constexpr Size kFinal{110, 33};

bool TooSmall(Size size) {
    const Size needed = afx::MinimumScreenSize();
    return size.width < needed.width || size.height < needed.height;
}

std::string Describe(Size size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Three rounds of the sizes, then `final`. After each resize the frame has the new size
// and shows either the notice or `marker` (a text of the window that must stay open).
void Storm(ScriptDriver& driver, const std::string& marker, Size final = kFinal) {
    std::vector<Size> sizes;
    for (int round = 0; round < 3; ++round)
        sizes.insert(sizes.end(), std::begin(kStormSizes), std::end(kStormSizes));
    sizes.push_back(final);
    for (const Size size : sizes) {
        driver.Resize(size.width, size.height);
        // A zero size is what a terminal that reports none sends; the display keeps it.
        driver.Check([&driver, size, marker] {
            const display::Frame& frame = driver.LastFrame();
            ASSERT_EQ(frame.size, size) << "frame after the resize to " << Describe(size);
            const std::string screen = driver.ScreenText();
            if (TooSmall(size)) {
                // The notice fits from a few cells on; smaller screens show what fits.
                if (size.width >= 20 && size.height >= 3) {
                    EXPECT_NE(screen.find("Terminal too small"), std::string::npos)
                        << Describe(size) << ":\n"
                        << screen;
                }
            } else {
                EXPECT_NE(screen.find(marker), std::string::npos) << Describe(size) << ":\n"
                                                                  << screen;
            }
        });
    }
}

void Keep(ScriptDriver& driver, display::Frame& into) {
    driver.Check([&driver, &into] { into = driver.LastFrame(); });
}

// The first cell where two frames differ, both screens shown.
void ExpectSameScreen(const display::Frame& after, const display::Frame& fresh) {
    ASSERT_EQ(after.size, fresh.size);
    std::ostringstream where;
    for (int y = 0; y < after.size.height && where.str().empty(); ++y) {
        for (int x = 0; x < after.size.width; ++x) {
            const display::Cell& a = after.At(x, y);
            const display::Cell& b = fresh.At(x, y);
            if (!(a == b)) {
                where << "first difference at " << x << "," << y << ": U+" << std::hex
                      << static_cast<unsigned>(a.ch) << " role " << static_cast<int>(a.style.role)
                      << " against U+" << static_cast<unsigned>(b.ch) << " role "
                      << static_cast<int>(b.style.role);
                break;
            }
        }
    }
    EXPECT_TRUE(where.str().empty()) << where.str() << "\nafter the storm:\n"
                                     << display::FrameText(after) << "\na fresh start:\n"
                                     << display::FrameText(fresh);
    EXPECT_EQ(after.cursorVisible, fresh.cursorVisible);
    if (after.cursorVisible && fresh.cursorVisible) {
        EXPECT_EQ(std::make_pair(after.cursorX, after.cursorY),
                  std::make_pair(fresh.cursorX, fresh.cursorY));
    }
}

class HostileScreenTest : public ProgramTest {
  protected:
    // The same program started anew: the script goes on at the size it reached.
    void RunAgain(const std::vector<Movie>& movies) {
        table.Reset(movies);
        theApp.m_nCurrentMovie = 0;
        RunProgram();
    }
};

const std::vector<Movie> kMovies = {{"Alien", "space", 1, 57, 8.5},
                                    {"Brazil", "papers", 2, 22, 7.5},
                                    {"Casablanca", "letters", 1, 42, 9},
                                    {"Dune", "sand", 2, 35, 6}};

TEST_F(HostileScreenTest, AStormOverTheMessageBoxLeavesItWorkingAndTheFormKept) {
    auto openBox = [&] {
        driver.SelectTab(2);
        driver.TypeInto(IDC_ADD_TITLE, L"Stormy");
        driver.TypeInto(IDC_ADD_HOUR, L"99");  // out of range: the validation box
        driver.Tap(IDC_ADD_MOVIE);
        driver.Check([] { ASSERT_TRUE(ScriptDriver::MessageBoxText().has_value()); });
    };
    display::Frame stormed, fresh;
    openBox();
    Storm(driver, "[ OK ]");
    Keep(driver, stormed);
    driver.Check(
        [] { EXPECT_EQ(ScriptDriver::MessageBoxText(), afx::MessageIntegerRange(0, 12)); });
    driver.DismissMessageBox();
    driver.Check([] {
        EXPECT_FALSE(ScriptDriver::MessageBoxText().has_value());
        EXPECT_EQ(ScriptDriver::ControlText(IDC_ADD_TITLE), L"Stormy");
        EXPECT_EQ(ScriptDriver::ControlText(IDC_ADD_HOUR), L"99");
        EXPECT_EQ(CWnd::GetFocus(), ScriptDriver::Control(IDC_ADD_HOUR));
    });
    RunProgram();
    EXPECT_TRUE(table.Rows().empty());

    openBox();
    Keep(driver, fresh);
    RunAgain({});
    ExpectSameScreen(stormed, fresh);
}

TEST_F(HostileScreenTest, AStormOverTheDeletePopupKeepsItByItsRowAndItDeletesThatRow) {
    display::Frame stormed, fresh;
    table.Reset(kMovies);
    driver.TapHoldRow(IDC_MOVIE_LIST, 2);
    driver.Check([] { ASSERT_TRUE(afx::OpenMenuItems().has_value()); });
    Storm(driver, "Delete");
    Keep(driver, stormed);
    driver.ChooseMenuItem(L"Delete");
    driver.Check([] { EXPECT_FALSE(afx::OpenMenuItems().has_value()); });
    RunProgram();
    EXPECT_EQ(table.Rows(), (std::vector<Movie>{kMovies[0], kMovies[1], kMovies[3]}));

    driver.TapHoldRow(IDC_MOVIE_LIST, 2);
    Keep(driver, fresh);
    driver.DismissMenu();
    RunAgain(kMovies);
    ExpectSameScreen(stormed, fresh);
    EXPECT_EQ(table.Rows(), kMovies);
}

TEST_F(HostileScreenTest, TypingThroughResizesKeepsEveryKeyTheFormCouldTake) {
    display::Frame after, fresh;
    const std::wstring word = L"Metropolis";
    driver.SelectTab(2);
    driver.Check([] { EXPECT_EQ(CWnd::GetFocus(), ScriptDriver::Control(IDC_ADD_TITLE)); });
    // Between every two keys the terminal changes size, never below the minimum.
    for (std::size_t i = 0; i < word.size(); ++i) {
        driver.Char(static_cast<char32_t>(word[i]));
        const Size size{80 + static_cast<int>(i % 3) * 20, 24 + static_cast<int>(i % 4) * 5};
        driver.Resize(size.width, size.height);
    }
    driver.Check([word] { EXPECT_EQ(ScriptDriver::ControlText(IDC_ADD_TITLE), word); });

    // Too small: the notice says that input is not taken, and each refused key rings.
    int beeps = 0;
    driver.Check([&] { beeps = driver.Beeps(); });
    driver.Resize(60, 20).Check([&] {
        const std::string screen = driver.ScreenText();
        EXPECT_NE(screen.find("Terminal too small"), std::string::npos) << screen;
        EXPECT_NE(screen.find("ignored"), std::string::npos) << screen;
    });
    driver.Type(L" lost").Char(U'1', display::ModAlt).Key(display::Key::Tab);
    driver.Click(40, 10).Key(display::Key::Enter);
    // Just below what the sheet and its key line need (44x23), each way.
    driver.Resize(43, 30).Type(L"x").Resize(120, 22).Type(L"y");
    driver.Check([&] { EXPECT_EQ(driver.Beeps() - beeps, 11) << "one bell per refused key"; });
    driver.Resize(kFinal.width, kFinal.height).Type(L" 1927");
    driver.Check([] {
        EXPECT_EQ(ScriptDriver::ControlText(IDC_ADD_TITLE), L"Metropolis 1927");
        EXPECT_EQ(CWnd::GetFocus(), ScriptDriver::Control(IDC_ADD_TITLE));
        EXPECT_EQ(ScriptDriver::ControlText(IDC_ADD_HOUR), L"0");
    });
    Keep(driver, after);
    driver.TypeInto(IDC_ADD_HOUR, L"2").TypeInto(IDC_ADD_MINUTE, L"33");
    driver.Tap(IDC_ADD_MOVIE);
    RunProgram();
    EXPECT_EQ(table.Rows(), (std::vector<Movie>{{"Metropolis 1927", "", 2, 33, 0}}));

    driver.SelectTab(2).Type(L"Metropolis 1927");
    Keep(driver, fresh);
    RunAgain({});
    ExpectSameScreen(after, fresh);
}

}  // namespace
}  // namespace testing_support
