/*
 * Creates documents from HTML or from loaded pages, answers questions about them and unloads them.
 * Parse builds the tree before loading frames, and frames get a limited number of pages to load.
 * Unloading goes down through the frames' documents and also happens on destruction.
 */
#include "platform/browser/html_document.h"

#include "platform/browser/document_builder.h"
#include "platform/browser/text_util.h"

namespace platform::browser {

std::shared_ptr<Document> Document::Parse(std::string_view html, std::string url, DocumentHost host) {
  auto document = DocumentBuilder::NewDocument(std::move(url), std::move(host), nullptr);
  DocumentBuilder::Build(*document, html);
  int budget = kMaxFramePages;
  DocumentBuilder::LoadFrames(*document, 0, budget);
  return document;
}

std::shared_ptr<Document> Document::FromPage(const FetchedPage& page, DocumentHost host) {
  if (page.html) return Parse(page.body, page.url, std::move(host));
  auto document = DocumentBuilder::NewDocument(page.url, std::move(host), nullptr);
  DocumentBuilder::MakeNonHtml(*document);
  return document;
}

Document::~Document() { Unload(); }

std::optional<std::string> Document::ResolveUrl(std::string_view reference) const {
  return browser::ResolveUrl(baseUrl_, reference);
}

std::string Document::Title() const {
  for (const Element* element : all_)
    if (element->Is("title")) return StripAndCollapseWhitespace(element->TextContent());
  return {};
}

void Document::Unload() {
  if (unloaded_) return;
  // Set before the handlers are released: should destroying a callback lead back here, the call
  // returns at once, and AttachEvent already refuses new handlers.
  unloaded_ = true;
  for (const auto& node : nodes_) {
    Element* element = node->AsElement();
    if (element && element->listeners_) element->listeners_->Clear();
  }
  for (const auto& frame : frames_) frame->content_->Unload();
}

}  // namespace platform::browser
