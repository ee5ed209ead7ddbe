// Reveal Selected of the stored-forms dialog and its dialog.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/urls_recorded_view.h"
#include "dialogs/morvidex_reveal_passwd_dlg.h"
#include "dialogs/tests/forms_fixture.h"
#include "database/profile_bits.h"

namespace {

using namespace forms_test;
using platform::ui::DialogScript;

// Drives the dialog that reveals the stored login and password of the URLs selected in the
// stored-forms list. A test seeds the table, queues scripts for the dialogs and answers for the
// boxes, and only then opens the list dialog, whose modal run plays them. Checks made inside a
// script see the live window, while those after the run read what was recorded. Several scripts
// rewrite the table while a dialog is open, to separate what the list still holds from what a
// lookup finds.
const Box kInvalidRecord{"Morvidex found an invalid record for the specified url!", "Morvidex Error...",
                         MB_ICONERROR};
const Box kLookupFailed{"Error while Morvidex was retrieving info from its database", "Morvidex Error...",
                        MB_ICONERROR};

// What the reveal dialog shows now.
struct Shown {
  std::string url, login, password;
  bool nextEnabled;
  // EXPECT_EQ needs this; all four members are compared, so a wrong state of Next fails a check
  // even when the texts match.
  bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failed comparison as
// text instead of raw bytes.
void PrintTo(const Shown& s, std::ostream* os) {
  *os << "{" << s.url << ", " << s.login << ", " << s.password << ", " << (s.nextEnabled ? "next" : "no next") << "}";
}

// Reads the controls at the moment of the call, so it belongs inside a script step, while the
// dialog is open.
Shown Now(HWND dlg) {
  return {ItemText(dlg, IDC_REVEAL_URL), ItemText(dlg, IDC_REVEAL_LOGIN), ItemText(dlg, IDC_REVEAL_PASSWORD),
          IsWindowEnabled(GetDlgItem(dlg, IDC_NEXT_URL)) != FALSE};
}

class RevealTest : public FormsFixture {
 protected:
  // The items are positions in the sorted list, not in the seeded table, and the result is that of
  // the list dialog, not of the reveal dialog.
  INT_PTR RevealItems(const std::vector<int>& items) { return PressOnSelection(IDC_FORMS_REVEAL, items); }
  DialogScript& Reveal() { return ui().OnDialog(IDD_REVEALPASSWD); }
  DialogScript& Expect(DialogScript& script, const Shown& expected) {
    // The expected value is captured by copy because the step runs later, inside the modal loop,
    // when the caller's temporary is gone.
    return script.Run([expected](HWND dlg) { EXPECT_EQ(Now(dlg), expected); });
  }
};

// Eight asterisks whatever the text: "la" and "p40" are masked alike, so the mask does not give
// away a length.
constexpr char kMask[] = "********";

// Masked until Unhide (also by Enter, the default button), masked again by
// Next; Next is disabled once the last URL is shown; nothing is written.
TEST_F(RevealTest, WalksTheSelectionMaskedUntilUnhidden) {
  const std::string url40 = "http://forty.example/abcdefghijklmnopqrs";
  // User 6 has a record for the same address as user 5. Its "bob" must not turn up when the first
  // URL is unhidden.
  Seed({Rec("5", "http://a.example/", "la", "pa"), Rec("5", "http://b.example/", "lb", "pb"),
        Rec("5", url40, "l40", "p40"), Rec("6", "http://a.example/", "bob", "bobs")});
  const std::string before = TableBytes();
  Reauthenticate();
  DialogScript& script = Reveal();
  Expect(script, {"http://a.example/", kMask, kMask, true}).Click(IDC_UNHIDE_INFO);
  Expect(script, {"http://a.example/", "la", "pa", true}).Click(IDC_NEXT_URL);
  Expect(script, {"http://b.example/", kMask, kMask, true}).Click(IDC_NEXT_URL);
  // Next is disabled here, so the click must change nothing; Enter then reaches the default button
  // and unhides the last URL.
  Expect(script, {url40 + "...", kMask, kMask, false}).Click(IDC_NEXT_URL).PressEnter();
  Expect(script, {url40 + "...", "l40", "p40", false}).Click(IDCANCEL);
  EXPECT_EQ(RevealItems({0, 1, 2}), IDOK);
  ExpectBoxes({});
  const auto* d = ui().LastDialog(IDD_REVEALPASSWD);
  EXPECT_EQ(d->result, REVEAL_CLOSED);
  EXPECT_EQ(d->caption, "Reveal login - password info");
  EXPECT_TRUE(d->shown.closeBox);
  EXPECT_TRUE(d->shown.Find(IDC_UNHIDE_INFO)->isDefault);
  EXPECT_EQ(TableBytes(), before);
}

TEST_F(RevealTest, OneUrlDisablesNextAtOnceAndEveryWayOutEndsWithNine) {
  Seed({Rec("5", "http://a.example/", "la", "pa")});
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    // Without this, LastDialog could find the reveal dialog of the previous way out.
    ui().ClearRecord();
    Reauthenticate();
    DialogScript& script = Expect(Reveal(), {"http://a.example/", kMask, kMask, false});
    if (way == 0) script.Click(IDCANCEL);
    if (way == 1) script.PressEsc();
    if (way == 2) script.CloseBox();
    EXPECT_EQ(RevealItems({0}), IDOK);
    EXPECT_EQ(ui().LastDialog(IDD_REVEALPASSWD)->result, REVEAL_CLOSED);
  }
}

TEST_F(RevealTest, NothingSelectedOrThePasswordPromptCancelledOpensNothing) {
  Seed({Rec("5", "http://a.example/")});
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
  ui().OnDialog(IDD_URLSRECORDEDVIEW)
      .Click(IDC_FORMS_REVEAL)
      .Select(IDC_FORMS_LIST, 0)
      .Click(IDC_FORMS_REVEAL)
      .Run([](HWND dlg) { EXPECT_EQ(ListSelection(dlg, IDC_FORMS_LIST), std::vector<int>{}); })
      .Click(IDOK);
  CUrlsRecordedView dlg;
  EXPECT_EQ(dlg.DoModal(browser()), IDOK);
  EXPECT_EQ(ui().LastDialog(IDD_REVEALPASSWD), nullptr);
  // Reveal was pressed twice but the password was asked for once: the press with nothing selected
  // stops before the prompt.
  EXPECT_EQ(DialogsOf(IDD_GREPGLOBALIDENTITY).size(), 1u);
}

// The listed record was removed by another window; a similar URL of the
// same site is stored and the profile asks for unasked smart matches. The
// reveal shows none of that record's login or password.
TEST_F(RevealTest, ARemovedRecordIsInvalidEvenWithASimilarOnePresent) {
  WriteUsers(kNow, std::to_string(PROFILE_SMART_URLS | PROFILE_NO_SMART_QUESTION));
  const Plain similar = Rec("5", "http://site.example/login2", "other", "others-password");
  Seed({Rec("5", "http://site.example/login", "mine", "my-password"), similar});
  Reauthenticate();
  // The item is selected before the table is rewritten, so the list still offers a URL whose
  // record is gone when Reveal is pressed.
  ui().OnDialog(IDD_URLSRECORDEDVIEW)
      .Select(IDC_FORMS_LIST, 0)
      .Run([&](HWND) { WriteFileBytes(TablePath(), url_test::Table({similar})); })
      .Click(IDC_FORMS_REVEAL)
      .Click(IDOK);
  Expect(Reveal().Click(IDC_UNHIDE_INFO), {"http://site.example/login", "-ERROR-", "-ERROR-", false}).Click(IDCANCEL);
  AnswerOk({kInvalidRecord});
  CUrlsRecordedView dlg;
  EXPECT_EQ(dlg.DoModal(browser()), IDOK);
  ExpectBoxes({kInvalidRecord});
}

// A damaged table: its own boxes, then the lookup's error and the invalid
// record; Next still works.
TEST_F(RevealTest, AFailedLookupShowsBothBoxesAndNextStillWorks) {
  const Plain b = Rec("5", "http://b.example/", "lb", "pb");
  Seed({Rec("5", "http://a.example/"), b});
  Reauthenticate();
  DialogScript& script = ui().OnDialog(IDD_URLSRECORDEDVIEW);
  // The damage comes after the list was filled; the two items can therefore still be selected
  // although the table no longer reads.
  script.Run([&](HWND) { WriteFileBytes(TablePath(), "x\t\n"); })
      .Select(IDC_FORMS_LIST, 0)
      .AddToSelection(IDC_FORMS_LIST, 1)
      .Click(IDC_FORMS_REVEAL)
      .Click(IDOK);
  Reveal()
      .Click(IDC_UNHIDE_INFO)
      .Run([](HWND dlg) { EXPECT_EQ(Now(dlg).password, "-ERROR-"); })
      .Run([&](HWND) { Seed({b}); })
      .Click(IDC_NEXT_URL)
      .Click(IDC_UNHIDE_INFO)
      .Run([](HWND dlg) { EXPECT_EQ(Now(dlg), (Shown{"http://b.example/", "lb", "pb", false})); })
      .Click(IDCANCEL);
  ui().AnswerBox(IDOK, url_test::kSearchDamaged.text);
  ui().AnswerBox(IDNO, url_test::kClearQuestion.text);
  AnswerOk({kLookupFailed, kInvalidRecord});
  CUrlsRecordedView dlg;
  EXPECT_EQ(dlg.DoModal(browser()), IDOK);
  ExpectBoxes({{url_test::kSearchDamaged.text, url_test::kSearchDamaged.caption, url_test::kSearchDamaged.style},
               {url_test::kClearQuestion.text, url_test::kClearQuestion.caption, url_test::kClearQuestion.style},
               kLookupFailed,
               kInvalidRecord});
}

// A URL of 3000 bytes is revealed under its own text, not under the first
// 2799 bytes, which are another record's URL.
TEST_F(RevealTest, ALongUrlIsRevealedUnderItsOwnText) {
  // The prefix has 20 characters, which makes 3000 in all.
  const std::string longUrl = "http://long.example/" + std::string(2980, 'x');
  Seed({Rec("5", longUrl.substr(0, 2799), "cut", "cut-password"), Rec("5", longUrl, "whole", "whole-password")});
  Reauthenticate();
  Expect(Reveal().Click(IDC_UNHIDE_INFO), {longUrl.substr(0, 40) + "...", "whole", "whole-password", false})
      .Click(IDCANCEL);
  // Item 1 is the whole URL, because its own 2799-byte beginning sorts before it. Both would look
  // the same on screen, cut to 40 characters, so the login tells them apart.
  EXPECT_EQ(RevealItems({1}), IDOK);
  ExpectBoxes({});
}

TEST_F(RevealTest, TooManySelectedItemsOpenNothing) {
  Seed({Rec("5", "http://a.example/")});
  const Box kTooMany{"Too many urls selected. Please select fewer for Morvidex to process them without problems...",
                     "Morvidex Error...", MB_ICONEXCLAMATION};
  Reauthenticate();
  AnswerOk({kTooMany});
  ui().OnDialog(IDD_URLSRECORDEDVIEW)
      .Run([](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_FORMS_LIST);
        for (int i = 0; i < 4500; ++i) {
          const std::string url = "http://x.example/" + std::to_string(i);
          SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(url.c_str()));
        }
        // An index of -1 applies the selection to the whole list, here 4501 items: the seeded one
        // and the 4500 added straight to the control, which have no record in the table.
        SendMessageA(list, LB_SETSEL, TRUE, -1);
      })
      .Click(IDC_FORMS_REVEAL)
      .Run([](HWND dlg) { EXPECT_EQ(ListSelection(dlg, IDC_FORMS_LIST), std::vector<int>{}); })
      .Click(IDOK);
  CUrlsRecordedView dlg;
  EXPECT_EQ(dlg.DoModal(browser()), IDOK);
  ExpectBoxes({kTooMany});
  EXPECT_EQ(ui().LastDialog(IDD_REVEALPASSWD), nullptr);
}

}  // namespace
