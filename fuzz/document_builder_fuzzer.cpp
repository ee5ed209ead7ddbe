// HTML in, document model out: builds a document (with frames loaded from
// the same text), walks every collection, reads, types into and clicks every
// control, submits every form, then unloads. Checks that the collections
// agree with each other on the way. After the walk the browser helper scans
// the forms of the document and of its frames, as a page load does, and
// every candidate it stores must name a login and password input of its
// form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "browser/html_event_handler.h"
#include "browser/morvidex.h"
#include "fuzz/support/fuzz_environment.h"
#include "platform/browser/html_document.h"
#include "platform/browser/html_objects.h"

namespace {

using namespace platform::browser;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Walk(Document& document, int& work) {
  (void)document.Title();
  (void)document.ResolveUrl("x/../y?z#w");
  const ElementCollection& all = document.All();
  for (std::size_t i = 0; i < all.Length(); ++i) {
    Element* element = all.Item(i);
    Check(element->SourceIndex() == i);
    Check(&element->OwnerDocument() == &document);
    (void)element->TagName();
    for (const Attribute& attribute : element->Attributes()) (void)element->ReadAttribute(attribute.name);
    for (const char* name : {"href", "src", "action"})
      if (auto reference = element->GetAttribute(name)) (void)document.ResolveUrl(*reference);
    if (FormElement* form = element->Form()) {
      Check(element->IsListed());
      bool held = false;
      for (Element* control : form->Elements()) held = held || control == element;
      Check(held);
    }
    if (++work < 2000) (void)element->TextContent();
  }
  Check(all.Item(all.Length()) == nullptr);

  const ElementCollection& forms = document.Forms();
  for (std::size_t f = 0; f < forms.Length(); ++f) {
    FormElement* form = forms.Item(f)->AsForm();
    Check(form != nullptr);
    std::size_t previous = 0;
    for (std::size_t i = 0; i < form->Length(); ++i) {
      Element* control = form->Item(i);
      Check(control->Form() == form);
      Check(i == 0 || control->SourceIndex() > previous);
      previous = control->SourceIndex();
      if (InputElement* input = control->AsInput()) {
        (void)input->Type();
        (void)input->TypeAsWritten();
        input->WriteAttribute("value", input->Value() + "typed\n");
        (void)input->ReadAttribute("value");
      }
    }
    (void)form->Name();
    (void)form->Action();
    (void)form->Method();
    // A handler that detaches itself, as the automatic record does.
    form->AttachEvent("onsubmit", form, [form](const Event&) { form->DetachEvent("onsubmit", form); });
    form->AttachEvent("onsubmit", &forms, [](const Event&) {});
    for (std::size_t i = 0; i < form->Length(); ++i) form->Item(i)->Click();
    form->Submit();
    if (auto submission = form->Submission(nullptr)) {
      (void)submission->Url();
      (void)submission->EncodedFields();
    }
  }

  for (std::size_t i = 0; i < document.Frames().Length(); ++i) {
    FrameWindow* frame = document.Frames().Item(i);
    Check(&frame->ParentDocument() == &document);
    Check(frame->ContentDocument().ContainingFrame() == frame);
    (void)frame->ParentMayAccess();
    Walk(frame->ContentDocument(), work);
  }
  Check(document.Frames().Item(document.Frames().Length()) == nullptr);
}

// The input at an element index of a form, or null.
const InputElement* InputAt(const FormElement& form, int index) {
  if (index < 0) return nullptr;
  Element* element = form.Item(static_cast<std::size_t>(index));
  return element != nullptr ? element->AsInput() : nullptr;
}

void CheckCandidate(const CCandidateForm& candidate, const Document& top) {
  const int kind = candidate.GetKind();
  Check(kind >= FORM_KIND_TEXT_PASSWORD && kind <= FORM_KIND_PASSWORD_TEXT);
  Check(candidate.IsComplete() || candidate.IsMultiField());
  const Document* document = &top;
  if (candidate.GetFrameIndex() != -1) {
    FrameWindow* frame = top.Frames().Item(static_cast<std::size_t>(candidate.GetFrameIndex()));
    Check(frame != nullptr);
    document = &frame->ContentDocument();
  }
  Element* formElement = document->Forms().Item(static_cast<std::size_t>(candidate.GetFormIndex()));
  Check(formElement != nullptr && formElement->AsForm() != nullptr);
  const FormElement& form = *formElement->AsForm();
  const InputElement* password = InputAt(form, candidate.GetPasswordIndex());
  Check(password != nullptr && password->Type() == "password");
  const bool hasLogin = kind == FORM_KIND_TEXT_PASSWORD || kind == FORM_KIND_TEXT_PASSWORD_TEXT;
  if (hasLogin) {
    const InputElement* login = InputAt(form, candidate.GetLoginIndex());
    Check(login != nullptr && login->Type() == "text");
    Check(candidate.GetLoginIndex() < candidate.GetPasswordIndex());
  } else {
    Check(candidate.GetLoginIndex() == -1);
  }
  if (candidate.GetSubmitIndex() != -1) {
    Check(hasLogin);
    const InputElement* submit = InputAt(form, candidate.GetSubmitIndex());
    Check(submit != nullptr);
    const std::string type = submit->Type();
    Check(type == "submit" || type == "image" || type == "button");
    Check(candidate.GetSubmitIndex() > candidate.GetPasswordIndex());
  }
}

HRESULT ScanForms(Cmorvidex& helper, const std::shared_ptr<Document>& document, int frameIndex, bool& found) {
  CComPtr<IDispatch> object = DocumentObject(document, nullptr);
  CComPtr<IHTMLDocument2> html;
  Check(SUCCEEDED(object.QueryInterface(&html)) && html);
  CComPtr<IHTMLElementCollection> forms;
  Check(SUCCEEDED(html->get_forms(&forms)) && forms);
  LONG count = 0;
  Check(SUCCEEDED(forms->get_length(&count)));
  return helper.ScanDocumentForms(frameIndex, static_cast<int>(count), forms, &found, 0);
}

// The frames first, then the top-level document when they gave nothing, as
// page processing searches a page.
void ScanPage(Cmorvidex& helper, const std::shared_ptr<Document>& document) {
  for (int i = 0; i < kCandidateSlotCount; ++i) helper.ResetCandidate(i);
  bool found = false;
  bool failed = false;
  bool unreadable = false;
  const std::size_t frames = document->Frames().Length();
  for (std::size_t i = 0; i < frames && !failed; ++i) {
    FrameWindow* frame = document->Frames().Item(i);
    if (!frame->ParentMayAccess() || !frame->ContentDocument().IsHtml()) {
      unreadable = true;
      break;
    }
    failed = FAILED(ScanForms(helper, frame->SharedContentDocument(), static_cast<int>(i), found));
  }
  if (!failed && (frames == 0 || unreadable || !found)) failed = FAILED(ScanForms(helper, document, -1, found));

  int valid = 0;
  helper.CountValidForms(&valid);
  int stored = 0;
  bool freeSeen = false;
  for (const CCandidateForm& candidate : helper.m_Candidates) {
    if (candidate.IsFree()) {
      freeSeen = true;
      continue;
    }
    Check(!freeSeen);  // no gaps
    ++stored;
    CheckCandidate(candidate, *document);
  }
  Check(valid == stored);
  // Only a page with more login forms than slots fails.
  Check(!failed || stored == kCandidateSlotCount);
  // The last candidate stored got the last handler.
  if (stored > 0) {
    const CHtmlEventHandler* last = helper.m_pSubmitHandler;
    Check(last != nullptr && last->m_pOwner == &helper && last->Form() != nullptr);
    const CCandidateForm& expected = helper.m_Candidates[stored - 1];
    Check(last->Candidate().GetFrameIndex() == expected.GetFrameIndex() &&
          last->Candidate().GetFormIndex() == expected.GetFormIndex());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string html(reinterpret_cast<const char*>(data), size);
  int fetches = 0;
  DocumentHost host;
  host.fetch = [&](const std::string& url) -> std::optional<FetchedPage> {
    // Frames show the same text, a few times at most.
    if (++fetches > 3) return std::nullopt;
    return FetchedPage{url, html, fetches != 2};
  };
  host.submit = [](Document& from, const FormSubmission& submission) {
    Check(!from.IsUnloaded());
    Check(submission.method == "GET" || submission.method == "POST");
  };
  auto document = Document::Parse(html, "https://fuzz.example.test/dir/page.html?q=1", host);
  int work = 0;
  Walk(*document, work);
  {
    // Its handlers hold it until the document unloads; nothing submits a
    // form after this.
    CComObject<Cmorvidex>* made = nullptr;
    Check(SUCCEEDED(CComObject<Cmorvidex>::CreateInstance(&made)));
    CComPtr<CComObject<Cmorvidex>> helper(made);
    fuzz_support::EmptyLog();
    ScanPage(*helper, document);
  }
  if (document->Frames().Length() > 0)
    document->Frames().Item(0)->Show({"https://other.example.test/", html.substr(0, size / 2), true});
  document->Unload();
  return 0;
}
