#pragma once
// Scenes as the page's JSON, sent as differences: each message carries only the nodes
// that changed (whole), the ids of the ones gone, and the order when it changed, so a
// key typed into an edit costs that edit's node alone.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/display/Scene.h"

namespace display::web {

std::string NodeJson(const SceneNode& node);

class SceneEncoder {
  public:
    // The message that brings the page from the last scene to `scene`; empty when
    // nothing changed. A node new to the page, or of another kind, goes whole; any other
    // changed node goes as its id, kind and the keys that changed (null: the key is gone).
    std::string Next(const Scene& scene);
    // The whole of the last scene, for a page that has just attached.
    std::string Full() const;

  private:
    std::map<std::uint64_t, nlohmann::json> m_nodes;
    std::vector<std::uint64_t> m_order;
};

}  // namespace display::web
