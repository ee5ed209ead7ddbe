// What submitting a form sends: the successful controls, the method and the
// action resolved against the document's address.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/browser/html_document.h"

namespace {

using platform::browser::Document;
using platform::browser::DocumentHost;
using platform::browser::Element;
using platform::browser::FormElement;
using platform::browser::FormSubmission;

// One call of the host's submit hook. The submission is a copy, since the hook gets it by
// reference; `from` does not keep the document alive, so compare it only while the test still
// holds the document.
struct Sent {
  Document* from;
  FormSubmission submission;
};

class SubmissionTest : public testing::Test {
 protected:
  // Parses a page with a host whose submit hook appends to `sent`. The hook captures the fixture,
  // so the document must not outlive the test. The default address lies in the directory /app/,
  // which gives an action with '..' something to climb out of.
  std::shared_ptr<Document> Load(const std::string& html,
                                 const std::string& url = "https://mail.example.test/app/login") {
    DocumentHost host;
    host.submit = [this](Document& from, const FormSubmission& submission) { sent.push_back({&from, submission}); };
    return Document::Parse(html, url, host);
  }
  // Both the item and AsForm() are dereferenced unchecked, so the index must name a form that the
  // page has.
  static FormElement& FormOf(const Document& document, int index = 0) {
    return *document.Forms().Item(static_cast<std::size_t>(index))->AsForm();
  }
  std::vector<Sent> sent;
};

TEST_F(SubmissionTest, ALoginFormSendsItsFieldsToItsAction) {
  auto document = Load(
      "<form action='../session?lang=en' method=POST><input name=user value=alice>"
      "<input type=password name=pass><input type=submit name=go value='Log in'>"
      "<input type=submit name=other value=Other></form>");
  FormElement& form = FormOf(*document);
  // The password has no value in the markup, so what is sent for it can only come from this write.
  // Its blank comes out as '+' in the encoded fields.
  form.Item(1)->WriteAttribute("value", "s3cret pass");
  // The controls count from 0: user, pass, go, other. Clicking `go` makes it the submitter, so its
  // value is sent and that of `other` is not.
  form.Item(2)->Click();

  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].from, document.get());
  const FormSubmission& s = sent[0].submission;
  EXPECT_EQ(s.method, "POST");
  // The document's /app/login stands in /app/, and '..' leaves that for the root, hence /session.
  // The action's own query stays.
  EXPECT_EQ(s.action, "https://mail.example.test/session?lang=en");
  // With POST the fields stay out of the address, so Url() is the action unchanged; the GET cases
  // further down show them in the query.
  EXPECT_EQ(s.Url(), s.action);
  EXPECT_EQ(s.enctype, "application/x-www-form-urlencoded");
  using Fields = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(s.fields, (Fields{{"user", "alice"}, {"pass", "s3cret pass"}, {"go", "Log in"}}));
  EXPECT_EQ(s.EncodedFields(), "user=alice&pass=s3cret+pass&go=Log+in");
}

TEST_F(SubmissionTest, SuccessfulControls) {
  // Among the selects, `b` passes over its disabled first option and sends the next one's text
  // with blanks collapsed. `d` shows several rows and has nothing selected, the selected option of
  // `e` sits in a disabled group, and `f` has no options, so these three send nothing. Of two
  // checked radio buttons with one name the later wins, giving r=b.
  struct Case {
    const char* what;
    const char* controls;
    // Image buttons count in this index too: the unnamed one in its row is reached at 1. Click()
    // carries no position, so both coordinates are 0.
    int submitter;  // index in the form's collection, -1 for submit()
    // Line breaks are sent as %0D%0A whether the page has LF or CRLF, and the break right after
    // the textarea tag is dropped. Character references are decoded first, so &amp; in a value
    // ends up as %26. Of the punctuation in the last row '*', '-', '.' and '_' stay, while '~'
    // becomes %7E.
    const char* encoded;
  } cases[] = {
      {"unnamed controls and plain buttons send nothing",
       "<input value=x><input name=r type=reset value=r><input name=b type=button value=b><input name=t value=1>"
       "<button type=button name=bb value=1>x</button><input name=e>",
       -1, "t=1&e="},
      {"disabled controls, and those of a disabled fieldset outside its first legend, send nothing",
       "<fieldset disabled><legend><input name=inlegend value=1></legend><input name=inset value=2>"
       "<legend><input name=second value=5></legend></fieldset><input name=off disabled value=3>"
       "<input name=on value=4>",
       -1, "inlegend=1&on=4"},
      {"check boxes and radio buttons when checked",
       "<input type=checkbox name=c1 checked><input type=checkbox name=c2><input type=checkbox name=c3 value=yes "
       "checked><input type=radio name=r value=a checked><input type=radio name=r value=b checked>",
       -1, "c1=on&c3=yes&r=b"},
      {"the selected options of selects",
       "<select name=a><option>One<option selected value=2>Two</select>"
       "<select name=b><option disabled>x<option> Two \n words </select>"
       "<select name=c multiple><option selected>1<option>2<optgroup><option selected>3</optgroup></select>"
       "<select name=d size=3><option>1</select>"
       "<select name=e><optgroup disabled><option selected>1</optgroup><option>2</select>"
       "<select name=f></select>",
       -1, "a=2&b=Two+words&c=1&c=3"},
      {"a text area's text with its line breaks", "<textarea name=t>\nline1\nline2\r\n</textarea>", -1,
       "t=line1%0D%0Aline2%0D%0A"},
      {"a file input without a file", "<input type=file name=f value=x>", -1, "f="},
      {"only the submit button that was clicked",
       "<input type=submit name=a value=A><input name=t value=1><input type=submit name=b value=B>"
       "<input type=submit name=c>",
       2, "t=1&b=B"},
      {"a submit button without a value", "<input type=submit name=c>", 0, "c="},
      {"submit() sends no submit button", "<input type=submit name=a value=A><input type=image name=i>", -1, ""},
      {"an image button as its click position",
       "<input type=image name=go src=go.gif value=ignored><input type=image src=b.gif>", 0, "go.x=0&go.y=0"},
      {"an unnamed image button", "<input type=image name=go><input type=image src=b.gif>", 1, "x=0&y=0"},
      {"a button element", "<button name=b value=v>Go</button><button name=n>N</button>", 0, "b=v"},
      {"names and values encoded",
       "<input name='a b' value='x&amp;y=z+\xC3\xA9*-._~'><input type=hidden name=h value='1\n2'>", -1,
       "a+b=x%26y%3Dz%2B%C3%A9*-._%7E&h=1%0D%0A2"},
  };
  for (const Case& c : cases) {
    // `sent` belongs to the fixture, so each case has to start from an empty list for sent[0] to
    // be its own.
    sent.clear();
    auto document = Load(std::string("<form action=/s>") + c.controls + "</form>");
    FormElement& form = FormOf(*document);
    // Submit() names no button, so none may appear in the fields. A click has to start the
    // submission and also make the clicked control the submitter.
    if (c.submitter < 0)
      form.Submit();
    else
      form.Item(static_cast<std::size_t>(c.submitter))->Click();
    // An ASSERT, because sent[0] would not exist if nothing was sent. It leaves the whole test, so
    // later cases do not run after it fails.
    ASSERT_EQ(sent.size(), 1u) << c.what;
    EXPECT_EQ(sent[0].submission.EncodedFields(), c.encoded) << c.what;
  }
}

TEST_F(SubmissionTest, MethodActionAndAddress) {
  // With GET the fields replace the action's query but keep its fragment: find?old=1#top becomes
  // find?q=a+b#top. A missing or empty action means the document's address, whose ?x=1 is replaced
  // as well. The method `dialog` counts as GET here. The last two rows show the action being
  // resolved: a leading // takes the document's scheme, and an upper-case host and the default
  // port 80 are normalized.
  struct Case {
    const char* form;
    const char* method;
    const char* url;
  } cases[] = {
      {"<form action='find?old=1#top'>", "GET", "https://mail.example.test/app/find?q=a+b#top"},
      {"<form action='find' method=get>", "GET", "https://mail.example.test/app/find?q=a+b"},
      {"<form action='find' method=PoSt>", "POST", "https://mail.example.test/app/find"},
      {"<form action='find' method=dialog>", "GET", "https://mail.example.test/app/find?q=a+b"},
      {"<form>", "GET", "https://mail.example.test/app/login?q=a+b"},
      {"<form action=''>", "GET", "https://mail.example.test/app/login?q=a+b"},
      {"<form action='  //other.test/x y'>", "GET", "https://other.test/x%20y?q=a+b"},
      {"<form action='HTTP://Other.TEST:80/p'>", "GET", "http://other.test/p?q=a+b"},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto document =
        Load(std::string(c.form) + "<input name=q value='a b'></form>", "https://mail.example.test/app/login?x=1");
    FormOf(*document).Submit();
    ASSERT_EQ(sent.size(), 1u) << c.form;
    EXPECT_EQ(sent[0].submission.method, c.method) << c.form;
    EXPECT_EQ(sent[0].submission.Url(), c.url) << c.form;
  }
}

TEST_F(SubmissionTest, TheActionIsReadAgainstTheBaseElement) {
  // Read against the document's own address, `check` would give /app/check on the mail host, so
  // the expected result proves that the base element is used.
  auto document =
      Load("<head><base href='https://cdn.example.test/auth/'></head><form action=check><input name=q></form>");
  EXPECT_EQ(document->BaseUrl(), "https://cdn.example.test/auth/");
  FormOf(*document).Submit();
  ASSERT_EQ(sent.size(), 1u);
  // The action is compared, not Url(), which for this GET form would also carry the field q.
  EXPECT_EQ(sent[0].submission.action, "https://cdn.example.test/auth/check");
}

TEST_F(SubmissionTest, AnActionThatIsNoAddressSendsNothing) {
  // ResolveUrl refuses both actions: the first host contains a blank, and port 99999 is above
  // 65535.
  auto document =
      Load("<form action='http://exa mple.test/'><input type=submit></form><form action='https://a.test:99999/'>");
  FormOf(*document).Submit();
  FormOf(*document).Item(0)->Click();
  FormOf(*document, 1).Submit();
  EXPECT_TRUE(sent.empty());
  // A null submitter means no button was used. The bad action shows as nullopt, not as a
  // submission with an empty action.
  EXPECT_EQ(FormOf(*document).Submission(nullptr), std::nullopt);
}

TEST_F(SubmissionTest, EncodingTypes) {
  // The known types match in any case and come back in lower case; a missing or unknown one falls
  // back to the URL-encoded type. The result is read straight from Submission(), so `sent` plays
  // no part.
  struct Case {
    const char* attribute;
    const char* enctype;
  } cases[] = {
      {"", "application/x-www-form-urlencoded"},
      {"enctype=Multipart/Form-Data", "multipart/form-data"},
      {"enctype=text/plain", "text/plain"},
      {"enctype=application/json", "application/x-www-form-urlencoded"},
  };
  for (const Case& c : cases) {
    auto document = Load(std::string("<form method=post ") + c.attribute + "></form>");
    auto submission = FormOf(*document).Submission(nullptr);
    ASSERT_TRUE(submission);
    EXPECT_EQ(submission->enctype, c.enctype) << c.attribute;
  }
}

TEST_F(SubmissionTest, NothingIsSentWithoutAHostOrAfterTheDocumentUnloads) {
  // Parsed without a host, so there is no hook to call; the two attempts only have to return
  // quietly.
  auto alone = Document::Parse("<form><input type=submit></form>", "https://a.test/");
  FormOf(*alone).Submit();
  FormOf(*alone).Item(0)->Click();

  auto document = Load("<form><input type=submit></form>");
  // The shared_ptr still holds the document after Unload(), so its form and button can be reached,
  // but the host must hear nothing from them.
  document->Unload();
  FormOf(*document).Submit();
  FormOf(*document).Item(0)->Click();
  EXPECT_TRUE(sent.empty());
}

}  // namespace
