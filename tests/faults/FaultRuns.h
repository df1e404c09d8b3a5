#pragma once
// The fault loop: an action runs with call N of the engine failing, for N = 1, 2, 3, ...
// until a run completes with no fault fired. Each run reports what the user saw and what
// the table holds; the loop checks what every run must show and prints one line per run,
// the table of actions, faults fired and outcomes.

#include <functional>
#include <optional>
#include <string>

#include "tests/faults/FaultyCatalogue.h"
#include "tests/support/FaultyEngine.h"

namespace faults {

std::string Hex(HRESULT code);

// What the user must be shown for the fault: the code where the store reports the failed
// call, the connection message for a failed connect, nothing where the call's failure
// is not shown (the table creation, later steps, the other columns, the close).
std::optional<std::wstring> ExpectedBox(const testing_support::InjectedFault& fault,
                                        const std::wstring& connectionMessage);

// `run(n)` arms call n, runs the action once and answers its result.
void RunEveryFault(const std::string& action, const std::function<RunResult(int n)>& run,
                   const std::wstring& connectionMessage = L"", int limit = 400);

}  // namespace faults
