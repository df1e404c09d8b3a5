#pragma once
// CString: the framework's wide string value type.

#include <compare>
#include <string>
#include <string_view>

#include "platform/com/WinTypes.h"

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
        m_text = text ? text : L"";
        return *this;
    }
    CString& operator+=(const CString& other) {
        m_text += other.m_text;
        return *this;
    }
    CString& operator+=(const wchar_t* text) {
        if (text)
            m_text += text;
        return *this;
    }
    CString& operator+=(wchar_t c) {
        m_text += c;
        return *this;
    }
    friend CString operator+(CString a, const CString& b) { return a += b; }

    operator LPCWSTR() const { return m_text.c_str(); }  // NOLINT: used as text everywhere
    const std::wstring& Str() const { return m_text; }
    std::wstring_view View() const { return m_text; }

    // Keeps the buffer when it is large enough: a string read again and again, row after
    // row, is not allocated anew each time.
    void SetString(const wchar_t* text, int length) {
        m_text.assign(text ? text : L"", text && length > 0 ? static_cast<std::size_t>(length) : 0);
    }

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    wchar_t GetAt(int index) const { return m_text.at(static_cast<std::size_t>(index)); }
    wchar_t operator[](int index) const { return GetAt(index); }

    int Compare(const wchar_t* other) const { return m_text.compare(other ? other : L""); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_text == (b ? b : L""); }
    friend auto operator<=>(const CString& a, const CString& b) { return a.m_text <=> b.m_text; }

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
    std::wstring m_text;
};
