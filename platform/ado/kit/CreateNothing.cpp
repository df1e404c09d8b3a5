#include "platform/ado/kit/CreateNothing.h"

namespace ado {
namespace {
// Constant-initialised: the early entry sets it before static construction.
constinit bool theCreateNothing = false;
}  // namespace

void SetCreateNothing(bool createNothing) {
    theCreateNothing = createNothing;
}

bool CreateNothing() {
    return theCreateNothing;
}

}  // namespace ado
