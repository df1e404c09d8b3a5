/*
 * Decides what an incoming row means for the movie already stored under the same title and year,
 * and words the outcome. SameValues tells whether anything differs, Differences spells it out, and
 * Merged builds the record an update would store. The functions keep no state and change none of
 * their arguments.
 */
#include "transfer/Merge.h"

#include <cstdio>

namespace transfer {
namespace {
std::string Rows(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " row" : " rows");
}

// Both the comparison and the message go through this text, so SameValues is false exactly when
// Differences has something to say. %g keeps six significant digits: a float 7.3, which widens to
// 7.30000019, still reads "7.3".
std::string Rating(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string Length(const CMovieRecord& movie) {
    return std::to_string(movie.m_nHour) + " h " + std::to_string(movie.m_nMinute) + " min";
}
}  // namespace

std::string MergeCounts::Summary(bool dryRun) const {
    std::string text = Rows(added) + (dryRun ? " would be added, " : " added, ") +
                       std::to_string(already) + " already there, " + std::to_string(differs) +
                       " differ";
    // The updated rows are already counted in `differs`, so they appear in brackets and not as a
    // further total.
    if (updated > 0)
        text += " (" + std::to_string(updated) + (dryRun ? " would be updated)" : " updated)");
    return text + ", " + std::to_string(blank) + " blank, " + std::to_string(refused) + " refused";
}

CMovieRecord Merged(const CMovieRecord& row, const CMovieRecord& stored) {
    // Starting from the stored record keeps its title and description, whatever the row has there.
    CMovieRecord merged = stored;
    if (row.m_fRating != 0)
        merged.m_fRating = row.m_fRating;
    // Hours and minutes move as a pair: a row of 0 h 45 min over 2 h 10 min gives 0 h 45 min, not
    // 2 h 45 min.
    if (row.m_nHour != 0 || row.m_nMinute != 0) {
        merged.m_nHour = row.m_nHour;
        merged.m_nMinute = row.m_nMinute;
    }
    return merged;
}

bool SameValues(const CMovieRecord& a, const CMovieRecord& b) {
    return a.m_nHour == b.m_nHour && a.m_nMinute == b.m_nMinute &&
           Rating(a.m_fRating) == Rating(b.m_fRating);
}

std::string Differences(const CMovieRecord& row, const CMovieRecord& stored) {
    std::string text;
    if (Rating(row.m_fRating) != Rating(stored.m_fRating))
        text = "rating " + Rating(row.m_fRating) + " (the catalogue has " +
               Rating(stored.m_fRating) + ")";
    if (row.m_nHour != stored.m_nHour || row.m_nMinute != stored.m_nMinute) {
        text += (text.empty() ? "" : ", ") + Length(row) + " (the catalogue has " + Length(stored) +
                ")";
    }
    return text;
}

}  // namespace transfer
