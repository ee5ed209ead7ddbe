// Which forms of a document become login-form candidates, and how each is
// read: the shapes of real login pages and of the forms that look like them.

#include <functional>

#include "browser/tests/scan_fixture.h"
#include "database/file_names.h"

namespace {

using platform::browser::Call;
using platform::browser::Outcome;
using platform::browser::SetOutcome;
using scan_test::ScanFixture;
using scan_test::Slot;

constexpr const char* kLogin = R"(<form action="/in" method="post"><input name=u><input type=password name=p>
  <input type=submit value=Go></form>)";

struct Shape {
  const char* name;
  const char* body;
  std::vector<Slot> stored;  // in slot order
  bool found;
};
void PrintTo(const Shape& c, std::ostream* os) { *os << c.name; }

class FormShapes : public ScanFixture, public testing::WithParamInterface<Shape> {};

TEST_P(FormShapes, ScanStoresTheCandidatesOfThePage) {
  const Shape& shape = GetParam();
  Show(shape.body);
  bool found = !shape.found;
  EXPECT_EQ(ScanTop(found, 1), S_OK);
  EXPECT_EQ(Stored(), shape.stored);
  EXPECT_TRUE(StoredWithoutGaps());
  EXPECT_EQ(found, shape.found);
  EXPECT_EQ(LogText(), "");
}

const Shape kShapes[] = {
    {"TextPasswordSubmit", "<form><input type=text><input type=password><input type=submit></form>",
     {{-1, 0, 0, 1, 2, 2}}, true},
    {"TheLastTextBeforeThePasswordIsTheLogin", "<form><input><input type=text><input type=password></form>",
     {{-1, 0, 1, 2, -1, 2}}, true},
    {"TextPasswordTextSubmit",
     "<form><input type=text><input type=password><input type=text><input type=submit></form>",
     {{-1, 0, 0, 1, 3, 3}}, true},
    {"PasswordSubmit", "<form><input type=password><input type=submit></form>", {{-1, 0, -1, 0, -1, 4}}, true},
    {"PasswordTextText", "<form><input type=password><input type=text><input></form>", {{-1, 0, -1, 0, -1, 5}},
     true},
    {"ChangePassword", "<form><input type=text><input type=password><input type=password></form>", {}, false},
    {"ThreePasswords", "<form><input type=password><input type=password><input type=password></form>", {}, false},
    {"ASubmitEndsTheFormBeforeASecondPassword",
     "<form><input type=text><input type=password><input type=submit><input type=password></form>",
     {{-1, 0, 0, 1, 2, 2}}, true},
    {"ASubmitBeforeThePasswordIsNotKept", "<form><input type=text><input type=submit><input type=password></form>",
     {{-1, 0, 0, 2, -1, 2}}, true},
    {"ACancelButtonBeforeTheSubmitEndsTheForm",
     "<form><input type=text><input type=password><input type=button value=Cancel><input type=submit></form>",
     {{-1, 0, 0, 1, 2, 2}}, true},
    {"AnImageInputEndsTheForm", "<form><input type=text><input type=password><input type=image src=go.png></form>",
     {{-1, 0, 0, 1, 2, 2}}, true},
    {"SearchForm", "<form><input type=text name=q><input type=submit></form>", {}, false},
    {"OtherControlsCountInTheIndices",
     "<form><input type=hidden name=t value=1><select><option>a</select><input type=text><textarea></textarea>"
     "<input type=checkbox><input type=radio><input type=password><input type=reset><input type=file>"
     "<input type=submit></form>",
     {{-1, 0, 2, 6, 9, 2}}, true},
    {"ButtonElementsArePassedOver",
     "<form><input type=text><input type=password><button type=button>Show</button><button>Go</button>"
     "<input type=submit></form>",
     {{-1, 0, 0, 1, 4, 2}}, true},
    {"EmailLoginReadsAsText", "<form><input type=email name=mail><input type=password><input type=submit></form>",
     {{-1, 0, 0, 1, 2, 2}}, true},
    {"NoElements", "<form action=/x></form>", {}, false},
    {"NoForms", "<p>nothing to log in to</p>", {}, false},
    {"FormInsideATable",
     "<table><form action=/in><tr><td><input type=text name=u></td></tr><tr><td><input type=password name=p>"
     "</td></tr><tr><td><input type=submit></td></tr></form></table>",
     {{-1, 0, 0, 1, 2, 2}}, true},
    // Found flag: the last form that was stored or rejected decides.
    {"ChangePasswordAfterALoginForm",
     "<form><input><input type=password></form><form><input><input type=password><input type=password></form>",
     {{-1, 0, 0, 1, -1, 2}}, false},
    {"SearchFormAfterALoginFormKeepsTheFlag",
     "<form><input><input type=password></form><form><input name=q><input type=submit></form>",
     {{-1, 0, 0, 1, -1, 2}}, true},
    {"EmptyFormAfterALoginFormKeepsTheFlag", "<form><input><input type=password></form><form></form>",
     {{-1, 0, 0, 1, -1, 2}}, true},
    {"SearchFormWithAnImageButtonBeforeTheLogin",
     "<form><input type=text><input type=image src=find.png></form>"
     "<form name=login action=/in method=post><input name=u><input type=password name=p><input type=submit>"
     "</form>",
     {{-1, 1, 0, 1, 2, 2}}, true},
    {"SeveralForms",
     "<form><input name=q><input type=submit></form>"
     "<form><input type=hidden><input name=u><input type=password><input type=submit></form>"
     "<form><input name=old><input type=password><input type=password><input type=submit></form>"
     "<form><input type=password></form>",
     {{-1, 1, 1, 2, 3, 2}, {-1, 3, -1, 0, -1, 4}}, true},
};

INSTANTIATE_TEST_SUITE_P(Shapes, FormShapes, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& p) { return std::string(p.param.name); });

// Types as a document model may report them (as written, NULL, unreadable).
struct TypeCase {
  const char* name;
  const char* body;
  int element;  // whose type is switched
  Outcome outcome;
  std::vector<Slot> stored;
  std::vector<std::string> log;
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class ReportedTypes : public ScanFixture, public testing::WithParamInterface<TypeCase> {};

TEST_P(ReportedTypes, OnlyTheExactWordsCount) {
  const TypeCase& c = GetParam();
  Show(c.body);
  SetOutcome(ElementAt(0, static_cast<std::size_t>(c.element)), Call::Type, c.outcome);
  bool found = false;
  EXPECT_EQ(ScanTop(found, 1), S_OK);
  EXPECT_EQ(Stored(), c.stored);
  EXPECT_EQ(LogLines(), c.log);
}

const TypeCase kTypes[] = {
    {"CapitalText", "<form><input type=TEXT><input type=password><input type=submit></form>", 0, Outcome::Verbatim,
     {{-1, 0, -1, 1, -1, 4}}, {}},
    {"CapitalisedPassword", "<form><input type=text><input type=Password><input type=submit></form>", 1,
     Outcome::Verbatim, {}, {}},
    {"EmailAsWritten", "<form><input type=email><input type=password><input type=submit></form>", 0,
     Outcome::Verbatim, {{-1, 0, -1, 1, -1, 4}}, {}},
    {"EmptyTypeAsWritten", "<form><input type=\"\"><input type=password></form>", 0, Outcome::Verbatim,
     {{-1, 0, -1, 1, -1, 4}}, {}},
    {"MissingTypeAsWrittenIsText", "<form><input><input type=password></form>", 0, Outcome::Verbatim,
     {{-1, 0, 0, 1, -1, 2}}, {}},
    {"NullTypeIsText", "<form><input type=checkbox><input type=password></form>", 0, Outcome::Null,
     {{-1, 0, 0, 1, -1, 2}}, {}},
    {"UnreadableTypeIsPassedOver", "<form><input><input><input type=password><input type=submit></form>", 1,
     Outcome::Fail, {{-1, 0, 0, 2, 3, 2}}, {"Error - Failed to read a form's element type..."}},
};

INSTANTIATE_TEST_SUITE_P(Types, ReportedTypes, testing::ValuesIn(kTypes),
                         [](const testing::TestParamInfo<TypeCase>& p) { return std::string(p.param.name); });

// Calls that fail or answer nothing end the scan; what earlier forms stored
// stays.
struct ScanFailure {
  const char* name;
  std::function<void(ScanFixture&)> breakIt;
  std::vector<std::string> log;
};
void PrintTo(const ScanFailure& c, std::ostream* os) { *os << c.name; }

class ScanFailures : public ScanFixture, public testing::WithParamInterface<ScanFailure> {};

TEST_P(ScanFailures, FailTheScanAfterTheFirstForm) {
  Show(std::string(kLogin) + "<form><input name=u><input type=password></form>" + kLogin);
  GetParam().breakIt(*this);
  bool found = false;
  EXPECT_EQ(ScanTop(found, 1), E_FAIL);
  EXPECT_EQ(Stored(), (std::vector<Slot>{{-1, 0, 0, 1, 2, 2}}));
  EXPECT_EQ(LogLines(), GetParam().log);
}

const ScanFailure kFailures[] = {
    {"FormLengthFails",
     [](ScanFixture& f) { SetOutcome(f.FormAt(1), Call::Length, Outcome::Fail); },
     {"Error - Could not calculate the number of objects for the current form...",
      "Error - Could not evaluate a specific HTML form"}},
    {"ElementItemFails",
     [](ScanFixture& f) { SetOutcome(f.FormAt(1), Call::Item, Outcome::Fail); },
     {"Error - Could not handle an object of the current form...", "Error - Could not evaluate a specific HTML form"}},
    {"ElementItemIsNull",
     [](ScanFixture& f) { SetOutcome(f.FormAt(1), Call::Item, Outcome::Null); },
     {"Error - Could not handle an object of the current form...", "Error - Could not evaluate a specific HTML form"}},
};

INSTANTIATE_TEST_SUITE_P(Failures, ScanFailures, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<ScanFailure>& p) { return std::string(p.param.name); });

// The forms collection's switches belong to the collection, not to a form.
TEST_F(ScanFixture, AFormThatCannotBeFetchedFailsTheScan) {
  for (Outcome outcome : {Outcome::Fail, Outcome::Null}) {
    SCOPED_TRACE(static_cast<int>(outcome));
    Show(kLogin);
    std::filesystem::remove(sandbox.DataFile(kLogFileName));
    SetOutcome(Page().Forms(), Call::Item, outcome);
    bool found = true;
    EXPECT_EQ(ScanTop(found, 1), E_FAIL);
    EXPECT_FALSE(found);
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Error - Could not process a certain form from current page..."});
  }
}

TEST_F(ScanFixture, FiftyStoredCandidatesLeaveNoSlotForAFormWithElements) {
  std::string body;
  for (int i = 0; i < 51; ++i) body += "<form><input name=u><input type=password></form>";
  Show(body);
  bool found = false;
  EXPECT_EQ(ScanTop(found, 1), E_FAIL);
  EXPECT_EQ(Stored().size(), 50u);
  EXPECT_EQ(Stored().back(), (Slot{-1, 49, 0, 1, -1, 2}));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Error - Could not evaluate a form as candidate...",
                                                  "Error - Could not evaluate a specific HTML form"}));
}

TEST_F(ScanFixture, FiftyStoredCandidatesStillLetFormsWithoutElementsPass) {
  for (auto& slot : helper->m_Candidates) slot.Set(-1, 0, 0, 1, -1, 2);
  Show("<form></form><form action=/q></form>");
  bool found = false;
  EXPECT_EQ(ScanTop(found, 0), S_OK);
  Show("<form><input name=q><input type=submit></form>");
  EXPECT_EQ(ScanTop(found, 0), E_FAIL);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Error - Could not evaluate a form as candidate...",
                                                  "Error - Could not evaluate a specific HTML form"}));
}

TEST_F(ScanFixture, FreeSlotsAreTakenLowestFirst) {
  int index = -1;
  EXPECT_EQ(helper->GetFreeCandidate(&index), S_OK);
  EXPECT_EQ(index, 0);
  helper->m_Candidates[0].Set(-1, 0, 0, 1, -1, 2);
  helper->m_Candidates[2].Set(-1, 2, 0, 1, -1, 2);
  EXPECT_EQ(helper->FindFreeCandidate(&index), S_OK);
  EXPECT_EQ(index, 1);
  for (auto& slot : helper->m_Candidates) slot.Set(-1, 0, -1, 0, -1, 4);
  index = 77;
  EXPECT_EQ(helper->FindFreeCandidate(&index), E_FAIL);
  EXPECT_EQ(helper->GetFreeCandidate(&index), E_FAIL);
  EXPECT_EQ(index, 77);
  helper->ResetCandidate(49);
  EXPECT_EQ(helper->GetFreeCandidate(&index), S_OK);
  EXPECT_EQ(index, 49);
}

TEST_F(ScanFixture, EveryStoredKindCountsAsAValidForm) {
  int count = -1;
  helper->CountValidForms(&count);
  EXPECT_EQ(count, 0);
  Show("<form><input type=password><input><input></form>");
  bool found = false;
  EXPECT_EQ(ScanTop(found, 1), S_OK);
  helper->CountValidForms(&count);
  EXPECT_EQ(count, 1);
  Show("<form><input><input type=password></form><form><input><input type=password><input></form>"
       "<form><input type=password></form><form><input type=password><input></form><form><input></form>");
  EXPECT_EQ(ScanTop(found, 1), S_OK);
  helper->CountValidForms(&count);
  EXPECT_EQ(count, 5);  // the kind-5 form of the first page is still stored
}

TEST_F(ScanFixture, AFormElementIsReachedByItsIndex) {
  Show("<form><input type=hidden name=h><input name=u value=alice><input type=password name=p></form>");
  CComPtr<IHTMLFormElement> form = FormObject(0);
  CComPtr<IHTMLElement> element;
  ASSERT_EQ(helper->GetFormElement(1, form, &element), S_OK);
  CComVariant value;
  EXPECT_EQ(element->getAttribute(CComBSTR(u"value"), 0, &value), S_OK);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(platform::com::BstrToUtf8(value.bstrVal), "alice");
  element.Release();

  EXPECT_EQ(helper->GetFormElement(3, form, &element), E_FAIL);  // past the end: a NULL item
  EXPECT_EQ(element.p, nullptr);
  EXPECT_EQ(helper->GetFormElement(-1, form, &element), E_FAIL);
  SetOutcome(FormAt(0), Call::Item, Outcome::Fail);
  EXPECT_EQ(helper->GetFormElement(0, form, &element), E_FAIL);
  EXPECT_EQ(LogLines(), std::vector<std::string>(3, "Error - Could not acquire a specific form..."));
}

}  // namespace
