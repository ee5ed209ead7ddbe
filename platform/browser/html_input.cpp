/*
 * Keeps an input's live state, its value and checked flag, apart from its attributes. LoadState
 * takes both from the attributes once, and reads or writes of "value" by attribute name then go to
 * the live value. Click turns into a change of the checked flag or a submission by the owning
 * form.
 */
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
  auto written = TypeAsWritten();
  if (!written) return "text";
  std::string type = ToAsciiLower(*written);
  for (std::string_view known :
       {"text", "password", "submit", "image", "button", "reset", "hidden", "checkbox", "radio", "file"})
    if (type == known) return type;
  return "text";
}

void InputElement::SetValue(std::string value) {
  value_ = KeepsLineBreaks(Type()) ? std::move(value) : WithoutLineBreaks(std::move(value));
}

void InputElement::SetChecked(bool checked) {
  checked_ = checked;
  if (!checked || Type() != "radio") return;
  auto name = GetAttribute("name");
  // A radio button without a name has no group, so nothing else is unchecked.
  if (!name || name->empty()) return;
  for (Element* element : OwnerDocument().All()) {
    InputElement* other = element->AsInput();
    // Two null forms compare equal, so radio buttons of one name outside any form are a group as
    // well.
    if (other && other != this && other->Form() == Form() && other->Type() == "radio" &&
        other->GetAttribute("name") == name)
      other->checked_ = false;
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
  auto value = GetAttribute("value");
  bool checkable = type == "checkbox" || type == "radio";
  // Only a missing attribute gives "on": a check box written with value="" keeps an empty value.
  SetValue(value ? *value : checkable ? "on" : "");
  checked_ = checkable && HasAttribute("checked");
}

}  // namespace platform::browser
