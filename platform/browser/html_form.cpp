/*
 * Turns a form's controls into the fields of a submission and hands that to the document's host. A
 * button's click enters at SubmitFrom, which runs the onsubmit handlers first; Submit goes
 * straight to Send. Send stops for an unloaded document or a host without a submit callback, and
 * otherwise has Submission gather the target, method and fields. For GET the fields end up in the
 * address, encoded as in a query.
 */
#include "platform/browser/html_form.h"

#include <cstdlib>

#include "platform/browser/html_document.h"
#include "platform/browser/html_input.h"
#include "platform/browser/text_util.h"

namespace platform::browser {
namespace {

// Every line break (CR, LF or CR LF) written CR LF.
std::string WithCrLf(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += "\r\n";
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (s[i] == '\n') {
      out += "\r\n";
    } else {
      out += s[i];
    }
  }
  return out;
}

// Appends to out. "a b" followed by a line feed becomes "a+b%0D%0A", since line breaks are widened
// before encoding. UTF-8 text is encoded byte by byte.
void Urlencode(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : WithCrLf(s)) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
}

bool IsSubmitButton(const Element& element) {
  if (const InputElement* input = element.AsInput()) {
    std::string type = input->Type();
    return type == "submit" || type == "image";
  }
  if (!element.Is("button")) return false;
  std::string type = ToAsciiLower(element.GetAttribute("type").value_or("submit"));
  // An unknown type submits as well, in line with Element::Click.
  return type != "button" && type != "reset";
}

// The options of a select: its option children and those of its optgroup
// children.
std::vector<const Element*> OptionsOf(const Element& select) {
  std::vector<const Element*> options;
  for (const Node* node : select.Children()) {
    const Element* child = node->AsElement();
    if (!child) continue;
    if (child->Is("option")) {
      options.push_back(child);
    } else if (child->Is("optgroup")) {
      for (const Node* grandchild : child->Children()) {
        const Element* option = grandchild->AsElement();
        if (option && option->Is("option")) options.push_back(option);
      }
    }
  }
  return options;
}

bool OptionDisabled(const Element& option) {
  if (option.HasAttribute("disabled")) return true;
  const Element* parent = option.Parent();
  return parent && parent->Is("optgroup") && parent->HasAttribute("disabled");
}

std::string OptionValue(const Element& option) {
  // An empty value attribute counts as given and yields "", not the option's text.
  if (auto value = option.GetAttribute("value")) return *value;
  return StripAndCollapseWhitespace(option.TextContent());
}

// The options a select has selected as loaded: those marked selected; for a
// single-choice list the last of them, or else the first usable option when
// the list shows one line.
std::vector<const Element*> SelectedOptions(const Element& select) {
  std::vector<const Element*> options = OptionsOf(select);
  std::vector<const Element*> selected;
  for (const Element* option : options)
    if (option->HasAttribute("selected")) selected.push_back(option);
  if (select.HasAttribute("multiple")) return selected;
  // With two options marked selected in a single-choice list, the later one wins.
  if (!selected.empty()) return {selected.back()};
  // strtol gives 0 for text that is not a number, so such a size is treated like a one-line list.
  long size = std::strtol(select.GetAttribute("size").value_or("1").c_str(), nullptr, 10);
  if (size > 1) return {};
  for (const Element* option : options)
    if (!OptionDisabled(*option)) return {option};
  return {};
}

}  // namespace

std::string FormUrlencode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Works as a test for the first field because each field writes at least "=", even with an
    // empty name and value.
    if (!out.empty()) out += '&';
    Urlencode(out, name);
    out += '=';
    Urlencode(out, value);
  }
  return out;
}

std::string FormSubmission::EncodedFields() const { return FormUrlencode(fields); }

std::string FormSubmission::Url() const {
  if (method != "GET") return action;
  std::size_t hash = action.find('#');
  std::string fragment = hash == std::string::npos ? "" : action.substr(hash);
  std::string base = action.substr(0, hash);
  base = base.substr(0, base.find('?'));
  return base + "?" + EncodedFields() + fragment;
}

// No onsubmit handlers run on this path, and no button adds its name and value.
void FormElement::Submit() { Send(nullptr); }

void FormElement::SubmitFrom(Element& submitter) {
  // A handler may drop the last outside reference to the document, which owns this form and the
  // submitter. Send checks for unloading again after the handlers.
  std::shared_ptr<Document> keep = OwnerDocument().shared_from_this();
  if (keep->IsUnloaded()) return;
  FireEvent("onsubmit");
  Send(&submitter);
}

void FormElement::Send(const Element* submitter) {
  Document& document = OwnerDocument();
  if (document.IsUnloaded() || !document.Host().submit) return;
  if (auto submission = Submission(submitter)) document.Host().submit(document, *submission);
}

std::optional<FormSubmission> FormElement::Submission(const Element* submitter) const {
  const Document& document = OwnerDocument();
  // A submitter of another form, or one that is not a submit button, is treated as none. The form
  // is still sent, but without a button's field.
  if (submitter && (submitter->Form() != this || !IsSubmitButton(*submitter))) submitter = nullptr;

  FormSubmission submission;
  auto action = Action();
  // An empty or missing action means the document's own address, not its base address, which a
  // base element may have changed.
  auto url = (!action || action->empty()) ? std::optional<std::string>(document.Url()) : document.ResolveUrl(*action);
  if (!url) return std::nullopt;
  submission.action = *url;
  auto method = Method();
  // Anything but "post", in whatever case, becomes GET, including a missing method.
  submission.method = method && EqualsIgnoringAsciiCase(*method, "post") ? "POST" : "GET";
  std::string enctype = ToAsciiLower(GetAttribute("enctype").value_or(""));
  submission.enctype =
      (enctype == "multipart/form-data" || enctype == "text/plain") ? enctype : "application/x-www-form-urlencoded";

  auto& fields = submission.fields;
  for (const Element* control : elements_) {
    // Covers controls in a disabled fieldset too, not just those with the attribute.
    if (control->IsDisabled()) continue;
    auto name = control->GetAttribute("name");
    if (const InputElement* input = control->AsInput()) {
      std::string type = input->Type();
      if (type == "image") {
        // Only the image that was clicked sends fields. It needs no name: one named "go" sends
        // go.x and go.y, one without a name sends x and y, with "0" for both.
        if (control != submitter) continue;
        std::string prefix = name && !name->empty() ? *name + "." : "";
        fields.emplace_back(prefix + "x", "0");
        fields.emplace_back(prefix + "y", "0");
        continue;
      }
      if (!name || name->empty() || type == "button" || type == "reset") continue;
      // Among several submit buttons only the one that was used is sent, which lets the receiver
      // tell them apart.
      if (type == "submit" && control != submitter) continue;
      if ((type == "checkbox" || type == "radio") && !input->Checked()) continue;
      // A file input sends its name with an empty value.
      fields.emplace_back(*name, type == "file" ? "" : input->Value());
    } else if (!name || name->empty()) {
      continue;
    } else if (control->Is("select")) {
      // Gives one field for each selected option, under the same name: a multiple list named "c"
      // with 1 and 2 selected sends c=1 and c=2. Disabled options are left out even when selected,
      // so a list can send nothing.
      for (const Element* option : SelectedOptions(*control))
        if (!OptionDisabled(*option)) fields.emplace_back(*name, OptionValue(*option));
    } else if (control->Is("textarea")) {
      fields.emplace_back(*name, control->TextContent());
    } else if (control->Is("button") && control == submitter) {
      fields.emplace_back(*name, control->GetAttribute("value").value_or(""));
    }
  }
  return submission;
}

}  // namespace platform::browser
