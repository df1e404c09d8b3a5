// Text set as UTF-8 and decoded on first read is, to every reader and writer, the text
// set as wide characters: the same value, read once or many times, copied or changed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framework/CString.h"
#include "platform/text/Utf8.h"

namespace {

using namespace std::string_literals;

const std::vector<std::string> kTexts = {
    ""s,
    "plain"s,
    "caf\xc3\xa9 \xe6\x98\xa0\xe7\x94\xbb \xf0\x9f\x8e\xac"s,  // two, three and four bytes
    "a\0b\0"s,                                                 // NULs kept, not ends
    "bad \xff\xc3 end"s,                                       // invalid bytes
    std::string(300, 'x') + "\xc3\xbc",
};

// Each reader on a fresh pending string, so each is the first to read.
TEST(CStringTest, PendingTextReadsAsItsDecodedText) {
    for (const std::string& bytes : kTexts) {
        const std::wstring wide = text::FromUtf8(bytes);
        const CString expected(wide);
        const auto pending = [&] {
            CString s(L"old text, replaced");
            s.SetUtf8(bytes);
            return s;
        };
        EXPECT_EQ(pending().Str(), wide) << bytes;
        EXPECT_EQ(pending().View(), wide) << bytes;
        EXPECT_EQ(pending().GetLength(), static_cast<int>(wide.size())) << bytes;
        EXPECT_EQ(pending().IsEmpty(), wide.empty()) << bytes;
        EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(pending())), std::wstring(wide.c_str()));
        EXPECT_TRUE(pending() == expected) << bytes;
        EXPECT_TRUE(expected == pending()) << bytes;
        EXPECT_EQ(pending() <=> CString(L"m"), expected <=> CString(L"m")) << bytes;
        EXPECT_EQ(pending().Compare(L"m"), expected.Compare(L"m")) << bytes;
        EXPECT_EQ(pending().Find(L"b"), expected.Find(L"b")) << bytes;
        EXPECT_EQ(pending().Mid(1, 3), expected.Mid(1, 3)) << bytes;
        EXPECT_EQ(pending().Left(2), expected.Left(2)) << bytes;
        if (!wide.empty()) {
            EXPECT_EQ(pending().GetAt(0), wide[0]) << bytes;
        }

        CString twice = pending();
        EXPECT_EQ(twice.Str(), wide);
        EXPECT_EQ(twice.Str(), wide) << "read again";
        CString added = pending();
        added += L"+";
        EXPECT_EQ(added.Str(), wide + L"+") << bytes;
        CString trimmed = pending();
        trimmed.Trim();
        CString wideTrimmed = expected;
        wideTrimmed.Trim();
        EXPECT_EQ(trimmed, wideTrimmed) << bytes;
        CString replaced = pending();
        EXPECT_EQ(replaced.Replace(L'a', L'A'), CString(wide).Replace(L'a', L'A')) << bytes;
    }
}

// A copy is its own value; what replaces pending text leaves nothing of it behind.
TEST(CStringTest, PendingTextIsReplacedAndCopiedWhole) {
    CString s;
    s.SetUtf8("first \xc3\xa9");
    CString copy = s;
    s.SetUtf8("second");
    EXPECT_EQ(copy.Str(), L"first \u00e9");
    EXPECT_EQ(s.Str(), L"second");

    s.SetUtf8("pending");
    s.Format(L"%.2f", 7.5);
    EXPECT_EQ(s.Str(), L"7.50");
    s.SetUtf8("pending");
    s.Format(L"%d", 3);
    EXPECT_EQ(s.Str(), L"3");
    s.SetUtf8("pending");
    s.SetString(L"wide", 4);
    EXPECT_EQ(s.Str(), L"wide");
    s.SetUtf8("pending");
    s = L"assigned";
    EXPECT_EQ(s.Str(), L"assigned");
    s.SetUtf8("pending");
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Str(), L"");

    CString moved;
    moved.SetUtf8("moved \xf0\x9f\x8e\xac");
    CString target = std::move(moved);
    EXPECT_EQ(target.Str(), L"moved \U0001F3AC");
    // A buffer read row after row: each value is exactly its own, shorter or longer.
    for (const std::string& bytes : kTexts) {
        s.SetUtf8(bytes);
        EXPECT_EQ(s.Str(), text::FromUtf8(bytes)) << bytes;
    }
}

}  // namespace
