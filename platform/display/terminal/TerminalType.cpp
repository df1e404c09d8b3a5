#include "platform/display/terminal/TerminalType.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

// term.h defines a macro for every capability name; it stays in this file.
#include <ncursesw/term.h>
#include "platform/display/terminal/Curses.h"

namespace display::terminal {
namespace {

constexpr const char* kFallback = "vt100";

bool Present(const char* capability) {
    // terminfo's mark for "not a string capability".
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast, performance-no-int-to-ptr)
    const auto* notAString = reinterpret_cast<const char*>(-1);
    return capability != nullptr && capability != notAString && *capability != '\0';
}

std::string StringCap(const char* name) {
    const char* value = ::tigetstr(name);
    return Present(value) ? value : "";
}

// Loads `type`; answers whether the database knows it, and why it cannot drive the sheet.
bool Load(const char* type, int fd, std::string& refusal) {
    int status = 0;
    if (::setupterm(type, fd, &status) != OK)
        return false;
    if (::tigetflag("hc") > 0) {
        refusal = "it is a printing terminal";
    } else if (::tigetflag("gn") > 0 || !Present(::tigetstr("cup"))) {
        refusal = "it has no cursor addressing";
    }
    ::del_curterm(cur_term);
    return true;
}

TerminalChoice Choose(const char* term, int fd) {
    TerminalChoice choice;
    std::string refusal;
    const std::string asked = term != nullptr ? term : "";
    if (!asked.empty() && Load(asked.c_str(), fd, refusal)) {
        if (!refusal.empty()) {
            choice.refusal = "the terminal type \"" + asked +
                             "\" cannot show the sheet: " + refusal +
                             "; use a full-screen terminal such as xterm";
            return choice;
        }
        choice.type = asked;
        return choice;
    }
    if (!Load(kFallback, fd, refusal) || !refusal.empty()) {
        choice.refusal = "the terminal type \"" + asked +
                         "\" is unknown, and no usable description to fall back on was found";
        return choice;
    }
    choice.type = kFallback;
    choice.note = (asked.empty() ? std::string("TERM is not set")
                                 : "the terminal type \"" + asked + "\" is unknown") +
                  "; using " + kFallback;
    return choice;
}

}  // namespace

TerminalChoice ChooseTerminal(const char* term, int fd) {
    // The entry asks before anything connects, the display again when it starts: each
    // time the description would be read and parsed anew, for the same answer.
    static std::mutex lock;
    static std::optional<std::pair<std::optional<std::string>, TerminalChoice>> last;
    const std::optional<std::string> key =
        term != nullptr ? std::optional<std::string>(term) : std::nullopt;
    std::lock_guard guard(lock);
    if (!last || last->first != key)
        last.emplace(key, Choose(term, fd));
    return last->second;
}

TerminalModes DescribedModes(bool heldEscape) {
    TerminalModes modes;
    const std::string mouse = StringCap("kmous");
    // xterm's own extensions name its mouse form (XM) and bracketed paste (BE); the focus
    // reports come with the same family.
    const bool xtermFamily = !StringCap("XM").empty();
    modes.mouse = !mouse.empty() && !heldEscape;
    modes.sgrMouse = modes.mouse && (mouse == "\x1b[<" || xtermFamily);
    modes.focus = xtermFamily || !StringCap("fe").empty();
    return modes;
}

bool InsideGnuScreen(const char* term) {
    if (std::getenv("TMUX") != nullptr)
        return false;
    return std::getenv("STY") != nullptr ||
           (term != nullptr && std::strncmp(term, "screen", 6) == 0);
}

}  // namespace display::terminal
