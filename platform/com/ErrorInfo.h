#pragma once
// The calling thread's last error description, set by a component next to the
// failure code it returns (the engines put the database's own message here). The
// assertion report takes it into the diagnostics log. Never put a secret in it.

#include <string>

#include "platform/com/HResult.h"

namespace com {
void SetErrorInfo(HRESULT code, std::string text);
void ClearErrorInfo();
// The text recorded with the last failure, empty when there is none.
const std::string& LastErrorText();
HRESULT LastErrorCode();
}  // namespace com
