/*
 * Fills the table of libcsv functions that the CSV reader and writer call through, binding each
 * pointer by its C symbol name.
 */
#include "transfer/CsvLibrary.h"

#include "transfer/NeededLibrary.h"

namespace transfer {

const CsvLibrary& Csv() {
    return NeededLibrary<CsvLibrary>(QUENDRIX_LIBCSV_SONAME, "CSV files cannot be read or written",
                                     [](diag::LateLibrary& library, CsvLibrary& csv) {
                                         // The pointer types come from csv.h through CsvLibrary,
                                         // so another libcsv function needs both a member there
                                         // and a Bind here.
                                         library.Bind("csv_init", csv.init);
                                         library.Bind("csv_free", csv.free);
                                         library.Bind("csv_set_space_func", csv.setSpaceFunc);
                                         library.Bind("csv_parse", csv.parse);
                                         library.Bind("csv_fini", csv.fini);
                                         library.Bind("csv_error", csv.error);
                                         library.Bind("csv_write", csv.write);
                                     });
}

}  // namespace transfer
