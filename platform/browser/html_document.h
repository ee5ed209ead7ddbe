#pragma once
// A document built from an HTML page with gumbo: its tree of elements, the
// collections of all its elements and of its forms, its frames (each with
// the document it shows), its address and what it asks of its host. The
// documents of a window run on its one UI thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/browser/html_collection.h"
#include "platform/browser/html_element.h"
#include "platform/browser/html_form.h"
#include "platform/browser/html_frame.h"
#include "platform/browser/html_input.h"
#include "platform/browser/model_object.h"
#include "platform/browser/url.h"

namespace platform::browser {

// A page as the host loaded it.
struct FetchedPage {
  std::string url;   // where it came from, after any redirection
  std::string body;  // UTF-8
  bool html = true;  // false for a text, an image or anything else
};

// What a document needs from whoever shows it. Either callback may be empty:
// frames then stay empty, submissions go nowhere.
struct DocumentHost {
  // The page at an absolute address, for a frame; nullopt when it cannot be
  // loaded.
  std::function<std::optional<FetchedPage>(const std::string& url)> fetch;
  // A form of `from` was submitted: the host sends it later (navigations are
  // queued) and shows the response in the window or frame of `from`.
  std::function<void(Document& from, const FormSubmission& submission)> submit;
};

class Document final : public ModelObject, public std::enable_shared_from_this<Document> {
 public:
  // Frames nest at most this deep below a top-level document; deeper ones,
  // and a frame whose address is that of a document it is inside, stay
  // empty.
  static constexpr int kMaxFrameDepth = 8;
  // At most this many frame pages are loaded for one page and its frames.
  static constexpr int kMaxFramePages = 100;

  // The document of an HTML page (UTF-8) shown at `url`, with the documents
  // of its frames, loaded through `host`.
  static std::shared_ptr<Document> Parse(std::string_view html, std::string url, DocumentHost host = {});
  // The document of a loaded page: parsed when it is HTML, else one that is
  // not HTML and has no elements.
  static std::shared_ptr<Document> FromPage(const FetchedPage& page, DocumentHost host = {});

  ~Document();

  bool IsHtml() const { return html_; }
  // The document's address (its location); "about:srcdoc" for a frame
  // written in its iframe's srcdoc, "about:blank" for an empty frame.
  const std::string& Url() const { return url_; }
  // What relative addresses are read against: the first base element's
  // href, else the address (a srcdoc or empty frame's: its parent's base).
  const std::string& BaseUrl() const { return baseUrl_; }
  std::optional<std::string> ResolveUrl(std::string_view reference) const;
  const browser::Origin& GetOrigin() const { return origin_; }

  // The html element; null for a document that is not HTML.
  Element* DocumentElement() const { return root_; }
  // The first title element's text, blanks collapsed.
  std::string Title() const;
  const ElementCollection& All() const { return all_; }
  const ElementCollection& Forms() const { return forms_; }
  // The frames and iframes of this document in tree order; frames nested in
  // them are listed by their own documents.
  const FramesCollection& Frames() const { return frames_; }
  // The frame showing this document; null for a top-level document.
  FrameWindow* ContainingFrame() const { return container_; }
  const DocumentHost& Host() const { return host_; }

  // The page goes away: every event handler of this document and of its
  // frames' documents is released, no more can be attached, and forms are
  // no longer sent. The tree stays readable.
  void Unload();
  bool IsUnloaded() const { return unloaded_; }

 private:
  friend class DocumentBuilder;
  friend class Element;
  friend class FrameWindow;
  struct Private {};

  // Where the nodes are built: blocks taken one after another and freed
  // together, so that a page of a hundred thousand nodes costs a few dozen
  // allocations for them, and the nodes lie in tree order in memory.
  class NodeStorage {
   public:
    NodeStorage() = default;
    NodeStorage(const NodeStorage&) = delete;
    NodeStorage& operator=(const NodeStorage&) = delete;
    // Room for an object of `size` bytes, aligned for any node.
    void* Take(std::size_t size);

   private:
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t nextBlock_ = 4096;
  };
  // A node's storage belongs to the document: only its destructor runs.
  struct DestroyNode {
    void operator()(Node* node) const { node->~Node(); }
  };

 public:
  Document(Private, std::string url, DocumentHost host) : url_(std::move(url)), host_(std::move(host)) {}

 private:
  std::string url_;
  std::string baseUrl_;
  browser::Origin origin_;
  DocumentHost host_;
  bool html_ = true;
  bool unloaded_ = false;
  FrameWindow* container_ = nullptr;
  Element* root_ = nullptr;
  // Declared before the nodes, so that it outlives them.
  NodeStorage storage_;
  std::vector<std::unique_ptr<Node, DestroyNode>> nodes_;
  ElementCollection all_;
  ElementCollection forms_;
  // The frame and iframe elements in tree order, for loading their frames.
  std::vector<Element*> frameElements_;
  // The elements that have had a handler attached, for unloading.
  std::vector<Element*> listened_;
  FramesCollection frames_;
};

}  // namespace platform::browser
