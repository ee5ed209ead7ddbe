// Elements as the browser helper reads them: input types as the legacy
// browser reported them, the value an input holds, attributes, and the
// document's collection of all elements.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/browser/html_document.h"

namespace {

using platform::browser::Document;
using platform::browser::Element;
using platform::browser::InputElement;

// Short markup is parsed straight into a Document, with no window or host, and the tests compare
// what an element reports with what the markup says. Two views of an input run through them:
// GetAttribute gives the markup's attribute, while ReadAttribute and WriteAttribute work on the
// current value. FirstInput takes the first input in tree order and throws when there is none,
// which fails the test. Its reference points into the document, so the document has to stay alive
// while it is used.
InputElement& FirstInput(const Document& document) {
  for (Element* element : document.All())
    if (InputElement* input = element->AsInput()) return *input;
  throw std::runtime_error("no input");
}

TEST(InputTypeTest, TypesReadAsTheLegacyBrowserReportedThem) {
  struct Case {
    const char* markup;
    const char* type;
    // No value means the attribute is absent; an empty string means it is there without text.
    // Type() gives "text" for both, so only this field tells them apart.
    std::optional<std::string> written;
  } cases[] = {
      {"<input>", "text", std::nullopt},
      {"<input type>", "text", ""},
      {"<input type=''>", "text", ""},
      {"<input type=TEXT>", "text", "TEXT"},
      {"<input type=Password>", "password", "Password"},
      {"<input type=SUBMIT>", "submit", "SUBMIT"},
      {"<input type=Image>", "image", "Image"},
      {"<input type=button>", "button", "button"},
      {"<input type=reset>", "reset", "reset"},
      {"<input type=HIDDEN>", "hidden", "HIDDEN"},
      {"<input type=CheckBox>", "checkbox", "CheckBox"},
      {"<input type=radio>", "radio", "radio"},
      {"<input type=file>", "file", "file"},
      {"<input type=email>", "text", "email"},
      {"<input type=number>", "text", "number"},
      {"<input type=tel>", "text", "tel"},
      {"<input type=' password'>", "text", " password"},
      {"<input type=passwords>", "text", "passwords"},
  };
  // Known types match in any letter case, but otherwise exactly: a leading space or an extra
  // letter makes the type "text", as do newer types such as email. TypeAsWritten keeps the
  // original spelling in each case.
  for (const Case& c : cases) {
    auto document = Document::Parse(c.markup, "https://a.test/");
    const InputElement& input = FirstInput(*document);
    EXPECT_EQ(input.Type(), c.type) << c.markup;
    EXPECT_EQ(input.TypeAsWritten(), c.written) << c.markup;
  }
}

TEST(InputValueTest, ValueStartsFromTheAttributeAndEmptyReadsAsMissing) {
  struct Case {
    const char* markup;
    std::string value;
    // ReadAttribute gives nothing where the value is empty, whether the attribute was missing or
    // empty.
    std::optional<std::string> read;
  } cases[] = {
      {"<input name=u value=alice>", "alice", "alice"},
      {"<input name=u>", "", std::nullopt},
      {"<input name=u value=''>", "", std::nullopt},
      {"<input type=password value=' s3cret '>", " s3cret ", " s3cret "},
      {"<input value='a\nb\r\nc'>", "abc", "abc"},
      {"<input type=hidden value='a\nb'>", "a\nb", "a\nb"},
      {"<input type=checkbox>", "on", "on"},
      {"<input type=radio value=''>", "", std::nullopt},
      {"<input value='caf&eacute;'>", "caf\xC3\xA9", "caf\xC3\xA9"},
  };
  // Line breaks are dropped from a text input, so "a\nb\r\nc" becomes "abc", but a hidden input
  // keeps them and a password keeps its outer spaces. A checkbox without the attribute has the
  // value "on", while an empty attribute on a radio stays empty. Entities are decoded to UTF-8, so
  // the accented letter takes two bytes.
  for (const Case& c : cases) {
    auto document = Document::Parse(c.markup, "https://a.test/");
    const InputElement& input = FirstInput(*document);
    EXPECT_EQ(input.Value(), c.value) << c.markup;
    EXPECT_EQ(input.ReadAttribute("value"), c.read) << c.markup;
  }
}

TEST(InputValueTest, WritingValueChangesTheCurrentValueNotTheAttribute) {
  auto document = Document::Parse("<form><input name=login value=old></form>", "https://a.test/");
  InputElement& input = FirstInput(*document);
  // Attribute names match in any letter case, so this write is seen under "value" and "Value"
  // alike.
  input.WriteAttribute("VALUE", "alice");
  EXPECT_EQ(input.ReadAttribute("value"), "alice");
  EXPECT_EQ(input.ReadAttribute("Value"), "alice");
  EXPECT_EQ(input.Value(), "alice");
  // The attribute still holds the markup's text, which the write did not touch.
  EXPECT_EQ(input.GetAttribute("value"), "old");

  // Writing an empty value makes it read as missing, the same as for an input that never had one.
  input.WriteAttribute("value", "");
  EXPECT_EQ(input.ReadAttribute("value"), std::nullopt);

  // Names other than value have no separate current state: the write goes to the attribute itself.
  input.WriteAttribute("title", "Login");
  EXPECT_EQ(input.ReadAttribute("TITLE"), "Login");
  EXPECT_EQ(input.GetAttribute("title"), "Login");
}

TEST(ElementTest, OtherElementsReadAndWriteTheirAttributes) {
  auto document = Document::Parse("<form name=f><select name=s value=x></select></form>", "https://a.test/");
  Element* select = document->Forms().Item(0)->AsForm()->Item(0);
  ASSERT_TRUE(select->Is("select"));
  EXPECT_EQ(select->ReadAttribute("value"), "x");
  select->WriteAttribute("value", "");
  // For elements other than inputs an empty attribute reads as an empty string, and only an absent
  // one gives nothing.
  EXPECT_EQ(select->ReadAttribute("value"), "");
  EXPECT_EQ(select->ReadAttribute("missing"), std::nullopt);
  EXPECT_EQ(select->AsInput(), nullptr);
}

TEST(ElementTest, AllHoldsEveryElementInTreeOrder) {
  auto document = Document::Parse(
      "<!DOCTYPE html><title> Sign\n in </title><form><input name=a><table><input name=b></table></form>"
      "<svg><circle/></svg>",
      "https://a.test/");
  std::vector<std::string> tags;
  for (const Element* element : document->All()) {
    // SourceIndex is the element's position in this collection, so looking it up has to lead back
    // to the same element.
    EXPECT_EQ(document->All().Item(element->SourceIndex()), element);
    tags.push_back(element->TagName());
  }
  // The table pushes the input out before itself.
  EXPECT_EQ(tags, (std::vector<std::string>{"HTML", "HEAD", "TITLE", "BODY", "FORM", "INPUT", "INPUT", "TABLE", "svg",
                                            "circle"}));
  // Indexes start at 0 at the HTML element, so 5 and 6 are the two inputs, and the one moved out
  // of the table is b.
  EXPECT_EQ(document->All().Item(6)->GetAttribute("name"), "b");
  // An index just past the end gives null and does not throw; the same holds for the forms below.
  EXPECT_EQ(document->All().Item(tags.size()), nullptr);
  EXPECT_EQ(document->DocumentElement(), document->All().Item(0));
  // Spaces and line breaks at the ends are removed, and a run of them inside becomes one space.
  EXPECT_EQ(document->Title(), "Sign in");
  EXPECT_EQ(document->Forms().Item(1), nullptr);
}

TEST(ElementTest, ClicksToggleCheckBoxesAndCheckOneRadioOfAGroup) {
  auto document = Document::Parse(
      "<form><input type=checkbox name=keep><input type=radio name=r value=1 checked>"
      "<input type=radio name=r value=2 checked><input type=radio name=other checked>"
      "<input type=checkbox name=off disabled></form>",
      "https://a.test/");
  auto* form = document->Forms().Item(0)->AsForm();
  // Position 0 is the checkbox, 1 and 2 are the radios named r, 3 is a radio with another name and
  // 4 is the disabled checkbox.
  auto input = [&](int i) { return form->Item(i)->AsInput(); };
  // Of two radios of a group marked checked, the last one is.
  EXPECT_FALSE(input(1)->Checked());
  EXPECT_TRUE(input(2)->Checked());
  EXPECT_TRUE(input(3)->Checked());

  input(0)->Click();
  EXPECT_TRUE(input(0)->Checked());
  input(0)->Click();
  EXPECT_FALSE(input(0)->Checked());

  // Checking one radio clears the other one named r; the radio with a different name keeps its
  // state.
  input(1)->Click();
  EXPECT_TRUE(input(1)->Checked());
  EXPECT_FALSE(input(2)->Checked());
  EXPECT_TRUE(input(3)->Checked());

  // A disabled checkbox ignores the click and stays unchecked.
  input(4)->Click();
  EXPECT_FALSE(input(4)->Checked());
}

// A group is the radios of one name in one form: the same name in another
// form, or outside any form, is a group of its own.
TEST(ElementTest, ARadioGroupIsOneNameInOneForm) {
  auto document = Document::Parse(
      "<input type=radio name=r checked><input type=radio name=r>"
      "<form><input type=radio name=r checked><input type=radio name=R checked></form>"
      "<form><input type=radio name=r checked></form>"
      "<input type=radio name=r>",
      "https://a.test/");
  std::vector<InputElement*> radios;
  for (Element* element : document->All())
    if (InputElement* input = element->AsInput()) radios.push_back(input);
  ASSERT_EQ(radios.size(), 6u);
  auto checked = [&] {
    std::string marks;
    for (InputElement* radio : radios) marks += radio->Checked() ? 'x' : '.';
    return marks;
  };
  // Names compare as written: "R" is a group of its own.
  EXPECT_EQ(checked(), "x.xxx.");

  radios[5]->Click();
  EXPECT_EQ(checked(), "..xxxx");
  radios[2]->Click();
  EXPECT_EQ(checked(), "..xxxx");
  radios[1]->Click();
  EXPECT_EQ(checked(), ".xxxx.");
}

}  // namespace
