// quendrix import: every row of every file goes through the store's AddMovie, inside
// one transaction of the catalogue's connection, so the import lands whole or not at all.
// Rows of movies the catalogue already holds are merged (Merge.h) unless --all is given.

#include <unistd.h>

#include <optional>
#include <string>

#include "platform/text/AsciiCase.h"
#include "platform/text/Utf8.h"
#include "store/Database.h"
#include "store/MovieRules.h"
#include "store/Settings.h"
#include "transfer/Common.h"
#include "transfer/CsvFormat.h"
#include "transfer/JsonFormat.h"
#include "transfer/Merge.h"
#include "transfer/MergeIndex.h"
#include "transfer/Progress.h"
#include "transfer/Refusal.h"
#include "transfer/Stop.h"
#include "transfer/Work.h"
#include "transfer/ZipExport.h"

namespace transfer {
namespace {
const std::string kCommand = "import";

// The size is compared first because the subtraction would wrap for a text shorter than the
// ending: a.js against .json is 4 - 5.
bool EndsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           text::EqualsNoCase(text.substr(text.size() - end.size()), end);
}

std::string Printable(const CString& text) {
    return text::ToPrintable(text::ToUtf8(text.View()));
}
}  // namespace

// Reads all files through one sink, which sorts each row into blank, refused, already held,
// differing or added. The index, the counts and the transaction span all files, so a film in the
// second file is compared with what the first one brought.
int Import(const Options& options) {
    const std::string format = options.Value("format");
    if (!format.empty() && format != "csv" && format != "json")
        throw UsageError("--format is csv or json, not '" + format + "'");
    const bool dryRun = options.Has("dry-run");
    const bool strict = options.Has("strict");
    const bool all = options.Has("all");
    const bool update = options.Has("update");
    if (all && update)
        throw UsageError("--all adds every row, so there is nothing for --update to change");
    const std::string encoding = options.Value("encoding");
    std::vector<std::string> files = options.operands;
    if (files.empty())
        files.push_back("-");

    if (!Opened(theDatabase, kCommand, store::ReadConnectionSettings().server))
        return kExitRefused;
    StoreMessages messages;
    CatchStops();
    Progress progress(dryRun ? "checking" : "importing");
    MergeCounts counts;
    MergeIndex index;
    MergeIndex::Known known;

    try {
        // The table is made where the program makes it: on the first listing.
        if (!all && !index.Load(theDatabase))
            throw Refusal("cannot read the catalogue: " + messages.Last());
        // Stays empty in a dry run. It is declared inside the try, so an exception destroys it
        // uncommitted before a handler runs.
        std::optional<Work> work;
        if (!dryRun) {
            // With --all no index has listed the catalogue, so this listing sees to the table,
            // before the transaction begins.
            if (all)
                theDatabase.Navigate(NAV_OPEN, 0);
            work.emplace(theDatabase, messages, "cannot begin the import");
        }
        const auto readFile = [&](TextInput& input, bool json) {
            const RowSink sink = [&](MovieRow& row) {
                CheckStop();
                const auto where = [&] {
                    return input.Name() + ":" + std::to_string(row.line) + ": ";
                };
                if (row.blank) {
                    ++counts.blank;
                    return;
                }
                // A reason from the reader comes first: such a movie may be only partly filled,
                // and testing it against the store's rules could give a misleading answer.
                if (row.refusal.empty())
                    row.refusal = store::BrokenRule(row.movie);
                if (!row.refusal.empty()) {
                    ++counts.refused;
                    progress.Clear();
                    // The exception leaves the whole import, in a dry run too, so the first bad
                    // row is the only one reported.
                    if (strict) {
                        throw Refusal(where() + row.refusal +
                                      "; with --strict no row of the files is imported");
                    }
                    Say(kCommand, where() + row.refusal + "; row not imported");
                    return;
                }
                // Rows are written in batches, so the row the catalogue refused may be one
                // read before this one; the catalogue's reason names its values.
                const auto refusedByCatalogue = [&] {
                    return Refusal(where() +
                                   "the catalogue refused this row or one read before it "
                                   "(rows are written in batches): " +
                                   messages.Last());
                };
                // Find fills known, which the branches below use. With --all it is not called, and
                // each row that passed the checks goes to the adding branch.
                if (!all && index.Find(row.movie, known)) {
                    const CMovieRecord stored = known.Movie(row.movie);
                    const CMovieRecord merged = Merged(row.movie, stored);
                    // Compares the merged values, not the row itself, so a row that would change
                    // nothing causes no write and no message.
                    if (SameValues(merged, stored)) {
                        ++counts.already;
                    } else if (known.ours) {
                        // A rewatch in a diary, or the film in another file of this run: the
                        // later entry's values hold.
                        if (!dryRun && !theDatabase.UpdateMovie(stored, merged))
                            throw refusedByCatalogue();
                        // Done in a dry run as well: a later row of the same film must be compared
                        // with the values as this row leaves them, or the counts would differ from
                        // a real import's.
                        known.Take(merged);
                        index.Keep(known);
                        ++counts.already;
                    } else {
                        // Counted whether or not the row is updated. With --update the same row
                        // also raises updated, so the two counts overlap.
                        ++counts.differs;
                        progress.Clear();
                        Say(kCommand, where() + Printable(row.movie.m_strTitle) +
                                          " differs: " + Differences(merged, stored) +
                                          (update ? (dryRun ? "; would be updated" : "; updated")
                                                  : "; left as it is (--update changes it)"));
                        if (update) {
                            if (!dryRun && !theDatabase.UpdateMovie(stored, merged))
                                throw refusedByCatalogue();
                            ++counts.updated;
                            known.Take(merged);
                            index.Keep(known);
                        }
                    }
                } else {
                    if (!dryRun) {
                        // The store may report a failure through the messages while the call
                        // returns true, so the count is compared too.
                        const int before = messages.Count();
                        if (!theDatabase.AddMovieInBatch(row.movie) || messages.Count() != before)
                            throw refusedByCatalogue();
                    }
                    ++counts.added;
                    // Remembered so that the same film, met again in this file or a later one, is
                    // merged and not added twice. This holds for a dry run too, where the
                    // catalogue itself would not show it.
                    if (!all)
                        index.Remember(row.movie, true);
                }
                // Leaves out updated, whose rows are already in differs. Blank and refused rows
                // return earlier, so refused ones show at the next row that gets this far.
                progress.Update(counts.added + counts.already + counts.differs + counts.refused,
                                input.BytesRead(), input.Size());
            };
            if (json)
                ReadJson(input, sink);
            else
                ReadCsv(input, sink);
        };
        for (const std::string& file : files) {
            // An explicit --format turns the ZIP test off, and the file is then read as the format
            // named.
            if (file != "-" && format.empty() && IsZipFile(file)) {
                const std::vector<ZipEntry> entries = OpenFilmEntries(file);
                // Declared outside the try because the handler needs it. If the second of three
                // entries is refused, next is 1: entry 0 is already closed, and the handler closes
                // 1 and 2 before passing the exception on.
                std::size_t next = 0;
                // Every entry's descriptor closes, also when one of them is refused.
                try {
                    for (; next < entries.size(); ++next) {
                        TextInput input(entries[next].fd, entries[next].name, encoding);
                        readFile(input, false);
                        ::close(entries[next].fd);
                    }
                } catch (...) {
                    for (; next < entries.size(); ++next)
                        ::close(entries[next].fd);
                    throw;
                }
                continue;
            }
            TextInput input(file, encoding);
            // --format decides when given; otherwise only a .json ending, in upper or lower case,
            // selects JSON, and other names are read as CSV.
            readFile(input, format == "json" || (format.empty() && EndsWithNoCase(file, ".json")));
        }
        // Reached only when every file has been read through, so a refusal in the last file leaves
        // the rows of the earlier ones uncommitted too.
        if (work)
            work->Commit("the import could not be committed");
    } catch (const Refusal& refusal) {
        progress.Clear();
        Say(kCommand, refusal.what());
        Say(kCommand, dryRun ? "the file is refused" : "nothing was imported");
        return kExitRefused;
    } catch (const Interrupted& stop) {
        progress.Clear();
        Say(kCommand, "interrupted; nothing was imported");
        EndBySignal(stop.signal);
    }
    progress.Clear();
    const std::string time = Duration(progress.Seconds());
    if (dryRun) {
        Say(kCommand,
            counts.Summary(true) + ", in " + time + " (dry run: the catalogue is unchanged)");
    } else {
        Say(kCommand, counts.Summary(false) + ", in " + time);
    }
    return kExitOk;
}

}  // namespace transfer
