/*
 * A signal handler stores the signal's number in a flag, which CheckStop turns into an Interrupted
 * exception; EndBySignal ends the process by that signal's default action.
 */
#include "transfer/Stop.h"

#include <signal.h>

#include <csignal>
#include <cstdlib>

#include "transfer/Refusal.h"

namespace transfer {
namespace {
volatile std::sig_atomic_t theStop = 0;

void Mark(int signal) {
    theStop = signal;
}
}  // namespace

void CatchStops() {
    struct sigaction action {};
    action.sa_handler = Mark;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void CheckStop() {
    if (theStop != 0)
        throw Interrupted(theStop);
}

void EndBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    // Reached only if raise returns, as with a blocked signal: SIGINT gives 130.
    std::_Exit(128 + signal);
}

}  // namespace transfer
