/*
 * Runs a display over one pipe: scenes go out as Page frames holding the encoder's differences,
 * and input comes in through WaitInput. That call is the only place the pipe is read, so an
 * attaching page is answered only while the program waits for input. Any failed read, failed write
 * or broken frame ends in Gone, after which sends are dropped and WaitInput reports a hangup.
 */
#include "platform/display/web/WebDisplay.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/diagnostics/Log.h"
#include "platform/display/web/BrowserMessage.h"

namespace display::web {

WebDisplay::WebDisplay(int fd) : m_fd(fd) {}

WebDisplay::~WebDisplay() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void WebDisplay::Send(const std::string& message) {
    // The encoder returns an empty string for an unchanged scene, which costs no frame.
    if (m_gone || message.empty())
        return;
    if (!WriteAll(m_fd, EncodePacket(PacketKind::Page, message)))
        Gone("the server's end of the session pipe closed");
}

void WebDisplay::PresentScene(const Scene& scene) {
    Send(m_encoder.Next(scene));
}

void WebDisplay::Beep() {
    Send(R"({"t":"beep"})");
}

std::chrono::milliseconds WebDisplay::Now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void WebDisplay::Gone(const char* why) {
    // Only the first reason is logged; later failures follow from it.
    if (!m_gone)
        diag::Write("web session", why);
    m_gone = true;
}

void WebDisplay::Take(const Packet& frame) {
    switch (frame.kind) {
        case PacketKind::Attach:
            // A new page has none of the earlier differences, so it gets the whole stored scene.
            Send(m_encoder.Full());
            return;
        case PacketKind::Browser: {
            // The server checked it already; a refusal here means the two disagree.
            Decoded decoded = DecodeBrowserMessage(frame.payload);
            if (decoded.Refused()) {
                diag::Write("web session", "a page message was refused: " + decoded.error);
                return;
            }
            for (const InputEvent& event : decoded.events)
                m_pending.push_back(event);
            return;
        }
        default:
            diag::Write("web session", "an unknown frame from the server was dropped");
            return;
    }
}

std::optional<InputEvent> WebDisplay::WaitInput(std::chrono::milliseconds timeout) {
    // Fixed once, so that interrupted calls and frames without input do not lengthen the wait.
    const auto deadline = Now() + timeout;
    while (m_pending.empty()) {
        // Tested only when the queue is empty, so input that arrived before the hangup is
        // delivered first. Later calls return Hangup again.
        if (m_gone) {
            InputEvent hangup;
            hangup.type = InputEvent::Type::Hangup;
            return hangup;
        }
        int wait = -1;
        // A negative timeout leaves -1, with which poll waits without limit. A passed deadline is
        // raised to 0, so that it does not turn into such a wait.
        if (timeout.count() >= 0)
            wait = static_cast<int>(std::max<long long>(0, (deadline - Now()).count()));
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return std::nullopt;
        char buffer[16384];
        const ssize_t n = ready < 0 ? -1 : ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the pipe; a failed poll was turned into -1 above and ends the same
        // way.
        if (n <= 0) {
            Gone("the server ended the session");
            continue;
        }
        m_reader.Add(buffer, static_cast<std::size_t>(n));
        // One read may complete several frames or none, so the reader is emptied before the queue
        // is looked at again.
        while (std::optional<Packet> frame = m_reader.Next())
            Take(*frame);
        if (m_reader.Broken())
            Gone("the server sent a broken frame");
    }
    InputEvent event = m_pending.front();
    m_pending.pop_front();
    return event;
}

std::unique_ptr<Display> MakeWebDisplay(int fd) {
    return std::make_unique<WebDisplay>(fd);
}

}  // namespace display::web
