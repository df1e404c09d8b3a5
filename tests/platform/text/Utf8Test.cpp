// UTF-8 at the edges: every byte sequence decodes to something, nothing is dropped, and
// valid text survives the round trip.

#include <gtest/gtest.h>
#include <unictype.h>

#include <clocale>
#include <cwchar>

#include "platform/diagnostics/Log.h"
#include "platform/display/Display.h"
#include "platform/text/Utf8.h"

namespace {

struct DecodeCase {
    const char* bytes;
    const wchar_t* text;
};

// The copy holds every byte, none written past it, and finds what the check finds.
void ExpectCopied(const std::string& bytes, bool valid) {
    std::string copy(bytes.size() + 1, '#');
    EXPECT_EQ(text::CopyUtf8(bytes, copy.data()), valid) << bytes;
    EXPECT_EQ(copy, bytes + "#");
}

TEST(TextTest, DecodesValidTextAndMarksEveryBrokenByte) {
    const DecodeCase cases[] = {
        {"", L""},
        {"plain ascii", L"plain ascii"},
        {"\xc3\xbc", L"\u00fc"},
        {"\xe6\x97\xa5x", L"\u65e5x"},
        {"\xf0\x9f\x8e\xac", L"\U0001F3AC"},
        {"\xc3", L"\uFFFD"},                                // cut off
        {"\xe6\x97", L"\uFFFD\uFFFD"},                      // cut off, two bytes
        {"\xc0\xaf", L"\uFFFD\uFFFD"},                      // overlong
        {"\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"},            // surrogate
        {"\xf4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"a\x80z", L"a\uFFFDz"},                            // stray continuation
        {"\xff\xfe", L"\uFFFD\uFFFD"},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(text::FromUtf8(c.bytes), c.text) << "bytes: " << c.bytes;
        // The check without decoding finds a broken byte exactly where decoding marks one.
        const bool marked = std::wstring_view(c.text).find(L'\uFFFD') != std::wstring_view::npos;
        EXPECT_EQ(text::IsValidUtf8(c.bytes), !marked) << "bytes: " << c.bytes;
        ExpectCopied(c.bytes, !marked);
    }
}

// The last bytes of a text go as the end of its last sixteen: a mark anywhere among them,
// with any number of ASCII bytes after it, is found as well.
TEST(TextTest, DecodesTheSameWhereverInTheLastSixteenBytes) {
    const DecodeCase marks[] = {{"\xc3\xbc", L"\u00fc"}, {"\x80", L"\uFFFD"}};
    for (const DecodeCase& mark : marks) {
        for (std::size_t before : {0u, 3u, 16u, 21u}) {
            for (std::size_t after = 0; after <= 17; ++after) {
                const std::string bytes =
                    std::string(before, 'a') + mark.bytes + std::string(after, 'b');
                const std::wstring text =
                    std::wstring(before, L'a') + mark.text + std::wstring(after, L'b');
                const bool marked =
                    std::wstring_view(mark.text).find(L'\uFFFD') != std::wstring_view::npos;
                EXPECT_EQ(text::FromUtf8(bytes), text) << before << "+" << after;
                EXPECT_EQ(text::IsValidUtf8(bytes), !marked) << before << "+" << after;
                ExpectCopied(bytes, !marked);
            }
        }
    }
}

// ASCII goes sixteen bytes at a time: a character of any other kind, or a broken byte, at
// any place in or after such a run decodes (and checks) as it does alone.
TEST(TextTest, DecodesTheSameWhereverARunOfAsciiEnds) {
    const DecodeCase marks[] = {{"\xc3\xbc", L"\u00fc"},
                                {"\xf0\x9f\x8e\xac", L"\U0001F3AC"},
                                {"\x80", L"\uFFFD"},
                                {"\xe6\x97", L"\uFFFD\uFFFD"}};
    for (const DecodeCase& mark : marks) {
        for (std::size_t before = 0; before <= 33; ++before) {
            const std::string bytes = std::string(before, 'a') + mark.bytes + "0123456789abcdefg";
            const std::wstring text = std::wstring(before, L'a') + mark.text + L"0123456789abcdefg";
            EXPECT_EQ(text::FromUtf8(bytes), text) << before << " before " << mark.bytes;
            const bool marked =
                std::wstring_view(mark.text).find(L'\uFFFD') != std::wstring_view::npos;
            EXPECT_EQ(text::IsValidUtf8(bytes), !marked) << before << " before " << mark.bytes;
            ExpectCopied(bytes, !marked);
        }
    }
}

TEST(TextTest, EncodesAndRoundTrips) {
    using namespace std::string_literals;
    const std::wstring text = L"It's \u00e9t\u00e9 \u65e5\u672c \U0001F3AC \0 end"s;
    EXPECT_EQ(text::FromUtf8(text::ToUtf8(text)), text);
    EXPECT_EQ(text::ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
}

TEST(TextTest, PrintableShowsControlCharactersAsMarks) {
    EXPECT_EQ(text::ToPrintable("a\x1b[2Jb\x7f"), "a\xe2\x90\x9b[2Jb\xe2\x90\xa1");
    EXPECT_EQ(text::ToPrintable("caf\xc3\xa9"), "caf\xc3\xa9");
    // C1 controls (here CSI, U+009B) and a lone byte a terminal could take for one.
    EXPECT_EQ(text::ToPrintable("a\xc2\x9b"
                                "2Jb\x9b"),
              "a\xef\xbf\xbd"
              "2Jb\xef\xbf\xbd");
}

// The screen, standard error and the diagnostics log show a control character alike.
TEST(TextTest, ScreenAndLogMapControlsByTheOneRule) {
    for (char32_t c : {U'\x01', U'\x1b', U'\n', U'\x7f', U'\x80', U'\x85', U'\x9b', U'\x9f'}) {
        const std::string shown =
            text::ToUtf8(std::wstring(1, static_cast<wchar_t>(display::Printable(c))));
        EXPECT_EQ(display::Printable(c), text::Printable(c)) << static_cast<int>(c);
        const std::string utf8 = text::ToUtf8(std::wstring(1, static_cast<wchar_t>(c)));
        EXPECT_EQ(text::ToPrintable("<" + utf8 + ">"), "<" + shown + ">") << static_cast<int>(c);
        diag::Capture log;
        diag::Write("test", "<" + utf8 + ">");
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_TRUE(log.Entries()[0].ends_with("<" + shown + ">"))
            << static_cast<int>(c) << ": " << log.Entries()[0];
    }
    EXPECT_EQ(text::Printable(U'\u00a0'), U'\u00a0');
}

// Format characters take no room and are left out of stderr and log lines alike; the
// characters next to them, combining marks and joiner-like letters that are no format
// characters, stay.
TEST(TextTest, FormatCharactersAreLeftOutAndTakeNoRoom) {
    for (char32_t c : {U'\u00ad', U'\u061c', U'\u200b', U'\u200d', U'\u200e', U'\u202e', U'\u2066',
                       U'\u2069', U'\u2060', U'\ufeff', U'\U000E0041'}) {
        EXPECT_TRUE(text::IsFormatCharacter(c)) << std::hex << static_cast<int>(c);
        EXPECT_EQ(display::CharWidth(c), 0) << std::hex << static_cast<int>(c);
        const std::string utf8 = text::ToUtf8(std::wstring(1, static_cast<wchar_t>(c)));
        EXPECT_EQ(text::ToPrintable("a" + utf8 + "b"), "ab") << std::hex << static_cast<int>(c);
    }
    for (char32_t c : {U'a', U'\u0301', U'\u00e9', U'\u034f', U'\u2028', U'\U0001F3AC'})
        EXPECT_FALSE(text::IsFormatCharacter(c)) << std::hex << static_cast<int>(c);
}

// The short ways for the first characters answer what the full lookups answer.
TEST(TextTest, LatinCharactersAnswerAsTheUnicodeTablesDo) {
    const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    ASSERT_NE(utf8, locale_t{});
    const locale_t previous = ::uselocale(utf8);
    for (char32_t c = 0; c < 0x180; ++c) {
        EXPECT_EQ(text::IsFormatCharacter(c), uc_is_general_category(c, UC_CATEGORY_Cf))
            << std::hex << static_cast<int>(c);
        if (c >= 0x20 && c < 0x7F) {
            EXPECT_EQ(display::CharWidth(c), ::wcwidth(static_cast<wchar_t>(c)))
                << static_cast<int>(c);
        }
    }
    ::uselocale(previous);
    ::freelocale(utf8);
}

}  // namespace
