#pragma once
// An input element: its type as the legacy browser reports it, and the
// state it keeps while the page is shown (its current value, whether it is
// checked).

#include <optional>
#include <string>
#include <string_view>

#include "platform/browser/html_element.h"

namespace platform::browser {

class InputElement final : public Element {
 public:
  // "text", "password", "submit", "image", "button", "reset", "hidden",
  // "checkbox", "radio" or "file", from the type attribute in any case;
  // "text" for a missing, empty or other type ("email", "number" ...).
  std::string Type() const;
  // The type attribute as written, nullopt when there is none.
  std::optional<std::string> TypeAsWritten() const { return GetAttribute("type"); }

  // The current value: the value attribute when the page was loaded (line
  // breaks dropped from text and password inputs, "on" for a check box or
  // radio button without one), then whatever was typed or set.
  const std::string& Value() const { return value_; }
  void SetValue(std::string value);

  bool Checked() const { return checked_; }
  // Checking a radio button unchecks the others of its group (same form,
  // same name).
  void SetChecked(bool checked);

  // "value" reads and writes the current value; an empty value reads as
  // missing, as in the legacy browser.
  std::optional<std::string> ReadAttribute(std::string_view name) const override;
  void WriteAttribute(std::string_view name, std::string value) override;

  void Click() override;

  InputElement* AsInput() override { return this; }
  const InputElement* AsInput() const override { return this; }

 private:
  friend class DocumentBuilder;
  explicit InputElement(Document& document) : Element(document, "input", Namespace::Html) {}
  // Takes the state from the attributes, once they are there.
  void LoadState();

  std::string value_;
  bool checked_ = false;
};

}  // namespace platform::browser
