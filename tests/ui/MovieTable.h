#pragma once
// Direct access to the movie table of a test's SQLite file, beside the store's own
// connection: tests fill it before a run and read it back afterwards.

#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace testing_support {

struct Movie {
    std::string title;
    std::string desc;
    int hour = 0;
    int minute = 0;
    double rating = 0;
    friend bool operator==(const Movie&, const Movie&) = default;
};
std::ostream& operator<<(std::ostream& out, const Movie& movie);

class MovieTable {
  public:
    explicit MovieTable(const std::filesystem::path& file);
    ~MovieTable();
    MovieTable(const MovieTable&) = delete;
    MovieTable& operator=(const MovieTable&) = delete;

    // Empties the table (creating it as the store would) and inserts the movies in order.
    void Reset(const std::vector<Movie>& movies = {});
    std::vector<Movie> Rows();
    bool HasTable();
    void Exec(const std::string& sql);

  private:
    sqlite3* m_db = nullptr;
};

}  // namespace testing_support
