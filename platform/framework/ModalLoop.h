#pragma once
// The one modal loop. The sheet, message boxes and popup menus each run it until their
// window ends it; the windows of the loops below stay drawn underneath.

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

// The smallest screen the running windows are shown whole on (what the sheet and its key
// line need, at least a small box); below it a notice asks for more room.
display::Size MinimumScreenSize();

}  // namespace afx
