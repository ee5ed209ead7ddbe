#include "platform/browser/html_document.h"

#include <algorithm>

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

void* Document::NodeStorage::Take(std::size_t size) {
  constexpr std::size_t kAlign = alignof(std::max_align_t);
  size = (size + kAlign - 1) / kAlign * kAlign;
  if (size > left_) {
    // Small documents (an empty frame) take little; large ones grow to
    // blocks of 64 KB, which the heap reuses from page to page (larger ones
    // would be mapped afresh, and fault in, every time).
    std::size_t block = std::max(size, nextBlock_);
    nextBlock_ = std::min<std::size_t>(nextBlock_ * 2, std::size_t{64} << 10);
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(block));
    next_ = blocks_.back().get();
    left_ = block;
  }
  void* taken = next_;
  next_ += size;
  left_ -= size;
  return taken;
}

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
  unloaded_ = true;
  // In tree order, as the elements are.
  std::sort(listened_.begin(), listened_.end(),
            [](const Element* a, const Element* b) { return a->SourceIndex() < b->SourceIndex(); });
  for (Element* element : listened_) element->listeners_->Clear();
  for (const auto& frame : frames_) frame->content_->Unload();
}

}  // namespace platform::browser
