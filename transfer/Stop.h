#pragma once
// Ctrl+C, SIGTERM and SIGHUP during an import, export or copy: the signal only marks the
// stop; the work checks the mark between rows, undoes what it did, and then the process
// ends by the same signal, as the shell expects of an interrupted program.

namespace transfer {

void CatchStops();
// Throws Interrupted when a stop was asked for.
void CheckStop();
[[noreturn]] void EndBySignal(int signal);

}  // namespace transfer
