#include "platform/framework/ModalLoop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <iterator>
#include <optional>
#include <string>

#include "platform/com/Idle.h"
#include "platform/diagnostics/Log.h"
#include "platform/display/CurrentDisplay.h"
#include "platform/display/Display.h"
#include "platform/framework/InputRouter.h"
#include "platform/framework/TextWrap.h"
#include "platform/framework/WindowSystem.h"

namespace afx {
namespace {

using display::InputEvent;

// Input was refused since the screen last became too small (logged once per stretch).
bool g_refusedWhileTooSmall = false;

// Input read while the program was busy, for the next modal loop; whether a close request
// is among it; and when the input was last looked at (at most every kBusyLook).
std::deque<InputEvent> g_busyInput;
int g_closesWaiting = 0;
// A hangup is among the input kept: the display answers it again at every look, and one is
// enough.
bool g_hangupKept = false;
std::optional<std::chrono::milliseconds> g_lastBusyLook;
constexpr std::chrono::milliseconds kBusyLook{50};
constexpr std::chrono::milliseconds kBusyGrace{500};
// When the modal loop last took input (the program has been busy since), if it has.
std::optional<std::chrono::milliseconds> g_busySince;
// A wait of no time answers at once without reading; the shortest real one reads.
constexpr std::chrono::milliseconds kBusyWait{1};

// A message box needs about this much before any sheet is there.
constexpr display::Size kSmallestScreen{20, 6};

bool TooSmall(display::Size size) {
    // Falling short in one direction is enough: with 20x6 needed, a 100x5 screen is too small.
    const display::Size needed = MinimumScreenSize();
    return size.width < needed.width || size.height < needed.height;
}

void PaintTooSmall(display::Frame& frame) {
    Painter screen(frame, {0, 0, frame.size.width, frame.size.height});
    const display::Style notice{display::Role::Notice};
    screen.Fill(notice);
    const display::Size needed = MinimumScreenSize();
    const std::wstring text = L"Quendrix needs at least " + std::to_wstring(needed.width) + L"x" +
                              std::to_wstring(needed.height) + L" cells; this one is " +
                              std::to_wstring(frame.size.width) + L"x" +
                              std::to_wstring(frame.size.height) + L".";
    // Each paragraph wrapped to the screen, however narrow.
    std::vector<std::wstring> lines;
    for (const std::wstring& paragraph :
         {std::wstring(L"Terminal too small"), text, std::wstring(L"Enlarge the window to go on."),
          std::wstring(L"Until then, keys and clicks are ignored.")}) {
        for (std::wstring& line : WrapText(paragraph, frame.size.width))
            lines.push_back(std::move(line));
    }
    const int count = static_cast<int>(lines.size());
    // On a screen with fewer rows than lines the text starts at row 0, so its beginning is what
    // stays in view.
    const int top = std::max(0, (frame.size.height - count) / 2);
    for (int i = 0; i < count; ++i) {
        const int width = display::TextWidth(lines[i]);
        screen.Text(std::max(0, (frame.size.width - width) / 2), top + i, lines[i], notice);
    }
}

void RenderScene(display::Display& display) {
    WindowSystem& system = WindowSystem::Get();
    display::Scene scene;
    // The stack is walked from the outermost window up, and windows already destroyed are skipped,
    // since their frames stay until their loops return.
    for (ModalFrame* modal : system.Modal()) {
        if (system.Alive(modal->window))
            DescribeTree(*modal->window, scene);
    }
    display.PresentScene(scene);
}

void Render(display::Display& display) {
    // A display that wants a scene gets descriptions of the windows instead of cells, and the size
    // check is not made for it.
    if (display.WantsScene()) {
        RenderScene(display);
        return;
    }
    WindowSystem& system = WindowSystem::Get();
    display::Frame frame(display.GetSize());
    for (display::Cell& cell : frame.cells)
        cell.style.role = display::Role::Desktop;
    if (TooSmall(frame.size)) {
        PaintTooSmall(frame);
        display.Present(frame);
        return;
    }
    const Painter screen(frame, {0, 0, frame.size.width, frame.size.height});
    // Later windows paint over earlier ones, so the order of the stack is also the order of depth.
    for (ModalFrame* modal : system.Modal()) {
        if (system.Alive(modal->window))
            PaintTree(*modal->window, screen);
    }
    ModalFrame* top = system.TopModal();
    CWnd* focus = system.Focus();
    // The caret is shown only for a visible focus inside the top window; a focus left in a window
    // underneath would otherwise put the cursor where typing does not go.
    if (top && focus && IsInside(focus, top->window) && focus->IsWindowVisible()) {
        if (const std::optional<POINT> caret = focus->CaretCell()) {
            const Rect rect = focus->ScreenCellRect();
            Painter(frame, rect).SetCursor(caret->x, caret->y);
        }
    }
    display.Present(frame);
}

void SendActivation(UINT state) {
    WindowSystem& system = WindowSystem::Get();
    // A copy, because a WM_ACTIVATE handler may run a modal loop of its own and so change the
    // stack during the walk. It may also destroy a window, hence the check before each send.
    const std::vector<ModalFrame*> frames = system.Modal();
    for (ModalFrame* modal : frames) {
        if (system.Alive(modal->window) && modal->window->TakesActivation()) {
            modal->window->SendMessage(WM_ACTIVATE, MAKEWPARAM(static_cast<WORD>(state), 0), 0);
        }
    }
}

bool IsCloseKey(const InputEvent& event) {
    if (event.type != InputEvent::Type::Key)
        return false;
    // Shift+F10 is left out and goes on as an ordinary key.
    if (event.key == display::Key::F10 && !(event.modifiers & display::ModShift))
        return true;
    return event.key == display::Key::Char && (event.ch == U'q' || event.ch == U'Q') &&
           (event.modifiers & display::ModCtrl);
}

bool IsCloseRequest(const InputEvent& event) {
    return IsCloseKey(event) || event.type == InputEvent::Type::Hangup;
}

// Ctrl+Q and F10 close the sheet even while a popup or a message box stands over it: those
// end first (as if dismissed), and the close reaches the bottom window once they have.
bool CloseFromAbove(ModalFrame& frame) {
    WindowSystem& system = WindowSystem::Get();
    const std::vector<ModalFrame*> frames = system.Modal();
    // With a single loop, or when the bottom loop itself got the key, nothing stands above and the
    // key takes its normal way.
    if (frames.size() < 2 || frames.front() == &frame)
        return false;
    // Index 0 is spared: the bottom window gets to decide about WM_CLOSE itself. The message is
    // posted, not sent, so that it is dispatched after the loops above have returned; they leave
    // with their cancel result unless another was already set.
    for (std::size_t i = 1; i < frames.size(); ++i)
        frames[i]->running = false;
    system.Post(frames.front()->handle, WM_CLOSE, 0, 0);
    return true;
}

void HandleEvent(const InputEvent& event, ModalFrame& frame, display::Display& display) {
    WindowSystem& system = WindowSystem::Get();
    switch (event.type) {
        case InputEvent::Type::Hangup:
            // The flag outlives this event: it stops loops that are still unwinding and makes
            // RunModalLoop refuse new ones until the stack is empty.
            system.quitting = true;
            for (ModalFrame* modal : system.Modal())
                modal->running = false;
            return;
        case InputEvent::Type::Resize: {
            // An event without a usable size falls back on what the display reports.
            const display::Size size =
                event.size.width > 0 && event.size.height > 0 ? event.size : display.GetSize();
            const std::vector<ModalFrame*> frames = system.Modal();
            for (ModalFrame* modal : frames) {
                if (system.Alive(modal->window))
                    modal->window->LayoutTopLevel(size);
            }
            // Once there is room again the log line is armed for the next stretch.
            if (!TooSmall(size))
                g_refusedWhileTooSmall = false;
            return;
        }
        case InputEvent::Type::FocusIn:
            system.appActive = true;
            SendActivation(WA_ACTIVE);
            return;
        case InputEvent::Type::FocusOut:
            system.appActive = false;
            SendActivation(WA_INACTIVE);
            return;
        default:
            break;
    }
    // Tested before the size check, so popups can be closed on a screen that is too small as well.
    if (IsCloseKey(event) && CloseFromAbove(frame))
        return;
    if (TooSmall(display.GetSize())) {
        // Nothing can be seen to act on, so input typed blind is refused, never kept to act
        // later; only closing still works. Each refused key or press rings the bell.
        if (IsCloseKey(event)) {
            frame.window->PreTranslateInput(event);
        } else if (event.type == InputEvent::Type::Key || event.type == InputEvent::Type::Paste ||
                   event.type == InputEvent::Type::Replace ||
                   event.type == InputEvent::Type::MousePress) {
            display.Beep();
            if (!g_refusedWhileTooSmall)
                diag::Write("framework", "input ignored while the terminal is too small");
            g_refusedWhileTooSmall = true;
        }
        return;
    }
    // A click can arrive without a preceding FocusIn, so the press itself activates the program
    // first. The handlers may end the loop or destroy the window, and then the press is dropped.
    if (event.type == InputEvent::Type::MousePress && !system.appActive) {
        system.appActive = true;
        SendActivation(WA_CLICKACTIVE);
        if (!frame.running || !system.Alive(frame.window))
            return;
    }
    frame.router->Handle(event, display.Now());
}

// Takes what the display has now, for the next modal loop. Nothing after a hangup is read:
// the input is gone, or the program is to end.
void TakeWaitingInput(display::Display& display) {
    while (const std::optional<InputEvent> event = display.WaitInput(kBusyWait)) {
        if (event->type == InputEvent::Type::Hangup) {
            if (!g_hangupKept) {
                g_busyInput.push_back(*event);
                ++g_closesWaiting;
                g_hangupKept = true;
            }
            return;
        }
        g_busyInput.push_back(*event);
        if (IsCloseKey(*event))
            ++g_closesWaiting;
    }
}

}  // namespace

BusyWaitEnd WaitWhileBusy(int fd, short events, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    display::Display* display = display::MadeDisplay();
    std::vector<pollfd> watch;
    for (;;) {
        watch.assign(1, pollfd{fd, events, 0});
        if (display) {
            for (const int input : display->WaitFds())
                watch.push_back(pollfd{input, POLLIN, 0});
        }
        int wait = -1;
        if (g_closesWaiting > 0) {
            wait = 0;  // only an answer already there is still taken
        } else if (timeout.count() >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        const int ready = ::poll(watch.data(), watch.size(), wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            diag::Write("framework", std::string("cannot wait: ") + std::strerror(errno));
            return BusyWaitEnd::Ready;  // the caller's own read tells what became of it
        }
        if (watch.front().revents != 0)
            return BusyWaitEnd::Ready;
        if (g_closesWaiting > 0)
            return BusyWaitEnd::Close;
        if (ready == 0)
            return BusyWaitEnd::TimedOut;
        TakeWaitingInput(*display);
    }
}

bool CloseAskedWhileBusy() {
    if (g_closesWaiting > 0)
        return true;
    display::Display* display = display::MadeDisplay();
    if (!display)
        return false;
    // Only work that has kept the program from its input for a while is looked into:
    // everyday store calls end long before, and their input waits for the loop as ever.
    const std::chrono::milliseconds now = display->Now();
    if (!g_busySince)
        g_busySince = now;  // busy before any modal loop ran (the sheet's first page)
    if (now - *g_busySince < kBusyGrace)
        return false;
    if (g_lastBusyLook && now - *g_lastBusyLook < kBusyLook)
        return false;
    g_lastBusyLook = now;
    TakeWaitingInput(*display);
    return g_closesWaiting > 0;
}

display::Size MinimumScreenSize() {
    display::Size needed = kSmallestScreen;
    WindowSystem& system = WindowSystem::Get();
    for (ModalFrame* modal : system.Modal()) {
        if (!system.Alive(modal->window))
            continue;
        const display::Size own = modal->window->MinimumScreen();
        // Width and height are maximised apart: a window asking for 40x4 over the base of 20x6
        // makes it 40x6.
        needed.width = std::max(needed.width, own.width);
        needed.height = std::max(needed.height, own.height);
    }
    return needed;
}

int RunModalLoop(CWnd& window, int cancelResult) {
    WindowSystem& system = WindowSystem::Get();
    display::Display* display = display::CurrentDisplay();
    if (!display) {
        diag::Write("framework", "no display to show a window on");
        return -1;
    }
    if (system.quitting || !system.Alive(&window))
        return cancelResult;

    InputRouter router(window);
    ModalFrame frame{&window, window.m_hWnd, true, cancelResult, &router};
    CWnd* previousFocus = system.Focus();
    const HWND previousHandle = previousFocus ? previousFocus->m_hWnd : nullptr;
    system.Modal().push_back(&frame);
    ++system.modalRuns;

    window.LayoutTopLevel(display->GetSize());
    if (!IsInside(system.Focus(), &window)) {
        const std::vector<CWnd*> stops = TabStops(window);
        system.SetFocus(stops.empty() ? nullptr : stops.front(), FocusReason::Dialog);
    }
    if (window.TakesActivation()) {
        system.appActive = true;
        window.SendMessage(WM_ACTIVATE, MAKEWPARAM(static_cast<WORD>(WA_ACTIVE), 0), 0);
    }

    while (frame.running && !system.quitting && system.Alive(&window)) {
        if (system.Modal().size() == 1)
            system.FreeBuried();
        system.DispatchPosted();
        if (!frame.running || system.quitting || !system.Alive(&window))
            break;
        Render(*display);
        std::chrono::milliseconds timeout{-1};
        if (const auto deadline = router.Deadline()) {
            timeout = std::max(std::chrono::milliseconds{0}, *deadline - display->Now());
        }
        com::RunIdleTasks();
        std::optional<InputEvent> event;
        if (!g_busyInput.empty()) {
            event = g_busyInput.front();
            g_busyInput.pop_front();
            if (IsCloseRequest(*event))
                --g_closesWaiting;
            if (event->type == InputEvent::Type::Hangup)
                g_hangupKept = false;
        } else {
            event = display->WaitInput(timeout);
        }
        g_busySince = display->Now();
        if (!event) {
            router.TimeReached(display->Now());
            continue;
        }
        HandleEvent(*event, frame, *display);
    }

    std::erase(system.Modal(), &frame);
    if (previousHandle && system.Lookup(previousHandle) == previousFocus) {
        system.SetFocus(previousFocus, FocusReason::Program);
    }
    if (system.Modal().empty()) {
        system.quitting = false;
        system.FreeBuried();
    }
    return frame.result;
}

void EndModalLoop(CWnd& window, int result) {
    if (ModalFrame* frame = WindowSystem::Get().FrameOf(window)) {
        // Only marks the frame; the call returns to its caller and the loop leaves at its next
        // test. A window without a running loop is ignored, and of several calls the last result
        // counts.
        frame->result = result;
        frame->running = false;
    }
}

bool IsInModalLoop(const CWnd& window) {
    return WindowSystem::Get().FrameOf(window) != nullptr;
}

std::vector<CWnd*> ModalWindows() {
    std::vector<CWnd*> windows;
    for (ModalFrame* frame : WindowSystem::Get().Modal())
        windows.push_back(frame->window);
    return windows;
}

}  // namespace afx
