/*
 * Makes a uniquely named folder under the system's temporary folder and deletes it with all its
 * contents when the object dies.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testing_support {
TempDir::TempDir() {
    // mkdtemp writes the final name over the X's, so it needs a writable string.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quendrix-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests make folders read-only on purpose; give the owner its rights back first.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // A folder is visited before its contents, so it gets its rights back before increment
        // enters it.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(m_path, ignored);
}
}  // namespace testing_support
