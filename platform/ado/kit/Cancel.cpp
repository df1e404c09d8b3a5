/*
 * Keeps one check for the whole program, built on first use.
 */
#include "platform/ado/kit/Cancel.h"

#include <utility>

namespace ado {
namespace {
CancelCheck& TheCheck() {
    static CancelCheck check;
    return check;
}
}  // namespace

void SetCancelCheck(CancelCheck check) {
    TheCheck() = std::move(check);
}

bool CancelRequested() {
    const CancelCheck& check = TheCheck();
    // Calling an empty std::function would throw, so it is tested first.
    return check && check();
}

}  // namespace ado
