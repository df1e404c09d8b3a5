#pragma once
// A library a transfer command opens the first time it needs it (diag::LateLibrary); a run
// that needs one that cannot be opened is refused.

#include <string>

#include "platform/diagnostics/LateLibrary.h"
#include "platform/diagnostics/Log.h"
#include "transfer/Refusal.h"

namespace transfer {

// The functions `bind(library, functions)` points at their symbols, opened on the first call
// and kept. When the library or a symbol is missing, that is logged once, and every call
// throws Refusal: "`what`: " and the loader's reason.
template <typename Functions, typename Bind>
const Functions& NeededLibrary(const char* soname, const char* what, Bind bind) {
    struct Loaded {
        Functions functions;
        std::string whyNot;  // empty when opened
    };
    static const Loaded loaded = [&] {
        diag::LateLibrary library(soname);
        Loaded result;
        bind(library, result.functions);
        result.whyNot = library.WhyNot();
        if (!result.whyNot.empty())
            diag::Write("transfer", std::string(what) + ": " + result.whyNot);
        return result;
    }();
    if (!loaded.whyNot.empty())
        throw Refusal(std::string(what) + ": " + loaded.whyNot);
    return loaded.functions;
}

}  // namespace transfer
