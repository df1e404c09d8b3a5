/*
 * Ties a database transaction to the lifetime of an object, with m_open telling the destructor
 * whether there is still something to roll back.
 */
#include "transfer/Work.h"

#include "platform/diagnostics/Log.h"
#include "transfer/Refusal.h"

namespace transfer {

Work::Work(CMovieDatabase& db, const StoreMessages& messages, const std::string& what)
    : m_db(db), m_messages(messages) {
    if (FAILED(m_db.BeginTrans()))
        throw Refusal(what + ": " + m_messages.LastFailure());
    m_open = true;
    diag::Write("transfer", "the transaction is open");
}

Work::~Work() {
    if (m_open) {
        m_db.RollbackTrans();
        diag::Write("transfer", "the transaction is rolled back");
    }
}

void Work::Commit(const std::string& what) {
    // Cleared before the commit is tried, so a failed commit is not followed by a rollback in the
    // destructor.
    m_open = false;
    if (FAILED(m_db.CommitTrans()))
        throw Refusal(what + ": " + m_messages.LastFailure());
}

}  // namespace transfer
