#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.

#include <filesystem>

namespace testing_support {
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};
}  // namespace testing_support

namespace testing_support {
// The private home every test binary runs in (HOME and the XDG folders point inside it).
const std::filesystem::path& TestHome();
}  // namespace testing_support
