#include "platform/display/web/BrowserMessage.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace display::web {
namespace {

using nlohmann::json;

// Far past any screen, so no arithmetic on a point can overflow.
constexpr int kMaxCoordinate = 1 << 16;

struct NamedKey {
    std::string_view name;  // KeyboardEvent.key
    Key key;
};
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

Decoded Refuse(std::string why) {
    Decoded decoded;
    decoded.error = std::move(why);
    return decoded;
}

std::optional<int> Int(const json& object, const char* name, int low, int high) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    const auto value = it->get<long long>();
    if (value < low || value > high)
        return std::nullopt;
    return static_cast<int>(value);
}

// One UTF-8 sequence at `at`; answers the code point and moves `at`, or nothing.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size())
        return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    at += static_cast<std::size_t>(length);
    return c;
}

// Pasted text goes in whole as the edit's paste; its line breaks are text, never keys.
Decoded Paste(const json& object) {
    const auto it = object.find("s");
    if (it == object.end() || !it->is_string())
        return Refuse("paste without a string");
    const std::string& text = it->get_ref<const std::string&>();
    std::u32string pasted;
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<char32_t> c = NextCodePoint(text, at);
        if (!c)
            return Refuse("paste that is not UTF-8");
        pasted.push_back(*c);
    }
    Decoded decoded;
    decoded.events.push_back(InputEvent::Pasted(std::move(pasted)));
    return decoded;
}

Decoded Text(const json& object) {
    const auto it = object.find("s");
    if (it == object.end() || !it->is_string())
        return Refuse("text without a string");
    const std::string& text = it->get_ref<const std::string&>();
    Decoded decoded;
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<char32_t> c = NextCodePoint(text, at);
        if (!c)
            return Refuse("text that is not UTF-8");
        // A line break in pasted text is the Enter key; other control characters mean
        // nothing typed.
        if (*c == U'\n') {
            decoded.events.push_back(InputEvent::KeyPress(Key::Enter));
        } else if (*c >= 0x20 && *c != 0x7F && (*c < 0x80 || *c > 0x9F)) {
            decoded.events.push_back(InputEvent::Char(*c));
        }
    }
    return decoded;
}

Decoded KeyEvent(const json& object) {
    const auto name = object.find("k");
    const std::optional<int> mods = Int(object, "m", 0, ModShift | ModAlt | ModCtrl);
    if (name == object.end() || !name->is_string() || !mods)
        return Refuse("key without a name or with bad modifiers");
    const std::string& key = name->get_ref<const std::string&>();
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
    if (!c || at != key.size() || *c < 0x20)
        return Refuse("unknown key");
    const char32_t lower = (*c >= U'A' && *c <= U'Z' && (m & ModCtrl)) ? *c + 32 : *c;
    decoded.events.push_back(InputEvent::Char(lower, m));
    return decoded;
}

Decoded Pointer(const json& object, const std::string& type) {
    const std::optional<int> x = Int(object, "x", -kMaxCoordinate, kMaxCoordinate);
    const std::optional<int> y = Int(object, "y", -kMaxCoordinate, kMaxCoordinate);
    if (!x || !y)
        return Refuse("pointer without a point");
    InputEvent event;
    if (type == "wheel") {
        const std::optional<int> d = Int(object, "d", -1, 1);
        if (!d || *d == 0)
            return Refuse("wheel without a direction");
        event.type = *d < 0 ? InputEvent::Type::WheelUp : InputEvent::Type::WheelDown;
    } else {
        const std::optional<int> b = Int(object, "b", 0, 2);
        if (!b)
            return Refuse("pointer without a button");
        event.type = type == "down" ? InputEvent::Type::MousePress
                     : type == "up" ? InputEvent::Type::MouseRelease
                                    : InputEvent::Type::MouseMove;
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
    if (message.size() > kMaxBrowserMessage)
        return Refuse("message too long");
    const json object = json::parse(message, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return Refuse("not a JSON object");
    const auto type = object.find("t");
    if (type == object.end() || !type->is_string())
        return Refuse("message without a type");
    const std::string& t = type->get_ref<const std::string&>();
    if (t == "down" || t == "up" || t == "move" || t == "wheel")
        return Pointer(object, t);
    if (t == "key")
        return KeyEvent(object);
    if (t == "text")
        return Text(object);
    if (t == "paste")
        return Paste(object);
    if (t == "focus") {
        const auto in = object.find("in");
        if (in == object.end() || !in->is_boolean())
            return Refuse("focus without in");
        InputEvent event;
        event.type = in->get<bool>() ? InputEvent::Type::FocusIn : InputEvent::Type::FocusOut;
        Decoded decoded;
        decoded.events.push_back(event);
        return decoded;
    }
    return Refuse("unknown message type");
}

}  // namespace display::web
