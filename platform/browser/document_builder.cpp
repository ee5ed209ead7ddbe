#include "platform/browser/document_builder.h"

#include <gumbo.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "platform/browser/end_tag_scan.h"
#include "platform/browser/nesting_scan.h"
#include "platform/browser/text_util.h"

namespace platform::browser {
namespace {

// gumbo's parse, with no parse errors kept: nothing here reads them, and
// each one copies the stack of open elements, which deeply nested markup
// makes quadratic.
class ParseOutput {
 public:
  // options_ is declared before output_ and so is ready when the parse takes its address. The
  // output is destroyed with the same options it was made with.
  explicit ParseOutput(std::string_view html)
      : options_(Options()), output_(gumbo_parse_with_options(&options_, html.data(), html.size())) {}
  ~ParseOutput() {
    if (output_) gumbo_destroy_output(&options_, output_);
  }
  ParseOutput(const ParseOutput&) = delete;
  ParseOutput& operator=(const ParseOutput&) = delete;
  const GumboOutput* get() const { return output_; }

 private:
  static GumboOptions Options() {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    return options;
  }
  GumboOptions options_;
  GumboOutput* output_;
};

Element::Namespace NamespaceOf(const GumboElement& element) {
  switch (element.tag_namespace) {
    case GUMBO_NAMESPACE_SVG:
      return Element::Namespace::Svg;
    case GUMBO_NAMESPACE_MATHML:
      return Element::Namespace::MathMl;
    default:
      return Element::Namespace::Html;
  }
}

// Works from the tag as written, if there is one. Gumbo first trims it to the bare name; SVG names
// then get their mixed case back (foreignobject becomes foreignObject), known tags take gumbo's
// own name, and unknown ones are lowered here, so My-Tag becomes my-tag. An element the parser
// implied has no written tag and gets its name from the known tag alone.
std::string LocalNameOf(const GumboElement& element) {
  GumboStringPiece written = element.original_tag;
  if (written.length > 0) gumbo_tag_from_original_text(&written);
  if (element.tag_namespace == GUMBO_NAMESPACE_SVG && written.length > 0) {
    if (const char* adjusted = gumbo_normalize_svg_tagname(&written)) return adjusted;
  }
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  if (written.length == 0 || !written.data) return {};
  return ToAsciiLower(std::string_view(written.data, written.length));
}

// Elements whose text the tokenizer reads as text, whatever it holds.
bool HoldsRawText(const GumboNode* parent) {
  // The namespace matters: a title or style inside SVG is parsed as ordinary markup, so its text
  // must not count as raw. Nodes at the top have no parent here.
  if (!parent || (parent->type != GUMBO_NODE_ELEMENT) || parent->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
    return false;
  switch (parent->v.element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

// The children of a document and of an element sit in different union members, so the node type
// decides which may be read.
const GumboVector& ChildrenOf(const GumboNode* node) {
  return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

// Where the parser's form element pointer changes, in source order.
struct Mark {
  // Counted in bytes from the start of the source, which lets marks found by the walk and by the
  // end tag scan be sorted together.
  std::size_t offset;
  enum Kind { FormEnd, FormStart, Control } kind;
  Element* element;
};

// What the walk over gumbo's tree gathers for working out form owners.
struct SourceFacts {
  // Comments, CDATA sections and raw text, where something that looks like an end tag is only text
  // and the scan must pass over it.
  std::vector<SourceSpan> opaque;
  // Between the start and the end of a template or a select the parser
  // leaves the form pointer alone on "</form>".
  std::vector<std::pair<std::size_t, std::size_t>> pointerKept;
  // "</form>" that closes a form element of SVG or MathML.
  std::vector<std::size_t> foreignFormEnds;
  // The walk adds form starts and controls; Build adds the form ends and sorts the whole by offset
  // before using it.
  std::vector<Mark> marks;
  // Controls of an <isindex>, whose form the parser made around them.
  std::vector<Element*> isindexControls;
};

class TreeWalk {
 public:
  // The source must be the same buffer gumbo parsed and must outlive the walk, because offsets are
  // found by subtracting pointers into it.
  explicit TreeWalk(std::string_view source) : source_(source) {}

  // Builds the model's nodes in tree order and gathers the facts.
  template <class MakeElement, class MakeText, class Adopt>
  void Run(const GumboNode* root, MakeElement makeElement, MakeText makeText, Adopt adopt) {
    struct Pending {
      const GumboNode* node;
      const GumboNode* gumboParent;
      Element* parent;
      bool inTemplate;
    };
    // A stack kept here, in place of recursion, so deep nesting cannot exhaust the call stack.
    // Children are pushed last to first: for A, B, C the pushes are C, B, A, so A comes off first
    // and its whole subtree is done before B. That gives document order, which the callbacks rely
    // on.
    std::vector<Pending> pending;
    const GumboVector& top = ChildrenOf(root);
    for (unsigned i = top.length; i-- > 0;)
      pending.push_back({static_cast<const GumboNode*>(top.data[i]), nullptr, nullptr, false});
    while (!pending.empty()) {
      Pending item = pending.back();
      pending.pop_back();
      const GumboNode* node = item.node;
      switch (node->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          const GumboElement& gumbo = node->v.element;
          // Done inside templates as well, where no model nodes are made, because the end tag scan
          // reads the whole source, template contents included.
          Gather(node);
          Element* element = nullptr;
          if (!item.inTemplate) {
            element = makeElement(gumbo);
            adopt(item.parent, element);
            // An implied element has no place of its own in the source and gets no mark. Elements
            // made for an isindex are kept apart too, as their form is found through their
            // ancestors.
            if (gumbo.original_tag.length > 0 && !(node->parse_flags & GUMBO_INSERTION_FROM_ISINDEX)) {
              if (element->AsForm())
                facts.marks.push_back({gumbo.start_pos.offset, Mark::FormStart, element});
              else if (element->IsListed())
                facts.marks.push_back({gumbo.start_pos.offset, Mark::Control, element});
            } else if ((node->parse_flags & GUMBO_INSERTION_FROM_ISINDEX) && element->IsListed()) {
              facts.isindexControls.push_back(element);
            }
          }
          // The template element itself joins the model; only what lies below it is left out.
          bool inTemplate = item.inTemplate || node->type == GUMBO_NODE_TEMPLATE;
          const GumboVector& children = gumbo.children;
          for (unsigned i = children.length; i-- > 0;)
            pending.push_back({static_cast<const GumboNode*>(children.data[i]), node, element, inTemplate});
          break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          // Opaque text is noted even within a template, while a model node is made only for text
          // that has a parent element in the model.
          if (node->type == GUMBO_NODE_CDATA || HoldsRawText(item.gumboParent)) AddOpaque(node->v.text.original_text);
          if (!item.inTemplate && item.parent) adopt(item.parent, makeText(node->v.text.text));
          break;
        case GUMBO_NODE_COMMENT:
          AddOpaque(node->v.text.original_text);
          break;
        default:
          break;
      }
    }
  }

  SourceFacts facts;

 private:
  std::size_t OffsetOf(const char* data) const { return static_cast<std::size_t>(data - source_.data()); }

  // Implied tags have empty or null pieces, and a pointer from outside the source would give a
  // meaningless offset. Both are turned away before OffsetOf is used.
  bool Within(const GumboStringPiece& piece) const {
    return piece.data && piece.length > 0 && piece.data >= source_.data() &&
           piece.data + piece.length <= source_.data() + source_.size();
  }

  void AddOpaque(const GumboStringPiece& piece) {
    if (Within(piece)) facts.opaque.push_back({OffsetOf(piece.data), piece.length});
  }

  void Gather(const GumboNode* node) {
    const GumboElement& gumbo = node->v.element;
    bool html = gumbo.tag_namespace == GUMBO_NAMESPACE_HTML;
    if (html && (gumbo.tag == GUMBO_TAG_TEMPLATE || gumbo.tag == GUMBO_TAG_SELECT)) {
      std::size_t start = gumbo.start_pos.offset;
      // The range ends at the written end tag or, without one, where gumbo closed the element. An
      // end that lies before the start is of no use, so the range then runs to the end of the
      // source.
      std::size_t end = Within(gumbo.original_end_tag) ? OffsetOf(gumbo.original_end_tag.data) : gumbo.end_pos.offset;
      if (end < start) end = source_.size();
      facts.pointerKept.emplace_back(start, end);
    }
    if (!html && gumbo.tag == GUMBO_TAG_FORM && Within(gumbo.original_end_tag))
      facts.foreignFormEnds.push_back(OffsetOf(gumbo.original_end_tag.data));
  }

  std::string_view source_;
};

// The "</form>" end tags that clear the parser's form element pointer.
std::vector<std::size_t> FormPointerClears(std::string_view source, const SourceFacts& facts) {
  // The ranges sorted, and merged where they overlap, so that a page of many
  // selects and many end tags costs no more than their sum.
  std::vector<std::pair<std::size_t, std::size_t>> ranges = facts.pointerKept;
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<std::size_t, std::size_t>> kept;
  for (const auto& range : ranges) {
    // Both are open ranges: ones that only touch leave the offset between.
    if (!kept.empty() && range.first < kept.back().second)
      kept.back().second = std::max(kept.back().second, range.second);
    else
      kept.push_back(range);
  }
  std::vector<std::size_t> foreignEnds = facts.foreignFormEnds;
  std::sort(foreignEnds.begin(), foreignEnds.end());
  std::vector<std::size_t> clears;
  for (std::size_t offset : ScanEndTags(source, facts.opaque, "form")) {
    auto after = std::lower_bound(kept.begin(), kept.end(), offset,
                                  [](const auto& range, std::size_t at) { return range.first < at; });
    bool inKept = after != kept.begin() && offset < std::prev(after)->second;
    bool foreign = std::binary_search(foreignEnds.begin(), foreignEnds.end(), offset);
    if (!inKept && !foreign) clears.push_back(offset);
  }
  return clears;
}

}  // namespace

struct DocumentBuilder::Gathered {
  std::vector<InputElement*> inputs;
  std::vector<Element*> listed;
  std::vector<Element*> bases;
  SourceFacts* facts = nullptr;
};

std::shared_ptr<Document> DocumentBuilder::NewDocument(std::string url, DocumentHost host, FrameWindow* container) {
  auto document = std::make_shared<Document>(Document::Private{}, std::move(url), std::move(host));
  document->container_ = container;
  // Reads document->url_ because url has been moved from by now.
  bool inherits = container && (document->url_ == "about:blank" || document->url_ == "about:srcdoc");
  if (inherits) {
    // Copied, not looked up later, so the parent must have been built, with its base element
    // applied, before its frames get their documents.
    document->origin_ = container->ParentDocument().origin_;
    document->baseUrl_ = container->ParentDocument().baseUrl_;
  } else {
    document->origin_ = OriginOf(document->url_);
    document->baseUrl_ = document->url_;
  }
  return document;
}

void DocumentBuilder::MakeNonHtml(Document& document) { document.html_ = false; }

void DocumentBuilder::Build(Document& document, std::string_view html) {
  // The parser's time grows with the square of the nesting; a page past
  // what browsers keep stays empty, as one that did not load.
  if (NestsTooDeep(html)) html = {};
  ParseOutput output(html);
  if (!output.get() || !output.get()->document) return;

  TreeWalk walk(html);
  Gathered gathered;
  std::vector<InputElement*>& inputs = gathered.inputs;
  std::vector<Element*>& listed = gathered.listed;
  std::vector<Element*>& bases = gathered.bases;
  auto makeElement = [&](const GumboElement& gumbo) -> Element* {
    Element::Namespace ns = NamespaceOf(gumbo);
    Element* element = nullptr;
    if (ns == Element::Namespace::Html && gumbo.tag == GUMBO_TAG_FORM) {
      auto* form = new (document.storage_.Take(sizeof(FormElement))) FormElement(document);
      document.forms_.items_.push_back(form);
      element = form;
    } else if (ns == Element::Namespace::Html && gumbo.tag == GUMBO_TAG_INPUT) {
      auto* input = new (document.storage_.Take(sizeof(InputElement))) InputElement(document);
      inputs.push_back(input);
      element = input;
    } else {
      std::string localName = LocalNameOf(gumbo);
      element = new (document.storage_.Take(sizeof(Element))) Element(document, std::move(localName), ns);
    }
    document.nodes_.emplace_back(element);
    element->attributes_.reserve(gumbo.attributes.length);
    for (unsigned i = 0; i < gumbo.attributes.length; ++i) {
      const auto* attribute = static_cast<const GumboAttribute*>(gumbo.attributes.data[i]);
      element->attributes_.push_back({attribute->name, attribute->value});
    }
    element->children_.reserve(gumbo.children.length);
    element->sourceIndex_ = document.all_.items_.size();
    document.all_.items_.push_back(element);
    if (element->IsListed()) listed.push_back(element);
    if (element->Is("base"))
      bases.push_back(element);
    else if (element->Is("frame") || element->Is("iframe"))
      document.frameElements_.push_back(element);
    return element;
  };
  auto makeText = [&](const char* text) -> Node* {
    std::string data(text);
    Text* node = new (document.storage_.Take(sizeof(Text))) Text(document, std::move(data));
    document.nodes_.emplace_back(node);
    return node;
  };
  auto adopt = [&](Element* parent, Node* child) {
    if (parent) {
      child->parent_ = parent;
      parent->children_.push_back(child);
    } else if (Element* element = child->AsElement(); element && !document.root_) {
      document.root_ = element;
    }
  };
  walk.Run(output.get()->document, makeElement, makeText, adopt);
  gathered.facts = &walk.facts;
  AssignForms(html, gathered);
  LoadControlsAndBase(document, gathered);
}

void DocumentBuilder::AssignForms(std::string_view html, Gathered& gathered) {
  SourceFacts& facts = *gathered.facts;
  // The form element pointer, followed through the source: set by a form's
  // start tag, cleared by "</form>"; a control takes the form it points to.
  for (std::size_t offset : FormPointerClears(html, facts)) facts.marks.push_back({offset, Mark::FormEnd, nullptr});
  std::stable_sort(facts.marks.begin(), facts.marks.end(),
                   [](const Mark& a, const Mark& b) { return a.offset < b.offset; });
  FormElement* pointer = nullptr;
  for (const Mark& mark : facts.marks) {
    switch (mark.kind) {
      case Mark::FormEnd:
        pointer = nullptr;
        break;
      case Mark::FormStart:
        pointer = mark.element->AsForm();
        break;
      case Mark::Control:
        mark.element->form_ = pointer;
        break;
    }
  }
  for (Element* control : facts.isindexControls) {
    for (Element* ancestor = control->Parent(); ancestor; ancestor = ancestor->Parent()) {
      if (FormElement* form = ancestor->AsForm()) {
        control->form_ = form;
        break;
      }
    }
  }

  // Only listed elements have a form.
  for (Element* element : gathered.listed)
    if (element->form_) element->form_->elements_.items_.push_back(element);
}

void DocumentBuilder::LoadControlsAndBase(Document& document, const Gathered& gathered) {
  std::vector<InputElement*> checkedRadios;
  for (InputElement* input : gathered.inputs) {
    input->LoadState();
    if (input->Type() == "radio" && input->HasAttribute("checked")) checkedRadios.push_back(input);
  }
  // Of radio buttons of one group marked checked, the last one is.
  for (InputElement* input : checkedRadios) input->SetChecked(true);

  for (Element* element : gathered.bases) {
    if (auto href = element->GetAttribute("href")) {
      if (auto base = ResolveUrl(document.baseUrl_, *href)) document.baseUrl_ = *base;
      break;
    }
  }
}

// Climbs until it meets a document with no container. A frame of the top document stops at once
// and gives 1; a frame within that frame's document takes one step and gives 2.
int DocumentBuilder::DepthOf(const FrameWindow& window) {
  int depth = 1;
  for (const Document* document = window.parent_; document->container_; document = document->container_->parent_)
    ++depth;
  return depth;
}

void DocumentBuilder::LoadFrames(Document& document, int depth, int& budget) {
  for (Element* element : document.frameElements_) {
    std::unique_ptr<FrameWindow> window(new FrameWindow(document, *element));
    window->content_ = LoadFrame(*window, depth + 1, budget);
    document.frames_.frames_.push_back(std::move(window));
  }
}

// Every path returns a document, so the window gets content even when its page is refused or
// cannot be fetched. depth is that of the frame's own document.
std::shared_ptr<Document> DocumentBuilder::LoadFrame(FrameWindow& window, int depth, int& budget) {
  Document& parent = window.ParentDocument();
  Element& element = window.FrameElement();
  auto blank = [&] {
    auto document = NewDocument("about:blank", parent.host_, &window);
    Build(*document, "");
    return document;
  };
  // A document at exactly kMaxFrameDepth is still loaded; one level deeper is blank. Blank
  // documents cost no budget.
  if (depth > Document::kMaxFrameDepth || budget <= 0) return blank();

  if (element.Is("iframe")) {
    if (auto srcdoc = element.GetAttribute("srcdoc")) {
      // An iframe's srcdoc is used before src is looked at, and it counts against the budget
      // although nothing is fetched, since its text can hold frames of its own.
      --budget;
      auto document = NewDocument("about:srcdoc", parent.host_, &window);
      Build(*document, *srcdoc);
      LoadFrames(*document, depth, budget);
      return document;
    }
  }
  auto src = element.GetAttribute("src");
  if (!src || StripAndCollapseWhitespace(*src).empty()) return blank();
  auto url = parent.ResolveUrl(*src);
  if (!url || WithoutFragment(*url) == "about:blank" || url->starts_with("javascript:") || !parent.host_.fetch)
    return blank();
  // A page that frames itself, or a page it is inside, would never end.
  for (const Document* document = &parent;; document = document->container_->parent_) {
    // Fragments are ignored, so a page framing itself under another fragment is caught. The
    // address is compared before the container is tested, so the top document is checked too.
    if (WithoutFragment(document->url_) == WithoutFragment(*url)) return blank();
    if (!document->container_) break;
  }

  // Counted before the fetch, so a page that fails uses up budget as well.
  --budget;
  std::optional<FetchedPage> page = parent.host_.fetch(*url);
  if (!page) {
    // A failed fetch leaves an empty document at the requested address, not about:blank, so it
    // does not take the parent's origin.
    auto document = NewDocument(*url, parent.host_, &window);
    Build(*document, "");
    return document;
  }
  // The address the fetch reports, not the one requested, sets the document's origin and base
  // address.
  auto document = NewDocument(page->url, parent.host_, &window);
  if (!page->html) {
    MakeNonHtml(*document);
    return document;
  }
  Build(*document, page->body);
  LoadFrames(*document, depth, budget);
  return document;
}

// The new document is in place and the old one detached before Unload runs, so anything Unload
// reaches through the window finds the new one. The local pointer keeps the old document alive
// until then. A null document leaves the window empty.
void DocumentBuilder::Replace(FrameWindow& window, std::shared_ptr<Document> document) {
  std::shared_ptr<Document> old = std::move(window.content_);
  window.content_ = std::move(document);
  if (old) {
    old->container_ = nullptr;
    old->Unload();
  }
}

}  // namespace platform::browser
