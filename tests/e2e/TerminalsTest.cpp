// The real program on the terminals people use: one short scenario (list, add an accented
// and decomposed title, delete, quit) on each terminal type and locale of a table, with
// GNU screen really in between for its row. Checked on the screen and in the file.

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/text/Utf8.h"
#include "tests/e2e/ProgramInTerminal.h"
#include "tests/support/PrivateLocale.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLatin1Locale = "fr_FR.ISO-8859-1";

struct Terminal {
    const char* name;
    const char* term;
    bool latin1 = false;   // a Latin-1 locale on a Latin-1 terminal
    bool screen = false;   // under GNU screen, which sets TERM itself
    bool refused = false;  // cannot show the sheet
    const char* shiftF10 = "\x1b[21;2~";
    bool tmux = false;  // inside tmux, which sets TERM itself
};

const Terminal kTerminals[] = {
    {"xterm-256color", "xterm-256color"},
    {"screen-256color under GNU screen", "xterm-256color", false, true},
    {"linux", "linux", false, false, false, "\x1b[34~"},
    {"vt100", "vt100"},
    {"dumb", "dumb", false, false, true},
    {"Latin-1", "xterm-256color", true},
    {"unknown TERM", "no-such-terminal"},  // driven as a vt100, and said so
};

class TerminalsTest : public ProgramInTerminal {
  protected:
    // A Latin-1 locale of our own, built once in a private folder (LOCPATH).
    static void SetUpTestSuite() {
        s_latin1 = std::make_unique<testing_support::PrivateLocale>(
            testing_support::LocaleSource{kLatin1Locale, "ISO-8859-1", "fr_FR", ""});
    }
    static void TearDownTestSuite() { s_latin1.reset(); }

    LaunchOptions OptionsFor(const Terminal& t) const {
        LaunchOptions options;
        options.env["TERM"] = t.term;
        options.env["LANG"] = "C.UTF-8";
        if (t.latin1) {
            options.env["LANG"] = kLatin1Locale;
            options.env["LOCPATH"] = s_latin1->Folder().string();
            options.latin1 = true;
            // glibc keeps the search path LOCPATH makes for each locale it loads; that is
            // the C library's, not a leak of the program. The pattern matches anywhere in
            // the frame's name: with glibc's debug symbols the frame is __argz_add_sep,
            // without them the exported argz_add_sep.
            std::filesystem::create_directories(Home());
            const std::filesystem::path suppressions = Home() / "lsan-locpath.supp";
            std::ofstream(suppressions) << "leak:argz_add_sep\n";
            const char* lsan = std::getenv("LSAN_OPTIONS");
            options.env["LSAN_OPTIONS"] = std::string(lsan != nullptr ? lsan : "") +
                                          (lsan != nullptr && *lsan ? ":" : "") +
                                          "suppressions=" + suppressions.string();
        }
        if (t.tmux) {
            const std::filesystem::path conf = Home() / "tmux.conf";
            std::ofstream(conf) << "set -g default-terminal screen-256color\n"
                                   "set -g status off\nset -sg escape-time 0\n";
            options.env["TMUX"] = std::nullopt;
            options.env["TMUX_TMPDIR"] = Home().string();
            options.under = {"/usr/bin/tmux", "-f", conf.string(), "new-session"};
        }
        if (t.screen) {
            const std::filesystem::path sockets = Home() / "screen";
            std::filesystem::create_directories(sockets);
            std::filesystem::permissions(sockets, std::filesystem::perms::owner_all);
            const std::filesystem::path rc = Home() / "screenrc";
            std::ofstream(rc) << "term screen-256color\nstartup_message off\ndeflogin off\n"
                                 "defflow off\n";
            options.env["SCREENDIR"] = sockets.string();
            options.env["STY"] = std::nullopt;
            options.under = {"/usr/bin/screen", "-q", "-c", rc.string()};
        }
        return options;
    }

    static std::unique_ptr<testing_support::PrivateLocale> s_latin1;
};
std::unique_ptr<testing_support::PrivateLocale> TerminalsTest::s_latin1;

// The list's row of `title` and the column where `text` starts on it.
int ColumnOn(TerminalSession& s, const std::string& title, const std::string& text) {
    const auto at = s.Find(title);
    if (!at)
        return -1;
    for (const auto& p : s.FindAll(text)) {
        if (p.second == at->second)
            return p.first;
    }
    return -1;
}

TEST_F(TerminalsTest, ListAddDeleteQuitOnEachTerminal) {
    ASSERT_TRUE(std::filesystem::exists(s_latin1->Path() / "LC_CTYPE"))
        << "no Latin-1 locale: " << s_latin1->Report();
    for (const Terminal& t : kTerminals) {
        SCOPED_TRACE(t.name);
        std::filesystem::remove_all(DataDir());
        std::vector<Movie> movies = kFour;
        movies.push_back({"Cafe\u0301", "desc-cafe", 1, 40, 5});  // stored decomposed
        Seed(movies);
        auto session = Launch(OptionsFor(t));
        TerminalSession& s = *session;

        if (t.refused) {
            // Refused before anything connects: one line, no mode switched on, exit 1.
            EXPECT_EQ(DescribeStatus(s.WaitExit()), "exit 1");
            s.Drain(50ms);
            EXPECT_NE(s.Text().find("cannot show the sheet"), std::string::npos) << s.Text();
            EXPECT_EQ(s.Output().find('\x1b'), std::string::npos) << "a mode was switched on";
            EXPECT_EQ(std::count(s.Output().begin(), s.Output().end(), '\n'), 1) << s.Output();
            EXPECT_EQ(Sqlite3("SELECT count(*) FROM Video"), "5\n");
            continue;
        }

        // The list: the stored decomposed title drawn as one character, its row in line.
        ASSERT_TRUE(WaitForSheet(s)) << s.Text();
        const std::string cafe = t.latin1 ? "Caf\u00e9" : "Cafe\u0301";
        EXPECT_TRUE(s.WaitUntil([&] {
            const int at = ColumnOn(s, cafe, "5.00");
            return at >= 0 && at == ColumnOn(s, "Alien", "8.50");
        })) << s.Text();
        const bool vt100 =
            t.term == std::string("vt100") || t.term == std::string("no-such-terminal");
        // Only the modes the description has: the xterm family reports focus, and the
        // mouse is off where there is none and under GNU screen.
        EXPECT_EQ(s.MouseReporting(), !t.screen && !vt100);
        EXPECT_EQ(s.FocusReporting(), !t.screen && std::string(t.term).starts_with("xterm"));
        EXPECT_NE(s.Output().find("\x1b[?2004h"), std::string::npos) << "no bracketed paste";
        // What the codeset lacks shows as a substitute (here the key line's keyboard mark).
        if (t.latin1) {
            EXPECT_TRUE(s.WaitForText("? [\u00d7]")) << "no substitute for the keyboard mark:\n"
                                                     << s.Text();
        }

        // Add: the title typed with an Esc in between (which GNU screen may glue to the
        // next key), an accented letter and, where the codeset has it, a combining mark.
        s.Send(keys::Alt('3'));
        ASSERT_TRUE(s.WaitForText("Clear Fields")) << s.Text();
        const std::string typed = t.latin1 ? "\u00e9lie No\u00ebl" : "\u00e9lie Noe\u0308l";
        s.Send("Am");
        s.Send(keys::Escape);
        s.Send(typed);
        for (const char* field : {"1", "2", "7", "d-am"}) {
            s.Send(keys::Tab);
            s.Send(field);
        }
        const std::string title = "Am" + typed;
        ASSERT_TRUE(s.WaitForText(title)) << s.Text();
        s.Send(keys::Tab);  // the Add Movie button
        s.Send(keys::Enter);
        ASSERT_TRUE(s.WaitForGone(title)) << "not added:\n" << s.Text();

        // Delete the third row, Casablanca, through its menu, which Esc closes first.
        s.Send(keys::Alt('1'));
        ASSERT_TRUE(s.WaitForText(title)) << s.Text();
        s.Send(keys::Home);
        s.Send(keys::Down);
        s.Send(keys::Down);
        const auto before = s.FindAll("Delete");
        s.Send(t.shiftF10);
        ASSERT_TRUE(s.WaitUntil([&] { return s.FindAll("Delete").size() > before.size(); }))
            << s.Text();
        s.Send(keys::Escape);
        ASSERT_TRUE(s.WaitUntil([&] { return s.FindAll("Delete").size() == before.size(); }))
            << "Esc did not close the menu:\n"
            << s.Text();
        s.Send(t.shiftF10);
        ASSERT_TRUE(s.WaitUntil([&] { return s.FindAll("Delete").size() > before.size(); }));
        s.Send(keys::Enter);
        ASSERT_TRUE(s.WaitForGone("Casablanca")) << s.Text();

        EXPECT_EQ(Quit(s), "exit 0");
        if (t.term == std::string("no-such-terminal")) {
            // Said once on stderr, before the sheet started.
            const std::size_t note = s.Output().find(
                "quendrix: the terminal type \"no-such-terminal\" is unknown; using vt100\r\n");
            EXPECT_LT(note, s.Output().find("Overview")) << s.Output();
        }
        // Stored as typed, in UTF-8, whatever the terminal's codeset.
        EXPECT_EQ(Sqlite3("SELECT sTitle FROM Video ORDER BY sTitle"),
                  "Alien\n" + title + "\nBrazil\nCafe\u0301\nDune\n");
    }
}

// Format characters as stored (bidi controls, zero-width ones, the byte order mark, the
// soft hyphen, a tag), and what shows of the text around them: the letters, nothing else.
struct FormatCase {
    const char* stored;
    const char* shown;
};
const FormatCase kFormatCases[] = {
    {"Ab\u202Ecd\u202C", "Abcd"},        // right-to-left override, pop
    {"Rl\u2067iso\u2069", "Rliso"},      // right-to-left isolate, pop
    {"Ze\u200Bro", "Zero"},              // zero-width space
    {"Jo\u200Din\u200Ced", "Joined"},    // zero-width joiner and non-joiner
    {"\uFEFFBom", "Bom"},                // byte order mark
    {"So\u00ADft", "Soft"},              // soft hyphen (Latin-1 has it: still not shown)
    {"Lr\u200Em\u200F", "Lrm"},          // left-to-right and right-to-left marks
    {"Ta\U000E0067g", "Tag"},            // a tag character
    {"Caf\u00E9\u2066s", "Caf\u00E9s"},  // after a letter Latin-1 has
};

// The bytes of every format character of the cases, as the terminal would get them.
std::vector<std::string> FormatBytes(bool latin1) {
    std::vector<std::string> sent;
    for (const FormatCase& c : kFormatCases) {
        for (wchar_t cp : text::FromUtf8(c.stored)) {
            if (!text::IsFormatCharacter(static_cast<char32_t>(cp)))
                continue;
            if (!latin1)
                sent.push_back(text::ToUtf8(std::wstring(1, cp)));
            else if (cp < 0x100)
                sent.emplace_back(1, static_cast<char>(cp));
        }
    }
    return sent;
}

// One table through the list (the titles), the edit (the View Movies page's description
// holds every case) and the message box (the server's folder is named after them), on a
// UTF-8 terminal and a Latin-1 one: no format character is sent, and the letters around
// them show as themselves, never as a substitute.
TEST_F(TerminalsTest, FormatCharactersNeverReachTheTerminal) {
    ASSERT_TRUE(std::filesystem::exists(s_latin1->Path() / "LC_CTYPE"))
        << "no Latin-1 locale: " << s_latin1->Report();
    // The description: two cases a line, as many lines as its edit shows.
    std::string description;
    std::vector<std::string> lines;
    std::vector<Movie> movies;
    for (std::size_t i = 0; i < std::size(kFormatCases); ++i) {
        const FormatCase& c = kFormatCases[i];
        const bool second = i % 2 == 1;
        description += std::string(second ? " " : i == 0 ? "" : "\r\n") + c.stored;
        if (second)
            lines.back() += std::string(" ") + c.shown;
        else
            lines.emplace_back(c.shown);
        movies.push_back({c.stored, "-", 1, 0, 5});
    }
    movies.front().desc = description;
    for (const Terminal& t : {kTerminals[0], kTerminals[5]}) {
        SCOPED_TRACE(t.name);
        const std::vector<std::string> forbidden = FormatBytes(t.latin1);
        auto nothingSent = [&](const TerminalSession& s) {
            for (const std::string& bytes : forbidden) {
                if (s.Output().find(bytes) != std::string::npos)
                    return false;
            }
            return true;
        };
        std::filesystem::remove_all(DataDir());
        Seed(movies);
        {
            auto session = Launch(OptionsFor(t));
            TerminalSession& s = *session;
            ASSERT_TRUE(WaitForSheet(s)) << s.Text();
            for (const FormatCase& c : kFormatCases)
                EXPECT_TRUE(s.WaitForText(std::string(c.shown) + " ")) << c.shown << "\n"
                                                                       << s.Text();
            s.Send(keys::Home);
            s.Send(keys::Alt('2'));
            ASSERT_TRUE(s.WaitForText("Next Movie")) << s.Text();
            for (const std::string& line : lines)
                EXPECT_TRUE(s.WaitForText("\u2502  " + line + " ")) << line << "\n" << s.Text();
            EXPECT_EQ(Quit(s), "exit 0");
            EXPECT_TRUE(nothingSent(s)) << "a format character was sent";
        }
        {
            const std::filesystem::path blocked = Home() / "file";
            std::filesystem::create_directories(Home());
            std::ofstream(blocked) << "not a folder\n";
            LaunchOptions options = OptionsFor(t);
            options.server = "sqlite:" + (blocked / kFormatCases[0].stored).string();
            auto session = Launch(options);
            TerminalSession& s = *session;
            ASSERT_TRUE(s.WaitForText("Could not connect")) << s.Text();
            EXPECT_TRUE(s.WaitForText(kFormatCases[0].shown)) << s.Text();
            s.Drain(50ms);
            EXPECT_TRUE(nothingSent(s)) << "a format character was sent in the box";
            s.Signal(SIGTERM);
            s.WaitExit();
        }
    }
}

// Pasted over the list under each terminal: as keys, Alt+1, Delete and Enter would delete
// the movie on the focused row. As a paste it is text for no edit, so nothing happens.
// Terminals whose descriptions say nothing of bracketed paste are among them, and tmux,
// which passes the mode on only when the program inside asks for it.
TEST_F(TerminalsTest, APasteIsTextOnEachTerminal) {
    std::vector<Terminal> terminals(std::begin(kTerminals), std::end(kTerminals));
    terminals.push_back({"rxvt-unicode", "rxvt-unicode"});
    Terminal tmux{"screen-256color inside tmux", "xterm-256color"};
    tmux.tmux = true;
    terminals.push_back(tmux);
    for (const Terminal& t : terminals) {
        if (t.refused)
            continue;
        SCOPED_TRACE(t.name);
        std::filesystem::remove_all(DataDir());
        Seed(kFour);
        auto session = Launch(OptionsFor(t));
        TerminalSession& s = *session;
        ASSERT_TRUE(WaitForSheet(s)) << s.Text();
        ASSERT_TRUE(s.WaitForText("Casablanca")) << s.Text();
        s.Send(keys::Down);
        // As a terminal pastes: marked only when the program (or tmux for it) asked.
        const bool marked = s.Output().find("\x1b[?2004h") != std::string::npos;
        EXPECT_TRUE(marked) << "bracketed paste was not asked for";
        s.Send(std::string(marked ? "\x1b[200~" : "") + "x\x1b" + "1\x1b[3~\r" +
               (marked ? "\x1b[201~" : ""));
        // Alt+3 after it: once the Add page shows, the paste has been dealt with.
        s.Send(keys::Alt('3'));
        ASSERT_TRUE(s.WaitForText("Clear Fields")) << s.Text();
        EXPECT_EQ(Quit(s), "exit 0");
        EXPECT_EQ(Sqlite3("SELECT count(*) FROM Video"), "4\n");
    }
}

}  // namespace
}  // namespace e2e
