/*
 * Creates the database folder and publishes it in QUENDRIX_SERVER during static initialization,
 * then offers tests that folder, text conversions and a reader for a page's fields. The folder
 * object is static, so all tests in the process share it.
 */
#include "tests/ui/ProgramFixture.h"

#include <cstdlib>

#include "tests/support/TempDir.h"

namespace testing_support {
namespace {
// After the test environment (which clears QUENDRIX_SERVER) and before the store.
struct ProgramEnvironment {
    TempDir folder;
    ProgramEnvironment() {
        const std::string server = "sqlite:" + folder.Path().string();
        ::setenv("QUENDRIX_SERVER", server.c_str(), 1);
    }
};
// Lower priorities are constructed first, and objects without one come after all of these.
ProgramEnvironment theProgramEnvironment __attribute__((init_priority(1500)));
}  // namespace

const std::filesystem::path& DatabaseFolder() {
    return theProgramEnvironment.folder.Path();
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Each wchar_t becomes one char, which preserves ASCII only.
std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (wchar_t c : text)
        narrow += static_cast<char>(c);
    return narrow;
}

Form ReadForm(int title, int hour, int minute, int rating, int desc) {
    return {ScriptDriver::ControlText(title), ScriptDriver::ControlText(hour),
            ScriptDriver::ControlText(minute), ScriptDriver::ControlText(rating),
            ScriptDriver::ControlText(desc)};
}

}  // namespace testing_support
