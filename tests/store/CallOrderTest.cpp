// The exact calls the store makes on the data-access component, in order, with what
// reaches the user (message boxes) and the diagnostics (assertion reports) in between.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/diagnostics/Log.h"
#include "store/Database.h"
#include "tests/store/FakeAdo.h"
#include "tests/store/Recorders.h"

namespace {

using Log = std::vector<std::string>;
using Action = std::function<std::string(CMovieDatabase&)>;

// Flattens the given logs into one, keeping their order. RunCase returns a flat log, so
// expectations assembled from shared stretches such as kBuilt and kOpenQuery have to be flat too
// before the two can be compared.
Log Seq(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Construction ends at the "--" that RunCase logs once the constructor has returned, so an entry
// placed before it comes from the constructor and one placed after it from the action. This and
// the other shared logs must stay above kCases: objects in one source file are initialized in the
// order of their definition, and the table copies them.
const Log kBuilt = {"create Connection", "create Recordset", "Connection.Open", "--"};
// Begins with the second "--", logged just before the store goes out of scope. With no action the
// two markers stand next to each other. The State read finds the rows closed, so only the
// connection is closed, and the Recordset is released before the Connection.
const Log kDownClosed = {
    "--", "State", "Connection.Close", "release Recordset", "release Connection", "COM down"};
// The same teardown when the State read finds the rows open: one more "Close" comes before
// "Connection.Close". Choosing between this and kDownClosed is how a case states whether its
// action left the recordset open.
const Log kDownOpen = {
    "--",      "State", "Close", "Connection.Close", "release Recordset", "release Connection",
    "COM down"};
// What NAV_OPEN does up to the first row: the table creation is tried each time, State tells
// whether old rows must be closed first, and the EOF after the SELECT tells whether there is a row
// at all. Moves to a later row follow as "MoveNext", "EOF" pairs.
const Log kOpenQuery = {"Recordset.Open CREATE", "State", "Recordset.Open SELECT", "EOF"};
// One successful GetCurrentMovie: State guards against closed rows, Fields is fetched once, and
// then the five columns are read by position, each as an Item followed by its Value.
const Log kReadRow = {"State",  "Fields",  "Item 0", "Value 0", "Item 1", "Value 1",
                      "Item 2", "Value 2", "Item 3", "Value 3", "Item 4", "Value 4"};
// The cases set no server variable and so expect "(local)" here; the connection test further down
// sets one and expects that name in the same sentence. A server set in the environment of the test
// run would change this text.
const std::string kNoConnection = "box Could not connect to (local).  Please contact the author.";
// Holds the file name but no line number, so moving code about inside Database.cpp leaves the
// expectations valid.
const std::string kAssert = "assert Database.cpp";

std::string Text(bool answer) {
    return answer ? "true" : "false";
}

// Joins the five members with "|", so an empty text still shows as a gap: a record with only the
// title "untouched" gives "untouched||0|0|0". The stream's default format drops trailing zeros, so
// a rating of 7.5 prints as "7.5" and 0 as "0".
std::string Show(const CMovieRecord& rec) {
    std::ostringstream out;
    out << text::ToUtf8(rec.m_strTitle.Str()) << "|" << text::ToUtf8(rec.m_strDesc.Str()) << "|"
        << rec.m_nHour << "|" << rec.m_nMinute << "|" << rec.m_fRating;
    return out.str();
}

// Captures by value, because the action runs long after this call has returned, when RunCase
// reaches the case.
Action Nav(int mode, int n) {
    return [=](CMovieDatabase& db) { return Text(db.Navigate(mode, n)); };
}

// Runs the actions one after the other; the answers are joined with spaces.
Action Then(std::initializer_list<Action> actions) {
    // The list must be copied into a vector: the array behind an initializer_list ends with the
    // expression that made it, while the returned action lives on in the case table.
    std::vector<Action> all(actions);
    return [all](CMovieDatabase& db) {
        std::string answers;
        // A false answer does not stop the sequence. Later actions still run on the same store,
        // which is how cases check what a failed step leaves behind.
        for (const Action& action : all)
            answers += (answers.empty() ? "" : " ") + action(db);
        return answers;
    };
}

Action Get() {
    return [](CMovieDatabase& db) {
        CMovieRecord rec;
        // A marker that tells a record left alone from one that was emptied. Closed rows give
        // "false untouched||0|0|0", while a failed Fields read gives "true ||0|0|0", because there
        // the title was overwritten.
        rec.m_strTitle = L"untouched";
        // Needs its own statement before Show(rec): the operands of + may be evaluated in either
        // order, so a call inside the expression below could print the record before it is filled.
        const bool answer = db.GetCurrentMovie(rec);
        return Text(answer) + " " + Show(rec);
    };
}

// Sets only the title and leaves the other members at their defaults. The title is a CString
// rather than a character pointer so that a case can pass one with a NUL inside.
Action Add(CString title = L"T") {
    return [title](CMovieDatabase& db) {
        CMovieRecord rec;
        rec.m_strTitle = title;
        return Text(db.AddMovie(rec));
    };
}

// Import's way: two movies in a batch inside the work, then the commit.
Action BatchOfTwo() {
    return [](CMovieDatabase& db) {
        CMovieRecord rec;
        rec.m_strTitle = L"T";
        // The three answers are taken in separate statements to fix the order of the calls; within
        // the joined expression below that order would be left to the compiler.
        const bool begun = SUCCEEDED(db.BeginTrans());
        // Answers true although nothing has been sent yet, since the row only waits. A failing
        // batch therefore gives "true true true false": the error first shows in the answer of the
        // commit.
        const bool first = db.AddMovieInBatch(rec);
        const bool second = db.AddMovieInBatch(rec);
        return Text(begun) + " " + Text(first) + " " + Text(second) + " " +
               Text(SUCCEEDED(db.CommitTrans()));
    };
}

Action Delete(int index) {
    return [index](CMovieDatabase& db) { return Text(db.DeleteMovie(index)); };
}

// As the Overview deletes: with the title it listed on that row.
Action Delete(int index, std::wstring title) {
    // The lambda owns a copy of the title, so the pointer from c_str() is valid during the call.
    // As only that pointer is passed, a title with a NUL inside reaches DeleteMovie as its first
    // part: the three characters a, NUL, b are seen as "a".
    return
        [index, title](CMovieDatabase& db) { return Text(db.DeleteMovie(index, title.c_str())); };
}

// The table fills this by position, so a reordered or inserted member shifts the later values. The
// last two have defaults and are left out by cases that don't need them.
struct Case {
    const char* name;
    // Maps a call, named as in the log, to the result it gives. "#n" picks the nth call of that
    // name: "EOF#2" fails the second EOF read, whereas plain "State" fails both State reads of its
    // case. A success code with a warning, such as DB_S_ERRORSOCCURRED, can be given too.
    std::map<std::string, HRESULT> failures;
    // Used only when cells is empty. The values then follow from the row index: row 0 reads as
    // 0|0|0|0|0.5 and row 1 as 1|1|1|1|1.5, so the expected record also shows which row was
    // current.
    int rows;
    // May be null; the store is then built and torn down with no call and no "=>" entry in
    // between.
    Action action;
    Log expected;
    std::vector<std::vector<fake::Cell>> cells = {};  // when the rows need other values
    bool apartmentFirst = false;  // the thread is already in the other COM model
};

// The whole life of one store on a thread of its own, so that its CoUninitialize is seen.
Log RunCase(const Case& c) {
    // Shared with the registration. The function keeps its own pointer so that the log and the
    // counter can still be read after the store is gone.
    auto script = std::make_shared<fake::Script>();
    script->failures = c.failures;
    // With no cells given, makes c.rows empty rows, leaving their values to the fake; otherwise
    // the given cells decide the number of rows and c.rows is ignored.
    script->rows = c.cells.empty()
                       ? std::vector<std::vector<fake::Cell>>(static_cast<std::size_t>(c.rows))
                       : c.cells;
    // Has to be in place before the store is constructed, because the constructor already creates
    // its Connection and Recordset. As a local it also outlasts the thread, which is joined below.
    fake::Registration registration(script);
    // Sends message boxes and assertion reports into the same log as the component calls. This is
    // what lets a case check that, for instance, the box comes after the failed Open and before
    // the report.
    testing_support::Recorders recorders(
        [&](const std::string& event) { script->log.push_back(event); });
    // COM is initialized per thread, so a new thread gives each case a fresh start, whatever the
    // test runner's thread has done. The join lets the log be shared without a lock: only one of
    // the two threads touches it at a time.
    std::thread([&] {
        if (c.apartmentFirst)
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            // The inner scope ends the store's life before the COM check below, so the
            // destructor's calls land between the second "--" and the final entry.
            CMovieDatabase db;
            script->log.push_back("--");
            // The answers are logged after the calls that led to them. With several actions they
            // form a single entry at the end, not one behind each action's calls.
            if (c.action)
                script->log.push_back("=> " + c.action(db));
            script->log.push_back("--");
        }
        // Must come after the store's destructor: a store that did not uninitialize COM would
        // leave "COM still up" as the last entry and fail the comparison.
        script->log.push_back(com::IsInitialized() ? "COM still up" : "COM down");
    }).join();
    // Releases of Fields and Field objects make no log entries, so a leak among them would show
    // only in this counter. The check does not end the run; the log is still returned and
    // compared.
    EXPECT_EQ(script->liveItems, 0) << c.name << ": Fields or Field objects not released";
    return script->log;
}

// One indented entry per line, which makes the two logs in a failure message easy to compare side
// by side.
std::string Lines(const Log& log) {
    std::string text;
    for (const std::string& line : log)
        text += "    " + line + "\n";
    return text;
}

// Each expected log is complete, so one additional property read in the store fails a case. Take
// NAV_OPEN with n = 2: the EOF in kOpenQuery finds a first row, then two "MoveNext", "EOF" pairs
// follow. With 3 rows the second pair stands on row 2 and the answer is true; with 2 rows it has
// reached the end and the answer is false, yet the rows stay open, hence kDownOpen. A move that
// fails while rows remain closes them instead, hence kDownClosed.
const Case kCases[] = {
    // Construction and teardown.
    {"built and torn down", {}, 0, nullptr, Seq({kBuilt, kDownClosed})},
    {"connection fails: message, then report; teardown still closes",
     {{"Connection.Open", DB_E_CANNOTCONNECT}},
     0,
     nullptr,
     Seq({{"create Connection", "create Recordset", "Connection.Open", kNoConnection, kAssert,
           "--"},
          kDownClosed})},
    {"never-opened connection whose Close fails",
     {{"Connection.Open", DB_E_CANNOTCONNECT}, {"Connection.Close", ADO_E_OBJECTCLOSED}},
     0,
     nullptr,
     {"create Connection", "create Recordset", "Connection.Open", kNoConnection, kAssert, "--",
      "--", "State", "Connection.Close", kAssert, "release Recordset", "release Connection",
      "COM down"}},
    {"CoInitializeEx fails: reported, construction goes on",
     {},
     0,
     nullptr,
     Seq({{kAssert}, kBuilt, kDownClosed}),
     {},
     true},
    {"no Connection instance: no Open through it, the user is told",
     {{"create Connection", REGDB_E_CLASSNOTREG}},
     0,
     Then({Nav(NAV_OPEN, 0), Nav(NAV_MOVE, 1), Get(), Add(), Delete(0)}),
     {"create Connection", kAssert, "create Recordset", kNoConnection, kAssert, "--",
      "=> false false false untouched||0|0|0 false false", "--", "State", "release Recordset",
      "COM down"}},
    {"no Recordset instance",
     {{"create Recordset", E_OUTOFMEMORY}},
     0,
     Then({Nav(NAV_OPEN, 0), Nav(NAV_MOVE, -1), Get(), Add(), Delete(0)}),
     {"create Connection", "create Recordset", kAssert, kNoConnection, kAssert, "--",
      "=> false false false untouched||0|0|0 false false", "--", "Connection.Close",
      "release Connection", "COM down"}},
    {"teardown after pages left the rows open",
     {},
     1,
     Nav(NAV_OPEN, 0),
     Seq({kBuilt, kOpenQuery, {"=> true"}, kDownOpen})},
    {"teardown: failed State read counts as closed",
     {{"State#2", E_FAIL}},
     1,
     Nav(NAV_OPEN, 0),
     Seq({kBuilt,
          kOpenQuery,
          {"=> true", "--", "State", kAssert, "Connection.Close", "release Recordset",
           "release Connection", "COM down"}})},
    {"teardown: failed Close is reported, connection still closed",
     {{"Close", E_FAIL}},
     1,
     Nav(NAV_OPEN, 0),
     Seq({kBuilt,
          kOpenQuery,
          {"=> true", "--", "State", "Close", kAssert, "Connection.Close", "release Recordset",
           "release Connection", "COM down"}})},

    // NAV_OPEN.
    {"NAV_OPEN on an empty table",
     {},
     0,
     Nav(NAV_OPEN, 0),
     Seq({kBuilt, kOpenQuery, {"=> false"}, kDownOpen})},
    {"NAV_OPEN 2 of 3 rows",
     {},
     3,
     Nav(NAV_OPEN, 2),
     Seq({kBuilt, kOpenQuery, {"MoveNext", "EOF", "MoveNext", "EOF", "=> true"}, kDownOpen})},
    {"NAV_OPEN 2 of 2 rows",
     {},
     2,
     Nav(NAV_OPEN, 2),
     Seq({kBuilt, kOpenQuery, {"MoveNext", "EOF", "MoveNext", "EOF", "=> false"}, kDownOpen})},
    {"NAV_OPEN -3 behaves like 0",
     {},
     2,
     Nav(NAV_OPEN, -3),
     Seq({kBuilt, kOpenQuery, {"=> true"}, kDownOpen})},
    {"failed creation shows nothing",
     {{"Recordset.Open CREATE", DB_E_DUPLICATETABLEID}},
     1,
     Nav(NAV_OPEN, 0),
     Seq({kBuilt, kOpenQuery, {"=> true"}, kDownOpen})},
    {"failed query: code shown, reported, EOF read of the closed rows",
     {{"Recordset.Open SELECT", DB_E_NOTABLE}},
     1,
     Nav(NAV_OPEN, 0),
     Seq({kBuilt,
          {"Recordset.Open CREATE", "State", "Recordset.Open SELECT", "box 80040e37", kAssert,
           "EOF", kAssert, "=> false"},
          kDownClosed})},
    {"failed State read before the query counts as closed",
     {{"State#1", E_FAIL}},
     1,
     Nav(NAV_OPEN, 0),
     Seq({kBuilt,
          {"Recordset.Open CREATE", "State", kAssert, "Recordset.Open SELECT", "EOF", "=> true"},
          kDownOpen})},
    {"two NAV_OPEN in a row: the second closes the first rows",
     {},
     2,
     Then({Nav(NAV_OPEN, 1), Nav(NAV_OPEN, 0)}),
     Seq({kBuilt,
          kOpenQuery,
          {"MoveNext", "EOF"},
          {"Recordset.Open CREATE", "State", "Close", "Recordset.Open SELECT", "EOF",
           "=> true true"},
          kDownOpen})},
    {"failed Close before the query is reported",
     {{"Close#1", E_FAIL}},
     1,
     Then({Nav(NAV_OPEN, 0), Nav(NAV_OPEN, 0)}),
     Seq({kBuilt,
          kOpenQuery,
          {"Recordset.Open CREATE", "State", "Close", kAssert, "Recordset.Open SELECT",
           "box 80040e05", kAssert, "EOF", "=> true true"},
          kDownOpen})},
    {"failed EOF read counts as EOF",
     {{"EOF#2", E_FAIL}},
     3,
     Nav(NAV_OPEN, 2),
     Seq({kBuilt, kOpenQuery, {"MoveNext", "EOF", kAssert, "=> false"}, kDownOpen})},
    {"a MoveNext that fails while rows remain closes them: no row is claimed that was not "
     "reached",
     {{"MoveNext", E_FAIL}},
     2,
     Nav(NAV_OPEN, 1),
     Seq({kBuilt, kOpenQuery, {"MoveNext", "State", "EOF", "Close", "=> false"}, kDownClosed})},
    {"a failed MoveNext whose EOF read fails too closes the rows",
     {{"MoveNext", E_FAIL}, {"EOF#2", E_FAIL}},
     2,
     Nav(NAV_OPEN, 1),
     Seq({kBuilt,
          kOpenQuery,
          {"MoveNext", "State", "EOF", kAssert, "Close", "=> false"},
          kDownClosed})},

    // NAV_MOVE.
    {"NAV_MOVE 1 to the last row and past it",
     {},
     2,
     Then({Nav(NAV_OPEN, 0), Nav(NAV_MOVE, 1), Nav(NAV_MOVE, 1)}),
     Seq({kBuilt,
          kOpenQuery,
          {"MoveNext", "EOF", "MoveNext", "EOF", "=> true true false"},
          kDownOpen})},
    {"NAV_MOVE -1 back to the first row and before it",
     {},
     2,
     Then({Nav(NAV_OPEN, 1), Nav(NAV_MOVE, -1), Nav(NAV_MOVE, -1)}),
     Seq({kBuilt,
          kOpenQuery,
          {"MoveNext", "EOF", "MovePrevious", "BOF", "MovePrevious", "BOF", "=> true true false"},
          kDownOpen})},
    {"past the last row twice, then back: no current record is no fault, the rows stay",
     {},
     2,
     Then({Nav(NAV_OPEN, 1), Nav(NAV_MOVE, 1), Nav(NAV_MOVE, 1), Nav(NAV_MOVE, -1), Get()}),
     Seq({kBuilt,
          kOpenQuery,
          {"MoveNext", "EOF", "MoveNext", "EOF", "MoveNext", "State", "EOF", "MovePrevious", "BOF"},
          kReadRow,
          {"=> true false false true true 1|1|1|1|1.5"},
          kDownOpen})},
    {"before the first row twice, then forward: the same at the start",
     {},
     2,
     Then({Nav(NAV_OPEN, 0), Nav(NAV_MOVE, -1), Nav(NAV_MOVE, -1), Nav(NAV_MOVE, 1), Get()}),
     Seq({kBuilt,
          kOpenQuery,
          {"MovePrevious", "BOF", "MovePrevious", "State", "BOF", "MoveNext", "EOF"},
          kReadRow,
          {"=> true false false true true 0|0|0|0|0.5"},
          kDownOpen})},
    {"a MovePrevious that fails while rows remain closes them",
     {{"MovePrevious", E_FAIL}},
     2,
     Then({Nav(NAV_OPEN, 1), Nav(NAV_MOVE, -1), Nav(NAV_MOVE, 1)}),
     Seq({kBuilt,
          kOpenQuery,
          {"MoveNext", "EOF", "MovePrevious", "State", "BOF", "Close", "MoveNext", "State",
           "=> true false false"},
          kDownClosed})},
    {"failed BOF read counts as BOF",
     {{"BOF", E_FAIL}},
     2,
     Then({Nav(NAV_OPEN, 1), Nav(NAV_MOVE, -1)}),
     Seq({kBuilt,
          kOpenQuery,
          {"MoveNext", "EOF", "MovePrevious", "BOF", kAssert, "=> true false"},
          kDownOpen})},
    {"NAV_MOVE 0, 2, -2 and other modes touch nothing",
     {},
     2,
     Then(
         {Nav(NAV_MOVE, 0), Nav(NAV_MOVE, 2), Nav(NAV_MOVE, -2), Nav(0, 1), Nav(3, 0), Nav(-8, 1)}),
     Seq({kBuilt, {"=> true true true true true true"}, kDownClosed})},

    // GetCurrentMovie.
    {"GetCurrentMovie reads the five columns by position",
     {},
     2,
     Then({Nav(NAV_OPEN, 1), Get()}),
     Seq({kBuilt,
          kOpenQuery,
          {"MoveNext", "EOF"},
          kReadRow,
          {"=> true true 1|1|1|1|1.5"},
          kDownOpen})},
    {"GetCurrentMovie on closed rows leaves the record alone",
     {},
     2,
     Get(),
     Seq({kBuilt, {"State", "=> false untouched||0|0|0"}, kDownClosed})},
    {"GetCurrentMovie: failed State read counts as closed",
     {{"State", E_FAIL}},
     2,
     Get(),
     Seq({kBuilt,
          {"State", kAssert, "=> false untouched||0|0|0", "--", "State", kAssert,
           "Connection.Close", "release Recordset", "release Connection", "COM down"}})},
    {"failed title read: code shown and reported, the rest still read",
     {{"Value 0", DB_E_DELETEDROW}},
     1,
     Then({Nav(NAV_OPEN, 0), Get()}),
     Seq({kBuilt,
          kOpenQuery,
          {"State", "Fields", "Item 0", "Value 0", "box 80040e23", kAssert, "Item 1", "Value 1",
           "Item 2", "Value 2", "Item 3", "Value 3", "Item 4", "Value 4",
           "=> true true |0|0|0|0.5"},
          kDownOpen})},
    {"failed read of another column is only reported",
     {{"Value 2", E_FAIL}},
     1,
     Then({Nav(NAV_OPEN, 0), Get()}),
     Seq({kBuilt,
          kOpenQuery,
          {"State", "Fields", "Item 0", "Value 0", "Item 1", "Value 1", "Item 2", "Value 2",
           kAssert, "Item 3", "Value 3", "Item 4", "Value 4", "=> true true 0|0|0|0|0.5"},
          kDownOpen})},
    {"failed Item read skips that value",
     {{"Item 1", ADO_E_ITEMNOTFOUND}},
     1,
     Then({Nav(NAV_OPEN, 0), Get()}),
     Seq({kBuilt,
          kOpenQuery,
          {"State", "Fields", "Item 0", "Value 0", "Item 1", kAssert, "Item 2", "Value 2", "Item 3",
           "Value 3", "Item 4", "Value 4", "=> true true 0||0|0|0.5"},
          kDownOpen})},
    {"failed Fields read: nothing read through it, members empty",
     {{"Fields", E_FAIL}},
     1,
     Then({Nav(NAV_OPEN, 0), Get()}),
     Seq({kBuilt, kOpenQuery, {"State", "Fields", kAssert, "=> true true ||0|0|0"}, kDownOpen})},
    {"GetCurrentMovie past the last row: the reads fail, the title's code is shown",
     {},
     1,
     Then({Nav(NAV_OPEN, 0), Nav(NAV_MOVE, 1), Get()}),
     Seq({kBuilt,
          kOpenQuery,
          {"MoveNext", "EOF", "State", "Fields", kAssert, "=> true false true ||0|0|0"},
          kDownOpen})},

    {"NULL and other types become the member's type where they convert",
     {},
     2,
     Then({Nav(NAV_OPEN, 0), Get(), Nav(NAV_MOVE, 1), Get()}),
     Seq({kBuilt,
          kOpenQuery,
          kReadRow,
          {"MoveNext", "EOF"},
          kReadRow,
          {"=> true true |7.25|42|-7|7.5 true true 12||0|0|0"},
          kDownOpen}),
     {{std::monostate{}, 7.25, std::wstring(L" 42 "), -7.9, std::wstring(L"7.5")},
      {12, std::monostate{}, std::wstring(L"4x"), 1e12, 1e300}}},

    // AddMovie.
    {"AddMovie on closed rows",
     {},
     0,
     Add(),
     Seq({kBuilt, {"State", "Recordset.Open INSERT", "=> true"}, kDownClosed})},
    {"AddMovie closes open rows first",
     {},
     1,
     Then({Nav(NAV_OPEN, 0), Add()}),
     Seq({kBuilt,
          kOpenQuery,
          {"State", "Close", "Recordset.Open INSERT", "=> true true"},
          kDownClosed})},
    {"failed insert: code shown once, reported, answer false",
     {{"Recordset.Open INSERT", DB_E_READONLY}},
     0,
     Add(),
     Seq({kBuilt,
          {"State", "Recordset.Open INSERT", "box 80040e94", kAssert, "=> false"},
          kDownClosed})},
    {"AddMovie: failed State read counts as closed",
     {{"State#1", E_FAIL}},
     0,
     Add(),
     Seq({kBuilt, {"State", kAssert, "Recordset.Open INSERT", "=> true"}, kDownClosed})},
    {"AddMovie refuses a title with a NUL: it would cut the statement short",
     {},
     0,
     Add(CString(std::wstring(L"a\0b", 3))),
     Seq({kBuilt, {"State", "box 80070057", "=> false"}, kDownClosed})},

    // The bulk way of import and copy: the rows wait and go in one call at the commit.
    {"batched movies go in one AddRows before the commit",
     {},
     0,
     BatchOfTwo(),
     Seq({kBuilt,
          {"State", "Connection.BeginTrans", "State", "Connection.AddRows", "State",
           "Connection.CommitTrans", "=> true true true true"},
          kDownClosed})},
    {"an engine without a bulk way: the batch goes row by row as AddMovie's statements",
     {{"Connection.AddRows", E_NOTIMPL}},
     0,
     BatchOfTwo(),
     Seq({kBuilt,
          {"State", "Connection.BeginTrans", "State", "Connection.AddRows", "State",
           "Recordset.Open INSERT", "State", "Recordset.Open INSERT", "State",
           "Connection.CommitTrans", "=> true true true true"},
          kDownClosed})},
    {"a failed batch: code shown once, the work rolled back, the commit fails",
     {{"Connection.AddRows", DB_E_READONLY}},
     0,
     BatchOfTwo(),
     Seq({kBuilt,
          {"State", "Connection.BeginTrans", "State", "Connection.AddRows", "box 80040e94", "State",
           "Connection.RollbackTrans", "=> true true true false"},
          kDownClosed})},

    // DeleteMovie: the row the recordset stands on is deleted, no statement names it.
    {"DeleteMovie of row 1",
     {},
     3,
     Delete(1),
     Seq({kBuilt,
          kOpenQuery,
          {"MoveNext", "EOF", "Delete", "State", "Close", "=> true"},
          kDownClosed})},
    {"DeleteMovie at the row count deletes nothing",
     {},
     2,
     Delete(2),
     Seq({kBuilt, kOpenQuery, {"MoveNext", "EOF", "MoveNext", "EOF", "=> false"}, kDownOpen})},
    {"DeleteMovie on an empty table deletes nothing",
     {},
     0,
     Delete(0),
     Seq({kBuilt, kOpenQuery, {"=> false"}, kDownOpen})},
    {"DeleteMovie with the listed title: checked, then the row deleted",
     {},
     2,
     Delete(1, L"1"),
     Seq({kBuilt,
          kOpenQuery,
          {"MoveNext", "EOF", "Fields", "Item 0", "Value 0", "Delete", "State", "Close", "=> true"},
          kDownClosed})},
    {"DeleteMovie: another movie on the row now, nothing deleted, the user is told",
     {},
     1,
     Delete(0, L"Fargo"),
     Seq({kBuilt,
          kOpenQuery,
          {"Fields", "Item 0", "Value 0", "State", "Close", "box 80040e23", "=> false"},
          kDownClosed})},
    {"DeleteMovie: unreadable title, nothing deleted",
     {{"Value 0", E_FAIL}},
     1,
     Delete(0, L"0"),
     Seq({kBuilt,
          kOpenQuery,
          {"Fields", "Item 0", "Value 0", "box 80004005", kAssert, "State", "Close", "=> false"},
          kDownClosed})},
    {"DeleteMovie: failed Fields read, nothing deleted",
     {{"Fields", E_FAIL}},
     1,
     Delete(0, L"0"),
     Seq({kBuilt, kOpenQuery, {"Fields", kAssert, "State", "Close", "=> false"}, kDownClosed})},
    {"DeleteMovie: a NULL title, listed as empty, is deleted",
     {},
     1,
     Delete(0, L""),
     Seq({kBuilt,
          kOpenQuery,
          {"Fields", "Item 0", "Value 0", "Delete", "State", "Close", "=> true"},
          kDownClosed}),
     {{std::monostate{}}}},
    {"DeleteMovie: a title not delivered exactly as stored is deleted as listed",
     {{"Value 0", DB_S_ERRORSOCCURRED}},
     1,
     Delete(0, L"0"),
     Seq({kBuilt,
          kOpenQuery,
          {"Fields", "Item 0", "Value 0", "Delete", "State", "Close", "=> true"},
          kDownClosed})},
    {"DeleteMovie: a title with a NUL is deleted",
     {},
     1,
     Delete(0, std::wstring(L"a\0b", 3)),
     Seq({kBuilt,
          kOpenQuery,
          {"Fields", "Item 0", "Value 0", "Delete", "State", "Close", "=> true"},
          kDownClosed}),
     {{std::wstring(L"a\0b", 3)}}},
    {"DeleteMovie: the row changed between reading and deleting, the user is told",
     {{"Delete", DB_E_DELETEDROW}},
     1,
     Delete(0),
     Seq({kBuilt,
          kOpenQuery,
          {"Delete", "box 80040e23", "State", "Close", "=> false"},
          kDownClosed})},
    {"failed delete, reported, answer false",
     {{"Delete", ADO_E_RESOURCELOCKED}},
     1,
     Delete(0),
     Seq({kBuilt,
          kOpenQuery,
          {"Delete", kAssert, "box 800a0e92", "State", "Close", "=> false"},
          kDownClosed})},
};

// All cases share one test, and the check inside does not abort, so a single run names each case
// whose log differs.
TEST(StoreCallOrder, EveryCase) {
    for (const Case& c : kCases) {
        const Log log = RunCase(c);
        EXPECT_EQ(log, c.expected) << "case: " << c.name << "\nactual:\n"
                                   << Lines(log) << "expected:\n"
                                   << Lines(c.expected);
    }
}

}  // namespace

namespace {

// A record handed to AddMovie and the exact INSERT text it must produce.
struct StatementCase {
    CMovieRecord rec;
    std::wstring expected;
};

CMovieRecord Movie(const wchar_t* title, const wchar_t* desc, int hour, int minute, float rating) {
    CMovieRecord rec;
    rec.m_strTitle = title;
    rec.m_strDesc = desc;
    rec.m_nHour = hour;
    rec.m_nMinute = minute;
    rec.m_fRating = rating;
    return rec;
}

// Compares the full statement text. Single quotes are doubled and the result is put in quotes: a
// title of two quote characters becomes four, and six with the enclosing pair. Numbers are written
// without padding, so 10.0f gives 10 and 3.14159f gives 3.14159.
TEST(StoreStatements, InsertTextsAndTheCallersRecord) {
    const std::wstring head = L"INSERT INTO Video (sTitle, sDesc, nHour, nMinute, fRating) VALUES ";
    const StatementCase cases[] = {
        {Movie(L"It's", L"a 'quoted' one", 1, 30, 7.5f),
         head + L"('It''s', 'a ''quoted'' one', 1, 30, 7.5)"},
        {Movie(L"Ten", L"", 2, 0, 10.0f), head + L"('Ten', '', 2, 0, 10)"},
        {Movie(L"", L"", 0, 0, 0.0f), head + L"('', '', 0, 0, 0)"},
        {Movie(L"''", L"x'); DROP TABLE Video; --", -1, 59, 3.14159f),
         head + L"('''''', 'x''); DROP TABLE Video; --', -1, 59, 3.14159)"},
        {Movie(L"Ünïcødé 映画", L"\u00e9", 1, 2, 0.5f), head + L"('Ünïcødé 映画', 'é', 1, 2, 0.5)"},
    };
    for (const StatementCase& c : cases) {
        // A new script for each record, so that its statement list starts empty and index 0 is
        // this record's INSERT.
        auto script = std::make_shared<fake::Script>();
        fake::Registration registration(script);
        testing_support::Recorders recorders;
        // Kept for comparison after the call: the doubling of quotes must happen on a copy, not in
        // the caller's record.
        const CMovieRecord before = c.rec;
        {
            CMovieDatabase db;
            EXPECT_TRUE(db.AddMovie(c.rec));
        }
        // Stops the test if the count is wrong, since the next line indexes the list. One
        // statement also means that AddMovie sends no CREATE or SELECT of its own.
        ASSERT_EQ(script->statements.size(), 1u);
        EXPECT_EQ(script->statements[0], c.expected) << text::ToUtf8(c.expected);
        EXPECT_EQ(c.rec.m_strTitle, before.m_strTitle);
        EXPECT_EQ(c.rec.m_strDesc, before.m_strDesc);
        EXPECT_TRUE(recorders.boxes.empty());
    }
}

TEST(StoreStatements, DeleteSendsNoStatementAndTakesTheChosenRow) {
    auto script = std::make_shared<fake::Script>();
    // Two rows carry the same title, so deleting by title could take the wrong one or both. One
    // cell per row is enough, because DeleteMovie reads only column 0 to check the title.
    script->rows = {{std::wstring(L"Fargo")}, {std::wstring(L"Fargo")}, {std::wstring(L"Dune")}};
    fake::Registration registration(script);
    testing_support::Recorders recorders;
    {
        CMovieDatabase db;
        EXPECT_TRUE(db.DeleteMovie(1, L"Fargo"));
    }
    // Exactly one deletion, of row index 1: the second "Fargo", not the first.
    EXPECT_EQ(script->deleted, std::vector<int>{1});
    // The two statements are the CREATE and the SELECT of opening the rows; a DELETE statement
    // would make a third. The deletion itself goes through the recordset.
    ASSERT_EQ(script->statements.size(), 2u);
    EXPECT_EQ(fake::StatementTag(script->statements[1]), "SELECT");
    EXPECT_TRUE(recorders.boxes.empty());
}

// The credentials reach the component only inside the connection string, and the
// password in no message and no diagnostics entry, also when the connection fails.
TEST(StoreConnection, SettingsInTheStringPasswordNowhereElse) {
    // Contains a semicolon, both kinds of quotes and an equals sign, which have a meaning in a
    // connection string. The value must therefore be enclosed in double quotes with the inner one
    // doubled: wo"rd becomes wo""rd.
    const char* password = "pa;ss'wo\"rd=1";
    ::setenv("QUENDRIX_SERVER", "db.example.org", 1);
    ::setenv("QUENDRIX_USER", "alice", 1);
    ::setenv("QUENDRIX_PASSWORD", password, 1);
    auto script = std::make_shared<fake::Script>();
    // Both the connection and the insert fail, so that the two ways to a message box are checked
    // for the password: the connection text and the plain error code.
    script->failures = {{"Connection.Open", DB_SEC_E_AUTH_FAILED},
                        {"Recordset.Open INSERT", ADO_E_INVALIDCONNECTION}};
    fake::Registration registration(script);
    testing_support::Recorders recorders;
    // Starts before the store is built, so the report of the failed connection is captured as
    // well.
    diag::Capture capture;
    {
        CMovieDatabase db;
        // The answer is not used; the call is here to bring about the second failure and its
        // message. The insert is still tried although the connection did not open.
        db.AddMovie(CMovieRecord());
    }
    ::unsetenv("QUENDRIX_SERVER");
    ::unsetenv("QUENDRIX_USER");
    ::unsetenv("QUENDRIX_PASSWORD");

    // The environment variables are already removed at this point, so an assertion that ends the
    // test early cannot leave them set for later tests.
    EXPECT_EQ(
        script->connectionString,
        L"Provider=ViaDB; ViaDB Remote Provider=SQLOLEDB; ViaDB Remote Server=db.example.org; "
        L"Data Source=(local); Initial Catalog=test; User ID=alice; "
        L"Password=\"pa;ss'wo\"\"rd=1\"");
    // The log names the call without its argument, so the connection string does not appear there.
    EXPECT_NE(std::find(script->log.begin(), script->log.end(), "Connection.Open"),
              script->log.end());
    // Has to hold before the boxes are indexed: the first is the connection message, the second
    // the code of the failed insert.
    ASSERT_EQ(recorders.boxes.size(), 2u);
    EXPECT_EQ(recorders.boxes[0],
              L"Could not connect to db.example.org.  Please contact the author.");
    EXPECT_EQ(recorders.captions[0], L"");
    // Without this check the last one would also pass on an empty capture and prove nothing.
    EXPECT_FALSE(capture.Entries().empty());
    // Searches for the start of the password only. That part reads the same before and after the
    // quote is doubled, so either form would be found.
    for (const std::wstring& box : recorders.boxes) {
        EXPECT_EQ(box.find(L"pa;ss"), std::wstring::npos) << text::ToUtf8(box);
    }
    EXPECT_EQ(capture.All().find("pa;ss"), std::string::npos) << capture.All();
}

// Success codes are the non-negative values, up to 0x7fffffff, and show nothing. A cancelled
// operation is a failure code that is left out on purpose.
TEST(StoreReportError, ShowsFailureCodesOnly) {
    testing_support::Recorders recorders;
    // A call the user stopped by closing the program is not shown either.
    for (HRESULT hr :
         {S_OK, S_FALSE, HRESULT{0x7fffffff}, DB_S_ERRORSOCCURRED, ADO_E_OPERATIONCANCELLED})
        ReportError(hr);
    EXPECT_TRUE(recorders.boxes.empty());
    // The last two values are the ends of the failure range, 0x80000000 and 0xffffffff. They go
    // through MakeHResult because they don't fit a signed 32-bit number as written.
    for (HRESULT hr :
         {E_FAIL, DB_E_ERRORSINCOMMAND, MakeHResult(0x80000000), MakeHResult(0xffffffff)}) {
        ReportError(hr);
    }
    // The text is the code alone, as eight lower-case hexadecimal digits without a prefix.
    EXPECT_EQ(recorders.boxes,
              (std::vector<std::wstring>{L"80004005", L"80040e14", L"80000000", L"ffffffff"}));
    EXPECT_EQ(recorders.captions, (std::vector<std::wstring>(4, L"")));
    // ReportError only shows the box. An assertion report next to a code in the call order cases
    // is therefore made elsewhere in the store.
    EXPECT_TRUE(recorders.asserts.empty());
}

TEST(StoreRecord, DefaultAndCopy) {
    const CMovieRecord empty;
    EXPECT_TRUE(empty.m_strTitle.IsEmpty());
    EXPECT_TRUE(empty.m_strDesc.IsEmpty());
    EXPECT_EQ(empty.m_nHour, 0);
    EXPECT_EQ(empty.m_nMinute, 0);
    EXPECT_EQ(empty.m_fRating, 0.0f);
    CMovieRecord original = Movie(L"A", L"B", 1, 2, 3.5f);
    const CMovieRecord copy(original);
    // Changed only after the copy was made: if the two records shared their text, the copy would
    // now show "changed" instead of "A".
    original.m_strTitle = L"changed";
    EXPECT_EQ(Show(copy), "A|B|1|2|3.5");
}

}  // namespace
