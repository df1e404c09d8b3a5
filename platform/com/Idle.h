#pragma once
// Work that must be done before the program waits for the user: the modal loop runs every
// registered task each time before it waits for input. The data-access component ends its
// read transactions here, so that none stays open while nobody is reading.

#include <cstdint>
#include <functional>

namespace com {

using IdleTask = std::function<void()>;

// Answers a token for RemoveIdleTask.
std::uint64_t AddIdleTask(IdleTask task);
void RemoveIdleTask(std::uint64_t token);
void RunIdleTasks();

}  // namespace com
