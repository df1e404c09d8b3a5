#include "platform/display/web/BrowserMessage.h"

#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

#include "platform/display/web/Protocol.h"
#include "platform/text/Utf8.h"

namespace display::web {
namespace {

using nlohmann::json;

// Far past any screen, so no arithmetic on a point can overflow.
constexpr int kMaxCoordinate = 1 << 16;
// Far past any text an edit holds.
constexpr int kMaxOffset = 1 << 24;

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

// The string field "s" as characters; nothing when it is missing or not UTF-8.
std::optional<std::u32string> Characters(const json& object) {
    const std::optional<std::string_view> text = Field<std::string_view>(object, "s");
    if (!text)
        return std::nullopt;
    std::wstring wide(text->size(), L'\0');
    std::size_t invalid = 0;
    wide.resize(text::DecodeUtf8(*text, wide.data(), &invalid));
    if (invalid)
        return std::nullopt;
    return std::u32string(wide.begin(), wide.end());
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
    const std::optional<int> mods = Field<int>(object, "m", 0, ModShift | ModAlt | ModCtrl);
    if (!name || !mods)
        return Refuse("key without a name or with bad modifiers");
    const std::string_view key = *name;
    const auto m = static_cast<std::uint8_t>(*mods);
    Decoded decoded;
    for (const protocol::NamedKey& named : protocol::kKeys) {
        if (named.name == key) {
            decoded.events.push_back(InputEvent::KeyPress(named.key, m));
            return decoded;
        }
    }
    // A character with Ctrl or Alt (Ctrl+Q, Alt+1).
    wchar_t one[4];
    std::size_t invalid = 0;
    const std::size_t count = key.size() <= 4 ? text::DecodeUtf8(key, one, &invalid) : 0;
    const char32_t c = count == 1 ? static_cast<char32_t>(one[0]) : 0;
    if (count != 1 || invalid || c < 0x20)
        return Refuse("unknown key");
    const char32_t lower = (c >= U'A' && c <= U'Z' && (m & ModCtrl)) ? c + 32 : c;
    decoded.events.push_back(InputEvent::Char(lower, m));
    return decoded;
}

Decoded Pointer(const json& object, std::string_view type) {
    const std::optional<int> x = Field<int>(object, "x", -kMaxCoordinate, kMaxCoordinate);
    const std::optional<int> y = Field<int>(object, "y", -kMaxCoordinate, kMaxCoordinate);
    if (!x || !y)
        return Refuse("pointer without a point");
    InputEvent event;
    if (type == protocol::to_program::kWheel) {
        const std::optional<int> d = Field<int>(object, "d", -1, 1);
        if (!d || *d == 0)
            return Refuse("wheel without a direction");
        event.type = *d < 0 ? InputEvent::Type::WheelUp : InputEvent::Type::WheelDown;
    } else {
        const std::optional<int> b = Field<int>(object, "b", 0, 2);
        if (!b)
            return Refuse("pointer without a button");
        event.type = type == protocol::to_program::kDown ? InputEvent::Type::MousePress
                     : type == protocol::to_program::kUp ? InputEvent::Type::MouseRelease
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

// The person scrolled the list at the point so that row `top` is the first in view.
Decoded Scroll(const json& object) {
    const std::optional<int> x = Field<int>(object, "x", -kMaxCoordinate, kMaxCoordinate);
    const std::optional<int> y = Field<int>(object, "y", -kMaxCoordinate, kMaxCoordinate);
    const std::optional<int> top = Field<int>(object, "top", 0, kMaxOffset);
    if (!x || !y || !top)
        return Refuse("scroll without a point or a row");
    InputEvent event;
    event.type = InputEvent::Type::ScrollTo;
    event.x = *x;
    event.y = *y;
    event.units = true;
    event.from = *top;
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
    const std::optional<std::string_view> type = Field<std::string_view>(object, "t");
    if (!type)
        return Refuse("message without a type");
    const std::string_view t = *type;
    namespace kind = protocol::to_program;
    if (t == kind::kDown || t == kind::kUp || t == kind::kMove || t == kind::kWheel)
        return Pointer(object, t);
    if (t == kind::kScroll)
        return Scroll(object);
    if (t == kind::kKey)
        return KeyEvent(object);
    if (t == kind::kText)
        return Text(object);
    if (t == kind::kPaste)
        return Paste(object);
    if (t == kind::kReplace)
        return Replace(object);
    if (t == kind::kFocus) {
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
