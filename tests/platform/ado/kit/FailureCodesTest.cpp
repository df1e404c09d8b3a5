// The table of codes: every code once, under one name, failures negative and the one
// warning a success, and each named in the component's log entry for a failed call.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/ado/Failure.h"
#include "platform/ado/kit/FailureCodes.h"
#include "platform/diagnostics/Log.h"

namespace {

TEST(FailureCodes, EachCodeOnceUnderItsNameAndNamedInTheLog) {
    std::set<HRESULT> codes;
    std::set<std::string_view> names;
    for (const ado::FailureCode& row : ado::kFailureCodes) {
        EXPECT_TRUE(codes.insert(row.code).second) << row.name;
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_FALSE(row.meaning.empty()) << row.name;
        EXPECT_EQ(SUCCEEDED(row.code), row.name.starts_with("DB_S_")) << row.name;
        EXPECT_EQ(ado::FindFailureCode(row.code), &row);
    }
    EXPECT_EQ(ado::FindFailureCode(E_FAIL), nullptr);

    diag::Capture log;
    ado::ComponentFailure("Recordset.Open", ADO_E_RESOURCELOCKED, "database is locked");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].find("800a0e92 (ADO_E_RESOURCELOCKED): database is locked"),
              std::string::npos)
        << log.Entries()[0];
}

}  // namespace
