/*
 * Maps lower-case schemes to engine factories under one mutex, so registration and lookup may come
 * from different threads.
 */
#include "platform/ado/kit/EngineRegistry.h"

#include <map>
#include <mutex>

#include "platform/text/AsciiCase.h"

namespace ado {
namespace {
struct Registry {
    std::mutex lock;
    std::map<std::wstring, EngineFactory> factories;
};
// Built on first call, because registrations run during static construction, when a
// namespace-level object might not exist yet.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}
}  // namespace

EngineFactory RegisterEngine(std::wstring scheme, EngineFactory factory) {
    // Drops one trailing colon, so "X:" and "x" share a key.
    if (!scheme.empty() && scheme.back() == L':')
        scheme.pop_back();
    scheme = text::AsciiLower(scheme);
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    EngineFactory previous;
    if (const auto found = registry.factories.find(scheme); found != registry.factories.end()) {
        previous = std::move(found->second);
        registry.factories.erase(found);
    }
    if (factory)
        registry.factories.emplace(std::move(scheme), std::move(factory));
    return previous;
}

EngineFactory RegisteredEngine(std::wstring_view scheme) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const auto found = registry.factories.find(text::AsciiLower(scheme));
    // Answers a copy, so the caller runs the factory after the lock is released.
    return found == registry.factories.end() ? EngineFactory() : found->second;
}

}  // namespace ado
