#pragma once
// Quendrix JSON: an array of objects with the keys title, description, hours, minutes
// and rating. The reader is nlohmann-json's event (SAX) parser over the text as it
// streams in, so no document is ever built; the writer writes one object per line.

#include <cstdio>
#include <string>

#include "store/Record.h"
#include "transfer/MovieRow.h"
#include "transfer/TextInput.h"

namespace transfer {

// Reads the whole input, calling `sink` for each object of the array. Throws Refusal
// when the text is not JSON or not an array of objects.
void ReadJson(TextInput& input, const RowSink& sink);

class JsonWriter {
  public:
    explicit JsonWriter(std::FILE* out) : m_out(out) {}
    void Begin();
    void Write(const CMovieRecord& movie);
    void End();

  private:
    std::FILE* m_out;
    bool m_first = true;
    std::string m_line;
};

}  // namespace transfer
