// The document's COM objects as a browser helper uses them: one object per
// node, collections indexed as the legacy browser does, values, forms and
// inputs, onsubmit handlers with their references, and frames of another
// origin.

#include <gtest/gtest.h>

#include "platform/browser/tests/fake_objects.h"
#include "platform/browser/web_browser.h"
#include "testing/test_environment.h"

namespace {

using browser_test::CSubmitHandler;
using browser_test::Make;
using browser_test::RefCount;
using platform::browser::Call;
using platform::browser::Outcome;
using platform::browser::RunPendingNavigations;
using platform::browser::SetOutcome;

// Every test shows its markup at this address, so relative addresses resolve against this host and
// it is the origin that frames are compared with.
constexpr char kTop[] = "https://mail.example.test/";

// Each test shows a page in a real browser window fed from memory and then works on the COM
// objects, reaching past them to the model through CurrentDocument where it needs to compare or to
// switch an outcome.
class HtmlObjectsTest : public testing::Test {
 protected:
  // The loader is registered by address, so the member has to stay in place for as long as pages
  // can be loaded.
  HtmlObjectsTest() { platform::browser::SetPageLoader(&pages); }
  // Runs before any member is destroyed, so the window closes while the page loader and the
  // sandbox are still there.
  ~HtmlObjectsTest() override { browser.Close(); }

  // Loads synchronously, so the document belongs to the new page on return. Showing again replaces
  // the page, and pointers from an earlier call then refer to an unloaded one.
  CComPtr<IHTMLDocument2> Show(const std::string& html) {
    pages.Add(kTop, html);
    EXPECT_TRUE(browser.LoadNow(kTop));
    CComPtr<IDispatch> d;
    browser.Browser()->get_Document(&d);
    // The constructor queries for the interface and leaves the pointer null if it is not
    // supported, so a failure shows up at the first use in the test.
    CComQIPtr<IHTMLDocument2> doc(static_cast<IUnknown*>(d));
    return doc;
  }
  // The result is null both when there is no such item and when the item lacks the interface.
  // Callers use the second to pick the inputs out of a mixed collection; only a failing call is
  // reported here.
  template <class I>
  static CComPtr<I> Item(IHTMLElementCollection* c, VARIANT name) {
    CComPtr<IDispatch> d;
    EXPECT_EQ(c->item(name, CComVariant(0), &d), S_OK);
    CComQIPtr<I> out(static_cast<IUnknown*>(d));
    return out;
  }
  CComPtr<IHTMLFormElement> Form(IHTMLDocument2* doc, int index) {
    CComPtr<IHTMLElementCollection> forms;
    EXPECT_EQ(doc->get_forms(&forms), S_OK);
    return Item<IHTMLFormElement>(forms, CComVariant(index));
  }
  // The index counts the form's listed elements in order, beginning at 0, and not the child nodes.
  template <class I>
  static CComPtr<I> Control(IHTMLFormElement* form, int index) {
    CComPtr<IDispatch> d;
    EXPECT_EQ(form->item(CComVariant(index), CComVariant(0), &d), S_OK);
    CComQIPtr<I> out(static_cast<IUnknown*>(d));
    return out;
  }

  // Members are destroyed in reverse order, so the sandbox, declared first, outlasts the loader
  // and the browser window. Keep it at the top.
  testing_support::Sandbox sandbox;
  platform::browser::TextPageLoader pages;
  platform::browser::BrowserWindow browser;
};

TEST_F(HtmlObjectsTest, TheSameNodeGivesTheSameObjectThroughEveryPath) {
  auto doc = Show(R"(<form name="f"><input name="u"></form>)");
  CComPtr<IHTMLElementCollection> all1, all2;
  doc->get_all(&all1);
  doc->get_all(&all2);
  // Compares raw pointers obtained through the same interface, so a fresh wrapper for each call
  // would fail here even if it stood for the same node.
  EXPECT_EQ(all1.p, all2.p);
  auto form = Form(doc, 0);
  auto input = Control<IHTMLInputElement>(form, 0);
  CComPtr<IHTMLFormElement> owner;
  ASSERT_EQ(input->get_form(&owner), S_OK);
  EXPECT_EQ(owner.p, form.p);
  // Through the all collection, by position and by name.
  LONG n = 0;
  all1->get_length(&n);
  CComPtr<IHTMLInputElement> again;
  // The collection also holds elements such as html and form, for which the query gives null; the
  // loop moves on until it reaches the page's only input.
  for (LONG i = 0; i < n && !again; ++i) again = Item<IHTMLInputElement>(all1, CComVariant(static_cast<int>(i)));
  EXPECT_EQ(again.p, input.p);
  EXPECT_EQ(Item<IHTMLInputElement>(all1, CComVariant("u")).p, input.p);
  CComPtr<IDispatch> d1, d2;
  browser.Browser()->get_Document(&d1);
  browser.Browser()->get_Document(&d2);
  EXPECT_EQ(d1.p, d2.p);
}

TEST_F(HtmlObjectsTest, CollectionsTakeAnIntegerIndexOfEitherTypeAndGiveNullPastTheEnd) {
  auto doc = Show(R"(<form><input><select></select><textarea></textarea><button></button><input type=image></form>)");
  auto form = Form(doc, 0);
  LONG length = 0;
  ASSERT_EQ(form->get_length(&length), S_OK);
  // The image input is counted too, so the valid indexes are 0 to 4.
  EXPECT_EQ(length, 5);
  struct Case {
    CComVariant index;
    HRESULT hr;
    bool found;
  };
  // A plain int makes a VT_I4 variant and the second entry a VT_INT, and both are accepted. Out of
  // range on either side, 5 or -1, is still S_OK with a null item; only a wrong type, here
  // VT_BOOL, is an error.
  const Case cases[] = {
      {CComVariant(0), S_OK, true},           {CComVariant(4, VT_INT), S_OK, true},
      {CComVariant(5), S_OK, false},          {CComVariant(-1), S_OK, false},
      {CComVariant(true), E_INVALIDARG, false},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that each case starts with a null pointer and cannot pass on an
    // item left by the one before.
    CComPtr<IDispatch> item;
    EXPECT_EQ(form->item(c.index, CComVariant(0), &item), c.hr);
    EXPECT_EQ(item != nullptr, c.found);
  }
  // The select is an element of the form but no input.
  CComPtr<IDispatch> select;
  form->item(CComVariant(1), CComVariant(0), &select);
  // Both queries start from the same object: the missing input interface must give null while the
  // general element interface is still there.
  CComQIPtr<IHTMLInputElement> notInput(static_cast<IUnknown*>(select));
  CComQIPtr<IHTMLElement> element(static_cast<IUnknown*>(select));
  EXPECT_EQ(notInput, nullptr);
  EXPECT_NE(element, nullptr);
}

TEST_F(HtmlObjectsTest, ValueReadsAndWritesTheCurrentValueAndAnEmptyOneReadsAsMissing) {
  auto doc = Show(R"(<form><input name="u" value="start"><input name="p" type="password"></form>)");
  auto form = Form(doc, 0);
  auto user = Control<IHTMLElement>(form, 0);
  auto pass = Control<IHTMLElement>(form, 1);
  CComBSTR value("value");
  struct Case {
    IHTMLElement* element;
    std::optional<std::string> write;
    VARTYPE type;
    std::string read;
  };
  // The cases share one page and run in order, so each read sees the writes before it. The first
  // two read the initial values, and the empty write to "u" must read as VT_NULL, not as an empty
  // string, although "alice" was there before.
  const Case cases[] = {
      {user, std::nullopt, VT_BSTR, "start"},
      {pass, std::nullopt, VT_NULL, ""},
      {user, "alice", VT_BSTR, "alice"},
      {user, "", VT_NULL, ""},
      {pass, "s3cr\xC3\xA9t", VT_BSTR, "s3cr\xC3\xA9t"},
  };
  for (const Case& c : cases) {
    if (c.write) {
      ASSERT_EQ(c.element->setAttribute(value, CComVariant(c.write->c_str()), 0), S_OK);
    }
    CComVariant read;
    ASSERT_EQ(c.element->getAttribute(value, 0, &read), S_OK);
    EXPECT_EQ(read.vt, c.type);
    // bstrVal is meaningful only when the variant holds a string; for VT_NULL the type check above
    // is the whole test.
    if (read.vt == VT_BSTR) {
      EXPECT_EQ(platform::com::BstrToUtf8(read.bstrVal), c.read);
    }
  }
  // The value the page would send is the one written.
  const auto* input = browser.CurrentDocument()->Forms().Item(0)->AsForm()->Item(1)->AsInput();
  EXPECT_EQ(input->Value(), "s3cr\xC3\xA9t");
}

TEST_F(HtmlObjectsTest, FormsGiveTheirAttributesAsWrittenOrNull) {
  auto doc = Show(R"(<form name="login" action="/go" method="Post"></form><form></form>)");
  struct Case {
    int form;
    // A pointer to a COM method, so one loop can call three getters; the calling convention is
    // part of the type and has to match the interface's.
    HRESULT (STDMETHODCALLTYPE IHTMLFormElement::*get)(BSTR*);
    const char* expected;  // nullptr: a NULL BSTR
  };
  const Case cases[] = {{0, &IHTMLFormElement::get_name, "login"},   {0, &IHTMLFormElement::get_action, "/go"},
                        {0, &IHTMLFormElement::get_method, "Post"},  {1, &IHTMLFormElement::get_name, nullptr},
                        {1, &IHTMLFormElement::get_action, nullptr}, {1, &IHTMLFormElement::get_method, nullptr}};
  for (const Case& c : cases) {
    auto form = Form(doc, c.form);
    // Starts as a non-null dummy, so the check for NULL proves that the getter wrote its result.
    // The ASSERT on the next line keeps the dummy from ever reaching SysFreeString after a failed
    // call.
    BSTR text = reinterpret_cast<BSTR>(1);
    ASSERT_EQ((form.p->*c.get)(&text), S_OK);
    if (c.expected == nullptr) {
      EXPECT_EQ(text, nullptr);
    } else {
      EXPECT_EQ(platform::com::BstrToUtf8(text), c.expected);
    }
    // Frees the string the getter allocated; NULL is allowed and does nothing.
    SysFreeString(text);
  }
}

TEST_F(HtmlObjectsTest, InputTypesReadAsTheLegacyBrowserGaveThemOrVerbatimOnDemand) {
  auto doc = Show(R"(<input type="TEXT"><input type="Password"><input type=""><input type="email"><input>)");
  CComPtr<IHTMLElementCollection> all;
  doc->get_all(&all);
  std::vector<CComPtr<IHTMLInputElement>> inputs;
  LONG n = 0;
  all->get_length(&n);
  for (LONG i = 0; i < n; ++i) {
    // Skips html, head and body, which are in the collection but give null for the input
    // interface, so the vector holds the five inputs in tree order.
    if (auto in = Item<IHTMLInputElement>(all, CComVariant(static_cast<int>(i)))) inputs.push_back(in);
  }
  ASSERT_EQ(inputs.size(), 5u);
  // Both arrays run parallel to the inputs. The legacy reading lowers the case and turns the
  // unknown "email" and the empty type into "text"; the verbatim one keeps them as written, and
  // only the input without the attribute still reads "text".
  const char* legacy[] = {"text", "password", "text", "text", "text"};
  const char* verbatim[] = {"TEXT", "Password", "", "email", "text"};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    CComBSTR type;
    ASSERT_EQ(inputs[i]->get_type(&type), S_OK);
    EXPECT_EQ(type.ToUtf8(), legacy[i]);
  }
  // Switch each input in turn.
  std::vector<const platform::browser::Element*> elements;
  // The model's collection is in the same tree order, so elements[i] and inputs[i] stand for the
  // same node and the switch takes effect on the object queried after it.
  for (auto* e : browser.CurrentDocument()->All()) {
    if (e->AsInput() != nullptr) elements.push_back(e);
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SetOutcome(*elements[i], Call::Type, Outcome::Verbatim);
    CComBSTR type;
    ASSERT_EQ(inputs[i]->get_type(&type), S_OK);
    EXPECT_EQ(type.ToUtf8(), verbatim[i]);
  }
  SetOutcome(*elements[0], Call::Type, Outcome::Null);
  // Starts with text in it, so finding it empty afterwards shows that the getter stored NULL along
  // with S_OK.
  CComBSTR none("x");
  EXPECT_EQ(inputs[0]->get_type(&none), S_OK);
  EXPECT_TRUE(!none);
  SetOutcome(*elements[0], Call::Type, Outcome::Fail);
  EXPECT_EQ(inputs[0]->get_type(&none), E_FAIL);
  // Outside any form, an input has no form.
  CComPtr<IHTMLFormElement> form;
  // Having no owner is not an error: the call succeeds and leaves the pointer null.
  EXPECT_EQ(inputs[1]->get_form(&form), S_OK);
  EXPECT_EQ(form, nullptr);
}

TEST_F(HtmlObjectsTest, OnsubmitHandlersHoldAReferenceRunBeforeTheClickSendsAndGoAtUnload) {
  pages.Add("https://mail.example.test/done", "<p>done");
  auto doc = Show(R"(<form action="/done"><input name="u"><input type="submit"><input type="button"></form>)");
  auto form = Form(doc, 0);
  CComQIPtr<IHTMLElement2> events(static_cast<IUnknown*>(form));
  auto handler = Make<CSubmitHandler>();
  // The count is taken as a baseline because the test holds references of its own; what matters is
  // that attaching adds exactly one and that unloading takes it away.
  const ULONG before = RefCount(handler->GetUnknown());
  CComBSTR onsubmit("onsubmit");
  VARIANT_BOOL attached = VARIANT_FALSE;
  ASSERT_EQ(events->attachEvent(onsubmit, handler, &attached), S_OK);
  EXPECT_EQ(attached, VARIANT_TRUE);
  EXPECT_EQ(RefCount(handler->GetUnknown()), before + 1);

  // The button sends nothing, submit() sends without the handler, a click
  // on the submit button runs it first.
  std::size_t pendingAtHandler = 99;
  handler->onCall = [&] { pendingAtHandler = platform::browser::PendingNavigationCount(); };
  // Item 2 is the plain button, so the click neither queues a navigation nor calls the handler.
  Control<IHTMLElement>(form, 2)->click();
  EXPECT_EQ(platform::browser::PendingNavigationCount(), 0u);
  EXPECT_TRUE(handler->dispids.empty());
  form->submit();
  EXPECT_TRUE(handler->dispids.empty());
  EXPECT_EQ(platform::browser::PendingNavigationCount(), 1u);
  // Empties the queue, so the handler triggered by the next click sees 0 pending unless the form
  // was sent before it ran.
  platform::browser::DiscardPendingNavigations();
  Control<IHTMLElement>(form, 1)->click();
  // Exactly one entry means that the handler ran once; it is invoked through the default member,
  // as script event handlers are.
  ASSERT_EQ(handler->dispids, std::vector<DISPID>{DISPID_VALUE});
  EXPECT_TRUE(handler->methodCall);
  EXPECT_EQ(pendingAtHandler, 0u) << "the handler runs before the form is sent";
  EXPECT_EQ(platform::browser::PendingNavigationCount(), 1u);

  // Detaching another object changes nothing; the page going releases it.
  auto stranger = Make<CSubmitHandler>();
  // Reports S_OK even though nothing matched, so the reference count on the next line is the real
  // evidence.
  EXPECT_EQ(events->detachEvent(onsubmit, stranger), S_OK);
  EXPECT_EQ(RefCount(handler->GetUnknown()), before + 1);
  // Loads /done and so unloads the page. The test still holds the form's COM objects, so the
  // handler's reference has to be dropped by the unloading and not by their destruction.
  RunPendingNavigations();
  EXPECT_EQ(RefCount(handler->GetUnknown()), before);
}

TEST_F(HtmlObjectsTest, DetachEventMatchesTheHandlerByIdentity) {
  auto doc = Show(R"(<form><input type="submit"></form>)");
  auto form = Form(doc, 0);
  CComQIPtr<IHTMLElement2> events(static_cast<IUnknown*>(form));
  auto handler = Make<CSubmitHandler>();
  const ULONG before = RefCount(handler->GetUnknown());
  CComBSTR onsubmit("onsubmit");
  VARIANT_BOOL ok = VARIANT_FALSE;
  events->attachEvent(onsubmit, handler, &ok);
  // Detached through another of its interface pointers: the same object.
  {
    // Holds a reference of its own, so the braces end its life before the count is compared.
    CComQIPtr<IDispatch> same(handler->GetUnknown());
    EXPECT_EQ(events->detachEvent(onsubmit, same), S_OK);
  }
  EXPECT_EQ(RefCount(handler->GetUnknown()), before);
  // The click would still submit the form, but the detached handler must not be called.
  Control<IHTMLElement>(form, 0)->click();
  EXPECT_TRUE(handler->dispids.empty());
  EXPECT_EQ(events->detachEvent(onsubmit, handler), S_OK) << "not attached";
}

TEST_F(HtmlObjectsTest, AFrameOfAnotherOriginDeniesItsDocument) {
  pages.Add("https://mail.example.test/same", "<p>same");
  pages.Add("https://evil.example.test/other", "<p>other");
  auto doc = Show(R"(<iframe src="/same"></iframe><iframe src="https://evil.example.test/other"></iframe>)");
  CComPtr<IHTMLFramesCollection2> frames;
  ASSERT_EQ(doc->get_frames(&frames), S_OK);
  LONG n = 0;
  frames->get_length(&n);
  ASSERT_EQ(n, 2);
  // The second frame shares only part of the host name with the page, which makes it another
  // origin.
  const HRESULT expected[] = {S_OK, E_ACCESSDENIED};
  for (int i = 0; i < 2; ++i) {
    CComVariant index(i);
    CComVariant result;
    // The window itself is handed out for both frames; access is refused only when its document is
    // asked for.
    ASSERT_EQ(frames->item(&index, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    // The variant keeps its own reference to the window, and the query takes another for the smart
    // pointer, so each releases what it holds.
    CComQIPtr<IHTMLWindow2> window(static_cast<IUnknown*>(result.pdispVal));
    ASSERT_NE(window, nullptr);
    CComPtr<IHTMLDocument2> frameDoc;
    EXPECT_EQ(window->get_document(&frameDoc), expected[i]);
    EXPECT_EQ(frameDoc != nullptr, expected[i] == S_OK);
  }
  CComVariant past(2);
  CComVariant result;
  // Unlike the element collections, which answer S_OK with null past the end, the frames
  // collection fails.
  EXPECT_TRUE(FAILED(frames->item(&past, &result)));
}

}  // namespace

namespace {

// Each switch of the model makes its COM call fail, or succeed with NULL.
TEST_F(HtmlObjectsTest, TheDocumentsCallsFailOrGiveNullOnDemand) {
  pages.Add("https://mail.example.test/f", "<p>frame");
  auto doc = Show(R"(<iframe src="/f"></iframe><form name="n"><input></form>)");
  // Refers to the page now shown, so this test must not navigate while the cases hold pointers
  // into it.
  const auto& model = *browser.CurrentDocument();
  using Get = std::function<std::pair<HRESULT, bool>()>;  // result, whether it gave something
  // Turns a call that fills an interface pointer into the form the table needs: its result, and
  // whether it gave an object.
  auto pointer = [](auto call) -> Get {
    return [call] {
      // The dummy makes an untouched out parameter count as something given, so a failing call
      // that does not null its result is caught by the check below.
      IUnknown* out = reinterpret_cast<IUnknown*>(1);
      const HRESULT hr = call(&out);
      const bool some = out != nullptr;
      // Releases the reference a successful call returned, but never the dummy, which is no
      // object.
      if (some && out != reinterpret_cast<IUnknown*>(1)) out->Release();
      return std::make_pair(hr, some);
    };
  };
  // The collections, the location and the form are fetched before any switch is set, so a case
  // that makes one of their getters fail does not rob other cases of the object they need.
  CComPtr<IHTMLElementCollection> forms;
  doc->get_forms(&forms);
  CComPtr<IHTMLLocation> location;
  doc->get_location(&location);
  CComPtr<IHTMLFramesCollection2> frames;
  doc->get_frames(&frames);
  auto form = Form(doc, 0);
  struct Case {
    const char* what;
    const platform::browser::ModelObject* object;
    Call call;
    Get get;
  };
  // Each case pairs a model object and one of its switches with the COM call that should feel it.
  // The lambdas capture the locals by reference, which holds because they run only in the loop
  // below.
  const Case cases[] = {
      {"all", &model, Call::All, pointer([&](IUnknown** o) { return doc->get_all(reinterpret_cast<IHTMLElementCollection**>(o)); })},
      {"forms", &model, Call::Forms, pointer([&](IUnknown** o) { return doc->get_forms(reinterpret_cast<IHTMLElementCollection**>(o)); })},
      {"frames", &model, Call::Frames, pointer([&](IUnknown** o) { return doc->get_frames(reinterpret_cast<IHTMLFramesCollection2**>(o)); })},
      {"location", &model, Call::Location, pointer([&](IUnknown** o) { return doc->get_location(reinterpret_cast<IHTMLLocation**>(o)); })},
      {"href", &model, Call::Href, [&] {
         CComBSTR href;
         const HRESULT hr = location->get_href(&href);
         return std::make_pair(hr, !!href);
       }},
      {"forms item", &model.Forms(), Call::Item, pointer([&](IUnknown** o) {
         return forms->item(CComVariant(0), CComVariant(0), reinterpret_cast<IDispatch**>(o));
       })},
      {"form item", model.Forms().Item(0), Call::Item, pointer([&](IUnknown** o) {
         return form->item(CComVariant(0), CComVariant(0), reinterpret_cast<IDispatch**>(o));
       })},
      {"form name", model.Forms().Item(0), Call::Name, [&] {
         CComBSTR name;
         const HRESULT hr = form->get_name(&name);
         return std::make_pair(hr, !!name);
       }},
      {"frames item", &model.Frames(), Call::Item, [&] {
         CComVariant index(0);
         CComVariant result;
         const HRESULT hr = frames->item(&index, &result);
         return std::make_pair(hr, result.vt == VT_DISPATCH && result.pdispVal != nullptr);
       }},
      {"frame window", model.Frames().Item(0), Call::Window, [&] {
         // The same call as in the case before, but the switch sits on the frame rather than on
         // the collection, so both have to be honoured by one method.
         CComVariant index(0);
         CComVariant result;
         const HRESULT hr = frames->item(&index, &result);
         return std::make_pair(hr, result.vt == VT_DISPATCH && result.pdispVal != nullptr);
       }},
      {"frame document", model.Frames().Item(0), Call::Document, [&] {
         CComVariant index(0);
         CComVariant result;
         // Its result is not checked: only the document switch is set while this case runs, so
         // getting the window works as usual.
         frames->item(&index, &result);
         CComQIPtr<IHTMLWindow2> window(static_cast<IUnknown*>(result.pdispVal));
         CComPtr<IHTMLDocument2> d;
         const HRESULT hr = window->get_document(&d);
         return std::make_pair(hr, d != nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Run first with nothing switched, so that a failure after the switch can be put down to the
    // switch.
    EXPECT_EQ(c.get(), std::make_pair(S_OK, true));
    SetOutcome(*c.object, c.call, Outcome::Fail);
    const auto failed = c.get();
    EXPECT_TRUE(FAILED(failed.first));
    EXPECT_FALSE(failed.second);
    SetOutcome(*c.object, c.call, Outcome::Null);
    EXPECT_EQ(c.get(), std::make_pair(S_OK, false));
    // Restores the call for the cases that follow: getting a frame's document, for instance, goes
    // through the item and window calls switched before it.
    SetOutcome(*c.object, c.call, Outcome::Normal);
  }
}

}  // namespace
