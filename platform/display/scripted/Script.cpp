/*
 * Plays a queue of steps against a virtual clock, so no real time passes while a caller waits.
 * Next works through the queue until it meets an input, the caller's timeout runs out or the queue
 * is empty. Frames go the other way: Presented keeps the latest one, and FrameText turns a frame
 * into text that can be compared.
 */
#include "platform/display/scripted/Script.h"

#include "platform/text/Utf8.h"

namespace display {

std::optional<InputEvent> Script::Next(std::chrono::milliseconds timeout) {
    const bool limited = timeout.count() >= 0;
    std::chrono::milliseconds remaining = timeout;
    while (!m_steps.empty()) {
        ScriptStep& step = m_steps.front();
        switch (step.kind) {
            case ScriptStep::Kind::Input: {
                // Copied because pop_front destroys the step that the reference names.
                const InputEvent event = step.event;
                m_steps.pop_front();
                if (event.type == InputEvent::Type::Resize)
                    m_size = event.size;
                return event;
            }
            case ScriptStep::Kind::Wait:
                // With a timeout of 30 ms and a wait of 100, the clock moves 30 and the step stays
                // queued with 70 left for the next call.
                if (limited && remaining < step.wait) {
                    m_now += remaining;
                    step.wait -= remaining;
                    return std::nullopt;
                }
                m_now += step.wait;
                if (limited)
                    remaining -= step.wait;
                m_steps.pop_front();
                // The waiter's time is up: it acts before anything later in the script.
                if (limited && remaining.count() == 0)
                    return std::nullopt;
                break;
            case ScriptStep::Kind::Check: {
                // Taken out and popped before it runs, so a check that adds steps or calls Next
                // again finds the queue already past it.
                const std::function<void()> check = std::move(step.check);
                m_steps.pop_front();
                if (check)
                    check();
                break;
            }
            case ScriptStep::Kind::Expand: {
                const auto expand = std::move(step.expand);
                m_steps.pop_front();
                if (!expand)
                    break;
                std::vector<ScriptStep> more = expand();
                // Pushed back to front so they play in order: for A, B the queue gets B, then A
                // ahead of it, both before the older steps.
                for (auto it = more.rbegin(); it != more.rend(); ++it)
                    m_steps.push_front(std::move(*it));
                break;
            }
        }
    }
    ++m_hangups;
    InputEvent hangup;
    hangup.type = InputEvent::Type::Hangup;
    return hangup;
}

void Script::Presented(const Frame& frame) {
    m_last = frame;
    ++m_frames;
    // The observer runs last, so LastFrame and the frame count already include this frame.
    if (m_observer)
        m_observer(frame);
}

std::string FrameText(const Frame& frame) {
    std::string text;
    for (int y = 0; y < frame.size.height; ++y) {
        std::wstring line;
        for (int x = 0; x < frame.size.width; ++x) {
            const Cell& cell = frame.At(x, y);
            if (cell.ch == 0)
                continue;
            line += static_cast<wchar_t>(cell.ch);
            for (int i = 0; i < cell.MarkCount(); ++i)
                line += static_cast<wchar_t>(cell.marks[static_cast<std::size_t>(i)]);
        }
        // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(L' ') + 1);
        text += text::ToUtf8(line);
        if (y + 1 < frame.size.height)
            text += '\n';
    }
    return text;
}

}  // namespace display
