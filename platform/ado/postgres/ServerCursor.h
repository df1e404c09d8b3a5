#pragma once
// The rows of a query, read through a scrollable server-side cursor in windows of rows:
// memory holds a few windows whatever the size of the result, a step inside the window
// costs nothing on the wire, and a step back past the window's start fetches the window
// that ends on the row wanted. While rows are read forward, the next two windows are
// already asked for, so the server produces them while this side reads the current one.
// When the link parks the cursor (the program waits for the user), the window stays
// readable; the next step that needs the server declares the query again and moves to
// where the cursor stood, as a dynamic cursor sees what others changed meanwhile.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/kit/Engine.h"
#include "platform/ado/postgres/Handles.h"
#include "platform/ado/postgres/Link.h"
#include "platform/ado/postgres/Values.h"

namespace ado::postgres {

class ServerCursor final : public Cursor {
  public:
    // Rows per fetch: the first window is small so a page that shows one row is quick;
    // windows then grow while they stay under kWindowBytes, up to kLargestWindow rows. That
    // is kept small (a few hundred kilobytes of short rows): a window is still in the
    // processor's caches when it is read after libpq parsed it, and the windows on their
    // way ahead stay cheap in memory.
    // Once the cursor has had to declare its query again after the program waited, windows
    // grow to kLargestWindowAfterWaits and none is asked for ahead until the rows are read
    // on without a wait: each new declaring moves past every row before the window once
    // more, and the next wait would only drop what was asked for ahead.
    static constexpr int kFirstWindow = 64;
    static constexpr int kLargestWindow = 1024;
    static constexpr int kLargestWindowAfterWaits = 8192;
    static constexpr std::int64_t kWindowBytes = 2 << 20;
    // Windows asked for ahead while rows are read forward: the server makes the next ones
    // while this side reads the current one, and still has one to make when the next is
    // taken, so it never waits for this side's next request.
    static constexpr std::size_t kAheadWindows = 2;
    // While rows of a window are read forward, what came of the next ones is read in after
    // every so many rows.
    static constexpr int kReadAheadRows = 256;

    // Declares the cursor and fetches its first window, so a query that fails while it
    // runs fails here.
    static HRESULT Open(std::shared_ptr<Link> link, const std::string& query,
                        std::unique_ptr<Cursor>& rows);
    ~ServerCursor() override;

    HRESULT Next(bool& onRow) override;
    HRESULT Previous(bool& onRow) override;
    int ColumnCount() const override { return m_columns; }
    HRESULT Column(int index, VARIANT* value) override;
    HRESULT DeleteCurrent() override;

  private:
    ServerCursor(std::shared_ptr<Link> link, std::string query, std::string name,
                 std::uint64_t transaction);
    // S_OK while the rows may be read: the transaction is current or only parked.
    HRESULT Alive();
    // Makes the server's cursor exist again when its transaction was parked.
    HRESULT Reach();
    // Makes the window start at row `first` (1-based); `ahead`: then ask for the next one.
    HRESULT Fetch(std::int64_t first, bool ahead);
    // Takes `result` as the window that starts at `first`, fetched `asked` rows at a time.
    void Adopt(Result result, std::int64_t first, int asked);
    void AskAhead();
    // Column's answer when the value cannot be read: the first of its checks that fails.
    HRESULT Unreadable(int index, VARIANT* value);
    bool InWindow(std::int64_t row) const {
        return row >= m_windowFirst && row < m_windowFirst + m_windowRows;
    }

    std::shared_ptr<Link> m_link;
    std::string m_query;
    std::string m_name;
    std::uint64_t m_transaction;
    Result m_window;
    std::int64_t m_windowFirst = 1;
    std::int64_t m_windowRows = 0;
    int m_batch = kFirstWindow;
    int m_columns = 0;
    std::vector<ColumnKind> m_kinds;
    // 0 before the first row, 1..n on a row, n+1 past the last.
    std::int64_t m_position = 0;
    // The row count, once a fetch came back short; -1 until then.
    std::int64_t m_count = -1;
    // Where the server's cursor stands, in the same numbering; -1 when not known.
    std::int64_t m_serverPosition = 0;
    // The windows asked for ahead, in the order asked: their first rows and sizes.
    struct Ahead {
        std::int64_t first;
        int rows;
    };
    std::deque<Ahead> m_ahead;
    // The last fetch had to declare the query again: the program waits between steps.
    bool m_declaredAgain = false;
};

}  // namespace ado::postgres
