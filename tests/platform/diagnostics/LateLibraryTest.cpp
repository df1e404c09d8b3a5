// Libraries opened on first use, against the real libcsv and libinih the build uses.

#include "platform/diagnostics/LateLibrary.h"

#include <csv.h>
#include <ini.h>

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(LateLibrary, BindsFunctionsAndObjects) {
    diag::LateLibrary csv(QUENDRIX_LIBCSV_SONAME);
    // The pointer's type comes from the library's own header, so the call below is checked against
    // the real declaration.
    decltype(&::csv_write) write = nullptr;
    csv.Bind("csv_write", write);
    ASSERT_EQ(csv.WhyNot(), "");
    ASSERT_NE(write, nullptr);
    char out[16] = {};
    // csv_write answers the length and adds no terminator, so the text is built from n. Doubling
    // the inner quote and adding the outer two turns 3 characters into 6.
    const std::size_t n = write(out, sizeof out, "a\"b", 3);
    EXPECT_EQ(std::string(out, n), "\"a\"\"b\"");

    diag::LateLibrary ini(QUENDRIX_LIBINIH_SONAME);
    // This one is a variable, not a function: Bind gives its address, and the value is read
    // through it.
    decltype(&::ini_max_line) maxLine = nullptr;
    ini.Bind("ini_max_line", maxLine);
    EXPECT_EQ(ini.WhyNot(), "");
    ASSERT_NE(maxLine, nullptr);
    EXPECT_GT(*maxLine, 0);
}

TEST(LateLibrary, SaysWhatIsMissing) {
    diag::LateLibrary none("libquendrix-none.so.0");
    void (*function)() = nullptr;
    none.Bind("anything", function);
    EXPECT_EQ(function, nullptr);
    const std::string why = none.WhyNot();
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(why.rfind("libquendrix-none.so.0 could not be loaded: ", 0), 0u) << why;
    EXPECT_NE(why.find("libquendrix-none.so.0: cannot open shared object file"), std::string::npos)
        << why;

    diag::LateLibrary csv(QUENDRIX_LIBCSV_SONAME);
    decltype(&::csv_write) write = nullptr;
    int* nothing = nullptr;
    csv.Bind("csv_write", write);
    // A missing name leaves its pointer null and does not undo csv_write. WhyNot lists the missing
    // names in the order they were asked for.
    csv.Bind("csv_no_such_function", function);
    csv.Bind("csv_no_such_object", nothing);
    EXPECT_NE(write, nullptr);
    EXPECT_EQ(nothing, nullptr);
    EXPECT_EQ(csv.WhyNot(), std::string(QUENDRIX_LIBCSV_SONAME) +
                                " lacks csv_no_such_function, csv_no_such_object");
}

}  // namespace
