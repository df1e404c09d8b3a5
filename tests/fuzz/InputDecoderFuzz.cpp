// The terminal input decoder on any bytes: it never crashes or hangs, gives the same
// events however the bytes are split into reads, leaves nothing waiting once told that no
// more bytes came, and makes only well-formed events (a paste: text of Unicode scalar
// values, in parts of a bounded size).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/terminal/InputDecoder.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {
using display::InputEvent;
using display::terminal::InputDecoder;
using fuzz::Escaped;
using fuzz::Require;

// Lengths must match too, as both ends are given to std::equal. The fields are listed by hand, so
// a new InputEvent field is compared only once it is added here.
bool SameEvents(const std::vector<InputEvent>& a, const std::vector<InputEvent>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.type == y.type && x.key == y.key && x.ch == y.ch && x.modifiers == y.modifiers &&
               x.button == y.button && x.x == y.x && x.y == y.y && x.size == y.size &&
               x.text == y.text;
    });
}

std::string Describe(const std::vector<InputEvent>& events) {
    std::string out;
    for (const InputEvent& e : events) {
        out += "  type " + std::to_string(static_cast<int>(e.type)) + " key " +
               std::to_string(static_cast<int>(e.key)) + " ch " +
               std::to_string(static_cast<unsigned>(e.ch)) + " mods " +
               std::to_string(e.modifiers) + " button " +
               std::to_string(static_cast<int>(e.button)) + " at " + std::to_string(e.x) + "," +
               std::to_string(e.y) + "\n";
    }
    return out;
}

// Take gives an empty result when no event is ready, which ends the loop; events are appended, so
// their order across reads is kept.
void Drain(InputDecoder& decoder, std::vector<InputEvent>& events) {
    while (auto e = decoder.Take())
        events.push_back(*e);
}

// Feeds the bytes in reads of the given sizes (cycled), then lets the escape delay pass.
std::vector<InputEvent> Decode(std::string_view bytes, std::string_view sizes) {
    // Each run has a new decoder, so no half-read sequence carries over from one split to the
    // next.
    InputDecoder decoder;
    std::vector<InputEvent> events;
    std::size_t next = 0;
    for (std::size_t at = 0; at < bytes.size(); ++next) {
        // Byte 'A' (65) gives 1 + 65 % 8 = 2. The cast matters where char is signed: byte 0xFF
        // would count as -1, making n zero, and the loop would never advance. Empty sizes mean one
        // read of everything, which also avoids a modulo by zero.
        const std::size_t n = sizes.empty()
                                  ? bytes.size()
                                  : 1 + static_cast<unsigned char>(sizes[next % sizes.size()]) % 8;
        decoder.Feed(bytes.substr(at, n));
        // n can exceed what is left, since substr clamps the read; at then passes the size and the
        // loop ends.
        at += n;
        Drain(decoder, events);
    }
    decoder.Expire();
    // Asked before the last Drain: Pending must be false even while events released by Expire are
    // still untaken.
    Require(!decoder.Pending(), "nothing waits after Expire",
            [&] { return "input: " + Escaped(bytes); });
    Drain(decoder, events);
    return events;
}

template <typename Detail>
void CheckEvent(const InputEvent& e, const Detail& detail) {
    using Type = InputEvent::Type;
    switch (e.type) {
        case Type::Key:
            Require(e.key >= display::Key::Char && e.key <= display::Key::F12,
                    "a key event names a key", detail);
            if (e.key == display::Key::Char) {
                Require(e.ch <= 0x10FFFF && !(e.ch >= 0xD800 && e.ch <= 0xDFFF),
                        "a character is a Unicode scalar value", detail);
                // Rules out the C0, DEL and C1 controls: U+0085 fails, U+00A0 passes. With Ctrl
                // held, any scalar value is accepted.
                Require((e.modifiers & display::ModCtrl) ||
                            (e.ch >= 0x20 && e.ch != 0x7F && !(e.ch >= 0x80 && e.ch < 0xA0)),
                        "a character without Ctrl is not a control character", detail);
            }
            break;
        case Type::MousePress:
        case Type::MouseRelease:
        case Type::MouseMove:
        case Type::WheelUp:
        case Type::WheelDown:
            Require(e.x >= 0 && e.y >= 0, "a mouse event is at a cell", detail);
            break;
        case Type::FocusIn:
        case Type::FocusOut:
            break;
        case Type::Paste:
            // The size counts code points, not bytes; a longer paste has to come as several
            // events.
            Require(!e.text.empty() && e.text.size() <= 4096, "a paste comes in bounded parts",
                    detail);
            for (char32_t c : e.text) {
                Require(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF),
                        "pasted text is Unicode scalar values", detail);
            }
            break;
        default:
            fuzz::Fail("the decoder makes key, mouse, focus and paste events only", detail());
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto input = [&] { return "input: " + Escaped(bytes); };
    const std::vector<InputEvent> whole = Decode(bytes, {});
    // Only the one-read result is checked event by event; the split runs are covered by having to
    // equal it.
    for (const InputEvent& e : whole)
        CheckEvent(e, [&] { return input() + "\nevents:\n" + Describe(whole); });
    // Byte by byte, and in reads of 1 to 8 bytes sized by the input itself.
    for (const std::string_view sizes : {std::string_view("\0", 1), bytes}) {
        // The length given with "\0" makes it one zero byte, so every read is 1 byte; without it
        // the view would be empty, which Decode takes as a single read.
        const std::vector<InputEvent> split = Decode(bytes, sizes);
        Require(SameEvents(split, whole), "the same events however the bytes are split", [&] {
            return input() + "\nin one read:\n" + Describe(whole) + "in reads sized by " +
                   Escaped(sizes) + ":\n" + Describe(split);
        });
    }
    return 0;
}
