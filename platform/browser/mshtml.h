#pragma once
// The document's scripting interfaces: the document, its location, frames
// and their windows, collections, forms, inputs and elements. Each is a
// dispatch interface; Invoke reaches no member (callers use the methods).
//
// Collections take an index in the first VARIANT (VT_I4 or VT_INT) with 0
// in the second; an index past the end gives S_OK with a NULL item.

#include "platform/browser/oleidl.h"

struct IHTMLDocument2;
struct IHTMLFormElement;

struct IHTMLLocation : IDispatch {
  // The document's address; S_OK with a NULL BSTR when it has none.
  STDMETHOD(get_href)(BSTR* p) = 0;
};
HV_INTERFACE_ID(IHTMLLocation, "{163BB1E0-6E00-11CF-837A-48DC04C10000}");

struct IHTMLElementCollection : IDispatch {
  STDMETHOD(get_length)(LONG* p) = 0;
  STDMETHOD(item)(VARIANT name, VARIANT index, IDispatch** pdisp) = 0;
};
HV_INTERFACE_ID(IHTMLElementCollection, "{3050F21F-98B5-11CF-BB82-00AA00BDCE0B}");

struct IHTMLFramesCollection2 : IDispatch {
  // *pvarResult: VT_DISPATCH, the frame's window (IHTMLWindow2).
  STDMETHOD(item)(VARIANT* pvarIndex, VARIANT* pvarResult) = 0;
  STDMETHOD(get_length)(LONG* p) = 0;
};
HV_INTERFACE_ID(IHTMLFramesCollection2, "{332C4426-26CB-11D0-B483-00C04FD90119}");

struct IHTMLWindow2 : IHTMLFramesCollection2 {
  // E_ACCESSDENIED (and NULL) when the window shows a document of another
  // origin than its parent's.
  STDMETHOD(get_document)(IHTMLDocument2** p) = 0;
};
HV_INTERFACE_ID(IHTMLWindow2, "{332C4427-26CB-11D0-B483-00C04FD90119}");

struct IHTMLDocument2 : IDispatch {
  STDMETHOD(get_all)(IHTMLElementCollection** p) = 0;
  STDMETHOD(get_forms)(IHTMLElementCollection** p) = 0;
  STDMETHOD(get_location)(IHTMLLocation** p) = 0;
  STDMETHOD(get_frames)(IHTMLFramesCollection2** p) = 0;
  STDMETHOD(get_title)(BSTR* p) = 0;
  STDMETHOD(get_URL)(BSTR* p) = 0;
};
HV_INTERFACE_ID(IHTMLDocument2, "{332C4425-26CB-11D0-B483-00C04FD90119}");

struct IHTMLElement : IDispatch {
  // "value" of an input is its current value; lFlags 0. A missing or empty
  // attribute reads VT_NULL.
  STDMETHOD(setAttribute)(BSTR strAttributeName, VARIANT AttributeValue, LONG lFlags) = 0;
  STDMETHOD(getAttribute)(BSTR strAttributeName, LONG lFlags, VARIANT* AttributeValue) = 0;
  STDMETHOD(get_tagName)(BSTR* p) = 0;
  STDMETHOD(click)() = 0;
};
HV_INTERFACE_ID(IHTMLElement, "{3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}");

struct IHTMLElement2 : IDispatch {
  // The element holds the handler until it is detached or the document
  // unloads; the handler is invoked with DISPID 0.
  STDMETHOD(attachEvent)(BSTR event, IDispatch* pDisp, VARIANT_BOOL* pfResult) = 0;
  // Matches the handler by identity; S_OK when it is not attached.
  STDMETHOD(detachEvent)(BSTR event, IDispatch* pDisp) = 0;
};
HV_INTERFACE_ID(IHTMLElement2, "{3050F434-98B5-11CF-BB82-00AA00BDCE0B}");

struct IHTMLFormElement : IDispatch {
  // The attributes as written; a NULL BSTR when missing.
  STDMETHOD(get_action)(BSTR* p) = 0;
  STDMETHOD(get_method)(BSTR* p) = 0;
  STDMETHOD(get_name)(BSTR* p) = 0;
  // Sends the form; its onsubmit handlers do not run.
  STDMETHOD(submit)() = 0;
  STDMETHOD(get_length)(LONG* p) = 0;
  STDMETHOD(item)(VARIANT name, VARIANT index, IDispatch** pdisp) = 0;
};
HV_INTERFACE_ID(IHTMLFormElement, "{3050F1F7-98B5-11CF-BB82-00AA00BDCE0B}");

struct IHTMLInputElement : IDispatch {
  // Lower case ("text" for a missing, empty or unknown type).
  STDMETHOD(get_type)(BSTR* p) = 0;
  STDMETHOD(get_value)(BSTR* p) = 0;
  STDMETHOD(get_name)(BSTR* p) = 0;
  // S_OK with NULL for an input outside any form.
  STDMETHOD(get_form)(IHTMLFormElement** p) = 0;
};
HV_INTERFACE_ID(IHTMLInputElement, "{3050F5D2-98B5-11CF-BB82-00AA00BDCE0B}");
