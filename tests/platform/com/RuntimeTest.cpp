// CoInitializeEx per thread and model, and CoCreateInstance over the class registry.

#include <thread>

#include <gtest/gtest.h>

#include "platform/ado/Ado.h"
#include "platform/com/Runtime.h"

namespace {

class Thing final : public com::Object<IDispatch> {
  public:
    static HRESULT Create(IUnknown** created) {
        ++made;
        *created = new Thing();
        return S_OK;
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        // It answers to IID_Connection without being a Connection, so that a creation asking for
        // that interface succeeds. The test holds the result only as an IUnknown.
        return AnswerQuery(iid, object, {IID_IDispatch, IID_Connection});
    }
    static inline int made = 0;

  private:
    Thing() = default;
};

constexpr CLSID kUnknownClass = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr DWORD kContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;

TEST(RuntimeTest, InitialisesPerThreadAndModel) {
    // A new thread starts uninitialised, whatever the test runner's own thread has done.
    std::thread([] {
        EXPECT_FALSE(com::IsInitialized());
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // S_FALSE is a success too and must be balanced by its own CoUninitialize; the refused
        // change of model below must not be.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        std::thread([] {
            // Another thread starts uninitialised and may pick the other model.
            EXPECT_FALSE(com::IsInitialized());
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
            CoUninitialize();
        }).join();
        CoUninitialize();
        EXPECT_TRUE(com::IsInitialized());  // one of the two calls is still open
        CoUninitialize();
        EXPECT_FALSE(com::IsInitialized());
        CoUninitialize();  // one too many does no harm
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    }).join();
}

TEST(RuntimeTest, EachFailureOfCreationHasItsOwnCode) {
    std::thread([] {
        // A pointer that is not null shows that a failed creation overwrites it with null.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(CLSID_Connection, nullptr, kContext, IID_Connection, &object),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, kContext, IID_IUnknown, &object),
                  REGDB_E_CLASSNOTREG);
        EXPECT_EQ(CoCreateInstance(CLSID_Connection, nullptr, kContext, IID_Recordset, &object),
                  E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
        // Aggregation is asked for by passing an outer object, so a real one is made first.
        IUnknown* outer = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_Recordset, nullptr, kContext, IID_IUnknown,
                                   reinterpret_cast<void**>(&outer)),
                  S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_Connection, outer, kContext, IID_Connection, &object),
                  CLASS_E_NOAGGREGATION);
        EXPECT_EQ(CoCreateInstance(CLSID_Connection, nullptr, kContext, IID_Connection, nullptr),
                  E_POINTER);
        outer->Release();
        CoUninitialize();
    }).join();
}

TEST(RuntimeTest, AReplacementClassServesUntilTheOriginalIsBack) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // Registering hands back the factory that was there before, which is kept to restore the class
    // later.
    const com::ClassFactory original = com::RegisterClass(CLSID_Connection, &Thing::Create);
    ASSERT_TRUE(original);
    Thing::made = 0;
    IUnknown* made = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Connection, nullptr, kContext, IID_Connection,
                               reinterpret_cast<void**>(&made)),
              S_OK);
    EXPECT_EQ(Thing::made, 1);
    made->Release();

    com::RegisterClass(CLSID_Connection, original);
    Connection* real = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Connection, nullptr, kContext, IID_Connection,
                               reinterpret_cast<void**>(&real)),
              S_OK);
    // The count has not moved, so the second object did not come from Thing.
    EXPECT_EQ(Thing::made, 1);
    // -1 is not the closed state, so the comparison passes only if get_State writes the value.
    LONG state = -1;
    EXPECT_EQ(real->get_State(&state), S_OK);  // the component's own object again
    EXPECT_EQ(state, adStateClosed);
    real->Release();

    // Registering the component again changes nothing.
    ado::RegisterClasses();
    ado::RegisterClasses();
    ASSERT_EQ(CoCreateInstance(CLSID_Recordset, nullptr, kContext, IID_Recordset,
                               reinterpret_cast<void**>(&made)),
              S_OK);
    made->Release();

    // With no factory left, creation fails as it does for an unknown class; the original is
    // registered again straight after, for the tests that follow.
    com::UnregisterClass(CLSID_Connection);
    EXPECT_EQ(CoCreateInstance(CLSID_Connection, nullptr, kContext, IID_Connection,
                               reinterpret_cast<void**>(&made)),
              REGDB_E_CLASSNOTREG);
    com::RegisterClass(CLSID_Connection, original);
    CoUninitialize();
}

TEST(RuntimeTest, QueryInterfaceAnswersTheIdsAnObjectHas) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    IUnknown* recordset = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Recordset, nullptr, kContext, IID_IUnknown,
                               reinterpret_cast<void**>(&recordset)),
              S_OK);
    void* other = nullptr;
    // The three ids must give the very same pointer. Each success adds a reference, released at
    // once, so the count is back to one after the loop.
    for (const IID& id : {IID_IUnknown, IID_IDispatch, IID_Recordset}) {
        EXPECT_EQ(recordset->QueryInterface(id, &other), S_OK) << GuidToString(id);
        EXPECT_EQ(other, recordset);
        static_cast<IUnknown*>(other)->Release();
    }
    EXPECT_EQ(recordset->QueryInterface(IID_Connection, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(recordset->QueryInterface(IID_Recordset, nullptr), E_POINTER);
    // Zero shows that neither the loop nor the two failed queries left a reference behind.
    EXPECT_EQ(recordset->Release(), 0u);
    EXPECT_EQ(GuidToString(CLSID_Connection), "{7727312D-B4AF-437B-9758-869ECE73A574}");
    CoUninitialize();
}

}  // namespace
