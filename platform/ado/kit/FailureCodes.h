#pragma once
// The failure codes of the data-access component and its engines (the OLE DB family, and
// ADO's own), shared by the component's callers and every engine.

#include "platform/com/HResult.h"

// Failure codes of the component (OLE DB family).
inline constexpr HRESULT DB_E_ERRORSINCOMMAND = MakeHResult(0x80040E14);   // statement rejected
inline constexpr HRESULT DB_E_NOTABLE = MakeHResult(0x80040E37);           // no such table
inline constexpr HRESULT DB_E_DUPLICATETABLEID = MakeHResult(0x80040E3F);  // table exists
inline constexpr HRESULT DB_E_INTEGRITYVIOLATION = MakeHResult(0x80040E2F);
inline constexpr HRESULT DB_E_READONLY = MakeHResult(0x80040E94);      // database is read-only
inline constexpr HRESULT DB_E_LOCKED = MakeHResult(0x80040E4E);        // busy past the timeout
inline constexpr HRESULT DB_E_NOTCONNECTED = MakeHResult(0x80040E21);  // bad state for the call
inline constexpr HRESULT DB_E_CANTCONNECT = MakeHResult(0x80004E07);   // engine could not open
inline constexpr HRESULT DB_SEC_E_AUTH_FAILED = MakeHResult(0x80040E4D);
inline constexpr HRESULT DB_E_CONNECTIONLOST = MakeHResult(0x80040E4C);
inline constexpr HRESULT DB_E_BADINITSTRING =
    MakeHResult(0x80040E73);  // malformed connection string
inline constexpr HRESULT ADO_E_PROVIDERNOTFOUND = MakeHResult(0x800A0E7A);  // unknown server kind
inline constexpr HRESULT DB_E_NOTADATABASE = MakeHResult(0x80040E76);
inline constexpr HRESULT DB_E_OBJECTOPEN = MakeHResult(0x80040E05);  // already open
inline constexpr HRESULT DB_E_OBJECTCLOSED =
    MakeHResult(0x80040E78);  // operation needs an open object
// The component's own codes, as ADO answers them (0x800A0000 + the ADO error number).
inline constexpr HRESULT ADO_E_INVALIDARGUMENT = MakeHResult(0x800A0BB9);  // 3001
inline constexpr HRESULT ADO_E_NOCURRENTRECORD = MakeHResult(0x800A0BCD);  // 3021: at EOF or BOF
inline constexpr HRESULT ADO_E_ITEMNOTFOUND = MakeHResult(0x800A0CC1);     // 3265: no such column
inline constexpr HRESULT ADO_E_OBJECTCLOSED = MakeHResult(0x800A0E78);     // 3704: object is closed
inline constexpr HRESULT ADO_E_INVALIDCONNECTION =
    MakeHResult(0x800A0E7D);  // 3709: not an open connection
inline constexpr HRESULT ADO_E_OPERATIONCANCELLED = MakeHResult(0x800A0E80);
inline constexpr HRESULT ADO_E_DATACONVERSION = MakeHResult(0x800A0D5D);
inline constexpr HRESULT ADO_E_CANTCONVERTVALUE = MakeHResult(0x800A0E8C);
inline constexpr HRESULT DB_S_ERRORSOCCURRED = MakeHResult(0x00040EDA);
inline constexpr HRESULT DB_E_DELETEDROW =
    MakeHResult(0x80040E23);  // another program deleted the row
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070);  // disk full
// The server reads backslashes in string literals as escapes (standard_conforming_strings
// off), so a literal with only its quotes doubled could change the statement.
inline constexpr HRESULT DB_E_NONSTANDARDSTRINGS = MakeHResult(0x80040201);
// Transactions (the distributed-transaction family's codes, as OLE DB answers them).
inline constexpr HRESULT XACT_E_NOTRANSACTION = MakeHResult(0x8004D00E);  // none is open
inline constexpr HRESULT XACT_E_XTIONEXISTS = MakeHResult(0x8004D013);    // one is already open
inline constexpr HRESULT XACT_E_COMMITFAILED = MakeHResult(0x8004D001);   // rolled back instead
