/*
 * Maps PostgreSQL failures to HRESULTs and prepares the text recorded with them. On an open
 * connection the caller supplies the SQLSTATE; for a failed connection attempt it is searched out
 * of the message text. That search relies on the two spaces after the severity, which OneLine
 * squeezes to one, so CodeForConnectFailure needs the message before OneLine has touched it.
 */
#include "platform/ado/postgres/Errors.h"

#include "platform/ado/kit/FailureCodes.h"
#include "platform/com/ErrorInfo.h"
#include "platform/text/Utf8.h"

namespace ado::postgres {
namespace {
bool IsStateCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// The verbose form is "<SEVERITY>:  <SQLSTATE>: <message>"; the severity word is in the
// server's language, the SQLSTATE never is.
std::string_view FindSqlState(std::string_view message) {
    // In "FATAL:  28P01: ..." the match is at 5, the state starts at 8 and its closing colon is at
    // 13. A match not followed by a state is passed over for the next one.
    for (std::size_t at = message.find(":  "); at != std::string_view::npos;
         at = message.find(":  ", at + 1)) {
        const std::size_t start = at + 3;
        // Five characters and a colon must still fit; later matches have even less room.
        if (start + 6 > message.size())
            break;
        const std::string_view state = message.substr(start, 5);
        bool valid = message[start + 5] == ':';
        for (char c : state)
            valid = valid && IsStateCharacter(c);
        if (valid)
            return state;
    }
    return {};
}
}  // namespace

HRESULT CodeForSqlState(std::string_view state) {
    if (state.size() != 5)
        return E_FAIL;
    // Whole states come before their family: 42P07 would otherwise end as DB_E_ERRORSINCOMMAND
    // under "42".
    if (state == "42P07")
        return DB_E_DUPLICATETABLEID;
    if (state == "42P01")
        return DB_E_NOTABLE;
    const std::string_view family = state.substr(0, 2);
    if (family == "42" || family == "22" || family == "0A" || family == "34")
        return DB_E_ERRORSINCOMMAND;
    if (family == "23")
        return DB_E_INTEGRITYVIOLATION;
    if (family == "28")
        return DB_SEC_E_AUTH_FAILED;
    // Class 57 is matched by whole state, because 57014 is a cancelled statement and not a lost
    // server.
    if (family == "08" || state == "57P01" || state == "57P02" || state == "57P03")
        return DB_E_CANNOTCONNECT;
    if (state == "57014")
        return ADO_E_OPERATIONCANCELLED;  // the statement was cancelled, by us or an operator
    if (state == "25006")
        return DB_E_READONLY;
    if (state == "55P03" || state == "40001" || state == "40P01")
        return ADO_E_RESOURCELOCKED;
    if (state == "53100")
        return STG_E_MEDIUMFULL;
    if (state == "53200")
        return E_OUTOFMEMORY;
    return E_FAIL;
}

HRESULT CodeForConnectFailure(const PGconn* conn, std::string_view message) {
    if (conn != nullptr && PQconnectionNeedsPassword(conn))
        return DB_SEC_E_AUTH_FAILED;
    // 28000: no pg_hba.conf entry lets this login in; 28P01: wrong password.
    if (FindSqlState(message).substr(0, 2) == "28")
        return DB_SEC_E_AUTH_FAILED;
    // Also the answer when the message holds no SQLSTATE, as when no server was reached.
    return DB_E_CANNOTCONNECT;
}

std::string OneLine(std::string_view message) {
    std::string line;
    line.reserve(message.size());
    bool space = false;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string_view::npos)
            end = message.size();
        std::string_view part = message.substr(start, end - start);
        start = end + 1;
        if (part.starts_with("LOCATION:"))
            continue;
        for (char c : part) {
            if (c == ' ' || c == '\t' || c == '\r') {
                // A blank is only remembered here and written before the next visible character,
                // so runs shrink to one and none leads or trails: "a \n\tb\n" becomes "a b".
                space = !line.empty();
                continue;
            }
            if (space)
                line += ' ';
            space = false;
            line += c;
        }
        space = !line.empty();
    }
    return text::ToPrintable(line);
}

HRESULT Record(HRESULT code, std::string_view text) {
    com::SetErrorInfo(code, "PostgreSQL: " + std::string(text));
    return code;
}

}  // namespace ado::postgres
