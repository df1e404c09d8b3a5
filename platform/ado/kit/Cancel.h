#pragma once
// The user's way out of work that does not end.
// - A read that does not end (a view over an endless series standing in for the table):
//   the program installs a check that looks for its close keys, and every step through
//   rows asks it first. While it answers true, a step fails with
//   ADO_E_OPERATIONCANCELLED and moves nothing.
// - A wait on a database server (a slow statement, a lock, a link gone quiet): the engine
//   waits through the wait hook, which watches the server's socket together with what
//   the program must still answer (its input, its stop signals) and says when the wait
//   should end unanswered; the engine then cancels the server's statement.

#include <chrono>
#include <functional>

namespace ado {

using CancelCheck = std::function<bool()>;

// Replaces the check; an empty one (the default) never cancels.
void SetCancelCheck(CancelCheck check);
bool CancelRequested();

enum class WaitEnd {
    Ready,     // the socket is ready for what was asked
    Stop,      // the user closes or a stop signal came: give the wait up
    TimedOut,  // the time given ran out
};
// Waits until `fd` has one of `events` (poll's POLLIN, POLLOUT), at most `timeout`
// (negative: without limit). Whatever the hook reads meanwhile it keeps for later.
using WaitHook = std::function<WaitEnd(int fd, short events, std::chrono::milliseconds timeout)>;

// Replaces the hook; an empty one (the default) waits on the socket alone.
void SetWaitHook(WaitHook hook);
WaitEnd WaitForServer(int fd, short events, std::chrono::milliseconds timeout);
// The plain wait on the socket alone, for waits nothing may cut short.
WaitEnd WaitForSocket(int fd, short events, std::chrono::milliseconds timeout);

}  // namespace ado
