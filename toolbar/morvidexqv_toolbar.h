#pragma once
// The toolbar band of a browser window: the browser creates it, gives it
// its band site, places its toolbar window in the toolbar area and shows or
// hides it. It owns the reflection window and, through it, the toolbar.

#include "platform/browser/exdisp.h"
#include "platform/browser/shlobj.h"
#include "platform/com/atlbase.h"
#include "platform/com/atlcom.h"
#include "resources/haldoverine_ids.h"
#include "toolbar/morvidextb_reflectionwnd.h"

class MorvidexQV_ToolBar : public CComObjectRootEx<CComSingleThreadModel>,
                           public CComCoClass<MorvidexQV_ToolBar, &CLSID_MorvidexQV_ToolBar>,
                           public IDeskBand,
                           public IObjectWithSite,
                           public IDispatchImpl<IMorvidexQV_ToolBar, &IID_IMorvidexQV_ToolBar, &LIBID_HALDOVERINELib, 1,
                                                0>,
                           public IProvideClassInfoImpl<&CLSID_MorvidexQV_ToolBar, &LIBID_HALDOVERINELib, 1, 0> {
 public:
  MorvidexQV_ToolBar();
  virtual ~MorvidexQV_ToolBar();

  DECLARE_CLASS_REGISTRATION("HALDOVERINE.ToolBar.1", "HALDOVERINE.ToolBar", "MorvidexQV_ToolBar Object")

  BEGIN_COM_MAP(MorvidexQV_ToolBar)
    COM_INTERFACE_ENTRY(IDeskBand)
    COM_INTERFACE_ENTRY(IDockingWindow)
    COM_INTERFACE_ENTRY(IOleWindow)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IMorvidexQV_ToolBar)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()

  // IOleWindow
  STDMETHOD(GetWindow)(HWND* phwnd) override;
  STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode) override;
  // IDockingWindow
  STDMETHOD(ShowDW)(BOOL fShow) override;
  STDMETHOD(CloseDW)(DWORD dwReserved) override;
  STDMETHOD(ResizeBorderDW)(LPCRECT prcBorder, IUnknown* punkToolbarSite, BOOL fReserved) override;
  // IDeskBand
  STDMETHOD(GetBandInfo)(DWORD dwBandID, DWORD dwViewMode, DESKBANDINFO* pdbi) override;
  // IObjectWithSite
  STDMETHOD(SetSite)(IUnknown* pUnkSite) override;
  STDMETHOD(GetSite)(REFIID riid, void** ppvSite) override;

  DWORD m_dwBandId;
  DWORD m_dwViewMode;
  BOOL m_bShown;
  BOOL m_bContextHelp;
  HWND m_hWndSite;
  CMorvidexTB_ReflectionWnd m_wndReflection;
  IInputObjectSite* m_pInputObjectSite;

 private:
  // The reflection window (and with it the toolbar) under m_hWndSite:
  // made on the first call, moved under a new site window afterwards.
  bool PlaceWindows();
};
