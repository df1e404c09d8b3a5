#pragma once
// One open connection to the server, shared by its session and the cursors of that
// session, so a cursor outliving its session fails cleanly instead of touching a freed
// connection. It also keeps the read transaction that server-side cursors need, and ends
// it in one place (FinishReads; every end of a transaction goes through Ended):
// - the first cursor begins it; the last one to close commits it;
// - any other statement commits it first, closing the cursors still open, so that what
//   the statement changes is committed at once;
// - before the program waits for the user (com::RunIdleTasks) it is committed too, so no
//   transaction sits idle holding locks: its cursors are parked, keep the rows they hold,
//   and declare their query again (in a new read transaction) when they next need the
//   server, moving to where they stood.
// The program's own transaction (BeginWork and EndWork, or a BEGIN statement) is never
// ended by these rules, nor while it waits for the user: cursors opened inside it use
// savepoints, close with CLOSE alone, are not parked, and end with it.
// Inside the program's own transaction (BeginWork), statements that return no rows are
// sent in pipeline mode without waiting for their answers (SendChange); the answers are
// collected before anything else uses the connection, and the first failure among them
// fails that call (a query, EndWork), so the caller still rolls back the whole work.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/postgres/Handles.h"
#include "platform/com/HResult.h"

namespace ado::postgres {

class Link {
  public:
    explicit Link(Connection conn);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Session settings and checks that follow a successful connect.
    void Prepare();

    // S_OK while statements may run; otherwise the code that says why not (closed, lost,
    // backslash escapes in literals), recorded as the error info.
    HRESULT Usable();

    // Runs text of our own (several statements allowed; the result is the last one's).
    HRESULT RunOwn(const std::string& sql, Result& result);
    // Runs one statement of our own whose values travel apart from its text, as $1, $2...
    // (a null pointer is NULL).
    HRESULT RunOwnWith(const std::string& sql, const std::vector<const char*>& values,
                       Result& result);
    // Runs one statement of the program's (the extended protocol allows only one).
    HRESULT RunStatement(const std::string& sql, Result& result);

    // Sends a statement that returns no rows without waiting for its answer, while the
    // program's own transaction is open; S_FALSE when it must run as usual instead.
    HRESULT SendChange(const std::string& sql);

    // Sends one statement of our own without waiting for its answer, which is kept for
    // `owner`; the owner may send more before taking the answers, which then come in the
    // order sent. Any other use of the connection first waits for all of them; another
    // owner's statement drops them. False when it could not be sent.
    bool SendOwn(const std::string& sql, const void* owner);
    // The first answer not yet taken that was kept for `owner`, checked as RunOwn checks,
    // waiting for it when it has not come yet; `had` false when there is none (another
    // owner's statement dropped it).
    HRESULT TakeAnswer(const void* owner, Result& result, bool& had);
    void DropAnswer(const void* owner);
    // Reads what has come of the answer on its way, without waiting, so the server is not
    // held up by full socket buffers while this side is busy with the rows it has.
    void ReadAhead();

    // Declares a scrollable cursor for `query`; answers its name and the transaction
    // it belongs to.
    HRESULT OpenCursor(const std::string& query, std::string& name, std::uint64_t& transaction);
    // True while the cursor's transaction is still the open one.
    bool Current(std::uint64_t transaction) const {
        return m_conn && !m_lost && transaction == m_transaction;
    }
    // True when the cursor's transaction was ended only because the program waited for the
    // user: the cursor may declare itself again.
    bool Parked(std::uint64_t transaction) const {
        return m_conn && !m_lost && transaction != m_transaction && transaction > m_closedThrough;
    }
    // Closes a cursor whose transaction is current; commits when it was the last one.
    void CloseCursor(const std::string& name, std::uint64_t transaction);
    // Commits the read transaction, if there is one, ending every open cursor.
    HRESULT EndReads();
    // Commits the read transaction, if there is one, parking its cursors.
    void Park();

    // The program's own transaction: Begin ends the read transaction first (cursors opened
    // before it end); cursors opened inside it nest in savepoints and end with it.
    HRESULT BeginWork();
    HRESULT EndWork(bool commit);

    void Close();

  private:
    enum class End {
        Commit,    // the work is done
        Rollback,  // a query failed to start
        Park,      // the program waits for the user; the cursors may come back
        Lost,      // the connection is gone; nothing is sent
    };
    // The one end of the read transaction this link began: sends `first` (the CLOSE of the
    // last cursor) and COMMIT or ROLLBACK in one round trip (ROLLBACK alone when the
    // transaction has failed), and forgets the transaction and its cursors.
    HRESULT FinishReads(End how, const std::string& first = {});
    // What every end of a transaction leaves: no read transaction, and its cursors closed
    // for good or, when `parked`, free to declare themselves again.
    void Ended(bool parked);
    // Waits for the answers of SendOwn still on their way, and leaves pipeline mode.
    void Settle();
    // Takes what has come of the answers of SendOwn; `wait`: waits until `wanted` of them
    // are kept or none is on its way any more.
    void Receive(bool wait, std::size_t wanted);
    // Gives the connection up when its answers cannot be matched to the statements sent.
    void GiveUp(const std::string& why);
    // Gives it up when a cancelled statement got no answer; the call fails as cancelled.
    void Unanswered();
    // The failure of the call that found the connection given up.
    HRESULT Lost();
    // Sends `sql` (one statement when `single`) and waits for its answer, interruptibly.
    HRESULT Run(const std::string& sql, bool single, Result& result);
    // Takes every answer of SendChange and leaves pipeline mode; answers the first failure
    // among them (recorded, with the statement named in the log), else S_OK.
    HRESULT Collect();
    // Takes the answers that have come, without waiting unless more than `keepSyncs`
    // pipeline segments are still unanswered.
    void Absorb(bool wait, int keepSyncs);
    void TakePipelined(PGresult* result);
    void ForgetPipeline();
    // Records the failure of `result` (null: libpq gave none) and answers its code.
    HRESULT Failure(const PGresult* result);
    HRESULT Check(Result& result, bool tuplesAllowed);

    Connection m_conn;
    bool m_lost = false;
    // Lost because a cancelled statement got no answer; the next call to fail says so.
    bool m_cutShort = false;
    bool m_unsafeStrings = false;
    // The transaction of the cursors, when this link began it.
    bool m_reading = false;
    int m_openCursors = 0;
    std::uint64_t m_transaction = 1;
    // Cursors of transactions up to this number were closed for good, not parked.
    std::uint64_t m_closedThrough = 0;
    std::uint64_t m_idleTask = 0;
    std::uint64_t m_cursorNumber = 0;
    // Inside BeginWork's transaction.
    bool m_work = false;
    // What is on its way in pipeline mode: a statement (its start, to name it) or a sync.
    struct Pending {
        bool sync = false;
        bool answered = false;
        std::uint64_t number = 0;
        std::string start;
    };
    bool m_pipeline = false;
    std::deque<Pending> m_pending;
    int m_unsynced = 0;
    int m_syncs = 0;
    std::uint64_t m_changes = 0;
    // The first failure among the answers taken, until Collect reports it.
    HRESULT m_deferredCode = S_OK;
    std::string m_deferredText;
    // Statements of SendOwn whose answers (ending in their sync) have not all come.
    int m_ownOnTheirWay = 0;
    const void* m_answerOwner = nullptr;
    std::deque<Result> m_answers;
};

}  // namespace ado::postgres
