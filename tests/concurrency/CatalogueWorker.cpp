// One of two programs on one catalogue. Through the real store (theDatabase, connected
// during static construction from QUENDRIX_SERVER, as the program connects) it adds
// movies of its own, with titles no other program uses, and now and then deletes one of
// them, in a loop bounded in rounds and in time. It writes one line per call: what the
// store answered and every message box the user would have seen meanwhile.
//
// Usage: concurrency_worker NAME LOG SECONDS ROUNDS
// The server is wrapped in the faulty engine with no fault armed, only to learn which
// row each delete really took.
//
// Log lines, tab-separated:
//   connect <boxes>
//   add     <title> <answer 0|1> <boxes>
//   delete  <index> <title seen> <title of the row deleted, or -> <answer 0|1> <boxes>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/ado/Ado.h"
#include "platform/framework/InitOrder.h"
#include "platform/shell/Shell.h"
#include "platform/text/Utf8.h"
#include "store/Database.h"
#include "tests/support/FaultyEngine.h"

namespace {

using testing_support::FaultInjector;

// Before theDatabase connects, as the program's entry does: the component's classes and
// the engine it connects through; and the recorder of message boxes (a connection
// failure shows one during static construction).
struct Recording {
    std::vector<std::wstring> boxes;
    Recording() {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        ado::RegisterClasses();
        testing_support::RegisterFaultyEngine();
        FaultInjector::Instance().RecordStatements(true);
        shell::SetMessageBoxHandler([this](const shell::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return IDOK;
        });
    }
};
Recording theRecording AFX_INIT_APPLICATION;

// The boxes shown since `from`, joined by '|'.
std::string BoxesSince(std::size_t from) {
    std::string all;
    for (std::size_t i = from; i < theRecording.boxes.size(); ++i)
        all += (all.empty() ? "" : "|") + text::ToUtf8(theRecording.boxes[i]);
    return all;
}

// The title of the row a delete took; "-" when none was deleted.
std::string DeletedTitle(std::size_t from) {
    const std::vector<std::wstring> statements = FaultInjector::Instance().Statements();
    const std::wstring prefix = L"DELETE ROW ";
    for (std::size_t i = from; i < statements.size(); ++i) {
        if (statements[i].starts_with(prefix))
            return text::ToUtf8(statements[i].substr(prefix.size()));
    }
    return "-";
}

CMovieRecord Movie(const std::string& title, int round) {
    CMovieRecord rec;
    rec.m_strTitle = CString(text::FromUtf8(title));
    rec.m_strDesc = CString(L"Round " + std::to_wstring(round) + L", it's the worker's own.");
    rec.m_nHour = round % 13;
    rec.m_nMinute = round % 60;
    rec.m_fRating = static_cast<float>(round % 11);
    return rec;
}

// The first movie of this program's own that it added and has not deleted, as the
// Overview lists it: its row and title. Row -1 when there is none.
std::pair<int, std::string> FindOwn(const std::string& prefix) {
    int row = 0;
    for (bool ok = theDatabase.Navigate(NAV_OPEN, 0); ok; ok = theDatabase.Navigate(NAV_MOVE, 1)) {
        CMovieRecord rec;
        if (!theDatabase.GetCurrentMovie(rec))
            break;
        const std::string title = text::ToUtf8(rec.m_strTitle.View());
        if (title.starts_with(prefix))
            return {row, title};
        ++row;
    }
    return {-1, ""};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: concurrency_worker NAME LOG SECONDS ROUNDS\n";
        return 2;
    }
    const std::string name = argv[1];
    std::ofstream log(argv[2]);
    const auto limit = std::chrono::milliseconds(static_cast<int>(std::atof(argv[3]) * 1000));
    const int rounds = std::atoi(argv[4]);
    const auto start = std::chrono::steady_clock::now();

    // As the program starts: the Overview lists the table, which creates it when missing.
    theDatabase.Navigate(NAV_OPEN, 0);
    log << "connect\t" << BoxesSince(0) << "\n";
    const std::string prefix = name + "-";
    for (int round = 0; round < rounds && std::chrono::steady_clock::now() - start < limit;
         ++round) {
        const std::string title = prefix + std::to_string(round);
        std::size_t boxes = theRecording.boxes.size();
        const bool added = theDatabase.AddMovie(Movie(title, round));
        log << "add\t" << title << "\t" << added << "\t" << BoxesSince(boxes) << "\n";

        if (round % 3 != 2)
            continue;
        boxes = theRecording.boxes.size();
        const auto [row, seen] = FindOwn(prefix);
        if (row < 0)
            continue;
        const std::size_t statements = FaultInjector::Instance().Statements().size();
        // As the Overview page deletes: the row and the title it lists there.
        const bool deleted = theDatabase.DeleteMovie(row, text::FromUtf8(seen).c_str());
        log << "delete\t" << row << "\t" << seen << "\t" << DeletedTitle(statements) << "\t"
            << deleted << "\t" << BoxesSince(boxes) << "\n";
    }
    log.flush();
    return log ? 0 : 1;
}
