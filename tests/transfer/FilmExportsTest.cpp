// The real exports people have downloaded from IMDb and Letterboxd, kept beside the
// repository (not in it): each imports as it should, and a second import of it adds
// nothing. Without the folder every case is skipped, and ctest reports the test as
// skipped, not passed.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/MovieFile.h"
#include "tests/support/TempDir.h"
#include "tests/transfer/TransferRun.h"

namespace {
using movie_file::Movie;
using transfer_test::Program;

const std::filesystem::path kFilmExports = FILM_EXPORTS;

struct Export {
    const char* file;
    std::vector<std::string> options;
    std::size_t movies;  // after the first import
    Movie sample;
};

const Export kExports[] = {
    {"imdb-ratings-1.csv",
     {"--encoding=LATIN1"},
     439,
     {"Slumdog Millionaire", "2008. Drama, Romance. Directed by Loveleen Tandan, Danny Boyle.", 2,
      0, 8}},
    {"imdb-ratings-2.csv",
     {},
     411,
     {"Magnolia", "1999. Drama. Directed by Paul Thomas Anderson.", 3, 8, 9}},
    {"imdb-ratings-3.csv",
     {},
     774,
     {"Headhunters", "2011. crime, drama, thriller. Directed by Morten Tyldum.", 1, 40, 7}},
    {"imdb-watchlist-1.csv",
     {"--encoding=WINDOWS-1252"},
     175,
     {"180\xC2\xB0 South", "2010. Documentary, Drama, Sport. Directed by Chris Malloy.", 1, 25, 0}},
    {"letterboxd-ratings-1.csv", {}, 262, {"I Origins", "2014.", 0, 0, 10}},
    // 566 entries of 543 films: a rewatch is the same film.
    {"letterboxd-diary-1.csv", {}, 543, {"Emily the Criminal", "2022.", 0, 0, 5}},
    {"letterboxd-watched-1.csv", {}, 514, {"Parasite", "2019.", 0, 0, 0}},
};

class FilmExportsTest : public testing::TestWithParam<Export> {};

TEST_P(FilmExportsTest, ImportsOnceAndAddsNothingTheSecondTime) {
    const Export& e = GetParam();
    if (!std::filesystem::exists(kFilmExports / e.file))
        GTEST_SKIP() << "the film exports are not at " << kFilmExports;
    testing_support::TempDir home;
    Program quendrix(home.Path());
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), e.options.begin(), e.options.end());
    args.push_back((kFilmExports / e.file).string());
    transfer_test::Run run = quendrix(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Movie> movies = movie_file::MovieFile(quendrix.CatalogueFile()).Rows();
    EXPECT_EQ(movies.size(), e.movies) << run.err;
    bool found = false;
    for (const Movie& movie : movies)
        found = found || movie == e.sample;
    EXPECT_TRUE(found) << "no " << e.sample << " in:\n" << run.err;

    run = quendrix(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("0 rows added"), std::string::npos) << run.err;
    EXPECT_EQ(movie_file::MovieFile(quendrix.CatalogueFile()).Rows().size(), e.movies);
}

INSTANTIATE_TEST_SUITE_P(Files, FilmExportsTest, testing::ValuesIn(kExports),
                         [](const testing::TestParamInfo<Export>& test) {
                             std::string name = test.param.file;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

}  // namespace
