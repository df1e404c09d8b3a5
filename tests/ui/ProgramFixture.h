#pragma once
// The program's sheet on a real SQLite file in a private folder, driven through the
// scripted display. The store connects during static construction, so the folder is
// chosen before that (ProgramFixture.cpp); each test fills the table, queues its
// script and runs the application's InitInstance.

#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/MovieApp.h"
#include "platform/framework/Afx.h"
#include "res/resource.h"
#include "tests/support/MovieFile.h"
#include "tests/support/ScriptDriver.h"

namespace testing_support {

using movie_file::Movie;
using movie_file::MovieFile;

// The folder of the store's database file, test.db.
const std::filesystem::path& DatabaseFolder();

// The control with the id on the page shown now, as its class.
template <typename Control>
Control* Shown(int id) {
    auto* control = dynamic_cast<Control*>(ScriptDriver::Control(id));
    EXPECT_NE(control, nullptr) << "control " << id << " is not on the screen";
    return control;
}

class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest() : table(DatabaseFolder() / "test.db") {}
    void SetUp() override {
        table.Reset();
        theApp.m_nCurrentMovie = 0;
    }

    // The sheet's whole run with what the driver has queued; the script's end closes it.
    void RunProgram() {
        EXPECT_EQ(theApp.InitInstance(), FALSE);
        EXPECT_TRUE(driver.Exhausted()) << driver.script().Remaining() << " steps not played";
        EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    }

    static CPropertySheet* Sheet() { return dynamic_cast<CPropertySheet*>(theApp.m_pMainWnd); }
    static int Current() { return theApp.m_nCurrentMovie; }

    MovieFile table;
    ScriptDriver driver;
};

// Wide text of UTF-8 test data (ASCII in these tests).
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

// A page's five movie fields as the user sees them.
struct Form {
    std::wstring title, hour, minute, rating, desc;
    friend bool operator==(const Form&, const Form&) = default;
    friend void PrintTo(const Form& f, std::ostream* out) {
        *out << "{" << Narrow(f.title).substr(0, 20) << " (" << f.title.size() << "), "
             << Narrow(f.hour) << ", " << Narrow(f.minute) << ", " << Narrow(f.rating) << ", "
             << Narrow(f.desc).substr(0, 20) << " (" << f.desc.size() << ")}";
    }
};
// The form shown now in the controls with these ids.
Form ReadForm(int title, int hour, int minute, int rating, int desc);

}  // namespace testing_support
