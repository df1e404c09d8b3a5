#include "platform/text/Codeset.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace text {

bool CodesetIsUtf8() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

bool UseUtf8Characters() {
    if (CodesetIsUtf8())
        return true;
    std::setlocale(LC_CTYPE, "");
    if (CodesetIsUtf8())
        return true;
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && CodesetIsUtf8();
}

}  // namespace text
