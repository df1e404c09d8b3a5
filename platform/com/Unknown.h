#pragma once
// The reference-counted object model: IUnknown, IDispatch (used only as the type of
// a dispatch pointer inside a VARIANT) and a helper base that implements the counting.

#include <atomic>
#include <initializer_list>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IUnknown() = default;
};

struct IDispatch : IUnknown {
  protected:
    ~IDispatch() = default;
};

namespace com {

// Implements IUnknown for a class whose most derived interface is `Interface`; the
// object deletes itself on the last Release. `ids` lists every interface id it answers
// besides IUnknown.
template <class Interface>
class Object : public Interface {
  public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

  protected:
    Object() = default;
    virtual ~Object() = default;

    HRESULT AnswerQuery(REFIID iid, void** object, std::initializer_list<IID> ids) {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        bool known = iid == IID_IUnknown;
        for (const IID& id : ids)
            known = known || iid == id;
        if (!known)
            return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }

  private:
    std::atomic<ULONG> m_refs{1};
};

// Owns one reference; for platform code that holds interface pointers.
template <class T>
class Ptr {
  public:
    Ptr() = default;
    explicit Ptr(T* adopted) : m_p(adopted) {}
    Ptr(const Ptr& other) : m_p(other.m_p) {
        if (m_p)
            m_p->AddRef();
    }
    Ptr(Ptr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    Ptr& operator=(Ptr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~Ptr() {
        if (m_p)
            m_p->Release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T* detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

  private:
    T* m_p = nullptr;
};

}  // namespace com
