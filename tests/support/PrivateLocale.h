#pragma once
// A locale the machine need not have, built with localedef into a private folder that
// LOCPATH must name. A test that needs it fails when it could not be built (Report says
// why); it never skips.

#include <filesystem>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace testing_support {

struct LocaleSource {
    std::string name;     // as LANG and setlocale name it: "fr_FR.ISO-8859-1"
    std::string charmap;  // "ISO-8859-1"
    // A locale source of the system's ("fr_FR"), or empty for `definition`.
    std::string input;
    // The source's own text ("LC_NUMERIC\ncopy \"de_DE\"\nEND LC_NUMERIC\n"), for a locale
    // of only some categories.
    std::string definition;
};

class PrivateLocale {
  public:
    explicit PrivateLocale(const LocaleSource& source);
    PrivateLocale(const PrivateLocale&) = delete;
    PrivateLocale& operator=(const PrivateLocale&) = delete;

    // What LOCPATH must name.
    const std::filesystem::path& Folder() const { return m_dir.Path(); }
    // The locale's own folder, holding a file per category built.
    std::filesystem::path Path() const { return m_dir.Path() / m_name; }
    bool Made() const;
    // How localedef ended, and what it said.
    std::string Report() const;

  private:
    TempDir m_dir;
    std::string m_name;
    ChildResult m_made;
};

}  // namespace testing_support
