/*
 * Splits "key=value;key=value" text into a map with lower-cased keys, which Get and Has look up
 * without regard to ASCII case. Parser makes one pass from left to right: Run alternates Key and
 * Value, and each moves the shared position m_at past what it has read. On failure m_at stays
 * where reading stopped and becomes the error position.
 */
#include "platform/ado/ConnectionString.h"

#include "platform/ado/Ado.h"
#include "platform/text/AsciiCase.h"

namespace ado {
namespace {
bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

std::wstring_view Trimmed(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

class Parser {
  public:
    explicit Parser(std::wstring_view text) : m_text(text) {}

    // Pairs gather in a local result, so a failure leaves `parsed` untouched. A repeated key keeps
    // its last value: "a=1;A=2" gives a = 2.
    HRESULT Run(ConnectionString& parsed, std::size_t& errorAt) {
        ConnectionString result;
        while (m_at < m_text.size()) {
            SkipBlanks();
            if (m_at < m_text.size() && m_text[m_at] == L';') {
                ++m_at;  // an empty pair, as in "a=1;;b=2" or a trailing ";"
                continue;
            }
            if (m_at == m_text.size())
                break;
            std::wstring key;
            std::wstring value;
            if (!Key(key) || !Value(value)) {
                errorAt = m_at;
                return DB_E_BADINITSTRING;
            }
            result.values[std::move(key)] = std::move(value);
        }
        parsed = std::move(result);
        return S_OK;
    }

  private:
    void SkipBlanks() {
        while (m_at < m_text.size() && IsBlank(m_text[m_at]))
            ++m_at;
    }

    // A ';' or the end of the text before any '=' is an error: "a=1;b" stops at position 5, the
    // end. An empty name, as in "=1", fails just after its '='.
    bool Key(std::wstring& key) {
        const std::size_t start = m_at;
        const std::size_t equals = m_text.find_first_of(L"=;", start);
        if (equals == std::wstring_view::npos || m_text[equals] != L'=') {
            m_at = equals == std::wstring_view::npos ? m_text.size() : equals;
            return false;
        }
        const std::wstring_view name = Trimmed(m_text.substr(start, equals - start));
        m_at = equals + 1;
        if (name.empty())
            return false;
        key = text::AsciiLower(name);
        return true;
    }

    // An unquoted value runs to the next ';' or the end and loses its outer blanks. It may be
    // empty: "a=" is valid.
    bool Value(std::wstring& value) {
        SkipBlanks();
        if (m_at < m_text.size() && (m_text[m_at] == L'\'' || m_text[m_at] == L'"')) {
            return Quoted(value);
        }
        const std::size_t end = std::min(m_text.find(L';', m_at), m_text.size());
        value = Trimmed(m_text.substr(m_at, end - m_at));
        m_at = end == m_text.size() ? end : end + 1;
        return true;
    }

    // Inside quotes, blanks and ';' are kept and a doubled quote stands for one: 'it''s; ok' gives
    // it's; ok. Only blanks may stand between the closing quote and the ';' or the end.
    bool Quoted(std::wstring& value) {
        const wchar_t quote = m_text[m_at++];
        for (;;) {
            if (m_at == m_text.size())
                return false;  // never closed
            const wchar_t c = m_text[m_at++];
            if (c != quote) {
                value += c;
            } else if (m_at < m_text.size() && m_text[m_at] == quote) {
                value += quote;
                ++m_at;
            } else {
                break;
            }
        }
        SkipBlanks();
        if (m_at == m_text.size())
            return true;
        if (m_text[m_at] != L';')
            return false;  // text after the closing quote
        ++m_at;
        return true;
    }

    std::wstring_view m_text;
    std::size_t m_at = 0;
};
}  // namespace

// A missing key and an empty value both give an empty string; Has tells them apart.
std::wstring ConnectionString::Get(std::wstring_view key) const {
    const auto found = values.find(text::AsciiLower(key));
    return found == values.end() ? std::wstring() : found->second;
}

bool ConnectionString::Has(std::wstring_view key) const {
    return values.contains(text::AsciiLower(key));
}

HRESULT ParseConnectionString(std::wstring_view text, ConnectionString& parsed,
                              std::size_t& errorAt) {
    errorAt = 0;
    return Parser(text).Run(parsed, errorAt);
}

}  // namespace ado
