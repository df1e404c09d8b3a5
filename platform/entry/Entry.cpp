// The process entry. Its first part runs from the dynamic loader's init array, before any
// static object of the program is built (the store connects while it is built): it answers
// --help and --version, refuses to start without a terminal or on one that cannot show the
// sheet, and sets up the platform. main then hands over to the program's WinMain, puts the
// terminal back afterwards, and ends as shells expect after a stop signal (128 + its number).

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/Ado.h"
#include "platform/ado/kit/Cancel.h"
#include "platform/ado/kit/CreateNothing.h"
#include "platform/diagnostics/Log.h"
#include "platform/display/CurrentDisplay.h"
#include "platform/display/Display.h"
#include "platform/display/terminal/Signals.h"
#include "platform/display/terminal/TerminalDisplay.h"
#include "platform/display/terminal/TerminalType.h"
#include "platform/display/web/MakeWebDisplay.h"
#include "platform/entry/Commands.h"
#include "platform/entry/HelpText.h"
#include "platform/framework/ModalLoop.h"
#include "platform/framework/ModuleSetup.h"
#include "platform/framework/WinMain.h"
#include "platform/text/Codeset.h"

namespace {

constexpr int kExitCannotStart = 1;
constexpr int kExitUsage = 2;

char theModule;  // what the instance handle stands for
bool theDisplayFailed = false;
bool theCommand = false;  // a command runs instead of the sheet

void Print(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

constexpr std::string_view kSessionOption = "--web-session=";

bool IsWebOption(std::string_view arg) {
    return arg == "--web" || arg.starts_with("--web=") || arg == "--web-devices" ||
           arg.starts_with("--web-revoke");
}

// The web server is a program of its own beside this one: it must never build this
// program's static objects (the store connects while it is built).
[[noreturn]] void ExecServer(int argc, char** argv) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        Print(stderr, "quendrix: cannot find its own program file\n");
        std::exit(kExitCannotStart);
    }
    self[n] = '\0';
    std::string dir(self);
    dir.erase(dir.rfind('/'));
    const std::string installed = QUENDRIX_WEB_DIR;
    const std::string candidates[] = {
        dir + "/quendrix-web",
        (installed.starts_with('/') ? installed : dir + "/" + installed) + "/quendrix-web"};
    std::string program = std::string("--program=") + self;
    for (const std::string& server : candidates) {
        if (::access(server.c_str(), X_OK) != 0)
            continue;
        // execv's argument vector is not const for C's sake; nothing writes to it.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
        std::vector<char*> args{const_cast<char*>(server.c_str()), program.data()};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv(server.c_str(), args.data());
    }
    Print(stderr, "quendrix: the web server (quendrix-web) is not installed beside " +
                      std::string(self) + "\n");
    std::exit(kExitCannotStart);
}

// A session of the web server: the program runs on the browser's display, whose pipe
// to the server is the descriptor given. Answers false when this is no session.
bool TakeSessionOption(int argc, char** argv) {
    if (argc != 2 || argv[1] == nullptr || !std::string_view(argv[1]).starts_with(kSessionOption))
        return false;
    const std::string_view value = std::string_view(argv[1]).substr(kSessionOption.size());
    int fd = -1;
    const char* end = value.data() + value.size();
    if (value.empty() || std::from_chars(value.data(), end, fd).ptr != end || fd < 3) {
        Print(stderr, "quendrix: bad session descriptor\n");
        std::exit(kExitUsage);
    }
    const char* id = std::getenv("QUENDRIX_SESSION");
    diag::SetTag(std::string("session ") + (id != nullptr ? id : "?"));
    display::SetDisplayFactory([fd] { return display::web::MakeWebDisplay(fd); });
    return true;
}

void TakeOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && IsWebOption(argv[i]))
            ExecServer(argc, argv);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (arg == "--help" || arg == "-h") {
            Print(stdout, entry::HelpText());
            std::exit(EXIT_SUCCESS);
        }
        if (arg == "--version" || arg == "-V") {
            Print(stdout, entry::VersionText());
            std::exit(EXIT_SUCCESS);
        }
        const bool option = arg.size() > 1 && arg[0] == '-';
        Print(stderr, std::string("quendrix: ") +
                          (option ? "unknown option" : "unexpected argument") + " '" +
                          std::string(arg) + "' (try 'quendrix --help')\n");
        std::exit(kExitUsage);
    }
}

// The character type of the user's locale: its codeset is the terminal's. The C and POSIX
// locales (plain ASCII, the usual case over ssh) mean UTF-8. Numbers keep the C locale.
void SetCharacterType() {
    if (!text::UseUsersCharacters())
        diag::Write("entry",
                    "no UTF-8 character type available; text outside ASCII may show wrongly");
}

// A terminal that cannot show the sheet is refused before anything connects; a fallback
// description is said once, before the sheet starts.
void CheckTerminal() {
    const display::terminal::TerminalChoice choice =
        display::terminal::ChooseTerminal(std::getenv("TERM"), STDOUT_FILENO);
    if (!choice.refusal.empty()) {
        diag::Write("entry", choice.refusal);
        Print(stderr, "quendrix: " + choice.refusal + "\n");
        std::exit(kExitCannotStart);
    }
    if (!choice.note.empty())
        Print(stderr, "quendrix: " + choice.note + "\n");
}

std::unique_ptr<display::Display> MakeDisplay() {
    std::unique_ptr<display::Display> made = display::terminal::MakeTerminalDisplay();
    if (!made)
        theDisplayFailed = true;
    return made;
}

// A listing that never ends and a wait on a database server both still let the user close
// the program, and a stop signal end it.
void LetTheUserOut() {
    ado::SetCancelCheck(afx::CloseAskedWhileBusy);
    ado::SetWaitHook([](int fd, short events, std::chrono::milliseconds timeout) {
        switch (afx::WaitWhileBusy(fd, events, timeout)) {
            case afx::BusyWaitEnd::Ready:
                return ado::WaitEnd::Ready;
            case afx::BusyWaitEnd::Close:
                return ado::WaitEnd::Stop;
            case afx::BusyWaitEnd::TimedOut:
                break;
        }
        return ado::WaitEnd::TimedOut;
    });
}

void EarlyEntry(int argc, char** argv, char**) {
    if (TakeSessionOption(argc, argv)) {
        SetCharacterType();
        ado::RegisterClasses();
        LetTheUserOut();
        afx::InitializeModule();
        return;
    }
    // A command takes its own options, needs no terminal and shows no sheet: its
    // message boxes (a failed connection) go to standard error.
    if (argc > 1 && argv[1] != nullptr && entry::IsProgramCommand(argv[1])) {
        theCommand = true;
        SetCharacterType();
        ado::SetCreateNothing(entry::ProgramCommandOnlyReads(argc, argv));
        ado::RegisterClasses();
        return;
    }
    TakeOptions(argc, argv);
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        Print(stderr,
              "quendrix: needs a terminal: standard input and output must both be a terminal\n");
        std::exit(kExitCannotStart);
    }
    CheckTerminal();
    SetCharacterType();
    ado::RegisterClasses();
    LetTheUserOut();
    display::SetDisplayFactory(MakeDisplay);
    afx::InitializeModule();
}

// Runs before every init_priority(1001) and later static constructor (AFX_INIT_PLATFORM
// is the first stage), with glibc's (argc, argv, envp).
__attribute__((section(".init_array.01000"), used)) void (*theEarlyEntry)(int, char**,
                                                                          char**) = EarlyEntry;

}  // namespace

int main(int argc, char** argv) {
    if (theCommand)
        return entry::RunProgramCommand(argc, argv);
    // The sheet never reads its command line; every argument was taken above.
    wchar_t commandLine[] = L"";
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): any address will do
    const auto instance = reinterpret_cast<HINSTANCE>(&theModule);
    const int result = WinMain(instance, nullptr, commandLine, SW_SHOWNORMAL);
    display::ResetDisplay();
    if (theDisplayFailed) {
        diag::Write("entry", "the terminal could not be set up");
        Print(stderr, "quendrix: cannot set up the terminal (TERM=" +
                          std::string(std::getenv("TERM") ? std::getenv("TERM") : "") + "); see " +
                          diag::LogPath().string() + "\n");
        return kExitCannotStart;
    }
    if (const int sig = display::terminal::StopSignal())
        return 128 + sig;
    return result;
}
