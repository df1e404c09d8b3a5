#include "platform/display/terminal/InputDecoder.h"

#include <array>
#include <cwchar>
#include <vector>

#include "platform/text/AsciiCase.h"

namespace display::terminal {
namespace {

using Type = InputEvent::Type;

constexpr char kEsc = '\x1b';
constexpr char32_t kReplacement = 0xFFFD;
// Longer than any sequence a terminal sends; anything beyond is garbage.
constexpr std::size_t kMaxSequence = 64;
constexpr int kMaxParam = 1 << 20;
// What a terminal puts around pasted text in bracketed-paste mode.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
// A long paste comes in parts of this many characters, so none waits for its whole end.
constexpr std::size_t kPastePart = 4096;

// One decoding step: `consumed` bytes taken (0: the sequence is not complete yet), with
// the event they make, if any.
struct Step {
    std::size_t consumed = 0;
    std::optional<InputEvent> event;
};

Step Consumed(std::size_t n) {
    return Step{n, std::nullopt};
}
Step Event(std::size_t n, InputEvent e) {
    return Step{n, e};
}
Step NeedMore() {
    return Step{};
}

unsigned char Byte(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4, meta 8).
std::uint8_t ModifiersFromParam(int param) {
    if (param < 2)
        return ModNone;
    const int bits = param - 1;
    std::uint8_t mods = ModNone;
    if (bits & 1)
        mods |= ModShift;
    if (bits & (2 | 8))
        mods |= ModAlt;
    if (bits & 4)
        mods |= ModCtrl;
    return mods;
}

InputEvent ControlEvent(unsigned char b) {
    switch (b) {
        case 0x00:
            return InputEvent::Char(U' ', ModCtrl);
        case 0x08:
        case 0x7F:
            return InputEvent::KeyPress(Key::Backspace);
        case 0x09:
            return InputEvent::KeyPress(Key::Tab);
        case 0x0A:
        case 0x0D:
            return InputEvent::KeyPress(Key::Enter);
        case 0x1B:
            return InputEvent::KeyPress(Key::Escape);
        default:
            break;
    }
    if (b <= 0x1A)
        return InputEvent::Char(U'a' + (b - 1), ModCtrl);
    return InputEvent::Char(static_cast<char32_t>(b + 0x40), ModCtrl);  // Ctrl+\ ] ^ _
}

// A key given by its code point with modifiers (xterm's modifyOtherKeys, CSI u).
std::optional<InputEvent> CodePointEvent(int code, std::uint8_t mods) {
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    if (code < 0x20 || code == 0x7F) {
        InputEvent e = ControlEvent(static_cast<unsigned char>(code));
        e.modifiers |= mods;
        return e;
    }
    char32_t c = static_cast<char32_t>(code);
    if (mods & ModCtrl)
        c = text::AsciiLower(c);
    if (c >= 0x80 && c < 0xA0)
        return std::nullopt;
    return InputEvent::Char(c, mods);
}

// UTF-8 at the start of s. Invalid input becomes U+FFFD, one per maximal ill-formed part,
// and the byte that broke a sequence starts the next step.
Step DecodeUtf8(std::string_view s, bool final) {
    const unsigned char lead = Byte(s, 0);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return Event(1, InputEvent::Char(kReplacement));
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= s.size())
            return final ? Event(i, InputEvent::Char(kReplacement)) : NeedMore();
        const unsigned char b = Byte(s, i);
        unsigned char low = 0x80, high = 0xBF;
        if (i == 1) {
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        }
        if (b < low || b > high)
            return Event(i, InputEvent::Char(kReplacement));
        code = (code << 6) | (b & 0x3F);
    }
    if (code >= 0x80 && code < 0xA0)
        code = kReplacement;  // C1 controls are not text
    return Event(length, InputEvent::Char(code));
}

// A character in the locale's codeset at the start of s. C1 controls are not text and are
// dropped; an invalid byte is U+FFFD, as in UTF-8.
Step DecodeLocale(std::string_view s, bool final) {
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t n = std::mbrtowc(&wide, s.data(), s.size(), &state);
    if (n == static_cast<std::size_t>(-2))
        return final ? Event(s.size(), InputEvent::Char(kReplacement)) : NeedMore();
    if (n == static_cast<std::size_t>(-1) || n == 0)
        return Event(1, InputEvent::Char(kReplacement));
    const auto code = static_cast<char32_t>(wide);
    if (code < 0x20 || (code >= 0x7F && code < 0xA0))
        return Consumed(n);
    return Event(n, InputEvent::Char(code));
}

// Numeric parameters of a CSI sequence; empty ones are 0, sub-parameters (after ':') are
// skipped.
std::vector<int> Params(std::string_view text) {
    std::vector<int> params{0};
    bool sub = false;
    for (char c : text) {
        if (c == ';') {
            params.push_back(0);
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9' && !sub) {
            int& p = params.back();
            p = p >= kMaxParam ? kMaxParam : p * 10 + (c - '0');
        }
    }
    return params;
}

int ParamAt(const std::vector<int>& params, std::size_t i, int fallback) {
    return i < params.size() && params[i] > 0 ? params[i] : fallback;
}

std::optional<InputEvent> SgrMouse(const std::vector<int>& params, bool release) {
    if (params.size() < 3)
        return std::nullopt;
    const int b = params[0];
    const int x = params[1] > 0 ? params[1] - 1 : 0;
    const int y = params[2] > 0 ? params[2] - 1 : 0;
    std::uint8_t mods = ModNone;
    if (b & 4)
        mods |= ModShift;
    if (b & 8)
        mods |= ModAlt;
    if (b & 16)
        mods |= ModCtrl;
    if (b & 128)
        return std::nullopt;  // buttons 8 to 11
    InputEvent e;
    if (b & 64) {
        if (release)
            return std::nullopt;
        if ((b & 3) == 0) {
            e = InputEvent::Mouse(Type::WheelUp, x, y);
        } else if ((b & 3) == 1) {
            e = InputEvent::Mouse(Type::WheelDown, x, y);
        } else {
            return std::nullopt;  // sideways wheel
        }
    } else {
        const int button = b & 3;
        if (button == 3)
            return std::nullopt;  // motion with no button held
        const MouseButton which = button == 0   ? MouseButton::Left
                                  : button == 1 ? MouseButton::Middle
                                                : MouseButton::Right;
        const Type type = (b & 32)  ? Type::MouseMove
                          : release ? Type::MouseRelease
                                    : Type::MousePress;
        e = InputEvent::Mouse(type, x, y, which);
    }
    e.modifiers = mods;
    return e;
}

template <typename Code>
struct KeyName {
    Code code;
    Key key;
};

// The keys a number names, as in CSI 3~ (Delete) or CSI 15;5~ (Ctrl+F5).
constexpr KeyName<int> kTildeKeys[] = {
    {1, Key::Home},     {2, Key::Insert}, {3, Key::Delete}, {4, Key::End},  {5, Key::PageUp},
    {6, Key::PageDown}, {7, Key::Home},   {8, Key::End},    {11, Key::F1},  {12, Key::F2},
    {13, Key::F3},      {14, Key::F4},    {15, Key::F5},    {17, Key::F6},  {18, Key::F7},
    {19, Key::F8},      {20, Key::F9},    {21, Key::F10},   {23, Key::F11}, {24, Key::F12},
};

// The keys whose final byte names them (arrows, Home/End, F1-F4), as in CSI 1;5A or SS3 A.
constexpr KeyName<char> kLetterKeys[] = {
    {'A', Key::Up},  {'B', Key::Down}, {'C', Key::Right}, {'D', Key::Left}, {'H', Key::Home},
    {'F', Key::End}, {'P', Key::F1},   {'Q', Key::F2},    {'R', Key::F3},   {'S', Key::F4},
};

template <typename Code, std::size_t N>
std::optional<Key> Find(const KeyName<Code> (&table)[N], Code code) {
    for (const KeyName<Code>& entry : table) {
        if (entry.code == code)
            return entry.key;
    }
    return std::nullopt;
}

std::optional<InputEvent> TildeKey(const std::vector<int>& params) {
    const int code = ParamAt(params, 0, 0);
    const std::uint8_t mods = ModifiersFromParam(ParamAt(params, 1, 1));
    if (code == 27)
        return CodePointEvent(ParamAt(params, 2, -1), mods);
    // The Menu key (vt220's Do), and Shift+F10 as the Linux console and rxvt send it
    // (their F20).
    if (code == 29 || code == 34)
        return InputEvent::KeyPress(Key::F10, ModShift | mods);
    if (const auto key = Find(kTildeKeys, code))
        return InputEvent::KeyPress(*key, mods);
    return std::nullopt;
}

std::optional<Key> LetterKey(char final) {
    return Find(kLetterKeys, final);
}

// rxvt ends its modified editing keys with ^ (Ctrl), $ (Shift) or @ (Ctrl+Shift).
std::optional<InputEvent> RxvtKey(std::string_view params, std::uint8_t mods) {
    std::optional<InputEvent> e = TildeKey(Params(params));
    if (e)
        e->modifiers |= mods;
    return e;
}

std::optional<InputEvent> CsiEvent(std::string_view params, char final) {
    const bool privateMarker = !params.empty() && params[0] >= '<' && params[0] <= '?';
    if (privateMarker) {
        if (params[0] == '<' && (final == 'M' || final == 'm')) {
            return SgrMouse(Params(params.substr(1)), final == 'm');
        }
        return std::nullopt;  // replies to queries we never send
    }
    const std::vector<int> p = Params(params);
    if (const auto key = LetterKey(final)) {
        return InputEvent::KeyPress(*key, ModifiersFromParam(ParamAt(p, 1, 1)));
    }
    switch (final) {
        case '~':
            return TildeKey(p);
        case '^':
            return RxvtKey(params, ModCtrl);
        case '@':
            return RxvtKey(params, ModCtrl | ModShift);
        case 'Z':
            return InputEvent::KeyPress(Key::Tab, ModShift | ModifiersFromParam(ParamAt(p, 1, 1)));
        case 'I': {
            InputEvent e;
            e.type = Type::FocusIn;
            return e;
        }
        case 'O': {
            InputEvent e;
            e.type = Type::FocusOut;
            return e;
        }
        case 'u':
            return CodePointEvent(ParamAt(p, 0, -1), ModifiersFromParam(ParamAt(p, 1, 1)));
        default:
            return std::nullopt;
    }
}

// X10 mouse report: CSI M and three bytes, each 32 above its value.
Step X10Mouse(std::string_view s, std::size_t at, bool final) {
    if (s.size() < at + 3)
        return final ? Consumed(s.size()) : NeedMore();
    const int b = Byte(s, at) - 32;
    const int x = Byte(s, at + 1) - 33;
    const int y = Byte(s, at + 2) - 33;
    std::optional<InputEvent> e;
    if (b >= 0 && x >= 0 && y >= 0) {
        if ((b & 3) == 3 && !(b & 64)) {
            // X10 reports no button on release; SGR is used whenever the terminal has it.
            e = InputEvent::Mouse(Type::MouseRelease, x, y);
        } else {
            e = SgrMouse({b, x + 1, y + 1}, false);
        }
    }
    return Step{at + 3, e};
}

Step DecodeOne(std::string_view s, bool final, bool locale);

// ESC [ ... : parameter bytes, intermediate bytes, one final byte.
Step DecodeCsi(std::string_view s, bool final) {
    // The scan stops at the limit, so an overlong run is cut in the same place whether
    // it came in one read or byte by byte.
    std::size_t i = 2;
    while (i < s.size() && i < kMaxSequence && Byte(s, i) >= 0x30 && Byte(s, i) <= 0x3F)
        ++i;
    const std::size_t paramsEnd = i;
    if (i < s.size() && s[i] == '$' && i > 2 && Byte(s, 2) >= '0' && Byte(s, 2) <= '9')
        return Step{i + 1, RxvtKey(s.substr(2, i - 2), ModShift)};
    while (i < s.size() && i < kMaxSequence && Byte(s, i) >= 0x20 && Byte(s, i) <= 0x2F)
        ++i;
    if (i >= kMaxSequence)
        return Consumed(i);
    if (i == s.size()) {
        if (!final)
            return NeedMore();
        if (i == 2)
            return Event(2, InputEvent::Char(U'[', ModAlt));
        return Consumed(i);
    }
    const unsigned char b = Byte(s, i);
    if (b < 0x40 || b > 0x7E) {
        // Broken by a byte that cannot be in a sequence: drop what came before, keep it.
        if (i == 2)
            return Event(2, InputEvent::Char(U'[', ModAlt));
        return Consumed(i);
    }
    const char finalByte = static_cast<char>(b);
    if (i == 2 && finalByte == 'M')
        return X10Mouse(s, 3, final);
    if (i == 2 && finalByte == '[') {
        // The Linux console's F1-F5: ESC [ [ A .. E.
        if (s.size() < 4)
            return final ? Consumed(s.size()) : NeedMore();
        const char c = s[3];
        if (c >= 'A' && c <= 'E') {
            return Event(
                4, InputEvent::KeyPress(static_cast<Key>(static_cast<int>(Key::F1) + (c - 'A'))));
        }
        return Consumed(3);
    }
    const std::string_view params = s.substr(2, paramsEnd - 2);
    if (i > paramsEnd)
        return Consumed(i + 1);  // intermediates: nothing we decode
    return Step{i + 1, CsiEvent(params, finalByte)};
}

// The keypad in application mode: ESC O p..y are 0..9, ESC O j..o and X the signs.
std::optional<char32_t> KeypadChar(char c) {
    if (c >= 'p' && c <= 'y')
        return static_cast<char32_t>(U'0' + (c - 'p'));
    if (c >= 'j' && c <= 'o')
        return static_cast<char32_t>(U"*+,-./"[c - 'j']);
    if (c == 'X')
        return U'=';
    return std::nullopt;
}

// ESC O ...: the keys of the application cursor mode, F1-F4, keypad Enter.
Step DecodeSs3(std::string_view s, bool final) {
    std::size_t i = 2;
    while (i < s.size() && i < kMaxSequence && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';'))
        ++i;
    if (i >= kMaxSequence)
        return Consumed(i);
    if (i == s.size()) {
        if (!final)
            return NeedMore();
        if (i == 2)
            return Event(2, InputEvent::Char(U'O', ModAlt));
        return Consumed(i);
    }
    const char c = s[i];
    const std::vector<int> p = Params(s.substr(2, i - 2));
    // Old xterms put the modifier alone: ESC O 5 A.
    const int modParam = p.size() >= 2 ? ParamAt(p, 1, 1) : ParamAt(p, 0, 1);
    if (const auto key = LetterKey(c))
        return Event(i + 1, InputEvent::KeyPress(*key, ModifiersFromParam(modParam)));
    if (c == 'M')
        return Event(i + 1, InputEvent::KeyPress(Key::Enter, ModifiersFromParam(modParam)));
    if (i == 2) {
        if (const auto digit = KeypadChar(c))
            return Event(3, InputEvent::Char(*digit));
        return Event(2, InputEvent::Char(U'O', ModAlt));
    }
    return Consumed(i);
}

Step DecodeEscape(std::string_view s, bool final, bool locale) {
    if (s.size() == 1)
        return final ? Event(1, InputEvent::KeyPress(Key::Escape)) : NeedMore();
    const char next = s[1];
    if (next == '[')
        return DecodeCsi(s, final);
    if (next == 'O')
        return DecodeSs3(s, final);
    if (next == kEsc)
        return Event(1, InputEvent::KeyPress(Key::Escape));
    // Alt+key arrives as ESC and the key.
    Step inner = DecodeOne(s.substr(1), final, locale);
    if (inner.consumed == 0)
        return NeedMore();
    if (inner.event && inner.event->type == Type::Key)
        inner.event->modifiers |= ModAlt;
    inner.consumed += 1;
    return inner;
}

Step DecodeOne(std::string_view s, bool final, bool locale) {
    const unsigned char b = Byte(s, 0);
    if (b == 0x1B)
        return DecodeEscape(s, final, locale);
    if (b < 0x20 || b == 0x7F)
        return Event(1, ControlEvent(b));
    if (b < 0x80)
        return Event(1, InputEvent::Char(b));
    return locale ? DecodeLocale(s, final) : DecodeUtf8(s, final);
}

// How many bytes at the end of s could be the start of the paste's end mark.
std::size_t EndMarkPrefix(std::string_view s) {
    for (std::size_t n = std::min(s.size(), kPasteEnd.size() - 1); n > 0; --n) {
        if (s.substr(s.size() - n) == kPasteEnd.substr(0, n))
            return n;
    }
    return 0;
}

}  // namespace

void InputDecoder::Feed(std::string_view bytes) {
    m_buffer.append(bytes);
    Decode(false);
}

void InputDecoder::Feed(std::string_view bytes, std::chrono::milliseconds at) {
    if (Pending() && at >= Deadline())
        Expire();
    m_lastByte = at;
    Feed(bytes);
}

void InputDecoder::Expire() {
    Decode(true);
}

std::optional<InputEvent> InputDecoder::Take() {
    if (m_events.empty())
        return std::nullopt;
    InputEvent e = m_events.front();
    m_events.pop_front();
    return e;
}

void InputDecoder::AppendText(std::string_view bytes, bool final, std::size_t& used) {
    used = 0;
    while (used < bytes.size()) {
        const std::string_view s = bytes.substr(used);
        const unsigned char b = Byte(s, 0);
        Step step;
        if (b < 0x80) {
            step = Event(1, InputEvent::Char(b));  // controls too: the edit decides
        } else {
            step = m_localeText ? DecodeLocale(s, final) : DecodeUtf8(s, final);
        }
        if (step.consumed == 0)
            return;
        if (step.event)
            m_paste += step.event->ch;
        used += step.consumed;
        if (m_paste.size() >= kPastePart)
            EmitPaste();
    }
}

void InputDecoder::EmitPaste() {
    if (!m_paste.empty())
        m_events.push_back(InputEvent::Pasted(std::move(m_paste)));
    m_paste.clear();
}

std::size_t InputDecoder::DecodePaste(std::string_view rest, bool final) {
    const std::size_t end = rest.find(kPasteEnd);
    std::size_t used = 0;
    if (end != std::string_view::npos) {
        AppendText(rest.substr(0, end), true, used);
        EmitPaste();
        m_inPaste = false;
        return end + kPasteEnd.size();
    }
    // The end mark did not come in time: what came is the paste, and keys work again.
    if (final) {
        AppendText(rest, true, used);
        EmitPaste();
        m_inPaste = false;
        return rest.size();
    }
    AppendText(rest.substr(0, rest.size() - EndMarkPrefix(rest)), false, used);
    return used;
}

void InputDecoder::Decode(bool final) {
    std::string_view rest = m_buffer;
    while (!rest.empty() || (final && m_inPaste)) {
        if (m_inPaste) {
            const std::size_t used = DecodePaste(rest, final);
            rest.remove_prefix(used);
            if (m_inPaste)
                break;
            continue;
        }
        if (rest.starts_with(kPasteStart)) {
            m_inPaste = true;
            rest.remove_prefix(kPasteStart.size());
            continue;
        }
        Step step = DecodeOne(rest, final, m_localeText);
        if (step.consumed == 0)
            break;
        if (step.event)
            m_events.push_back(*step.event);
        rest.remove_prefix(step.consumed);
    }
    m_buffer.erase(0, m_buffer.size() - rest.size());
}

}  // namespace display::terminal
