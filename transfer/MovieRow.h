#pragma once
// One row of a file as a movie to add, or the reason it cannot be one. Readers hand rows
// to a sink one at a time, so no file is ever held whole.

#include <functional>
#include <string>

#include "store/Record.h"

namespace transfer {

struct MovieRow {
    long line = 0;        // where the row starts in its file (1 is the first line)
    CMovieRecord movie;   // all five members set when `refusal` is empty
    std::string refusal;  // why the row is not a movie ("hours 'x' is not a whole number")
    bool blank = false;   // every field empty (a spreadsheet's padding): no movie, no refusal
};

using RowSink = std::function<void(MovieRow&)>;

}  // namespace transfer
