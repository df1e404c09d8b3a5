#include "platform/com/ErrorInfo.h"

namespace com {
namespace {
struct LastError {
    HRESULT code = S_OK;
    std::string text;
};
LastError& Last() {
    thread_local LastError last;
    return last;
}
}  // namespace

void SetErrorInfo(HRESULT code, std::string text) {
    Last().code = code;
    Last().text = std::move(text);
}

void ClearErrorInfo() { Last() = {}; }
const std::string& LastErrorText() { return Last().text; }
HRESULT LastErrorCode() { return Last().code; }
}  // namespace com
