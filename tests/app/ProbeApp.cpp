/*
 * Defines the application object under test: it logs each life-cycle step and leaves the work to
 * CMovieApp. The log is created on first use, so it is ready even during static construction.
 */
#include "tests/app/ProbeApp.h"

#include "app/MovieApp.h"
#include "platform/com/Runtime.h"
#include "platform/framework/InitOrder.h"

namespace startup {

std::vector<std::string>& Log() {
    static auto* log = new std::vector<std::string>;
    return *log;
}

std::string ComState() {
    return com::IsInitialized() ? "(COM on)" : "(COM off)";
}

namespace {
class CProbeApp : public CMovieApp {
  public:
    CProbeApp() { Log().push_back("app constructed " + ComState()); }
    ~CProbeApp() override { Log().push_back("app destroyed " + ComState()); }

    BOOL InitInstance() override {
        Log().push_back("InitInstance");
        const BOOL result = CMovieApp::InitInstance();
        // Written after the base call returns, so whatever is logged while the sheet is open
        // stands between the two InitInstance lines.
        Log().push_back("InitInstance answered " + std::to_string(result));
        return result;
    }
    int Run() override {
        Log().push_back("Run");
        return CMovieApp::Run();
    }
    int ExitInstance() override {
        const int result = CMovieApp::ExitInstance();
        Log().push_back("ExitInstance answered " + std::to_string(result));
        return result;
    }
};

CProbeApp theProbeApp AFX_INIT_APPLICATION;
}  // namespace

}  // namespace startup
