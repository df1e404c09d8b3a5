#pragma once
// The page's own files, built into the server.

#include <optional>
#include <string_view>

namespace web {

struct Asset {
    std::string_view type;  // Content-Type
    std::string_view body;
};

// The file served at `path` ("/app.js"), if there is one.
std::optional<Asset> FindAsset(std::string_view path);

}  // namespace web
