#pragma once
// The one transaction of an import or a copy on its catalogue: rolled back when the work
// leaves its scope without Commit (a refusal, a failed row, Ctrl+C), so no way out of the
// work can leave part of it behind.

#include <string>

#include "store/Database.h"
#include "transfer/Common.h"

namespace transfer {

class Work {
  public:
    // Begins the transaction; throws Refusal("<what>: <the engine's reason>") when it cannot.
    Work(CMovieDatabase& db, const StoreMessages& messages, const std::string& what);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    // Throws Refusal("<what>: <the engine's reason>") when the commit fails; the work is
    // over either way.
    void Commit(const std::string& what);

  private:
    CMovieDatabase& m_db;
    const StoreMessages& m_messages;
    bool m_open = false;
};

}  // namespace transfer
