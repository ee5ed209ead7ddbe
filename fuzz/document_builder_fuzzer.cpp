// HTML in, document model out: builds a document (with frames loaded from
// the same text), walks every collection, reads, types into and clicks every
// control, submits every form, then unloads. Checks that the collections
// agree with each other on the way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/browser/html_document.h"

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
  if (document->Frames().Length() > 0)
    document->Frames().Item(0)->Show({"https://other.example.test/", html.substr(0, size / 2), true});
  document->Unload();
  return 0;
}
