// The reference loops on libsqlite3 alone, each run in a process of its own so its memory
// is its own:  store_bench_plain list|position|overview DIR ROWS  prints
// "SECONDS COUNT PRIVATE_KIB".
//   list      every column of every row, as wide text and numbers;
//   position  stepping onto row ROWS-1;
//   overview  the two columns a list shows, title and rating as "%.2f" text, kept in a
//             std::vector<std::string> pair.

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/store/PrivateMemory.h"
#include "platform/text/Utf8.h"

namespace {

// Wide text as a careful plain loop makes it: ASCII widened directly, the rest decoded.
void Widen(const unsigned char* bytes, int size, std::wstring& out) {
    const std::string_view text(reinterpret_cast<const char*>(bytes),
                                size > 0 ? static_cast<std::size_t>(size) : 0);
    bool ascii = true;
    for (char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        out.assign(text.begin(), text.end());
    } else {
        out = text::FromUtf8(text);
    }
}

// Keeps the reads from being optimised away.
volatile std::size_t g_sink = 0;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    const std::string file = std::string(argv[2]) + "/test.db";
    const long rows = std::atol(argv[3]);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;

    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM Video", -1, &select, nullptr) != SQLITE_OK)
        return 1;
    long count = 0;
    std::vector<std::string> titles, ratings;
    if (mode == "overview") {
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto* title = sqlite3_column_text(select, 0);
            titles.emplace_back(title ? reinterpret_cast<const char*>(title) : "",
                                static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
            char text[32];
            const auto end =
                std::to_chars(text, text + sizeof text, sqlite3_column_double(select, 4),
                              std::chars_format::fixed, 2)
                    .ptr;
            ratings.emplace_back(text, end);
            ++count;
        }
    } else if (mode == "list") {
        std::wstring title, desc;
        int hour = 0, minute = 0;
        float rating = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            Widen(sqlite3_column_text(select, 0), sqlite3_column_bytes(select, 0), title);
            Widen(sqlite3_column_text(select, 1), sqlite3_column_bytes(select, 1), desc);
            hour = sqlite3_column_int(select, 2);
            minute = sqlite3_column_int(select, 3);
            rating = static_cast<float>(sqlite3_column_double(select, 4));
            g_sink = g_sink + title.size() + desc.size() + static_cast<std::size_t>(hour + minute) +
                     static_cast<std::size_t>(rating);
            ++count;
        }
    } else {
        // Onto row `rows`-1: one step onto the first row, then one per row.
        while (count < rows && sqlite3_step(select) == SQLITE_ROW)
            ++count;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long privateKiB = bench::PrivateKiB();
    g_sink = g_sink + titles.size() + ratings.size();
    sqlite3_finalize(select);
    sqlite3_close(db);
    std::printf("%.6f %ld %ld\n", seconds, count, privateKiB);
    return 0;
}
