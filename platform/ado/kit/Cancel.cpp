/*
 * Keeps one cancel check and one wait hook for the whole process, and falls back to a poll on the
 * single socket while no hook is set.
 */
#include "platform/ado/kit/Cancel.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace ado {
namespace {
// Built on first use, so static constructors elsewhere can already install a check.
CancelCheck& TheCheck() {
    static CancelCheck check;
    return check;
}
WaitHook& TheHook() {
    static WaitHook hook;
    return hook;
}
}  // namespace

void SetCancelCheck(CancelCheck check) {
    TheCheck() = std::move(check);
}

bool CancelRequested() {
    const CancelCheck& check = TheCheck();
    return check && check();
}

void SetWaitHook(WaitHook hook) {
    TheHook() = std::move(hook);
}

WaitEnd WaitForServer(int fd, short events, std::chrono::milliseconds timeout) {
    const WaitHook& hook = TheHook();
    return hook ? hook(fd, events, timeout) : WaitForSocket(fd, events, timeout);
}

WaitEnd WaitForSocket(int fd, short events, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // Fixed before the loop, so a signal does not restart the time: 500 ms interrupted after 200
    // leaves 300.
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        int wait = -1;
        if (timeout.count() >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Past the deadline the count is negative, which poll would take as no limit; 0 makes
            // it one last look.
            wait = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        pollfd watch{fd, events, 0};
        const int ready = ::poll(&watch, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        // A failed poll or an error on the socket: the engine's next read tells what it is.
        return ready == 0 ? WaitEnd::TimedOut : WaitEnd::Ready;
    }
}

}  // namespace ado
