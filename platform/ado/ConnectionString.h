#pragma once
// The OLE DB connection-string syntax: `key=value` pairs separated by `;`. Keys are
// case-insensitive and trimmed; values are trimmed, or quoted with ' or " (the quote
// doubled inside stands for itself, and a `;` inside quotes is part of the value). A
// key given twice keeps its last value.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "platform/com/HResult.h"

namespace ado {

struct ConnectionString {
    // Keys in ASCII lower case.
    std::map<std::wstring, std::wstring> values;

    // The value of `key` (any case), or empty when the key is absent.
    std::wstring Get(std::wstring_view key) const;
    bool Has(std::wstring_view key) const;
};

// S_OK, or DB_E_BADINITSTRING with `errorAt` the offset where the text stopped making sense.
HRESULT ParseConnectionString(std::wstring_view text, ConnectionString& parsed,
                              std::size_t& errorAt);

}  // namespace ado
