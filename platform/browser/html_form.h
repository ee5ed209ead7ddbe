#pragma once
// A form: the controls the parser assigned to it, its attributes as written,
// and what submitting it sends.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/browser/html_collection.h"
#include "platform/browser/html_element.h"

namespace platform::browser {

// What submitting a form asks the host to send.
struct FormSubmission {
  std::string method;   // "GET" or "POST"
  std::string action;   // absolute address
  std::string enctype;  // "application/x-www-form-urlencoded", "multipart/form-data" or "text/plain"
  // The successful controls' names and values, in tree order.
  std::vector<std::pair<std::string, std::string>> fields;

  // For GET the action with the fields as its query (the action's own query
  // replaced, its fragment kept); for POST the action.
  std::string Url() const;
  // The fields form-urlencoded.
  std::string EncodedFields() const;
};

// Names and values as application/x-www-form-urlencoded, UTF-8, every line
// break written CR LF.
std::string FormUrlencode(const std::vector<std::pair<std::string, std::string>>& fields);

class FormElement final : public Element {
 public:
  // Every listed element that belongs to the form, image inputs included,
  // in tree order; some may lie outside the form element in the tree (a form
  // opened between table tags, a form whose end tag is missing).
  const ElementCollection& Elements() const { return elements_; }
  std::size_t Length() const { return elements_.Length(); }
  // Null past the end.
  Element* Item(std::size_t index) const { return elements_.Item(index); }

  // The attributes as written; nullopt when missing.
  std::optional<std::string> Name() const { return GetAttribute("name"); }
  std::optional<std::string> Action() const { return GetAttribute("action"); }
  std::optional<std::string> Method() const { return GetAttribute("method"); }

  // Sends the form as it stands, without a submit button and without
  // running its onsubmit handlers. Nothing happens once the document is
  // unloaded.
  void Submit();

  // What submitting the form with `submitter` (one of its submit buttons, or
  // null) sends: POST when the method says so in any case, else GET; the
  // action resolved against the document's base address (the document's
  // address when it is missing or empty); the controls that are not disabled
  // and have a name: text-like inputs with their current value, checked
  // check boxes and radio buttons, the selected options of a select, a text
  // area's text, a file input's name with no file, and of the buttons only
  // the submitter (an image input as name.x and name.y, 0 each). Nullopt
  // when the action is not an address.
  std::optional<FormSubmission> Submission(const Element* submitter) const;

  FormElement* AsForm() override { return this; }
  const FormElement* AsForm() const override { return this; }

 private:
  friend class DocumentBuilder;
  friend class Element;
  friend class InputElement;
  explicit FormElement(Document& document) : Element(document, "form", Namespace::Html) {}
  // A submit button was clicked: the onsubmit handlers run, then the form
  // is sent unless the document was unloaded meanwhile.
  void SubmitFrom(Element& submitter);
  void Send(const Element* submitter);

  ElementCollection elements_;
};

}  // namespace platform::browser
