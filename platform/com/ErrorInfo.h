#pragma once
// The calling thread's last error description, set by a component next to the
// failure code it returns (the engines put the database's own message here). The
// assertion report takes it into the diagnostics log. Never put a secret in it.

#include <string>

#include "platform/com/HResult.h"

namespace com {
void SetErrorInfo(HRESULT code, std::string text);
namespace detail {
// Whether the thread has anything to clear; a plain flag, so the common case of
// ClearErrorInfo reaches no thread-local object that must be constructed first.
extern constinit thread_local bool t_recorded;
void ClearRecorded();
}  // namespace detail
// Called at the start of every component call, so it costs one test when there is
// nothing to clear.
inline void ClearErrorInfo() {
    if (detail::t_recorded)
        detail::ClearRecorded();
}
// The text recorded with the last failure, empty when there is none.
const std::string& LastErrorText();
HRESULT LastErrorCode();
}  // namespace com
