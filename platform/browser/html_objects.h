#pragma once
// The COM objects of the document model: one object per model object (the
// document, its location, collections, frames and their windows, elements),
// the same one every time it is asked for, each answering the interfaces of
// what it stands for. An object keeps its document alive; the model
// forgets nothing while its objects are held.

#include <map>
#include <memory>

#include "platform/browser/call_switches.h"
#include "platform/browser/html_document.h"
#include "platform/browser/mshtml.h"
#include "platform/com/com_object.h"

namespace platform::browser {

// Calls of the browser's own objects that tests can make fail or answer
// NULL (the document model's calls have their switches in call_switches.h).
enum class BrowserCall {
  GetDocument,    // IWebBrowser2::get_Document
  GetHWND,        // IWebBrowser2::get_HWND
  GetType,        // IWebBrowser2::get_Type
  Advise,         // the events' connection point (Fail only)
  SetUIHandler,   // ICustomDoc::SetUIHandler (Fail only)
  GetClientSite,  // IOleObject::GetClientSite
  CustomDoc,      // a document that does not answer ICustomDoc (Fail only)
};

// What the document objects of one browser window share with it: the
// client site they report, and the browser's call switches. The browser
// empties it when it goes.
struct DocumentLink {
  CComPtr<IOleClientSite> clientSite;
  std::map<BrowserCall, Outcome> outcomes;

  Outcome OutcomeOf(BrowserCall call) const {
    auto it = outcomes.find(call);
    return it == outcomes.end() ? Outcome::Normal : it->second;
  }
};
using DocumentLinkPtr = std::shared_ptr<DocumentLink>;

// The object of a document: IDispatch, IOleObject, ICustomDoc, and
// IHTMLDocument2 when it is HTML. link may be null (a document shown by no
// browser).
CComPtr<IDispatch> DocumentObject(const std::shared_ptr<Document>& document, const DocumentLinkPtr& link);
// The object of an element (IHTMLElement, IHTMLElement2, and
// IHTMLFormElement or IHTMLInputElement as it is one).
CComPtr<IDispatch> ElementObject(Element& element, const DocumentLinkPtr& link);

// The UI handler the document was given (not AddRef'd), or null.
IDocHostUIHandler* CustomUIHandler(const Document& document);
// The document unloads: it lets its UI handler go.
void ReleaseCustomUIHandler(const Document& document);

// How an index reads in a collection's item: VT_I4 or VT_INT, by
// reference too; false for anything else.
bool IndexOf(const VARIANT& v, LONG& index);

}  // namespace platform::browser
