#include "transfer/CsvLibrary.h"

#include <string>

#include "platform/diagnostics/LateLibrary.h"
#include "platform/diagnostics/Log.h"
#include "transfer/Refusal.h"

namespace transfer {
namespace {

struct Loaded {
    CsvLibrary library;
    std::string whyNot;  // empty when loaded
};

Loaded Load() {
    diag::LateLibrary library(QUENDRIX_LIBCSV_SONAME);
    Loaded loaded;
    CsvLibrary& csv = loaded.library;
    library.Bind("csv_init", csv.init);
    library.Bind("csv_free", csv.free);
    library.Bind("csv_set_space_func", csv.setSpaceFunc);
    library.Bind("csv_parse", csv.parse);
    library.Bind("csv_fini", csv.fini);
    library.Bind("csv_error", csv.error);
    library.Bind("csv_write", csv.write);
    loaded.whyNot = library.WhyNot();
    return loaded;
}

}  // namespace

const CsvLibrary& Csv() {
    static const Loaded loaded = [] {
        Loaded result = Load();
        if (!result.whyNot.empty())
            diag::Write("transfer", "CSV files cannot be read or written: " + result.whyNot);
        return result;
    }();
    if (!loaded.whyNot.empty())
        throw Refusal("CSV files cannot be read or written: " + loaded.whyNot);
    return loaded.library;
}

}  // namespace transfer
