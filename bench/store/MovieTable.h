#pragma once
// The benchmark's movie tables: SQLite files of generated movies, made once and cached.

#include <filesystem>

namespace bench {
// `folder`/test.db with `rows` movies: titles of 5 to 60 characters, some of them
// non-ASCII, descriptions of 0 to 1024 characters, about 300 on average. Made only
// when it is not there yet.
void EnsureMovieTable(const std::filesystem::path& folder, int rows);
}  // namespace bench
