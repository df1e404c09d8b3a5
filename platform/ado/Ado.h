#pragma once
// The data-access component's public surface: Connection, Recordset, Fields and Field,
// reached through CoCreateInstance with CLSID_Connection / CLSID_Recordset.
// Property reads are get_ methods, as COM spells them.

#include "platform/com/Bstr.h"
#include "platform/com/Runtime.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

enum CursorTypeEnum : LONG { adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum LockTypeEnum : LONG { adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3 };
enum CommandTypeEnum : LONG { adCmdText = 1, adCmdTable = 2, adCmdUnknown = 8 };
enum ConnectOptionEnum : LONG { adConnectUnspecified = -1 };
enum ObjectStateEnum : LONG { adStateClosed = 0, adStateOpen = 1 };

// Failure codes of the component (OLE DB family).
inline constexpr HRESULT DB_E_ERRORSINCOMMAND = MakeHResult(0x80040E14);  // statement rejected
inline constexpr HRESULT DB_E_NOTABLE = MakeHResult(0x80040E37);          // no such table
inline constexpr HRESULT DB_E_DUPLICATETABLEID = MakeHResult(0x80040E3F); // table exists
inline constexpr HRESULT DB_E_INTEGRITYVIOLATION = MakeHResult(0x80040E2F);
inline constexpr HRESULT DB_E_READONLY = MakeHResult(0x80040E94);   // database is read-only
inline constexpr HRESULT DB_E_LOCKED = MakeHResult(0x80040E4E);     // busy past the timeout
inline constexpr HRESULT DB_E_NOTCONNECTED = MakeHResult(0x80040E21); // bad state for the call
inline constexpr HRESULT DB_E_CANTCONNECT = MakeHResult(0x80004E07); // engine could not open
inline constexpr HRESULT DB_SEC_E_AUTH_FAILED = MakeHResult(0x80040E4D);
inline constexpr HRESULT DB_E_CONNECTIONLOST = MakeHResult(0x80040E4C);
inline constexpr HRESULT DB_E_BADINITSTRING = MakeHResult(0x80040E73);  // malformed connection string
inline constexpr HRESULT ADO_E_PROVIDERNOTFOUND = MakeHResult(0x800A0E7A); // unknown server kind
inline constexpr HRESULT DB_E_NOTADATABASE = MakeHResult(0x80040E76);
inline constexpr HRESULT DB_E_OBJECTOPEN = MakeHResult(0x80040E05);   // already open
inline constexpr HRESULT DB_E_OBJECTCLOSED = MakeHResult(0x80040E78); // operation needs an open object
// The component's own codes, as ADO answers them (0x800A0000 + the ADO error number).
inline constexpr HRESULT ADO_E_INVALIDARGUMENT = MakeHResult(0x800A0BB9);   // 3001
inline constexpr HRESULT ADO_E_NOCURRENTRECORD = MakeHResult(0x800A0BCD);   // 3021: at EOF or BOF
inline constexpr HRESULT ADO_E_ITEMNOTFOUND = MakeHResult(0x800A0CC1);      // 3265: no such column
inline constexpr HRESULT ADO_E_OBJECTCLOSED = MakeHResult(0x800A0E78);      // 3704: object is closed
inline constexpr HRESULT ADO_E_INVALIDCONNECTION = MakeHResult(0x800A0E7D); // 3709: not an open connection
inline constexpr HRESULT DB_E_DELETEDROW = MakeHResult(0x80040E23);  // another program deleted the row
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070); // disk full
// The server reads backslashes in string literals as escapes (standard_conforming_strings
// off), so a literal with only its quotes doubled could change the statement.
inline constexpr HRESULT DB_E_NONSTANDARDSTRINGS = MakeHResult(0x80040201);
// Transactions (the distributed-transaction family's codes, as OLE DB answers them).
inline constexpr HRESULT XACT_E_NOTRANSACTION = MakeHResult(0x8004D00E);  // none is open
inline constexpr HRESULT XACT_E_XTIONEXISTS = MakeHResult(0x8004D013);    // one is already open
inline constexpr HRESULT XACT_E_COMMITFAILED = MakeHResult(0x8004D001);   // rolled back instead

struct Field : IDispatch {
    virtual HRESULT get_Value(VARIANT* value) = 0;

protected:
    ~Field() = default;
};

struct Fields : IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    // Index: a VT_I4 zero-based column position.
    virtual HRESULT get_Item(VARIANT index, Field** field) = 0;

protected:
    ~Fields() = default;
};

struct Connection : IDispatch {
    virtual HRESULT Open(BSTR connectionString, BSTR userId, BSTR password, LONG options) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT get_State(LONG* state) = 0;
    // One transaction at a time: BeginTrans answers its level (1). Statements of every
    // recordset on the connection belong to it until CommitTrans or RollbackTrans; closing
    // the connection (or losing it) with a transaction open rolls it back.
    virtual HRESULT BeginTrans(LONG* level) = 0;
    virtual HRESULT CommitTrans() = 0;
    virtual HRESULT RollbackTrans() = 0;

protected:
    ~Connection() = default;
};

struct Recordset : IDispatch {
    // Source: VT_BSTR statement text. ActiveConnection: VT_DISPATCH Connection.
    virtual HRESULT Open(VARIANT source, VARIANT activeConnection, CursorTypeEnum cursorType,
                         LockTypeEnum lockType, LONG options) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT MoveNext() = 0;
    virtual HRESULT MovePrevious() = 0;
    virtual HRESULT get_EOF(VARIANT_BOOL* atEnd) = 0;
    virtual HRESULT get_BOF(VARIANT_BOOL* atStart) = 0;
    virtual HRESULT get_State(LONG* state) = 0;
    virtual HRESULT get_Fields(Fields** fields) = 0;

protected:
    ~Recordset() = default;
};

namespace ado {
// Registers the component's two classes with the COM class registry. The process entry
// does this before any static object is constructed; tests call it in their set-up.
void RegisterClasses();
}  // namespace ado
