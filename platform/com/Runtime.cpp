/*
 * Keeps a per-thread count of initialisations and a process-wide map from class id to factory.
 * Creating an object needs a positive count on the calling thread, then looks up the factory, runs
 * it and asks the new object for the requested interface. The map is shared by threads and guarded
 * by its mutex; the count needs no lock.
 */
#include "platform/com/Runtime.h"

#include <map>
#include <mutex>

namespace {
struct ThreadState {
    int initCount = 0;
    // Means something only while initCount is above zero; the next first initialisation overwrites
    // it.
    DWORD model = COINIT_MULTITHREADED;
};
ThreadState& This() {
    thread_local ThreadState state;
    return state;
}

struct Registry {
    std::mutex lock;
    std::map<CLSID, com::ClassFactory> factories;
};
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}
}  // namespace

HRESULT CoInitializeEx(void* /*reserved*/, DWORD flags) {
    ThreadState& state = This();
    const DWORD model = flags & COINIT_APARTMENTTHREADED;
    if (state.initCount > 0 && state.model != model)
        return RPC_E_CHANGED_MODE;
    state.model = model;
    return state.initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    ThreadState& state = This();
    // A surplus call is ignored, so the count never goes negative.
    if (state.initCount > 0)
        --state.initCount;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD /*context*/, REFIID iid,
                         void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (This().initCount == 0)
        return CO_E_NOTINITIALIZED;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    // The factory is copied out and run after the lock is released: the mutex is not recursive, so
    // a factory that creates or registers another class would otherwise deadlock.
    com::ClassFactory factory;
    {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        auto found = registry.factories.find(clsid);
        if (found == registry.factories.end())
            return REGDB_E_CLASSNOTREG;
        factory = found->second;
    }
    IUnknown* created = nullptr;
    HRESULT hr = factory(&created);
    if (FAILED(hr))
        return hr;
    if (created == nullptr)
        return E_UNEXPECTED;
    hr = created->QueryInterface(iid, object);
    // Drops the factory's reference. On success the caller keeps the one QueryInterface added; on
    // failure this release lets the object go.
    created->Release();
    return hr;
}

namespace com {
ClassFactory RegisterClass(const CLSID& clsid, ClassFactory factory) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    ClassFactory& slot = registry.factories[clsid];
    ClassFactory previous = std::move(slot);
    slot = std::move(factory);
    // An empty factory removes the entry, so putting back an empty previous one leaves the class
    // unregistered.
    if (!slot)
        registry.factories.erase(clsid);
    return previous;
}

void UnregisterClass(const CLSID& clsid) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    registry.factories.erase(clsid);
}

bool IsInitialized() {
    return This().initCount > 0;
}
}  // namespace com
