/*
 * Feeds byte strings, as a terminal would send them, to an InputDecoder and compares the events
 * that come out, written as text, with the expected text. The table tests go through Check, which
 * decodes the same bytes whole and one at a time, so a result must not depend on how the input was
 * split. The order is Feed, then Expire, which settles what is still unfinished, then Take until
 * it answers nothing. Other tests keep one decoder over several feeds and look at Pending and
 * LoneEscape in between, feed random bytes, or give each piece an arrival time.
 */
#include "platform/display/terminal/InputDecoder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/display/terminal/EventText.h"

namespace {
using display::terminal::InputDecoder;
using testing_support::Describe;

// An empty events string is a real expectation: the bytes are swallowed and no event may come of
// them.
struct Case {
    std::string bytes;
    std::string events;  // after the bytes and the escape delay
};

// Empties the decoder's queue, so a second call on the same decoder shows just the events that
// came since the first. With nothing queued the text is empty.
std::string Drain(InputDecoder& decoder) {
    std::vector<display::InputEvent> events;
    while (auto e = decoder.Take())
        events.push_back(*e);
    return Describe(events);
}

std::string DecodeWhole(const std::string& bytes) {
    InputDecoder decoder;
    decoder.Feed(bytes);
    // Without this a trailing "\x1b" would stay pending and the case would lack its Escape.
    decoder.Expire();
    return Drain(decoder);
}

std::string DecodeBytewise(const std::string& bytes) {
    InputDecoder decoder;
    // No Expire between the bytes: the decoder has to carry a half-read sequence from one Feed to
    // the next.
    for (char c : bytes)
        decoder.Feed(std::string(1, c));
    decoder.Expire();
    return Drain(decoder);
}

std::string Printable(const std::string& bytes) {
    std::string out;
    // Read as unsigned: where char is signed, 0xc3 would be negative, pass for a control character
    // and print with leading ff digits that do not fit the buffer.
    for (unsigned char c : bytes) {
        if (c == 0x1b) {
            out += "\\e";
        } else if (c < 0x20 || c >= 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeWhole(c.bytes), c.events) << "input: " << Printable(c.bytes);
        EXPECT_EQ(DecodeBytewise(c.bytes), c.events)
            << "input one byte at a time: " << Printable(c.bytes);
    }
}

// Builds a mouse report in the older form, with one byte per value. The button gets 32 added and
// the zero-based coordinates 33, as the protocol counts cells from 1: X10(0, 4, 2) ends in the
// bytes 32, 37 and 35.
std::string X10(int b, int x, int y) {
    return std::string("\x1b[M") + static_cast<char>(32 + b) + static_cast<char>(33 + x) +
           static_cast<char>(33 + y);
}

// A control byte plus 0x60 is its letter: 0x11 gives 0x71, 'q'. Tab, Enter and Backspace take
// precedence over Ctrl+i, Ctrl+m, Ctrl+j and Ctrl+h. The NUL case needs the explicit length, or
// the string would be empty.
TEST(InputDecoder, TextAndControlKeys) {
    Check({
        {"a", "a"},
        {"Hi 5", "H i Space 5"},
        {"\x11\x13\x03", "Ctrl+q Ctrl+s Ctrl+c"},
        {"\x01\x1a", "Ctrl+a Ctrl+z"},
        {"\t\r\n", "Tab Enter Enter"},
        {"\x7f\x08", "Backspace Backspace"},
        {std::string("\0", 1), "Ctrl+Space"},
        {"\x1c\x1d", "Ctrl+\\ Ctrl+]"},
    });
}

// A character cut short counts as one U+FFFD, however many bytes it had (e6 97), while bytes that
// cannot begin a valid character together count one by one (c0 af gives two). An ESC that cuts a
// character still starts its own sequence. Literals are split before "a" because a hex escape
// would take it as another digit.
TEST(InputDecoder, Utf8TextAndInvalidBytes) {
    Check({
        {"\xc3\xa9", "é"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "日 本"},
        {"\xf0\x9f\x98\x80", "😀"},
        {"\xff", "U+FFFD"},
        {"\x80"
         "a",
         "U+FFFD a"},
        {"\xc3"
         "a",
         "U+FFFD a"},
        {"\xe6\x97"
         "x",
         "U+FFFD x"},
        {"\xe6\x97", "U+FFFD"},
        {"\xc0\xaf", "U+FFFD U+FFFD"},                        // overlong
        {"\xed\xa0\x80", "U+FFFD U+FFFD U+FFFD"},             // surrogate
        {"\xf4\x90\x80\x80", "U+FFFD U+FFFD U+FFFD U+FFFD"},  // beyond U+10FFFF
        {"\xc2\x85", "U+FFFD"},                               // a C1 control is not text
        {"\xc3\x1b[A", "U+FFFD Up"},
    });
}

// ESC directly before a character means Alt, but "\x1b[" and "\x1bO" also open longer sequences,
// so they turn into Alt+[ and Alt+O when the wait runs out or, for O, when a byte such as "\r"
// cannot continue it. That byte is then read as a key of its own.
TEST(InputDecoder, EscapeAndAlt) {
    Check({
        {"\x1b", "Escape"},
        {"\x1b\x1b", "Escape Escape"},
        {"\x1bx", "Alt+x"},
        {"\x1b"
         "1",
         "Alt+1"},
        {"\x1b\x11", "Ctrl+Alt+q"},
        {"\x1b\x7f", "Alt+Backspace"},
        {"\x1b\r", "Alt+Enter"},
        {"\x1b\xc3\xa9", "Alt+é"},
        {"\x1b[", "Alt+["},
        {"\x1bO", "Alt+O"},
        {"\x1bO\r", "Alt+O Enter"},
    });
}

// The modifier parameter less 1 is a set of bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta, which is
// reported as Alt. So 5 leaves 4, Ctrl; 8 leaves 7, all three; 9 leaves 8, Alt. In the last forms
// 113 is the code of 'q' and 13 that of Enter.
TEST(InputDecoder, CursorAndEditingKeys) {
    Check({
        {"\x1b[A\x1b[B\x1b[C\x1b[D", "Up Down Right Left"},
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "Home End Home End Home End"},
        {"\x1bOA\x1bOD\x1bOH\x1bOF", "Up Left Home End"},
        {"\x1b[1;5A", "Ctrl+Up"},
        {"\x1b[1;2B", "Shift+Down"},
        {"\x1b[1;3C", "Alt+Right"},
        {"\x1b[1;8D", "Ctrl+Alt+Shift+Left"},
        {"\x1b[1;9A", "Alt+Up"},
        {"\x1bO5A", "Ctrl+Up"},
        {"\x1b[2~\x1b[3~\x1b[3;5~", "Insert Delete Ctrl+Delete"},
        {"\x1b[5~\x1b[6~", "PageUp PageDown"},
        {"\x1b[5;5~\x1b[6;5~", "Ctrl+PageUp Ctrl+PageDown"},
        // rxvt's modified keys: ^ Ctrl, $ Shift, @ Ctrl+Shift.
        {"\x1b[5^\x1b[6^\x1b[3$\x1b[2@",
         "Ctrl+PageUp Ctrl+PageDown Shift+Delete Ctrl+Shift+Insert"},
        {"\x1b[Z", "Shift+Tab"},
        {"\x1bOM", "Enter"},
        {"\x1bOp\x1bOy\x1bOk", "0 9 +"},
        {"\x1b[27;5;113~", "Ctrl+q"},
        {"\x1b[113;5u\x1b[13;2u", "Ctrl+q Shift+Enter"},
    });
}

// The numbers have gaps, so a key cannot be computed from its number by one offset: F5 is 15 but
// F6 is 17, and F10 is 21 but F11 is 23.
TEST(InputDecoder, FunctionKeys) {
    Check({
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", "F1 F2 F3 F4"},
        {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", "F1 F2 F3 F4 F5"},
        {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "F6 F7 F8 F9 F10"},
        {"\x1b[23~\x1b[24~", "F11 F12"},
        {"\x1b[21;2~", "Shift+F10"},
        {"\x1b[1;2P\x1b[1;5S", "Shift+F1 Ctrl+F4"},
        {"\x1b[[A\x1b[[E", "F1 F5"},
        // Shift+F10 as the Linux console and rxvt send it, and the Menu key.
        {"\x1b[34~\x1b[29~", "Shift+F10 Shift+F10"},
    });
}

// The first number holds the button in its low bits (0 left, 1 middle, 2 right) plus 16 for Ctrl,
// 32 for motion and 64 for the wheel, so 35 is motion with no button. Cells count from 1, hence
// 5;3 becomes 4,2. In the X10 form 3 is a release that names no button; Left is expected, the one
// pressed just before.
TEST(InputDecoder, MouseAndFocus) {
    Check({
        {"\x1b[<0;5;3M", "Press Left 4,2"},
        {"\x1b[<0;5;3m", "Release Left 4,2"},
        {"\x1b[<2;1;1M\x1b[<2;1;1m", "Press Right 0,0 Release Right 0,0"},
        {"\x1b[<1;2;2M", "Press Middle 1,1"},
        {"\x1b[<32;6;3M", "Move Left 5,2"},
        {"\x1b[<64;1;1M\x1b[<65;7;8M", "WheelUp 0,0 WheelDown 6,7"},
        {"\x1b[<16;1;1M", "Ctrl+Press Left 0,0"},
        {"\x1b[<35;4;4M", ""},  // motion with no button
        {"\x1b[<0;300;200M", "Press Left 299,199"},
        {"\x1b[<0;5M", ""},
        {X10(0, 4, 2) + X10(3, 4, 2), "Press Left 4,2 Release Left 4,2"},
        {X10(64, 0, 0), "WheelUp 0,0"},
        {"\x1b[I\x1b[O", "FocusIn FocusOut"},
    });
}

// A complete but unknown sequence vanishes, and so does an unfinished one at expiry. A control
// byte or ESC inside a sequence ends it and is then read afresh. Both length cases cut after 64
// bytes: ESC, "[" and 62 nines leave 8 of the 70, and ESC, "[", "1" and 61 spaces leave 9.
TEST(InputDecoder, BrokenSequencesKeepWhatFollows) {
    Check({
        {"\x1b[1;5", ""},
        {"\x1b[1;5\x1bx", "Alt+x"},
        {"\x1b[1;5\rq", "Enter q"},
        {"\x1b[99~a", "a"},
        {"\x1b[?1;2c"
         "b",
         "b"},  // a reply to a query
        {"\x1b[1 q"
         "c",
         "c"},  // intermediate bytes
        {"\x1b[<0;5;3", ""},
        {"\x1b[M", ""},
        {"\x1b[M!", ""},
        {"\x1b[[", ""},
        {"\x1b[[Zz", "Z z"},
        {"\x1bO1;", ""},
        {"\x1bO1\x1b[A", "Up"},
        {"\x1b[1;999999999999999999A", "Ctrl+Alt+Shift+Up"},
        // Cut at the length limit, however the bytes arrive.
        {"\x1b[" + std::string(70, '9') + "~", "9 9 9 9 9 9 9 9 ~"},
        {"\x1b[1" + std::string(70, ' ') + "A",
         "Space Space Space Space Space Space Space Space Space A"},
    });
}

// Inside the paste marks an ESC or a control byte is text, shown as an escape. A false start of
// the end mark ("\x1b[20") goes into the text and must not hide the real mark after it. Expiry
// hands over what has been collected, and an empty paste gives no event.
TEST(InputDecoder, APasteIsTextNeverKeys) {
    Check({
        // What deleted a movie once: Alt+1, Delete and Enter, pasted.
        {"\x1b[200~\x1b"
         "1\x1b[3~\r\x1b[201~",
         "Paste[\\x1B1\\x1B[3~\\x0D]"},
        {"x\x1b[200~Caf\xc3\xa9\tn\xc3\xa9\n\x1b[201~y", "x Paste[Café\\x09né\\x0A] y"},
        {"\x1b[200~\x1b[201~", ""},
        {"\x1b[200~\xff\x1b[201", "Paste[\xef\xbf\xbd\\x1B[201]"},  // no end mark: cut off there
        {"\x1b[200~\x1b[20\x1b[201~\x1b[A", "Paste[\\x1B[20] Up"},
    });
    // A long paste comes in parts, without waiting for its end.
    InputDecoder decoder;
    decoder.Feed("\x1b[200~" + std::string(5000, 'a'));
    const std::optional<display::InputEvent> part = decoder.Take();
    ASSERT_TRUE(part.has_value());
    // Of the 5000 characters the first part takes 4096. The decoder is still pending because no
    // end mark has come.
    EXPECT_EQ(part->text.size(), 4096u);
    EXPECT_TRUE(decoder.Pending());
    EXPECT_FALSE(decoder.LoneEscape());
}

TEST(InputDecoder, TextInTheLocalesCodeset) {
    // The locale belongs to the whole process, so the test sets "C" again at its end for the tests
    // after it. A null answer means that the locale is not installed.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    InputDecoder decoder;
    decoder.SetLocaleText(true);
    // In the C locale every byte above ASCII is invalid; a C1 byte is dropped, not U+FFFD.
    decoder.Feed(
        "a\xe9"
        "b");
    decoder.Expire();
    EXPECT_EQ(Drain(decoder), "a U+FFFD b");
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // In UTF-8 this byte begins a character and has to wait, whereas in the C locale it was
    // invalid at once. The decoder was expired and drained before the switch, so nothing half read
    // crosses it.
    decoder.Feed("\xc3");
    EXPECT_TRUE(decoder.Pending());
    decoder.Feed("\xa9\xc2\x85\x1b\xc3\xa9");
    decoder.Expire();
    EXPECT_EQ(Drain(decoder), "é Alt+é");
    std::setlocale(LC_CTYPE, "C");
}

TEST(InputDecoder, AnUnfinishedSequenceWaitsForItsRest) {
    InputDecoder decoder;
    decoder.Feed("a\x1b");
    EXPECT_EQ(Drain(decoder), "a");
    EXPECT_TRUE(decoder.Pending());
    EXPECT_TRUE(decoder.LoneEscape());  // only this waits briefly
    decoder.Feed("[1;");
    EXPECT_EQ(Drain(decoder), "");
    // With "[" the ESC is no longer alone, so the longer wait of a begun sequence applies.
    EXPECT_FALSE(decoder.LoneEscape());
    decoder.Feed("5A");
    EXPECT_EQ(Drain(decoder), "Ctrl+Up");
    EXPECT_FALSE(decoder.Pending());

    decoder.Feed("\xe6\x97");
    EXPECT_TRUE(decoder.Pending());
    decoder.Feed("\xa5");
    EXPECT_EQ(Drain(decoder), "日");
}

TEST(InputDecoder, GarbageNeverHangsAndLeavesNothingBehindAfterExpiry) {
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(20240611);
    const std::string alphabet = "\x1b[O<;0123456789~ABCDHFMmPQRSZIuqa\r\t\x7f\xc3\xa9\xe6\xff\x80";
    for (int round = 0; round < 2000; ++round) {
        InputDecoder decoder;
        std::string bytes;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) {
            // Three bytes in four come from the alphabet of sequence parts, so that many rounds
            // get deep into a sequence; the rest may be any byte.
            bytes += random() % 4 == 0 ? static_cast<char>(random() % 256)
                                       : alphabet[random() % alphabet.size()];
        }
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t chunk = 1 + random() % 5;
            // A chunk of 1 to 5 bytes moves on each time, and substr shortens the last one when it
            // reaches past the end.
            decoder.Feed(std::string_view(bytes).substr(at, chunk));
            at += chunk;
            if (random() % 3 == 0)
                decoder.Expire();
        }
        decoder.Expire();
        ASSERT_FALSE(decoder.Pending()) << Printable(bytes);
        Drain(decoder);
    }
    // One long run of parameters is dropped in bounded pieces.
    InputDecoder decoder;
    decoder.Feed("\x1b[" + std::string(100000, '1') + "A");
    decoder.Expire();
    EXPECT_FALSE(decoder.Pending());
}

}  // namespace

// Pieces with the time each arrived (ms): a piece that came after the wait for what was
// pending ends it first, however late the pieces are fed.
TEST(InputDecoder, ArrivalTimesTellAKeyFromTheNextOne) {
    struct Timed {
        std::vector<std::pair<std::string, int>> pieces;
        std::string events;
    };
    // The pairs 99 and 100 fix the limit for a lone ESC: at 100 ms it is a key of its own. A begun
    // sequence still goes on at 900 ms but is dropped at 1000. In the last case the second ESC
    // starts a new wait, so "1" 50 ms later makes Alt+1.
    const std::vector<Timed> cases = {
        {{{"\x1b", 0}, {"x", 150}}, "Escape x"},
        {{{"\x1b", 0}, {"x", 60}}, "Alt+x"},
        {{{"\x1b", 0}, {"[A", 30}}, "Up"},  // a slow link split the sequence after its ESC
        {{{"\x1b", 0}, {"[A", 99}}, "Up"},
        {{{"\x1b", 0}, {"[A", 100}}, "Escape [ A"},
        {{{"\x1b[", 0}, {"A", 900}}, "Up"},            // once begun, the rest may take long
        {{{"\x1b[2", 0}, {"1;2~", 1000}}, "1 ; 2 ~"},  // cut off: dropped
        {{{"\xc3", 0}, {"\xa9", 500}}, "é"},
        {{{"\x1b", 0}, {"\x1b", 200}, {"1", 250}}, "Escape Alt+1"},
    };
    for (const Timed& c : cases) {
        InputDecoder decoder;
        std::string fed;
        for (const auto& [bytes, at] : c.pieces) {
            // The given time decides, not the clock, so the test needs no sleeping.
            decoder.Feed(bytes, std::chrono::milliseconds(at));
            fed += Printable(bytes) + "@" + std::to_string(at) + " ";
        }
        decoder.Expire();
        EXPECT_EQ(Drain(decoder), c.events) << fed;
    }
}
