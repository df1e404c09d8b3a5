// Prints the program's side of the page protocol as JSON, in the shape of the page's
// protocol.js, for the test that compares the two.

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/display/web/Protocol.h"

namespace {

// Turns any range whose elements convert to string_view into a JSON array of strings, keeping the
// order of the list.
template <typename List>
nlohmann::json Names(const List& list) {
    // Starts as an array because a default json value is null: an empty list must print as [] and
    // not as null.
    nlohmann::json out = nlohmann::json::array();
    for (std::string_view name : list)
        out.push_back(std::string(name));
    return out;
}

}  // namespace

int main() {
    namespace p = display::web::protocol;
    namespace n = p::node;
    nlohmann::json keys = nlohmann::json::array();
    // Only the name of each key is printed; whatever else a NamedKey holds stays out of the
    // comparison.
    for (const p::NamedKey& key : p::kKeys)
        keys.push_back(std::string(key.name));
    // Pairs the readable name of each node field with the key the program really uses for it, so a
    // changed key shows up under a stable name.
    const std::pair<const char*, std::string_view> fields[] = {
        {"id", n::kId},
        {"kind", n::kKind},
        {"rect", n::kRect},
        {"parent", n::kParent},
        {"text", n::kText},
        {"focused", n::kFocused},
        {"disabled", n::kDisabled},
        {"readOnly", n::kReadOnly},
        {"multiLine", n::kMultiLine},
        {"pressed", n::kPressed},
        {"caret", n::kCaret},
        {"anchor", n::kAnchor},
        {"active", n::kActive},
        {"top", n::kTop},
        {"count", n::kCount},
        {"items", n::kItems},
        {"parts", n::kParts},
        {"flags", n::kFlags},
        {"rows", n::kRows},
        {"firstRow", n::kFirstRow},
        {"pageRows", n::kPageRows},
        {"label", n::kLabel},
        {"input", n::kInput},
        {"range", n::kRange},
        {"buddy", n::kBuddy},
    };
    // A key added to kAll without a row above stops the build, so it cannot be left out of the
    // dump unnoticed.
    static_assert(std::size(fields) == n::kAll.size(), "every node key is named here");
    nlohmann::json node = nlohmann::json::object();
    for (const auto& [name, key] : fields)
        node[name] = std::string(key);
    // Every inner list is a pair that starts with a string, which makes nlohmann::json build an
    // object and not an array. Its keys print in sorted order, not in the order written here.
    const nlohmann::json out = {
        {"maxPageMessageBytes", p::kMaxPageMessageBytes},
        {"toProgram", Names(p::to_program::kAll)},
        {"toPage", Names(p::to_page::kAll)},
        {"node", node},
        {"nodeKinds", Names(p::kNodeKinds)},
        {"inputs", Names(p::input::kAll)},
        {"rowSelected", p::kRowSelected},
        {"rowFocused", p::kRowFocused},
        {"itemDisabled", p::kItemDisabled},
        {"itemSeparator", p::kItemSeparator},
        {"modShift", p::kModShift},
        {"modAlt", p::kModAlt},
        {"modCtrl", p::kModCtrl},
        {"buttonLeft", p::kButtonLeft},
        {"buttonMiddle", p::kButtonMiddle},
        {"buttonRight", p::kButtonRight},
        {"keys", keys},
    };
    // dump throws on text that is not valid UTF-8, so such a name ends the program without
    // printing any JSON.
    std::cout << out.dump(2) << '\n';
    return 0;
}
