#include "tests/faults/FaultyCatalogue.h"

#include <cstdlib>

#include "platform/framework/InitOrder.h"
#include "tests/support/FaultyEngine.h"
#include "tests/support/TempDir.h"

namespace faults {
namespace {
// Built with the application object: after the test environment (which clears
// QUENDRIX_SERVER), before the store that reads it.
struct FaultyCatalogue {
    std::filesystem::path dir = testing_support::TestHome() / "catalogue";
    FaultyCatalogue() {
        testing_support::RegisterFaultyEngine();
        ::setenv("QUENDRIX_SERVER", testing_support::FaultyServer(dir).c_str(), 1);
    }
};
FaultyCatalogue theFaultyCatalogue AFX_INIT_APPLICATION;
}  // namespace

const std::filesystem::path& CatalogueDir() {
    return theFaultyCatalogue.dir;
}
}  // namespace faults
