// What passes between the page, the server and a session's program: the decoder of page
// messages, the scene differences sent back, and the pipe's packets.

#include <gtest/gtest.h>

#include <string>

#include "platform/display/web/BrowserMessage.h"
#include "platform/display/web/Channel.h"
#include "platform/display/web/SceneEncoder.h"

namespace {

using display::InputEvent;
using display::Key;
using display::web::DecodeBrowserMessage;

TEST(BrowserMessage, DecodesWhatThePageSends) {
    struct Case {
        const char* message;
        InputEvent::Type type;
        Key key;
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
    };
    for (const Case& c : cases) {
        const display::web::Decoded decoded = DecodeBrowserMessage(c.message);
        ASSERT_FALSE(decoded.Refused()) << c.message << ": " << decoded.error;
        ASSERT_EQ(decoded.events.size(), 1u) << c.message;
        const InputEvent& e = decoded.events.front();
        EXPECT_EQ(e.type, c.type) << c.message;
        EXPECT_EQ(e.key, c.key) << c.message;
        EXPECT_EQ(e.ch, c.ch) << c.message;
        EXPECT_EQ(e.modifiers, c.mods) << c.message;
    }
    const auto down = DecodeBrowserMessage(R"({"t":"down","x":100,"y":60,"b":0})").events.front();
    EXPECT_TRUE(down.units);
    EXPECT_EQ(down.x, 100);
    EXPECT_EQ(down.y, 60);
}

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

TEST(BrowserMessage, RefusesWhatNoPageOfOursSends) {
    const std::string tooLong = R"({"t":"text","s":")" + std::string(20000, 'a') + "\"}";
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
    };
    for (const char* message : refused)
        EXPECT_TRUE(DecodeBrowserMessage(message).Refused()) << message;
    EXPECT_TRUE(DecodeBrowserMessage(tooLong).Refused());
}

display::SceneNode Edit(std::uint64_t id, const wchar_t* text) {
    display::SceneNode node;
    node.id = id;
    node.kind = "edit";
    node.text = text;
    node.rect = {59, 7, 96, 12};
    return node;
}

TEST(SceneEncoder, SendsOnlyWhatChanged) {
    display::web::SceneEncoder encoder;
    display::Scene scene;
    scene.nodes = {Edit(1, L""), Edit(2, L"kept")};
    const std::string first = encoder.Next(scene);
    EXPECT_NE(first.find("\"order\":[1,2]"), std::string::npos) << first;
    EXPECT_EQ(encoder.Next(scene), "");  // nothing changed, nothing sent

    scene.nodes[0].text = L"é";
    scene.nodes[0].caret = scene.nodes[0].anchor = 1;
    const std::string typed = encoder.Next(scene);
    EXPECT_NE(typed.find("\"tx\":\"é\""), std::string::npos) << typed;
    EXPECT_EQ(typed.find("kept"), std::string::npos) << typed;
    EXPECT_EQ(typed.find("order"), std::string::npos) << typed;
    EXPECT_LT(typed.size(), 200u);

    scene.nodes.pop_back();
    EXPECT_NE(encoder.Next(scene).find("\"del\":[2]"), std::string::npos);
    const std::string full = encoder.Full();
    EXPECT_NE(full.find("\"full\":1"), std::string::npos);
    EXPECT_NE(full.find("\"id\":1"), std::string::npos);
}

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
    EXPECT_FALSE(reader.Next());

    display::web::PacketReader broken;
    const char huge[] = {'\x7f', '\x00', '\x00', '\x00', 'B'};
    broken.Add(huge, sizeof huge);
    EXPECT_FALSE(broken.Next());
    EXPECT_TRUE(broken.Broken());
}

}  // namespace
