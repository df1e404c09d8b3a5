// The decoder of what a page sends, on any bytes: it never crashes, refuses or decodes
// (never both), and what it decodes is well-formed: pointer events in dialog units within
// bounds, characters printable, modifiers known, a replaced range in order and its text
// real characters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display/web/BrowserMessage.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {
using display::InputEvent;
using fuzz::Escaped;
using fuzz::Require;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto input = [&] { return "input: " + Escaped(bytes); };
    const display::web::Decoded decoded = display::web::DecodeBrowserMessage(bytes);
    Require(!decoded.Refused() || decoded.events.empty(), "a refusal carries no events", input);
    for (const InputEvent& e : decoded.events) {
        Require(e.modifiers <= (display::ModShift | display::ModAlt | display::ModCtrl),
                "known modifiers", input);
        const bool pointer =
            e.type == InputEvent::Type::MousePress || e.type == InputEvent::Type::MouseRelease ||
            e.type == InputEvent::Type::MouseMove || e.type == InputEvent::Type::WheelUp ||
            e.type == InputEvent::Type::WheelDown || e.type == InputEvent::Type::ScrollTo;
        if (pointer) {
            Require(e.units, "pointer events in dialog units", input);
            Require(e.x >= -(1 << 16) && e.x <= (1 << 16) && e.y >= -(1 << 16) && e.y <= (1 << 16),
                    "points within bounds", input);
        }
        if (e.type == InputEvent::Type::ScrollTo)
            Require(e.from >= 0, "a scroll to a row that can exist", input);
        if (e.type == InputEvent::Type::Replace) {
            Require(e.from >= 0 && e.from <= e.to, "a replaced range in order", input);
            for (const char32_t c : e.text)
                Require(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF), "replacing characters", input);
        }
        if (e.type == InputEvent::Type::Key && e.key == display::Key::Char)
            Require(e.ch >= 0x20 && e.ch != 0x7F && e.ch <= 0x10FFFF, "printable characters",
                    input);
    }
    return 0;
}
