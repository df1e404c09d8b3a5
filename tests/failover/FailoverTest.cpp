// A primary and its synchronous standby, named together in one server setting. Sessions
// add movies while the primary crashes and the standby is promoted: every add a session
// was told had landed is on the promoted server once, the sessions that lost their server
// show the store's failure codes and go on, a start with only the read-only standby up is
// the connection message, and a new session with the same setting lands on the new
// primary. Runs under tools/with-postgres-standby, which starts both clusters.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::RunChild;

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string PortOf(const std::string& server) {
    return server.substr(server.rfind(':') + 1);
}

struct Add {
    std::string title;
    bool answered = false;
    std::string boxes;
};

struct Session {
    std::string connectBoxes;
    std::vector<Add> adds;
};

Session ReadLog(const std::filesystem::path& path) {
    Session session;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            f.push_back(field);
        if (!line.empty() && line.back() == '\t')
            f.emplace_back();
        if (f.size() == 2 && f[0] == "connect")
            session.connectBoxes = f[1];
        else if (f.size() == 4 && f[0] == "add")
            session.adds.push_back({f[1], f[2] == "1", f[3]});
        else
            ADD_FAILURE() << "a torn log line: " << line;
    }
    return session;
}

bool Landed(const Add& add) {
    return add.answered && add.boxes.empty();
}

class FailoverTest : public testing::Test {
  protected:
    void SetUp() override {
        if (m_ctl.empty() || m_standby.empty())
            GTEST_SKIP() << "no primary and standby: run under tools/with-postgres-standby";
    }

    ChildOptions Options() const {
        ChildOptions options;
        options.env = {"QUENDRIX_SERVER=" + m_setting,
                       "QUENDRIX_USER=" + Variable("QUENDRIX_TEST_PG_USER"),
                       "QUENDRIX_PASSWORD=" + Variable("QUENDRIX_TEST_PG_PASSWORD"),
                       // A crashed host refuses at once; this bounds a wait on one that hangs.
                       "PGCONNECT_TIMEOUT=5"};
        return options;
    }

    // Runs one session to its end; answers its log.
    Session RunSession(const std::string& prefix, int rounds, int pauseMs) const {
        const std::filesystem::path log = m_dir.Path() / (prefix + ".log");
        const ChildResult run = RunChild({QUENDRIX_SESSION, log.string(), prefix,
                                          std::to_string(rounds), std::to_string(pauseMs)},
                                         Options());
        EXPECT_TRUE(run.Succeeded()) << prefix << ": " << run.Describe() << "\n" << run.output;
        return ReadLog(log);
    }

    std::future<Session> StartSession(const std::string& prefix, int rounds, int pauseMs) const {
        return std::async(std::launch::async,
                          [=, this] { return RunSession(prefix, rounds, pauseMs); });
    }

    int Landings(const std::string& prefix) const {
        int landed = 0;
        std::ifstream in(m_dir.Path() / (prefix + ".log"));
        for (std::string line; std::getline(in, line);)
            landed += line.starts_with("add\t") && line.find("\t1\t") != std::string::npos;
        return landed;
    }

    void Ctl(const std::string& which, const std::string& what) const {
        ASSERT_TRUE(RunChild({m_ctl, which, what}).Succeeded()) << which << " " << what;
    }

    // The titles in the table on the server at `port`, read by psql.
    std::vector<std::string> Titles(const std::string& port) const {
        ChildOptions options;
        options.env = {"PGPASSWORD=" + Variable("QUENDRIX_TEST_PG_PASSWORD")};
        options.separateErrors = true;
        const ChildResult run = RunChild(
            {"psql", "-X", "-At", "-h", "127.0.0.1", "-p", port, "-U",
             Variable("QUENDRIX_TEST_PG_USER"), "-d", "test", "-c", "SELECT sTitle FROM Video"},
            options);
        EXPECT_TRUE(run.Succeeded()) << run.errors;
        std::vector<std::string> titles;
        std::stringstream lines(run.output);
        for (std::string title; std::getline(lines, title);)
            titles.push_back(title);
        return titles;
    }

    const std::string m_ctl = Variable("QUENDRIX_TEST_PG_CTL");
    const std::string m_standby = Variable("QUENDRIX_TEST_PG_STANDBY_SERVER");
    const std::string m_setting =
        "postgresql://127.0.0.1:" + PortOf(Variable("QUENDRIX_TEST_PG_SERVER")) +
        ",127.0.0.1:" + PortOf(m_standby);
    testing_support::TempDir m_dir;
};

TEST_F(FailoverTest, AddsLandOnceAndANewSessionFindsTheNewPrimary) {
    using Clock = std::chrono::steady_clock;
    static const std::regex kCode("[89a-f][0-9a-f]{7}");  // what ReportError shows
    const std::vector<std::string> names = {"one", "two", "three"};
    constexpr int kRounds = 400;
    std::vector<std::future<Session>> running;
    for (const std::string& name : names)
        running.push_back(StartSession(name, kRounds, 10));
    // The crash comes once every session has had adds land, whenever that is.
    for (std::size_t i = 0; i < names.size(); ++i) {
        while (Landings(names[i]) < 5) {
            ASSERT_NE(running[i].wait_for(std::chrono::milliseconds(20)), std::future_status::ready)
                << names[i] << " ended before any adds landed";
        }
    }
    Ctl("primary", "kill");
    const Clock::time_point stopped = Clock::now();

    // Only the read-only standby is up: a new session is told it could not connect,
    // and its add fails with its code instead of reaching a server that cannot write.
    const Session early = RunSession("early", 1, 0);
    // (The listing that follows at start shows its own code after it.)
    EXPECT_TRUE(early.connectBoxes.starts_with("Could not connect to " + m_setting +
                                               ".  Please contact the author."))
        << early.connectBoxes;
    ASSERT_EQ(early.adds.size(), 1u);
    EXPECT_TRUE(std::regex_match(early.adds[0].boxes, kCode)) << early.adds[0].boxes;

    Ctl("standby", "promote");
    // A new session with the same setting: the first whose add lands is on the new primary.
    std::string first;
    for (int attempt = 0; first.empty() && attempt < 200; ++attempt) {
        const std::string prefix = "after" + std::to_string(attempt);
        const Session after = RunSession(prefix, 1, 0);
        if (after.connectBoxes.empty() && after.adds.size() == 1 && Landed(after.adds[0]))
            first = after.adds[0].title;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - stopped).count();
    ASSERT_FALSE(first.empty()) << "no new session could add on the promoted server";

    std::map<std::string, const Add*> tried;
    std::vector<Session> sessions;
    for (std::future<Session>& session : running)
        sessions.push_back(session.get());
    int confirmed = 0;
    int failed = 0;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const Session& session = sessions[i];
        EXPECT_EQ(session.connectBoxes, "") << names[i];
        // The session keeps going: every call after the crash fails and shows its code.
        EXPECT_EQ(session.adds.size(), static_cast<std::size_t>(kRounds)) << names[i];
        bool lost = false;
        for (const Add& add : session.adds) {
            tried[add.title] = &add;
            if (Landed(add)) {
                EXPECT_FALSE(lost) << add.title << " landed after the session had lost its server";
                ++confirmed;
            } else {
                lost = true;
                ++failed;
                EXPECT_TRUE(std::regex_match(add.boxes, kCode)) << add.title << ": " << add.boxes;
            }
        }
        EXPECT_TRUE(lost) << names[i] << " never saw the crash";
    }
    const std::vector<std::string> titles = Titles(PortOf(m_standby));
    std::map<std::string, int> counts;
    for (const std::string& title : titles)
        ++counts[title];
    const auto countOf = [&](const std::string& title) {
        const auto found = counts.find(title);
        return found == counts.end() ? 0 : found->second;
    };
    int ambiguous = 0;  // failed for the session, yet committed before the crash
    int rows = 0;
    for (const auto& [title, add] : tried) {
        rows += countOf(title);
        if (Landed(*add))
            EXPECT_EQ(countOf(title), 1) << title << " was reported added";
        else
            ambiguous += countOf(title);
    }
    for (const auto& [title, count] : counts) {
        EXPECT_EQ(count, 1) << title << " is in the table " << count << " times";
        EXPECT_TRUE(tried.count(title) == 1 || title == first || title.starts_with("after"))
            << title << " comes from nowhere";
    }
    EXPECT_EQ(countOf(first), 1);
    std::cout << "failover: " << confirmed << " adds confirmed, " << failed
              << " failed with their code (" << ambiguous << " of them committed all the same), "
              << rows << " rows of theirs on the promoted server; "
              << "first add by a new session " << seconds << " s after the primary's crash"
              << std::endl;
}

}  // namespace
