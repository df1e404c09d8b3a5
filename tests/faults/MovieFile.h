#pragma once
// The movie table of a test's SQLite file, read and written with libsqlite3 directly,
// beside the store's own connection: a test fills it before a run and checks after the
// run what the file really holds.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

struct sqlite3;

namespace faults {

struct Movie {
    std::string title;
    std::string desc;
    int hour = 0;
    int minute = 0;
    double rating = 0;
    friend bool operator==(const Movie&, const Movie&) = default;
};

std::string Describe(const std::vector<Movie>& movies);

class MovieFile {
  public:
    explicit MovieFile(std::filesystem::path file);
    ~MovieFile();
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    // Creates the table as the store does when missing, and leaves exactly `movies` in it.
    void Reset(const std::vector<Movie>& movies);
    std::vector<Movie> Rows();
    // "ok" for a sound file, otherwise SQLite's list of problems.
    std::string IntegrityCheck();
    // As another program writing to the file.
    void Exec(const std::string& sql);

  private:
    sqlite3* m_db = nullptr;
};

}  // namespace faults
