#include "transfer/MergeIndex.h"

#include <cstring>
#include <functional>

#include "platform/text/Utf8.h"
#include "store/Database.h"
#include "transfer/Refusal.h"

namespace transfer {

// The record of a movie in the scratch file: this, the key, the description unless the
// key ends with it, padding to a multiple of 8.
struct MergeIndex::Head {
    std::uint32_t keyBytes = 0;
    std::uint32_t descBytes = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    float rating = 0;
    std::uint32_t flags = 0;
};

namespace {
constexpr std::uint32_t kOurs = 1;
constexpr std::uint32_t kDescInKey = 2;
constexpr std::size_t kFirstSlots = 16;
// Slots keep a record's offset in 8-byte units, below the hash.
constexpr std::uint64_t kMostUnits = 0xFFFFFFFEu;

std::uint32_t DefaultHash(std::string_view key) {
    const std::uint64_t hash = std::hash<std::string_view>()(key);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// The title, then the year of the description or, without one, the description; UTF-8.
// Written into `key`, whose room serves every row. Answers how many of its last bytes are
// the description, or npos.
std::size_t MakeKey(const CMovieRecord& movie, std::string& key) {
    const std::wstring_view desc = movie.m_strDesc.View();
    key.clear();
    text::AppendUtf8(key, movie.m_strTitle.View());
    key += '\0';
    const bool year = desc.size() >= 4 &&
                      desc.substr(0, 4).find_first_not_of(L"0123456789") == std::wstring::npos &&
                      (desc.size() == 4 || desc[4] == L'.');
    if (year) {
        key += 'y';
        text::AppendUtf8(key, desc.substr(0, 4));
        return std::string::npos;
    }
    key += 'd';
    const std::size_t start = key.size();
    text::AppendUtf8(key, desc);
    return key.size() - start;
}

// The part of a hash is its top byte; where it goes in the part, the rest scaled to the
// part's size, so a grown part needs no more of the hash than its slots keep.
std::size_t PartOf(std::uint32_t hash) {
    return hash >> 24;
}

std::size_t Index(std::uint32_t hash, std::size_t slots) {
    return static_cast<std::size_t>(((hash & 0xFFFFFFu) * std::uint64_t{slots}) >> 24);
}

std::uint64_t Slot(std::uint32_t hash, std::uint64_t at) {
    return (static_cast<std::uint64_t>(hash) << 32) | (at / 8 + 1);
}

std::uint64_t Offset(std::uint64_t slot) {
    return ((slot & 0xFFFFFFFFu) - 1) * 8;
}
}  // namespace

MergeIndex::MergeIndex(Hash hash) : m_hash(hash != nullptr ? hash : DefaultHash) {
    for (Part& part : m_parts)
        part.slots.assign(kFirstSlots, 0);
}

bool MergeIndex::Load(CMovieDatabase& db) {
    for (bool on = db.Navigate(NAV_OPEN, 0); on; on = db.Navigate(NAV_MOVE, 1)) {
        CMovieRecord movie;
        if (!db.GetCurrentMovie(movie))
            return false;
        Known known;
        // The first of a movie held twice stands for both, as a later one is never reached.
        if (!Find(movie, known))
            Remember(movie, false);
    }
    return db.ReachedEnd();
}

bool MergeIndex::Find(const CMovieRecord& movie, Known& known) {
    m_descInKey = MakeKey(movie, m_key);
    m_keyHash = m_hash(m_key);
    return Lookup(m_keyHash, &known);
}

bool MergeIndex::Lookup(std::uint32_t hash, Known* known) {
    const std::vector<std::uint64_t>& slots = m_parts[PartOf(hash)].slots;
    for (std::size_t i = Index(hash, slots.size());; i = i + 1 == slots.size() ? 0 : i + 1) {
        const std::uint64_t slot = slots[i];
        if (slot == 0) {
            m_free = i;
            return false;
        }
        if (static_cast<std::uint32_t>(slot >> 32) != hash)
            continue;
        const std::uint64_t at = Offset(slot);
        Head head;
        m_file.Read(at, &head, sizeof head);
        if (head.keyBytes != m_key.size())
            continue;
        m_read.resize(head.keyBytes);
        m_file.Read(at + sizeof head, m_read.data(), m_read.size());
        if (m_read != m_key)
            continue;
        if ((head.flags & kDescInKey) != 0) {
            known->desc.assign(m_key, m_key.size() - head.descBytes, head.descBytes);
        } else {
            known->desc.resize(head.descBytes);
            m_file.Read(at + sizeof head + head.keyBytes, known->desc.data(), head.descBytes);
        }
        known->hour = head.hour;
        known->minute = head.minute;
        known->rating = head.rating;
        known->ours = (head.flags & kOurs) != 0;
        known->m_at = at;
        return true;
    }
}

void MergeIndex::Remember(const CMovieRecord& movie, bool ours) {
    Head head;
    head.keyBytes = static_cast<std::uint32_t>(m_key.size());
    head.hour = movie.m_nHour;
    head.minute = movie.m_nMinute;
    head.rating = movie.m_fRating;
    const bool inKey = m_descInKey != std::string::npos;
    head.flags = (ours ? kOurs : 0) | (inKey ? kDescInKey : 0);
    std::string desc;
    if (inKey) {
        head.descBytes = static_cast<std::uint32_t>(m_descInKey);
    } else {
        desc = text::ToUtf8(movie.m_strDesc.View());
        head.descBytes = static_cast<std::uint32_t>(desc.size());
    }
    const std::uint64_t at = m_file.Size();
    if (at / 8 >= kMostUnits)
        throw Refusal("the catalogue holds too many movies to merge into; --all adds every row");
    m_file.Append(&head, sizeof head);
    m_file.Append(m_key.data(), m_key.size());
    m_file.Append(desc.data(), desc.size());
    static constexpr char kPadding[8] = {};
    m_file.Append(kPadding, (8 - (m_file.Size() % 8)) % 8);
    Part& part = m_parts[PartOf(m_keyHash)];
    const bool grow = (part.count + 1) * 5 > part.slots.size() * 4;
    if (grow)
        Grow(part);
    // Where the Find that missed it stopped, unless the slots have moved since.
    if (grow || part.slots[m_free] != 0)
        Insert(part.slots, m_keyHash, at);
    else
        part.slots[m_free] = Slot(m_keyHash, at);
    ++part.count;
    ++m_count;
}

void MergeIndex::Keep(const Known& known) {
    Head head;
    m_file.Read(known.m_at, &head, sizeof head);
    head.hour = known.hour;
    head.minute = known.minute;
    head.rating = known.rating;
    m_file.Overwrite(known.m_at, &head, sizeof head);
}

void MergeIndex::Insert(std::vector<std::uint64_t>& slots, std::uint32_t hash, std::uint64_t at) {
    std::size_t i = Index(hash, slots.size());
    while (slots[i] != 0)
        i = i + 1 == slots.size() ? 0 : i + 1;
    slots[i] = Slot(hash, at);
}

// By a quarter: the parts grow one at a time, so the old slots of only one are held
// beside its new ones, and every part stays between 64% and 80% full.
void MergeIndex::Grow(Part& part) {
    std::vector<std::uint64_t> old(part.slots.size() + part.slots.size() / 4, 0);
    old.swap(part.slots);
    for (const std::uint64_t slot : old) {
        if (slot != 0)
            Insert(part.slots, static_cast<std::uint32_t>(slot >> 32), Offset(slot));
    }
}

CMovieRecord MergeIndex::Known::Movie(const CMovieRecord& row) const {
    CMovieRecord movie;
    movie.m_strTitle = row.m_strTitle;
    movie.m_strDesc = CString(text::FromUtf8(desc));
    movie.m_nHour = hour;
    movie.m_nMinute = minute;
    movie.m_fRating = rating;
    return movie;
}

void MergeIndex::Known::Take(const CMovieRecord& row) {
    hour = row.m_nHour;
    minute = row.m_nMinute;
    rating = row.m_fRating;
}

}  // namespace transfer
