#pragma once
// The movie table of a test's SQLite file, read and written with libsqlite3 directly,
// beside the store's own connection: a test fills it before a run and checks after the
// run what the file really holds.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

struct sqlite3;

// Apart from testing_support, whose Movie makes a store record (tests/store/Movies.h).
namespace movie_file {

struct Movie {
    std::string title;
    std::string desc;
    int hour = 0;
    int minute = 0;
    double rating = 0;
    friend bool operator==(const Movie&, const Movie&) = default;
};
std::ostream& operator<<(std::ostream& out, const Movie& movie);

// The titles, as "[a, b]".
std::string Describe(const std::vector<Movie>& movies);

class MovieFile {
  public:
    // Creates the file's folder when missing.
    explicit MovieFile(const std::filesystem::path& file);
    ~MovieFile();
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    // Creates the table as the store does when missing, drops the triggers an earlier test
    // put on it, and leaves exactly `movies` in it, in order.
    void Reset(const std::vector<Movie>& movies = {});
    // Creates the table as the store does when missing, and appends `movies` to it.
    void Add(const std::vector<Movie>& movies);
    std::vector<Movie> Rows();
    bool HasTable();
    // "ok" for a sound file, otherwise SQLite's list of problems.
    std::string IntegrityCheck();
    // As another program writing to the file.
    void Exec(const std::string& sql);

  private:
    void Insert(const std::vector<Movie>& movies);

    sqlite3* m_db = nullptr;
};

}  // namespace movie_file
