#pragma once
// The catalogue theDatabase opens in the page fault tests: a SQLite file reached through
// the faulty engine. The store connects during static construction, so the engine and the
// server setting are in place before that.

#include <filesystem>

namespace faults {
// The folder of the catalogue's test.db.
const std::filesystem::path& CatalogueDir();
}  // namespace faults
