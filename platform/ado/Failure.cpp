#include "platform/ado/Failure.h"

#include <cstdio>

#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/Log.h"

namespace ado {
namespace {
std::string Hex(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(code));
    return text;
}
}  // namespace

HRESULT ComponentFailure(std::string_view call, HRESULT code, std::string text) {
    com::SetErrorInfo(code, std::move(text));
    return EngineFailure(call, code);
}

HRESULT EngineFailure(std::string_view call, HRESULT code) {
    if (com::LastErrorText().empty()) {
        com::SetErrorInfo(code, "failed without a message");
    } else if (com::LastErrorCode() != code) {
        com::SetErrorInfo(code, std::string(com::LastErrorText()));
    }
    diag::Write("ado",
                std::string(call) + " failed with " + Hex(code) + ": " + com::LastErrorText());
    return code;
}

}  // namespace ado
