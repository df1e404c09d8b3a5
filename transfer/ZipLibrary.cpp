#include "transfer/ZipLibrary.h"

#include <string>
#include <utility>

#include "platform/diagnostics/LateLibrary.h"
#include "platform/diagnostics/Log.h"
#include "transfer/Refusal.h"

namespace transfer {
namespace {

struct Loaded {
    ZipLibrary library;
    std::string whyNot;  // empty when loaded
};

Loaded Load() {
    diag::LateLibrary library(QUENDRIX_LIBZIP_SONAME);
    Loaded loaded;
    ZipLibrary& zip = loaded.library;
    library.Bind("zip_open", zip.open);
    library.Bind("zip_discard", zip.discard);
    library.Bind("zip_get_num_entries", zip.getNumEntries);
    library.Bind("zip_get_name", zip.getName);
    library.Bind("zip_name_locate", zip.nameLocate);
    library.Bind("zip_fopen_index", zip.fopenIndex);
    library.Bind("zip_fread", zip.fread);
    library.Bind("zip_fclose", zip.fclose);
    library.Bind("zip_strerror", zip.strerror);
    library.Bind("zip_file_strerror", zip.fileStrerror);
    library.Bind("zip_error_init_with_code", zip.errorInitWithCode);
    library.Bind("zip_error_strerror", zip.errorStrerror);
    library.Bind("zip_error_fini", zip.errorFini);
    loaded.whyNot = library.WhyNot();
    return loaded;
}

}  // namespace

const ZipLibrary& Zip() {
    static const Loaded loaded = [] {
        Loaded result = Load();
        if (!result.whyNot.empty())
            diag::Write("transfer", "ZIP archives cannot be read: " + result.whyNot);
        return result;
    }();
    if (!loaded.whyNot.empty())
        throw Refusal("ZIP archives cannot be read: " + loaded.whyNot);
    return loaded.library;
}

}  // namespace transfer
