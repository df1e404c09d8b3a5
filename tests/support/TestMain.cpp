// The main of every test binary. Before any static object of the program is built (the
// store connects during static construction), it gives the process a private home, so
// that no test reads or writes the developer's own settings, data or logs, a UTF-8
// character type, and the data-access component's classes.

#include <clocale>
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>

#include "platform/ado/Ado.h"
#include "platform/framework/InitOrder.h"
#include "tests/support/TempDir.h"

namespace {
struct TestEnvironment {
    testing_support::TempDir home;
    TestEnvironment() {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        const std::string base = home.Path().string();
        ::setenv("HOME", base.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
        ::unsetenv("QUENDRIX_SERVER");
        ::unsetenv("QUENDRIX_USER");
        ::unsetenv("QUENDRIX_PASSWORD");
        ado::RegisterClasses();
    }
};
TestEnvironment theTestEnvironment AFX_INIT_PLATFORM;
}  // namespace

namespace testing_support {
const std::filesystem::path& TestHome() {
    return theTestEnvironment.home.Path();
}
}  // namespace testing_support

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
