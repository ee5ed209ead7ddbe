#pragma once
// IUnknown, the base of every interface: QueryInterface hands out another
// interface of the same object (AddRef'd), AddRef and Release count the
// references, and the object goes away at its last Release.
//
// Interfaces are structs of pure virtual methods deriving from IUnknown, each
// given its identifier with HV_INTERFACE_ID:
//
//   struct IThing : IUnknown {
//     STDMETHOD(DoIt)(LONG n) = 0;
//   };
//   HV_INTERFACE_ID(IThing, "{...}");

#include "platform/base/win_types.h"
#include "platform/com/com_errors.h"
#include "platform/com/guid.h"

#define STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT
#define STDAPI_(type) extern "C" type

struct IUnknown {
  // The out pointer is set in every case: the interface, or nullptr with
  // E_NOINTERFACE. A null out pointer gives E_POINTER.
  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) = 0;
  STDMETHOD_(ULONG, AddRef)() = 0;
  STDMETHOD_(ULONG, Release)() = 0;

 protected:
  // Objects go away through Release, never through delete of an interface.
  virtual ~IUnknown() = default;
};
HV_INTERFACE_ID(IUnknown, "{00000000-0000-0000-C000-000000000046}");
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
  // An object of the class, asked for one of its interfaces. Aggregation
  // (an outer object) is refused with CLASS_E_NOAGGREGATION.
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  // Keeps the module loaded while TRUE locks outnumber FALSE ones.
  STDMETHOD(LockServer)(BOOL fLock) = 0;
};
HV_INTERFACE_ID(IClassFactory, "{00000001-0000-0000-C000-000000000046}");

// Counters shared between callers: the new value.
inline LONG InterlockedIncrement(LONG volatile* addend) { return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* addend) { return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST); }
