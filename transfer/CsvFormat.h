#pragma once
// CSV as RFC 4180 has it, through libcsv: the reader hands on one movie per record,
// reading the text line by line so every row knows its line; the writer writes
// Quendrix CSV (the header, then each text quoted, numbers bare, CRLF line ends).

#include <cstdio>

#include "store/Record.h"
#include "transfer/MovieRow.h"
#include "transfer/TextInput.h"

namespace transfer {

// Reads the whole input, calling `sink` for each row after the header. Throws Refusal
// for malformed CSV or an unknown header.
void ReadCsv(TextInput& input, const RowSink& sink);

class CsvWriter {
  public:
    explicit CsvWriter(std::FILE* out) : m_out(out) {}
    void Begin();
    void Write(const CMovieRecord& movie);
    void End() {}

  private:
    void Quoted(std::string_view text);

    std::FILE* m_out;
    std::string m_line;
    std::string m_quoted;
};

}  // namespace transfer
