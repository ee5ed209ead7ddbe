// Objects of the object library: reference counts, the interface map, class
// factories and the module's lock count.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/com/tests/sample_module.h"

namespace {

using sample::CGadget;

// A value no call leaves in an out pointer.
void* const kUntouched = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5A5A5A5A));

// Checks how long gadgets live, which interfaces they answer to, and how objects, class factories
// and server locks keep the module from unloading. The tests share one module object and global
// counters of live gadgets, so each test has to release what it takes. SetUp asserts that the
// counters are back at zero, which means a leak is reported by the test that follows it. Setting
// g_gadgetConstructResult makes the construction of a gadget fail with a chosen code.
class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample::g_gadgetConstructResult = S_OK;
    ASSERT_EQ(sample::g_liveGadgets, 0) << "an earlier test left a gadget behind";
    ASSERT_EQ(sample::g_module.GetLockCount(), 0) << "an earlier test left the module locked";
  }
  // Restores the result also for tests outside this fixture, which would otherwise inherit a
  // failure code.
  void TearDown() override { sample::g_gadgetConstructResult = S_OK; }

  // A gadget held once by the caller.
  static CComObject<CGadget>* NewGadget() {
    CComObject<CGadget>* gadget = nullptr;
    EXPECT_EQ(CComObject<CGadget>::CreateInstance(&gadget), S_OK);
    // CreateInstance leaves the count at zero. This makes it one, which the caller must release.
    gadget->AddRef();
    return gadget;
  }
};

TEST_F(ObjectTest, AnObjectGoesAtItsLastReleaseAndNotBefore) {
  CComObject<CGadget>* gadget = nullptr;
  ASSERT_EQ(CComObject<CGadget>::CreateInstance(&gadget), S_OK);
  EXPECT_EQ(gadget->m_dwRef, 0);
  EXPECT_EQ(gadget->AddRef(), 1u);
  IGadgetPart* part = nullptr;
  // The count belongs to the object and not to the interface: the query raises it to 2, the
  // release through gadget lowers it to 1, and the release through part ends the object.
  ASSERT_EQ(gadget->QueryInterface(IID_IGadgetPart, reinterpret_cast<void**>(&part)), S_OK);
  EXPECT_EQ(gadget->m_dwRef, 2);
  EXPECT_EQ(gadget->Release(), 1u);
  EXPECT_EQ(sample::g_liveGadgets, 1);
  // The counter runs on across tests, so the difference is checked and not the value.
  const int finalReleases = sample::g_gadgetFinalReleases;
  EXPECT_EQ(part->Release(), 0u);
  EXPECT_EQ(sample::g_liveGadgets, 0);
  EXPECT_EQ(sample::g_gadgetFinalReleases, finalReleases + 1);
}

TEST_F(ObjectTest, AFailingFinalConstructLeavesNoObjectAndNoLock) {
  sample::g_gadgetConstructResult = E_OUTOFMEMORY;
  CComObject<CGadget>* gadget = reinterpret_cast<CComObject<CGadget>*>(kUntouched);
  EXPECT_EQ(CComObject<CGadget>::CreateInstance(&gadget), E_OUTOFMEMORY);
  EXPECT_EQ(gadget, nullptr);
  EXPECT_EQ(sample::g_liveGadgets, 0);
  // A failed construction must take back its lock too, or the module could not be unloaded again.
  EXPECT_EQ(sample::g_module.GetLockCount(), 0);
}

// Every interface of the map answers, each leads back to the one IUnknown,
// and what it does not have gives E_NOINTERFACE with a null out pointer.
TEST_F(ObjectTest, QueryInterfaceFollowsTheRules) {
  CComObject<CGadget>* gadget = NewGadget();
  IUnknown* identity = nullptr;
  ASSERT_EQ(gadget->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);

  const IID* const answered[] = {&IID_IUnknown, &IID_IObjectWithSite, &IID_IGadget, &IID_IDispatch, &IID_IGadgetPart,
                                 &IID_IProvideClassInfo};
  for (const IID* iid : answered) {
    SCOPED_TRACE(platform::com::GuidToString(*iid));
    void* pv = kUntouched;
    ASSERT_EQ(gadget->QueryInterface(*iid, &pv), S_OK);
    ASSERT_NE(pv, nullptr);
    // COM interfaces begin with the methods of IUnknown, so the untyped pointer can be used as one
    // whichever interface was asked for.
    auto* itf = static_cast<IUnknown*>(pv);
    // Reflexive, and every interface reaches every other.
    for (const IID* other : answered) {
      void* again = nullptr;
      // With six interfaces in the list, the two loops make 36 queries, including each interface
      // for itself.
      EXPECT_EQ(itf->QueryInterface(*other, &again), S_OK);
      if (again != nullptr) static_cast<IUnknown*>(again)->Release();
    }
    IUnknown* unknown = nullptr;
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // Comparing IUnknown pointers is how COM tells whether two interfaces belong to one object.
    // Pointers to other interfaces of the same object may differ.
    EXPECT_EQ(unknown, identity);
    unknown->Release();
    itf->Release();
  }

  const IID* const refused[] = {&IID_INobody, &IID_IClassFactory, &IID_NULL, &IID_IConnectionPointContainer};
  for (const IID* iid : refused) {
    SCOPED_TRACE(platform::com::GuidToString(*iid));
    void* pv = kUntouched;
    EXPECT_EQ(gadget->QueryInterface(*iid, &pv), E_NOINTERFACE);
    EXPECT_EQ(pv, nullptr);
  }
  EXPECT_EQ(gadget->QueryInterface(IID_IGadget, nullptr), E_POINTER);

  identity->Release();
  // A result of zero also proves that the loops gave back every reference they took.
  EXPECT_EQ(gadget->Release(), 0u);
  EXPECT_EQ(sample::g_liveGadgets, 0);
}

TEST_F(ObjectTest, TheDispatchEntryIsTheDualInterface) {
  CComObject<CGadget>* gadget = NewGadget();
  IDispatch* dispatch = nullptr;
  IGadget* dual = nullptr;
  ASSERT_EQ(gadget->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  ASSERT_EQ(gadget->QueryInterface(IID_IGadget, reinterpret_cast<void**>(&dual)), S_OK);
  // The gadget offers IDispatch through its dual interface, so converting the dual pointer must
  // give the very same address.
  EXPECT_EQ(dispatch, static_cast<IDispatch*>(dual));
  dispatch->Release();
  dual->Release();
  gadget->Release();
}

TEST_F(ObjectTest, SmartPointersHoldOneReferenceEach) {
  CComObject<CGadget>* gadget = NewGadget();
  {
    CComPtr<IGadget> first(gadget);
    EXPECT_EQ(gadget->m_dwRef, 2);
    CComPtr<IGadget> second = first;
    EXPECT_EQ(gadget->m_dwRef, 3);
    // A move hands the reference over, so the count stays at 3 and the source is left empty. The
    // copy above raised it from 2 to 3.
    CComPtr<IGadget> moved = std::move(second);
    EXPECT_EQ(gadget->m_dwRef, 3);
    EXPECT_FALSE(second);

    CComQIPtr<IGadgetPart> part(static_cast<IUnknown*>(first.p));
    ASSERT_TRUE(part);
    EXPECT_EQ(gadget->m_dwRef, 4);
    // A query that fails leaves the pointer empty and takes no reference, so the count remains 4.
    CComQIPtr<INobody> nobody(static_cast<IUnknown*>(first.p));
    EXPECT_FALSE(nobody);

    EXPECT_TRUE(first.IsEqualObject(part));
    // Used as an out parameter, the pointer lets go of what it held.
    EXPECT_EQ(gadget->QueryInterface(IID_IGadgetPart, reinterpret_cast<void**>(&part)), S_OK);
    // Still 4: one reference was dropped and a new one taken. Had the old one been kept, the count
    // would be 5.
    EXPECT_EQ(gadget->m_dwRef, 4);

    IGadget* raw = nullptr;
    EXPECT_EQ(first.CopyTo(&raw), S_OK);
    EXPECT_EQ(gadget->m_dwRef, 5);
    raw->Release();
  }
  EXPECT_EQ(gadget->m_dwRef, 1);
  CComObject<CGadget>* other = NewGadget();
  CComPtr<IGadget> a(gadget);
  EXPECT_FALSE(a.IsEqualObject(static_cast<IGadgetPart*>(other)));
  // Left to the end of the function, this reference would keep the gadget alive past the check for
  // live gadgets below.
  a.Release();
  other->Release();
  gadget->Release();
  EXPECT_EQ(sample::g_liveGadgets, 0);
}

// The module stays locked while any of its objects lives, while anyone
// outside holds one of its class factories, and while LockServer says so.
TEST_F(ObjectTest, DllCanUnloadNowFollowsObjectsFactoriesAndLocks) {
  EXPECT_EQ(sample::g_module.DllCanUnloadNow(), S_OK);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(sample::g_module.DllGetClassObject(sample::CLSID_Gadget, IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(sample::g_module.DllCanUnloadNow(), S_FALSE);

  IGadget* gadget = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IGadget, reinterpret_cast<void**>(&gadget)), S_OK);
  // This lock belongs to the module and not to the factory pointer, so it outlasts the release of
  // the factory on the next line.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(sample::g_module.DllCanUnloadNow(), S_FALSE) << "the gadget and the server lock remain";

  gadget->Release();
  EXPECT_EQ(sample::g_module.DllCanUnloadNow(), S_FALSE) << "the server lock remains";

  ASSERT_EQ(sample::g_module.DllGetClassObject(sample::CLSID_Gadget, IID_IUnknown,
                                               reinterpret_cast<void**>(&factory)),
            S_OK);
  IClassFactory* again = nullptr;
  ASSERT_EQ(factory->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&again)), S_OK);
  // The lock is undone through a factory obtained anew, which works because the count is kept for
  // the module as a whole.
  EXPECT_EQ(again->LockServer(FALSE), S_OK);
  again->Release();
  EXPECT_EQ(sample::g_module.DllCanUnloadNow(), S_FALSE) << "the factory is still held";
  factory->Release();
  EXPECT_EQ(sample::g_module.DllCanUnloadNow(), S_OK);
}

TEST_F(ObjectTest, ALeakedObjectKeepsTheModuleLocked) {
  CComObject<CGadget>* gadget = NewGadget();
  gadget->AddRef();  // one too many
  gadget->Release();
  EXPECT_EQ(sample::g_module.DllCanUnloadNow(), S_FALSE);
  gadget->Release();
  EXPECT_EQ(sample::g_module.DllCanUnloadNow(), S_OK);
}

// The gadget's entry is written in a header that several files include.
TEST_F(ObjectTest, TheObjectMapHoldsEachClassOnce) {
  std::vector<CLSID> classes;
  // The map is a linked list that ends in null. Each entry points to its class identifier, which
  // is copied here.
  for (auto* e = platform::com::detail::g_objectMap; e != nullptr; e = e->next) classes.push_back(*e->clsid);
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(std::count(classes.begin(), classes.end(), sample::CLSID_Gadget), 1);
  EXPECT_EQ(std::count(classes.begin(), classes.end(), sample::CLSID_Widget), 1);
}

TEST_F(ObjectTest, ClassObjectsAndTheirFailures) {
  void* pv = kUntouched;
  EXPECT_EQ(sample::g_module.DllGetClassObject(sample::CLSID_Missing, IID_IClassFactory, &pv),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(pv, nullptr);
  pv = kUntouched;
  EXPECT_EQ(sample::g_module.DllGetClassObject(sample::CLSID_Gadget, IID_INobody, &pv), E_NOINTERFACE);
  EXPECT_EQ(pv, nullptr);
  // Neither refused request may leave a reference to a factory behind, or the module would still
  // count as in use.
  EXPECT_EQ(sample::g_module.DllCanUnloadNow(), S_OK);

  // Both factory pointers release themselves at the end of the test, before the next SetUp checks
  // the lock count.
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(sample::g_module.DllGetClassObject(sample::CLSID_Gadget, IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory)),
            S_OK);
  CComPtr<IClassFactory> same;
  ASSERT_EQ(sample::g_module.DllGetClassObject(sample::CLSID_Gadget, IID_IClassFactory,
                                               reinterpret_cast<void**>(&same)),
            S_OK);
  EXPECT_EQ(factory.p, same.p) << "one class factory per class";

  // An outer object is refused; so is an interface the class lacks, and the
  // object made for it goes again.
  CComObject<CGadget>* outer = NewGadget();
  pv = kUntouched;
  EXPECT_EQ(factory->CreateInstance(outer->GetUnknown(), IID_IUnknown, &pv), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(pv, nullptr);
  outer->Release();
  pv = kUntouched;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_INobody, &pv), E_NOINTERFACE);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(sample::g_liveGadgets, 0);

  // From here on construction itself fails, and the factory must pass that code on unchanged
  // instead of reporting a missing interface.
  sample::g_gadgetConstructResult = E_UNEXPECTED;
  pv = kUntouched;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IGadget, &pv), E_UNEXPECTED);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(sample::g_liveGadgets, 0);
}

}  // namespace
