/*
 * Holds one SQLite connection for the object's life and works through it in two ways: whole SQL
 * texts run through Exec, and prepared statements are stepped row by row and finalized when their
 * scope ends. Reset and Add make sure the table exists, then run Insert inside one transaction, so
 * another connection sees the new rows together at COMMIT. Failures to open, prepare, execute,
 * insert or read rows are thrown as std::runtime_error.
 */
#include "tests/support/MovieFile.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace movie_file {
namespace {
// The table as the store creates it.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS Video (sTitle nvarchar(255), sDesc ntext, nHour int, "
    "nMinute int, fRating float)";

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    // On an error SQLite leaves raw null, so there is nothing to finalize before the throw.
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db));
    return Statement(raw, &sqlite3_finalize);
}

std::string Text(sqlite3_stmt* statement, int column) {
    // SQL NULL comes back as a null pointer and is turned into "". The text is copied because
    // SQLite's pointer dies at the next step or finalize.
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}
}  // namespace

std::ostream& operator<<(std::ostream& out, const Movie& movie) {
    return out << "{\"" << movie.title << "\", \"" << movie.desc << "\", " << movie.hour << ", "
               << movie.minute << ", " << movie.rating << "}";
}

std::string Describe(const std::vector<Movie>& movies) {
    std::string all;
    for (const Movie& movie : movies)
        all += (all.empty() ? "" : ", ") + movie.title;
    return "[" + all + "]";
}

MovieFile::MovieFile(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    // A failed open can still leave a handle, and the destructor does not run when the constructor
    // throws, so it is closed here.
    if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK) {
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open " + file.string());
    }
    // The store may be writing at the same moment.
    sqlite3_busy_timeout(m_db, 5000);
}

MovieFile::~MovieFile() {
    // sqlite3_close refuses while statements are open; the ones made here are locals, finalized
    // before their method returns.
    sqlite3_close(m_db);
}

void MovieFile::Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it.
        const std::string text = error != nullptr ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw std::runtime_error(sql + ": " + text);
    }
}

void MovieFile::Reset(const std::vector<Movie>& movies) {
    Exec(kCreateTable);
    Exec("BEGIN");
    std::vector<std::string> triggers;
    {
        // The names are collected and the query finalized at the end of this block, so no trigger
        // is dropped while the schema is still being read.
        Statement query = Prepare(
            m_db, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'Video'");
        while (sqlite3_step(query.get()) == SQLITE_ROW)
            triggers.push_back(Text(query.get(), 0));
    }
    for (const std::string& trigger : triggers)
        Exec("DROP TRIGGER \"" + trigger + "\"");
    // Deleting comes after the drops, so that no old trigger fires on the DELETE or on the
    // inserts.
    Exec("DELETE FROM Video");
    Insert(movies);
    Exec("COMMIT");
}

void MovieFile::Add(const std::vector<Movie>& movies) {
    Exec(kCreateTable);
    Exec("BEGIN");
    Insert(movies);
    Exec("COMMIT");
}

void MovieFile::Insert(const std::vector<Movie>& movies) {
    // The table must exist by now, or preparing fails. The five values follow the column order of
    // kCreateTable.
    Statement insert = Prepare(m_db, "INSERT INTO Video VALUES (?, ?, ?, ?, ?)");
    for (const Movie& movie : movies) {
        sqlite3_bind_text(insert.get(), 1, movie.title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.get(), 2, movie.desc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert.get(), 3, movie.hour);
        sqlite3_bind_int(insert.get(), 4, movie.minute);
        sqlite3_bind_double(insert.get(), 5, movie.rating);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        // A stepped statement must be reset before it can be bound again for the next movie.
        sqlite3_reset(insert.get());
    }
}

std::vector<Movie> MovieFile::Rows() {
    Statement query = Prepare(m_db, "SELECT sTitle, sDesc, nHour, nMinute, fRating FROM Video");
    std::vector<Movie> rows;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(query.get())) == SQLITE_ROW) {
        rows.push_back({Text(query.get(), 0), Text(query.get(), 1),
                        sqlite3_column_int(query.get(), 2), sqlite3_column_int(query.get(), 3),
                        sqlite3_column_double(query.get(), 4)});
    }
    // The loop ends on any code but SQLITE_ROW; SQLITE_DONE alone means that the whole table was
    // read.
    if (result != SQLITE_DONE)
        throw std::runtime_error(std::string("reading the table: ") + sqlite3_errmsg(m_db));
    return rows;
}

bool MovieFile::HasTable() {
    Statement query =
        Prepare(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'Video'");
    return sqlite3_step(query.get()) == SQLITE_ROW;
}

std::string MovieFile::IntegrityCheck() {
    Statement check = Prepare(m_db, "PRAGMA integrity_check");
    std::string all;
    while (sqlite3_step(check.get()) == SQLITE_ROW)
        all += (all.empty() ? "" : "; ") + Text(check.get(), 0);
    return all;
}

}  // namespace movie_file
