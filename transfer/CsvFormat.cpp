/*
 * Parses CSV text into movie rows and writes movies back as CSV, both through the function table
 * that Csv() returns. Reader cuts the input into pieces that end at newlines and feeds them to
 * libcsv, whose callbacks OnField and OnRecord gather finished records in a Collected. After each
 * piece Deliver empties that store: the first record chooses the layout, and later ones become a
 * MovieRow for the sink. CsvWriter builds each line in memory and needs Begin before the first
 * Write.
 */
#include "transfer/CsvFormat.h"

#include <algorithm>

#include <csv.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/Utf8.h"
#include "transfer/CsvLibrary.h"
#include "transfer/Refusal.h"
#include "transfer/SiteLayouts.h"

namespace transfer {
namespace {
// libcsv's own name for "between records" (its ROW_NOT_BEGUN state).
constexpr int kBetweenRecords = 0;

struct Record {
    long line = 0;
    std::vector<std::string> fields;
};

// The strings of fields and records are kept from row to row and overwritten, so a row
// of the usual width allocates nothing.
struct Collected {
    long recordStart = 1;
    std::vector<std::string> fields;
    std::size_t used = 0;  // of fields, by the record at hand
    std::vector<Record> records;
    std::size_t ready = 0;  // of records, waiting to be delivered
};

// Called by libcsv at the end of a field. A null text becomes an empty string, since assign and
// emplace_back need a real pointer even for length 0.
void OnField(void* text, std::size_t length, void* data) {
    auto* collected = static_cast<Collected*>(data);
    const char* bytes = text != nullptr ? static_cast<const char*>(text) : "";
    if (collected->used < collected->fields.size())
        collected->fields[collected->used].assign(bytes, length);
    else
        collected->fields.emplace_back(bytes, length);
    ++collected->used;
}

void OnRecord(int, void* data) {
    auto* collected = static_cast<Collected*>(data);
    // Drops strings left from a wider record: three fields written over an old row of five leave
    // used at 3, and the two stale ones go.
    collected->fields.resize(collected->used);
    if (collected->ready == collected->records.size())
        collected->records.emplace_back();
    Record& record = collected->records[collected->ready++];
    record.line = collected->recordStart;
    // The swap gives the record its fields and takes back the strings of a record already
    // delivered, for the next row to overwrite.
    record.fields.swap(collected->fields);
    collected->used = 0;
}

// Spaces around an unquoted field belong to it: a title may start or end with one.
int NoSpace(unsigned char) {
    return 0;
}

struct ParserFree {
    void operator()(csv_parser* parser) const { Csv().free(parser); }
};

class Reader {
  public:
    Reader(TextInput& input, const RowSink& sink) : m_input(input), m_sink(sink) {
        if (m_csv.init(&m_parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
            throw Refusal(input.Name() + ": out of memory");
        // Taken over only after init has succeeded, so csv_free does not run on a parser that was
        // never set up.
        m_owner.reset(&m_parser);
        m_csv.setSpaceFunc(&m_parser, NoSpace);
    }

    void Run() {
        for (std::string_view text = m_input.Read(); !text.empty(); text = m_input.Read()) {
            if (!m_sniffed)
                Sniff(text);
            // One piece per newline keeps m_line exact. The last piece of a read may lack its
            // newline; the line then goes on in the next read and is not counted yet.
            while (!text.empty()) {
                const std::size_t newline = text.find('\n');
                const std::size_t length =
                    newline == std::string_view::npos ? text.size() : newline + 1;
                Feed(text.substr(0, length));
                if (newline != std::string_view::npos)
                    ++m_line;
                text.remove_prefix(length);
                Deliver();
            }
        }
        // Closes a last record that has no line end, which is why Deliver runs once more. With
        // CSV_STRICT_FINI it fails when the text stops inside quotes, and recordStart names the
        // line where that record began.
        if (m_csv.fini(&m_parser, OnField, OnRecord, &m_collected) != 0) {
            throw Refusal(m_input.Name() + ":" + std::to_string(m_collected.recordStart) +
                          ": a quoted field is never closed (its closing quote is missing)");
        }
        Deliver();
        if (!m_layout)
            throw Refusal(m_input.Name() + ": the file is empty: it has not even a header");
    }

  private:
    // XML and JSON would fail as malformed CSV on their first quote; they are refused as
    // what they are.
    void Sniff(std::string_view text) {
        const std::size_t start = text.find_first_not_of(" \t\r\n");
        // Text of nothing but white space decides nothing, so the next read is examined too.
        if (start == std::string_view::npos)
            return;
        m_sniffed = true;
        const char lead = text[start];
        if (lead == '<' || lead == '{' || lead == '[') {
            // With no line end, end is npos; the length is then still larger than the rest, and
            // substr cuts it at the end of the text.
            const std::size_t end = text.find_first_of("\r\n", start);
            throw Refusal(m_input.Name() + ":1: " +
                          UnknownHeaderMessage({std::string(text.substr(start, end - start))}));
        }
    }

    void Feed(std::string_view piece) {
        if (m_parser.pstate == kBetweenRecords)
            m_collected.recordStart = m_line;
        const std::size_t parsed =
            m_csv.parse(&m_parser, piece.data(), piece.size(), OnField, OnRecord, &m_collected);
        // libcsv stops early on an error, so a short count is the sign of failure.
        if (parsed != piece.size()) {
            if (m_csv.error(&m_parser) == CSV_ENOMEM)
                throw Refusal(m_input.Name() + ":" + std::to_string(m_line) + ": out of memory");
            throw Refusal(m_input.Name() + ":" + std::to_string(m_line) +
                          ": malformed CSV: a quote inside an unquoted field, or text after a "
                          "closing quote (a field with quotes in it is quoted whole, each "
                          "quote doubled)");
        }
    }

    // Runs after parse has returned, so what the sink throws does not unwind through libcsv's C
    // code. One piece can hold several records, because libcsv also ends a row at a lone CR.
    void Deliver() {
        const std::size_t ready = m_collected.ready;
        m_collected.ready = 0;
        for (std::size_t next = 0; next < ready; ++next) {
            const Record& record = m_collected.records[next];
            if (!m_layout) {
                m_layout = LayoutFor(record.fields);
                if (!m_layout) {
                    throw Refusal(m_input.Name() + ":" + std::to_string(record.line) + ": " +
                                  UnknownHeaderMessage(record.fields));
                }
                continue;
            }
            MovieRow row;
            row.line = record.line;
            row.blank = std::all_of(record.fields.begin(), record.fields.end(),
                                    [](const std::string& field) { return field.empty(); });
            if (!row.blank)
                m_layout->Read(record.fields, row);
            m_sink(row);
        }
    }

    const CsvLibrary& m_csv = Csv();
    TextInput& m_input;
    const RowSink& m_sink;
    csv_parser m_parser{};
    // Declared after m_parser, so it is destroyed first and frees the parser's buffers while the
    // parser still exists.
    std::unique_ptr<csv_parser, ParserFree> m_owner;
    Collected m_collected;
    std::unique_ptr<Layout> m_layout;
    bool m_sniffed = false;
    long m_line = 1;
};
}  // namespace

void ReadCsv(TextInput& input, const RowSink& sink) {
    Reader reader(input, sink);
    reader.Run();
}

void CsvWriter::Begin() {
    Csv();  // a library that cannot be opened refuses the export before a byte is written
    std::fputs("title,description,hours,minutes,rating\r\n", m_out);
}

void CsvWriter::Quoted(std::string_view text) {
    // The worst case is a text of quotes alone: each is doubled, and two more enclose it. For say
    // "hi", 8 bytes, that reserves 18, of which 12 are used; only those are appended.
    m_quoted.resize(text.size() * 2 + 2);
    const std::size_t length =
        Csv().write(m_quoted.data(), m_quoted.size(), text.data(), text.size());
    m_line.append(m_quoted, 0, length);
}

void CsvWriter::Write(const CMovieRecord& movie) {
    m_line.clear();
    Quoted(text::ToUtf8(movie.m_strTitle.View()));
    m_line += ',';
    Quoted(text::ToUtf8(movie.m_strDesc.View()));
    char numbers[96];
    const int length = std::snprintf(numbers, sizeof numbers, ",%d,%d,%g\r\n", movie.m_nHour,
                                     movie.m_nMinute, static_cast<double>(movie.m_fRating));
    m_line.append(numbers, static_cast<std::size_t>(length));
    // The result is not looked at here: a failed write stays set on the stream, where WriteAll
    // asks ferror after each row.
    std::fwrite(m_line.data(), 1, m_line.size(), m_out);
}

}  // namespace transfer
