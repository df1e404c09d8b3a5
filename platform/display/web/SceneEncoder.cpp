/*
 * Turns scene nodes into JSON text and keeps the text last produced for each id, so that the next
 * scene can be compared with it string by string. Next builds the difference and then replaces the
 * stored nodes and order; Full joins the stored texts again without encoding anything. The two
 * share m_nodes and m_order, so Full shows the scene last given to Next.
 */
#include "platform/display/web/SceneEncoder.h"

#include <nlohmann/json.hpp>

#include "platform/display/TextOffsets.h"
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

}  // namespace

// The result is both what the page receives and what SceneEncoder compares, so equal nodes must
// give equal text. nlohmann's json object sorts its keys, which keeps the text independent of the
// order of the assignments below.
std::string NodeJson(const SceneNode& node) {
    // Short keys and no defaults: these go over the network on every change.
    json out = {{"id", node.id}, {"k", node.kind}, {"r", Rect(node.rect)}};
    // Parent 0 stands for no parent and is left out.
    if (node.parent)
        out["p"] = node.parent;
    if (!node.text.empty())
        out["tx"] = Utf8(node.text);
    if (node.focused)
        out["f"] = 1;
    if (node.disabled)
        out["d"] = 1;
    if (node.readOnly)
        out["ro"] = 1;
    if (node.multiLine)
        out["ml"] = 1;
    if (node.pressed)
        out["pr"] = 1;
    // An edit's caret and anchor are sent even at 0, unlike the flags above, which are left out
    // when unset.
    if (node.kind == "edit") {
        // The page's field counts its value as a browser does.
        out["c"] = BrowserOffset(node.text, node.caret);
        out["a"] = BrowserOffset(node.text, node.anchor);
    }
    // Index 0 is a real value here; a negative one leaves the key out.
    if (node.active >= 0)
        out["ac"] = node.active;
    if (node.kind == "list") {
        out["top"] = node.top;
        out["n"] = node.count;
    }
    if (!node.items.empty())
        out["it"] = Texts(node.items);
    if (!node.parts.empty()) {
        json parts = json::array();
        for (const UnitRect& part : node.parts)
            parts.push_back(Rect(part));
        out["pt"] = std::move(parts);
    }
    if (!node.flags.empty())
        out["fl"] = node.flags;
    if (!node.rows.empty()) {
        json rows = json::array();
        for (const auto& row : node.rows)
            rows.push_back(Texts(row));
        out["rw"] = std::move(rows);
    }
    // Text from the catalogue may hold anything; invalid sequences never reach here (the
    // text came through the wide-string conversion), but replace rather than throw.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

// With nodes 1, 2, 3 stored and a scene of 1 and a changed 3, `set` holds node 3, `del` is [2] and
// `order` is [1,3].
std::string SceneEncoder::Next(const Scene& scene) {
    std::map<std::uint64_t, std::string> nodes;
    std::vector<std::uint64_t> order;
    std::string changed;
    for (const SceneNode& node : scene.nodes) {
        std::string text = NodeJson(node);
        const auto it = m_nodes.find(node.id);
        if (it == m_nodes.end() || it->second != text)
            changed += (changed.empty() ? "" : ",") + text;
        order.push_back(node.id);
        nodes.emplace(node.id, std::move(text));
    }
    json gone = json::array();
    for (const auto& [id, text] : m_nodes) {
        if (!nodes.count(id))
            gone.push_back(id);
    }
    const bool reordered = order != m_order;
    // A pure reordering changes no node's text, so the order needs its own test.
    if (changed.empty() && gone.empty() && !reordered)
        return {};
    std::string message = "{\"t\":\"scene\",\"set\":[" + changed + "]";
    if (!gone.empty())
        message += ",\"del\":" + gone.dump();
    if (reordered)
        message += ",\"order\":" + Order(order).dump();
    message += "}";
    // The stored state moves on only once a message has been built; on the early return above it
    // already equals the new scene.
    m_nodes = std::move(nodes);
    m_order = std::move(order);
    return message;
}

std::string SceneEncoder::Full() const {
    std::string all;
    // Each id in m_order has its text in m_nodes, because Next replaces both together; at() relies
    // on that. Before the first scene both are empty and so is `set`.
    for (std::uint64_t id : m_order)
        all += (all.empty() ? "" : ",") + m_nodes.at(id);
    return "{\"t\":\"scene\",\"full\":1,\"set\":[" + all + "],\"order\":" + Order(m_order).dump() +
           "}";
}

}  // namespace display::web
