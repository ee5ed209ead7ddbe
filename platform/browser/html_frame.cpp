/*
 * Replaces the page a frame shows, deciding whether it is built as HTML, and cuts a document loose
 * from its window when the window goes.
 */
#include "platform/browser/html_frame.h"

#include "platform/browser/document_builder.h"
#include "platform/browser/html_document.h"

namespace platform::browser {

FrameWindow::~FrameWindow() {
  if (!content_) return;
  // The document is shared and may outlive this window, so its pointer back is cleared before it
  // unloads.
  content_->container_ = nullptr;
  content_->Unload();
}

bool FrameWindow::ParentMayAccess() const { return SameOrigin(content_->GetOrigin(), parent_->GetOrigin()); }

void FrameWindow::Show(const FetchedPage& page) {
  auto document = DocumentBuilder::NewDocument(page.url, parent_->Host(), this);
  int budget = Document::kMaxFramePages;
  if (page.html) {
    DocumentBuilder::Build(*document, page.body);
    DocumentBuilder::LoadFrames(*document, DocumentBuilder::DepthOf(*this), budget);
  } else {
    DocumentBuilder::MakeNonHtml(*document);
  }
  DocumentBuilder::Replace(*this, std::move(document));
}

}  // namespace platform::browser
