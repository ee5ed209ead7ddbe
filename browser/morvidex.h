#pragma once
// The browser helper: one per browser window. It hears the browser's
// events, processes every page that has loaded (its login forms become
// candidates), records and recalls logins on command, and stands in for
// the document's UI handler.

#include "browser/candidate_form.h"
#include "browser/form_command_values.h"
#include "platform/browser/exdisp.h"
#include "platform/browser/mshtml.h"
#include "platform/browser/oleidl.h"
#include "platform/com/atlbase.h"
#include "platform/com/atlcom.h"
#include "resources/haldoverine_ids.h"

class CHtmlEventHandler;

constexpr int kCandidateSlotCount = 50;

class Cmorvidex : public CComObjectRootEx<CComSingleThreadModel>,
                  public CComCoClass<Cmorvidex, &CLSID_morvidex>,
                  public IObjectWithSiteImpl<Cmorvidex>,
                  public IDispatchImpl<Imorvidex, &IID_Imorvidex, &LIBID_HALDOVERINELib, 1, 0>,
                  public IDocHostUIHandler,
                  public IOleCommandTarget,
                  public IProvideClassInfoImpl<&CLSID_morvidex, &LIBID_HALDOVERINELib, 1, 0> {
 public:
  Cmorvidex();
  virtual ~Cmorvidex();

  DECLARE_CLASS_REGISTRATION("HALDOVERINE.morvidex.1", "HALDOVERINE.morvidex", "Cmorvidex Object")

  BEGIN_COM_MAP(Cmorvidex)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(Imorvidex)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IDocHostUIHandler)
    COM_INTERFACE_ENTRY(IOleCommandTarget)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()

  // --- site and browser events ---
  STDMETHOD(SetSite)(IUnknown* pUnkSite) override;
  HRESULT ConnectBrowserEvents(int unadvise);
  // The DWebBrowserEvents2 sink.
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // --- candidate slots and form scanning ---
  HRESULT FindFreeCandidate(int* index);
  HRESULT GetFreeCandidate(int* index);
  void ResetCandidate(int index);
  void CountValidForms(int* count);
  HRESULT ScanDocumentForms(int frameIndex, int formCount, IHTMLElementCollection* forms, bool* found, int forced);
  HRESULT EvaluateFormCandidate(int frameIndex, int formIndex, IHTMLFormElement* form, bool* found, int forced);
  HRESULT GetFormElement(int elementIndex, IHTMLFormElement* form, IHTMLElement** element);

  // --- page processing ---
  HRESULT HandleHtmlPage(int forced);
  HRESULT OnFormSubmit(int nParam, VARIANT* pResult);

  // --- record and recall ---
  // The arguments take the values of form_command_values.h.
  HRESULT DoFormCommand(int nCommand, int nQuiet, int nTrigger);

  // --- keyboard shortcuts ---
  HRESULT InstallKeyboardHook();

  // --- the document's UI handler ---
  STDMETHOD(ShowContextMenu)(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved, IDispatch* pdispReserved) override;
  STDMETHOD(GetHostInfo)(DOCHOSTUIINFO* pInfo) override;
  STDMETHOD(ShowUI)(DWORD dwID, IOleInPlaceActiveObject* pActiveObject, IOleCommandTarget* pCommandTarget,
                    IOleInPlaceFrame* pFrame, IOleInPlaceUIWindow* pDoc) override;
  STDMETHOD(HideUI)() override;
  STDMETHOD(UpdateUI)() override;
  STDMETHOD(EnableModeless)(BOOL fEnable) override;
  STDMETHOD(OnDocWindowActivate)(BOOL fActivate) override;
  STDMETHOD(OnFrameWindowActivate)(BOOL fActivate) override;
  STDMETHOD(ResizeBorder)(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fRameWindow) override;
  STDMETHOD(TranslateAccelerator)(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID) override;
  STDMETHOD(GetOptionKeyPath)(LPOLESTR* pchKey, DWORD dw) override;
  STDMETHOD(GetDropTarget)(IDropTarget* pDropTarget, IDropTarget** ppDropTarget) override;
  STDMETHOD(GetExternal)(IDispatch** ppDispatch) override;
  STDMETHOD(TranslateUrl)(DWORD dwTranslate, LPWSTR pchURLIn, LPWSTR* ppchURLOut) override;
  STDMETHOD(FilterDataObject)(IDataObject* pDO, IDataObject** ppDORet) override;
  STDMETHOD(QueryStatus)(const GUID* pguidCmdGroup, ULONG cCmds, OLECMD prgCmds[], OLECMDTEXT* pCmdText) override;
  STDMETHOD(Exec)(const GUID* pguidCmdGroup, DWORD nCmdID, DWORD nCmdexecopt, VARIANT* pvaIn,
                  VARIANT* pvaOut) override;

  // The state the browser's events, page processing and the command share;
  // every call arrives on the window's thread.
  DWORD m_dwBrowserCookie;
  IDispatch* m_pTopFrameDisp;  // no reference held
  HWND m_hWndBrowser;
  int m_nLogonFlag;
  CComPtr<IWebBrowser2> m_spWebBrowser2;
  CComPtr<IDocHostUIHandler> m_spDefaultDocHostUIHandler;
  CComPtr<IOleCommandTarget> m_spDefaultOleCommandTarget;
  CCandidateForm m_Candidates[kCandidateSlotCount];
  char m_szPageUrl[2800];
  CHtmlEventHandler* m_pSubmitHandler;  // no reference held
  int m_bJustRecalled;
  // The handler whose form is being submitted, while it runs.
  CHtmlEventHandler* m_pSubmittingHandler;

 private:
  // Quit and WindowClosing: no more events, out of the table.
  void TearDown();
};

// The host program is the desktop's explorer.exe: the toolbar band is hidden
// there. The module notes it when it loads.
extern BYTE g_bHostIsExplorer;
