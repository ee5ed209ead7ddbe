// onsubmit handlers: run before the form is sent on a click of a submit
// button, never for submit(); attached and detached by identity; released
// when the page unloads, whatever they do while they run.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/browser/html_document.h"

namespace {

using platform::browser::Document;
using platform::browser::DocumentHost;
using platform::browser::Element;
using platform::browser::Event;
using platform::browser::FormElement;
using platform::browser::FormSubmission;

// Handlers and the host's submit callback write to one shared log, so comparing it shows what ran,
// in which order, and whether the form was sent. Load parses a page with that callback, and Note
// attaches a handler that logs a name. Handlers are told apart by an identity pointer that is
// given when attaching and again when detaching. The later tests destroy or unload the page, some
// from inside a running handler, and check what is still alive.
class EventTest : public testing::Test {
 protected:
  std::shared_ptr<Document> Load(const std::string& html) {
    DocumentHost host;
    host.submit = [this](Document&, const FormSubmission& submission) { log.push_back("sent " + submission.action); };
    return Document::Parse(html, "https://mail.example.test/", host);
  }
  // A handler that notes its name when the form's onsubmit runs.
  void Note(Element& form, const std::string& name, const void* identity) {
    // A failed ASSERT here leaves only this helper, and the test that called it goes on. The
    // handler refers to the form by reference, so it must not run after the form is gone.
    ASSERT_TRUE(form.AttachEvent("onsubmit", identity, [this, name, &form](const Event& event) {
      EXPECT_EQ(event.target, &form);
      EXPECT_EQ(event.type, "onsubmit");
      log.push_back(name);
    }));
  }
  static FormElement& FormOf(const Document& document, int index = 0) {
    return *document.Forms().Item(static_cast<std::size_t>(index))->AsForm();
  }
  std::vector<std::string> log;
  // Only the addresses of these two matter. As separate objects they have different ones, although
  // both hold 0.
  const int a_ = 0, b_ = 0;
  const void* A = &a_;
  const void* B = &b_;
};

TEST_F(EventTest, AClickOnASubmitButtonRunsOnsubmitFirstSubmitDoesNot) {
  auto document = Load(
      "<form action=/in><input name=u><input type=submit><input type=image src=go.gif><button>Go</button>"
      "<button type=SUBMIT>Go</button><button type=bogus>Go</button></form>");
  FormElement& form = FormOf(*document);
  Note(form, "onsubmit", A);
  // Starts at 1 to pass over the text field. The other controls all submit, including a button
  // with no type and one with an unknown type.
  for (std::size_t i = 1; i < form.Length(); ++i) {
    log.clear();
    form.Item(i)->Click();
    EXPECT_EQ(log, (std::vector<std::string>{"onsubmit", "sent https://mail.example.test/in"})) << i;
  }
  log.clear();
  // Sending the form from code skips the handlers, so the log holds only the send.
  form.Submit();
  EXPECT_EQ(log, (std::vector<std::string>{"sent https://mail.example.test/in"}));
}

TEST_F(EventTest, ClicksThatSendNothing) {
  auto document = Load(
      "<input type=submit id=outside><form><input type=button><input type=reset><button type=button>x</button>"
      "<button type=reset>x</button><input type=submit disabled><fieldset disabled><input type=image></fieldset>"
      "<input name=text><input type=checkbox><select><option>1</select></form>");
  FormElement& form = FormOf(*document);
  Note(form, "onsubmit", A);
  // The parser adds HTML, HEAD and BODY, so the first input is at index 3. It belongs to no form;
  // the check below guards the index.
  Element* outside = document->All().Item(3);
  ASSERT_EQ(outside->GetAttribute("id"), "outside");
  outside->Click();
  // This covers controls that do not submit as well as those that are disabled, either themselves
  // or through the fieldset around them.
  for (Element* control : form.Elements()) control->Click();
  EXPECT_TRUE(log.empty());
}

TEST_F(EventTest, HandlersAreDetachedByIdentity) {
  auto document = Load("<form><input type=submit></form>");
  FormElement& form = FormOf(*document);
  Element& submit = *form.Item(0);
  Note(form, "a", A);
  Note(form, "b", B);
  // Attaching twice with the same identity adds a second entry and does not replace the first.
  Note(form, "a again", A);
  EXPECT_EQ(form.AttachedCount("onsubmit"), 3u);
  EXPECT_EQ(form.AttachedCount("ONSUBMIT"), 3u);

  // These three fail because of the wrong event, an unknown identity and the wrong element, and
  // leave the form's handlers as they were.
  EXPECT_FALSE(form.DetachEvent("onclick", A));
  EXPECT_FALSE(form.DetachEvent("onsubmit", &log));
  EXPECT_FALSE(submit.DetachEvent("onsubmit", A));
  // One call removes one entry, the oldest with that identity: "a" goes and "a again" stays until
  // the second detach below.
  EXPECT_TRUE(form.DetachEvent("onSubmit", A));
  submit.Click();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a again", "sent https://mail.example.test/"}));

  log.clear();
  EXPECT_TRUE(form.DetachEvent("onsubmit", A));
  EXPECT_FALSE(form.DetachEvent("onsubmit", A));
  submit.Click();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "sent https://mail.example.test/"}));
}

// The automatic record detaches the handler that is running it.
TEST_F(EventTest, AHandlerMayDetachItselfAndOthersWhileItRuns) {
  auto document = Load("<form><input type=submit></form>");
  FormElement& form = FormOf(*document);
  auto state = std::make_shared<std::string>("attached");
  // The handler for B is removed before its turn, so it does not run even though it was attached
  // when the click began. Detaching does not stop the form from being sent.
  ASSERT_TRUE(form.AttachEvent("onsubmit", A, [this, state, &form](const Event&) {
    EXPECT_TRUE(form.DetachEvent("onsubmit", A));
    EXPECT_TRUE(form.DetachEvent("onsubmit", B));
    // What the handler holds lasts until it returns.
    *state = "detached";
    log.push_back("a: " + *state);
  }));
  Note(form, "b", B);
  form.Item(0)->Click();
  EXPECT_EQ(log, (std::vector<std::string>{"a: detached", "sent https://mail.example.test/"}));
  // Only the test's own reference is left, so the detached handler and what it captured were
  // released once it had returned.
  EXPECT_EQ(state.use_count(), 1);
  EXPECT_EQ(form.AttachedCount("onsubmit"), 0u);
}

TEST_F(EventTest, UnloadingReleasesTheHandlersOfThePageAndItsFrames) {
  auto document = Load(
      "<form><input type=submit></form>"
      "<iframe srcdoc='<form><input type=password></form>'></iframe>");
  auto token = std::make_shared<int>(0);
  // Both handlers share the token, so this weak pointer expires only when the page's handler and
  // the frame's handler are both gone.
  std::weak_ptr<int> watch = token;
  FormElement& form = FormOf(*document);
  FormElement& framed = FormOf(document->Frames().Item(0)->ContentDocument());
  ASSERT_TRUE(form.AttachEvent("onsubmit", A, [token](const Event&) {}));
  ASSERT_TRUE(framed.AttachEvent("onsubmit", A, [token](const Event&) {}));
  // Drops the test's own reference, so that from here only the handlers keep the token alive.
  token.reset();
  EXPECT_FALSE(watch.expired());

  document->Unload();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(form.AttachedCount("onsubmit"), 0u);
  // The document object still exists, so its forms can be used, but after unloading they refuse
  // new handlers, and a click sends nothing.
  EXPECT_FALSE(form.AttachEvent("onsubmit", A, [](const Event&) {}));
  EXPECT_FALSE(framed.AttachEvent("onsubmit", A, [](const Event&) {}));
  form.Item(0)->Click();
  EXPECT_TRUE(log.empty());
}

TEST_F(EventTest, DestroyingTheDocumentReleasesItsHandlers) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  {
    // No Unload is called here: the handlers are released when the last reference to the document
    // goes at the end of this block.
    auto document = Load("<form></form>");
    ASSERT_TRUE(FormOf(*document).AttachEvent("onsubmit", A, [token](const Event&) {}));
    token.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

// A modal box opened by the handler lets the window load another page: the
// handler's page is unloaded and dropped while the handler still runs.
TEST_F(EventTest, APageUnloadedByItsOwnHandlerSendsNothing) {
  auto document = Load("<form><input type=submit></form>");
  FormElement& form = FormOf(*document);
  // The document pointer is captured by reference, so the reset drops the test's own reference.
  // The event's target is still read afterwards, so the click has to keep the page alive until the
  // handler returns.
  ASSERT_TRUE(form.AttachEvent("onsubmit", A, [this, &document](const Event& event) {
    document->Unload();
    document.reset();
    log.push_back("handler done with " + event.target->TagName());
  }));
  Note(form, "after unload", B);
  // Taken before the click, because the document is gone afterwards and neither the form nor the
  // button may be used again.
  Element* submit = form.Item(0);
  submit->Click();
  EXPECT_EQ(document, nullptr);
  // The second handler and the send are both missing: unloading ends the event after the handler
  // that is running.
  EXPECT_EQ(log, (std::vector<std::string>{"handler done with FORM"}));
}

TEST_F(EventTest, AnEventFiredOnItsOwnKeepsThePageUntilItsHandlersReturn) {
  auto document = Load("<form></form>");
  FormElement& form = FormOf(*document);
  ASSERT_TRUE(form.AttachEvent("onsubmit", A, [this, &document](const Event& event) {
    document.reset();
    log.push_back("still there: " + event.target->TagName());
  }));
  // No click is involved, so FireEvent itself has to hold the page while its handlers run. It only
  // runs them and sends nothing.
  form.FireEvent("onsubmit");
  EXPECT_EQ(document, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"still there: FORM"}));
}

}  // namespace
