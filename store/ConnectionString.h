#pragma once
// The connection string the store opens its connection with.

#include <string>
#include <string_view>

#include "store/Settings.h"

namespace store {

// The value as it must stand after `key=` so that it is read back unchanged and cannot
// end its attribute early: quoted (OLE DB rules) when it holds `;`, a quote or `=`, or
// starts or ends with white space; otherwise as it is.
std::wstring QuoteConnectionValue(std::wstring_view value);

std::wstring BuildConnectionString(const ConnectionSettings& settings);

}  // namespace store
