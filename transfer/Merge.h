#pragma once
// Which movies an import or a copy already finds in the catalogue. A movie is the same
// movie when its title and its year agree: the year is how import starts a description
// ("1996. Crime. Directed by ..."); without one, the whole description stands in for it.
// So a second import of a file adds nothing, a diary's rewatches are one film, and the
// older and newer IMDb layouts of one film (other genres or directors) are one movie.

#include <cstdint>
#include <string>

#include "store/Record.h"

namespace transfer {

// What a merging run counts, and how the summary line says it.
struct MergeCounts {
    std::uint64_t added = 0;
    std::uint64_t already = 0;  // the same movie with the same values
    std::uint64_t differs = 0;  // the same movie with another running time or rating
    std::uint64_t updated = 0;  // of those, changed to the row's values (--update)
    std::uint64_t blank = 0;
    std::uint64_t refused = 0;
    // "3 rows added, 2 already there, 1 differs (1 updated), 0 blank, 0 refused"
    std::string Summary(bool dryRun) const;
};

// `stored` with what `row` says of it: its rating unless it has none (0), its running time
// unless it has none (0 h 0 min). A Letterboxd row (no running time) then keeps the
// running time an IMDb row gave the movie, and an unrated rewatch keeps the rating.
CMovieRecord Merged(const CMovieRecord& row, const CMovieRecord& stored);
// Same running time and rating, as the catalogue stores them.
bool SameValues(const CMovieRecord& a, const CMovieRecord& b);
// "rating 8 (the catalogue has 7), 1 h 38 min (the catalogue has 1 h 40 min)"
std::string Differences(const CMovieRecord& row, const CMovieRecord& stored);

}  // namespace transfer
