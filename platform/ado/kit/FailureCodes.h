/*
 * One macro list is expanded twice: first into an HRESULT constant per entry at global scope, then
 * into the rows of ado::kFailureCodes, so a constant and its row cannot drift apart.
 * FindFailureCode searches those rows, at compile time or at run time, to turn a code back into
 * its name and meaning. A new code needs one new X entry and nothing else. The two per-entry
 * macros are undefined after use, while the list macro stays defined for whoever includes the
 * header.
 */
#pragma once
// The codes the data-access component, its engines and the store answer, in one table:
// each value under the name the OLE DB or ADO documentation gives it (ADO's own are
// 0x800A0000 + its error number), used only where that documented meaning is what
// happened. The engine's own words go to the error info and the log, never into a code.

#include <string_view>

#include "platform/com/HResult.h"

// X(name, value, meaning)
#define QUENDRIX_FAILURE_CODES(X)                                                               \
    X(DB_E_ERRORSINCOMMAND, 0x80040E14, "the command contained one or more errors")             \
    X(DB_E_NOTABLE, 0x80040E37, "the specified table does not exist")                           \
    X(DB_E_DUPLICATETABLEID, 0x80040E3F, "the specified table already exists")                  \
    X(DB_E_INTEGRITYVIOLATION, 0x80040E2F, "a value violated the integrity constraints")        \
    X(DB_E_READONLY, 0x80040E94, "write access was requested to a read-only object")            \
    X(DB_E_DELETEDROW, 0x80040E23, "the row referred to has been deleted")                      \
    X(DB_E_OBJECTOPEN, 0x80040E05, "an object was open")                                        \
    X(DB_E_BADINITSTRING, 0x80040E73, "the initialization (connection) string is malformed")    \
    X(DB_E_CANNOTCONNECT, 0x80040E96, "cannot connect to the data source")                      \
    X(DB_SEC_E_AUTH_FAILED, 0x80040E4D, "authentication failed")                                \
    X(STG_E_MEDIUMFULL, 0x80030070, "there is not enough disk space to complete the operation") \
    X(ADO_E_INVALIDARGUMENT, 0x800A0BB9,                                                        \
      "arguments are of the wrong type, out of range or "                                       \
      "in conflict (3001)")                                                                     \
    X(ADO_E_OPENINGFILE, 0x800A0BBA, "the file could not be opened (3002)")                     \
    X(ADO_E_NOCURRENTRECORD, 0x800A0BCD,                                                        \
      "either BOF or EOF is true, or the current record "                                       \
      "has been deleted (3021)")                                                                \
    X(ADO_E_ITEMNOTFOUND, 0x800A0CC1, "no item of the requested name or ordinal (3265)")        \
    X(ADO_E_DATACONVERSION, 0x800A0D5D, "a value of the wrong type for the operation (3421)")   \
    X(ADO_E_OBJECTCLOSED, 0x800A0E78,                                                           \
      "the operation is not allowed when the object is "                                        \
      "closed (3704)")                                                                          \
    X(ADO_E_PROVIDERNOTFOUND, 0x800A0E7A, "the provider cannot be found (3706)")                \
    X(ADO_E_INVALIDCONNECTION, 0x800A0E7D,                                                      \
      "the connection cannot be used for this "                                                 \
      "operation: closed or invalid (3709)")                                                    \
    X(ADO_E_OPERATIONCANCELLED, 0x800A0E80, "the operation was cancelled by the user (3712)")   \
    X(ADO_E_CANTCONVERTVALUE, 0x800A0E8C,                                                       \
      "the value cannot be converted, for example "                                             \
      "without cutting it (3724)")                                                              \
    X(ADO_E_RESOURCELOCKED, 0x800A0E92,                                                         \
      "locked by another process; wait and try again "                                          \
      "(3730)")                                                                                 \
    X(DB_E_NONSTANDARDSTRINGS, 0x80040201,                                                      \
      "this program's own: the server reads "                                                   \
      "backslashes in string literals as escapes, so a "                                        \
      "literal could change the statement")                                                     \
    X(XACT_E_COMMITFAILED, 0x8004D001, "the transaction failed to commit and was aborted")      \
    X(XACT_E_NOTRANSACTION, 0x8004D00E, "no transaction is open: it was committed or aborted")  \
    X(XACT_E_XTIONEXISTS, 0x8004D013, "the session already has a transaction")                  \
    X(DB_S_ERRORSOCCURRED, 0x00040EDA,                                                          \
      "success with a warning: a value was delivered, but "                                     \
      "not exactly as stored (its status is not OK)")

// The list hands three arguments to whatever macro it is given, so `meaning` has to be accepted
// here although it is not used. `inline` lets many source files include the header and still share
// one definition of each constant. The semicolon is part of the macro, which is why the expansion
// below has none.
#define QUENDRIX_FAILURE_CODE_CONSTANT(name, value, meaning) \
    inline constexpr HRESULT name = MakeHResult(value);
// Expanded before namespace ado opens, so the names can be used unqualified inside and outside it.
// The entry for 0x80040E37 becomes `inline constexpr HRESULT DB_E_NOTABLE =
// MakeHResult(0x80040E37);`. None of the names may already be a macro here, or its expansion would
// take the place of the name being declared.
QUENDRIX_FAILURE_CODES(QUENDRIX_FAILURE_CODE_CONSTANT)
#undef QUENDRIX_FAILURE_CODE_CONSTANT

namespace ado {

// In the table's rows both views point at string literals, so a copied row owns nothing and stays
// valid for the whole run.
struct FailureCode {
    // The search key. The first match wins, so a second entry with the same value would never be
    // found.
    HRESULT code;
    std::string_view name;
    // Literals split over several lines in the list are joined by the compiler before the view is
    // made, so this is one unbroken text.
    std::string_view meaning;
};

// The rows name the constants, so this expansion has to follow the first one. The array takes its
// size and order from the list.
inline constexpr FailureCode kFailureCodes[] = {
#define QUENDRIX_FAILURE_CODE_ROW(name, value, meaning) {name, #name, meaning},
    QUENDRIX_FAILURE_CODES(QUENDRIX_FAILURE_CODE_ROW)
#undef QUENDRIX_FAILURE_CODE_ROW
};

// The row of a code of the table; nullptr for any other.
constexpr const FailureCode* FindFailureCode(HRESULT code) {
    for (const FailureCode& row : kFailureCodes) {
        // The whole value is compared, not just failures, so DB_S_ERRORSOCCURRED is found even
        // though FAILED is false for it. The row has to be bound by reference: the address
        // answered is that of the static array's element, where a copy would leave a dangling
        // pointer.
        if (row.code == code)
            return &row;
    }
    // Ordinary codes end up here too, such as S_OK, E_FAIL and E_OUTOFMEMORY, so a caller must
    // test for null before reading the name.
    return nullptr;
}

}  // namespace ado
