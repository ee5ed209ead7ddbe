#pragma once
// The browser object's interface and the events it fires.

#include "platform/browser/oleidl.h"

struct IWebBrowser2 : IDispatch {
  // The document shown, NULL when there is none; a document that is not
  // HTML does not answer IHTMLDocument2.
  STDMETHOD(get_Document)(IDispatch** ppDisp) = 0;
  // The top-level window.
  STDMETHOD(get_HWND)(LONG_PTR* pHWND) = 0;
  // "HTML Document" for an HTML page, else a description of the content.
  STDMETHOD(get_Type)(BSTR* Type) = 0;
  STDMETHOD(get_LocationURL)(BSTR* LocationURL) = 0;
  // Queued: the page loads after the calling method has returned.
  STDMETHOD(Navigate)(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData, VARIANT* Headers) = 0;
  // pvaClsid: VT_BSTR, the band's class as braced text; pvarShow: VT_BOOL,
  // any nonzero value shows it; pvarSize unused.
  STDMETHOD(ShowBrowserBar)(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT* pvarSize) = 0;
};
HV_INTERFACE_ID(IWebBrowser2, "{D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}");

// The event interface; its sinks are called through IDispatch::Invoke.
inline constexpr IID DIID_DWebBrowserEvents2 = platform::com::GuidFromText("{34A715A0-6587-11D0-924A-0020AFC7AC4D}");
// The service that gives the browser of a site.
inline constexpr GUID SID_SWebBrowserApp = platform::com::GuidFromText("{0002DF05-0000-0000-C000-000000000046}");

// Events, with their arguments in natural order (rgvarg holds them last
// first).
constexpr DISPID DISPID_QUIT = 103;                // ()
constexpr DISPID DISPID_DOWNLOADCOMPLETE = 104;    // ()
constexpr DISPID DISPID_DOWNLOADBEGIN = 106;       // ()
constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;     // (pDisp, URL*, Flags*, Target*, PostData*, Headers*, Cancel*)
constexpr DISPID DISPID_NEWWINDOW2 = 251;          // (ppDisp*, Cancel*)
constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;   // (pDisp, URL*)
constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;    // (pDisp, URL*)
constexpr DISPID DISPID_WINDOWCLOSING = 263;       // (IsChildWindow, Cancel*)
constexpr DISPID DISPID_NAVIGATEERROR = 271;       // (pDisp, URL*, Frame*, StatusCode*, Cancel*)
