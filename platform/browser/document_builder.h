#pragma once
// Building documents: the tree from gumbo's parse, the forms' controls as
// the parser assigns them, and the frames' documents. Internal to the
// document model.

#include <memory>
#include <string>
#include <string_view>

#include "platform/browser/html_document.h"

namespace platform::browser {

class DocumentBuilder {
 public:
  // A document at `url` shown in `container` (null for a top-level one),
  // without content yet. An empty or srcdoc frame takes its parent's origin
  // and base address.
  static std::shared_ptr<Document> NewDocument(std::string url, DocumentHost host, FrameWindow* container);
  // The tree, the collections and the forms' controls from the HTML text.
  static void Build(Document& document, std::string_view html);
  static void MakeNonHtml(Document& document);
  // Creates a window for each frame of `document` (whose frames sit
  // `depth` + 1 below the top) and loads what they show; `budget` counts the
  // frame pages that may still be loaded.
  static void LoadFrames(Document& document, int depth, int& budget);
  // How far below the top the document of `window` sits (1 for a frame of
  // a top-level document).
  static int DepthOf(const FrameWindow& window);
  static void Replace(FrameWindow& window, std::shared_ptr<Document> document);

 private:
  // What the steps after the tree walk need, gathered as the elements are
  // made so that none of them visits every element again.
  struct Gathered;
  // Each form control takes the form the form element pointer names where
  // it stands in the source; each form lists its controls.
  static void AssignForms(std::string_view html, Gathered& gathered);
  // The controls' state as their attributes give it, and the base address.
  static void LoadControlsAndBase(Document& document, const Gathered& gathered);
  static std::shared_ptr<Document> LoadFrame(FrameWindow& window, int depth, int& budget);
};

}  // namespace platform::browser
