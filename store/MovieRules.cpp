/*
 * Tests a movie against the limits in a fixed order: lengths, NUL characters, hours, minutes,
 * rating. The first limit broken ends the check and supplies the text, so a movie with several
 * faults reports just one. An empty string means that every test passed; an empty title or
 * description passes too.
 */
#include "store/MovieRules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace store {
namespace {
std::string Range(const char* what, long long value, long long low, long long high) {
    return std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(low) +
           " to " + std::to_string(high);
}
}  // namespace

std::string BrokenRule(const CMovieRecord& rec) {
    const auto titleLength = rec.m_strTitle.View().size();
    const auto descLength = rec.m_strDesc.View().size();
    if (titleLength > static_cast<std::size_t>(kMaxTitleChars)) {
        return "the title has " + std::to_string(titleLength) + " characters, more than " +
               std::to_string(kMaxTitleChars);
    }
    if (descLength > static_cast<std::size_t>(kMaxDescChars)) {
        return "the description has " + std::to_string(descLength) + " characters, more than " +
               std::to_string(kMaxDescChars);
    }
    // The statement text cannot carry a NUL (the store refuses it too).
    if (rec.m_strTitle.View().find(L'\0') != std::wstring_view::npos)
        return "the title holds a NUL character";
    if (rec.m_strDesc.View().find(L'\0') != std::wstring_view::npos)
        return "the description holds a NUL character";
    if (rec.m_nHour < kMinHour || rec.m_nHour > kMaxHour)
        return Range("hours", rec.m_nHour, kMinHour, kMaxHour);
    if (rec.m_nMinute < kMinMinute || rec.m_nMinute > kMaxMinute)
        return Range("minutes", rec.m_nMinute, kMinMinute, kMaxMinute);
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(rec.m_fRating >= kMinRating && rec.m_fRating <= kMaxRating)) {
        // The fewest digits that give the value back, so 10.000001 is not shown as 10.
        char text[64];
        // For 10.000001, 6 and 7 digits both print 10, which reads back as a different float; 8
        // digits match and end the loop. Nine digits are enough for every finite float. NaN equals
        // nothing, so it runs through all passes and keeps the last text.
        for (int digits = 6; digits <= 9; ++digits) {
            std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(rec.m_fRating));
            if (std::strtof(text, nullptr) == rec.m_fRating)
                break;
        }
        return std::string("rating ") + text + " is outside 0 to 10";
    }
    return {};
}

}  // namespace store
