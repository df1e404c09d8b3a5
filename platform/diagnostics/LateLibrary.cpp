/*
 * Opens a shared library on construction and looks symbols up in it. Failures are gathered as
 * text, so a caller can bind everything first and then ask once what went wrong.
 */
#include "platform/diagnostics/LateLibrary.h"

#include <dlfcn.h>

namespace diag {

// Never closed: the pointers bound from it live as long as the program.
LateLibrary::LateLibrary(const char* soname)
    : m_soname(soname), m_handle(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (m_handle == nullptr) {
        // Reading dlerror also clears it, so the reason is kept for WhyNot.
        const char* reason = ::dlerror();
        m_loadError = reason != nullptr ? reason : "no reason given";
    }
}

void* LateLibrary::Find(const char* name) {
    if (m_handle == nullptr)
        return nullptr;
    void* address = ::dlsym(m_handle, name);
    if (address == nullptr)
        m_missing += (m_missing.empty() ? "" : ", ") + std::string(name);
    return address;
}

std::string LateLibrary::WhyNot() const {
    if (m_handle == nullptr)
        return m_soname + " could not be loaded: " + m_loadError;
    if (!m_missing.empty())
        return m_soname + " lacks " + m_missing;
    return {};
}

}  // namespace diag
