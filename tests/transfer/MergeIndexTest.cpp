// The merge's index on its own: every movie it remembers is found again with its values,
// no other movie is, also when keys share a hash (hashes of few values stand in for the
// rare real collision) and when the records have gone from memory to the scratch file.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "transfer/MergeIndex.h"

namespace {
using transfer::MergeIndex;

std::uint32_t OneHash(std::string_view) {
    return 0x5A5A5A5Au;
}

// 64 values, all in one part of the table.
std::uint32_t FewHashes(std::string_view key) {
    return 0x42000000u | static_cast<std::uint32_t>(std::hash<std::string_view>()(key) % 64);
}

struct Case {
    const char* name;
    MergeIndex::Hash hash;
    int movies;
    std::size_t descBytes;  // long enough, the records outgrow the memory of the file
};

const Case kCases[] = {
    {"the real hash, records in memory", nullptr, 3000, 10},
    {"the real hash, records in the file", nullptr, 20000, 100},
    {"one hash for every key", OneHash, 300, 10},
    {"64 hashes in one part", FewHashes, 2000, 700},
};

// Every third movie has a year, so its key is title and year; the others title and
// description.
CMovieRecord Movie(int i, std::size_t descBytes, int variant = 0) {
    CMovieRecord movie;
    movie.m_strTitle = CString((L"Movie " + std::to_wstring(i % 500)).c_str());
    std::wstring desc = i % 3 == 0
                            ? std::to_wstring(1900 + i / 500 * 3 + variant) + L". Drama"
                            : L"Plot " + std::to_wstring(i / 500) + L"/" + std::to_wstring(variant);
    desc += L" \u00e9";
    desc.append(descBytes, L'x');
    movie.m_strDesc = CString(desc.c_str());
    movie.m_nHour = i % 13;
    movie.m_nMinute = i % 60;
    movie.m_fRating = static_cast<float>(i % 21) / 2;
    return movie;
}

TEST(MergeIndexTest, FindsWhatItRemembersAndNothingElse) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MergeIndex index(c.hash);
        MergeIndex::Known known;
        for (int i = 0; i < c.movies; ++i) {
            const CMovieRecord movie = Movie(i, c.descBytes);
            ASSERT_FALSE(index.Find(movie, known)) << "movie " << i << " before it was added";
            index.Remember(movie, i % 2 == 1);
        }
        EXPECT_EQ(index.Movies(), static_cast<std::size_t>(c.movies));
        for (int i = 0; i < c.movies; ++i) {
            const CMovieRecord movie = Movie(i, c.descBytes);
            ASSERT_TRUE(index.Find(movie, known)) << "movie " << i;
            const CMovieRecord stored = known.Movie(movie);
            EXPECT_EQ(stored.m_strDesc.View(), movie.m_strDesc.View()) << "movie " << i;
            EXPECT_EQ(known.hour, movie.m_nHour);
            EXPECT_EQ(known.minute, movie.m_nMinute);
            EXPECT_EQ(known.rating, movie.m_fRating);
            EXPECT_EQ(known.ours, i % 2 == 1);
            // Another year, or another description without one, is another movie.
            EXPECT_FALSE(index.Find(Movie(i, c.descBytes, 1), known)) << "movie " << i;
            // Another description after the same year is the same movie, kept as first seen.
            if (i % 3 == 0) {
                CMovieRecord other = movie;
                other.m_strDesc = CString(std::wstring(movie.m_strDesc.View().substr(0, 5)) +
                                          L" Another description");
                ASSERT_TRUE(index.Find(other, known)) << "movie " << i;
                EXPECT_EQ(known.Movie(other).m_strDesc.View(), movie.m_strDesc.View());
            }
        }
        // New values are kept, wherever the record is.
        for (int i = 0; i < c.movies; i += 7) {
            const CMovieRecord movie = Movie(i, c.descBytes);
            ASSERT_TRUE(index.Find(movie, known));
            CMovieRecord changed = movie;
            changed.m_nHour = 20;
            changed.m_nMinute = i % 59;
            changed.m_fRating = 0.5;
            known.Take(changed);
            index.Keep(known);
        }
        for (int i = 0; i < c.movies; ++i) {
            const CMovieRecord movie = Movie(i, c.descBytes);
            ASSERT_TRUE(index.Find(movie, known));
            EXPECT_EQ(known.hour, i % 7 == 0 ? 20 : movie.m_nHour) << "movie " << i;
            EXPECT_EQ(known.minute, i % 7 == 0 ? i % 59 : movie.m_nMinute) << "movie " << i;
            EXPECT_EQ(known.ours, i % 2 == 1);
        }
    }
}

}  // namespace
