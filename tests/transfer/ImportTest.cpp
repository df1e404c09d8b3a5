// import against a real SQLite catalogue: a table of files (each format, each odd shape
// people's files have, each refusal) with what must land and what must be said.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/MovieFile.h"
#include "tests/support/TempDir.h"
#include "tests/transfer/TransferRun.h"

namespace {
using movie_file::Movie;
using transfer_test::Program;
using transfer_test::Run;

// ImportTest is driven by a table: each Case names its input files and options and what to expect,
// and one test body writes the files into a fresh folder, runs the program on them and reads the
// catalogue back through MovieFile. Two further tests cover a catalogue locked by another
// connection and runs that must leave no trace. kHeader has to stay above kRuleBreakers and
// kCases, because objects of one source file are built in the order they are defined and both are
// made from it.
const std::string kHeader = "title,description,hours,minutes,rating\n";
const std::filesystem::path kTestData = TEST_DATA;

// The name "-" is special: its text is fed to standard input instead of being named on the command
// line.
struct File {
    std::string name;
    std::string text;  // empty: `name` is a file of tests/data
};

// The entries of kCases fill these fields by position, so a new field belongs at the end with a
// default, as check has.
struct Case {
    const char* label;
    std::vector<File> files;
    std::vector<std::string> options;
    // The exit status. Refused rows alone leave it 0, as with the 9 of kRuleBreakers; with
    // --strict the same file gives 1.
    int status;
    std::size_t rows;                   // in the catalogue afterwards
    // Each is searched for as a piece of the output, so it may leave out the folder before the
    // file name, and the order of the messages is not tested.
    std::vector<std::string> messages;  // each must appear on standard error
    std::function<void(const std::vector<Movie>&)> check = nullptr;
};

// Gives the first match in catalogue order, so of two movies with one title only the first is
// seen. The pointer leads into the vector and is good only as long as that is.
const Movie* Titled(const std::vector<Movie>& movies, const std::string& title) {
    for (const Movie& movie : movies) {
        if (movie.title == title)
            return &movie;
    }
    return nullptr;
}

// The ASSERT leaves only this function, which keeps the null pointer from being followed; the
// caller goes on with its next movie. The comparison then covers the whole movie, not just the
// title.
void ExpectMovie(const std::vector<Movie>& movies, const Movie& expected) {
    const Movie* found = Titled(movies, expected.title);
    ASSERT_NE(found, nullptr) << "no movie titled " << expected.title;
    EXPECT_EQ(*found, expected);
}

const std::string kRuleBreakers = kHeader +
                                  "Good,,1,30,5\n"
                                  "Hours,,13,0,5\n"
                                  "Minutes,,1,60,5\n"
                                  "Rating,,1,0,10.5\n"
                                  "Negative,,-1,0,5\n" +
                                  std::string(256, 'T') + ",,1,0,5\n" + "Long," +
                                  std::string(1025, 'd') + ",1,0,5\n" +
                                  "Word,,two,0,5\n"
                                  "Comma,,1,0,\"7,5\"\n"
                                  "Short,,1\n"
                                  "\"Also good\",\"two\nlines\",0,0,0\n";

const std::vector<Case> kCases = {
    {"Quendrix CSV with quotes, commas and line breaks in fields",
     {{"a.csv", kHeader + "\"It's \"\"quoted\"\", too\",\"one, two\nthree\",2,5,7.5\n"
                          "Plain,,0,0,10\n"}},
     {},
     0,
     2,
     {"2 rows added, 0 already there, 0 differ, 0 blank, 0 refused"},
     [](const std::vector<Movie>& movies) {
         // A doubled quote inside a quoted field stands for one quote, while the comma and the
         // line break in it are plain text.
         ExpectMovie(movies, {"It's \"quoted\", too", "one, two\nthree", 2, 5, 7.5});
         ExpectMovie(movies, {"Plain", "", 0, 0, 10});
     }},
    {"columns in another order, with others beside them",
     {{"a.csv", "rating,notes,minutes,title,hours,description\n8.5,x,59,Other order,12,d\n"}},
     {},
     0,
     1,
     {},
     [](const std::vector<Movie>& movies) {
         // Columns are found by their header name, not their place: the title is fourth here and
         // the unknown notes column is dropped. 12 and 59 are the highest hours and minutes
         // allowed.
         ExpectMovie(movies, {"Other order", "d", 12, 59, 8.5});
     }},
    {"a byte-order mark, CRLF line ends, spaces kept",
     {{"a.csv",
       "\xEF\xBB\xBFtitle,description,hours,minutes,rating\r\n  Spaced  ,\"a\r\nb\",1,2,3\r\n"}},
     {},
     0,
     1,
     {},
     [](const std::vector<Movie>& movies) {
         // The byte-order mark must not become part of the first column's name, or there would be
         // no title column. CRLF ends a row, but inside quotes it stays in the description as it
         // is.
         ExpectMovie(movies, {"  Spaced  ", "a\r\nb", 1, 2, 3});
     }},
    {"standard input", {{"-", kHeader + "From stdin,,1,1,1\n"}}, {}, 0, 1, {"1 row added"}},
    {"Quendrix JSON, keys in any order, others ignored",
     {{"a.json",
       "[{\"rating\": 9, \"title\": \"J\\u00e9\\n\", \"description\": \"\\\"d\\\"\", "
       "\"hours\": 1, \"minutes\": 2.0, \"year\": 1999},\n"
       " {\"title\":\"Two\",\"description\":\"\",\"hours\":0,\"minutes\":0,"
       "\"rating\":0.5}]"}},
     {},
     0,
     2,
     {},
     [](const std::vector<Movie>& movies) {
         ExpectMovie(movies, {"J\xC3\xA9\n", "\"d\"", 1, 2, 9});
         ExpectMovie(movies, {"Two", "", 0, 0, 0.5});
     }},
    {"JSON rows of the wrong shape are listed by line",
     {{"a.json",
       "[\n{\"title\":\"Good\",\"description\":\"\",\"hours\":1,\"minutes\":2,"
       "\"rating\":3},\n"
       "{\"title\":5,\"description\":\"\",\"hours\":1,\"minutes\":2,\"rating\":3},\n"
       "{\"title\":\"No rating\",\"description\":\"\",\"hours\":1,\"minutes\":2},\n"
       "{\"title\":\"Half\",\"description\":\"\",\"hours\":1.5,\"minutes\":2,"
       "\"rating\":3},\n"
       "{\"title\":[\"x\"],\"description\":\"\",\"hours\":1,\"minutes\":2,"
       "\"rating\":3},\n"
       "\"not a movie\",\n"
       "{\"title\":\"Big\",\"description\":\"\",\"hours\":99,\"minutes\":2,"
       "\"rating\":3}\n]\n"}},
     {},
     0,
     1,
     {"a.json:3: 'title' is a number, not a string", "a.json:4: the movie has no 'rating'",
      "a.json:5: hours 1.5 is not a whole number", "a.json:6: 'title' is an array",
      "a.json:7: the array holds a string", "a.json:8: hours 99 is outside 0 to 12",
      "1 row added, 0 already there, 0 differ, 0 blank, 6 refused"}},
    {"rows breaking the Add Movie page's rules are listed, the rest lands",
     {{"a.csv", kRuleBreakers}},
     {},
     0,
     2,
     {"a.csv:3: hours 13 is outside 0 to 12; row not imported",
      "a.csv:4: minutes 60 is outside 0 to 59", "a.csv:5: rating 10.5 is outside 0 to 10",
      "a.csv:6: hours -1 is outside 0 to 12", "a.csv:7: the title has 256 characters",
      "a.csv:8: the description has 1025 characters", "a.csv:9: hours 'two' is not a whole",
      "a.csv:10: rating '7,5' is not a number", "a.csv:11: the row has 3 fields",
      "2 rows added, 0 already there, 0 differ, 0 blank, 9 refused"}},
    {"--strict refuses the whole file for one such row",
     {{"a.csv", kRuleBreakers}},
     {"--strict"},
     1,
     0,
     {"a.csv:3: hours 13 is outside 0 to 12; with --strict", "nothing was imported"}},
    {"--dry-run checks and changes nothing",
     {{"a.csv", kRuleBreakers}},
     {"--dry-run"},
     0,
     0,
     {"a.csv:3: hours 13", "2 rows would be added, 0 already there, 0 differ, 0 blank, 9 refused",
      "dry run"}},
    {"the longest title and description the page allows",
     {{"a.csv", kHeader + "\"" + std::string(255, 'T') + "\",\"" + std::string(1024, 'd') +
                    "\",12,59,10\n"}},
     {},
     0,
     1,
     {}},
    {"not UTF-8: refused with its line and byte, naming --encoding",
     {{"a.csv", kHeader + "Fine,,1,1,1\nL\xE9on,,1,1,1\n"}},
     {},
     1,
     0,
     {"a.csv:3: byte 2 of the line is not UTF-8", "--encoding=NAME", "nothing was imported"}},
    {"--encoding reads it in the encoding named",
     {{"a.csv", kHeader + "L\xE9on,caf\xE9,1,50,8\n"}},
     {"--encoding=WINDOWS-1252"},
     0,
     1,
     {},
     [](const std::vector<Movie>& movies) {
         // The single byte E9 becomes C3 A9. The case before has the same byte without the option
         // and is refused at byte 2 of its line.
         ExpectMovie(movies, {"L\xC3\xA9on", "caf\xC3\xA9", 1, 50, 8});
     }},
    {"an unknown encoding is refused",
     {{"a.csv", kHeader}},
     {"--encoding=NO-SUCH-CODE"},
     1,
     0,
     {"unknown encoding 'NO-SUCH-CODE'"}},
    {"an unknown header", {{"a.csv", "name,length\nx,1\n"}}, {}, 1, 0, {"a.csv:1: the header"}},
    {"an empty file", {{"a.csv", ""}}, {}, 1, 0, {"a.csv: the file is empty"}},
    {"a quote inside an unquoted field",
     {{"a.csv", kHeader + "Fine,,1,1,1\nBad \"quote\",,1,1,1\n"}},
     {},
     1,
     0,
     {"a.csv:3: malformed CSV"}},
    {"a quoted field never closed",
     {{"a.csv", kHeader + "Fine,,1,1,1\n\"Open,,1,1,1\nmore\n"}},
     {},
     1,
     0,
     {"a.csv:3: a quoted field is never closed"}},
    {"JSON that is not JSON",
     {{"a.json", "[\n{\"title\": \"x\",\n\"hours\": }\n]"}},
     {},
     1,
     0,
     {"a.json:3: not valid JSON"}},
    {"JSON that is not an array",
     {{"a.json", "{\"title\": \"x\"}"}},
     {},
     1,
     0,
     {"a.json:1: the text is an object"}},
    {"a later file refused: nothing of the earlier lands either",
     {{"a.csv", kHeader + "First,,1,1,1\n"}, {"b.csv", "bogus\n"}},
     {},
     1,
     0,
     {"b.csv:1: the header", "nothing was imported"}},
    {"an IMDb runtime above 12 h 59 min",
     {{"a.csv",
       "Const,Your Rating,Title,Runtime (mins),Year,Genres,Directors\n"
       "tt1,8,Short,779,2001,Drama,A\ntt2,8,Long,780,2001,Drama,B\n"}},
     {},
     0,
     1,
     {"a.csv:3: the runtime of 780 minutes is outside 0 to 12 h 59 min"},
     [](const std::vector<Movie>& movies) {
         // The runtime is split into hours and minutes: 779 is 12 * 60 + 59 and just fits, while
         // 780 would be 13 hours and is refused. Year, genres and directors are joined into the
         // description.
         ExpectMovie(movies, {"Short", "2001. Drama. Directed by A.", 12, 59, 8});
     }},
    // Files of other formats are refused whole, naming what import reads and what it saw.
    {"JSON of another program's shape",
     {{"a.json", "[{\"id\": 1, \"name\": \"Alien\"}, {\"id\": 2, \"name\": \"Brazil\"}]"}},
     {},
     1,
     0,
     {"a.json:1: the objects have none of the keys", "JSON of another shape",
      "import reads Quendrix CSV", "nothing was imported"}},
    {"an XML export",
     {{"a.csv", "<?xml version=\"1.0\"?>\n<videodb><movie><title>Alien</title></movie>\n"}},
     {},
     1,
     0,
     {"a.csv:1: the file is XML", "import reads Quendrix CSV"}},
    {"a semicolon-separated file",
     {{"a.csv", "title;description;hours;minutes;rating\nAlien;;1;57;8\n"}},
     {},
     1,
     0,
     {"a.csv:1: the fields are separated by semicolons", "import reads"}},
    {"JSON in a file not named .json",
     {{"a.csv", "[{\"title\": \"Alien\"}]\n"}},
     {},
     1,
     0,
     {"looks like JSON", "--format=json"}},
    {"a broken ZIP archive",
     {{"a.zip", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\xff\xfe", 12)}},
     {},
     1,
     0,
     {"a.zip: not a ZIP archive that can be read"}},
    {"a ZIP archive of something else",
     {{"other-archive.zip", ""}},
     {},
     1,
     0,
     {"holds none of watched.csv, diary.csv and ratings.csv", "notes.txt, photos/a.jpg"}},
    {"a ZIP archive on standard input",
     {{"-", std::string("PK\x03\x04\x14\x00\x00\x00", 8)}},
     {},
     1,
     0,
     {"standard input: the file is a ZIP archive"}},
    {"Letterboxd's whole export: one movie per film, the ratings of now",
     {{"letterboxd-export.zip", ""}},
     {},
     0,
     3,
     {"3 rows added, 4 already there, 0 differ, 0 blank, 0 refused"},
     [](const std::vector<Movie>& movies) {
         // The summary accounts for 7 rows, 3 added and 4 already there, yet one movie stands for
         // each film. The 10 is five stars doubled.
         ExpectMovie(movies, {"Parasite", "2019.", 0, 0, 10});
         ExpectMovie(movies, {"Barbie", "2023.", 0, 0, 6});
         // Stars run from 0.5 to 5, so a 0 cannot come from a rating: it marks a film that has
         // none.
         ExpectMovie(movies, {"Dune", "2021.", 0, 0, 0});
     }},
    {"an unknown header names what it holds",
     {{"a.csv", "Film,Stars\nAlien,4\n"}},
     {},
     1,
     0,
     {"a.csv:1: the header 'Film,Stars' is not one import knows", "import reads"}},
    // Rows that are no movie.
    {"blank rows are skipped and counted",
     {{"a.csv", kHeader + "Alien,,1,57,8\n,,,,\n\"\",,,,\r\n"}},
     {},
     0,
     1,
     {"1 row added, 0 already there, 0 differ, 2 blank, 0 refused"}},
    {"an IMDb row without its Const, a Letterboxd row without its URI",
     {{"a.csv",
       "Const,Your Rating,Title,Runtime (mins),Year\n,8,No id,100,2001\ntt1,8,Id,90,2001\n"},
      {"b.csv", "Date,Name,Year,Letterboxd URI,Rating\n2024-01-01,No link,2001,,4\n"}},
     {},
     0,
     1,
     {"a.csv:2: the row has no Const", "b.csv:2: the row has no Letterboxd URI"}},
    {"ratings out of range are told as the file has them",
     {{"a.csv",
       "Date,Name,Year,Letterboxd URI,Rating\n2024-01-01,Half,2001,https://boxd.it/x,5.5\n"},
      {"b.csv", kHeader + "Close,,1,0,10.000001\n"}},
     {},
     0,
     0,
     {"a.csv:2: rating '5.5' is outside 0.5 to 5 stars",
      "b.csv:2: rating 10.000001 is outside 0 to 10"}},
    // The layouts of the film sites, in small files of tests/data.
    {"IMDb ratings, 2018 layout, Latin-1, read as UTF-8",
     {{"imdb-ratings-2018-latin1.csv", ""}},
     {},
     1,
     0,
     {"imdb-ratings-2018-latin1.csv:3: byte 28 of the line is not UTF-8", "--encoding=NAME"}},
    {"IMDb ratings, 2018 layout, Latin-1, a quoted line break",
     {{"imdb-ratings-2018-latin1.csv", ""}},
     {"--encoding=LATIN1"},
     0,
     3,
     {"3 rows added, 0 already there, 0 differ, 0 blank, 0 refused"},
     [](const std::vector<Movie>& movies) {
         // A runtime of exactly two hours leaves 0 minutes, not 60.
         ExpectMovie(movies,
                     {"Slumdog Millionaire",
                      "2008. Drama, Romance. Directed by Loveleen Tandan, Danny Boyle.", 2, 0, 8});
         // The literal is split before the E because a hex escape takes in every hex digit that
         // follows, and E is one.
         ExpectMovie(movies, {"WALL\xC2\xB7"
                              "E",
                              "2008. Animation, Family. Directed by Andrew Stanton.", 1, 38, 9});
         // The line break inside the quoted genres is carried into the description unchanged. 4
         // and 30 stand for 270 minutes.
         ExpectMovie(movies,
                     {"Unsere M\xC3\xBCtter, unsere V\xC3\xA4ter", "2013. Drama,\nWar.", 4, 30, 7});
     }},
    {"IMDb ratings, current layout with Original Title: one title, two films",
     {{"imdb-ratings-current.csv", ""}},
     {},
     0,
     3,
     {},
     [](const std::vector<Movie>& movies) {
         // The lookup goes by title alone, so it cannot tell two films of one name apart; the
         // expected count of 3 rows is what shows that neither was dropped as a duplicate.
         ExpectMovie(movies,
                     {"Magnolia", "1999. Drama. Directed by Paul Thomas Anderson.", 3, 8, 9});
     }},
    {"IMDb ratings, pre-2017 layout",
     {{"imdb-ratings-old.csv", ""}},
     {},
     0,
     2,
     {},
     [](const std::vector<Movie>& movies) {
         // The genres keep the lower case expected here; import does not capitalise them.
         ExpectMovie(
             movies,
             {"Headhunters", "2011. crime, drama, thriller. Directed by Morten Tyldum.", 1, 40, 7});
     }},
    {"IMDb list, Windows-1252, mostly unrated, CRLF, blank rows",
     {{"imdb-list-cp1252.csv", ""}},
     {"--encoding=WINDOWS-1252"},
     0,
     3,
     {"3 rows added, 0 already there, 0 differ, 2 blank, 0 refused"},
     [](const std::vector<Movie>& movies) {
         // An unrated film lands with rating 0. The degree sign is one byte, B0, in Windows-1252
         // and the two bytes C2 B0 in UTF-8.
         ExpectMovie(movies,
                     {"180\xC2\xB0 South",
                      "2010. Documentary, Drama, Sport. Directed by Chris Malloy.", 1, 25, 0});
         // The curly quotes show that the named encoding is really used: Windows-1252 has them at
         // bytes 93 and 94, where Latin-1 has control characters.
         ExpectMovie(movies, {"The \xE2\x80\x9CShawshank\xE2\x80\x9D Redemption",
                              "1994. Drama. Directed by Frank Darabont.", 2, 22, 10});
     }},
    {"Letterboxd ratings: stars doubled",
     {{"letterboxd-ratings.csv", ""}},
     {},
     0,
     3,
     {"3 rows added, 0 already there, 0 differ, 1 blank, 0 refused"},
     [](const std::vector<Movie>& movies) {
         // An odd rating comes from a half star: 1.5 stars become 3.
         ExpectMovie(movies, {"On the Line", "2022.", 0, 0, 3});
         ExpectMovie(movies, {"I Origins", "2014.", 0, 0, 10});
         // The comma belongs to the title, so this row also shows that a quoted field is not split
         // there.
         ExpectMovie(movies, {"Crouching Tiger, Hidden Dragon", "2000.", 0, 0, 8});
     }},
    {"Letterboxd diary, CRLF: a rewatch is the same film, its latest rating",
     {{"letterboxd-diary.csv", ""}},
     {},
     0,
     2,
     {"2 rows added, 1 already there"},
     [](const std::vector<Movie>& movies) {
         // The diary has three entries that count, 2 added and 1 already there. The 5 is two and a
         // half stars.
         ExpectMovie(movies, {"Emily the Criminal", "2022.", 0, 0, 5});
     }},
    {"Letterboxd watched: no rating, no-break spaces kept",
     {{"letterboxd-watched.csv", ""}},
     {},
     0,
     3,
     {},
     [](const std::vector<Movie>& movies) {
         // The title is matched byte for byte, so it is not found if the no-break space (C2 A0)
         // after the dash has become an ordinary space.
         EXPECT_NE(Titled(movies, "Star Wars: Episode III \xE2\x80\x93\xC2\xA0Revenge of the Sith"),
                   nullptr);
         ExpectMovie(movies, {"Am\xC3\xA9lie", "2001.", 0, 0, 0});
     }},
};

class ImportTest : public ::testing::TestWithParam<Case> {};

// Every case has its own folder and so begins without a catalogue. The checks are all EXPECTs, so
// one run reports a wrong status, a missing message and a wrong row count together.
TEST_P(ImportTest, LandsWhatItShouldAndSaysWhy) {
    const Case& test = GetParam();
    testing_support::TempDir dir;
    Program quendrix(dir.Path());
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), test.options.begin(), test.options.end());
    // With no "-" among the files the program reads an empty input rather than the one of the test
    // binary.
    std::string input = "/dev/null";
    for (const File& file : test.files) {
        // A file called a.csv is always written, even with empty text, which is how the empty-file
        // case gets its file. A file of tests/data must therefore have another name, and an entry
        // for standard input needs text, or it would be looked up there too.
        if (file.text.empty() && file.name != "a.csv") {
            std::filesystem::copy_file(kTestData / file.name, dir.Path() / file.name);
        } else if (file.name == "-") {
            input = (dir.Path() / "stdin.csv").string();
            transfer_test::WriteFile(input, file.text);
        } else {
            transfer_test::WriteFile(dir.Path() / file.name, file.text);
        }
        // The arguments keep the order of the table, which matters where a good first file must
        // not land because the second is refused.
        args.push_back(file.name == "-" ? "-" : (dir.Path() / file.name).string());
    }
    const transfer_test::Run run = quendrix(args, input);
    EXPECT_EQ(run.status, test.status) << run.err;
    EXPECT_EQ(run.out, "");
    for (const std::string& message : test.messages)
        EXPECT_NE(run.err.find(message), std::string::npos) << "no \"" << message << "\" in:\n"
                                                            << run.err;
    movie_file::MovieFile catalogue(quendrix.CatalogueFile());
    // A refused import may leave no Video table behind. That counts as no movies, and Rows is not
    // asked to read a table that is not there.
    const std::vector<Movie> movies =
        catalogue.HasTable() ? catalogue.Rows() : std::vector<Movie>();
    EXPECT_EQ(movies.size(), test.rows) << run.err;
    // Calling an empty std::function throws, so cases without a check are passed over here.
    if (test.check)
        test.check(movies);
}

INSTANTIATE_TEST_SUITE_P(Files, ImportTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& test) {
                             // Test names may hold only letters, digits and underscores, so
                             // everything else becomes an underscore and the label is cut to 40
                             // characters. The index in front keeps names apart even where the cut
                             // labels agree: the fourth case is 3_standard_input. A case put in
                             // the middle renumbers those after it.
                             std::string name;
                             for (const char* c = test.param.label; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return std::to_string(test.index) + "_" + name.substr(0, 40);
                         });

}  // namespace

namespace {
// Another program holds the catalogue's write lock: the import and the copy wait their
// while, then say the engine's reason and change nothing.
TEST(LockedCatalogueTest, TheReasonIsSaid) {
    testing_support::TempDir dir;
    Program quendrix(dir.Path());
    const std::filesystem::path file = dir.Path() / "a.csv";
    // The file is a good one, so only the lock can make the import fail.
    transfer_test::WriteFile(file, kHeader + "Alien,,1,57,8\n");
    movie_file::MovieFile other(quendrix.CatalogueFile());
    // Reset comes before the transaction, so the catalogue is already complete when the lock is
    // taken.
    other.Reset();
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write. It has
    // to stay open across both runs below.
    other.Exec("BEGIN IMMEDIATE");
    transfer_test::Run run = quendrix({"import", file.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot begin the import: SQLite: database is locked"),
              std::string::npos)
        << run.err;

    // The copy gets a home and a catalogue of its own, so its source is free and only the target,
    // the db folder of the first home, is locked.
    testing_support::TempDir source;
    Program copier(source.Path());
    movie_file::MovieFile(copier.CatalogueFile()).Reset({{"Alien", "", 1, 57, 8}});
    run = copier({"copy", "--append", "--to=sqlite:" + (dir.Path() / "db").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot begin the copy: SQLite: database is locked"), std::string::npos)
        << run.err;
    // The transaction wrote nothing, so after the rollback any row found would have come from the
    // import or the copy.
    other.Exec("ROLLBACK");
    EXPECT_TRUE(other.Rows().empty());
}
}  // namespace

namespace {
// A run that only reads, on a home without a catalogue: nothing appears in the home, and
// the run says there is nothing. Both the default data folder and a folder named by the
// setting.
struct ReadOnlyCase {
    const char* label;
    // {out} stands for the path of an output file, also beside the home. Both marks are replaced
    // only where they are a whole argument.
    std::vector<std::string> args;  // {file} stands for a one-movie file beside the home
    std::string message;
};

const ReadOnlyCase kReadOnlyCases[] = {
    {"a dry run", {"import", "--dry-run", "{file}"}, "1 row would be added, 0 already there"},
    {"a dry run of every row", {"import", "--dry-run", "--all", "{file}"}, "1 row would be added"},
    {"an export", {"export", "{out}"}, "0 rows written"},
    {"an export as JSON", {"export", "--format=json"}, "0 rows written"},
    {"a command's help", {"import", "--help"}, ""},
};

// Lists paths relative to the folder and sorts them, because directories are read in no fixed
// order and two lists are to be compared. It sees names only, so a file whose contents changed
// would go unnoticed. A missing folder makes the iterator throw.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        entries.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Five commands on two settings make ten runs, each in a fresh folder; the trace names the pair
// that failed.
TEST(ReadOnlyRunTest, CreatesNothingWhereNoCatalogueIs) {
    for (const std::string server : {"(local)", "sqlite:{dir}/none"}) {
        for (const ReadOnlyCase& test : kReadOnlyCases) {
            SCOPED_TRACE(std::string(test.label) + " on " + server);
            testing_support::TempDir dir;
            // The home is a folder inside the temporary one, so the input, the output and the
            // folder named by the setting lie outside what Entries lists.
            const std::filesystem::path home = dir.Path() / "home";
            const std::filesystem::path file = dir.Path() / "a.csv";
            const std::filesystem::path out = dir.Path() / "out.csv";
            transfer_test::WriteFile(file, kHeader + "Alien,1979.,1,57,9\n");
            std::string setting = server;
            // The setting can be completed only here, as each run has another folder. The 5 is the
            // length of {dir}; "(local)" has no such mark and stays as it is.
            if (const std::size_t at = setting.find("{dir}"); at != std::string::npos)
                setting.replace(at, 5, dir.Path().string());
            Program quendrix(home, setting);
            // Taken after Program is built, so that whatever it sets up in the home counts as
            // already there.
            const std::vector<std::string> before = Entries(home);
            std::vector<std::string> args = test.args;
            for (std::string& arg : args) {
                if (arg == "{file}")
                    arg = file.string();
                if (arg == "{out}")
                    arg = out.string();
            }
            const transfer_test::Run run = quendrix(args);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
            std::vector<std::string> after = Entries(home);
            // Entries beginning with "run." are not held against the command. The test looks at
            // the start of the relative path, so such a name inside a subfolder would still count.
            std::erase_if(after,
                          [](const std::string& entry) { return entry.starts_with("run."); });
            EXPECT_EQ(after, before);
            // Merely naming a SQLite folder in the setting must not create it.
            EXPECT_FALSE(std::filesystem::exists(dir.Path() / "none"));
        }
    }
    // The same export once the catalogue is there reads it.
    testing_support::TempDir dir;
    // Without this the runs above would also pass if export never found any catalogue. No file is
    // named, so the rows go to standard output, text in quotes and numbers bare.
    Program quendrix(dir.Path());
    movie_file::MovieFile(quendrix.CatalogueFile()).Reset({{"Alien", "1979.", 1, 57, 9}});
    const transfer_test::Run run = quendrix({"export"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"Alien\",\"1979.\",1,57,9"), std::string::npos) << run.out;
}
}  // namespace
