#pragma once
// The one modal loop. The sheet, message boxes and popup menus each run it until their
// window ends it; the windows of the loops below stay drawn underneath.

#include <chrono>
#include <vector>

#include "platform/display/Display.h"

class CWnd;

namespace afx {

// Runs `window` (a made top-level window) until EndModalLoop, until the window is
// destroyed, or until the input is gone. Answers the result given to EndModalLoop,
// `cancelResult` when it ended otherwise, or -1 when there is no display.
int RunModalLoop(CWnd& window, int cancelResult);
void EndModalLoop(CWnd& window, int result);
bool IsInModalLoop(const CWnd& window);
// The windows of the running modal loops, the outermost first.
std::vector<CWnd*> ModalWindows();

// For work that runs long outside any wait for input (a listing that never ends): looks
// at the input now and then, without waiting, and answers true from when the user asked
// to close (Ctrl+Q, F10) or the input went, until the next modal loop takes that request.
// Everything read is kept, in order, for the next modal loop.
bool CloseAskedWhileBusy();

enum class BusyWaitEnd { Ready, Close, TimedOut };
// For a wait on something outside the program (a database server's socket): waits until
// `fd` has one of `events` (poll's), at most `timeout` (negative: without limit), reading
// the input meanwhile and keeping it as CloseAskedWhileBusy does. Close while the user
// asks to close or a stop signal came, unless `fd` is ready already.
BusyWaitEnd WaitWhileBusy(int fd, short events, std::chrono::milliseconds timeout);

// The smallest screen the running windows are shown whole on (what the sheet and its key
// line need, at least a small box); below it a notice asks for more room.
display::Size MinimumScreenSize();

}  // namespace afx
