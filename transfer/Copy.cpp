// quendrix copy: the configured catalogue, row by row, into another one (usually a
// PostgreSQL server), through the target's own store and in one transaction on it.
// Into a target that holds movies already (--append), movies it holds are not copied
// again (Merge.h) unless --all is given.

#include <optional>
#include <string>

#include "platform/text/Utf8.h"
#include "store/Database.h"
#include "store/MovieRules.h"
#include "store/Settings.h"
#include "transfer/Common.h"
#include "transfer/Merge.h"
#include "transfer/MergeIndex.h"
#include "transfer/Progress.h"
#include "transfer/Refusal.h"
#include "transfer/SameCatalogue.h"
#include "transfer/Stop.h"
#include "transfer/Work.h"

namespace transfer {
namespace {
// Reads the configured catalogue row by row and adds its movies to a second one inside a single
// transaction. The options and both connections are checked first; then each row is tested against
// the rules, looked up among the movies already there, and added, skipped or reported. Store
// failures show up in `messages` as well as in return values, so both are consulted along the way.
// Bad usage leaves as a UsageError for the caller, while a Refusal is caught here and gives
// kExitRefused.
const std::string kCommand = "copy";
}  // namespace

int Copy(const Options& options) {
    if (!options.operands.empty())
        throw UsageError("copy takes no FILE; the target is given with --to=SERVER");
    const std::string to = options.Value("to");
    if (to.empty())
        throw UsageError("copy needs the target: --to=SERVER");
    const bool append = options.Has("append");
    const bool all = options.Has("all");
    const bool strict = options.Has("strict");

    store::ConnectionSettings source = store::ReadConnectionSettings();
    // Starts as a copy of the source, so the user and password carry over and only the server
    // differs.
    store::ConnectionSettings target = source;
    target.server = text::FromUtf8(to);
    // Refused before anything names the target, so a password in it is never printed.
    if (const std::wstring why = store::RefusedServer(target); !why.empty())
        throw UsageError("--to: " + text::ToUtf8(why));
    // Otherwise the loop below would be adding to the table it is reading.
    if (SameCatalogue(target.server, source.server))
        throw UsageError("the target is the catalogue itself (" + to + ")");
    // Opened has already said what went wrong, so the return is silent.
    if (!Opened(theDatabase, kCommand, source.server))
        return kExitRefused;
    CMovieDatabase targetDb(target);
    if (!Opened(targetDb, kCommand, target.server))
        return kExitRefused;

    // Has to exist before the first Navigate, so that failures are counted instead of shown. It is
    // declared outside the try block and so outlives the Work that refers to it.
    StoreMessages messages;
    CatchStops();
    Progress progress("copying");
    MergeCounts counts;
    MergeIndex index;
    MergeIndex::Known known;
    try {
        // Listing it makes the table where it is missing, as the program does.
        if (targetDb.Navigate(NAV_OPEN, 0) && !append)
            throw Refusal("the catalogue on " + to +
                          " already holds movies; give --append to merge these into them");
        // Navigate gives false for an empty table and for a failed read; the count tells them
        // apart.
        if (messages.Count() > 0)
            throw Refusal("cannot read the catalogue on " + to + ": " + messages.Last());
        // With --all nothing is looked up, so the index is not needed.
        if (!all && !index.Load(targetDb))
            throw Refusal("cannot read the catalogue on " + to + ": " + messages.Last());
        // An exception destroys this before the handlers below run, without a Commit, so "nothing
        // was copied" is printed after the work has been given up.
        Work work(targetDb, messages, "cannot begin the copy");
        std::uint64_t row = 0;
        // A false result ends the loop both at the last row and on a failure; the check after the
        // loop decides which it was.
        for (bool on = theDatabase.Navigate(NAV_OPEN, 0); on;
             on = theDatabase.Navigate(NAV_MOVE, 1)) {
            CheckStop();
            ++row;
            CMovieRecord movie;
            if (!theDatabase.GetCurrentMovie(movie) || messages.Count() > 0)
                throw Refusal("reading row " + std::to_string(row) + " failed: " + messages.Last());
            if (const std::string broken = store::BrokenRule(movie); !broken.empty()) {
                ++counts.refused;
                progress.Clear();
                // The throw also gives up rows already added: a bad row 40 costs the 39 before it.
                if (strict)
                    throw Refusal("row " + std::to_string(row) + ": " + broken +
                                  "; with --strict no row is copied");
                Say(kCommand, "row " + std::to_string(row) + ": " + broken + "; row not copied");
                continue;
            }
            if (!all && index.Find(movie, known)) {
                const CMovieRecord stored = known.Movie(movie);
                // Compares the merged movie, not the raw row, with the stored one: what matters is
                // whether taking the row over would change anything.
                if (SameValues(Merged(movie, stored), stored)) {
                    ++counts.already;
                } else {
                    ++counts.differs;
                    progress.Clear();
                    Say(kCommand, "row " + std::to_string(row) + ": " +
                                      text::ToPrintable(text::ToUtf8(movie.m_strTitle.View())) +
                                      " differs: " + Differences(Merged(movie, stored), stored) +
                                      "; left as it is on " + to);
                }
                continue;
            }
            if (!targetDb.AddMovieInBatch(movie) || messages.Count() > 0)
                throw Refusal("row " + std::to_string(row) +
                              ": the target refused it: " + messages.Last());
            ++counts.added;
            // Later rows of the source are then matched against this one too, not only against
            // what the target held at the start.
            if (!all)
                index.Remember(movie, true);
            // A row raises exactly one of the four counters, so their sum equals `row`.
            progress.Update(counts.added + counts.already + counts.differs + counts.refused, 0, 0);
        }
        // Must come before the Commit, or a read that broke off halfway would leave a partial copy
        // behind.
        if (messages.Count() > 0 || !theDatabase.ReachedEnd())
            throw Refusal("reading the catalogue failed after " + std::to_string(row) +
                          " rows: " + messages.Last());
        work.Commit("the copy could not be committed");
    } catch (const Refusal& refusal) {
        progress.Clear();
        Say(kCommand, refusal.what());
        Say(kCommand, "nothing was copied");
        return kExitRefused;
    } catch (const Interrupted& stop) {
        progress.Clear();
        Say(kCommand, "interrupted; nothing was copied");
        // Ending by the signal itself lets a calling shell see an interruption rather than an
        // ordinary failure.
        EndBySignal(stop.signal);
    }
    progress.Clear();
    Say(kCommand, std::to_string(counts.added) + (counts.added == 1 ? " row" : " rows") +
                      " copied to " + to + ", " + std::to_string(counts.already) +
                      " already there, " + std::to_string(counts.differs) + " differ, " +
                      std::to_string(counts.refused) + " refused, in " +
                      Duration(progress.Seconds()));
    // Refused and differing rows do not change the status; a broken rule makes the copy fail only
    // with --strict.
    return kExitOk;
}

}  // namespace transfer
