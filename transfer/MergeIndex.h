#pragma once
// Which movies an import or a copy already finds in the catalogue, or added itself. A
// movie is the same movie when its title and its year agree (Merge.h).
//
// Memory stays flat in the number of movies: the table holds one 8-byte slot a movie (32
// bits of the key's hash and where its record starts), 64% to 80% full, so 10 to 12.5
// bytes a movie. The records themselves (the whole key, the description, the values) go
// to a scratch file, read back only when a hash matches, so two keys of one hash are
// still told apart.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/Record.h"
#include "transfer/ScratchFile.h"

class CMovieDatabase;

namespace transfer {

class MergeIndex {
  public:
    using Hash = std::uint32_t (*)(std::string_view key);

    // A movie as the catalogue holds it (or will, once the work commits); its title is the
    // title of every row found by it.
    struct Known {
        std::string desc;  // UTF-8
        int hour = 0;
        int minute = 0;
        float rating = 0;
        bool ours = false;  // added by this run
        // The movie with the title of `row`.
        CMovieRecord Movie(const CMovieRecord& row) const;
        // Takes the running time and rating of `row`; MergeIndex::Keep remembers them.
        void Take(const CMovieRecord& row);

      private:
        friend class MergeIndex;
        std::uint64_t m_at = 0;  // where its record starts in the scratch file
    };

    // `hash` is for tests that need keys of one hash.
    explicit MergeIndex(Hash hash = nullptr);

    // Reads every movie of `db` (through its listing); false when the listing failed.
    bool Load(CMovieDatabase& db);
    // The movie of the catalogue (or of this run) that `movie` is the same movie as.
    bool Find(const CMovieRecord& movie, Known& known);
    // The movie the last Find did not find.
    void Remember(const CMovieRecord& movie, bool ours);
    // The values `known` took since Find.
    void Keep(const Known& known);

    std::size_t Movies() const { return m_count; }

  private:
    struct Head;
    // Slots are 0 when empty; else the hash above, (the record's offset / 8) + 1 below.
    struct Part {
        std::vector<std::uint64_t> slots;
        std::size_t count = 0;
    };
    bool Lookup(std::uint32_t hash, Known* known);
    static void Insert(std::vector<std::uint64_t>& slots, std::uint32_t hash, std::uint64_t at);
    static void Grow(Part& part);

    Hash m_hash;
    ScratchFile m_file;
    std::array<Part, 256> m_parts;  // by the hash's top byte
    std::size_t m_count = 0;
    // The key of the row at hand, its hash, and how many of its last bytes are the
    // description (npos when it ends with a year).
    std::string m_key;
    std::uint32_t m_keyHash = 0;
    std::size_t m_descInKey = 0;
    std::size_t m_free = 0;  // the empty slot where the last Find that missed stopped
    std::string m_read;
};

}  // namespace transfer
