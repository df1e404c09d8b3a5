/*
 * Sorts the command line into flags, named values and operands, going from left to right and
 * checking each option against the list the command passes in. The first mistake throws
 * UsageError, so a returned Options holds only known names, and each value in it is non-empty. A
 * name given twice keeps its last value.
 */
#include "transfer/Options.h"

#include <string_view>

namespace transfer {

Options ParseOptions(int argc, char** argv, int first, const std::vector<KnownOption>& known) {
    Options options;
    bool optionsEnd = false;
    for (int i = first; i < argc; ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            options.operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg.substr(0, 2) != "--")
            throw UsageError("unknown option '" + std::string(arg) + "'");
        const std::string_view body = arg.substr(2);
        const std::size_t equals = body.find('=');
        // Without '=' the position is npos and substr takes the whole body. "--format=csv" has it
        // at 6, giving the name "format" and the value "csv"; a second '=' would belong to the
        // value.
        const std::string name(body.substr(0, equals));
        const KnownOption* match = nullptr;
        for (const KnownOption& candidate : known) {
            if (candidate.name == name)
                match = &candidate;
        }
        if (match == nullptr)
            throw UsageError("unknown option '--" + name + "'");
        if (!match->takesValue) {
            if (equals != std::string_view::npos)
                throw UsageError("option '--" + name + "' takes no value");
            options.flags.insert(name);
            continue;
        }
        if (equals != std::string_view::npos) {
            options.values[name] = std::string(body.substr(equals + 1));
        } else if (i + 1 < argc && argv[i + 1] != nullptr) {
            // Takes the next argument whatever it looks like, even one that starts with a dash,
            // and steps over it so it is not parsed again.
            options.values[name] = argv[++i];
        } else {
            throw UsageError("option '--" + name + "' needs a value");
        }
        if (options.values[name].empty())
            throw UsageError("option '--" + name + "' needs a value");
    }
    return options;
}

}  // namespace transfer
