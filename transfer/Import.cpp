// quendrix import: every row of every file goes through the store's AddMovie, inside
// one transaction of the catalogue's connection, so the import lands whole or not at all.

#include <cstdint>
#include <string>

#include "platform/diagnostics/Log.h"
#include "platform/text/Utf8.h"
#include "store/Database.h"
#include "store/MovieRules.h"
#include "store/Settings.h"
#include "transfer/Common.h"
#include "transfer/CsvFormat.h"
#include "transfer/JsonFormat.h"
#include "transfer/Progress.h"
#include "transfer/Refusal.h"
#include "transfer/Stop.h"

namespace transfer {
namespace {
const std::string kCommand = "import";

// Folds only `text` to lower case, and only ASCII letters, so `end` must be given in lower case:
// "FILMS.JSON" ends with ".json", but nothing would match an `end` of ".JSON".
bool EndsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != end[i])
            return false;
    }
    return true;
}

struct Counts {
    std::uint64_t added = 0;
    std::uint64_t refused = 0;
};

std::string Rows(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " row" : " rows");
}
}  // namespace

// Runs the whole command: options are checked before the catalogue is opened, then each file is
// read through one sink that judges and stores its rows, and the commit comes after the last file.
// A Refusal or a stop raised inside the try block ends the run for all files, while a UsageError
// is left to the caller.
int Import(const Options& options) {
    const std::string format = options.Value("format");
    if (!format.empty() && format != "csv" && format != "json")
        throw UsageError("--format is csv or json, not '" + format + "'");
    const bool dryRun = options.Has("dry-run");
    const bool strict = options.Has("strict");
    const std::string encoding = options.Value("encoding");
    // With no operand the one name "-" is read. It has no ".json" ending, so without --format it
    // is taken as CSV.
    std::vector<std::string> files = options.operands;
    if (files.empty())
        files.push_back("-");

    if (!Opened(theDatabase, kCommand, store::ReadConnectionSettings().server))
        return kExitRefused;
    StoreMessages messages;
    CatchStops();
    Progress progress(dryRun ? "checking" : "importing");
    Counts counts;

    // Tells the handlers below whether there is a transaction to roll back. It stays false in a
    // dry run and when BeginTrans fails.
    bool open = false;
    try {
        if (!dryRun) {
            // The table is made where the program makes it: on the first listing.
            theDatabase.Navigate(NAV_OPEN, 0);
            if (FAILED(theDatabase.BeginTrans()))
                throw Refusal("cannot begin the import: " + messages.Last());
            open = true;
            diag::Write("transfer", "import: the transaction is open");
        }
        for (const std::string& file : files) {
            TextInput input(file, encoding);
            // A given --format holds for every file. Without it each file is judged by its own
            // name, so one run may mix JSON and CSV.
            const bool json = format == "json" || (format.empty() && EndsWith(file, ".json"));
            // The reader calls this for each row as soon as it is read. An exception thrown here
            // passes out through the reader and the file loop to the handlers below.
            const RowSink sink = [&](MovieRow& row) {
                CheckStop();
                // The reader's own reason comes first: a row it has refused may have unset
                // members, so the store's rules are asked only about a complete one.
                if (row.refusal.empty())
                    row.refusal = store::BrokenRule(row.movie);
                if (!row.refusal.empty()) {
                    ++counts.refused;
                    progress.Clear();
                    const std::string where = input.Name() + ":" + std::to_string(row.line) + ": ";
                    if (strict) {
                        throw Refusal(where + row.refusal +
                                      "; with --strict no row of the files is imported");
                    }
                    Say(kCommand, where + row.refusal + "; row not imported");
                    return;
                }
                if (!dryRun) {
                    // A message that arrives during AddMovie counts as a failure even when the
                    // call returns true. Unlike a broken rule, this ends the import with or
                    // without --strict.
                    const int before = messages.Count();
                    if (!theDatabase.AddMovie(row.movie) || messages.Count() != before) {
                        throw Refusal(input.Name() + ":" + std::to_string(row.line) +
                                      ": the catalogue refused the row: " + messages.Last());
                    }
                }
                ++counts.added;
                progress.Update(counts.added + counts.refused, input.BytesRead(), input.Size());
            };
            if (json)
                ReadJson(input, sink);
            else
                ReadCsv(input, sink);
        }
        if (open) {
            // Cleared before the commit is tried, so a failed commit reaches the handler without a
            // rollback call.
            open = false;
            if (FAILED(theDatabase.CommitTrans()))
                throw Refusal("the import could not be committed: " + messages.LastFailure());
        }
    } catch (const Refusal& refusal) {
        progress.Clear();
        if (open)
            theDatabase.RollbackTrans();
        Say(kCommand, refusal.what());
        Say(kCommand, dryRun ? "the file is refused" : "nothing was imported");
        return kExitRefused;
    } catch (const Interrupted& stop) {
        progress.Clear();
        if (open)
            theDatabase.RollbackTrans();
        Say(kCommand, "interrupted; nothing was imported");
        EndBySignal(stop.signal);
    }
    progress.Clear();
    const std::string time = Duration(progress.Seconds());
    if (dryRun) {
        Say(kCommand, Rows(counts.added) + " would be added, " + std::to_string(counts.refused) +
                          " refused, in " + time + " (dry run: the catalogue is unchanged)");
    } else {
        Say(kCommand, Rows(counts.added) + " added, " + std::to_string(counts.refused) +
                          " refused, in " + time);
    }
    // Rows refused without --strict are reported and counted but do not change the exit code.
    return kExitOk;
}

}  // namespace transfer
