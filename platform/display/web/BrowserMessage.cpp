/*
 * Turns one JSON text from the browser into input events, or into a refusal that carries a reason
 * and no events. DecodeBrowserMessage limits the size, parses, and picks a handler by the "t"
 * field; the handler reads its fields through Field and refuses the message if a required one
 * comes back empty. Strings are passed around as views into the parsed object, which lives until
 * decoding ends, and their characters are converted to char32_t before they go into an event.
 * Nothing is kept from one message to the next.
 */
#include "platform/display/web/BrowserMessage.h"

#include <array>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

namespace display::web {
namespace {

using nlohmann::json;

// Far past any screen, so no arithmetic on a point can overflow.
constexpr int kMaxCoordinate = 1 << 16;
// Far past any text an edit holds.
constexpr int kMaxOffset = 1 << 24;

struct NamedKey {
    std::string_view name;  // KeyboardEvent.key
    Key key;
};
// KeyEvent compares names exactly, case included, and searches this table before it tries the name
// as a single character. A multi-character name that is not listed here, such as "Shift", ends up
// refused.
constexpr std::array kKeys = {
    NamedKey{"Enter", Key::Enter},    NamedKey{"Escape", Key::Escape},
    NamedKey{"Tab", Key::Tab},        NamedKey{"Backspace", Key::Backspace},
    NamedKey{"Delete", Key::Delete},  NamedKey{"Insert", Key::Insert},
    NamedKey{"ArrowUp", Key::Up},     NamedKey{"ArrowDown", Key::Down},
    NamedKey{"ArrowLeft", Key::Left}, NamedKey{"ArrowRight", Key::Right},
    NamedKey{"Home", Key::Home},      NamedKey{"End", Key::End},
    NamedKey{"PageUp", Key::PageUp},  NamedKey{"PageDown", Key::PageDown},
    NamedKey{"F1", Key::F1},          NamedKey{"F2", Key::F2},
    NamedKey{"F3", Key::F3},          NamedKey{"F4", Key::F4},
    NamedKey{"F5", Key::F5},          NamedKey{"F6", Key::F6},
    NamedKey{"F7", Key::F7},          NamedKey{"F8", Key::F8},
    NamedKey{"F9", Key::F9},          NamedKey{"F10", Key::F10},
    NamedKey{"F11", Key::F11},        NamedKey{"F12", Key::F12},
};

// `why` must not be empty: Refused() tests only the error text, so an empty reason would pass for
// a message decoded into no events.
Decoded Refuse(std::string why) {
    Decoded decoded;
    decoded.error = std::move(why);
    return decoded;
}

// One field of a message, when it is there with the type asked for: a boolean, a string,
// or an integer within [low, high]. Every field is read through here.
template <typename T>
std::optional<T> Field(const json& object, const char* name, long long low = 0,
                       long long high = 0) {
    // A missing field, a wrong type and a number out of range all give the same empty result, so
    // callers cannot tell them apart. A string result points into `object` and must not outlive
    // it. For integers `high` must not be negative, because it is cast to unsigned below, and the
    // default bounds accept only 0.
    const auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean())
            return std::nullopt;
        return it->get<bool>();
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        if (!it->is_string())
            return std::nullopt;
        return std::string_view(it->get_ref<const std::string&>());
    } else {
        static_assert(std::is_same_v<T, int>);
        // An unsigned number past the signed range is out of any range asked for.
        if (!it->is_number_integer() ||
            (it->is_number_unsigned() &&
             it->get<unsigned long long>() > static_cast<unsigned long long>(high)))
            return std::nullopt;
        // The unsigned check above has to come first: 18446744073709551615 would turn into -1 here
        // and pass as a coordinate. A number written with a fraction, even 3.0, is not an integer
        // to the parser and has already been turned away.
        const auto value = it->get<long long>();
        if (value < low || value > high)
            return std::nullopt;
        return static_cast<int>(value);
    }
}

// One UTF-8 sequence at `at`; answers the code point and moves `at`, or nothing.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at) {
    // `at` must be inside `text`, since the lead byte is read before any length check.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The high bits of the lead byte give the length. A continuation byte (10xxxxxx) or 0xF8 and
    // above gives 0, which is refused.
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size())
        return std::nullopt;
    // The mask keeps the payload bits of the lead byte. For E2 82 AC the length is 3 and the mask
    // 0x0F, leaving 2; the next bytes add six bits each, 2 to 0x82 to 0x20AC, the euro sign.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    // Moved only on success, so after a failure `at` still marks the start of the bad sequence.
    at += static_cast<std::size_t>(length);
    return c;
}

// The string field "s" as characters; nothing when it is missing or not UTF-8.
std::optional<std::u32string> Characters(const json& object) {
    const std::optional<std::string_view> text = Field<std::string_view>(object, "s");
    if (!text)
        return std::nullopt;
    std::u32string out;
    // NextCodePoint advances `at` by at least one byte or fails, so the loop ends. An empty string
    // gives an empty result, not a missing one.
    for (std::size_t at = 0; at < text->size();) {
        const std::optional<char32_t> c = NextCodePoint(*text, at);
        if (!c)
            return std::nullopt;
        out.push_back(*c);
    }
    return out;
}

// Pasted text goes in whole as the edit's paste; its line breaks are text, never keys.
Decoded Paste(const json& object) {
    std::optional<std::u32string> pasted = Characters(object);
    if (!pasted)
        return Refuse("paste without a UTF-8 string");
    Decoded decoded;
    decoded.events.push_back(InputEvent::Pasted(std::move(*pasted)));
    return decoded;
}

// Part of the focused edit's text replaced at once (autocorrect, a word deleted): the
// range in the browser's offsets, the edit maps them onto its own characters.
Decoded Replace(const json& object) {
    const std::optional<int> from = Field<int>(object, "a", 0, kMaxOffset);
    const std::optional<int> to = Field<int>(object, "b", 0, kMaxOffset);
    std::optional<std::u32string> text = Characters(object);
    // Equal offsets are accepted as an empty range, and so is an empty text; only a reversed range
    // is refused.
    if (!from || !to || *from > *to || !text)
        return Refuse("replace without a range or a UTF-8 string");
    Decoded decoded;
    decoded.events.push_back(InputEvent::Replaced(*from, *to, std::move(*text)));
    return decoded;
}

// Gives one event per character kept, in order. "a\r\nb" becomes a, Enter, b, because the carriage
// return is dropped as a control character. A text of nothing but dropped characters is accepted
// with no events.
Decoded Text(const json& object) {
    const std::optional<std::u32string> text = Characters(object);
    if (!text)
        return Refuse("text without a UTF-8 string");
    Decoded decoded;
    for (const char32_t c : *text) {
        // A line break in pasted text is the Enter key; other control characters mean
        // nothing typed.
        if (c == U'\n') {
            decoded.events.push_back(InputEvent::KeyPress(Key::Enter));
        } else if (c >= 0x20 && c != 0x7F && (c < 0x80 || c > 0x9F)) {
            decoded.events.push_back(InputEvent::Char(c));
        }
    }
    return decoded;
}

Decoded KeyEvent(const json& object) {
    const std::optional<std::string_view> name = Field<std::string_view>(object, "k");
    // The modifiers are required even when none is held; the page then has to send 0.
    const std::optional<int> mods = Field<int>(object, "m", 0, ModShift | ModAlt | ModCtrl);
    if (!name || !mods)
        return Refuse("key without a name or with bad modifiers");
    const std::string_view key = *name;
    const auto m = static_cast<std::uint8_t>(*mods);
    Decoded decoded;
    for (const NamedKey& named : kKeys) {
        if (named.name == key) {
            decoded.events.push_back(InputEvent::KeyPress(named.key, m));
            return decoded;
        }
    }
    // A character with Ctrl or Alt (Ctrl+Q, Alt+1).
    std::size_t at = 0;
    const std::optional<char32_t> c = key.empty() ? std::nullopt : NextCodePoint(key, at);
    // The name must be exactly one code point: "Shift" decodes its S but leaves `at` at 1 of 5, so
    // it is refused.
    if (!c || at != key.size() || *c < 0x20)
        return Refuse("unknown key");
    // With Ctrl, a capital letter is lowered by 32, so Q (81) arrives as q (113) whether or not
    // Shift is held; the modifiers still go along unchanged. Without Ctrl the case is kept.
    const char32_t lower = (*c >= U'A' && *c <= U'Z' && (m & ModCtrl)) ? *c + 32 : *c;
    decoded.events.push_back(InputEvent::Char(lower, m));
    return decoded;
}

Decoded Pointer(const json& object, std::string_view type) {
    const std::optional<int> x = Field<int>(object, "x", -kMaxCoordinate, kMaxCoordinate);
    const std::optional<int> y = Field<int>(object, "y", -kMaxCoordinate, kMaxCoordinate);
    if (!x || !y)
        return Refuse("pointer without a point");
    InputEvent event;
    if (type == "wheel") {
        // Only the direction is carried: -1 is up, 1 is down, and a larger step is refused, not
        // clamped.
        const std::optional<int> d = Field<int>(object, "d", -1, 1);
        if (!d || *d == 0)
            return Refuse("wheel without a direction");
        event.type = *d < 0 ? InputEvent::Type::WheelUp : InputEvent::Type::WheelDown;
    } else {
        // A button is required for a move as well, not just for a press or release.
        const std::optional<int> b = Field<int>(object, "b", 0, 2);
        if (!b)
            return Refuse("pointer without a button");
        // Whatever is neither "down" nor "up" becomes a move, so this relies on the caller passing
        // only the pointer types.
        event.type = type == "down" ? InputEvent::Type::MousePress
                     : type == "up" ? InputEvent::Type::MouseRelease
                                    : InputEvent::Type::MouseMove;
        // The page's 0 to 2 are cast straight to MouseButton, so its enumerators must keep
        // matching those numbers.
        event.button = static_cast<MouseButton>(*b);
    }
    event.x = *x;
    event.y = *y;
    event.units = true;
    Decoded decoded;
    decoded.events.push_back(event);
    return decoded;
}

}  // namespace

Decoded DecodeBrowserMessage(std::string_view message) {
    // Checked before parsing, so an oversized message costs no parsing work; exactly 16384 bytes
    // still passes.
    if (message.size() > kMaxBrowserMessage)
        return Refuse("message too long");
    // With exceptions switched off, bad JSON comes back as a discarded value, which the next test
    // catches.
    const json object = json::parse(message, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return Refuse("not a JSON object");
    const std::optional<std::string_view> type = Field<std::string_view>(object, "t");
    if (!type)
        return Refuse("message without a type");
    const std::string_view t = *type;
    if (t == "down" || t == "up" || t == "move" || t == "wheel")
        return Pointer(object, t);
    if (t == "key")
        return KeyEvent(object);
    if (t == "text")
        return Text(object);
    if (t == "paste")
        return Paste(object);
    if (t == "replace")
        return Replace(object);
    if (t == "focus") {
        const std::optional<bool> in = Field<bool>(object, "in");
        if (!in)
            return Refuse("focus without in");
        InputEvent event;
        event.type = *in ? InputEvent::Type::FocusIn : InputEvent::Type::FocusOut;
        Decoded decoded;
        decoded.events.push_back(event);
        return decoded;
    }
    return Refuse("unknown message type");
}

}  // namespace display::web
