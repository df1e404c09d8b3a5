#pragma once
// CString: the framework's wide string value type.

#include <compare>
#include <string>
#include <string_view>

#include "platform/com/WinTypes.h"

// Text can also be set as UTF-8 that is decoded the first time anything reads it
// (SetUtf8): a value handed from row to row that nobody looks at costs no decoding.
// Reading therefore may write the string's own members, so one CString is not read from
// two threads at once.
class CString {
  public:
    CString() = default;
    // Implicit, as on the platform.
    CString(const wchar_t* text) : m_text(text ? text : L"") {}  // NOLINT
    CString(const wchar_t* text, int length) : m_text(text ? text : L"", text ? length : 0) {}
    CString(std::wstring text) : m_text(std::move(text)) {}  // NOLINT
    CString(std::wstring_view text) : m_text(text) {}        // NOLINT
    CString(wchar_t c, int repeat = 1) : m_text(repeat > 0 ? repeat : 0, c) {}

    CString& operator=(const wchar_t* text) {
        Own() = text ? text : L"";
        return *this;
    }
    CString& operator+=(const CString& other) {
        Own() += other.Text();
        return *this;
    }
    CString& operator+=(const wchar_t* text) {
        if (text)
            Own() += text;
        return *this;
    }
    CString& operator+=(wchar_t c) {
        Own() += c;
        return *this;
    }
    friend CString operator+(CString a, const CString& b) { return a += b; }

    operator LPCWSTR() const { return Text().c_str(); }  // NOLINT: used as text everywhere
    const std::wstring& Str() const { return Text(); }
    std::wstring_view View() const { return Text(); }

    // Keeps the buffer when it is large enough: a string read again and again, row after
    // row, is not allocated anew each time.
    void SetString(const wchar_t* text, int length) {
        Own().assign(text ? text : L"", text && length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    // The text these UTF-8 bytes stand for (invalid bytes as U+FFFD), decoded when first
    // read; the bytes are copied, so `utf8` need not outlive the call.
    void SetUtf8(std::string_view utf8) {
        m_utf8.assign(utf8);
        m_text.clear();
        m_pending = true;
    }
    // The bytes given to SetUtf8 while nobody has read them yet: a reader that can keep
    // them as they are need not decode them. False once the text is decoded or replaced.
    bool PendingUtf8(std::string_view& utf8) const {
        if (m_pending)
            utf8 = m_utf8;
        return m_pending;
    }

    int GetLength() const { return static_cast<int>(Text().size()); }
    bool IsEmpty() const { return m_pending ? m_utf8.empty() : m_text.empty(); }
    void Empty() { Own().clear(); }
    wchar_t GetAt(int index) const { return Text().at(static_cast<std::size_t>(index)); }
    wchar_t operator[](int index) const { return GetAt(index); }

    int Compare(const wchar_t* other) const { return Text().compare(other ? other : L""); }
    friend bool operator==(const CString& a, const CString& b) { return a.Text() == b.Text(); }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.Text() == (b ? b : L""); }
    friend auto operator<=>(const CString& a, const CString& b) { return a.Text() <=> b.Text(); }

    // printf rules of the platform's wide functions: %s and %c take wide text, %S and %hs
    // narrow text. Numbers are always written in the C locale.
    void Format(const wchar_t* format, ...);
    // Replaces every occurrence; answers how many there were.
    int Replace(const wchar_t* oldText, const wchar_t* newText);
    int Replace(wchar_t oldChar, wchar_t newChar);

    CString Left(int count) const;
    CString Mid(int first, int count = -1) const;
    int Find(const wchar_t* text, int start = 0) const;
    CString& Trim();

  private:
    const std::wstring& Text() const {
        if (m_pending)
            Decode();
        return m_text;
    }
    // The text to change: whatever is pending is decoded first.
    std::wstring& Own() {
        if (m_pending)
            Decode();
        return m_text;
    }
    void Decode() const;

    mutable std::wstring m_text;
    mutable std::string m_utf8;  // the text while m_pending, its buffer kept for the next
    mutable bool m_pending = false;
};
