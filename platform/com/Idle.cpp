#include "platform/com/Idle.h"

#include <map>
#include <vector>

namespace com {
namespace {
struct Tasks {
    std::uint64_t next = 1;
    std::map<std::uint64_t, IdleTask> tasks;
};
Tasks& TheTasks() {
    static Tasks& tasks = *new Tasks;
    return tasks;
}
}  // namespace

std::uint64_t AddIdleTask(IdleTask task) {
    Tasks& tasks = TheTasks();
    const std::uint64_t token = tasks.next++;
    tasks.tasks.emplace(token, std::move(task));
    return token;
}

void RemoveIdleTask(std::uint64_t token) {
    TheTasks().tasks.erase(token);
}

void RunIdleTasks() {
    // A task may remove itself or others; run what is registered at the start, if still there.
    std::vector<std::uint64_t> tokens;
    for (const auto& [token, task] : TheTasks().tasks)
        tokens.push_back(token);
    for (const std::uint64_t token : tokens) {
        const auto found = TheTasks().tasks.find(token);
        if (found != TheTasks().tasks.end()) {
            const IdleTask task = found->second;
            task();
        }
    }
}

}  // namespace com
