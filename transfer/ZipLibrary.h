#pragma once
// libzip, loaded the first time an archive is read: every other start of the program
// (the sheet, the web sessions, a CSV import) goes without it and the four libraries it
// brings (OpenSSL's libcrypto among them).

#include <zip.h>

namespace transfer {

struct ZipLibrary {
    decltype(&::zip_open) open = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    decltype(&::zip_get_num_entries) getNumEntries = nullptr;
    decltype(&::zip_get_name) getName = nullptr;
    decltype(&::zip_name_locate) nameLocate = nullptr;
    decltype(&::zip_fopen_index) fopenIndex = nullptr;
    decltype(&::zip_fread) fread = nullptr;
    decltype(&::zip_fclose) fclose = nullptr;
    decltype(&::zip_strerror) strerror = nullptr;
    decltype(&::zip_file_strerror) fileStrerror = nullptr;
    decltype(&::zip_error_init_with_code) errorInitWithCode = nullptr;
    decltype(&::zip_error_strerror) errorStrerror = nullptr;
    decltype(&::zip_error_fini) errorFini = nullptr;
};

// The library, loaded on the first call and kept. Throws Refusal naming the library
// and the loader's reason when it cannot be loaded.
const ZipLibrary& Zip();

}  // namespace transfer
