#pragma once
// The embedded engine: the database `<directory>/<Initial Catalog>.db`, the folder and
// the file created when missing. User ID and password do not apply to a local file.

#include <filesystem>
#include <memory>

#include "platform/ado/kit/Engine.h"

namespace ado::sqlite {

// How long a statement waits for another program's lock before it fails with ADO_E_RESOURCELOCKED.
inline constexpr int kBusyTimeoutMs = 2000;
// Virtual machine steps between two questions whether the user wants to stop.
inline constexpr int kProgressOps = 100000;

std::unique_ptr<Engine> MakeEngine(std::filesystem::path directory);

// A catalog becomes a file name: it must be a plain name (not empty, no path separators,
// no "..", no control characters).
bool IsPlainName(std::wstring_view catalog);

}  // namespace ado::sqlite
