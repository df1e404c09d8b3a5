#pragma once
// Run-time class information and dynamic creation. Every class that declares it has
// one CRuntimeClass, constant-initialised, naming the class and its base.

#include "platform/com/WinTypes.h"

class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    CObject* (*m_pfnCreateObject)();  // nullptr: the class cannot be created from here
    const CRuntimeClass* (*m_pfnGetBaseClass)();

    // A new object of the class (the caller owns it), or nullptr when the class has no
    // dynamic creation.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    const CRuntimeClass* GetBaseClass() const {
        return m_pfnGetBaseClass ? m_pfnGetBaseClass() : nullptr;
    }
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)               \
  public:                                         \
    static const CRuntimeClass class##class_name; \
    static const CRuntimeClass* GetThisClass();   \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, create)    \
    constinit const CRuntimeClass class_name::class##class_name = {        \
        #class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, create, \
        &base_class_name::GetThisClass};                                   \
    const CRuntimeClass* class_name::GetThisClass() {                      \
        return &class_name::class##class_name;                             \
    }                                                                      \
    const CRuntimeClass* class_name::GetRuntimeClass() const {             \
        return &class_name::class##class_name;                             \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                        \
    CObject* class_name::CreateObject() {                                       \
        return new class_name; /* NOLINT(bugprone-macro-parentheses): a type */ \
    }                                                                           \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, &class_name::CreateObject)

class CObject {
  public:
    static const CRuntimeClass classCObject;
    static const CRuntimeClass* GetThisClass();
    virtual const CRuntimeClass* GetRuntimeClass() const;

    virtual ~CObject() = default;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;

  protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};
