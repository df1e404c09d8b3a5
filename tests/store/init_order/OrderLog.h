#pragma once
// One log for the whole process: the application object writes its construction and
// destruction into it, the fake component the store's calls.

#include <memory>

#include "tests/store/FakeAdo.h"

namespace init_order {
// Never destroyed, so the last destructors can still write and read it.
inline const std::shared_ptr<fake::Script>& TheScript() {
    static const auto* script = new std::shared_ptr<fake::Script>(std::make_shared<fake::Script>());
    return *script;
}
}  // namespace init_order
