// Every user action with each engine call failing in turn, through the real sheet and
// pages under the scripted display, on a SQLite file reached through the faulty engine.
// After every run: the user saw the code where the store shows one (and a diagnostics
// entry was written), the file holds what no action or the whole action leaves, the
// page shows a movie only at its own index, and the next actions work normally.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MovieApp.h"
#include "platform/framework/InitOrder.h"
#include "platform/framework/MessageBox.h"
#include "platform/framework/controls/CListCtrl.h"
#include "platform/text/Utf8.h"
#include "res/resource.h"
#include "tests/faults/FaultRuns.h"
#include "tests/faults/FaultyCatalogue.h"
#include "tests/support/FaultyEngine.h"
#include "tests/support/MovieFile.h"
#include "tests/support/ScriptDriver.h"
#include "tests/support/TempDir.h"

namespace {

using display::ScriptStep;
using faults::RunResult;
using movie_file::Describe;
using movie_file::Movie;
using movie_file::MovieFile;
using testing_support::EngineCall;
using testing_support::FaultInjector;
using testing_support::ScriptDriver;

// The catalogue theDatabase opens. The store connects during static construction, so it
// is named with the application object: after the test environment (which clears
// QUENDRIX_SERVER), before the store that reads it.
faults::FaultyCatalogue theCatalogue AFX_INIT_APPLICATION{testing_support::TestHome() /
                                                          "catalogue"};

// Two movies share a title, so a delete of either removes both.
const std::vector<Movie> kMovies = {
    {"Alien", "In space no one can hear you scream.", 1, 57, 8.5},
    {"Brazil", "It's only a state of mind.", 2, 12, 7.5},
    {"Casablanca", "Here's looking at you.", 1, 42, 10},
    {"Brazil", "The director's cut.", 2, 22, 0},
    {"Dune", "Long live the fighters.", 2, 17, 6.25},
};
const Movie kNewMovie = {"Eraserhead", "In heaven everything is fine.", 1, 29, 7.5};

std::string Number(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// What a movie looks like in the View Movies fields and in the Overview list.
struct Shown {
    std::vector<std::string> fields;  // in the table's column order
    static Shown Of(const Movie& movie) {
        return {{movie.title, movie.desc, std::to_string(movie.hour), std::to_string(movie.minute),
                 Number(movie.rating, "%g")}};
    }
    static Shown Empty() { return {{"", "", "0", "0", "0"}}; }
};

Shown ViewPage() {
    Shown shown;
    for (int id : {IDC_VIEW_TITLE, IDC_VIEW_DESC, IDC_VIEW_HOUR, IDC_VIEW_MINUTE, IDC_VIEW_RATING})
        shown.fields.push_back(text::ToUtf8(ScriptDriver::ControlText(id)));
    return shown;
}

// The column whose read failed: a page may show what a failed read leaves there.
int FaultColumn(const RunResult& result) {
    return result.fault && result.fault->call == EngineCall::Column ? result.fault->column : -1;
}

bool Matches(const Shown& shown, const Shown& movie, int faultColumn) {
    for (std::size_t i = 0; i < movie.fields.size(); ++i) {
        if (shown.fields[i] == movie.fields[i])
            continue;
        if (static_cast<int>(i) != faultColumn || shown.fields[i] != Shown::Empty().fields[i])
            return false;
    }
    return true;
}

// Empty when the View Movies page shows row m_nCurrentMovie of `rows`. After a fault the
// empty form is also right (nothing could be read); another movie never is.
std::string ViewMismatch(const std::vector<Movie>& rows, const RunResult* fault) {
    const int index = theApp.m_nCurrentMovie;
    const Shown shown = ViewPage();
    const int column = fault ? FaultColumn(*fault) : -1;
    if (index >= 0 && index < static_cast<int>(rows.size()) &&
        Matches(shown, Shown::Of(rows[static_cast<std::size_t>(index)]), column)) {
        return "";
    }
    if (fault && fault->fault && Matches(shown, Shown::Empty(), -1))
        return "";
    return "index " + std::to_string(index) + " but the page shows \"" + shown.fields[0] + "\"";
}

// Empty when the Overview lists `rows` in order; after a fault the list may end early and
// one row may show what a failed read of its column leaves.
std::string ListMismatch(const std::vector<Movie>& rows, const RunResult* fault) {
    const auto* list = dynamic_cast<const CListCtrl*>(ScriptDriver::Control(IDC_MOVIE_LIST));
    if (list == nullptr)
        return "the Overview list is not shown";
    const int count = list->GetItemCount();
    if (count > static_cast<int>(rows.size()) || (!fault && count != static_cast<int>(rows.size())))
        return "lists " + std::to_string(count) + " of " + std::to_string(rows.size()) + " movies";
    const int column = fault ? FaultColumn(*fault) : -1;
    int faulted = 0;
    for (int i = 0; i < count; ++i) {
        const Movie& movie = rows[static_cast<std::size_t>(i)];
        const std::string title = text::ToUtf8(list->GetItemText(i, 0).Str());
        const std::string rating = text::ToUtf8(list->GetItemText(i, 1).Str());
        const bool titleOk = title == movie.title || (column == 0 && title.empty());
        const bool ratingOk =
            rating == Number(movie.rating, "%.2f") || (column == 4 && rating == "0.00");
        if (!titleOk || !ratingOk)
            return "row " + std::to_string(i) + " shows \"" + title + "\" " + rating;
        faulted += title != movie.title || rating != Number(movie.rating, "%.2f");
    }
    return faulted <= 1 ? "" : "several rows show failed reads";
}

// A click on the middle of the control, worked out when played.
std::vector<ScriptStep> ClickOn(int id) {
    CWnd* control = ScriptDriver::Control(id);
    if (control == nullptr) {
        ADD_FAILURE() << "no control " << id << " on the screen";
        return {};
    }
    const afx::Rect rect = control->ScreenCellRect();
    const int x = rect.x + (rect.width - 1) / 2;
    const int y = rect.y + (rect.height - 1) / 2;
    using display::InputEvent;
    return {ScriptStep::Input(InputEvent::Mouse(InputEvent::Type::MousePress, x, y)),
            ScriptStep::Input(InputEvent::Mouse(InputEvent::Type::MouseRelease, x, y))};
}

// Dismisses every message box open now, one after the other.
ScriptStep DismissBoxes() {
    return ScriptStep::Expand([]() -> std::vector<ScriptStep> {
        if (!afx::OpenMessageBoxText())
            return {};
        return {ScriptStep::Input(display::InputEvent::KeyPress(display::Key::Enter)),
                DismissBoxes()};
    });
}

std::vector<Movie> Without(std::vector<Movie> rows, const std::string& title) {
    std::erase_if(rows, [&](const Movie& movie) { return movie.title == title; });
    return rows;
}

class PageFaultTest : public testing::Test {
  protected:
    PageFaultTest() : m_file(theCatalogue.File()) {}
    ~PageFaultTest() override { FaultInjector::Instance().Disarm(); }

    struct Plan {
        std::string action;
        int startIndex = 0;                         // m_nCurrentMovie when the sheet opens
        bool armAtOpen = false;                     // the action is the sheet's opening itself
        std::function<void(ScriptDriver&)> before;  // unarmed set-up
        std::function<void(ScriptDriver&)> act;     // the action, armed
        // Right after the action: what the file holds and what the page shows, in words;
        // empty when something is wrong (the check has said what).
        std::function<std::string(RunResult&)> judge;
        // The next actions, unarmed; answers what failed, or nothing.
        std::function<void(ScriptDriver&, RunResult&)> after;
    };

    void Run(const Plan& plan) {
        faults::RunEveryFault(plan.action, [&](int n) { return RunOnce(plan, n); });
    }

    RunResult RunOnce(const Plan& plan, int n) {
        m_file.Reset(kMovies);
        theApp.m_nCurrentMovie = plan.startIndex;
        RunResult result;
        ScriptDriver driver;
        faults::FaultRun run;
        std::size_t boxesAfter = 0;
        auto arm = [&] { run.Arm(n, driver.MessageBoxes()); };
        if (plan.armAtOpen)
            arm();
        if (plan.before)
            plan.before(driver);
        if (!plan.armAtOpen)
            driver.Check(arm);
        if (plan.act)
            plan.act(driver);
        driver.script().Add(DismissBoxes());
        driver.Check([&] {
            result = run.Finish(driver.MessageBoxes());
            boxesAfter = driver.MessageBoxes().size();
            result.table = plan.judge(result);
        });
        if (plan.after)
            plan.after(driver, result);
        driver.script().Add(DismissBoxes());
        FreshListing(driver, result);
        driver.Check([&] {
            if (driver.MessageBoxes().size() != boxesAfter) {
                ADD_FAILURE() << "a box after the fault was disarmed: "
                              << text::ToUtf8(driver.MessageBoxes().back());
                Note(result, "box after the fault");
            }
        });
        driver.CloseSheet();
        theApp.InitInstance();
        EXPECT_TRUE(driver.Exhausted()) << "the sheet closed before the script ended";
        EXPECT_EQ(m_file.IntegrityCheck(), "ok");
        return result;
    }

    static void Note(RunResult& result, const std::string& problem) {
        result.next = result.next == "next action ok" ? problem : result.next + "; " + problem;
    }

    // The next action every run ends with: the Overview lists the file as it is.
    void FreshListing(ScriptDriver& driver, RunResult& result) {
        driver.SelectTab(2).SelectTab(0).Check([&] {
            const std::string mismatch = ListMismatch(m_file.Rows(), nullptr);
            EXPECT_EQ(mismatch, "") << "the fresh listing";
            if (!mismatch.empty())
                Note(result, "fresh listing " + mismatch);
        });
    }

    // A step the user takes after the run. From a movie it reaches the neighbour (or
    // stays on the first or last movie); the empty form left by a failed positioning,
    // shown once, stays as it is until the page is activated again.
    void StepAndCheck(ScriptDriver& driver, RunResult& result, int button, const char* name) {
        auto from = std::make_shared<std::pair<int, bool>>();
        driver.Check([from] {
            *from = {theApp.m_nCurrentMovie, ViewPage().fields == Shown::Empty().fields};
        });
        driver.Tap(button);
        driver.script().Add(DismissBoxes());
        driver.Check([&result, this, name, from, button] {
            const std::vector<Movie> rows = m_file.Rows();
            const int last = static_cast<int>(rows.size()) - 1;
            int expected = from->first;
            if (!from->second)
                expected = std::clamp(expected + (button == IDC_NEXT_MOVIE ? 1 : -1), 0, last);
            std::string mismatch;
            if (theApp.m_nCurrentMovie != expected) {
                mismatch = "index " + std::to_string(theApp.m_nCurrentMovie) + ", not " +
                           std::to_string(expected);
            } else if (from->second) {
                if (ViewPage().fields != Shown::Empty().fields)
                    mismatch = "shows \"" + ViewPage().fields[0] + "\" after a failed positioning";
            } else if (ViewPage().fields !=
                       Shown::Of(rows[static_cast<std::size_t>(expected)]).fields) {
                mismatch = "shows \"" + ViewPage().fields[0] + "\" at " + std::to_string(expected);
            }
            EXPECT_EQ(mismatch, "") << "after " << name;
            if (!mismatch.empty())
                Note(result, std::string(name) + " then: " + mismatch);
        });
    }

    // The file must be as it was; the page shows what judge checks.
    std::string Unchanged(const std::string& shown) {
        const bool same = m_file.Rows() == kMovies;
        EXPECT_TRUE(same) << Describe(m_file.Rows());
        if (!same)
            return "TABLE CHANGED " + Describe(m_file.Rows());
        return shown.empty() ? "table unchanged" : "table unchanged, MISMATCH: " + shown;
    }

    // A step of the View Movies page, from the movie at `start`, followed by the two
    // steps `then` and `last` (unarmed).
    Plan StepPlan(const std::string& action, int start, int button, int then, int last) {
        Plan plan;
        plan.action = action;
        plan.startIndex = start;
        plan.before = [](ScriptDriver& driver) { driver.SelectTab(1); };
        plan.act = [button](ScriptDriver& driver) { driver.Tap(button); };
        plan.judge = [this](RunResult& result) {
            const std::string mismatch = ViewMismatch(m_file.Rows(), &result);
            EXPECT_EQ(mismatch, "");
            return Unchanged(mismatch);
        };
        plan.after = [this, then, last](ScriptDriver& driver, RunResult& result) {
            StepAndCheck(driver, result, then, then == IDC_NEXT_MOVIE ? "next" : "previous");
            StepAndCheck(driver, result, last, last == IDC_NEXT_MOVIE ? "next" : "previous");
        };
        return plan;
    }

    MovieFile m_file;
};

TEST_F(PageFaultTest, OverviewListing) {
    Plan plan;
    plan.action = "Overview listing";
    plan.armAtOpen = true;
    plan.judge = [this](RunResult& result) {
        const std::string mismatch = ListMismatch(m_file.Rows(), &result);
        EXPECT_EQ(mismatch, "");
        return Unchanged(mismatch);
    };
    Run(plan);
}

TEST_F(PageFaultTest, ViewMoviesActivation) {
    Plan plan;
    plan.action = "View Movies activation";
    plan.startIndex = 2;
    plan.act = [](ScriptDriver& driver) { driver.SelectTab(1); };
    plan.judge = [this](RunResult& result) {
        const std::string mismatch = ViewMismatch(m_file.Rows(), &result);
        EXPECT_EQ(mismatch, "");
        return Unchanged(mismatch);
    };
    plan.after = [this](ScriptDriver& driver, RunResult& result) {
        StepAndCheck(driver, result, IDC_NEXT_MOVIE, "next");
    };
    Run(plan);
}

TEST_F(PageFaultTest, NextMovie) {
    Run(StepPlan("Next Movie", 2, IDC_NEXT_MOVIE, IDC_PREVIOUS_MOVIE, IDC_NEXT_MOVIE));
}

TEST_F(PageFaultTest, NextMovieOnTheLast) {
    Run(StepPlan("Next Movie on the last", 4, IDC_NEXT_MOVIE, IDC_PREVIOUS_MOVIE, IDC_NEXT_MOVIE));
}

TEST_F(PageFaultTest, PreviousMovie) {
    Run(StepPlan("Previous Movie", 2, IDC_PREVIOUS_MOVIE, IDC_NEXT_MOVIE, IDC_PREVIOUS_MOVIE));
}

TEST_F(PageFaultTest, PreviousMovieOnTheFirst) {
    Run(StepPlan("Previous Movie on the first", 0, IDC_PREVIOUS_MOVIE, IDC_NEXT_MOVIE,
                 IDC_PREVIOUS_MOVIE));
}

// A failed add keeps the form as typed, so tapping Add Movie again adds the movie once.
TEST_F(PageFaultTest, AddMovie) {
    std::vector<Movie> added = kMovies;
    added.push_back(kNewMovie);
    Plan plan;
    plan.action = "Add Movie";
    plan.before = [](ScriptDriver& driver) {
        driver.SelectTab(2)
            .TypeInto(IDC_ADD_TITLE, text::FromUtf8(kNewMovie.title))
            .TypeInto(IDC_ADD_HOUR, std::to_wstring(kNewMovie.hour))
            .TypeInto(IDC_ADD_MINUTE, std::to_wstring(kNewMovie.minute))
            .TypeInto(IDC_ADD_RATING, L"7.5")
            .TypeInto(IDC_ADD_DESC, text::FromUtf8(kNewMovie.desc));
    };
    plan.act = [](ScriptDriver& driver) { driver.Tap(IDC_ADD_MOVIE); };
    plan.judge = [this, added](RunResult&) -> std::string {
        const std::vector<Movie> rows = m_file.Rows();
        const std::string title = text::ToUtf8(ScriptDriver::ControlText(IDC_ADD_TITLE));
        if (rows == kMovies) {
            EXPECT_EQ(title, kNewMovie.title) << "a failed add must keep the form";
            return title == kNewMovie.title ? "table unchanged, form kept"
                                            : "table unchanged, FORM LOST";
        }
        EXPECT_EQ(rows, added) << Describe(rows);
        EXPECT_EQ(title, "") << "an add that landed clears the form";
        return rows == added ? "movie added, form cleared" : "TABLE WRONG " + Describe(rows);
    };
    plan.after = [this, added](ScriptDriver& driver, RunResult& result) {
        driver.script().Add(ScriptStep::Expand([this]() -> std::vector<ScriptStep> {
            return m_file.Rows() == kMovies ? ClickOn(IDC_ADD_MOVIE) : std::vector<ScriptStep>{};
        }));
        driver.script().Add(DismissBoxes());
        driver.Check([this, added, &result] {
            const std::vector<Movie> rows = m_file.Rows();
            EXPECT_EQ(rows, added) << "after tapping Add Movie again: " << Describe(rows);
            if (rows != added)
                Note(result, "retry left " + Describe(rows));
        });
    };
    Run(plan);
}

// Row 3 shares its title with row 1: the delete must remove row 3 and nothing else.
TEST_F(PageFaultTest, DeleteMovie) {
    std::vector<Movie> deleted = kMovies;
    deleted.erase(deleted.begin() + 3);
    Plan plan;
    plan.action = "Delete";
    plan.startIndex = 3;
    plan.before = [](ScriptDriver& driver) { driver.TapHoldRow(IDC_MOVIE_LIST, 3); };
    plan.act = [](ScriptDriver& driver) { driver.ChooseMenuItem(L"Delete"); };
    plan.judge = [this, deleted](RunResult& result) -> std::string {
        const std::vector<Movie> rows = m_file.Rows();
        const std::string listed = ListMismatch(rows, &result);
        EXPECT_EQ(listed, "") << "the list rebuilt after the delete";
        std::string table;
        if (rows == kMovies) {
            table = "table unchanged";
        } else if (rows == deleted) {
            table = "the chosen Brazil deleted";
        } else {
            ADD_FAILURE() << "the delete removed other movies: " << Describe(rows);
            table = "WRONG MOVIES DELETED " + Describe(rows);
        }
        return listed.empty() ? table : table + ", LIST " + listed;
    };
    Run(plan);
}

// Another program deletes the first movie while the user holds a row: the rows below
// move up, so the row now holds another movie. The delete is refused with its code and
// the list shows the table afresh; the movie the row holds now is kept.
TEST_F(PageFaultTest, DeleteAfterAnotherProgramMovedTheRows) {
    m_file.Reset(kMovies);
    theApp.m_nCurrentMovie = 0;
    ScriptDriver driver;
    driver.TapHoldRow(IDC_MOVIE_LIST, 2).Check([this] {
        m_file.Exec("DELETE FROM Video WHERE sTitle = 'Alien'");
    });
    driver.ChooseMenuItem(L"Delete");
    driver.script().Add(DismissBoxes());
    const std::vector<Movie> left = Without(kMovies, "Alien");
    driver.Check([&] {
        EXPECT_EQ(m_file.Rows(), left) << Describe(m_file.Rows());
        EXPECT_EQ(driver.MessageBoxes(), std::vector<std::wstring>{L"80040e23"});
        EXPECT_EQ(ListMismatch(left, nullptr), "");
    });
    driver.CloseSheet();
    theApp.InitInstance();
    EXPECT_TRUE(driver.Exhausted());
}

}  // namespace
