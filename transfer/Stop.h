#pragma once
// Ctrl+C, SIGTERM and SIGHUP during an import, export or copy: the signal only marks the
// stop; the work checks the mark between rows, undoes what it did, and then the process
// ends by the same signal, as the shell expects of an interrupted program. A wait on a
// database server ends at the mark too: the server's statement is cancelled, the call
// fails, and the work is undone as after any failure.

namespace transfer {

void CatchStops();
// Throws Interrupted when a stop was asked for.
void CheckStop();
// The signal that asked for a stop, or 0.
int StopAsked();
[[noreturn]] void EndBySignal(int signal);

}  // namespace transfer
