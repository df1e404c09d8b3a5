/*
 * Repeats one action with a later engine call failing each time, and compares what each run showed
 * with what its fault calls for. RunEveryFault takes each RunResult from the supplied callback,
 * gets the expected box from ExpectedBox and searches the log entries with Mentions. Both checks
 * spell the code through Hex, so they agree on its form. The expectations are non-fatal, so a
 * failed one does not stop the loop or the report.
 */
#include "tests/faults/FaultRuns.h"

#include <cstdio>
#include <iostream>

#include <gtest/gtest.h>

#include "platform/text/Utf8.h"

namespace faults {

using testing_support::EngineCall;
using testing_support::InjectedFault;

// Lowercase digits with no prefix or padding: 0x80040E23 becomes "80040e23". Box texts are
// compared with this exactly, so the format must match what the store shows.
std::string Hex(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(code));
    return text;
}

std::optional<std::wstring> ExpectedBox(const InjectedFault& fault,
                                        const std::wstring& connectionMessage) {
    const std::wstring code = text::FromUtf8(Hex(fault.code));
    switch (fault.call) {
        case EngineCall::Open:
            return connectionMessage;
        case EngineCall::Execute:
            if (fault.statement.starts_with(L"CREATE TABLE"))
                return std::nullopt;
            return code;  // the query, the insert and the delete
        case EngineCall::Step:
            // A cursor's first step belongs to Recordset.Open of the query.
            return fault.cursorStep == 1 ? std::optional(code) : std::nullopt;
        case EngineCall::Column:
            return fault.column == 0 ? std::optional(code) : std::nullopt;
        case EngineCall::Close:
            return std::nullopt;
        case EngineCall::Delete:
            return code;
    }
    return std::nullopt;
}

namespace {
std::string Boxes(const std::vector<std::wstring>& boxes) {
    if (boxes.empty())
        return "no box";
    std::string all;
    for (const std::wstring& box : boxes)
        all += (all.empty() ? "box " : " + box ") + text::ToUtf8(box);
    return all;
}

// A substring match, since an entry may carry more text than the code.
bool Mentions(const std::vector<std::string>& entries, const std::string& text) {
    for (const std::string& entry : entries) {
        if (entry.find(text) != std::string::npos)
            return true;
    }
    return false;
}
}  // namespace

void RunEveryFault(const std::string& action, const std::function<RunResult(int n)>& run,
                   const std::wstring& connectionMessage, int limit) {
    std::vector<std::string> lines;
    int n = 1;
    for (; n <= limit; ++n) {
        const RunResult result = run(n);
        std::string line = action + ", N=" + std::to_string(n);
        if (result.fault) {
            const InjectedFault& fault = *result.fault;
            line += " (" + fault.Describe() + ", " + Hex(fault.code) + ")";
            SCOPED_TRACE(line);
            const std::optional<std::wstring> box = ExpectedBox(fault, connectionMessage);
            // Comparing whole vectors catches a missing box, a wrong text and a repeated box
            // alike.
            EXPECT_EQ(result.boxes, box ? std::vector{*box} : std::vector<std::wstring>{})
                << "the user must be told exactly once where the call's failure is shown";
            EXPECT_TRUE(Mentions(result.entries, Hex(fault.code)))
                << "no diagnostics entry names the failure";
        } else {
            line += " (no fault fired: " + std::to_string(result.calls) + " calls)";
            SCOPED_TRACE(line);
            EXPECT_TRUE(result.boxes.empty()) << "a clean run showed a box";
            // With 12 calls in the action, runs 1 to 12 each hit one and run 13 finds none left,
            // so it must count 12.
            EXPECT_EQ(result.calls, n - 1) << "the clean run made other calls than the others";
        }
        line += ", " + Boxes(result.boxes) + ", " + result.table + ", " + result.next;
        lines.push_back(line);
        if (!result.fault)
            break;
    }
    // The break leaves n at the faultless run; only running out of runs takes it to limit + 1.
    EXPECT_LE(n, limit) << action << ": still firing after " << limit << " runs";
    for (const std::string& line : lines)
        std::cout << line << "\n";
    std::cout << std::flush;
}

}  // namespace faults
