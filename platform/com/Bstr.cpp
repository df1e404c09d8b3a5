#include "platform/com/Bstr.h"

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// A BSTR is one malloc'd block, as on the original platform: a length prefix, then the text
// the handed-out pointer points at. The casts below move between the two parts.
// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast, cppcoreguidelines-no-malloc)

namespace {
// The prefix holds the length in bytes and the room the block has, in characters.
struct Header {
    std::uint32_t bytes;
    std::uint32_t room;
};
constexpr std::size_t kPrefix = sizeof(std::max_align_t);
static_assert(sizeof(Header) <= kPrefix);

Header* HeaderOf(BSTR text) {
    return reinterpret_cast<Header*>(reinterpret_cast<char*>(text) - kPrefix);
}

std::size_t BlockSize(UINT room) {
    return kPrefix + (std::size_t{room} + 1) * sizeof(wchar_t);
}

// A reader of rows frees a value's string and asks for the next one's straight after:
// each thread keeps a few freed blocks to hand out again, so reading a row allocates
// nothing. Short strings get room for a whole step of characters, so a block fits many
// later strings; a long string (or a block much too big for the one asked) goes to
// malloc as it is.
constexpr UINT kStep = 64;
constexpr UINT kLargestSpare = 4096;
constexpr int kSpares = 4;

UINT RoomFor(UINT length) {
    return length < kLargestSpare ? (length / kStep + 1) * kStep - 1 : length;
}

// The main thread's thread-local objects are destroyed before its static ones, which may
// still free strings: from then on the thread keeps no spares.
thread_local bool t_sparesGone = false;

struct Spares {
    Header* blocks[kSpares] = {};
    int next = 0;
    Spares() = default;
    Spares(const Spares&) = delete;
    Spares& operator=(const Spares&) = delete;
    ~Spares() {
        t_sparesGone = true;
        for (Header*& block : blocks) {
            if (block != nullptr) {
                ASAN_UNPOISON_MEMORY_REGION(block, BlockSize(block->room));
                std::free(block);
            }
            block = nullptr;
        }
    }

    // The smallest kept block with room for `length` characters, not many times more.
    Header* Take(UINT length) {
        int best = -1;
        for (int i = 0; i < kSpares; ++i) {
            const Header* block = blocks[i];
            if (block != nullptr && block->room >= length && block->room <= 4 * length + kStep &&
                (best < 0 || block->room < blocks[best]->room)) {
                best = i;
            }
        }
        if (best < 0)
            return nullptr;
        Header* block = blocks[best];
        blocks[best] = nullptr;
        ASAN_UNPOISON_MEMORY_REGION(block, BlockSize(block->room));
        return block;
    }

    // Keeps `block` (its room below kLargestSpare); when full, in place of one kept earlier.
    void Keep(Header* block) {
        int slot = -1;
        for (int i = 0; i < kSpares && slot < 0; ++i) {
            if (blocks[i] == nullptr)
                slot = i;
        }
        if (slot < 0) {
            slot = next;
            next = (next + 1) % kSpares;
            Header* old = blocks[slot];
            ASAN_UNPOISON_MEMORY_REGION(old, BlockSize(old->room));
            std::free(old);
        }
        // A use of the string after it was freed is still caught under the address
        // sanitizer; only the header stays readable, for Take.
        ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(block) + sizeof(Header),
                                  BlockSize(block->room) - sizeof(Header));
        blocks[slot] = block;
    }
};

Spares* TheSpares() {
    if (t_sparesGone)
        return nullptr;
    thread_local Spares spares;
    return &spares;
}
}  // namespace

namespace {
// A block with room for `length` characters and the terminator; its byte count unset.
Header* NewBlock(UINT length) {
    // The prefix counts bytes in 32 bits; a longer text could not say its own length.
    if (length > (UINT32_MAX - sizeof(wchar_t)) / sizeof(wchar_t))
        return nullptr;
    Spares* spares = length < kLargestSpare ? TheSpares() : nullptr;
    Header* header = spares != nullptr ? spares->Take(length) : nullptr;
    if (header == nullptr) {
        const UINT room = RoomFor(length);
        header = static_cast<Header*>(std::malloc(BlockSize(room)));
        if (header == nullptr)
            return nullptr;
        header->room = room;
    }
    return header;
}

BSTR TextOf(Header* header) {
    return reinterpret_cast<BSTR>(reinterpret_cast<char*>(header) + kPrefix);
}
}  // namespace

BSTR SysAllocStringLen(const wchar_t* text, UINT length) {
    Header* header = NewBlock(length);
    if (header == nullptr)
        return nullptr;
    header->bytes = length * sizeof(wchar_t);
    BSTR result = TextOf(header);
    if (text != nullptr && length > 0)
        std::memcpy(result, text, length * sizeof(wchar_t));
    result[length] = L'\0';
    return result;
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) {
    // Room for the bytes and a wide NUL straight after them.
    Header* header = NewBlock(length / sizeof(wchar_t) + 1);
    if (header == nullptr)
        return nullptr;
    header->bytes = length;
    char* result = reinterpret_cast<char*>(TextOf(header));
    if (bytes != nullptr && length > 0)
        std::memcpy(result, bytes, length);
    std::memset(result + length, 0, sizeof(wchar_t));
    return reinterpret_cast<BSTR>(result);
}

BSTR SysAllocString(const wchar_t* text) {
    if (text == nullptr)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

BOOL SysReAllocStringLen(BSTR* text, const wchar_t* source, UINT length) {
    if (text == nullptr)
        return FALSE;
    if (*text != nullptr && source == *text && length <= SysStringLen(*text)) {
        HeaderOf(*text)->bytes = length * sizeof(wchar_t);
        (*text)[length] = L'\0';
        return TRUE;
    }
    BSTR copy = SysAllocStringLen(source, length);
    if (copy == nullptr)
        return FALSE;
    SysFreeString(*text);
    *text = copy;
    return TRUE;
}

void SysFreeString(BSTR text) {
    if (text == nullptr)
        return;
    Header* header = HeaderOf(text);
    Spares* spares = header->room < kLargestSpare ? TheSpares() : nullptr;
    if (spares != nullptr)
        spares->Keep(header);
    else
        std::free(header);
}

UINT SysStringLen(BSTR text) {
    return text == nullptr ? 0 : HeaderOf(text)->bytes / sizeof(wchar_t);
}

UINT SysStringByteLen(BSTR text) {
    return text == nullptr ? 0 : HeaderOf(text)->bytes;
}

// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast, cppcoreguidelines-no-malloc)
