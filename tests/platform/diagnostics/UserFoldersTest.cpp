// Where the settings, the data and the log live, whatever HOME and the XDG variables say.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/diagnostics/UserFolders.h"
#include "tests/support/Variable.h"

namespace {

using testing_support::Variable;

TEST(UserFolders, OneRuleForHomeAndEachXdgVariable) {
    const std::string account = ::getpwuid(::getuid())->pw_dir;
    using std::nullopt;
    struct Case {
        std::optional<std::string> home, state;
        std::string expected;
    };
    const Case cases[] = {
        {"/home/someone", nullopt, "/home/someone/.local/state"},
        {"/home/someone/", "/var/state", "/var/state"},
        // No HOME, an empty one or a relative one: the password database says where.
        {nullopt, nullopt, account + "/.local/state"},
        {"", nullopt, account + "/.local/state"},
        {"relative/home", nullopt, account + "/.local/state"},
        {".", "", account + "/.local/state"},
        // A relative XDG variable is ignored.
        {"/home/someone", "state", "/home/someone/.local/state"},
        {"/home/someone", "./x", "/home/someone/.local/state"},
    };
    for (const Case& c : cases) {
        Variable home("HOME", c.home);
        Variable state("XDG_STATE_HOME", c.state);
        const std::string shown = c.home.value_or("(unset)") + ", " + c.state.value_or("(unset)");
        EXPECT_EQ(diag::UserFolderPath(diag::UserFolder::State).string(), c.expected) << shown;
        EXPECT_EQ(diag::ProgramFolder(diag::UserFolder::State).string(), c.expected + "/quendrix")
            << shown;
    }
    Variable home("HOME", nullopt);
    Variable config("XDG_CONFIG_HOME", "rel");
    Variable data("XDG_DATA_HOME", nullopt);
    EXPECT_EQ(diag::UserFolderPath(diag::UserFolder::Config).string(), account + "/.config");
    EXPECT_EQ(diag::UserFolderPath(diag::UserFolder::Data).string(), account + "/.local/share");
}

}  // namespace
