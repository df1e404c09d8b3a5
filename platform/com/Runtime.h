#pragma once
// COM start-up per thread and instance creation over a class registry.

#include <functional>

#include "platform/com/Unknown.h"

enum COINIT : DWORD { COINIT_MULTITHREADED = 0x0, COINIT_APARTMENTTHREADED = 0x2 };
enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
};

// S_OK the first time on a thread, S_FALSE when already initialised in the same model,
// RPC_E_CHANGED_MODE when already initialised in the other one.
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();

// Fails with CO_E_NOTINITIALIZED before CoInitializeEx on this thread, CLASS_E_NOAGGREGATION
// with an outer object, REGDB_E_CLASSNOTREG for a class nobody registered and
// E_NOINTERFACE when the object does not answer `iid`.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

namespace com {
// Makes a new object with one reference, or answers a failure code.
using ClassFactory = std::function<HRESULT(IUnknown** created)>;

// Registers (or replaces) the factory of a class; answers the one it replaced, so a test
// that installs a fake can put the real class back.
ClassFactory RegisterClass(const CLSID& clsid, ClassFactory factory);
void UnregisterClass(const CLSID& clsid);
bool IsInitialized();
}  // namespace com
