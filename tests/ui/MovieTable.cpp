/*
 * Gives tests their own SQLite connection to the Video table, opened in the constructor and closed
 * in the destructor. Reset brings the table to a known content, Rows turns it back into Movie
 * values, and Exec runs any other SQL a test needs, such as dropping the table or adding a
 * trigger. SQL errors in Exec and failed inserts in Reset are thrown as runtime_error.
 */
#include "tests/ui/MovieTable.h"

#include <ostream>
#include <stdexcept>

#include <sqlite3.h>

namespace testing_support {

std::ostream& operator<<(std::ostream& out, const Movie& movie) {
    return out << "{\"" << movie.title << "\", \"" << movie.desc << "\", " << movie.hour << ", "
               << movie.minute << ", " << movie.rating << "}";
}

MovieTable::MovieTable(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file.string());
    // Another connection may hold a lock, so a statement retries for up to 5000 ms before it
    // reports busy.
    sqlite3_busy_timeout(m_db, 5000);
}

MovieTable::~MovieTable() {
    sqlite3_close(m_db);
}

void MovieTable::Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before it is freed.
        std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(sql + ": " + text);
    }
}

void MovieTable::Reset(const std::vector<Movie>& movies) {
    Exec(
        "CREATE TABLE IF NOT EXISTS Video (sTitle nvarchar(255), sDesc ntext, nHour int, "
        "nMinute int, fRating float)");
    // A test may have left this trigger behind, and it would abort the inserts below.
    Exec("DROP TRIGGER IF EXISTS refuse_insert");
    Exec("DELETE FROM Video");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(m_db, "INSERT INTO Video VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (const Movie& movie : movies) {
        // Parameters count from 1. Binding lets a title such as It's through without escaping.
        sqlite3_bind_text(insert, 1, movie.title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, movie.desc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, movie.hour);
        sqlite3_bind_int(insert, 4, movie.minute);
        sqlite3_bind_double(insert, 5, movie.rating);
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
}

std::vector<Movie> MovieTable::Rows() {
    std::vector<Movie> rows;
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT sTitle, sDesc, nHour, nMinute, fRating FROM Video", -1, &query,
                       nullptr);
    while (sqlite3_step(query) == SQLITE_ROW) {
        auto text = [&](int column) {
            // A NULL column yields a null pointer, which is read as empty text.
            const unsigned char* value = sqlite3_column_text(query, column);
            return std::string(value ? reinterpret_cast<const char*>(value) : "");
        };
        rows.push_back({text(0), text(1), sqlite3_column_int(query, 2),
                        sqlite3_column_int(query, 3), sqlite3_column_double(query, 4)});
    }
    sqlite3_finalize(query);
    return rows;
}

bool MovieTable::HasTable() {
    sqlite3_stmt* query = nullptr;
    // Asks the schema, so it works without the table and does not create it.
    sqlite3_prepare_v2(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'Video'",
                       -1, &query, nullptr);
    const bool found = sqlite3_step(query) == SQLITE_ROW;
    sqlite3_finalize(query);
    return found;
}

}  // namespace testing_support
