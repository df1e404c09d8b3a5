// The import readers (CSV through libcsv, JSON through nlohmann-json's event parser) on
// any bytes: they refuse or hand on rows, never crash; rows come in file order; and
// every movie they read that keeps the Add Movie page's rules is read back the same
// after the writer of its format wrote it.
//
// The first byte picks the reader (bit 0: JSON) and the encoding (bit 1: Windows-1252).

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Utf8.h"
#include "store/MovieRules.h"
#include "tests/fuzz/FuzzCheck.h"
#include "transfer/CsvFormat.h"
#include "transfer/JsonFormat.h"
#include "transfer/Refusal.h"
#include "transfer/TextInput.h"

namespace {
using fuzz::Escaped;
using fuzz::Require;

struct Read {
    bool refused = false;
    std::string why;
    std::vector<transfer::MovieRow> rows;
};

Read ReadBytes(std::string_view bytes, bool json, const std::string& encoding) {
    Read read;
    const int fd = ::memfd_create("fuzz", 0);
    if (fd < 0)
        return read;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    try {
        transfer::TextInput input(fd, "fuzz", encoding);
        const transfer::RowSink sink = [&read](transfer::MovieRow& row) {
            read.rows.push_back(row);
        };
        if (json)
            transfer::ReadJson(input, sink);
        else
            transfer::ReadCsv(input, sink);
    } catch (const transfer::Refusal& refusal) {
        read.refused = true;
        read.why = refusal.what();
    }
    ::close(fd);
    return read;
}

template <typename Writer>
std::string Write(const std::vector<CMovieRecord>& movies) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&buffer, &size);
    Writer writer(out);
    writer.Begin();
    for (const CMovieRecord& movie : movies)
        writer.Write(movie);
    writer.End();
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::string Show(const CMovieRecord& movie) {
    return Escaped(movie.m_strTitle.View()) + " | " + Escaped(movie.m_strDesc.View()) + " | " +
           std::to_string(movie.m_nHour) + " | " + std::to_string(movie.m_nMinute) + " | " +
           std::to_string(movie.m_fRating);
}

// A rating is kept as the store writes it (%g, six significant digits), so a rating with
// more digits reads back as the store would keep it.
bool SameRating(float a, float b) {
    char x[32], y[32];
    std::snprintf(x, sizeof x, "%g", static_cast<double>(a));
    std::snprintf(y, sizeof y, "%g", static_cast<double>(b));
    return std::string_view(x) == std::string_view(y);
}

bool Same(const CMovieRecord& a, const CMovieRecord& b) {
    return a.m_strTitle == b.m_strTitle && a.m_strDesc == b.m_strDesc && a.m_nHour == b.m_nHour &&
           a.m_nMinute == b.m_nMinute && SameRating(a.m_fRating, b.m_fRating);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool json = (data[0] & 1) != 0;
    const std::string encoding = (data[0] & 2) != 0 ? "WINDOWS-1252" : "";
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const Read read = ReadBytes(bytes, json, encoding);

    std::vector<CMovieRecord> kept;
    long line = 1;
    for (const transfer::MovieRow& row : read.rows) {
        Require(row.line >= line, "rows come in file order", [&] {
            return "input: " + Escaped(bytes) + "\nline " + std::to_string(row.line) + " after " +
                   std::to_string(line);
        });
        line = row.line;
        if (row.refusal.empty() && store::BrokenRule(row.movie).empty())
            kept.push_back(row.movie);
    }
    if (read.refused || kept.empty())
        return 0;

    // What the writers make of the movies, each reader reads back the same.
    for (const bool asJson : {false, true}) {
        const std::string written =
            asJson ? Write<transfer::JsonWriter>(kept) : Write<transfer::CsvWriter>(kept);
        const Read again = ReadBytes(written, asJson, "");
        Require(
            !again.refused && again.rows.size() == kept.size(), "written movies read back", [&] {
                return "input: " + Escaped(bytes) + "\nwritten: " + Escaped(written) +
                       "\nrefused: " + again.why + "\nrows: " + std::to_string(again.rows.size()) +
                       " of " + std::to_string(kept.size());
            });
        for (std::size_t i = 0; i < kept.size(); ++i) {
            Require(again.rows[i].refusal.empty() && Same(again.rows[i].movie, kept[i]),
                    "a written movie reads back the same", [&] {
                        return "written: " + Escaped(written) + "\nmovie:  " + Show(kept[i]) +
                               "\nread:   " + Show(again.rows[i].movie) +
                               "\nrefusal: " + again.rows[i].refusal;
                    });
        }
    }
    return 0;
}
