#pragma once
// The data-access component's public surface: Connection, Recordset, Fields and Field,
// reached through CoCreateInstance with CLSID_Connection / CLSID_Recordset.
// Property reads are get_ methods, as COM spells them.

#include "platform/ado/kit/FailureCodes.h"
#include "platform/com/Bstr.h"
#include "platform/com/Runtime.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

enum CursorTypeEnum : LONG {
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3
};
enum LockTypeEnum : LONG { adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3 };
enum CommandTypeEnum : LONG { adCmdText = 1, adCmdTable = 2, adCmdUnknown = 8 };
enum ConnectOptionEnum : LONG { adConnectUnspecified = -1 };
enum ObjectStateEnum : LONG { adStateClosed = 0, adStateOpen = 1 };
enum AffectEnum : LONG { adAffectCurrent = 1 };

struct Field : IDispatch {
    // Text comes as VT_BSTR or as VT_UTF8 (decoded by whoever reads it as wide text).
    // DB_S_ERRORSOCCURRED: the value is delivered, but not exactly as stored (invalid text,
    // a BLOB, text cut at the size bound).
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
    // Many rows at once, for work inside the transaction only (XACT_E_NOTRANSACTION
    // otherwise): `columns` names the table's columns, comma-separated plain names, and
    // `values` holds `rowCount` rows of one value per column (VT_BSTR, VT_I4, VT_R8,
    // VT_NULL). E_NOTIMPL, with nothing written, where the engine has no bulk way.
    virtual HRESULT AddRows(BSTR table, BSTR columns, const VARIANT* values, LONG rowCount) = 0;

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
    // Deletes the current row from its table (adAffectCurrent only), while the row still
    // holds the values read; DB_E_DELETEDROW when another program changed or removed it.
    // The recordset stays on the deleted row until it moves.
    virtual HRESULT Delete(AffectEnum affect) = 0;

  protected:
    ~Recordset() = default;
};

namespace ado {
// Registers the component's two classes with the COM class registry. The process entry
// does this before any static object is constructed; tests call it in their set-up.
void RegisterClasses();
}  // namespace ado
