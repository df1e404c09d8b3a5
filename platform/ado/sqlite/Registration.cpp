// The server values the SQLite engine serves:
//   "(local)" or empty    <data dir>/<catalog>.db
//   "sqlite:DIR"          DIR/<catalog>.db

#include <filesystem>

#include "platform/ado/kit/EngineRegistry.h"
#include "platform/ado/kit/FailureCodes.h"
#include "platform/ado/sqlite/SqliteEngine.h"
#include "platform/com/ErrorInfo.h"
#include "platform/diagnostics/UserFolders.h"
#include "platform/text/Utf8.h"

namespace ado::sqlite {
namespace {

// The location is not used. An empty data folder is passed on as it is: making the engine touches
// no disk, and Open reports the missing folder.
HRESULT Local(std::wstring_view, std::unique_ptr<Engine>& engine) {
    engine = MakeEngine(diag::ProgramFolder(diag::UserFolder::Data));
    return S_OK;
}

HRESULT InFolder(std::wstring_view location, std::unique_ptr<Engine>& engine) {
    if (location.empty()) {
        com::SetErrorInfo(DB_E_BADINITSTRING, "sqlite: needs a folder, as in sqlite:/path");
        return DB_E_BADINITSTRING;
    }
    // The folder need not exist yet; Open creates it.
    engine = MakeEngine(std::filesystem::path(text::ToUtf8(location)));
    return S_OK;
}

// Nothing here refers to these objects by name; they exist for what their construction does at
// program start.
const EngineRegistration theLocal ADO_ENGINE_REGISTRATION{kLocalServer, Local};
const EngineRegistration theFolder ADO_ENGINE_REGISTRATION{L"sqlite", InFolder};

}  // namespace
}  // namespace ado::sqlite
