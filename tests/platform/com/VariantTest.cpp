// VARIANT ownership: VariantClear frees what the value owns, VariantCopy makes an
// independent copy.

#include <gtest/gtest.h>

#include "platform/com/Variant.h"

namespace {

// An object that counts its references, to see who holds one.
class Counted final : public com::Object<IDispatch> {
  public:
    // The new object holds one reference, owned by the caller. The private constructor leaves this
    // as the only way to make one, so no instance sits on the stack.
    static Counted* Make() { return new Counted(); }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return AnswerQuery(iid, object, {IID_IDispatch});
    }
    // Release answers the count left after its own decrement, so a reference taken and dropped
    // reads the count without changing it: with 2 held it goes to 3 and answers 2. The caller must
    // still hold a reference.
    ULONG Count() {
        AddRef();
        return Release();
    }

  private:
    Counted() = default;
};

TEST(VariantTest, InitGivesEmptyAndClearResetsEveryType) {
    VARIANT value;
    // VariantInit overwrites the type and frees nothing, so it is tried over a VT_I4, which owns
    // nothing.
    value.vt = VT_I4;
    value.lVal = 7;
    VariantInit(&value);
    EXPECT_EQ(value.vt, VT_EMPTY);

    for (VARTYPE type : {VT_EMPTY, VT_NULL, VT_I4, VT_R8, VT_BOOL}) {
        value.vt = type;
        // The payload is filled whatever the type, so a VariantClear that took one of these types
        // for an owner would follow the bits of 1.5 as a pointer.
        value.dblVal = 1.5;
        EXPECT_EQ(VariantClear(&value), S_OK);
        EXPECT_EQ(value.vt, VT_EMPTY);
    }
    EXPECT_EQ(VariantClear(nullptr), E_POINTER);
}

TEST(VariantTest, ClearFreesTheStringAndReleasesTheObject) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"owned");  // a leak here shows in the sanitizer build
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY);

    Counted* object = Counted::Make();
    // Storing the pointer by hand counts nothing, so this reference is the VARIANT's and Make's
    // stays with the test. VariantClear takes 2 down to 1, which keeps the object alive for Count.
    object->AddRef();
    value.vt = VT_DISPATCH;
    value.pdispVal = object;
    EXPECT_EQ(object->Count(), 2u);
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(object->Count(), 1u);
    object->Release();

    // An object type may carry a null pointer, and then there is nothing to release.
    value.vt = VT_DISPATCH;
    value.pdispVal = nullptr;
    EXPECT_EQ(VariantClear(&value), S_OK);
}

TEST(VariantTest, CopyIsIndependentOfItsSource) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocStringLen(L"a\0b", 3);
    VARIANT copy;
    VariantInit(&copy);
    // The destination starts with a string of its own, which VariantCopy has to free before it
    // stores the new one.
    copy.vt = VT_BSTR;
    copy.bstrVal = SysAllocString(L"replaced, so freed");
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    EXPECT_EQ(com::View(copy.bstrVal), std::wstring_view(L"a\0b", 3));
    // With the source gone, a copy that shared its block would now read freed memory.
    VariantClear(&source);
    EXPECT_EQ(com::View(copy.bstrVal), std::wstring_view(L"a\0b", 3));
    // Copying a value onto itself must not clear the destination first, as that would free the
    // very string to be copied.
    EXPECT_EQ(VariantCopy(&copy, &copy), S_OK);
    EXPECT_EQ(SysStringLen(copy.bstrVal), 3u);

    Counted* object = Counted::Make();
    source.vt = VT_DISPATCH;
    // The VARIANT takes over Make's reference, with no AddRef. The copy adds the second, and the
    // two clears below take it from 2 to 1 to none, so the object is not touched after them.
    source.pdispVal = object;
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(copy.pdispVal, object);
    EXPECT_EQ(object->Count(), 2u);
    VariantClear(&copy);
    EXPECT_EQ(object->Count(), 1u);
    VariantClear(&source);

    source.vt = VT_R8;
    source.dblVal = 7.5;
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(copy.vt, VT_R8);
    EXPECT_EQ(copy.dblVal, 7.5);
    EXPECT_EQ(VariantCopy(nullptr, &source), E_POINTER);
    EXPECT_EQ(VariantCopy(&copy, nullptr), E_POINTER);
}

// Undecoded text reads as the same wide text a VT_BSTR of it would hold, is copied deeply
// and is freed by VariantClear.
TEST(VariantTest, Utf8TextReadsAsItsWideTextAndCopiesDeeply) {
    using namespace std::string_literals;
    // The suffix keeps the NUL inside. These 9 bytes read as 5 characters: a, NUL, c3 bc as
    // U+00FC, f0 9f 8e ac as U+1F3AC, and the lone ff, which is not UTF-8, as U+FFFD.
    const std::string bytes = "a\0\xc3\xbc\xf0\x9f\x8e\xac\xff"s;
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_UTF8;
    source.bstrVal = SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
    EXPECT_EQ(com::VariantText(source), L"a\0\u00fc\U0001F3AC\uFFFD"s);
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(copy.vt, VT_UTF8);
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    VariantClear(&source);
    EXPECT_EQ(source.vt, VT_EMPTY);
    // The copy holds the raw bytes, ff included. A copy made by decoding and encoding again would
    // hold the three bytes of U+FFFD there.
    EXPECT_EQ(com::ByteView(copy.bstrVal), bytes);
    VariantClear(&copy);

    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(L"wide");
    EXPECT_EQ(com::VariantText(source), L"wide");
    VariantClear(&source);
    source.vt = VT_I4;
    source.lVal = 4;
    EXPECT_EQ(com::VariantText(source), L"");
}

}  // namespace
