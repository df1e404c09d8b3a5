#pragma once
// The rules a movie keeps to be added: the limits the Add Movie page validates, which
// every other way in (an import, a copy) applies the same.

#include <string>

#include "store/Record.h"

namespace store {

inline constexpr int kMaxTitleChars = 255;
inline constexpr int kMaxDescChars = 1024;
inline constexpr int kMinHour = 0;
inline constexpr int kMaxHour = 12;
inline constexpr int kMinMinute = 0;
inline constexpr int kMaxMinute = 59;
inline constexpr float kMinRating = 0.0f;
inline constexpr float kMaxRating = 10.0f;

// Why the movie breaks the rules, in words for the user ("hours 13 is outside 0 to 12");
// empty when it keeps them. Lengths count characters.
std::string BrokenRule(const CMovieRecord& rec);

}  // namespace store
