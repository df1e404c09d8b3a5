// The Add Movie page: what is added for each entry (checked in the table), the
// validation that refuses the rest, the rating's spin, and a failed insert.

#include <optional>
#include <regex>

#include "tests/ui/ProgramFixture.h"

namespace testing_support {
namespace {

// What an untouched or cleared page shows: the number fields hold 0 and only the texts are empty.
const Form kCleared{L"", L"0", L"0", L"0", L""};

Form ShownForm() {
    return ReadForm(IDC_ADD_TITLE, IDC_ADD_HOUR, IDC_ADD_MINUTE, IDC_ADD_RATING, IDC_ADD_DESC);
}

// Types every field that is not empty in `form`; the others keep what the page shows.
void TypeForm(ScriptDriver& driver, const Form& form) {
    // Holds pointers to the strings in form, valid for the length of this call.
    const std::pair<int, const std::wstring*> fields[] = {{IDC_ADD_TITLE, &form.title},
                                                          {IDC_ADD_HOUR, &form.hour},
                                                          {IDC_ADD_MINUTE, &form.minute},
                                                          {IDC_ADD_RATING, &form.rating},
                                                          {IDC_ADD_DESC, &form.desc}};
    for (const auto& [id, text] : fields) {
        if (!text->empty())
            driver.TypeInto(id, *text);
    }
}

// The form as it stands after typing `typed` over the cleared one.
Form Over(const Form& typed) {
    // An empty string in typed means the field was not touched. Typing A and 13 as title and hour
    // gives {A, 13, 0, 0, empty}.
    Form form = kCleared;
    if (!typed.title.empty())
        form.title = typed.title;
    if (!typed.hour.empty())
        form.hour = typed.hour;
    if (!typed.minute.empty())
        form.minute = typed.minute;
    if (!typed.rating.empty())
        form.rating = typed.rating;
    if (!typed.desc.empty())
        form.desc = typed.desc;
    return form;
}

// With added set, the entry must be stored as that row, and the last two fields are not used.
// Without it, failingField and message say where the focus lands and what the box shows.
struct Entry {
    const char* name;
    Form typed;
    std::optional<Movie> added;  // nothing: refused
    int failingField = 0;
    std::wstring message;
    friend void PrintTo(const Entry& e, std::ostream* out) { *out << e.name; }
};

// The longest accepted lengths and one character more, to test both sides of each limit.
const std::wstring kTitle255(255, L'T'), kTitle256(256, L'T');
const std::wstring kDesc1024(1024, L'd'), kDesc1025(1025, L'd');

// Expected messages come from the framework's own functions, so the cases check which message
// appears and with which limits, not its wording. The refused cases mostly break one rule; those
// about order break several at once, such as hour 13, minute 60 and rating 11, where only the hour
// may be reported.
std::vector<Entry> Entries() {
    const std::wstring hours = afx::MessageIntegerRange(0, 12);
    const std::wstring rating = afx::MessageNumberRange(0.0, 10.0);
    return {
        {"Typical",
         {L"Alien", L"1", L"57", L"7.5", L"In space"},
         Movie{"Alien", "In space", 1, 57, 7.5},
         0,
         {}},
        {"Zeros", {L"Zero", L"0", L"0", L"0", L""}, Movie{"Zero", "", 0, 0, 0}, 0, {}},
        {"EmptyTexts", {L"", L"2", L"5", L"10", L""}, Movie{"", "", 2, 5, 10}, 0, {}},
        {"LongestTexts",
         {kTitle255, L"12", L"59", L"10", kDesc1024},
         Movie{Narrow(kTitle255), Narrow(kDesc1024), 12, 59, 10},
         0,
         {}},
        {"Apostrophes",
         {L"It's", L"1", L"2", L"3", L"Don't 'quote' me"},
         Movie{"It's", "Don't 'quote' me", 1, 2, 3},
         0,
         {}},
        {"Hour13", {L"A", L"13", L"", L"", L""}, std::nullopt, IDC_ADD_HOUR, hours},
        {"HourMinus1", {L"A", L"-1", L"", L"", L""}, std::nullopt, IDC_ADD_HOUR, hours},
        {"Minute60",
         {L"A", L"", L"60", L"", L""},
         std::nullopt,
         IDC_ADD_MINUTE,
         afx::MessageIntegerRange(0, 59)},
        {"Rating10.5", {L"A", L"", L"", L"10.5", L""}, std::nullopt, IDC_ADD_RATING, rating},
        {"HourAbc",
         {L"A", L"abc", L"", L"", L""},
         std::nullopt,
         IDC_ADD_HOUR,
         afx::MessageNotInteger()},
        {"RatingNan",
         {L"A", L"", L"", L"nan", L""},
         std::nullopt,
         IDC_ADD_RATING,
         afx::MessageNotNumber()},
        {"Title256",
         {kTitle256, L"", L"", L"", L""},
         std::nullopt,
         IDC_ADD_TITLE,
         afx::MessageTooLong(255)},
        {"Desc1025",
         {L"A", L"", L"", L"", kDesc1025},
         std::nullopt,
         IDC_ADD_DESC,
         afx::MessageTooLong(1024)},
        // Fields are checked hours, minutes, title, description, rating: the first one tells.
        {"HoursBeforeMinutes", {L"A", L"13", L"60", L"11", L""}, std::nullopt, IDC_ADD_HOUR, hours},
        {"DescriptionBeforeRating",
         {L"A", L"", L"", L"11", kDesc1025},
         std::nullopt,
         IDC_ADD_DESC,
         afx::MessageTooLong(1024)},
    };
}

class AddEntryTest : public ProgramTest, public testing::WithParamInterface<Entry> {};

TEST_P(AddEntryTest, AddsValidEntriesAndKeepsRefusedOnes) {
    const Entry& entry = GetParam();
    driver.SelectTab(2);
    TypeForm(driver, entry.typed);
    // Filled in when the queued check runs, just before the tap. The later check captures it by
    // reference and so sees that value, not this 0.
    int before = 0;
    driver.Check([&] { before = Current(); });
    driver.Tap(IDC_ADD_MOVIE);
    // The branch is taken while the script is being queued, since only accepted entries play
    // without a message box.
    if (entry.added) {
        driver.Check([&] {
            EXPECT_FALSE(ScriptDriver::MessageBoxText().has_value());
            // SetUp emptied the table, so the new movie must be its only row.
            EXPECT_EQ(table.Rows(), std::vector<Movie>{*entry.added});
            EXPECT_EQ(driver.Beeps(), 1);
            EXPECT_EQ(ShownForm(), kCleared);
            EXPECT_EQ(Current(), before);
        });
    } else {
        driver.Check([&] { EXPECT_EQ(ScriptDriver::MessageBoxText(), entry.message); });
        // The box has to go before the page behind it can be checked.
        driver.DismissMessageBox();
        driver.Check([&] {
            EXPECT_TRUE(table.Rows().empty());
            EXPECT_EQ(driver.Beeps(), 0);
            EXPECT_EQ(ShownForm(), Over(entry.typed));
            // The focus must land on the refused field, ready for correction.
            EXPECT_EQ(CWnd::GetFocus(), ScriptDriver::Control(entry.failingField));
        });
    }
    RunProgram();
}

INSTANTIATE_TEST_SUITE_P(Entries, AddEntryTest, testing::ValuesIn(Entries()),
                         [](const testing::TestParamInfo<Entry>& test) {
                             std::string name = test.param.name;
                             // Test names may not contain a dot, so Rating10.5 becomes Rating105.
                             std::erase(name, '.');
                             return name;
                         });

using AddTest = ProgramTest;

TEST_F(AddTest, SpinStepsTheRatingThroughWholeNumbersAndStopsAtTheEnds) {
    driver.SelectTab(2);
    // The arrows' cells are known once the page is on the screen: up left, down right.
    driver.Check([&] {
        CWnd* spin = ScriptDriver::Control(IDC_RATING_SPIN);
        ASSERT_NE(spin, nullptr);
        const afx::Rect cells = spin->ScreenCellRect();
        // One click more than the range needs: the tenth reaches 10, and the eleventh expects
        // min(11, 10) = 10.
        for (int step = 1; step <= 11; ++step) {
            driver.Click(cells.x, cells.y);
            // Captures step by value, because the loop has ended by the time the check runs.
            driver.Check([step] {
                EXPECT_EQ(ScriptDriver::ControlText(IDC_ADD_RATING),
                          std::to_wstring(std::min(step, 10)));
            });
        }
        // Back down from 10: the first click gives 9, the tenth 0, and the eleventh expects
        // max(-1, 0) = 0.
        for (int step = 1; step <= 11; ++step) {
            driver.Click(cells.Right() - 1, cells.y);
            driver.Check([step] {
                EXPECT_EQ(ScriptDriver::ControlText(IDC_ADD_RATING),
                          std::to_wstring(std::max(10 - step, 0)));
            });
        }
        // The arrow keys in the rating field step it as well.
        driver.TypeInto(IDC_ADD_RATING, L"");
        // The field was just emptied, and stepping counts that as 0, so two presses give 2.
        driver.Key(display::Key::Up).Key(display::Key::Up);
        driver.Check([] { EXPECT_EQ(ScriptDriver::ControlText(IDC_ADD_RATING), L"2"); });
        driver.Tap(IDC_ADD_MOVIE);
        driver.Check([&] { EXPECT_EQ(table.Rows(), (std::vector<Movie>{{"", "", 0, 0, 2}})); });
    });
    RunProgram();
}

TEST_F(AddTest, FailedInsertKeepsTheForm) {
    // SetUp has already created the table that the trigger needs. The next Reset drops the trigger
    // by this name, so it does not reach later tests.
    table.Exec(
        "CREATE TRIGGER refuse_insert BEFORE INSERT ON Video "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::vector<std::string> reports;
    // Collects the source file of each failed assertion. The handler refers to a local vector, so
    // the previous one must be put back before the test returns.
    afx::AssertHandler previous = afx::SetAssertHandler(
        [&](const afx::AssertReport& report) { reports.push_back(report.file); });
    const Form typed{L"Alien", L"1", L"57", L"7.5", L"In space"};
    driver.SelectTab(2);
    TypeForm(driver, typed);
    driver.Tap(IDC_ADD_MOVIE);
    // The store shows the failure code itself.
    driver.Check([&] {
        const std::optional<std::wstring> box = ScriptDriver::MessageBoxText();
        ASSERT_TRUE(box.has_value());
        // Eight lowercase hex digits, the first from 8 to f, so the top bit is set: 80004005 would
        // match, 00000001 would not.
        EXPECT_TRUE(std::regex_match(Narrow(*box), std::regex("[89a-f][0-9a-f]{7}")))
            << Narrow(*box);
    });
    driver.DismissMessageBox();
    driver.Check([&] {
        EXPECT_FALSE(ScriptDriver::MessageBoxText().has_value());
        // Unlike after a successful add, the typed text stays and no beep sounds, so the user can
        // try again.
        EXPECT_EQ(ShownForm(), typed);
        EXPECT_EQ(driver.Beeps(), 0);
    });
    RunProgram();
    afx::SetAssertHandler(std::move(previous));
    EXPECT_TRUE(table.Rows().empty());
    // Other files may report as well; one report from the page is enough.
    EXPECT_NE(std::find(reports.begin(), reports.end(), "PropPage3.cpp"), reports.end());
}

TEST_F(AddTest, ClearFieldsEmptiesTheFormTypedTextSurvivesOtherPages) {
    const Form typed{L"Alien", L"1", L"57", L"7.5", L"In space"};
    driver.SelectTab(2);
    TypeForm(driver, typed);
    // Leaves the page and returns, so the check sees what survived the switch.
    driver.SelectTab(0).SelectTab(2);
    driver.Check([&] { EXPECT_EQ(ShownForm(), typed); });
    driver.Tap(IDC_CLEAR_FIELDS);
    driver.Check([&] {
        EXPECT_EQ(ShownForm(), kCleared);
        // A beep goes with a successful add, so clearing must stay silent.
        EXPECT_EQ(driver.Beeps(), 0);
    });
    RunProgram();
    EXPECT_TRUE(table.Rows().empty());
}

}  // namespace
}  // namespace testing_support
