/*
 * Presents model documents, frames, collections and elements to COM callers through the MSHTML
 * interfaces. Apart from the location, each object registers as the peer of its model object, so
 * asking again while it lives gives the same COM object. When the model object goes, model_ turns
 * null and that is what calls test before answering E_UNEXPECTED. A call typically clears its out
 * value, tests model_, asks OutcomeOf whether a failure is switched on, and then reads the model.
 * The link is handed on from each object to those reached through it.
 */
#include "platform/browser/html_objects.h"

#include <string>

namespace platform::browser {
namespace {

using platform::com::BstrToUtf8;

// The text is passed as a C string, so it ends at the first embedded NUL.
BSTR Text(const std::string& text) { return platform::com::AllocUtf8String(text.c_str()); }

// A failure switch set for a call: E_FAIL, or S_OK with the caller's out
// pointer left NULL. S_FALSE when none is set and the call goes on.
HRESULT Switched(const ModelObject& object, Call call) {
  switch (OutcomeOf(object, call)) {
    case Outcome::Fail: return E_FAIL;
    case Outcome::Null: return S_OK;
    // Verbatim lands here too, so a call that gives it a meaning has to ask OutcomeOf itself, as
    // get_type does.
    default: return S_FALSE;
  }
}

// A missing attribute is no error: the caller gets S_OK and a NULL string.
HRESULT OutText(const std::optional<std::string>& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = text ? Text(*text) : nullptr;
  return S_OK;
}

// The object standing for one model object, known to it as its peer.
template <class Model, class Base>
class Peered : public Base, public Peer {
 public:
  // Registering here is what lets ExistingPeer find this object later. The shared pointer keeps
  // the document alive for as long as a caller holds the object.
  Peered(const Model& model, std::shared_ptr<Document> document, DocumentLinkPtr link)
      : model_(&model), document_(std::move(document)), link_(std::move(link)) {
    model_->SetPeer(this);
  }
  ~Peered() override {
    // The registration is removed only if it is still this object's own, so that of another peer
    // stays. With model_ null there is no model object left to tell.
    if (model_ != nullptr && model_->GetPeer() == this) model_->SetPeer(nullptr);
  }
  void ModelObjectGone() override { model_ = nullptr; }

 protected:
  const Model* model_;
  std::shared_ptr<Document> document_;
  DocumentLinkPtr link_;
};

// Gives null both when there is no peer and when the peer is of another class. The pointer carries
// no reference of its own, so a caller that hands it out must add one.
template <class W, class Model>
W* ExistingPeer(const Model& model) {
  return dynamic_cast<W*>(model.GetPeer());
}

// The document must already be owned by a shared_ptr, or shared_from_this throws. The const is
// cast away because the objects keep a share they can write through.
std::shared_ptr<Document> SharedDocument(const Document& document) {
  return std::const_pointer_cast<Document>(document.shared_from_this());
}

// This object is not a peer: it holds the document directly and so has no model_ to test.
// HtmlDocument remembers it instead.
class HtmlLocation final : public DispatchObject<IHTMLLocation> {
 public:
  explicit HtmlLocation(std::shared_ptr<Document> document) : document_(std::move(document)) {}
  STDMETHOD(get_href)(BSTR* p) override {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    if (const HRESULT switched = Switched(*document_, Call::Href); switched != S_FALSE) return switched;
    *p = Text(document_->Url());
    return S_OK;
  }

 private:
  std::shared_ptr<Document> document_;
};

class HtmlCollection final : public Peered<ElementCollection, DispatchObject<IHTMLElementCollection>> {
 public:
  using Peered::Peered;

  STDMETHOD(get_length)(LONG* p) override {
    if (p == nullptr) return E_POINTER;
    *p = 0;
    if (model_ == nullptr) return E_UNEXPECTED;
    // A length has no null form, so a Null outcome fails just as Fail does.
    if (OutcomeOf(*model_, Call::Length) != Outcome::Normal) return E_FAIL;
    *p = static_cast<LONG>(model_->Length());
    return S_OK;
  }
  STDMETHOD(item)(VARIANT name, VARIANT index, IDispatch** pdisp) override;
};

// Item of a collection by position (name VT_I4 or VT_INT), or the first
// element whose id or name is the text (name VT_BSTR).
HRESULT CollectionItem(const ModelObject& switches, const ElementCollection& items, const VARIANT& name,
                       const DocumentLinkPtr& link, IDispatch** pdisp) {
  if (pdisp == nullptr) return E_POINTER;
  *pdisp = nullptr;
  // A Null outcome looks to the caller like a search that found nothing: S_OK and a NULL pointer.
  if (const HRESULT switched = Switched(switches, Call::Item); switched != S_FALSE) return switched;
  Element* found = nullptr;
  LONG position = 0;
  if (IndexOf(name, position)) {
    // The sign is tested before the cast, since -1 would become a huge size_t. Positions out of
    // range are not errors here: with 3 elements, both -1 and 3 end in S_OK with NULL.
    if (position >= 0) found = items.Item(static_cast<std::size_t>(position));
  } else if ((name.vt & VT_TYPEMASK) == VT_BSTR) {
    const BSTR text = (name.vt & VT_BYREF) != 0 ? *name.pbstrVal : name.bstrVal;
    const std::string wanted = BstrToUtf8(text);
    for (Element* e : items) {
      // A missing attribute compares unequal to any text, even an empty one. The comparison is
      // case-sensitive, and the first element in collection order wins, whether its id or its name
      // matched.
      if (e->GetAttribute("id") == wanted || e->GetAttribute("name") == wanted) {
        found = e;
        break;
      }
    }
  } else {
    return E_INVALIDARG;
  }
  if (found == nullptr) return S_OK;
  *pdisp = ElementObject(*found, link).Detach();
  return S_OK;
}

// The collection is passed twice, as the object whose switches apply and as the elements to
// search. The second VARIANT is ignored.
STDMETHODIMP HtmlCollection::item(VARIANT name, VARIANT, IDispatch** pdisp) {
  if (pdisp != nullptr) *pdisp = nullptr;
  if (model_ == nullptr) return E_UNEXPECTED;
  return CollectionItem(*model_, *model_, name, link_, pdisp);
}

// The document and the link are used only when a new object is made; an existing one keeps those
// it was created with.
CComPtr<IHTMLElementCollection> CollectionObject(const ElementCollection& items, const std::shared_ptr<Document>& doc,
                                                 const DocumentLinkPtr& link) {
  if (auto* existing = ExistingPeer<HtmlCollection>(items)) return existing;
  return new HtmlCollection(items, doc, link);
}

class HtmlFrames;

// A frame's window as seen from the parent document. The content document and its nested frames
// are given out only if ParentMayAccess agrees, and item and get_length are passed on to the
// frames collection of the content document.
class HtmlWindow final : public Peered<FrameWindow, DispatchObject<IHTMLWindow2>> {
 public:
  using Peered::Peered;

  STDMETHOD(get_document)(IHTMLDocument2** p) override;
  STDMETHOD(item)(VARIANT* pvarIndex, VARIANT* pvarResult) override;
  STDMETHOD(get_length)(LONG* p) override;

 protected:
  IUnknown* Find(REFIID riid) override {
    // IHTMLWindow2 derives from IHTMLFramesCollection2, but the base class is given only
    // IHTMLWindow2, so the inherited interface is answered here.
    if (riid == IID_IHTMLFramesCollection2) return static_cast<IHTMLFramesCollection2*>(this);
    return DispatchObject::Find(riid);
  }

 private:
  HRESULT Frames(CComPtr<IHTMLFramesCollection2>& frames);
};

// Hands out the windows of one document's frames by position. Unlike the element collections it
// takes no names, and it reports a bad position as an error.
class HtmlFrames final : public Peered<FramesCollection, DispatchObject<IHTMLFramesCollection2>> {
 public:
  using Peered::Peered;

  STDMETHOD(item)(VARIANT* pvarIndex, VARIANT* pvarResult) override {
    if (pvarResult == nullptr) return E_POINTER;
    // VariantInit only marks the variant empty. Whatever it held before is not released, so it is
    // treated as pure output.
    VariantInit(pvarResult);
    if (model_ == nullptr) return E_UNEXPECTED;
    LONG index = 0;
    if (pvarIndex == nullptr || !IndexOf(*pvarIndex, index)) return E_INVALIDARG;
    switch (OutcomeOf(*model_, Call::Item)) {
      case Outcome::Fail: return E_FAIL;
      case Outcome::Null:
        // The Null outcome still sets the type to VT_DISPATCH, so the caller sees success and an
        // object variant and finds out only from the NULL pointer.
        pvarResult->vt = VT_DISPATCH;
        pvarResult->pdispVal = nullptr;
        return S_OK;
      default: break;
    }
    // With 2 frames, positions 0 and 1 pass, while -1 and 2 give E_INVALIDARG.
    if (index < 0 || static_cast<std::size_t>(index) >= model_->Length()) return E_INVALIDARG;
    FrameWindow& frame = *model_->Item(static_cast<std::size_t>(index));
    // The second switch belongs to the single frame, so one frame can be made to fail while its
    // neighbours still work.
    switch (OutcomeOf(frame, Call::Window)) {
      case Outcome::Fail: return E_FAIL;
      case Outcome::Null:
        pvarResult->vt = VT_DISPATCH;
        pvarResult->pdispVal = nullptr;
        return S_OK;
      default: break;
    }
    CComPtr<IHTMLWindow2> window = ExistingPeer<HtmlWindow>(frame);
    if (!window) window = new HtmlWindow(frame, document_, link_);
    pvarResult->vt = VT_DISPATCH;
    // Detach moves the reference into the variant, and the caller releases it by clearing the
    // variant.
    pvarResult->pdispVal = window.Detach();
    return S_OK;
  }
  STDMETHOD(get_length)(LONG* p) override {
    if (p == nullptr) return E_POINTER;
    *p = 0;
    if (model_ == nullptr) return E_UNEXPECTED;
    if (OutcomeOf(*model_, Call::Length) != Outcome::Normal) return E_FAIL;
    *p = static_cast<LONG>(model_->Length());
    return S_OK;
  }
};

// HtmlDocument::get_frames and HtmlWindow::Frames both come here, so either way to a document's
// frames leads to the same object while it lives.
CComPtr<IHTMLFramesCollection2> FramesObject(const Document& document, const DocumentLinkPtr& link) {
  if (auto* existing = ExistingPeer<HtmlFrames>(document.Frames())) return existing;
  return new HtmlFrames(document.Frames(), SharedDocument(document), link);
}

// A document together with its OLE side. The client site is kept in the link and so is common to
// the objects sharing that link, while the UI handler is kept here and belongs to this document
// alone.
class HtmlDocument final
    : public Peered<Document, DispatchObject<IHTMLDocument2, IOleObject, ICustomDoc>> {
 public:
  using Peered::Peered;

  STDMETHOD(get_all)(IHTMLElementCollection** p) override { return Collection(Call::All, p); }
  STDMETHOD(get_forms)(IHTMLElementCollection** p) override { return Collection(Call::Forms, p); }
  STDMETHOD(get_location)(IHTMLLocation** p) override {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    if (model_ == nullptr) return E_UNEXPECTED;
    if (const HRESULT switched = Switched(*model_, Call::Location); switched != S_FALSE) return switched;
    // Made on first use and kept, because a location is not registered anywhere and a second
    // request would otherwise give a different object.
    if (!location_) location_ = new HtmlLocation(document_);
    return HandOut<IHTMLLocation>(location_, p);
  }
  STDMETHOD(get_frames)(IHTMLFramesCollection2** p) override {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    if (model_ == nullptr) return E_UNEXPECTED;
    if (const HRESULT switched = Switched(*model_, Call::Frames); switched != S_FALSE) return switched;
    *p = FramesObject(*model_, link_).Detach();
    return S_OK;
  }
  STDMETHOD(get_title)(BSTR* p) override {
    if (p == nullptr) return E_POINTER;
    *p = model_ != nullptr ? Text(model_->Title()) : nullptr;
    return model_ != nullptr ? S_OK : E_UNEXPECTED;
  }
  STDMETHOD(get_URL)(BSTR* p) override {
    if (p == nullptr) return E_POINTER;
    *p = model_ != nullptr ? Text(model_->Url()) : nullptr;
    return model_ != nullptr ? S_OK : E_UNEXPECTED;
  }

  STDMETHOD(SetClientSite)(IOleClientSite* pClientSite) override {
    if (!link_) return E_UNEXPECTED;
    link_->clientSite = pClientSite;
    return S_OK;
  }
  STDMETHOD(GetClientSite)(IOleClientSite** ppClientSite) override {
    if (ppClientSite == nullptr) return E_POINTER;
    *ppClientSite = nullptr;
    // Having no link is read as having no site, which is S_OK with NULL. SetClientSite is stricter
    // and answers E_UNEXPECTED, as it would have nowhere to store the site.
    const Outcome outcome = link_ ? link_->OutcomeOf(BrowserCall::GetClientSite) : Outcome::Normal;
    if (outcome == Outcome::Fail) return E_FAIL;
    if (outcome == Outcome::Null || !link_) return S_OK;
    return HandOut<IOleClientSite>(link_->clientSite, ppClientSite);
  }

  STDMETHOD(SetUIHandler)(IDocHostUIHandler* pUIHandler) override {
    if (link_ && link_->OutcomeOf(BrowserCall::SetUIHandler) == Outcome::Fail) return E_FAIL;
    // This object's share keeps the document in memory past its unloading, so testing model_ alone
    // would still accept a handler for a page that is gone.
    if (model_ == nullptr || model_->IsUnloaded()) return E_UNEXPECTED;
    // The CComPtr takes a reference to the new handler and releases the previous one; a null
    // argument just removes it.
    handler_ = pUIHandler;
    return S_OK;
  }

  // The pointer is borrowed: it stays good only while this object lives and the handler is neither
  // replaced nor dropped.
  IDocHostUIHandler* Handler() const { return handler_; }
  void DropHandler() { handler_.Release(); }

 protected:
  IUnknown* Find(REFIID riid) override {
    // A document that is not HTML refuses IHTMLDocument2 but keeps its other interfaces.
    // HtmlWindow::get_document relies on this to leave its out pointer NULL.
    if (model_ != nullptr && !model_->IsHtml() && riid == IID_IHTMLDocument2) return nullptr;
    if (riid == IID_ICustomDoc && link_ && link_->OutcomeOf(BrowserCall::CustomDoc) == Outcome::Fail) return nullptr;
    return DispatchObject::Find(riid);
  }

 private:
  // The call serves both as the switch to ask about and as the choice of collection: All picks all
  // elements, anything else the forms.
  HRESULT Collection(Call call, IHTMLElementCollection** p) {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    if (model_ == nullptr) return E_UNEXPECTED;
    if (const HRESULT switched = Switched(*model_, call); switched != S_FALSE) return switched;
    *p = CollectionObject(call == Call::All ? model_->All() : model_->Forms(), document_, link_).Detach();
    return S_OK;
  }

  CComPtr<IHTMLLocation> location_;
  CComPtr<IDocHostUIHandler> handler_;
};

STDMETHODIMP HtmlWindow::get_document(IHTMLDocument2** p) {
  if (p == nullptr) return E_POINTER;
  *p = nullptr;
  if (model_ == nullptr) return E_UNEXPECTED;
  if (const HRESULT switched = Switched(*model_, Call::Document); switched != S_FALSE) return switched;
  // The switch is asked first, so a switched outcome shows even for a frame of another origin.
  if (!model_->ParentMayAccess()) return E_ACCESSDENIED;
  CComPtr<IDispatch> document = DocumentObject(model_->SharedContentDocument(), link_);
  // A frame showing something that is not HTML has no HTML document.
  document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(p));
  // The result of the query is not passed on: for content that is not HTML the caller gets S_OK
  // and a NULL document.
  return S_OK;
}

// Applies the access rule of get_document to nested frames as well. The content document is asked
// for on each call, so after Show the frames are those of the new page.
HRESULT HtmlWindow::Frames(CComPtr<IHTMLFramesCollection2>& frames) {
  if (model_ == nullptr) return E_UNEXPECTED;
  if (!model_->ParentMayAccess()) return E_ACCESSDENIED;
  frames = FramesObject(model_->ContentDocument(), link_);
  return S_OK;
}

STDMETHODIMP HtmlWindow::item(VARIANT* pvarIndex, VARIANT* pvarResult) {
  if (pvarResult == nullptr) return E_POINTER;
  VariantInit(pvarResult);
  CComPtr<IHTMLFramesCollection2> frames;
  if (HRESULT hr = Frames(frames); FAILED(hr)) return hr;
  // The index is checked by HtmlFrames::item, which also answers a null pvarIndex.
  return frames->item(pvarIndex, pvarResult);
}

STDMETHODIMP HtmlWindow::get_length(LONG* p) {
  if (p == nullptr) return E_POINTER;
  *p = 0;
  CComPtr<IHTMLFramesCollection2> frames;
  if (HRESULT hr = Frames(frames); FAILED(hr)) return hr;
  return frames->get_length(p);
}

// One class serves elements of all kinds. It implements the form and input interfaces throughout,
// Find refuses them where they do not fit, and their methods check the element's kind again
// through AsForm or AsInput.
class HtmlElement final
    : public Peered<Element,
                    DispatchObject<IHTMLElement, IHTMLElement2, IHTMLFormElement, IHTMLInputElement>> {
 public:
  HtmlElement(Element& element, DocumentLinkPtr link)
      : Peered(element, SharedDocument(element.OwnerDocument()), std::move(link)), element_(&element) {}

  // --- IHTMLElement ---
  STDMETHOD(setAttribute)(BSTR strAttributeName, VARIANT AttributeValue, LONG) override {
    if (model_ == nullptr) return E_UNEXPECTED;
    if (strAttributeName == nullptr) return E_INVALIDARG;
    if (OutcomeOf(*model_, Call::SetAttribute) != Outcome::Normal) return E_FAIL;
    std::string value;
    // Splitting off VT_BYREF lets a value and a pointer to one share a branch: VT_I4 | VT_BYREF
    // gives type VT_I4 with byRef true.
    const VARTYPE type = AttributeValue.vt & VT_TYPEMASK;
    const bool byRef = (AttributeValue.vt & VT_BYREF) != 0;
    if (type == VT_BSTR) {
      value = BstrToUtf8(byRef ? *AttributeValue.pbstrVal : AttributeValue.bstrVal);
    } else if (type == VT_I4 || type == VT_INT) {
      // VT_I4 and VT_INT are both 32-bit members of the same union, so lVal reads either; 12
      // becomes "12".
      value = std::to_string(byRef ? *AttributeValue.plVal : AttributeValue.lVal);
    } else if (type == VT_BOOL) {
      // VARIANT_TRUE is -1, so the flag is written as a word rather than a number. Anything but
      // VARIANT_FALSE counts as true.
      value = (byRef ? *AttributeValue.pboolVal : AttributeValue.boolVal) != VARIANT_FALSE ? "true" : "false";
    } else if (type == VT_NULL || type == VT_EMPTY) {
      value = type == VT_NULL ? "null" : "";
    } else {
      return DISP_E_TYPEMISMATCH;
    }
    // The call is virtual: on an input, writing "value" changes the current value and passes
    // through the line break filter of SetValue.
    element_->WriteAttribute(BstrToUtf8(strAttributeName), std::move(value));
    return S_OK;
  }
  STDMETHOD(getAttribute)(BSTR strAttributeName, LONG, VARIANT* AttributeValue) override {
    if (AttributeValue == nullptr) return E_POINTER;
    VariantInit(AttributeValue);
    if (model_ == nullptr) return E_UNEXPECTED;
    if (strAttributeName == nullptr) return E_INVALIDARG;
    switch (OutcomeOf(*model_, Call::GetAttribute)) {
      case Outcome::Fail: return E_FAIL;
      // A NULL string typed VT_BSTR, which a caller can tell from the VT_NULL of a missing
      // attribute.
      case Outcome::Null:
        AttributeValue->vt = VT_BSTR;
        AttributeValue->bstrVal = nullptr;
        return S_OK;
      default: break;
    }
    // On an input, "value" reads the current value rather than the attribute, and an empty one
    // comes back as missing, hence VT_NULL.
    const std::optional<std::string> value = model_->ReadAttribute(BstrToUtf8(strAttributeName));
    if (!value) {
      AttributeValue->vt = VT_NULL;
      return S_OK;
    }
    AttributeValue->vt = VT_BSTR;
    AttributeValue->bstrVal = Text(*value);
    return S_OK;
  }
  STDMETHOD(get_tagName)(BSTR* p) override {
    if (p == nullptr) return E_POINTER;
    *p = model_ != nullptr ? Text(model_->TagName()) : nullptr;
    return model_ != nullptr ? S_OK : E_UNEXPECTED;
  }
  STDMETHOD(click)() override {
    if (model_ == nullptr) return E_UNEXPECTED;
    if (OutcomeOf(*model_, Call::Click) != Outcome::Normal) return E_FAIL;
    // The element may go away while the click runs (a handler unloads the
    // page); this object keeps the document.
    CComPtr<IHTMLElement> self(this);
    element_->Click();
    return S_OK;
  }

  // --- IHTMLElement2 ---
  STDMETHOD(attachEvent)(BSTR event, IDispatch* pDisp, VARIANT_BOOL* pfResult) override {
    // pfResult is optional. It is cleared before the checks so that a failed call does not leave
    // an old value behind.
    if (pfResult != nullptr) *pfResult = VARIANT_FALSE;
    if (model_ == nullptr) return E_UNEXPECTED;
    if (event == nullptr || pDisp == nullptr) return E_INVALIDARG;
    if (OutcomeOf(*model_, Call::AttachEvent) != Outcome::Normal) return E_FAIL;
    // The callback captures the handler and the link but not this object, so the handler stays
    // attached and usable after the caller has released the element's COM object.
    CComPtr<IDispatch> handler(pDisp);
    DocumentLinkPtr link = link_;
    const bool attached = element_->AttachEvent(
        BstrToUtf8(event), IdentityOf(pDisp), [handler, link](const Event& fired) {
          // The target's COM object is looked up or made when the event fires, and it is the
          // handler's only argument.
          CComVariant argument(static_cast<IDispatch*>(ElementObject(*fired.target, link)));
          platform::com::DispatchArguments args{argument};
          CComVariant result;
          // Neither the handler's HRESULT nor its result is looked at, so a handler that fails or
          // returns false goes unnoticed by the model.
          handler->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, args.Params(), &result,
                          nullptr, nullptr);
        });
    // A refused handler still gives S_OK; only pfResult tells the caller.
    if (pfResult != nullptr) *pfResult = attached ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHOD(detachEvent)(BSTR event, IDispatch* pDisp) override {
    if (model_ == nullptr) return E_UNEXPECTED;
    if (event == nullptr || pDisp == nullptr) return E_INVALIDARG;
    if (OutcomeOf(*model_, Call::DetachEvent) != Outcome::Normal) return E_FAIL;
    element_->DetachEvent(BstrToUtf8(event), IdentityOf(pDisp));
    return S_OK;
  }

  // --- IHTMLFormElement ---
  STDMETHOD(get_action)(BSTR* p) override { return FormText(Call::Action, p); }
  STDMETHOD(get_method)(BSTR* p) override { return FormText(Call::Method, p); }
  // A form's or an input's name attribute as written.
  STDMETHOD(get_name)(BSTR* p) override {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    if (model_ == nullptr) return E_UNEXPECTED;
    // The switch for the name applies to forms only; for an input the attribute is read directly.
    if (model_->AsForm() != nullptr) return FormText(Call::Name, p);
    return OutText(model_->GetAttribute("name"), p);
  }
  STDMETHOD(submit)() override {
    FormElement* form = element_->AsForm();
    if (model_ == nullptr || form == nullptr) return E_UNEXPECTED;
    if (OutcomeOf(*model_, Call::Submit) != Outcome::Normal) return E_FAIL;
    CComPtr<IHTMLElement> self(this);
    form->Submit();
    return S_OK;
  }
  STDMETHOD(get_length)(LONG* p) override {
    if (p == nullptr) return E_POINTER;
    *p = 0;
    const FormElement* form = model_ != nullptr ? model_->AsForm() : nullptr;
    if (form == nullptr) return E_UNEXPECTED;
    if (OutcomeOf(*form, Call::Length) != Outcome::Normal) return E_FAIL;
    *p = static_cast<LONG>(form->Length());
    return S_OK;
  }
  STDMETHOD(item)(VARIANT name, VARIANT, IDispatch** pdisp) override {
    if (pdisp != nullptr) *pdisp = nullptr;
    const FormElement* form = model_ != nullptr ? model_->AsForm() : nullptr;
    if (form == nullptr) return E_UNEXPECTED;
    // The switches are those of the form, while the elements searched come from its collection, so
    // a switch set on the collection object has no effect here.
    return CollectionItem(*form, form->Elements(), name, link_, pdisp);
  }

  // --- IHTMLInputElement ---
  STDMETHOD(get_type)(BSTR* p) override {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    const InputElement* input = model_ != nullptr ? model_->AsInput() : nullptr;
    if (input == nullptr) return E_UNEXPECTED;
    switch (OutcomeOf(*input, Call::Type)) {
      case Outcome::Fail: return E_FAIL;
      case Outcome::Null: return S_OK;
      // For type="EMAIL" this gives "EMAIL", where the normal path below gives "text". A missing
      // attribute reads as "text" both ways.
      case Outcome::Verbatim: *p = Text(input->TypeAsWritten().value_or("text")); return S_OK;
      default: break;
    }
    *p = Text(input->Type());
    return S_OK;
  }
  STDMETHOD(get_value)(BSTR* p) override {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    // This reads the current value directly, so an empty value is passed on as text, whereas
    // getAttribute answers VT_NULL for it.
    const InputElement* input = model_ != nullptr ? model_->AsInput() : nullptr;
    if (input == nullptr) return E_UNEXPECTED;
    *p = Text(input->Value());
    return S_OK;
  }
  STDMETHOD(get_form)(IHTMLFormElement** p) override {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    const InputElement* input = model_ != nullptr ? model_->AsInput() : nullptr;
    if (input == nullptr) return E_UNEXPECTED;
    if (const HRESULT switched = Switched(*input, Call::Form); switched != S_FALSE) return switched;
    // An input outside any form is no error: S_OK with NULL.
    if (input->Form() == nullptr) return S_OK;
    CComPtr<IDispatch> form = ElementObject(*input->Form(), link_);
    return form->QueryInterface(IID_IHTMLFormElement, reinterpret_cast<void**>(p));
  }

 protected:
  IUnknown* Find(REFIID riid) override {
    // Each of the four interfaces brings its own IDispatch base, so a direct cast would be
    // ambiguous. Going through IHTMLElement gives the same pointer as ElementObject.
    if (riid == IID_IDispatch) return static_cast<IDispatch*>(static_cast<IHTMLElement*>(this));
    // A caller can tell what an element is by which query succeeds, so both interfaces depend on
    // the element's kind. Once the element is gone, both are refused.
    if (riid == IID_IHTMLFormElement && (model_ == nullptr || model_->AsForm() == nullptr)) return nullptr;
    if (riid == IID_IHTMLInputElement && (model_ == nullptr || model_->AsInput() == nullptr)) return nullptr;
    return DispatchObject::Find(riid);
  }

 private:
  // COM promises one IUnknown pointer per object, while its other interface pointers may differ,
  // so this key lets detachEvent recognise a handler that attachEvent received through another
  // pointer. The reference is released on return: the result is for comparing only, and the
  // callback's own reference keeps the handler alive.
  static const void* IdentityOf(IDispatch* handler) {
    CComPtr<IUnknown> unknown;
    handler->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    return unknown != nullptr ? static_cast<const void*>(unknown.p) : static_cast<const void*>(handler);
  }

  // The call names the switch and also picks the attribute; anything but Action and Method reads
  // the name.
  HRESULT FormText(Call call, BSTR* p) {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    const FormElement* form = model_ != nullptr ? model_->AsForm() : nullptr;
    if (form == nullptr) return E_UNEXPECTED;
    if (const HRESULT switched = Switched(*form, call); switched != S_FALSE) return switched;
    switch (call) {
      case Call::Action: return OutText(form->Action(), p);
      case Call::Method: return OutText(form->Method(), p);
      default: return OutText(form->Name(), p);
    }
  }

  // The same element as model_, without the const, for calls that change it. ModelObjectGone does
  // not clear it, so model_ alone tells whether the element still exists.
  Element* element_;
};

}  // namespace

// Only 32-bit integers, direct or by reference, count as a position. Nothing is converted: a VT_I2
// or VT_R8 gives false and leaves index untouched.
bool IndexOf(const VARIANT& v, LONG& index) {
  switch (v.vt) {
    case VT_I4: index = v.lVal; return true;
    case VT_INT: index = v.intVal; return true;
    case VT_I4 | VT_BYREF: index = *v.plVal; return true;
    case VT_INT | VT_BYREF: index = *v.pintVal; return true;
    default: return false;
  }
}

// The object is returned by a cast and not by a query, so this succeeds for a document that is not
// HTML too. A caller that needs IHTMLDocument2 has to query for it.
CComPtr<IDispatch> DocumentObject(const std::shared_ptr<Document>& document, const DocumentLinkPtr& link) {
  if (!document) return nullptr;
  HtmlDocument* object = ExistingPeer<HtmlDocument>(*document);
  if (object == nullptr) object = new HtmlDocument(*document, document, link);
  return static_cast<IHTMLDocument2*>(object);
}

// Events, collection lookups and get_form all come through here, so they give one and the same
// object for an element as long as somebody holds it.
CComPtr<IDispatch> ElementObject(Element& element, const DocumentLinkPtr& link) {
  HtmlElement* object = ExistingPeer<HtmlElement>(element);
  if (object == nullptr) object = new HtmlElement(element, link);
  return static_cast<IHTMLElement*>(object);
}

// Creates no object, since a handler lives only in an existing one and is released with it. Null
// therefore means either no document object or no handler set.
IDocHostUIHandler* CustomUIHandler(const Document& document) {
  HtmlDocument* object = ExistingPeer<HtmlDocument>(document);
  return object != nullptr ? object->Handler() : nullptr;
}

// Only the handler's reference is released. The document object stays with its callers, and
// without such an object there is nothing to do.
void ReleaseCustomUIHandler(const Document& document) {
  if (HtmlDocument* object = ExistingPeer<HtmlDocument>(document)) object->DropHandler();
}

}  // namespace platform::browser
