#include "tests/support/PrivateLocale.h"

#include <fstream>

namespace testing_support {

PrivateLocale::PrivateLocale(const LocaleSource& source) : m_name(source.name) {
    std::string input = source.input;
    if (input.empty()) {
        input = (m_dir.Path() / "source").string();
        std::ofstream(input) << source.definition;
    }
    // -c: warnings about categories a source leaves out make the status 1; what counts is
    // the result, which Made looks at.
    m_made = RunChild({"localedef", "-c", "-f", source.charmap, "-i", input, Path().string()});
}

bool PrivateLocale::Made() const {
    std::error_code error;
    return std::filesystem::is_directory(Path(), error) &&
           !std::filesystem::is_empty(Path(), error);
}

std::string PrivateLocale::Report() const {
    return "localedef " + m_made.Describe() + ": " + m_made.output;
}

}  // namespace testing_support
