#include "transfer/Merge.h"

#include <cstdio>

#include "platform/text/Utf8.h"

namespace transfer {
namespace {
// The title, then the year of the description or, without one, the description; UTF-8.
// Written into `key`, whose room serves every row.
void MakeKey(const CMovieRecord& movie, std::string& key) {
    const std::wstring_view desc = movie.m_strDesc.View();
    key.clear();
    text::AppendUtf8(key, movie.m_strTitle.View());
    key += '\0';
    const bool year = desc.size() >= 4 &&
                      desc.substr(0, 4).find_first_not_of(L"0123456789") == std::wstring::npos &&
                      (desc.size() == 4 || desc[4] == L'.');
    if (year) {
        key += 'y';
        text::AppendUtf8(key, desc.substr(0, 4));
    } else {
        key += 'd';
        text::AppendUtf8(key, desc);
    }
}

MergeIndex::Known Summarise(const CMovieRecord& movie, bool ours) {
    MergeIndex::Known known;
    known.desc = text::ToUtf8(movie.m_strDesc.View());
    known.ours = ours;
    known.Take(movie);
    return known;
}

std::string Rows(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " row" : " rows");
}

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
    if (updated > 0)
        text += " (" + std::to_string(updated) + (dryRun ? " would be updated)" : " updated)");
    return text + ", " + std::to_string(blank) + " blank, " + std::to_string(refused) + " refused";
}

bool MergeIndex::Load(CMovieDatabase& db) {
    for (bool on = db.Navigate(NAV_OPEN, 0); on; on = db.Navigate(NAV_MOVE, 1)) {
        CMovieRecord movie;
        if (!db.GetCurrentMovie(movie))
            return false;
        MakeKey(movie, m_key);
        m_known.try_emplace(m_key, Summarise(movie, false));
    }
    return db.ReachedEnd();
}

MergeIndex::Known* MergeIndex::Find(const CMovieRecord& movie) {
    MakeKey(movie, m_key);
    const auto found = m_known.find(m_key);
    return found == m_known.end() ? nullptr : &found->second;
}

void MergeIndex::Remember(const CMovieRecord& movie, bool ours) {
    MakeKey(movie, m_key);
    m_known.insert_or_assign(m_key, Summarise(movie, ours));
}

CMovieRecord MergeIndex::Known::Movie(const CMovieRecord& row) const {
    CMovieRecord movie;
    movie.m_strTitle = row.m_strTitle;
    movie.m_strDesc = CString(text::FromUtf8(desc));
    movie.m_nHour = hour;
    movie.m_nMinute = minute;
    movie.m_fRating = rating;
    return movie;
}

void MergeIndex::Known::Take(const CMovieRecord& row) {
    hour = row.m_nHour;
    minute = row.m_nMinute;
    rating = row.m_fRating;
}

CMovieRecord Merged(const CMovieRecord& row, const CMovieRecord& stored) {
    CMovieRecord merged = stored;
    if (row.m_fRating != 0)
        merged.m_fRating = row.m_fRating;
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
