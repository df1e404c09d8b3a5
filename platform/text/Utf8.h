#pragma once
// Conversions at the edges: everything inside is wide text (UTF-32 in wchar_t); the
// terminal, the engines and the settings file speak UTF-8.

#include <string>
#include <string_view>

namespace text {
// Invalid sequences become U+FFFD; nothing is dropped silently.
std::wstring FromUtf8(std::string_view text);
// The same decoding into `out`, which has room for text.size() characters (never more
// are written); answers how many were. `invalid`, when given, counts the U+FFFD that
// stand for invalid bytes.
std::size_t DecodeUtf8(std::string_view text, wchar_t* out, std::size_t* invalid = nullptr);
// The first character of `text` (not empty) by DecodeUtf8's rule, and the bytes it takes:
// a byte that starts no valid sequence stands for U+FFFD and takes one.
struct FirstCharacter {
    char32_t c;
    std::size_t bytes;
};
FirstCharacter DecodeFirst(std::string_view text);
// Whether DecodeUtf8 would find no invalid bytes in `text`, without decoding it.
bool IsValidUtf8(std::string_view text);
// Copies `text` to `out` (room for text.size() bytes) and answers IsValidUtf8(text), in one
// pass over the bytes.
bool CopyUtf8(std::string_view text, char* out);
// Code points that cannot be encoded (surrogates, beyond U+10FFFF) become U+FFFD.
std::string ToUtf8(std::wstring_view text);
// The same, added to the end of `out` (a buffer used again keeps its room).
void AppendUtf8(std::string& out, std::wstring_view text);
// What stands for a character wherever text reaches a terminal or a log line (the screen,
// standard error, the diagnostics log): a C0 control as its mark in the U+2400 block, DEL
// as U+2421, a C1 control (U+0080 to U+009F, which terminals obey as escapes) as U+FFFD;
// any other character as itself.
char32_t Printable(char32_t c);
// A format character (Unicode category Cf: the bidi embeddings, overrides, isolates and
// marks, zero-width spaces and joiners, the byte order mark, the soft hyphen, tags). None
// is ever sent where text is shown: they would reorder or hide what is around them, and a
// codeset without them has nothing to draw. They take no room and are left out.
bool IsFormatCharacter(char32_t c);
// UTF-8 text with every character mapped by Printable and format characters left out
// (invalid bytes become U+FFFD), for text that goes to a terminal or a single-line log
// entry.
std::string ToPrintable(std::string_view utf8);
}  // namespace text
