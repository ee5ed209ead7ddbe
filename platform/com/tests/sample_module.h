#pragma once
// A sample module for the component layer's tests: its module object, two
// classes in its object map and its type library, as a module of the system
// would declare them.

#include "platform/com/atlcom.h"

namespace sample {

inline constexpr GUID LIBID_SampleLib = platform::com::GuidFromText("{6A1D0F52-8C3B-4E7A-9F21-3B5C7D9E0A14}");
inline constexpr CLSID CLSID_Gadget = platform::com::GuidFromText("{0B7E2C91-5D4A-4F38-A6E2-91C3D5F7B820}");
inline constexpr CLSID CLSID_Widget = platform::com::GuidFromText("{2C9F4E13-7A6B-4D50-B8F4-13E5F7A9D042}");
// A class the object map does not have.
inline constexpr CLSID CLSID_Missing = platform::com::GuidFromText("{9E0A1B2C-3D4E-4F50-8172-93A4B5C6D7E8}");

}  // namespace sample

// The gadget's dual interface.
struct IGadget : IDispatch {
  STDMETHOD(Ping)(LONG* count) = 0;
};
HV_INTERFACE_ID(IGadget, "{5F3A9C21-0E7B-4D64-93A8-C1E2F3A4B5D6}");

// An interface of the gadget outside the type library.
struct IGadgetPart : IUnknown {
  STDMETHOD(Touch)() = 0;
};
HV_INTERFACE_ID(IGadgetPart, "{7D5B1E43-2A9C-4F86-B5CA-E3F4A5B6C7D8}");

// An interface nobody answers.
struct INobody : IUnknown {};
HV_INTERFACE_ID(INobody, "{8E6C2F54-3BAD-4097-86DB-F4A5B6C7D8E9}");

namespace sample {

class CSampleModule : public CAtlDllModuleT<CSampleModule> {
 public:
  DECLARE_LIBID(LIBID_SampleLib)
};

// The test program's own module object.
extern CSampleModule g_module;

// Gadgets alive now, and FinalRelease calls so far.
inline int g_liveGadgets = 0;
inline int g_gadgetFinalReleases = 0;
// The next FinalConstruct fails with this when it is a failure.
inline HRESULT g_gadgetConstructResult = S_OK;

class CGadget : public CComObjectRootEx<CComSingleThreadModel>,
                public CComCoClass<CGadget, &CLSID_Gadget>,
                public IObjectWithSiteImpl<CGadget>,
                public IDispatchImpl<IGadget, &IID_IGadget, &LIBID_SampleLib, 1, 0>,
                public IGadgetPart,
                public IProvideClassInfoImpl<&CLSID_Gadget, &LIBID_SampleLib> {
 public:
  DECLARE_CLASS_REGISTRATION("Sample.Gadget.1", "Sample.Gadget", "Gadget Object")

  BEGIN_COM_MAP(CGadget)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IGadget)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IGadgetPart)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()

  CGadget() { ++g_liveGadgets; }
  ~CGadget() override { --g_liveGadgets; }

  HRESULT FinalConstruct() { return g_gadgetConstructResult; }
  void FinalRelease() { ++g_gadgetFinalReleases; }

  STDMETHODIMP Ping(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = m_dwRef;
    return S_OK;
  }
  STDMETHODIMP Touch() override { return S_OK; }
};

// A class that registers nothing of its own.
class CWidget : public CComObjectRootEx<CComSingleThreadModel>,
                public CComCoClass<CWidget, &CLSID_Widget>,
                public IGadgetPart {
 public:
  DECLARE_NO_REGISTRY()
  BEGIN_COM_MAP(CWidget)
    COM_INTERFACE_ENTRY(IGadgetPart)
  END_COM_MAP()
  STDMETHODIMP Touch() override { return S_OK; }
};

// The module's type library as resource data (TYPELIB 1 of this program).
void RegisterSampleTypeLibrary();

}  // namespace sample

OBJECT_ENTRY_AUTO(sample::CLSID_Gadget, sample::CGadget)
