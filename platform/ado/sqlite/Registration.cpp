// The server values the SQLite engine serves:
//   "(local)" or empty    <data dir>/<catalog>.db
//   "sqlite:DIR"          DIR/<catalog>.db

#include <cstdlib>
#include <filesystem>

#include "platform/ado/kit/EngineRegistry.h"
#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/sqlite/SqliteEngine.h"
#include "platform/com/ErrorInfo.h"
#include "platform/text/Utf8.h"

namespace ado::sqlite {
namespace {

// $XDG_DATA_HOME/quendrix, or ~/.local/share/quendrix; empty when there is no home.
std::filesystem::path DataDirectory() {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::filesystem::path(data) / "quendrix";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return {};
    return std::filesystem::path(home) / ".local" / "share" / "quendrix";
}

HRESULT Local(std::wstring_view, std::unique_ptr<Engine>& engine) {
    engine = MakeEngine(DataDirectory());
    return S_OK;
}

HRESULT InFolder(std::wstring_view location, std::unique_ptr<Engine>& engine) {
    if (location.empty()) {
        com::SetErrorInfo(DB_E_BADINITSTRING, "sqlite: needs a folder, as in sqlite:/path");
        return DB_E_BADINITSTRING;
    }
    engine = MakeEngine(std::filesystem::path(text::ToUtf8(location)));
    return S_OK;
}

const EngineRegistration theLocal ADO_ENGINE_REGISTRATION{kLocalServer, Local};
const EngineRegistration theFolder ADO_ENGINE_REGISTRATION{L"sqlite", InFolder};

}  // namespace
}  // namespace ado::sqlite
