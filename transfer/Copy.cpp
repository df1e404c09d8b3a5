// quendrix copy: the configured catalogue, row by row, into another one (usually a
// PostgreSQL server), through the target's own store and in one transaction on it.

#include <cstdint>
#include <string>

#include "platform/text/Utf8.h"
#include "store/Database.h"
#include "store/MovieRules.h"
#include "store/Settings.h"
#include "transfer/Common.h"
#include "transfer/Progress.h"
#include "transfer/Refusal.h"
#include "transfer/Stop.h"

namespace transfer {
namespace {
const std::string kCommand = "copy";
}  // namespace

int Copy(const Options& options) {
    if (!options.operands.empty())
        throw UsageError("copy takes no FILE; the target is given with --to=SERVER");
    const std::string to = options.Value("to");
    if (to.empty())
        throw UsageError("copy needs the target: --to=SERVER");
    const bool append = options.Has("append");
    const bool strict = options.Has("strict");

    store::ConnectionSettings source = store::ReadConnectionSettings();
    store::ConnectionSettings target = source;
    target.server = text::FromUtf8(to);
    // Refused before anything names the target, so a password in it is never printed.
    if (const std::wstring why = store::RefusedServer(target); !why.empty())
        throw UsageError("--to: " + text::ToUtf8(why));
    if (target.server == source.server)
        throw UsageError("the target is the catalogue itself (" + to + ")");
    if (!Opened(theDatabase, kCommand, source.server))
        return kExitRefused;
    CMovieDatabase targetDb(target);
    if (!Opened(targetDb, kCommand, target.server))
        return kExitRefused;

    StoreMessages messages;
    CatchStops();
    Progress progress("copying");
    std::uint64_t copied = 0;
    std::uint64_t refused = 0;
    bool open = false;
    try {
        // Listing it makes the table where it is missing, as the program does.
        if (targetDb.Navigate(NAV_OPEN, 0) && !append)
            throw Refusal("the catalogue on " + to +
                          " already holds movies; give --append to add these to them");
        if (messages.Count() > 0)
            throw Refusal("cannot read the catalogue on " + to + ": " + messages.Last());
        if (FAILED(targetDb.BeginTrans()))
            throw Refusal("cannot begin the copy: " + messages.Last());
        open = true;
        std::uint64_t row = 0;
        for (bool on = theDatabase.Navigate(NAV_OPEN, 0); on;
             on = theDatabase.Navigate(NAV_MOVE, 1)) {
            CheckStop();
            ++row;
            CMovieRecord movie;
            if (!theDatabase.GetCurrentMovie(movie) || messages.Count() > 0)
                throw Refusal("reading row " + std::to_string(row) + " failed: " + messages.Last());
            if (const std::string broken = store::BrokenRule(movie); !broken.empty()) {
                ++refused;
                progress.Clear();
                if (strict)
                    throw Refusal("row " + std::to_string(row) + ": " + broken +
                                  "; with --strict no row is copied");
                Say(kCommand, "row " + std::to_string(row) + ": " + broken + "; row not copied");
                continue;
            }
            if (!targetDb.AddMovie(movie) || messages.Count() > 0)
                throw Refusal("row " + std::to_string(row) +
                              ": the target refused it: " + messages.Last());
            ++copied;
            progress.Update(copied + refused, 0, 0);
        }
        if (messages.Count() > 0 || !theDatabase.ReachedEnd())
            throw Refusal("reading the catalogue failed after " + std::to_string(row) +
                          " rows: " + messages.Last());
        open = false;
        if (FAILED(targetDb.CommitTrans()))
            throw Refusal("the copy could not be committed: " + messages.LastFailure());
    } catch (const Refusal& refusal) {
        progress.Clear();
        if (open)
            targetDb.RollbackTrans();
        Say(kCommand, refusal.what());
        Say(kCommand, "nothing was copied");
        return kExitRefused;
    } catch (const Interrupted& stop) {
        progress.Clear();
        if (open)
            targetDb.RollbackTrans();
        Say(kCommand, "interrupted; nothing was copied");
        EndBySignal(stop.signal);
    }
    progress.Clear();
    Say(kCommand, std::to_string(copied) + (copied == 1 ? " row" : " rows") + " copied to " + to +
                      ", " + std::to_string(refused) + " refused, in " +
                      Duration(progress.Seconds()));
    return kExitOk;
}

}  // namespace transfer
