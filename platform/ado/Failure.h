#pragma once
// How the component's objects fail: the code and its text become the thread's error
// info, and one diagnostics entry says which call failed.

#include <string>
#include <string_view>

#include "platform/com/HResult.h"

namespace ado {

// For a failure of the component itself: records `text` and logs it.
HRESULT ComponentFailure(std::string_view call, HRESULT code, std::string text);

// For a failure an engine already recorded: logs the recorded text with the call.
HRESULT EngineFailure(std::string_view call, HRESULT code);

}  // namespace ado
