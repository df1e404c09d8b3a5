#pragma once
// The CSV layouts import knows, told apart by their header: Quendrix's own
// (title,description,hours,minutes,rating), an IMDb ratings or list export, and a
// Letterboxd ratings, diary or watched export. Columns are found by name, so their order
// and extra columns do not matter.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/MovieRow.h"

namespace transfer {

class Layout {
  public:
    virtual ~Layout() = default;
    // "Quendrix CSV", "IMDb ratings", "Letterboxd".
    virtual const char* Name() const = 0;
    // Fills row.movie from the fields of one record, or row.refusal.
    virtual void Read(const std::vector<std::string>& fields, MovieRow& row) const = 0;
};

// The layout of this header, or null when it is none of them.
std::unique_ptr<Layout> LayoutFor(const std::vector<std::string>& header);

// What the refusal of an unknown header says, from what the header holds.
std::string UnknownHeaderMessage(const std::vector<std::string>& header);
// "import reads ..." : every format, for the refusal of a file of another.
std::string KnownFormats();

// Field parsing shared with the JSON reader; each answers false when the text is not one.
bool ParseWhole(std::string_view text, int& value);
bool ParseNumber(std::string_view text, double& value);

}  // namespace transfer
