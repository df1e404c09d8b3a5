/*
 * Walks the rows of a query through a cursor on the server, holding one window of rows and asking
 * for the next ones before they are needed. Next and Previous call Fetch only when the wanted row
 * lies outside the window; Fetch takes an answer asked for ahead, or moves the server's cursor and
 * fetches, and Adopt makes the result the new window. Rows count from 1, position 0 is before the
 * first, and m_count is negative until a short window shows where the rows end. m_serverPosition
 * tells where the server's cursor stands, -1 when unknown.
 */
#include "platform/ado/postgres/ServerCursor.h"

#include <map>
#include <optional>

#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/postgres/Errors.h"
#include "platform/ado/postgres/Values.h"

namespace ado::postgres {

// The first window is fetched here, so an error that shows only when the query runs reaches the
// caller at once. `rows` is set only on success; if Fetch fails, the destructor of the half-opened
// cursor cleans up.
HRESULT ServerCursor::Open(std::shared_ptr<Link> link, const std::string& query,
                           std::unique_ptr<Cursor>& rows) {
    std::string name;
    std::uint64_t transaction = 0;
    if (const HRESULT hr = link->OpenCursor(query, name, transaction); FAILED(hr))
        return hr;
    std::unique_ptr<ServerCursor> cursor(
        new ServerCursor(std::move(link), query, std::move(name), transaction));
    if (const HRESULT hr = cursor->Fetch(1, true); FAILED(hr))
        return hr;
    rows = std::move(cursor);
    return S_OK;
}

ServerCursor::ServerCursor(std::shared_ptr<Link> link, std::string query, std::string name,
                           std::uint64_t transaction)
    : m_link(std::move(link)),
      m_query(std::move(query)),
      m_name(std::move(name)),
      m_transaction(transaction) {}

// The answers go first: they are kept under this object's address, which stands for nobody once it
// is destroyed.
ServerCursor::~ServerCursor() {
    m_link->DropAnswer(this);
    m_link->CloseCursor(m_name, m_transaction);
}

// A parked cursor counts as alive, since its window can be read without the server. Otherwise
// Usable speaks first, so that a lost connection is reported as such and not as rows closed by a
// commit.
HRESULT ServerCursor::Alive() {
    if (m_link->Current(m_transaction) || m_link->Parked(m_transaction))
        return S_OK;
    if (const HRESULT hr = m_link->Usable(); FAILED(hr))
        return hr;
    return Record(ADO_E_OBJECTCLOSED, "these rows were closed when a later statement committed");
}

// Brings a parked cursor back by declaring its query again, which replaces m_name and
// m_transaction. The new cursor stands before row 1 while m_position is kept, so a Fetch from row
// 501 will first send MOVE ABSOLUTE 500. Windows asked for ahead belonged to the old cursor and
// are forgotten.
HRESULT ServerCursor::Reach() {
    if (!m_link->Parked(m_transaction))
        return Alive();
    if (const HRESULT hr = m_link->OpenCursor(m_query, m_name, m_transaction); FAILED(hr))
        return hr;
    m_serverPosition = 0;
    m_ahead.clear();
    m_declaredAgain = true;
    // The rows may have changed while the cursor was parked.
    m_count = -1;
    return S_OK;
}

void ServerCursor::AskAhead() {
    // Nothing is asked ahead once the end is known, nor right after the cursor was declared again.
    while (m_count < 0 && !m_declaredAgain && m_ahead.size() < kAheadWindows) {
        // Each request starts where the one before it ends: with rows 1 to 64 in the window and a
        // batch of 128, the first starts at 65 and the second at 193.
        const std::int64_t first = m_ahead.empty() ? m_windowFirst + m_windowRows
                                                   : m_ahead.back().first + m_ahead.back().rows;
        const std::string sql = "FETCH FORWARD " + std::to_string(m_batch) + " FROM " + m_name;
        // A failed send is no error here: the next Fetch that finds no answer asks in the ordinary
        // way.
        if (!m_link->SendOwn(sql, this))
            return;
        m_ahead.push_back(Ahead{first, m_batch});
        m_serverPosition = -1;
    }
}

HRESULT ServerCursor::Fetch(std::int64_t first, bool ahead) {
    // Must come before Reach, which sets the flag. The first fetch after a park thus runs with it
    // set, and a second one in the same transaction clears it and may read ahead again.
    if (m_link->Current(m_transaction))
        m_declaredAgain = false;
    if (const HRESULT hr = Reach(); FAILED(hr))
        return hr;
    // The windows asked for ahead come in the order asked: those before the one wanted
    // are passed over; those after it stay on their way.
    while (!m_ahead.empty()) {
        const Ahead asked = m_ahead.front();
        m_ahead.pop_front();
        Result answer;
        bool had = false;
        if (const HRESULT hr = m_link->TakeAnswer(this, answer, had); FAILED(hr)) {
            // The later ones ran in the transaction this failure aborted.
            m_ahead.clear();
            m_link->DropAnswer(this);
            m_serverPosition = -1;
            return hr;
        }
        // Another statement on the connection dropped the answers, so the rows are asked for again
        // below, starting with a MOVE.
        if (!had) {
            m_ahead.clear();
            m_serverPosition = -1;
            break;
        }
        const std::int64_t got = PQntuples(answer.get());
        // Only the first short answer gives the count. If 64 rows from 65 bring 10, m_count is 74;
        // the next answer, asked from 129, brings none and would wrongly make it 128.
        if (got < asked.rows && m_count < 0)
            m_count = asked.first - 1 + got;
        // Past the last row the server's cursor stands after it, however far it was asked.
        if (m_ahead.empty())
            m_serverPosition = got < asked.rows ? m_count + 1 : asked.first - 1 + got;
        // Only an exact match is used. Next asks for the row right after the window, which is
        // where the oldest request starts; a fetch for Previous usually passes over all the
        // answers and goes on to the MOVE below.
        if (first == asked.first) {
            Adopt(std::move(answer), first, asked.rows);
            if (ahead)
                AskAhead();
            return S_OK;
        }
    }
    std::string sql;
    // The MOVE is left out when the server's cursor already stands just before `first`. As `first`
    // is at least 1, an unknown position of -1 never matches and forces the MOVE.
    if (m_serverPosition != first - 1)
        sql = "MOVE ABSOLUTE " + std::to_string(first - 1) + " IN " + m_name + "; ";
    sql += "FETCH FORWARD " + std::to_string(m_batch) + " FROM " + m_name;
    Result result;
    if (const HRESULT hr = m_link->RunOwn(sql, result); FAILED(hr)) {
        // Where the server's cursor stands after a failure is unknown: move next time.
        m_serverPosition = -1;
        return hr;
    }
    const int asked = m_batch;
    const std::int64_t got = PQntuples(result.get());
    // A full answer leaves the server's cursor on the last row fetched, a short one after the last
    // row: 64 asked from row 1 leave it at 64 when all come, and at 11 when 10 come.
    m_serverPosition = got < asked ? first + got : first - 1 + got;
    Adopt(std::move(result), first, asked);
    if (ahead)
        AskAhead();
    return S_OK;
}

// Takes over `result` as the window and steers m_batch towards windows of about kWindowBytes. It
// doubles only if twice the bytes would still fit and halves when over the limit: for a limit of
// 100, a window of 40 doubles the batch, 70 keeps it and 120 halves it. `asked` is the size
// requested, needed to tell a short window from a full one.
void ServerCursor::Adopt(Result result, std::int64_t first, int asked) {
    const std::int64_t got = PQntuples(result.get());
    const auto bytes = static_cast<std::int64_t>(PQresultMemorySize(result.get()));
    m_kinds = ColumnKinds(result.get());
    m_columns = static_cast<int>(m_kinds.size());
    m_window = std::move(result);
    m_windowFirst = first;
    m_windowRows = got;
    if (got < asked)
        m_count = first - 1 + got;
    // A cursor just declared again gets a lower ceiling, and a batch that grew beyond it is cut at
    // once.
    const int largest = m_declaredAgain ? kLargestWindowAfterWaits : kLargestWindow;
    if (m_batch > largest)
        m_batch = largest;
    else if (bytes * 2 < kWindowBytes && m_batch < largest)
        m_batch *= 2;
    else if (bytes > kWindowBytes && m_batch > 1)
        m_batch /= 2;
}

HRESULT ServerCursor::Next(bool& onRow) {
    onRow = false;
    if (const HRESULT hr = Alive(); FAILED(hr))
        return hr;
    // Already past the last row: the position stays at m_count + 1, so that one Previous leads
    // back to the last row however often Next was called.
    if (m_count >= 0 && m_position > m_count)
        return S_OK;
    const std::int64_t wanted = m_position + 1;
    // No request goes out for a row known not to exist: with m_count 3, stepping from 3 to 4 only
    // changes the position. A failed Fetch returns before m_position changes, so the cursor stays
    // where it was.
    if (!InWindow(wanted) && !(m_count >= 0 && wanted > m_count)) {
        if (const HRESULT hr = Fetch(wanted, true); FAILED(hr))
            return hr;
    }
    m_position = wanted;
    onRow = InWindow(wanted);
    // Done once every kReadAheadRows rows, counted from the start of the window, rather than on
    // every step.
    if (!m_ahead.empty() && (wanted - m_windowFirst) % kReadAheadRows == 0)
        m_link->ReadAhead();
    return S_OK;
}

HRESULT ServerCursor::Previous(bool& onRow) {
    onRow = false;
    if (const HRESULT hr = Alive(); FAILED(hr))
        return hr;
    if (m_position == 0)
        return S_OK;
    const std::int64_t wanted = m_position - 1;
    if (wanted > 0 && !InWindow(wanted)) {
        // The window is placed to end at the wanted row, so further steps back stay inside it: row
        // 200 with a batch of 64 fetches 137 to 200. Near the start it is moved up to row 1, which
        // still covers the wanted row.
        const std::int64_t first = wanted - m_batch + 1;
        if (const HRESULT hr = Fetch(first > 1 ? first : 1, false); FAILED(hr))
            return hr;
    }
    m_position = wanted;
    onRow = wanted > 0 && InWindow(wanted);
    return S_OK;
}

HRESULT ServerCursor::Column(int index, VARIANT* value) {
    // Read for every value of every row: the checks come first, all in one test.
    const bool readable = value != nullptr && index >= 0 && index < m_columns && m_position != 0 &&
                          InWindow(m_position) &&
                          (m_link->Current(m_transaction) || m_link->Parked(m_transaction));
    if (!readable)
        return Unreadable(index, value);
    return ReadValue(m_window.get(), static_cast<int>(m_position - m_windowFirst), index,
                     m_kinds[static_cast<std::size_t>(index)], value);
}

// Repeats the checks of Column one by one to find which failed, in a fixed order: null pointer,
// column index, current row, then the state of the connection. Should all of them pass now, the
// value is read after all.
HRESULT ServerCursor::Unreadable(int index, VARIANT* value) {
    if (value == nullptr)
        return E_POINTER;
    if (index < 0 || index >= m_columns)
        return Record(ADO_E_ITEMNOTFOUND, "no column " + std::to_string(index));
    if (!InWindow(m_position) || m_position == 0)
        return Record(ADO_E_NOCURRENTRECORD, "there is no current row");
    if (const HRESULT hr = Alive(); FAILED(hr))
        return hr;
    return ReadValue(m_window.get(), static_cast<int>(m_position - m_windowFirst), index,
                     m_kinds[static_cast<std::size_t>(index)], value);
}

// The row is found again by the text of every value read (each column cast to text, as the
// session printed it), and one row that still holds them all is deleted by its ctid: rows
// equal in every column are the same data, so which of them goes makes no difference.
HRESULT ServerCursor::DeleteCurrent() {
    if (m_position == 0 || !InWindow(m_position))
        return Record(ADO_E_NOCURRENTRECORD, "there is no current row");
    if (const HRESULT hr = Alive(); FAILED(hr))
        return hr;
    const PGresult* window = m_window.get();
    const int row = static_cast<int>(m_position - m_windowFirst);
    // The first column names the table; libpq gives InvalidOid for a column that is not a plain
    // table column, such as an expression.
    const Oid table = m_columns > 0 ? PQftable(window, 0) : InvalidOid;
    if (table == InvalidOid)
        return E_NOTIMPL;
    std::vector<int> attributes;
    std::vector<std::optional<std::string>> values;
    for (int i = 0; i < m_columns; ++i) {
        // Each column must come straight from that same table and be an ordinary one (number above
        // 0), or its value could not be compared with a row there. Joins and computed columns
        // therefore end in E_NOTIMPL, before anything is sent.
        if (PQftable(window, i) != table || PQftablecol(window, i) <= 0)
            return E_NOTIMPL;
        attributes.push_back(PQftablecol(window, i));
        if (PQgetisnull(window, row, i))
            values.emplace_back();
        else
            values.emplace_back(std::string(PQgetvalue(window, row, i),
                                            static_cast<std::size_t>(PQgetlength(window, row, i))));
    }
    // A change ends the read transaction first, as any other statement does.
    if (const HRESULT hr = m_link->EndReads(); FAILED(hr))
        return hr;
    const std::string oid = std::to_string(table);
    Result names;
    // The names are looked up by number, because the result may carry aliases. The server returns
    // them already quoted where needed, so they can go into the DELETE as they are.
    if (const HRESULT hr =
            m_link->RunOwn("SELECT " + oid +
                               "::regclass::text, attnum, quote_ident(attname) FROM pg_attribute "
                               "WHERE attrelid = " +
                               oid + " AND attnum > 0 AND NOT attisdropped",
                           names);
        FAILED(hr)) {
        return hr;
    }
    std::map<int, std::string> columns;
    for (int i = 0; i < PQntuples(names.get()); ++i)
        columns[std::stoi(PQgetvalue(names.get(), i, 1))] = PQgetvalue(names.get(), i, 2);
    if (PQntuples(names.get()) == 0)
        return Record(DB_E_NOTABLE, "the table of these rows is gone");
    const std::string name = PQgetvalue(names.get(), 0, 0);
    std::string match;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const auto column = columns.find(attributes[i]);
        if (column == columns.end())
            return Record(DB_E_DELETEDROW, "a column of these rows is gone from the table");
        // Columns id and name give "id::text IS NOT DISTINCT FROM $1 AND name::text IS NOT
        // DISTINCT FROM $2". Unlike `=`, this comparison also finds a NULL again.
        match += (i == 0 ? "" : " AND ") + column->second + "::text IS NOT DISTINCT FROM $" +
                 std::to_string(i + 1);
    }
    std::vector<const char*> parameters;
    parameters.reserve(values.size());
    // The pointers lead into `values`, which must stay unchanged until RunOwnWith returns.
    for (const std::optional<std::string>& value : values)
        parameters.push_back(value ? value->c_str() : nullptr);
    Result done;
    if (const HRESULT hr =
            m_link->RunOwnWith("DELETE FROM " + name + " WHERE ctid = (SELECT ctid FROM " + name +
                                   " WHERE " + match + " LIMIT 1)",
                               parameters, done);
        FAILED(hr)) {
        return hr;
    }
    // When no row matches, the inner SELECT yields NULL, `ctid = NULL` holds for no row, and the
    // count is "0".
    if (std::string_view(PQcmdTuples(done.get())) != "1") {
        return Record(DB_E_DELETEDROW,
                      "the row is no longer in the table as it was read (changed or deleted "
                      "meanwhile)");
    }
    return S_OK;
}

}  // namespace ado::postgres
