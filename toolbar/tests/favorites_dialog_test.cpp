// The favorites manager, judged on the URL table it leaves behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls/listbox.h"
#include "resources/resource_toolbar.h"
#include "toolbar/managefavoritestab.h"
#include "toolbar/tests/toolbar_fixture.h"

namespace toolbar_test {
namespace {

using url_test::Rec;

constexpr int kDialog = IDD_MANAGEFAVORITESTAB;
// Shown when the table exists but holds no record of the logged-on user. A missing table brings a
// different text, as the last test has it.
constexpr char kNoUrls[] = "There are no urls currently stored in your Morvidex QV database!";

class FavoritesDialogTest : public BandFixture {
 protected:
  INT_PTR Run() {
    CManageFavoritesTab dialog;
    return dialog.DoModal(browser.Window());
  }
  // The two lists as the dialog showed them when it opened.
  std::vector<std::string> Shown(int list) {
    const auto* record = ui().LastDialog(kDialog);
    // An empty result can mean that the dialog did not open, that it has no such control, or that
    // the list was empty.
    if (record == nullptr) return {};
    const auto* control = record->shown.Find(list);
    return control == nullptr ? std::vector<std::string>{} : control->items;
  }
  // Builds the record expected after a move: flags and time change, the other fields must survive.
  // The flags are passed in full because a move touches only the lowest bit.
  static Plain Moved(Plain p, const std::string& flags) {
    p.flags = flags;
    p.timestamp = kNow;
    return p;
  }
};

TEST_F(FavoritesDialogTest, OkWithoutAMoveOrAfterMovingBackStoresNothing) {
  LogOn();
  SeedUrls({Rec(kUserId, "http://a.test/"), Favorite("http://b.test/"), Rec("6", "http://other.test/")});
  // Taken once and compared after both runs, so neither a selection without a move nor a move
  // there and back may change a byte, timestamps and order included.
  const std::string before = UrlTableBytes();
  ui().OnDialog(kDialog).Select(IDC_FAV_URLS, "http://a.test/").Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(Shown(IDC_FAV_URLS), std::vector<std::string>{"http://a.test/"});
  EXPECT_EQ(Shown(IDC_FAV_FAVORITES), std::vector<std::string>{"http://b.test/"});

  ui().OnDialog(kDialog)
      .Select(IDC_FAV_URLS, "http://a.test/")
      .Click(IDC_FAV_ADD)
      .Select(IDC_FAV_FAVORITES, "http://a.test/")
      .Click(IDC_FAV_REMOVE)
      .Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(UrlTableBytes(), before);
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(FavoritesDialogTest, AFavoriteMovedOutLosesOnlyItsMarkAndGoesToTheEnd) {
  LogOn();
  const std::string password(150, 'p');
  const Plain kept = Rec(kUserId, "http://a.test/");
  // Flags "3" carry a second bit besides the favorite mark, and it must remain: 3 less 1 is 2. The
  // record is seeded first, so finding it after kept proves the move to the end.
  const Plain fav = Rec(kUserId, "http://fav.test/", "someone", password, "3");
  SeedUrls({fav, kept});
  ui().OnDialog(kDialog).Select(IDC_FAV_FAVORITES, "http://fav.test/").Click(IDC_FAV_REMOVE).Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(Urls(), (std::vector<Plain>{kept, Moved(fav, "2")}));
  EXPECT_EQ(LogText(), "");
}

TEST_F(FavoritesDialogTest, EachEntryKeepsItsOwnSideWhateverItsCase) {
  LogOn();
  const Plain upper = Favorite("http://X.test/");
  const Plain lower = Rec(kUserId, "http://x.test/");
  const Plain third = Rec(kUserId, "http://third.test/");
  SeedUrls({upper, lower, third});
  ui().OnDialog(kDialog).Select(IDC_FAV_URLS, "http://third.test/").Click(IDC_FAV_ADD).Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  // third was last already, so only its flags and time differ.
  EXPECT_EQ(Urls(), (std::vector<Plain>{upper, lower, Moved(third, "1")}));

  // The upper one out and the lower one in.
  ui().OnDialog(kDialog)
      .Select(IDC_FAV_FAVORITES, "http://X.test/")
      .Click(IDC_FAV_REMOVE)
      .Select(IDC_FAV_URLS, "http://x.test/")
      .Click(IDC_FAV_ADD)
      .Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  // Both moved records leave their places and follow third, which was not touched this time and so
  // moves to the front.
  EXPECT_EQ(Urls(), (std::vector<Plain>{Moved(third, "1"), Moved(upper, "0"), Moved(lower, "1")}));
}

TEST_F(FavoritesDialogTest, AUrlStoredTwiceKeepsEachRecordsMark) {
  LogOn();
  const Plain first = Favorite("http://twice.test/");
  Plain second = Rec(kUserId, "http://twice.test/", "other", "pw2");
  SeedUrls({first, second});
  // Both entries read the same; the left one is the second record.
  ui().OnDialog(kDialog).Select(IDC_FAV_URLS, 0).Click(IDC_FAV_ADD).Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  const auto urls = Urls();
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0].flags, "1");
  // A lookup by URL alone would find the first record, and the second would stay unmarked.
  EXPECT_EQ(urls[1].flags, "1");
  EXPECT_EQ(urls[1].login, "other");
}

TEST_F(FavoritesDialogTest, WhatOthersStoredMeanwhileStays) {
  LogOn();
  const Plain a = Rec(kUserId, "http://a.test/", "ann", "old");
  const Plain gone = Favorite("http://gone.test/");
  SeedUrls({a, gone});
  ui().OnDialog(kDialog)
      .Run([&](HWND) {
        // Runs while the dialog is open with its lists already filled, so the dialog still offers
        // gone.test and knows a.test from before the new password.
        CLittleBigDataBase other;
        EXPECT_EQ(other.StoreUrlRecord(kUserId, "http://a.test/", "ann", "new", 0, STORE_QUIET, STORE_KIND_REPLACE),
                  S_OK);
        std::vector<CUrlTableEdit> removal{CUrlTableEdit::Remove(kUserId, "http://gone.test/")};
        EXPECT_EQ(other.ApplyUrlTableChange(removal), S_OK);
      })
      .Select(IDC_FAV_URLS, "http://a.test/")
      .Click(IDC_FAV_ADD)
      .Select(IDC_FAV_FAVORITES, "http://gone.test/")
      .Click(IDC_FAV_REMOVE)
      .Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  const auto urls = Urls();
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0].url, "http://a.test/");
  // The move must mark the record as the table holds it at OK. Writing back the copy from the
  // opening would restore "old".
  EXPECT_EQ(urls[0].password, "new");
  EXPECT_EQ(urls[0].flags, "1");
  // A favorite that has vanished is logged without a box, and the other move still goes through.
  EXPECT_EQ(LogText(), std::string(kStamp) + "Error - Morvidex could not remove a url from user's Favorites! \n");
  EXPECT_TRUE(ui().Boxes().empty());
}

TEST_F(FavoritesDialogTest, ALongUrlIsListedAndMarkedWhole) {
  LogOn();
  const Plain longOne = Rec(kUserId, "http://long.test/" + std::string(3000, 'u'));
  SeedUrls({longOne});
  ui().OnDialog(kDialog).Select(IDC_FAV_URLS, 0).Click(IDC_FAV_ADD).Click(IDOK);
  EXPECT_EQ(Run(), IDOK);
  const auto urls = Urls();
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_TRUE(urls[0] == Moved(longOne, "1"));
  // The URL has 17 + 3000 = 3017 characters, and the list must hold them uncut.
  EXPECT_EQ(Shown(IDC_FAV_URLS).at(0).size(), longOne.url.size());
}

TEST_F(FavoritesDialogTest, AUserWithoutUrlsSeesAnEmptyDialog) {
  LogOn();
  SeedUrls({Rec("6", "http://other.test/")});
  // The box only informs: the dialog still opens afterwards, with both lists empty.
  ui().AnswerBox(IDOK, kNoUrls);
  ui().OnDialog(kDialog).Click(IDCANCEL);
  EXPECT_EQ(Run(), IDCANCEL);
  EXPECT_TRUE(Shown(IDC_FAV_URLS).empty());
  EXPECT_TRUE(Shown(IDC_FAV_FAVORITES).empty());
  EXPECT_EQ(ui().Boxes().at(0).caption, "Morvidex Information...");
}

TEST_F(FavoritesDialogTest, CancelledLogonOrNoTableEndsItAtOnce) {
  LoggedOff();
  SeedUrls({Rec(kUserId, "http://a.test/")});
  ui().OnDialog(9).Click(IDCANCEL);  // the logon dialog
  // 3 is the result when the dialog ends before it is shown, here for want of a user and below for
  // want of a table.
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(LogText(), std::string(kStamp) +
                           "Info - User did not log on after 3 retries or canceled the logon screen!!!!\n");
  EXPECT_EQ(ui().LastDialog(kDialog), nullptr);

  LogOn();
  std::filesystem::remove(UrlTablePath());
  ui().AnswerBox(IDOK, "It appears that there are no urls currently stored in your Morvidex url table!");
  EXPECT_EQ(Run(), 3);
}

}  // namespace
}  // namespace toolbar_test
