// BSTR keeps any character: the length prefix, not a terminator, says where it ends.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/Bstr.h"
#include "platform/text/Utf8.h"

namespace {

TEST(BstrTest, KeepsEveryCharacterAndItsLength) {
    const std::vector<std::wstring> texts = {
        L"",
        L"plain",
        std::wstring(L"nul\0inside\0", 11),
        L"Été, 東京, 😀 (outside the BMP)",
        std::wstring(1, L'\0'),
        std::wstring(100000, L'x'),
    };
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(testing::Message() << "length " << text.size());
        BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(SysStringLen(copy), text.size());
        EXPECT_EQ(com::View(copy), text);
        EXPECT_EQ(copy[text.size()], L'\0');  // still terminated, for C-style readers
        SysFreeString(copy);
    }
}

TEST(BstrTest, SysAllocStringStopsAtTheFirstNul) {
    BSTR text = SysAllocString(L"ab\0cd");
    EXPECT_EQ(SysStringLen(text), 2u);
    EXPECT_EQ(com::View(text), L"ab");
    SysFreeString(text);
}

TEST(BstrTest, NullIsTheEmptyString) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(com::View(nullptr), L"");
    SysFreeString(nullptr);
    BSTR blank = SysAllocStringLen(nullptr, 0);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(SysStringLen(blank), 0u);
    SysFreeString(blank);
}

TEST(BstrTest, ALengthTheByteCountCannotHoldIsRefused) {
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x40000000u), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(BstrTest, ReAllocShortensInPlaceOrReplaces) {
    BSTR text = SysAllocString(L"catalogue");
    BSTR const before = text;
    ASSERT_TRUE(SysReAllocStringLen(&text, text, 3));
    EXPECT_EQ(text, before);  // shortened where it stands
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(std::wstring(text), L"cat");

    ASSERT_TRUE(SysReAllocStringLen(&text, L"a longer text", 13));
    EXPECT_EQ(std::wstring(com::View(text)), L"a longer text");
    SysFreeString(text);

    BSTR none = nullptr;
    ASSERT_TRUE(SysReAllocStringLen(&none, L"x", 1));
    EXPECT_EQ(SysStringLen(none), 1u);
    SysFreeString(none);
    EXPECT_FALSE(SysReAllocStringLen(nullptr, L"x", 1));
}

// Freed strings are handed out again: whatever block a string gets, it holds exactly
// the text asked for, across sizes that do and do not fit the blocks kept, and strings
// freed on a thread other than their own (which then ends with blocks kept).
TEST(BstrTest, ReusedBlocksHoldExactlyTheNewText) {
    const std::vector<UINT> lengths = {10, 63, 64, 1, 0, 300, 5000, 2, 4095, 70, 10};
    std::vector<BSTR> kept;
    for (int round = 0; round < 3; ++round) {
        for (UINT length : lengths) {
            const std::wstring text(length, static_cast<wchar_t>(L'a' + length % 26));
            BSTR copy = SysAllocStringLen(text.data(), length);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(com::View(copy), text);
            EXPECT_EQ(copy[length], L'\0');
            if (length % 2 == 0)
                kept.push_back(copy);
            else
                SysFreeString(copy);
        }
    }
    std::thread([&kept] {
        for (BSTR text : kept)
            SysFreeString(text);
        BSTR again = SysAllocStringLen(L"abc", 3);
        EXPECT_EQ(com::View(again), L"abc");
        SysFreeString(again);
    }).join();
}

// A byte string keeps every byte (NULs, bytes that are not UTF-8) and its byte length,
// whatever reused block it lands in, and is freed like any other string.
TEST(BstrTest, ByteStringsKeepEveryByte) {
    using namespace std::string_literals;
    const std::vector<std::string> texts = {
        ""s, "a"s, "abc"s, "abcd"s, "a\0b\xff\xc3"s, std::string(255, 'x'), std::string(5000, 'y')};
    for (int round = 0; round < 2; ++round) {
        for (const std::string& bytes : texts) {
            BSTR text = SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(SysStringByteLen(text), bytes.size());
            EXPECT_EQ(com::ByteView(text), bytes);
            EXPECT_EQ(reinterpret_cast<const char*>(text)[bytes.size()], '\0');
            SysFreeString(text);
        }
    }
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(com::ByteView(nullptr), "");
}

}  // namespace
