/*
 * Builds a JSON object for each node of a scene and keeps those objects, with their order, as the
 * record of what the page was last told. Next compares a new scene with that record, writes whole
 * nodes or patches for what differs, then replaces the record. Full writes the record out again
 * and changes nothing. Differences are judged on the encoded objects, so a change in a node that
 * does not reach its JSON produces no message.
 */
#include "platform/display/web/SceneEncoder.h"

#include <nlohmann/json.hpp>

#include "platform/display/TextOffsets.h"
#include "platform/display/web/Protocol.h"
#include "platform/text/Utf8.h"

namespace display::web {
namespace {

using nlohmann::json;

json Rect(const UnitRect& r) {
    return json::array({r.x, r.y, r.width, r.height});
}

std::string Utf8(const std::wstring& text) {
    return text::ToUtf8(text);
}

json Texts(const std::vector<std::wstring>& texts) {
    json out = json::array();
    for (const std::wstring& text : texts)
        out.push_back(Utf8(text));
    return out;
}

json Order(const std::vector<std::uint64_t>& ids) {
    json out = json::array();
    for (std::uint64_t id : ids)
        out.push_back(id);
    return out;
}

// A key is left out when its value is the default (parent 0, empty text, a mark that is off), so a
// missing key has to be read as that default. Patch builds on this: a node no longer pressed loses
// its "pr" key, and the patch then carries "pr":null.
json NodeObject(const SceneNode& node) {
    namespace key = protocol::node;
    // Short keys and no defaults: these go over the network on every change.
    json out = {{key::kId, node.id}, {key::kKind, node.kind}, {key::kRect, Rect(node.rect)}};
    const auto set = [&out](std::string_view name, json value) {
        out[std::string(name)] = std::move(value);
    };
    if (node.parent)
        set(key::kParent, node.parent);
    if (!node.text.empty())
        set(key::kText, Utf8(node.text));
    const std::pair<std::string_view, bool> marks[] = {
        {key::kFocused, node.focused},   {key::kDisabled, node.disabled},
        {key::kReadOnly, node.readOnly}, {key::kMultiLine, node.multiLine},
        {key::kPressed, node.pressed},
    };
    for (const auto& [name, on] : marks) {
        if (on)
            set(name, 1);
    }
    if (node.kind == "edit") {
        // The page's field counts its value as a browser does.
        set(key::kCaret, BrowserOffset(node.text, node.caret));
        set(key::kAnchor, BrowserOffset(node.text, node.anchor));
        if (!node.inputMode.empty())
            set(key::kInput, node.inputMode);
    }
    // 0 is a value to send here; only a negative one counts as none.
    if (node.active >= 0)
        set(key::kActive, node.active);
    if (node.kind == "list") {
        set(key::kTop, node.top);
        set(key::kCount, node.count);
        set(key::kPageRows, node.pageRows);
        set(key::kFirstRow, node.firstRow);
    }
    if (node.kind == "updown") {
        set(key::kRange, json::array({node.low, node.high}));
        if (node.buddy)
            set(key::kBuddy, node.buddy);
    }
    if (!node.labels.empty())
        set(key::kLabel, node.labels);
    if (!node.items.empty())
        set(key::kItems, Texts(node.items));
    if (!node.parts.empty()) {
        json parts = json::array();
        for (const UnitRect& part : node.parts)
            parts.push_back(Rect(part));
        set(key::kParts, std::move(parts));
    }
    if (!node.flags.empty())
        set(key::kFlags, node.flags);
    if (!node.rows.empty()) {
        json rows = json::array();
        for (const auto& row : node.rows)
            rows.push_back(Texts(row));
        set(key::kRows, std::move(rows));
    }
    return out;
}

// Text from the catalogue may hold anything; invalid sequences never reach here (the text
// came through the wide-string conversion), but replace rather than throw.
std::string Dump(const json& value) {
    // Indent -1 keeps the message on one line, and the false leaves non-ASCII characters as UTF-8
    // instead of escaping them.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// What turns `before` into `after` on the page: the keys that changed, null for a key
// gone; the id and kind always, so the page knows what it patches.
json Patch(const json& before, const json& after) {
    namespace key = protocol::node;
    json patch = {{key::kId, after.at(key::kId)}, {key::kKind, after.at(key::kKind)}};
    for (const auto& [name, value] : after.items()) {
        const auto old = before.find(name);
        // Values are compared whole, arrays included, so one changed row of a list resends all the
        // rows under that key.
        if (old == before.end() || *old != value)
            patch[name] = value;
    }
    for (const auto& [name, value] : before.items()) {
        if (!after.contains(name))
            patch[name] = nullptr;
    }
    return patch;
}

}  // namespace

std::string NodeJson(const SceneNode& node) {
    return Dump(NodeObject(node));
}

std::string SceneEncoder::Next(const Scene& scene) {
    std::map<std::uint64_t, json> nodes;
    std::vector<std::uint64_t> order;
    std::string changed;
    for (const SceneNode& node : scene.nodes) {
        json object = NodeObject(node);
        const auto it = m_nodes.find(node.id);
        std::string text;
        if (it == m_nodes.end() || it->second.at(protocol::node::kKind) != node.kind)
            text = Dump(object);
        else if (it->second != object)
            text = Dump(Patch(it->second, object));
        if (!text.empty())
            changed += (changed.empty() ? "" : ",") + text;
        // Ids must be unique within a scene: emplace keeps the first object of a repeated id,
        // while the order would list it twice.
        order.push_back(node.id);
        nodes.emplace(node.id, std::move(object));
    }
    json gone = json::array();
    for (const auto& [id, object] : m_nodes) {
        if (!nodes.count(id))
            gone.push_back(id);
    }
    // Adding or removing a node changes the order too. Going from nodes 1, 2, 3 to 1, 3 with
    // nothing else changed sends an empty "set", "del":[2] and "order":[1,3].
    const bool reordered = order != m_order;
    if (changed.empty() && gone.empty() && !reordered)
        return {};
    std::string message = "{\"t\":\"scene\",\"set\":[" + changed + "]";
    if (!gone.empty())
        message += ",\"del\":" + gone.dump();
    if (reordered)
        message += ",\"order\":" + Order(order).dump();
    message += "}";
    // The record is replaced only here, since the comparisons above need the previous scene. Both
    // members change together, so each id in m_order has its object in m_nodes, as the at() in
    // Full requires.
    m_nodes = std::move(nodes);
    m_order = std::move(order);
    return message;
}

// Before the first Next this gives a valid message with an empty set and order.
std::string SceneEncoder::Full() const {
    std::string all;
    for (std::uint64_t id : m_order)
        all += (all.empty() ? "" : ",") + Dump(m_nodes.at(id));
    return "{\"t\":\"scene\",\"full\":1,\"set\":[" + all + "],\"order\":" + Order(m_order).dump() +
           "}";
}

}  // namespace display::web
