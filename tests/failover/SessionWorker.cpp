// One session of the program on a shared catalogue: the real store (theDatabase, connected
// during static construction from QUENDRIX_SERVER, as the program connects) lists the table
// as the program's start does and then adds movies of its own, one every PAUSE ms. Each
// line is written out at once, so the log holds every call made even when the server goes
// away mid-run: what the store answered and every message box the user saw meanwhile.
//
// Usage: failover_session LOG PREFIX ROUNDS PAUSE_MS
// Log lines, tab-separated:
//   connect <boxes>
//   add     <title> <answer 0|1> <boxes>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ado/Ado.h"
#include "platform/framework/InitOrder.h"
#include "platform/shell/Shell.h"
#include "platform/text/Utf8.h"
#include "store/Database.h"

namespace {
// Before theDatabase connects, as the program's entry does; a failed connection shows its
// box during static construction.
struct Recording {
    std::vector<std::wstring> boxes;
    Recording() {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        ado::RegisterClasses();
        shell::SetMessageBoxHandler([this](const shell::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return IDOK;
        });
    }
};
Recording theRecording AFX_INIT_APPLICATION;

std::string BoxesSince(std::size_t from) {
    std::string all;
    for (std::size_t i = from; i < theRecording.boxes.size(); ++i)
        all += (all.empty() ? "" : "|") + text::ToUtf8(theRecording.boxes[i]);
    return all;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: failover_session LOG PREFIX ROUNDS PAUSE_MS\n";
        return 2;
    }
    std::ofstream log(argv[1]);
    const std::string prefix = argv[2];
    const int rounds = std::atoi(argv[3]);
    const auto pause = std::chrono::milliseconds(std::atoi(argv[4]));

    theDatabase.Navigate(NAV_OPEN, 0);
    log << "connect\t" << BoxesSince(0) << std::endl;
    for (int round = 0; round < rounds; ++round) {
        CMovieRecord movie;
        const std::string title = prefix + "-" + std::to_string(round);
        movie.m_strTitle = CString(text::FromUtf8(title));
        movie.m_strDesc = CString(L"Added by a session that may see its server fail over.");
        movie.m_nHour = 1;
        movie.m_nMinute = round % 60;
        movie.m_fRating = static_cast<float>(round % 11);
        const std::size_t boxes = theRecording.boxes.size();
        const bool added = theDatabase.AddMovie(movie);
        log << "add\t" << title << "\t" << added << "\t" << BoxesSince(boxes) << std::endl;
        std::this_thread::sleep_for(pause);
    }
    return log ? 0 : 1;
}
