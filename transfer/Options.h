#pragma once
// Command-line options in the GNU manner: --name, --name=value or --name value, -h for
// --help, "--" ends the options, "-" alone is an operand (standard input or output).

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace transfer {

// Bad usage: the message says what was wrong; the command adds where to find help.
class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

struct KnownOption {
    std::string name;  // without the dashes
    bool takesValue = false;
};

struct Options {
    bool help = false;
    std::set<std::string> flags;
    std::map<std::string, std::string> values;
    std::vector<std::string> operands;

    bool Has(const std::string& name) const { return flags.count(name) > 0; }
    std::string Value(const std::string& name) const {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    }
};

// Parses argv[first..argc). Throws UsageError.
Options ParseOptions(int argc, char** argv, int first, const std::vector<KnownOption>& known);

}  // namespace transfer
