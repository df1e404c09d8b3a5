#include "platform/com/ErrorInfo.h"

namespace com {
namespace detail {
constinit thread_local bool t_recorded = false;
}  // namespace detail
using detail::t_recorded;

namespace {
struct LastError {
    HRESULT code = S_OK;
    std::string text;
};
// The main thread's thread-local objects are destroyed before its static ones, and the
// store's teardown (a static object) still calls the component: from then on the thread
// uses a record that is never destroyed.
thread_local bool t_destroyed = false;
struct ThreadRecord {
    LastError last;
    ~ThreadRecord() { t_destroyed = true; }
};

LastError& Last() {
    thread_local ThreadRecord record;
    if (t_destroyed) {
        static LastError* const afterExit = new LastError;
        return *afterExit;
    }
    return record.last;
}
}  // namespace

void SetErrorInfo(HRESULT code, std::string text) {
    t_recorded = true;
    Last().code = code;
    Last().text = std::move(text);
}

void detail::ClearRecorded() {
    t_recorded = false;
    LastError& last = Last();
    last.code = S_OK;
    if (!last.text.empty())
        last.text.clear();
}
const std::string& LastErrorText() {
    return Last().text;
}
HRESULT LastErrorCode() {
    return Last().code;
}
}  // namespace com
