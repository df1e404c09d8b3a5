// What passes between the page, the server and a session's program: the decoder of page
// messages, the scene differences sent back, and the pipe's packets.

#include <gtest/gtest.h>

#include <string>

#include "platform/display/TextOffsets.h"
#include "platform/display/web/BrowserMessage.h"
#include "platform/display/web/Channel.h"
#include "platform/display/web/SceneEncoder.h"

namespace {

using display::InputEvent;
using display::Key;
using display::web::DecodeBrowserMessage;

// Each message in the table must decode to exactly one event. For instance, key "Q" with m 4
// becomes Key::Char with a lower-case q and ModCtrl, while "F10" with m 1 becomes its own Key
// value, ch 0 and ModShift. What the table has no column for, such as positions, ranges and text,
// is checked after the loop.
TEST(BrowserMessage, DecodesWhatThePageSends) {
    struct Case {
        const char* message;
        InputEvent::Type type;
        Key key;
        // Zero for an event that is not a typed character, which includes paste and replace: their
        // content is not carried here.
        char32_t ch;
        std::uint8_t mods;
    };
    const Case cases[] = {
        {R"({"t":"down","x":100,"y":60,"b":0})", InputEvent::Type::MousePress, Key::None, 0, 0},
        {R"({"t":"up","x":-10000,"y":-10000,"b":2})", InputEvent::Type::MouseRelease, Key::None, 0,
         0},
        {R"({"t":"wheel","x":1,"y":2,"d":1})", InputEvent::Type::WheelDown, Key::None, 0, 0},
        {R"({"t":"key","k":"F10","m":1})", InputEvent::Type::Key, Key::F10, 0, display::ModShift},
        {R"({"t":"key","k":"1","m":2})", InputEvent::Type::Key, Key::Char, U'1', display::ModAlt},
        {R"({"t":"key","k":"Q","m":4})", InputEvent::Type::Key, Key::Char, U'q', display::ModCtrl},
        {R"({"t":"text","s":"菊"})", InputEvent::Type::Key, Key::Char, U'菊', 0},
        {R"({"t":"focus","in":false})", InputEvent::Type::FocusOut, Key::None, 0, 0},
        {R"({"t":"paste","s":"a\nb"})", InputEvent::Type::Paste, Key::None, 0, 0},
        {R"({"t":"replace","a":2,"b":5,"s":"😀"})", InputEvent::Type::Replace, Key::None, 0, 0},
        {R"({"t":"scroll","x":84,"y":32,"top":1990})", InputEvent::Type::ScrollTo, Key::None, 0, 0},
    };
    for (const Case& c : cases) {
        const display::web::Decoded decoded = DecodeBrowserMessage(c.message);
        // Both ASSERTs guard the front() below, which is undefined on an empty vector.
        ASSERT_FALSE(decoded.Refused()) << c.message << ": " << decoded.error;
        ASSERT_EQ(decoded.events.size(), 1u) << c.message;
        const InputEvent& e = decoded.events.front();
        EXPECT_EQ(e.type, c.type) << c.message;
        EXPECT_EQ(e.key, c.key) << c.message;
        EXPECT_EQ(e.ch, c.ch) << c.message;
        EXPECT_EQ(e.modifiers, c.mods) << c.message;
    }
    // The event is copied out, so it outlives the temporary Decoded it came from.
    const auto down = DecodeBrowserMessage(R"({"t":"down","x":100,"y":60,"b":0})").events.front();
    EXPECT_TRUE(down.units);
    EXPECT_EQ(down.x, 100);
    EXPECT_EQ(down.y, 60);
    // A replacement keeps its range as the page counted it; the edit maps it.
    const auto replace = DecodeBrowserMessage(R"({"t":"replace","a":2,"b":5,"s":"😀"})");
    EXPECT_EQ(replace.events.front().from, 2);
    EXPECT_EQ(replace.events.front().to, 5);
    // One char32_t, although the browser counts this character as two units.
    EXPECT_EQ(replace.events.front().text, U"😀");
    const auto scroll = DecodeBrowserMessage(R"({"t":"scroll","x":84,"y":32,"top":1990})");
    // The scroll target has no field of its own: top travels in from.
    EXPECT_EQ(scroll.events.front().from, 1990);
    EXPECT_TRUE(scroll.events.front().units);
    // An empty s is a valid deletion of the range 0 to 4; leaving s out altogether is refused, as
    // the list in the refusal test shows.
    const auto deleted = DecodeBrowserMessage(R"({"t":"replace","a":0,"b":4,"s":""})");
    ASSERT_FALSE(deleted.Refused()) << deleted.error;
    EXPECT_TRUE(deleted.events.front().text.empty());
}

// Six characters go in and five events come out, in order: L, the apostrophe, É, Enter and x. The
// escapes sit in a raw string, so it is the JSON parser that turns them into a line break and a
// bell.
TEST(BrowserMessage, TextIsTypedCharactersAndLineBreaksAreEnter) {
    const auto decoded = DecodeBrowserMessage(R"({"t":"text","s":"L'É\n\u0007x"})");
    ASSERT_FALSE(decoded.Refused());
    ASSERT_EQ(decoded.events.size(), 5u);  // the bell character means nothing typed
    EXPECT_EQ(decoded.events[0].ch, U'L');
    EXPECT_EQ(decoded.events[1].ch, U'\'');
    EXPECT_EQ(decoded.events[2].ch, U'É');
    EXPECT_EQ(decoded.events[3].key, Key::Enter);
    EXPECT_EQ(decoded.events[4].ch, U'x');
}

// Covers messages that are not JSON objects, unknown types and keys, missing or wrongly typed
// fields, and values out of range, such as button 9, modifier 64, a wheel step of 0 or a range
// running from 5 back to 2. The end 18446744073709551615 is the largest 64-bit unsigned value,
// which would turn into -1 if it were narrowed to a signed integer unchecked.
TEST(BrowserMessage, RefusesWhatNoPageOfOursSends) {
    // Well-formed apart from its length, so size alone must get it refused.
    const std::string tooLong = R"({"t":"text","s":")" + std::string(20000, 'a') + "\"}";
    // The entries with \xff and \xc3 are ordinary literals because a raw string would keep the
    // escape as text; they put bytes that are not valid UTF-8 into the message.
    const char* refused[] = {
        "",
        "{not json",
        "[]",
        R"({"t":7})",
        R"({"t":"attach"})",
        R"({"t":"down","x":1})",
        R"({"t":"down","x":1,"y":2,"b":9})",
        R"({"t":"down","x":1e9,"y":2,"b":0})",
        R"({"t":"key","k":"Launch","m":0})",
        R"({"t":"key","k":"a","m":64})",
        R"({"t":"wheel","x":1,"y":2,"d":0})",
        R"({"t":"text","s":5})",
        R"({"t":"replace","a":5,"b":2,"s":"x"})",
        R"({"t":"replace","a":-1,"b":2,"s":"x"})",
        R"({"t":"replace","a":0,"b":18446744073709551615,"s":"x"})",
        R"({"t":"replace","a":0,"b":1})",
        R"({"t":"replace","a":0,"b":1.5,"s":"x"})",
        "{\"t\":\"replace\",\"a\":0,\"b\":1,\"s\":\"\xff\"}",
        R"({"t":"scroll","x":1,"y":2})",
        R"({"t":"scroll","x":1,"y":2,"top":-1})",
        R"({"t":"scroll","x":1,"y":2,"top":"9"})",
        R"({"t":"key","k":"ab","m":0})",
        "{\"t\":\"key\",\"k\":\"\xc3\",\"m\":0}",
    };
    for (const char* message : refused)
        EXPECT_TRUE(DecodeBrowserMessage(message).Refused()) << message;
    EXPECT_TRUE(DecodeBrowserMessage(tooLong).Refused());
}

// Checks both directions of the mapping between positions in the program's wide text and the
// browser's offsets. In a😀b the positions 0, 1, 2, 3 are offsets 0, 1, 3, 4, since the emoji takes
// two units; in a, CR, LF, b position 3 is offset 2, since the line break counts once.
TEST(TextOffsets, CountAsTheBrowserCounts) {
    // Characters past the 16-bit range are two units there; CR LF is the value's one LF.
    struct Case {
        const wchar_t* text;
        int position, offset;
    };
    const Case cases[] = {
        {L"a😀b", 0, 0},    {L"a😀b", 1, 1},    {L"a😀b", 2, 3},    {L"a😀b", 3, 4},
        {L"a\r\nb", 1, 1}, {L"a\r\nb", 3, 2}, {L"a\r\nb", 4, 3}, {L"é菊", 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display::BrowserOffset(c.text, c.position), c.offset) << c.position;
        // An offset on a character boundary has one answer, so the rounding direction must make no
        // difference.
        for (const bool up : {false, true})
            EXPECT_EQ(display::PositionOfBrowserOffset(c.text, c.offset, up), c.position)
                << c.offset;
    }
    // Inside a surrogate pair: the character before or after; past the end: the end.
    EXPECT_EQ(display::PositionOfBrowserOffset(L"a😀b", 2, false), 1);
    // Offset 2 falls between the two halves of the emoji: rounding up lands after it, at position
    // 2, and rounding down before it, at position 1.
    EXPECT_EQ(display::PositionOfBrowserOffset(L"a😀b", 2, true), 2);
    EXPECT_EQ(display::PositionOfBrowserOffset(L"a😀b", 99, false), 3);
    EXPECT_EQ(display::BrowserOffset(L"a😀b", 99), 4);
}

// Every node gets the same rectangle, so between scenes only what a test changes by hand can
// differ.
display::SceneNode Edit(std::uint64_t id, const wchar_t* text) {
    display::SceneNode node;
    node.id = id;
    node.kind = "edit";
    node.text = text;
    node.rect = {59, 7, 96, 12};
    return node;
}

// The encoder remembers the scene it was last given, and each Next answers with the difference
// from it, so the steps below build on one another and cannot be reordered.
TEST(SceneEncoder, SendsOnlyWhatChanged) {
    display::web::SceneEncoder encoder;
    display::Scene scene;
    scene.nodes = {Edit(1, L""), Edit(2, L"kept")};
    const std::string first = encoder.Next(scene);
    EXPECT_NE(first.find("\"order\":[1,2]"), std::string::npos) << first;
    EXPECT_EQ(encoder.Next(scene), "");  // nothing changed, nothing sent

    // Only node 1 changes, so the text of node 2 must not appear in the next message.
    scene.nodes[0].text = L"é";
    scene.nodes[0].caret = scene.nodes[0].anchor = 1;
    const std::string typed = encoder.Next(scene);
    EXPECT_NE(typed.find("\"tx\":\"é\""), std::string::npos) << typed;
    EXPECT_EQ(typed.find("kept"), std::string::npos) << typed;
    // A node the page has goes as what changed: its id and kind, never its rectangle again.
    EXPECT_EQ(typed.find("\"r\":"), std::string::npos) << typed;
    EXPECT_NE(typed.find("\"k\":\"edit\""), std::string::npos) << typed;
    EXPECT_EQ(typed.find("order"), std::string::npos) << typed;
    // A rough ceiling, to catch a difference that starts to carry more than the changed keys.
    EXPECT_LT(typed.size(), 200u);

    // The caret goes to the page in the field's own offsets.
    scene.nodes[0].text = L"😀x";
    // Position 1 is just after the emoji, which the browser counts as offset 2, hence the 2
    // expected for both anchor and caret.
    scene.nodes[0].caret = scene.nodes[0].anchor = 1;
    const std::string wide = encoder.Next(scene);
    EXPECT_NE(wide.find("\"a\":2,\"c\":2"), std::string::npos) << wide;

    // A key that is gone is said to be gone.
    scene.nodes[0].text.clear();
    // The caret has to go back with the text, or it would point past the end of an empty field.
    scene.nodes[0].caret = scene.nodes[0].anchor = 0;
    const std::string emptied = encoder.Next(scene);
    EXPECT_NE(emptied.find("\"tx\":null"), std::string::npos) << emptied;

    // Drops node 2; the page learns of it by id in a del list.
    scene.nodes.pop_back();
    EXPECT_NE(encoder.Next(scene).find("\"del\":[2]"), std::string::npos);
    // Full takes no scene: it writes out the last one given to Next, which by now holds node 1
    // alone, rectangle included.
    const std::string full = encoder.Full();
    EXPECT_NE(full.find("\"full\":1"), std::string::npos);
    EXPECT_NE(full.find("\"id\":1"), std::string::npos);
    EXPECT_NE(full.find("\"r\":"), std::string::npos) << full;  // whole nodes
}

// Feeds two packets to the reader one byte at a time, so every possible split inside a packet
// occurs, then checks that they come out whole and in order. The second has an empty payload,
// which must still count as a packet.
TEST(Channel, PacketsSurviveAnySplitAndOversizeBreaksTheReader) {
    using display::web::PacketKind;
    const std::string bytes = display::web::EncodePacket(PacketKind::Browser, "{\"t\":\"x\"}") +
                              display::web::EncodePacket(PacketKind::Attach, "");
    display::web::PacketReader reader;
    for (char c : bytes)
        reader.Add(&c, 1);
    auto first = reader.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, PacketKind::Browser);
    EXPECT_EQ(first->payload, "{\"t\":\"x\"}");
    auto second = reader.Next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind, PacketKind::Attach);
    // With both packets taken, Next returns nothing rather than repeating the last one.
    EXPECT_FALSE(reader.Next());

    display::web::PacketReader broken;
    // Exactly five bytes, since a list of characters gets no terminating zero and sizeof counts
    // just what is written.
    const char huge[] = {'\x7f', '\x00', '\x00', '\x00', 'B'};
    broken.Add(huge, sizeof huge);
    // Next returns nothing both when it waits for more bytes and when the stream is beyond use;
    // Broken is what tells the two apart.
    EXPECT_FALSE(broken.Next());
    EXPECT_TRUE(broken.Broken());
}

}  // namespace
