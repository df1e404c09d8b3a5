#pragma once
// What `quendrix --help` and `quendrix --version` print.

#include <string>

namespace entry {
std::string HelpText();
std::string VersionText();
}  // namespace entry
