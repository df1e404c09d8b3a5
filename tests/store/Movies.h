#pragma once
// Helpers for tests that drive a real store: make a record, list the table the way the
// Overview page does, print a record.

#include <iterator>
#include <ostream>
#include <random>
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

// Text built from `least` to `most` pieces that break careless quoting (of SQL, CSV, JSON
// and format strings) or careless display.
inline std::wstring HostileText(std::mt19937& random, int least, int most) {
    static const std::wstring pieces[] = {L"'",
                                          L"''",
                                          L"\"",
                                          L"\\",
                                          L"\\'",
                                          L"--",
                                          L";",
                                          L"/*",
                                          L"*/",
                                          L"%",
                                          L"_",
                                          L"%s",
                                          L"%d",
                                          L")",
                                          L",",
                                          L" ",
                                          L"\t",
                                          L"\r\n",
                                          L"\x01",
                                          L"\x1b[2J",
                                          L"\x7f",
                                          L"\u00e9",
                                          L"\u6620\u753b",
                                          L"\U0001F3AC",
                                          L"\u202e",
                                          L"DROP TABLE Video",
                                          L"' OR '1'='1",
                                          L"'); DELETE FROM Video; --",
                                          L"$$",
                                          L"E'\\x41'",
                                          L"N'x'",
                                          L"a",
                                          L"Z",
                                          L"0"};
    std::wstring text;
    for (int k = std::uniform_int_distribution(least, most)(random); k > 0; --k)
        text +=
            pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    return text;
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
