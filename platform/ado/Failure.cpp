#include "platform/ado/Failure.h"

#include <cstdio>

#include "platform/ado/Ado.h"
#include "platform/ado/kit/FailureCodes.h"
#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/Log.h"

namespace ado {
namespace {
// The code in hexadecimal, as the user is shown it, with its name from the table.
std::string Hex(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(code));
    const FailureCode* row = FindFailureCode(code);
    return row ? std::string(text) + " (" + std::string(row->name) + ")" : std::string(text);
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
    // A table that already exists is the answer to "create it when missing", which the
    // store asks on every positioning: the caller has the code, the log needs no entry.
    if (code == DB_E_DUPLICATETABLEID)
        return code;
    diag::Write("ado",
                std::string(call) + " failed with " + Hex(code) + ": " + com::LastErrorText());
    return code;
}

}  // namespace ado
