/*
 * Fills a table of pointers to libzip functions, pairing each exported name with the member that
 * callers reach through Zip(). A function absent from the list is not bound here, so a new use of
 * libzip needs a line in it and a member in ZipLibrary.
 */
#include "transfer/ZipLibrary.h"

#include "transfer/NeededLibrary.h"

namespace transfer {

const ZipLibrary& Zip() {
    return NeededLibrary<ZipLibrary>(QUENDRIX_LIBZIP_SONAME, "ZIP archives cannot be read",
                                     [](diag::LateLibrary& library, ZipLibrary& zip) {
                                         library.Bind("zip_open", zip.open);
                                         library.Bind("zip_discard", zip.discard);
                                         library.Bind("zip_get_num_entries", zip.getNumEntries);
                                         library.Bind("zip_get_name", zip.getName);
                                         library.Bind("zip_name_locate", zip.nameLocate);
                                         library.Bind("zip_fopen_index", zip.fopenIndex);
                                         library.Bind("zip_fread", zip.fread);
                                         library.Bind("zip_fclose", zip.fclose);
                                         // Errors have separate sources: zip_strerror tells an
                                         // archive's failure, zip_file_strerror that of an opened
                                         // entry.
                                         library.Bind("zip_strerror", zip.strerror);
                                         library.Bind("zip_file_strerror", zip.fileStrerror);
                                         // These three build a message from a bare error code,
                                         // which is all there is when zip_open fails and gives no
                                         // archive.
                                         library.Bind("zip_error_init_with_code",
                                                      zip.errorInitWithCode);
                                         library.Bind("zip_error_strerror", zip.errorStrerror);
                                         library.Bind("zip_error_fini", zip.errorFini);
                                     });
}

}  // namespace transfer
