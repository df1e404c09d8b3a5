#include "platform/ado/sqlite/InsertCache.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

#include "platform/ado/kit/SqlTokens.h"
#include "platform/text/Utf8.h"

namespace ado::sqlite {
namespace {
// Reaching this limit empties the whole map rather than dropping one entry: a ninth shape clears
// the eight before it is stored.
constexpr std::size_t kMostShapes = 8;

using Value = std::variant<std::string, std::int64_t, double>;

// A number literal as SQLite reads it: digits alone are an integer, anything else with
// a point or an exponent a real. Hex and out-of-range numbers are left to SQLite.
bool NumberValue(std::wstring_view text, Value& value) {
    // std::from_chars takes plain chars and ignores the locale, so the text is narrowed first and
    // a point is read alike everywhere.
    std::string digits;
    for (const wchar_t c : text) {
        if (c > 0x7F)
            return false;
        digits += static_cast<char>(c);
    }
    const char* end = digits.data() + digits.size();
    if (digits.find_first_not_of("0123456789") == std::string::npos) {
        std::int64_t whole = 0;
        const auto [next, error] = std::from_chars(digits.data(), end, whole);
        // 9223372036854775808, one past the largest int64, gives an error here and is declined
        // rather than clipped.
        if (error != std::errc() || next != end)
            return false;
        value = whole;
        return true;
    }
    if (digits.find_first_of("xX") != std::string::npos)
        return false;
    double real = 0;
    const auto [next, error] = std::from_chars(digits.data(), end, real);
    if (error != std::errc() || next != end || !std::isfinite(real))
        return false;
    value = real;
    return true;
}

// A string literal's text: between its quotes, doubled quotes single.
std::string StringValue(std::wstring_view literal) {
    std::wstring text;
    // The bounds leave out the outer quotes. For 'it''s' the quote at index 3 is copied and index
    // 4 skipped, which gives it's.
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        text += literal[i];
        if (literal[i] == L'\'')
            ++i;
    }
    return text::ToUtf8(text);
}

// The statement's shape and its literals, or false when it is not an INSERT this can
// bind (parameters of its own, comments, blobs, unclosed tokens).
bool Shape(std::wstring_view text, std::string& shape, std::vector<Value>& values) {
    const std::vector<sql::Token> tokens = sql::Tokenize(text);
    const std::size_t first = sql::NextMeaningful(tokens, 0);
    if (first == tokens.size() || !sql::IsWord(tokens[first], text, L"INSERT"))
        return false;
    // INSERT INTO T VALUES (7, 'a') becomes INSERT INTO T VALUES (?, ?) with the values 7 and a.
    // Spacing and letter case are kept, so texts that differ in them get separate shapes.
    std::wstring shaped;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const sql::Token& token = tokens[i];
        const std::wstring_view piece = token.In(text);
        if (!token.closed || token.kind == sql::TokenKind::Comment)
            return false;
        // A parameter already in the text would be numbered among the added ones and shift the
        // values; a semicolon may lead into a second statement.
        if (token.kind == sql::TokenKind::Symbol &&
            (piece == L"?" || piece == L":" || piece == L"@" || piece == L"$" || piece == L";")) {
            return false;
        }
        if (token.kind == sql::TokenKind::String) {
            if (piece.front() != L'\'')
                return false;  // an N prefix, which the dialect has already taken off
            if (i > 0 && tokens[i - 1].kind == sql::TokenKind::Word)
                return false;  // X'..' is a blob
            values.emplace_back(StringValue(piece));
            shaped += L'?';
        } else if (token.kind == sql::TokenKind::Number) {
            Value number;
            if (!NumberValue(piece, number))
                return false;
            values.push_back(number);
            shaped += L'?';
        } else {
            shaped += piece;
        }
    }
    shape = text::ToUtf8(shaped);
    return true;
}

bool Bind(sqlite3_stmt* statement, const std::vector<Value>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        int result = SQLITE_OK;
        if (const auto* text = std::get_if<std::string>(&values[i])) {
            // SQLITE_TRANSIENT makes SQLite take its own copy, since the cached statement outlives
            // the values.
            result = sqlite3_bind_text(statement, index, text->data(),
                                       static_cast<int>(text->size()), SQLITE_TRANSIENT);
        } else if (const auto* whole = std::get_if<std::int64_t>(&values[i])) {
            result = sqlite3_bind_int64(statement, index, *whole);
        } else {
            result = sqlite3_bind_double(statement, index, std::get<double>(values[i]));
        }
        if (result != SQLITE_OK)
            return false;
    }
    return true;
}
}  // namespace

std::optional<int> InsertCache::Run(sqlite3* db, std::wstring_view adapted) {
    std::string shape;
    std::vector<Value> values;
    if (db == nullptr || !Shape(adapted, shape, values))
        return std::nullopt;
    auto found = m_shapes.find(shape);
    if (found == m_shapes.end()) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int result = sqlite3_prepare_v3(db, shape.c_str(), static_cast<int>(shape.size()),
                                              SQLITE_PREPARE_PERSISTENT, &raw, &tail);
        Statement prepared(raw);
        if (result != SQLITE_OK || !prepared || (tail != nullptr && *tail != '\0') ||
            sqlite3_column_count(prepared.get()) != 0 ||
            sqlite3_bind_parameter_count(prepared.get()) != static_cast<int>(values.size())) {
            return std::nullopt;
        }
        if (m_shapes.size() >= kMostShapes)
            m_shapes.clear();
        found = m_shapes.emplace(shape, std::move(prepared)).first;
    }
    sqlite3_stmt* statement = found->second.get();
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // Nothing has run yet when a value does not bind.
    if (!Bind(statement, values)) {
        m_shapes.erase(found);
        return std::nullopt;
    }
    int result = SQLITE_ROW;
    while (result == SQLITE_ROW)
        result = sqlite3_step(statement);
    // Reset leaves a failure's message on the connection for the caller to report.
    sqlite3_reset(statement);
    return result;
}

}  // namespace ado::sqlite
