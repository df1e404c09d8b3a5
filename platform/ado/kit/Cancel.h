#pragma once
// The user's way out of a read that does not end (a view over an endless series standing
// in for the table): the program installs a check that looks for its close keys, and
// every step through rows asks it first. While it answers true, a step fails with
// ADO_E_OPERATIONCANCELLED and moves nothing.

#include <functional>

namespace ado {

using CancelCheck = std::function<bool()>;

// Replaces the check; an empty one (the default) never cancels.
void SetCancelCheck(CancelCheck check);
bool CancelRequested();

}  // namespace ado
