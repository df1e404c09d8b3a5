/*
 * Directs the store to the faulty engine through the QUENDRIX variables and brackets an action
 * with Arm and Finish. Both work on the one shared FaultInjector, so runs cannot overlap.
 * NextStart then lists the table through a new database object.
 */
#include "tests/faults/FaultyCatalogue.h"

#include "platform/text/Utf8.h"
#include "store/Database.h"
#include "tests/store/Movies.h"
#include "tests/store/Recorders.h"

namespace faults {

using testing_support::FaultInjector;

namespace {
// The server value, once the scheme it names is known.
std::string Registered(std::string server) {
    // Runs while m_server is initialised, the first member, so the engine is registered before
    // m_serverVariable names it.
    testing_support::RegisterFaultyEngine();
    return server;
}
}  // namespace

FaultyCatalogue::FaultyCatalogue(const std::filesystem::path& dir)
    : m_server(Registered(testing_support::FaultyServer(dir))),
      m_file(dir / "test.db"),
      m_serverVariable("QUENDRIX_SERVER", m_server) {}

FaultyCatalogue::FaultyCatalogue(const std::string& server, const std::string& user,
                                 const std::string& password)
    : m_server(Registered("faulty:" + server)), m_serverVariable("QUENDRIX_SERVER", m_server) {
    m_user.emplace("QUENDRIX_USER", user);
    m_password.emplace("QUENDRIX_PASSWORD", password);
}

FaultyCatalogue::~FaultyCatalogue() {
    // Covers a run that ended before Finish, which would leave its call armed.
    FaultInjector::Instance().Disarm();
}

std::wstring FaultyCatalogue::ConnectionMessage() const {
    return L"Could not connect to " + text::FromUtf8(m_server) + L".  Please contact the author.";
}

void FaultRun::Arm(int n, const std::vector<std::wstring>& boxes) {
    m_boxesBefore = boxes.size();
    m_capture.Clear();
    FaultInjector::Instance().Arm(n);
}

RunResult FaultRun::Finish(const std::vector<std::wstring>& boxes) {
    FaultInjector& injector = FaultInjector::Instance();
    injector.Disarm();
    RunResult result;
    result.fault = injector.Fault();
    result.calls = injector.Calls();
    // The list may only grow between Arm and Finish: with 2 boxes before and 3 now, just the third
    // is reported.
    result.boxes.assign(boxes.begin() + static_cast<std::ptrdiff_t>(m_boxesBefore), boxes.end());
    result.entries = m_capture.Entries();
    return result;
}

Listing NextStart() {
    testing_support::Recorders recorders;
    Listing listing;
    {
        CMovieDatabase db;
        for (const std::wstring& title : testing_support::Titles(db))
            listing.titles.push_back(text::ToUtf8(title));
    }
    // Read after db is destroyed, so a box shown while it closes is included.
    listing.boxes = recorders.boxes;
    return listing;
}

}  // namespace faults
