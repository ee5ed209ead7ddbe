#include "platform/browser/html_element.h"

#include <utility>

#include "platform/browser/html_document.h"
#include "platform/browser/text_util.h"

namespace platform::browser {

std::string Node::TextContent() const {
  // Iterative: a page can nest deeper than the stack would like.
  std::string out;
  std::vector<const Node*> pending{this};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (const Text* text = node->AsText()) {
      out += text->Data();
    } else if (const Element* element = node->AsElement()) {
      const auto& children = element->Children();
      // Pushed last to first, since the stack gives back the latest: for children A and B, A and
      // what is below it are written before B.
      for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(*child);
    }
  }
  return out;
}

std::string Element::TagName() const { return namespace_ == Namespace::Html ? ToAsciiUpper(localName_) : localName_; }

const std::string* Element::FindAttribute(std::string_view name) const {
  for (const Attribute& attribute : attributes_)
    if (EqualsIgnoringAsciiCase(attribute.name, name)) return &attribute.value;
  return nullptr;
}

std::optional<std::string> Element::GetAttribute(std::string_view name) const {
  if (const std::string* value = FindAttribute(name)) return *value;
  return std::nullopt;
}

void Element::SetAttribute(std::string_view name, std::string value) {
  for (Attribute& attribute : attributes_) {
    if (EqualsIgnoringAsciiCase(attribute.name, name)) {
      attribute.value = std::move(value);
      return;
    }
  }
  // Reached only for a new attribute. An existing one keeps the spelling of its name and its place
  // in the order.
  std::string stored = namespace_ == Namespace::Html ? ToAsciiLower(name) : std::string(name);
  attributes_.push_back({std::move(stored), std::move(value)});
}

bool Element::IsListed() const {
  if (namespace_ != Namespace::Html) return false;
  for (std::string_view listed : {"button", "fieldset", "input", "object", "output", "select", "textarea"})
    if (localName_ == listed) return true;
  return false;
}

bool Element::IsDisabled() const {
  if (HasAttribute("disabled") && (IsListed() || Is("option") || Is("optgroup"))) return true;
  // A disabled fieldset disables what it holds, except inside its first
  // legend.
  const Element* child = this;
  // child trails one step behind ancestor, so in the body it is the direct child of ancestor that
  // holds this element, or the element itself.
  for (const Element* ancestor = Parent(); ancestor; child = ancestor, ancestor = ancestor->Parent()) {
    if (!ancestor->Is("fieldset") || !ancestor->HasAttribute("disabled")) continue;
    const Element* firstLegend = nullptr;
    for (const Node* node : ancestor->Children()) {
      const Element* element = node->AsElement();
      if (element && element->Is("legend")) {
        firstLegend = element;
        break;
      }
    }
    // An input in the first legend has child equal to that legend and escapes this fieldset, but
    // the walk goes on, as a disabled fieldset further out still counts. Without a legend
    // firstLegend is null and differs from any child.
    if (child != firstLegend) return true;
  }
  return false;
}

void Element::Click() {
  if (!Is("button") || !form_ || IsDisabled()) return;
  // A missing type counts as submit, and so does an unknown one, because only "button" and "reset"
  // are turned away.
  std::string type = ToAsciiLower(GetAttribute("type").value_or("submit"));
  if (type == "button" || type == "reset") return;
  form_->SubmitFrom(*this);
}

bool Element::AttachEvent(std::string_view type, const void* identity, EventCallback callback) {
  if (OwnerDocument().IsUnloaded()) return false;
  if (!listeners_) {
    listeners_ = std::make_unique<EventListeners>();
    OwnerDocument().listened_.push_back(this);
  }
  listeners_->Attach(type, identity, std::move(callback));
  return true;
}

bool Element::DetachEvent(std::string_view type, const void* identity) {
  return listeners_ && listeners_->Detach(type, identity);
}

std::size_t Element::AttachedCount(std::string_view type) const { return listeners_ ? listeners_->Count(type) : 0; }

// The document must be held by a shared_ptr here; otherwise shared_from_this throws.
void Element::FireEvent(std::string_view type) {
  if (!listeners_) return;
  // A handler may unload the page; the document and this element stay
  // until the handlers are done.
  std::shared_ptr<Document> keep = OwnerDocument().shared_from_this();
  listeners_->Fire(type, *this);
}

}  // namespace platform::browser
