// theApp is built before theDatabase and destroyed after it, whatever the link order.
// Construction is checked by the test; destruction by an object destroyed after both.

#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "platform/diagnostics/Log.h"
#include "platform/framework/Assert.h"
#include "store/Database.h"
#include "tests/store/init_order/OrderLog.h"

namespace {

using Log = std::vector<std::string>;

// Functions, not globals: the check runs after every ordinary global is destroyed.
Log Constructed() {
    return {"app constructed", "create Connection", "create Recordset", "Connection.Open"};
}
Log Whole() {
    Log whole = Constructed();
    for (const char* line : {"State", "Connection.Close", "release Recordset", "release Connection",
                             "app destroyed"}) {
        whole.push_back(line);
    }
    return whole;
}

std::string Lines(const Log& log) {
    std::string text;
    for (const std::string& line : log)
        text += "  " + line + "\n";
    return text;
}

// Built before the application object, so destroyed after it: the last word on the order.
struct TeardownCheck {
    ~TeardownCheck() {
        const Log& log = init_order::TheScript()->log;
        const Log whole = Whole();
        if (log == whole)
            return;
        std::fprintf(stderr, "wrong construction/teardown order:\n%sexpected:\n%s",
                     Lines(log).c_str(), Lines(whole).c_str());
        ::_exit(1);
    }
};
TeardownCheck theTeardownCheck __attribute__((init_priority(1500)));

TEST(StoreInitOrder, ApplicationObjectFirstThenStore) {
    EXPECT_EQ(init_order::TheScript()->log, Constructed()) << Lines(init_order::TheScript()->log);
    EXPECT_TRUE(theDatabase.Navigate(NAV_MOVE, 0));
    // First use of the log's and the report's state after the store was built: it must
    // still be there when the store's teardown reports.
    diag::SetSink(diag::SetSink({}));
    afx::SetAssertHandler(afx::SetAssertHandler([](const afx::AssertReport&) {}));
}

}  // namespace
