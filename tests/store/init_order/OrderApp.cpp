// A minimal application object in a source file of its own, as the program's theApp is.
// It puts the fake component in place, so the store's calls show in the log only when
// the store is built after it.

#include <optional>

#include "platform/framework/InitOrder.h"
#include "tests/store/init_order/OrderLog.h"

namespace {
class COrderApp {
  public:
    COrderApp() {
        init_order::TheScript()->log.push_back("app constructed");
        // The store's last call fails, so its teardown reports after main has used the
        // diagnostics and the assertion report.
        init_order::TheScript()->failures["Connection.Close"] = E_FAIL;
        m_fake.emplace(init_order::TheScript());
    }
    ~COrderApp() {
        m_fake.reset();
        init_order::TheScript()->log.push_back("app destroyed");
    }

  private:
    std::optional<fake::Registration> m_fake;
};

COrderApp theOrderApp AFX_INIT_APPLICATION;
}  // namespace
