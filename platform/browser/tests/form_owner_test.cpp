// Which form each control belongs to, and the forms' element collections,
// for login-form shapes as pages write them: nested and misnested markup,
// forms opened between table tags, controls outside any form, and "</form>"
// where it is only text.

#include <gtest/gtest.h>
#include <gumbo.h>

#include <string>
#include <vector>

#include "platform/browser/html_document.h"

namespace {

using platform::browser::Document;
using platform::browser::Element;
using platform::browser::FormElement;

// One control: the index of its form in the document's forms (-1 for none),
// its index in that form's collection (-1), its type (an input's) or tag
// name, and its name.
struct Row {
  int form;
  int index;
  std::string type;
  std::string name;
  // Compares all four fields, and since the tests compare whole vectors, the order of the rows
  // counts as well as their contents.
  bool operator==(const Row&) const = default;
};

// gtest finds this overload by argument-dependent lookup, so a failed comparison shows readable
// rows rather than raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
  *out << "{" << row.form << ", " << row.index << ", " << row.type << ", " << row.name << "}";
}

// An input gives its effective type: the table expects "text" where the attribute is missing and
// "password" for TYPE=PASSWORD. Any other element falls through to its tag name, such as "select".
std::string KindOf(const Element& element) {
  if (const auto* input = element.AsInput()) return input->Type();
  return element.LocalName();
}

// The forms' collections in order, then the controls outside any form in
// tree order; checks on the way that every control's form is the one whose
// collection holds it.
std::vector<Row> Rows(const Document& document) {
  // Rows come out in two passes, form by form and then the controls without a form. In the case
  // with controls before, between and after forms, "q" is first on the page but its row follows
  // those of both forms.
  std::vector<Row> rows;
  const auto& forms = document.Forms();
  for (std::size_t f = 0; f < forms.Length(); ++f) {
    const FormElement* form = forms.Item(f)->AsForm();
    for (std::size_t i = 0; i < form->Length(); ++i) {
      const Element* control = form->Item(i);
      // EXPECT rather than ASSERT, so one wrong owner is reported and the remaining rows are still
      // gathered for the comparison.
      EXPECT_EQ(control->Form(), form) << control->GetAttribute("name").value_or("");
      rows.push_back(
          {static_cast<int>(f), static_cast<int>(i), KindOf(*control), control->GetAttribute("name").value_or("")});
    }
  }
  // A control that names a form as its owner but is missing from that form's collection is added
  // by neither pass. It shows up as a missing row when the test compares the vectors.
  for (const Element* element : document.All()) {
    // IsListed keeps labels, images and plain markup out, and the test for a null form keeps out
    // what the first pass has already listed.
    if (element->IsListed() && !element->Form())
      rows.push_back({-1, -1, KindOf(*element), element->GetAttribute("name").value_or("")});
  }
  return rows;
}

// One page and the rows expected from it, written in the order Rows yields them: collections
// first, then the controls without a form.
struct OwnerCase {
  const char* what;
  const char* html;
  std::vector<Row> rows;
};

// Shows a parameter by its description alone, which keeps the markup and the rows out of the
// parameter's printout; the assertion adds the markup when it fails.
void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.what; }

class FormOwnerTest : public testing::TestWithParam<OwnerCase> {};

TEST_P(FormOwnerTest, ControlsBelongToTheFormTheParserAssigns) {
  const OwnerCase& c = GetParam();
  // Rows copies names and types into strings, so nothing in the comparison points into the
  // document.
  auto document = Document::Parse(c.html, "https://mail.example.test/login");
  EXPECT_EQ(Rows(*document), c.rows) << c.html;
}

const OwnerCase kOwnerCases[] = {
    {"plain login form",
     "<form name=login action=/session method=post><input name=user><input type=password name=pass>"
     "<input type=submit name=go value='Log in'></form>",
     {{0, 0, "text", "user"}, {0, 1, "password", "pass"}, {0, 2, "submit", "go"}}},
    {"form opened between table tags and closed there",
     "<table><form action=/s><tr><td><input name=u></td></tr><tr><td><input type=password name=p></td></tr>"
     "<tr><td><input type=image name=go src=go.gif></td></tr></form></table><input name=after>",
     {{0, 0, "text", "u"}, {0, 1, "password", "p"}, {0, 2, "image", "go"}, {-1, -1, "text", "after"}}},
    {"form opened between table tags and never closed",
     "<table><form><tr><td><input name=a></td></tr></table><input name=b>",
     {{0, 0, "text", "a"}, {0, 1, "text", "b"}}},
    {"form opened in one cell keeps the controls of the next",
     "<table><tr><td><form><input name=a></td><td><input type=password name=b></td></tr></table></form>"
     "<input name=c>",
     {{0, 0, "text", "a"}, {0, 1, "password", "b"}, {-1, -1, "text", "c"}}},
    {"a form inside a form is ignored, its end tag ends the outer one",
     "<form id=outer><input name=a><form id=inner><input name=b></form><input name=c></form>",
     {{0, 0, "text", "a"}, {0, 1, "text", "b"}, {-1, -1, "text", "c"}}},
    {"form closed by its parent's end tag still takes what follows",
     "<div><form><input name=a></div><input name=b></form><input name=c>",
     {{0, 0, "text", "a"}, {0, 1, "text", "b"}, {-1, -1, "text", "c"}}},
    {"a form start tag while the first form is still open is ignored",
     "<div><form name=first></div><form name=second><input name=x>",
     {{0, 0, "text", "x"}}},
    {"controls before, between and after forms",
     "<input name=q><form name=search><input name=s><input type=image src=go.gif></form>"
     "<input name=between><form name=login><input name=u><input type=password name=p></form><input name=z>",
     {{0, 0, "text", "s"},
      {0, 1, "image", ""},
      {1, 0, "text", "u"},
      {1, 1, "password", "p"},
      {-1, -1, "text", "q"},
      {-1, -1, "text", "between"},
      {-1, -1, "text", "z"}}},
    {"forms in neighbouring cells",
     "<table><tr><td><form><input name=a></form></td><td><form><input name=b></form></td></tr></table>",
     {{0, 0, "text", "a"}, {1, 0, "text", "b"}}},
    {"an input the table pushes out comes first in tree order",
     "<form><table><tr><td><input name=cell></td></tr><input name=late></table></form>",
     {{0, 0, "text", "late"}, {0, 1, "text", "cell"}}},
    {"every listed element counts, labels and images do not",
     "<form><fieldset><legend>Sign in</legend><select name=s><option>1</select><textarea name=t></textarea>"
     "<button name=b>Go</button><object name=o></object><output name=out></output>"
     "<input type=image name=img src=x.png><label>l</label><img src=a.png></fieldset></form>",
     {{0, 0, "fieldset", ""},
      {0, 1, "select", "s"},
      {0, 2, "textarea", "t"},
      {0, 3, "button", "b"},
      {0, 4, "object", "o"},
      {0, 5, "output", "out"},
      {0, 6, "image", "img"}}},
    {"tags and types in capitals",
     "<FORM><INPUT NAME=u><INPUT TYPE=PASSWORD NAME=p></FORM><INPUT NAME=x>",
     {{0, 0, "text", "u"}, {0, 1, "password", "p"}, {-1, -1, "text", "x"}}},
    {"\"</form>\" in a comment, a script, a text area or an attribute ends nothing",
     "<form><!-- </form> --><script>document.write('</form>')</script><textarea name=t></form></textarea>"
     "<input name=a title='</form>'><input name=b value=</form>><input name=c></form><input name=d>",
     {{0, 0, "textarea", "t"}, {0, 1, "text", "a"}, {0, 2, "text", "b"}, {0, 3, "text", "c"}, {-1, -1, "text", "d"}}},
    {"\"</form>\" inside a select is ignored",
     "<form><select name=s></form><option>x</select><input name=a></form><input name=b>",
     {{0, 0, "select", "s"}, {0, 1, "text", "a"}, {-1, -1, "text", "b"}}},
    {"selects side by side, one inside a template: \"</form>\" counts only outside them all",
     "<form><select name=s></form></select><template><select></form></select></form></template>"
     "<select name=u></form></select></form><input name=a>",
     {{0, 0, "select", "s"}, {0, 1, "select", "u"}, {-1, -1, "text", "a"}}},
    {"template contents are not part of the page",
     "<form><template><input name=t></form></template><input name=a></form><input name=b>",
     {{0, 0, "text", "a"}, {-1, -1, "text", "b"}}},
    {"an SVG form is no form, its end tag ends only itself",
     "<form><svg><form></form></svg><input name=a></form><input name=b>",
     {{0, 0, "text", "a"}, {-1, -1, "text", "b"}}},
    {"\"</form>\" inside SVG ends the HTML form", "<form><svg></form></svg><input name=a>", {{-1, -1, "text", "a"}}},
    {"end tags in odd spellings",
     "<form><input name=a></FORM foo=\"bar\"><input name=b><form><input name=c></form\t><input name=d>",
     {{0, 0, "text", "a"}, {1, 0, "text", "c"}, {-1, -1, "text", "b"}, {-1, -1, "text", "d"}}},
    {"an ignored form whose attribute holds \"</form>\"",
     "<form><input name=a><form action=\"</form>\"><input name=b></form><input name=c>",
     {{0, 0, "text", "a"}, {0, 1, "text", "b"}, {-1, -1, "text", "c"}}},
    {"no form at all", "<p>Search: <input name=q><button>Go</button>", {{-1, -1, "text", "q"}, {-1, -1, "button", ""}}},
};

// Makes one test for each entry of the table, numbered by position. Inserting an entry in the
// middle renumbers the ones after it, which matters to anyone filtering tests by number.
INSTANTIATE_TEST_SUITE_P(Pages, FormOwnerTest, testing::ValuesIn(kOwnerCases));

// gumbo follows the parser's form element pointer when it decides whether a
// form start tag opens a form (it ignores one while the pointer is set). So
// for any text that leaves the parser in body or table content, a form
// appended to it must be created exactly when an input appended instead
// belongs to no form.
TEST(FormPointerTest, AgreesWithTheParserAfterEveryKindOfEndTag) {
  // Markup that would swallow the probe has to be finished inside the prefix: a script, text area,
  // comment, select, template or SVG left open would turn the appended tag into text, drop it or
  // place it elsewhere. That is why "<form><!-- -- ></form> -->" carries its own end of comment.
  const char* prefixes[] = {
      "<form>",
      "<form></form>",
      "<form></FORM>",
      "<form></form\t>",
      "<form></form/>",
      "<form></form a='>'>",
      "<form></ form>",
      "<form></>",
      "<form><!-- </form> -->",
      "<form><!--></form>",
      "<form><!---></form>",
      "<form><!-- --!></form>",
      "<form><!-- -- ></form> -->",
      "<form><? </form> ?>",
      "<form><![CDATA[</form>]]>",
      "<form><!DOCTYPE </form>",
      "<form><script></form></script>",
      "<form><script><!--</script></form>",
      "<form><style></form></style>",
      "<form><title></form></title>",
      "<form><textarea></form></textarea>",
      "<form><xmp></form></xmp>",
      "<form><iframe></form></iframe>",
      "<form><noscript></form></noscript>",
      "<form><noframes></form></noframes>",
      "<form><div title='</form>'>",
      "<form><div title=\"a\"b='</form>'>",
      "<form><input value=</form>>",
      "<form></div a=\"</form>\">",
      "<form><p></form>",
      "<form><b></form>",
      "<form><a></form></a>",
      "<form><select></form></select>",
      "<form><select><option></form></select>",
      "<form><template></form></template>",
      "<form><template></template></form>",
      "<form><svg></form></svg>",
      "<form><svg><form></form></svg>",
      "<form><svg><form></svg></form>",
      "<form><svg><![CDATA[</form>]]></svg>",
      "<form><math><mi></form></mi></math>",
      "<form><table></form></table>",
      "<table><form></table>",
      "<table><form></form></table>",
      "<table><tr><td><form></td></tr></table>",
      "<table><tr><td><form></td></tr></form></table>",
      "<div><form></div>",
      "<form><div></form></div>",
      "<form></body></form>",
      "<form></html></form>",
  };
  // Two examples show the rule. After "<form>" the pointer is set, so the probe form is ignored
  // and a probe input has an owner: false equals false. After "<form></form>" it is clear, so the
  // probe form is created and the input has no owner: true equals true.
  for (const char* prefix : prefixes) {
    // The parse output refers back to this buffer, so the string has to stay alive and unchanged
    // until the output is destroyed.
    std::string withForm = std::string(prefix) + "<form id=probe>";
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, withForm.data(), withForm.size());
    bool formOpened = false;
    // Walks the tree with an explicit stack instead of recursion. Siblings are visited last to
    // first, which does no harm because the search only asks whether the probe exists.
    std::vector<const GumboNode*> pending{output->root};
    while (!pending.empty()) {
      const GumboNode* node = pending.back();
      pending.pop_back();
      // The node's payload is a union, and only element and template nodes hold an element in it.
      // Text and comment nodes have to be skipped before v.element is read.
      if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
      const GumboElement& element = node->v.element;
      // Null when the element has no id, hence the test of the pointer before its value is read
      // below.
      const GumboAttribute* id = gumbo_get_attribute(&element.attributes, "id");
      // The id tells the probe from the forms of the prefix, and the namespace check keeps a form
      // element inside SVG from counting as an HTML form.
      if (element.tag == GUMBO_TAG_FORM && element.tag_namespace == GUMBO_NAMESPACE_HTML && id &&
          std::string(id->value) == "probe")
        formOpened = true;
      for (unsigned i = 0; i < element.children.length; ++i)
        pending.push_back(static_cast<const GumboNode*>(element.children.data[i]));
    }
    // Frees the whole tree, so it has to follow the walk, and it takes the options used for
    // parsing because they carry the deallocator. Only the flag is kept.
    gumbo_destroy_output(&kGumboDefaultOptions, output);

    // The same prefix is parsed afresh with an input in place of the form, because a probe form
    // that opened would itself become the owner of an input placed after it.
    auto document = Document::Parse(std::string(prefix) + "<input name=probe>", "https://a.test/");
    const Element* probe = nullptr;
    for (const Element* element : document->All())
      if (element->Is("input") && element->GetAttribute("name") == "probe") probe = element;
    // If a prefix swallowed the input there would be nothing to compare, and the next line would
    // dereference null; the assertion names the prefix and ends the test.
    ASSERT_NE(probe, nullptr) << prefix;
    // Compares two booleans, so it fails in both directions: when a form opened although the input
    // has an owner, and when none opened although the input has none.
    EXPECT_EQ(probe->Form() == nullptr, formOpened) << prefix;
  }
}

}  // namespace
