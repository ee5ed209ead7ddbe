#pragma once
// Nodes of a document: elements with their attributes and children, and
// text. Every node belongs to one document, which owns it and keeps it at
// one address for its whole life, so that a node is always the same object
// (and, through its peer, always gives the same outer object).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/browser/html_event.h"
#include "platform/browser/model_object.h"

namespace platform::browser {

class Document;
class Element;
class FormElement;
class InputElement;
class Text;

class Node : public ModelObject {
 public:
  virtual ~Node() = default;

  Document& OwnerDocument() const { return *document_; }
  Element* Parent() const { return parent_; }

  virtual Element* AsElement() { return nullptr; }
  virtual const Element* AsElement() const { return nullptr; }
  virtual const Text* AsText() const { return nullptr; }

  // The text of this node and of every node below it, in tree order.
  std::string TextContent() const;

 protected:
  explicit Node(Document& document) : document_(&document) {}

 private:
  friend class DocumentBuilder;
  Document* document_;
  Element* parent_ = nullptr;
};

class Text final : public Node {
 public:
  const std::string& Data() const { return data_; }
  const Text* AsText() const override { return this; }

 private:
  friend class DocumentBuilder;
  Text(Document& document, std::string data) : Node(document), data_(std::move(data)) {}
  std::string data_;
};

struct Attribute {
  std::string name;
  std::string value;
};

class Element : public Node {
 public:
  enum class Namespace { Html, Svg, MathMl };

  // The name as the parser gives it: lower case for HTML ("input").
  const std::string& LocalName() const { return localName_; }
  Namespace GetNamespace() const { return namespace_; }
  // An HTML element with this (lower-case) name.
  bool Is(std::string_view htmlName) const { return namespace_ == Namespace::Html && localName_ == htmlName; }
  // The name in capitals for HTML elements, as the legacy browser gives it.
  std::string TagName() const;

  const std::vector<Node*>& Children() const { return children_; }
  // The element's index in its document's collection of all elements.
  std::size_t SourceIndex() const { return sourceIndex_; }

  // Content attributes in source order; names compare without regard to
  // ASCII case. A missing attribute is nullopt, an empty one "".
  const std::vector<Attribute>& Attributes() const { return attributes_; }
  std::optional<std::string> GetAttribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const { return FindAttribute(name) != nullptr; }
  void SetAttribute(std::string_view name, std::string value);

  // What a script's getAttribute and setAttribute reach: the content
  // attribute, except where the element keeps a current state for it (an
  // input's "value").
  virtual std::optional<std::string> ReadAttribute(std::string_view name) const { return GetAttribute(name); }
  virtual void WriteAttribute(std::string_view name, std::string value) { SetAttribute(name, std::move(value)); }

  // Button, fieldset, input, object, output, select and textarea: the
  // elements a form's collection holds.
  bool IsListed() const;
  // The form a listed element belongs to, as the parser assigned it; null
  // for an element outside any form and for elements that are not listed.
  FormElement* Form() const { return form_; }
  // A control that takes no part: disabled itself or inside a disabled
  // fieldset.
  bool IsDisabled() const;

  // What a click does: a submit button (a submit or image input, a button
  // element of type submit) that is not disabled sends its form, its
  // onsubmit handlers first; a check box toggles, a radio button is checked;
  // everything else does nothing.
  virtual void Click();

  // Handlers are attached while the document is loaded; false afterwards.
  bool AttachEvent(std::string_view type, const void* identity, EventCallback callback);
  bool DetachEvent(std::string_view type, const void* identity);
  std::size_t AttachedCount(std::string_view type) const;
  void FireEvent(std::string_view type);

  Element* AsElement() override { return this; }
  const Element* AsElement() const override { return this; }
  virtual FormElement* AsForm() { return nullptr; }
  virtual const FormElement* AsForm() const { return nullptr; }
  virtual InputElement* AsInput() { return nullptr; }
  virtual const InputElement* AsInput() const { return nullptr; }

 protected:
  Element(Document& document, std::string localName, Namespace ns)
      : Node(document), localName_(std::move(localName)), namespace_(ns) {}
  // The value of the content attribute, without a copy; null when missing.
  const std::string* FindAttribute(std::string_view name) const;

 private:
  friend class DocumentBuilder;
  friend class Document;
  std::string localName_;
  Namespace namespace_;
  std::vector<Node*> children_;
  std::vector<Attribute> attributes_;
  std::size_t sourceIndex_ = 0;
  FormElement* form_ = nullptr;
  std::unique_ptr<EventListeners> listeners_;
};

}  // namespace platform::browser
