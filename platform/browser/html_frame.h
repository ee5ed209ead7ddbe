#pragma once
// The frames of a document: one window per frame or iframe element, each
// showing a document of its own.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/browser/model_object.h"

namespace platform::browser {

class Document;
class Element;
struct FetchedPage;

class FrameWindow final : public ModelObject {
 public:
  ~FrameWindow();

  // The frame or iframe element in the parent document.
  Element& FrameElement() const { return *element_; }
  Document& ParentDocument() const { return *parent_; }
  // The document the frame shows; there always is one (an empty one when the
  // frame has no address or its page could not be loaded).
  Document& ContentDocument() const { return *content_; }
  const std::shared_ptr<Document>& SharedContentDocument() const { return content_; }
  // False when the document shown has another origin than the parent's: the
  // parent's scripts are then denied access to it.
  bool ParentMayAccess() const;

  // Shows another page in the frame alone (a form sent from it, a link
  // followed in it): the document there is unloaded and replaced, and the
  // new one's frames are loaded.
  void Show(const FetchedPage& page);

 private:
  friend class DocumentBuilder;
  friend class Document;
  FrameWindow(Document& parent, Element& element) : parent_(&parent), element_(&element) {}

  Document* parent_;
  Element* element_;
  std::shared_ptr<Document> content_;
};

class FramesCollection final : public ModelObject {
 public:
  std::size_t Length() const { return frames_.size(); }
  // Null past the end.
  FrameWindow* Item(std::size_t index) const { return index < frames_.size() ? frames_[index].get() : nullptr; }
  auto begin() const { return frames_.begin(); }
  auto end() const { return frames_.end(); }

 private:
  friend class DocumentBuilder;
  friend class Document;
  std::vector<std::unique_ptr<FrameWindow>> frames_;
};

}  // namespace platform::browser
