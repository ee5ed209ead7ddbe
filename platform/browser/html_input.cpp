#include "platform/browser/html_input.h"

#include <utility>

#include "platform/browser/html_document.h"
#include "platform/browser/text_util.h"

namespace platform::browser {
namespace {

bool KeepsLineBreaks(const std::string& type) { return type != "text" && type != "password"; }

std::string WithoutLineBreaks(std::string value) {
  std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
  return value;
}

}  // namespace

std::string InputElement::Type() const {
  // Compared in place: every page load asks each input for its type.
  const std::string* written = FindAttribute("type");
  if (!written) return "text";
  for (std::string_view known :
       {"text", "password", "submit", "image", "button", "reset", "hidden", "checkbox", "radio", "file"})
    if (EqualsIgnoringAsciiCase(*written, known)) return std::string(known);
  return "text";
}

void InputElement::SetValue(std::string value) {
  value_ = KeepsLineBreaks(Type()) ? std::move(value) : WithoutLineBreaks(std::move(value));
}

void InputElement::SetChecked(bool checked) {
  checked_ = checked;
  if (!checked || Type() != "radio") return;
  const std::string* name = FindAttribute("name");
  if (!name || name->empty()) return;
  // A form's inputs are all in its collection; only inputs outside any form
  // need the whole document.
  const ElementCollection& candidates = Form() ? Form()->Elements() : OwnerDocument().All();
  for (Element* element : candidates) {
    InputElement* other = element->AsInput();
    if (!other || other == this || other->Form() != Form() || other->Type() != "radio") continue;
    const std::string* otherName = other->FindAttribute("name");
    if (otherName && *otherName == *name) other->checked_ = false;
  }
}

std::optional<std::string> InputElement::ReadAttribute(std::string_view name) const {
  if (EqualsIgnoringAsciiCase(name, "value")) {
    if (value_.empty()) return std::nullopt;
    return value_;
  }
  return Element::ReadAttribute(name);
}

void InputElement::WriteAttribute(std::string_view name, std::string value) {
  if (EqualsIgnoringAsciiCase(name, "value"))
    SetValue(std::move(value));
  else
    Element::WriteAttribute(name, std::move(value));
}

void InputElement::Click() {
  if (IsDisabled()) return;
  std::string type = Type();
  if (type == "checkbox") {
    SetChecked(!checked_);
  } else if (type == "radio") {
    // Clicking a checked radio button leaves it checked.
    SetChecked(true);
  } else if ((type == "submit" || type == "image") && Form()) {
    Form()->SubmitFrom(*this);
  }
}

void InputElement::LoadState() {
  std::string type = Type();
  const std::string* value = FindAttribute("value");
  bool checkable = type == "checkbox" || type == "radio";
  std::string loaded = value ? *value : checkable ? "on" : "";
  value_ = KeepsLineBreaks(type) ? std::move(loaded) : WithoutLineBreaks(std::move(loaded));
  checked_ = checkable && HasAttribute("checked");
}

}  // namespace platform::browser
