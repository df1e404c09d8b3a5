/*
 * Fills an SQLite file with generated movies unless a finished one is already in the folder.
 * EnsureMovieTable draws lengths, text and numbers from one TextMaker, whose generator state runs
 * on from row to row, and sends results of its SQLite calls through Check, which throws on
 * failure. The marker file is written last, so a folder without it counts as unfinished and is
 * rebuilt from nothing.
 */
#include "bench/store/MovieTable.h"

#include <sqlite3.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace bench {
namespace {

const char* const kNonAscii[] = {"\u00e9", "\u00fc", "\u00f1", "\u00df",
                                 "\u6620", "\u753b", "\u00f8", "\U0001F3AC"};

class TextMaker {
  public:
    // `share` of the characters, in percent, are non-ASCII.
    std::string Make(int characters, int share) {
        std::string text;
        // The length counts characters, not bytes: a non-ASCII one takes 2 to 4 bytes in UTF-8, so
        // the string may outgrow this reserve.
        text.reserve(static_cast<std::size_t>(characters) + 8);
        for (int i = 0; i < characters; ++i) {
            if (std::uniform_int_distribution(0, 99)(m_random) < share) {
                text += kNonAscii[std::uniform_int_distribution<std::size_t>(
                    0, std::size(kNonAscii) - 1)(m_random)];
            } else if (std::uniform_int_distribution(0, 6)(m_random) == 0) {
                text += ' ';
            } else {
                text += static_cast<char>('a' + std::uniform_int_distribution(0, 25)(m_random));
            }
        }
        return text;
    }
    int Between(int low, int high) { return std::uniform_int_distribution(low, high)(m_random); }
    int DescriptionLength() {
        // The gamma mean is 2 × 155 = 310; cutting the long tail at 1024 brings the average
        // slightly below that.
        const double length = std::gamma_distribution(2.0, 155.0)(m_random);
        return length > 1024.0 ? 1024 : static_cast<int>(length);
    }

  private:
    // The fixed seed makes a rebuilt table repeat the same movies with the same standard library.
    std::mt19937_64 m_random{20240601};
};

void Check(sqlite3* db, int result, const char* what) {
    if (result != SQLITE_OK && result != SQLITE_DONE) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

}  // namespace

void EnsureMovieTable(const std::filesystem::path& folder, int rows) {
    // The row count is not compared, so each size needs a folder of its own.
    const std::filesystem::path marker = folder / "complete";
    if (std::filesystem::exists(marker))
        return;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    sqlite3* db = nullptr;
    Check(db, sqlite3_open((folder / "test.db").c_str(), &db), "open");
    // BEGIN leaves a transaction open for all the inserts, until the COMMIT after the loop.
    Check(db,
          sqlite3_exec(db,
                       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                       "CREATE TABLE Video (sTitle nvarchar(255), sDesc ntext, nHour int, "
                       "nMinute int, fRating float); BEGIN",
                       nullptr, nullptr, nullptr),
          "create");
    sqlite3_stmt* insert = nullptr;
    Check(db,
          sqlite3_prepare_v2(db, "INSERT INTO Video VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr),
          "prepare");
    TextMaker maker;
    for (int i = 0; i < rows; ++i) {
        const std::string title = maker.Make(maker.Between(5, 60), 3);
        const std::string desc = maker.Make(maker.DescriptionLength(), 1);
        sqlite3_bind_text(insert, 1, title.data(), static_cast<int>(title.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, desc.data(), static_cast<int>(desc.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, maker.Between(0, 3));
        sqlite3_bind_int(insert, 4, maker.Between(0, 59));
        // Ratings run from 0 to 10 in halves: a draw of 7 gives 3.5.
        sqlite3_bind_double(insert, 5, maker.Between(0, 20) / 2.0);
        Check(db, sqlite3_step(insert), "insert");
        // A stepped statement must be reset before it takes new values.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    sqlite3_close(db);
    std::ofstream(marker) << rows << "\n";
}

}  // namespace bench
