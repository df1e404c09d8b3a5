#pragma once
// libcsv, opened the first time a CSV file is read or written: the sheet and the web
// sessions start without it.

#include <csv.h>

namespace transfer {

struct CsvLibrary {
    decltype(&::csv_init) init = nullptr;
    decltype(&::csv_free) free = nullptr;
    decltype(&::csv_set_space_func) setSpaceFunc = nullptr;
    decltype(&::csv_parse) parse = nullptr;
    decltype(&::csv_fini) fini = nullptr;
    decltype(&::csv_error) error = nullptr;
    decltype(&::csv_write) write = nullptr;
};

// The library, opened on the first call and kept. Throws Refusal naming the library and
// the loader's reason when it cannot be opened.
const CsvLibrary& Csv();

}  // namespace transfer
