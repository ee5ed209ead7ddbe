// Modify Selected of the stored-forms dialog and its small dialog.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/urls_recorded_view.h"
#include "dialogs/modify_url_frm.h"
#include "dialogs/tests/forms_fixture.h"

namespace {

using namespace forms_test;
using platform::ui::DialogScript;

const Box kNoneModified{"No forms were modified !", "Morvidex Information...", MB_ICONINFORMATION};
const Box kModifyFailed{"There was an error modifying the selected url !", "Morvidex Error...", MB_ICONERROR};

Box Modified(int n) {
  return {"Morvidex has successfully modified " + std::to_string(n) + " form(s)!", "Morvidex Information...",
          MB_ICONINFORMATION};
}

class ModifyTest : public FormsFixture {
 protected:
  INT_PTR ModifyItems(const std::vector<int>& items) { return PressOnSelection(IDC_FORMS_MODIFY, items); }
  DialogScript& Accept(const std::string& login, const std::string& password) {
    return ui().OnDialog(IDD_MODIFYURLFRM).Type(IDC_MODIFY_LOGIN, login).Type(IDC_MODIFY_PASSWORD, password).Click(IDOK);
  }
  std::vector<std::string> ShownUrls() {
    std::vector<std::string> out;
    for (const auto* d : DialogsOf(IDD_MODIFYURLFRM)) out.push_back(d->shown.Find(IDC_MODIFY_URL)->text);
    return out;
  }
};

// A URL below 40 characters is shown whole, one of 40 as 40 and "...";
// both records are stored under their full texts, keep their flags (the
// favourite mark) and move to the end with the current time.
TEST_F(ModifyTest, StoresTheTypedLoginAndPasswordUnderTheFullUrl) {
  const std::string url39 = "http://thirty-nine.example/abcdefghijkl";
  const std::string url40 = "http://forty.example/abcdefghijklmnopqrs";
  ASSERT_EQ(url39.size(), 39u);
  ASSERT_EQ(url40.size(), 40u);
  const Plain other = Rec("5", "http://z.example/");
  Seed({Rec("5", url40, "old", "old", "1"), Rec("5", url39), other, Rec("6", url39)});
  Reauthenticate();
  // In list order: "forty" sorts before "thirty".
  Accept("new40", "pw40");
  Accept("new39", "pw39");
  AnswerOk({Modified(2)});
  EXPECT_EQ(ModifyItems({0, 1}), IDOK);
  ExpectBoxes({Modified(2)});
  EXPECT_EQ(ShownUrls(), (std::vector<std::string>{url40 + "...", url39}));
  EXPECT_EQ(Records(), (std::vector<Plain>{other, Rec("6", url39), {"5", url40, "new40", "pw40", kNow, "1"},
                                           {"5", url39, "new39", "pw39", kNow, "0"}}));
  const auto* small = DialogsOf(IDD_MODIFYURLFRM)[0];
  EXPECT_EQ(small->caption, "Modify specific url properties...");
  EXPECT_TRUE(small->shown.closeBox);
  EXPECT_TRUE(small->shown.Find(IDC_MODIFY_URL)->readOnly);
  EXPECT_EQ(small->shown.Find(IDC_MODIFY_LOGIN)->text, "");
  EXPECT_TRUE(small->shown.Find(IDC_MODIFY_PASSWORD)->password);
  EXPECT_EQ(small->result, MODIFY_ACCEPTED);
}

// The count box counts what was stored: Cancel and the close box skip a
// URL; an empty field keeps the small dialog open with its box.
TEST_F(ModifyTest, CancelledUrlsAreNotCountedAndEmptyFieldsAreRefused) {
  const Plain a = Rec("5", "http://a.example/");
  const Plain b = Rec("5", "http://b.example/");
  const Plain c = Rec("5", "http://c.example/");
  Seed({a, b, c});
  const Box kLoginEmpty{"Login field cannot be empty!", "Morvidex Notification !", MB_ICONEXCLAMATION};
  const Box kPasswordEmpty{"Password field cannot be empty!", "Morvidex Notification !", MB_ICONEXCLAMATION};
  Reauthenticate();
  ui().OnDialog(IDD_MODIFYURLFRM).Type(IDC_MODIFY_PASSWORD, "typed").Click(IDCANCEL);
  ui().OnDialog(IDD_MODIFYURLFRM)
      .Click(IDOK)
      .Type(IDC_MODIFY_LOGIN, "nb")
      .Click(IDOK)
      .Run([](HWND dlg) { EXPECT_EQ(ItemText(dlg, IDC_MODIFY_LOGIN), "nb"); })
      .Type(IDC_MODIFY_PASSWORD, "pb")
      .Click(IDOK);
  ui().OnDialog(IDD_MODIFYURLFRM).CloseBox();
  AnswerOk({kLoginEmpty, kPasswordEmpty, Modified(1)});
  EXPECT_EQ(ModifyItems({0, 1, 2}), IDOK);
  ExpectBoxes({kLoginEmpty, kPasswordEmpty, Modified(1)});
  EXPECT_EQ(Records(), (std::vector<Plain>{a, c, {"5", b.url, "nb", "pb", kNow, "0"}}));
  const auto smalls = DialogsOf(IDD_MODIFYURLFRM);
  ASSERT_EQ(smalls.size(), 3u);
  EXPECT_EQ(smalls[0]->result, MODIFY_CANCELLED);
  EXPECT_EQ(smalls[2]->result, MODIFY_CANCELLED);

  // All cancelled.
  ui().ClearRecord();
  const std::string before = TableBytes();
  Reauthenticate();
  ui().OnDialog(IDD_MODIFYURLFRM).PressEsc();
  AnswerOk({kNoneModified});
  EXPECT_EQ(ModifyItems({1}), IDOK);
  ExpectBoxes({kNoneModified});
  EXPECT_EQ(TableBytes(), before);
}

TEST_F(ModifyTest, NothingSelectedOrThePasswordPromptCancelledChangesNothing) {
  Seed({Rec("5", "http://a.example/")});
  const std::string before = TableBytes();
  ui().OnDialog(IDD_GREPGLOBALIDENTITY).Click(IDCANCEL);
  ui().OnDialog(IDD_URLSRECORDEDVIEW)
      .Click(IDC_FORMS_MODIFY)
      .Select(IDC_FORMS_LIST, 0)
      .Click(IDC_FORMS_MODIFY)
      .Run([](HWND dlg) { EXPECT_EQ(ListSelection(dlg, IDC_FORMS_LIST), std::vector<int>{}); })
      .Click(IDOK);
  CUrlsRecordedView dlg;
  EXPECT_EQ(dlg.DoModal(browser()), IDOK);
  ExpectBoxes({});
  EXPECT_TRUE(DialogsOf(IDD_MODIFYURLFRM).empty());
  EXPECT_EQ(TableBytes(), before);
}

// A password longer than a field holds is refused as a failed store, not
// cut down to another password; the URLs after it are not offered.
TEST_F(ModifyTest, ATextTooLongForItsFieldIsRefusedNotCut) {
  Seed({Rec("5", "http://a.example/"), Rec("5", "http://b.example/")});
  const std::string before = TableBytes();
  Reauthenticate();
  Accept("login", std::string(kFieldBufferSize + 500, 'p'));
  AnswerOk({kModifyFailed, kNoneModified});
  EXPECT_EQ(ModifyItems({0, 1}), IDOK);
  ExpectBoxes({kModifyFailed, kNoneModified});
  EXPECT_EQ(TableBytes(), before);
  EXPECT_EQ(DialogsOf(IDD_MODIFYURLFRM).size(), 1u);
  EXPECT_TRUE(Logged("Error - The form values are too long to be stored!\n"));
}

// A URL of 3000 bytes is modified in place, and the record of its first
// 2799 bytes stays as it was.
TEST_F(ModifyTest, ALongUrlIsModifiedUnderItsOwnText) {
  const std::string longUrl = "http://long.example/" + std::string(2980, 'x');
  const Plain cut = Rec("5", longUrl.substr(0, 2799), "cut");
  Seed({Rec("5", longUrl), cut});
  Reauthenticate();
  Accept("l2", "p2");
  AnswerOk({Modified(1)});
  EXPECT_EQ(ModifyItems({1}), IDOK);
  EXPECT_EQ(ShownUrls(), std::vector<std::string>{longUrl.substr(0, 40) + "..."});
  EXPECT_EQ(Records(), (std::vector<Plain>{cut, {"5", longUrl, "l2", "p2", kNow, "0"}}));
}

// A record removed by another window after the list was filled is written
// anew and counted.
TEST_F(ModifyTest, ARecordRemovedMeanwhileIsWrittenAnew) {
  const Plain b = Rec("5", "http://b.example/");
  Seed({Rec("5", "http://a.example/"), b});
  Reauthenticate();
  ui().OnDialog(IDD_MODIFYURLFRM)
      .Run([&](HWND) { WriteFileBytes(TablePath(), url_test::Table({b})); })
      .Type(IDC_MODIFY_LOGIN, "la")
      .Type(IDC_MODIFY_PASSWORD, "pa")
      .Click(IDOK);
  AnswerOk({Modified(1)});
  EXPECT_EQ(ModifyItems({0}), IDOK);
  EXPECT_EQ(Records(), (std::vector<Plain>{b, {"5", "http://a.example/", "la", "pa", kNow, "0"}}));
}

}  // namespace
