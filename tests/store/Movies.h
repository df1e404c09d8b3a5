#pragma once
// Helpers for tests that drive a real store: make a record, list the table the way the
// Overview page does, print a record.

#include <ostream>
#include <string>
#include <vector>

#include "platform/text/Utf8.h"
#include "store/Database.h"

namespace testing_support {

inline CMovieRecord Movie(std::wstring title, std::wstring desc = L"", int hour = 1,
                          int minute = 30, float rating = 5.0f) {
    CMovieRecord rec;
    rec.m_strTitle = CString(std::move(title));
    rec.m_strDesc = CString(std::move(desc));
    rec.m_nHour = hour;
    rec.m_nMinute = minute;
    rec.m_fRating = rating;
    return rec;
}

inline std::vector<CMovieRecord> ListAll(CMovieDatabase& db) {
    std::vector<CMovieRecord> all;
    for (bool ok = db.Navigate(NAV_OPEN, 0); ok; ok = db.Navigate(NAV_MOVE, 1)) {
        CMovieRecord rec;
        if (!db.GetCurrentMovie(rec))
            break;
        all.push_back(rec);
    }
    return all;
}

inline std::vector<std::wstring> Titles(CMovieDatabase& db) {
    std::vector<std::wstring> titles;
    for (const CMovieRecord& rec : ListAll(db))
        titles.push_back(rec.m_strTitle.Str());
    return titles;
}

inline std::string Show(const CMovieRecord& rec) {
    return "{" + text::ToPrintable(text::ToUtf8(rec.m_strTitle.Str())) + " | " +
           text::ToPrintable(text::ToUtf8(rec.m_strDesc.Str())) + " | " +
           std::to_string(rec.m_nHour) + " | " + std::to_string(rec.m_nMinute) + " | " +
           std::to_string(rec.m_fRating) + "}";
}

inline bool Same(const CMovieRecord& a, const CMovieRecord& b) {
    return a.m_strTitle == b.m_strTitle && a.m_strDesc == b.m_strDesc && a.m_nHour == b.m_nHour &&
           a.m_nMinute == b.m_nMinute && a.m_fRating == b.m_fRating;
}

}  // namespace testing_support
