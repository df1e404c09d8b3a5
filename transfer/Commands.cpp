// The command line beside the sheet: import, export and copy, each with its own --help.

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/diagnostics/Log.h"
#include "platform/entry/Commands.h"
#include "transfer/Common.h"
#include "transfer/Options.h"
#include "transfer/Stop.h"

namespace transfer {
namespace {

// Holds the help texts and the table of subcommands, and runs the one named in argv[1].
// IsProgramCommand recognises a name, ProgramCommandOnlyReads tells whether its command line
// leaves the catalogue alone, and RunProgramCommand parses the options and turns the outcome into
// an exit status. The last two look the name up in the same table and need argv[1] to be present.
// A new command has to be entered both in that table and in IsProgramCommand, which keeps its own
// list of names.
const char kImportHelp[] = R"(Usage: quendrix import [OPTION]... [FILE]...
Add the movies of each FILE (standard input when there is none, or for -) to the
catalogue of the settings (the same as the program's; see quendrix --help).

Every row takes the path a movie typed on the Add Movie page takes and keeps the
same rules: a title of at most 255 characters, a description of at most 1024,
hours 0 to 12, minutes 0 to 59, a rating from 0 to 10. A row that breaks them
is not stored: it is listed with its line and the reason, and the rest goes on.
All files are added in one transaction: a failure, Ctrl+C or a kill adds nothing.

A movie the catalogue already holds is not added again: the same title and the
same year (the year import puts at the start of a description; without one, the
same description) are the same movie. A row of such a movie counts as already
there; one whose rating or running time differs is listed and left as it is
(--update changes it). Rows of one film in the same run (a diary's rewatches)
give one movie with the latest entry's values. A row without a rating or a
running time keeps the movie's own. Rows with every field empty are
skipped and counted as blank.

Files, told apart by their header (CSV) or by --format / the .json ending:
  Quendrix CSV    title,description,hours,minutes,rating (what export writes)
  Quendrix JSON   an array of objects with those five keys
  IMDb exports    ratings and list exports (Const, Title, Your Rating or You
                  rated, Runtime (mins), Year, Genres, Directors): the runtime
                  becomes hours and minutes, the description year, genres and
                  directors; no rating or runtime is stored as 0
  Letterboxd      ratings, diary and watched exports (Name, Year, Letterboxd URI,
                  Rating): stars 0.5 to 5 become a rating of 1 to 10; no rating
                  is stored as 0
  Letterboxd ZIP  the whole export as downloaded: its watched, diary and
                  ratings files are read as one import (reviews and lists are not)
A file of any other format is refused whole, saying what it looks like.
Columns may come in any order and with others beside them; a byte-order mark,
CRLF line ends and quoted fields with line breaks are read.

Options:
      --format=FORMAT   csv or json (default: json for a FILE ending in .json)
      --encoding=NAME   read the files in this encoding (iconv's names, such as
                        WINDOWS-1252 or LATIN1); without it they must be UTF-8
      --dry-run         check and report, change nothing
      --update          give movies already there the rating and running time
                        of the row when they differ
      --all             add every row, also those of movies already there
      --strict          refuse all the files if any row breaks the rules
  -h, --help            show this help and exit

Exit status: 0 when the files were imported (rows listed as refused are not),
1 when a file was refused or the catalogue failed, 2 for bad usage.
)";

// The options described here must stay in step with the entry in Commands(), by which the command
// line is parsed. The entry lists only --format, as --help is known to the parser without one.
const char kExportHelp[] = R"(Usage: quendrix export [OPTION]... [FILE]
Write every movie of the catalogue, in the table's order, to FILE (standard output
when there is none, or for -). A FILE appears only once it is complete.

Options:
      --format=FORMAT   csv (Quendrix CSV: RFC 4180, UTF-8, the header
                        title,description,hours,minutes,rating) or json (an
                        array of objects with those keys); default: json for a
                        FILE ending in .json, csv otherwise
  -h, --help            show this help and exit

What export writes, import reads back exactly.
Exit status: 0 on success, 1 when the catalogue or the file failed, 2 for bad usage.
)";

// All or nothing holds because Copy adds its rows between the start of a Work and its Commit. The
// missing --to and the stray FILE are refused by Copy itself, not by the option table.
const char kCopyHelp[] = R"(Usage: quendrix copy --to=SERVER [OPTION]...
Copy every movie of the catalogue of the settings into the catalogue on SERVER
(postgresql://host[:port], host[:port], sqlite:DIR or (local)), with the same
user ID and password, in one transaction there: all of it lands, or nothing.

Options:
      --to=SERVER   the target
      --append      merge into a target that already holds movies: a movie it
                    holds already (same title and year) is not copied again
                    (without --append such a target is refused)
      --all         with --append, copy every movie, also those already there
      --strict      copy nothing if any movie breaks the Add Movie page's rules
                    (otherwise it is listed and left out)
  -h, --help        show this help and exit

Exit status: 0 on success, 1 when a catalogue failed or the target was refused,
2 for bad usage.
)";

// One subcommand: `name` is matched exactly with argv[1], `options` steers the parse, and what
// `run` returns becomes the exit status.
struct Command {
    std::string_view name;
    const char* help;
    // The flag is true for an option that takes a value, such as --format=FORMAT, and false for a
    // plain switch such as --dry-run.
    std::vector<KnownOption> options;
    int (*run)(const Options&);
};

// Built on the first call rather than as a global, so it is ready whenever it is asked for. It is
// never changed afterwards, so references to its entries stay good.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"import",
         kImportHelp,
         {{"format", true},
          {"encoding", true},
          {"dry-run", false},
          {"strict", false},
          {"update", false},
          {"all", false}},
         Import},
        {"export", kExportHelp, {{"format", true}}, Export},
        {"copy",
         kCopyHelp,
         {{"to", true}, {"append", false}, {"all", false}, {"strict", false}},
         Copy},
    };
    return commands;
}
}  // namespace
}  // namespace transfer

namespace entry {

// Case counts: "Import" is no command. A name added here but not to Commands() would make
// RunProgramCommand return kExitUsage without a message.
bool IsProgramCommand(std::string_view name) {
    // Runs before static construction: plain comparisons only.
    return name == "import" || name == "export" || name == "copy";
}

// True for "export out.csv", "import --dry-run a.csv" and any of the three with --help; false for
// "import a.csv" and for a real copy. Export counts as reading although it writes its FILE, since
// the question is about the catalogue.
bool ProgramCommandOnlyReads(int argc, char** argv) {
    using namespace transfer;
    const std::string_view name = argv[1];
    for (const Command& command : Commands()) {
        if (command.name != name)
            continue;
        // The same parse as the run's own, so the two cannot disagree about --dry-run.
        try {
            // Parsing starts at 2, past the program's name and the command's.
            const Options options = ParseOptions(argc, argv, 2, command.options);
            // Help comes first because it wins in the run as well: "copy --to=x --help" prints the
            // text and copies nothing.
            return options.help || name == "export" || (name == "import" && options.Has("dry-run"));
        } catch (const UsageError&) {
            // A line that does not parse gets the cautious answer. The error is not told here;
            // RunProgramCommand meets the same one and reports it.
            return false;
        }
    }
    return false;
}

// Returns 0 for success, 1 for a refusal or failure and 2 for bad usage, unless a stop was asked
// for and the process ends by its signal instead.
int RunProgramCommand(int argc, char** argv) {
    using namespace transfer;
    const std::string_view name = argv[1];
    for (const Command& command : Commands()) {
        if (command.name != name)
            continue;
        // A std::string, because Say takes one and the messages below are put together with +.
        const std::string label(command.name);
        // Covers the parse and the run alike, so a UsageError thrown inside Copy ends like an
        // unknown option.
        try {
            const Options options = ParseOptions(argc, argv, 2, command.options);
            if (options.help) {
                std::fputs(command.help, stdout);
                // The text may still be in the buffer; flushing here lets a full disk or a closed
                // pipe show up as status 1.
                return std::fflush(stdout) == 0 ? kExitOk : kExitRefused;
            }
            // A refusal the command has already reported comes back as a plain status, as from
            // Copy; the handlers below are for what it did not catch.
            const int status = command.run(options);
            // A stop that cut a wait on the server short failed the call it was in: the
            // work was undone as after a failure, and the process ends by the signal.
            if (status != kExitOk && StopAsked() != 0)
                EndBySignal(StopAsked());
            // A stop that arrives too late to hinder a successful run does not change its status,
            // so finished work is still reported as success.
            return status;
        } catch (const UsageError& error) {
            // For a copy without a target this prints "quendrix copy: copy needs the target:
            // --to=SERVER" and then the hint. The handler stands before the general one so that
            // bad usage gives 2, not 1.
            Say(label, std::string(error.what()) + "\nTry 'quendrix " + label +
                           " --help' for more information.");
            return kExitUsage;
        } catch (const std::exception& error) {
            diag::Write("transfer", label + " failed: " + error.what());
            Say(label, std::string("failed: ") + error.what() + "; nothing was changed");
            // Asked only after the log and the message are written, since the process does not
            // outlive EndBySignal.
            if (StopAsked() != 0)
                EndBySignal(StopAsked());
            return kExitRefused;
        }
    }
    // Reached only when no entry has the name; a match returns from inside the loop.
    return kExitUsage;
}

}  // namespace entry
