/*
 * Sets and inspects the process-wide LC_CTYPE locale, replacing a plain ASCII one with C.UTF-8.
 */
#include "platform/text/Codeset.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace text {

bool CodesetIsUtf8() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

bool Utf8ForPlainAscii() {
    const char* codeset = ::nl_langinfo(CODESET);
    // glibc reports the C and POSIX locales under this name; other codesets, Latin-1 included, are
    // kept and answer true.
    if (codeset != nullptr && std::strcmp(codeset, "ANSI_X3.4-1968") != 0)
        return true;
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && CodesetIsUtf8();
}

bool UseUsersCharacters() {
    std::setlocale(LC_CTYPE, "");
    return Utf8ForPlainAscii();
}

}  // namespace text
