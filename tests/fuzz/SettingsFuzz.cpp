// The settings-file reader on any bytes. Its notes go to the log, so they must never
// depend on (or quote) what a line assigns; and a value, whatever bytes it holds, is read
// back whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/Utf8.h"
#include "store/Settings.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {
using fuzz::Escaped;
using fuzz::Require;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Notes(const store::SettingsFile& file) {
    std::string out;
    for (const std::string& note : file.notes)
        out += "  " + Escaped(note) + "\n";
    return out;
}

// The same file with every assigned value overwritten: what follows the first = or : on
// a line that is not blank, a comment or a section header.
std::string WithValuesMasked(std::string text) {
    text.resize(std::min(text.find('\0'), text.size()));
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        std::size_t at = lineStart;
        if (lineStart == 0 && text.starts_with("\xEF\xBB\xBF"))
            at = 3;
        while (at < lineEnd && IsSpace(text[at]))
            ++at;
        if (at < lineEnd && text[at] != ';' && text[at] != '#' && text[at] != '[') {
            const std::size_t separator = text.find_first_of("=:", at);
            if (separator < lineEnd) {
                for (std::size_t i = separator + 1; i < lineEnd; ++i)
                    text[i] = 'v';
            }
        }
        lineStart = lineEnd + 1;
    }
    return text;
}

void CheckNotesIgnoreValues(std::string_view text) {
    const store::SettingsFile file = store::ParseSettingsText(text);
    const std::string masked = WithValuesMasked(std::string(text));
    const store::SettingsFile other = store::ParseSettingsText(masked);
    Require(file.notes == other.notes, "notes do not depend on the values", [&] {
        return "input: " + Escaped(text) + "\nnotes:\n" + Notes(file) +
               "masked: " + Escaped(masked) + "\nnotes:\n" + Notes(other);
    });
}

void CheckValueReadWhole(std::string_view text) {
    std::string_view value =
        text.substr(0, std::min(text.find_first_of(std::string_view("\n\0", 2)), text.size()));
    const std::string file = "password = " + std::string(value) + "\n";
    while (!value.empty() && IsSpace(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && IsSpace(value.back()))
        value.remove_suffix(1);
    const store::SettingsFile parsed = store::ParseSettingsText(file);
    const std::wstring expected = text::FromUtf8(value);
    Require(parsed.password == expected && !parsed.server && !parsed.user && parsed.notes.empty(),
            "a value is read whole, trimmed", [&] {
                return "file: " + Escaped(file) + "\nexpected: " + Escaped(expected) +
                       "\nread: " + (parsed.password ? Escaped(*parsed.password) : "(none)") +
                       "\nnotes:\n" + Notes(parsed);
            });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckNotesIgnoreValues(text);
    CheckValueReadWhole(text);
    return 0;
}
