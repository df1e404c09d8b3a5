#pragma once
// The movie store: the one connection and the one recordset every page works through.

#include <vector>

#include "platform/ado/Ado.h"
#include "store/Record.h"
#include "store/Settings.h"

// Modes of Navigate.
inline constexpr int NAV_OPEN = 2;  // (re)open the movie rows and advance to row n
inline constexpr int NAV_MOVE = 8;  // one row forward (n = 1) or back (n = -1)

// Shows a failure code in hexadecimal; other codes show nothing.
void ReportError(HRESULT hr);

class CMovieDatabase {
  public:
    CMovieDatabase();
    // A catalogue of its own on these settings, beside theDatabase (the target of a copy).
    explicit CMovieDatabase(const store::ConnectionSettings& settings);
    ~CMovieDatabase();
    CMovieDatabase(const CMovieDatabase&) = delete;
    CMovieDatabase& operator=(const CMovieDatabase&) = delete;

    bool Navigate(int nMode, int n);
    bool GetCurrentMovie(CMovieRecord& rec);
    bool AddMovie(CMovieRecord rec);
    // Gives every row holding current's title and description changed's running time and
    // rating, after the same checks as AddMovie and the Add Movie page's rules (the
    // rules' reason in the diagnostics and E_INVALIDARG shown when changed breaks them).
    // For import and copy; no page uses it.
    bool UpdateMovie(const CMovieRecord& current, const CMovieRecord& changed);
    // The bulk way of import and copy, inside BeginTrans: the movie gets AddMovie's checks
    // and the Add Movie page's rules now and waits in a batch that goes to the table in one
    // call of the connection when it is full, at FlushMovies, and before any other call that
    // reads or changes the table (CommitTrans too). A failure of a batch is answered by the
    // call that sent it. No page uses it.
    bool AddMovieInBatch(const CMovieRecord& rec);
    bool FlushMovies();
    // Deletes row nIndex alone (other rows of its title stay); with lpszTitle, only while
    // that row still holds the title the caller listed there.
    bool DeleteMovie(int nIndex, LPCWSTR lpszTitle = NULL);

    // After Navigate answered false: true when the rows were read to their end, false when
    // the query or a step failed on the way.
    bool ReachedEnd();
    // Whether Connection.Open succeeded at construction.
    bool IsConnected() const { return m_bConnected; }
    // Work that must land whole: the connection's own transaction around AddMovie calls.
    HRESULT BeginTrans();
    HRESULT CommitTrans();
    HRESULT RollbackTrans();

  private:
    // The settings to connect with, or why the user's may not be used.
    struct Startup {
        store::ConnectionSettings settings;
        std::wstring refused;
    };
    static Startup ReadStartup();
    explicit CMovieDatabase(const Startup& startup);
    bool HasInstances(const char* operation) const;
    void Connect(const store::ConnectionSettings& settings);
    bool IsOpen();
    bool IsEOF();
    bool IsBOF();
    bool Step(bool bForward);
    bool AtEnd(bool bForward);
    void CloseIfOpen();
    HRESULT ReadValue(Fields* pFields, int nColumn, VARIANT* pValue);
    HRESULT SendStatement(const CString& strStatement);

    HRESULT SendBatch();

    std::vector<CMovieRecord> m_batch;  // its first m_batchRows wait to be sent
    std::size_t m_batchRows = 0;
    Connection* m_pConnection;
    Recordset* m_pRecordset;
    VARIANT m_varConnection;
    bool m_bConnected = false;
};

extern CMovieDatabase theDatabase;
