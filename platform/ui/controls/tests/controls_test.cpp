// The built-in controls as the dialogs use them: edit limits and kinds,
// sorted lists and combo boxes, selection and their notifications.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/backends/scripted_backend.h"
#include "platform/ui/tests/sample_dialog.h"
#include "testing/test_environment.h"

namespace {

using namespace sample;

// Registers the dialog templates after the base set-up, before a test opens a dialog. Tests that
// open one queue the person's actions on ui() first, because DoModal does not return until the
// dialog has ended.
class ControlsTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    RegisterTemplates();
  }
  // Keeps the entries that begin with the prefix, in their logged order. The match is tried at
  // position 0 alone, and the colon in "101:" keeps an id such as 1010 out.
  static std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& entry : log) {
      if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
    }
    return out;
  }
  // Reads at most 255 characters plus the terminator, which is ample for the short items used
  // here.
  static std::string Text(HWND h) {
    char buffer[256] = {};
    GetWindowTextA(h, buffer, sizeof buffer);
    return buffer;
  }
};

// Seven characters are typed into a field that holds five: a to e each give EN_CHANGE, while f and
// g are each refused with EN_MAXTEXT. The focus notifications frame the sequence.
TEST_F(ControlsTest, TypingPastTheLimitSendsMaxTextAndKeepsTheText) {
  ui().OnDialog(kDialog).Type(kName, "abcdefg").Click(IDOK);
  CSampleDlg dlg;  // limits kName to 5 characters
  dlg.DoModal();
  EXPECT_EQ(dlg.name, "abcde");
  const std::vector<std::string> expected = {"101:EN_SETFOCUS", "101:EN_CHANGE", "101:EN_CHANGE", "101:EN_CHANGE",
                                             "101:EN_CHANGE",   "101:EN_CHANGE", "101:EN_MAXTEXT", "101:EN_MAXTEXT",
                                             "101:EN_KILLFOCUS"};
  EXPECT_EQ(Only(dlg.log, "101:"), expected);
}

// The program's own text is not held to the limit; the person's typing into
// a full field is refused at the caret after a click, but replaces the text
// that the keyboard focus selected.
TEST_F(ControlsTest, AFullFieldRefusesAClickedCaretButTakesASelectedReplacement) {
  // The field starts with seven characters, already over its limit of five. After the click, "x"
  // has no selection to replace and is refused, giving the one EN_MAXTEXT. Tab and Shift+Tab bring
  // the focus back with the whole text selected, so "y" replaces all seven characters, Backspace
  // empties the field and "zz" fits.
  ui().OnDialog(kDialog)
      .Click(kName)
      .Type(kName, "x")
      .Tab()
      .ShiftTab()
      .Type(kName, "y")
      .Backspace(kName)
      .Type(kName, "zz")
      .Click(IDOK);
  CSampleDlg dlg;
  // Setting the text here makes EN_CHANGE the first entry, ahead of any focus notification.
  // Returning FALSE tells the dialog manager not to set the default focus, which leaves it to the
  // script's click.
  dlg.onInit = [](CSampleDlg& d) {
    d.SetDlgItemText(kName, "1234567");
    return LRESULT{FALSE};
  };
  dlg.DoModal();
  EXPECT_EQ(dlg.name, "zz");
  const auto log = Only(dlg.log, "101:");
  EXPECT_EQ(log.front(), "101:EN_CHANGE");  // the program's text
  EXPECT_EQ(std::count(log.begin(), log.end(), "101:EN_MAXTEXT"), 1);
}

TEST_F(ControlsTest, EditKinds) {
  // The number field drops everything but digits, so "1a2-3 4" becomes 1234. The read-only note
  // ignores the typing and keeps the two lines set by onInit.
  ui().OnDialog(kDialog)
      .Type(kPin, "1a2-3 4")
      .Type(kSecret, "s3cret")
      .Type(kNote, "typed")
      .Run([](HWND dlg) {
        char secret[32] = {};
        // The program reads the real password text; only ShownText masks it, with one asterisk for
        // each of the six characters.
        GetDlgItemTextA(dlg, kSecret, secret, sizeof secret);
        EXPECT_STREQ(secret, "s3cret");
        BOOL ok = FALSE;
        EXPECT_EQ(GetDlgItemInt(dlg, kPin, &ok, FALSE), 1234u);
        EXPECT_TRUE(ok);
      })
      .PressEsc();
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    d.SetDlgItemText(kNote, "line one\r\nline two");
    return LRESULT{TRUE};
  };
  dlg.DoModal();
  // The windows are gone once DoModal returns, so the controls are examined through the snapshot
  // taken as the dialog ended.
  const auto& ended = ui().Dialogs().back().ended;
  EXPECT_EQ(ended.Find(kPin)->text, "1234");
  EXPECT_TRUE(ended.Find(kSecret)->password);
  EXPECT_EQ(ended.Find(kSecret)->ShownText(), "******");
  EXPECT_EQ(ended.Find(kNote)->text, "line one\r\nline two");
  EXPECT_TRUE(ended.Find(kNote)->readOnly);
  // A multi-line edit does not report the program's text as a change.
  EXPECT_TRUE(Only(dlg.log, "110:EN_CHANGE").empty());
}

// The two backspaces matter as much as the typing: if a read-only edit refused "cd" but still
// deleted, "ab" would be lost and the name would come back empty.
TEST_F(ControlsTest, ReadOnlyCanBeSwitchedAndTheTextSurvives) {
  ui().OnDialog(kDialog).Type(kName, "ab").Run([](HWND dlg) {
    SendDlgItemMessageA(dlg, kName, EM_SETREADONLY, TRUE, 0);
  }).Type(kName, "cd").Backspace(kName, 2).Click(IDOK);
  CSampleDlg dlg;
  dlg.DoModal();
  EXPECT_EQ(dlg.name, "ab");
}

TEST_F(ControlsTest, GetDlgItemIntReadsOnlyWholeNumbers) {
  // Blanks around a number are accepted, but trailing letters, an empty text and a minus sign in
  // an unsigned read are not. 4294967296 is 2 to the 32nd, one more than a 32-bit UINT can hold,
  // so it must fail and not wrap to 0 with success. A signed -3 comes back as its unsigned bit
  // pattern.
  struct Case {
    const char* text;
    BOOL isSigned;
    UINT value;
    BOOL translated;
  } cases[] = {
      {"42", FALSE, 42, TRUE},     {" 7 ", FALSE, 7, TRUE},   {"-3", TRUE, static_cast<UINT>(-3), TRUE},
      {"-3", FALSE, 0, FALSE},     {"1x", FALSE, 0, FALSE},   {"", FALSE, 0, FALSE},
      {"4294967296", FALSE, 0, FALSE},
  };
  ui().OnDialog(kDialog).Run([&](HWND dlg) {
    for (const auto& c : cases) {
      SetDlgItemTextA(dlg, kName, c.text);
      // Starts as neither TRUE nor FALSE, so the check fails if GetDlgItemInt leaves the flag
      // unwritten.
      BOOL translated = 2;
      EXPECT_EQ(GetDlgItemInt(dlg, kName, &translated, c.isSigned), c.value) << c.text;
      EXPECT_EQ(translated, c.translated) << c.text;
    }
  }).PressEsc();
  CSampleDlg dlg;
  dlg.DoModal();
}

// Lists and combo boxes sort alike: without regard to case, a new item after
// the ones equal to it; an explicit insertion ignores the order.
TEST_F(ControlsTest, SortedInsertionPutsNewItemsAfterEqualOnes) {
  // Pairs each control class with its own message numbers, so that one sequence of calls checks
  // both.
  struct Kind {
    const char* className;
    DWORD style;
    UINT add, insert, getText, getCount;
  } kinds[] = {
      {WC_LISTBOXA, LBS_SORT, LB_ADDSTRING, LB_INSERTSTRING, LB_GETTEXT, LB_GETCOUNT},
      {WC_COMBOBOXA, CBS_DROPDOWNLIST | CBS_SORT, CB_ADDSTRING, CB_INSERTSTRING, CB_GETLBTEXT, CB_GETCOUNT},
  };
  HWND parent = CreateWindowExA(0, "#32770", "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.className);
    HWND list = CreateWindowExA(0, k.className, "", WS_CHILD | k.style, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
    std::vector<LRESULT> positions;
    for (const char* item : {"beta", "Alpha", "alpha", "Beta", "gamma", "ALPHA"}) {
      positions.push_back(SendMessageA(list, k.add, 0, reinterpret_cast<LPARAM>(item)));
    }
    // Each number is the index at the moment of insertion. "beta" takes 0, "Alpha" goes before it
    // at 0, "alpha" after its equal at 1, "Beta" after "beta" at 3, "gamma" at 4, and "ALPHA"
    // after the two equal items at 2.
    EXPECT_EQ(positions, (std::vector<LRESULT>{0, 0, 1, 3, 4, 2}));
    EXPECT_EQ(SendMessageA(list, k.insert, 0, reinterpret_cast<LPARAM>("zulu")), 0);
    // "zulu" has made seven items, so index -1 appends at 7. With eight items, 9 lies beyond the
    // end and is refused without changing the list.
    EXPECT_EQ(SendMessageA(list, k.insert, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("aaa")), 7);
    EXPECT_EQ(SendMessageA(list, k.insert, 9, reinterpret_cast<LPARAM>("far")), -1);
    std::vector<std::string> items;
    const LRESULT count = SendMessageA(list, k.getCount, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char text[32] = {};
      SendMessageA(list, k.getText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    EXPECT_EQ(items,
              (std::vector<std::string>{"zulu", "Alpha", "alpha", "ALPHA", "beta", "Beta", "gamma", "aaa"}));
    DestroyWindow(list);
  }
  DestroyWindow(parent);
}

TEST_F(ControlsTest, ListBoxMessagesKeepTheirReturnConventions) {
  HWND parent = CreateWindowExA(0, "#32770", "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND single = CreateWindowExA(0, WC_LISTBOXA, "", WS_CHILD | LBS_NOTIFY, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
  HWND multi = CreateWindowExA(0, WC_LISTBOXA, "", WS_CHILD | LBS_EXTENDEDSEL, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
  // Neither list has LBS_SORT, so the items keep the order of adding: "one" is 0, "Two" is 1 and
  // "three" is 2. The cases below rely on these indexes.
  for (HWND h : {single, multi}) {
    for (const char* item : {"one", "Two", "three"}) SendMessageA(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  char text[16] = {};
  struct Case {
    const char* what;
    HWND list;
    UINT msg;
    WPARAM w;
    LPARAM l;
    LRESULT expected;
  } cases[] = {
      {"text of a missing item", single, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(text), LB_ERR},
      {"length of an item", single, LB_GETTEXTLEN, 1, 0, 3},
      {"no selection yet", single, LB_GETCURSEL, 0, 0, LB_ERR},
      {"select item 2", single, LB_SETCURSEL, 2, 0, 2},
      {"item 2 is selected", single, LB_GETSEL, 2, 0, 1},
      {"clearing answers LB_ERR", single, LB_SETCURSEL, static_cast<WPARAM>(-1), 0, LB_ERR},
      {"and clears", single, LB_GETCURSEL, 0, 0, LB_ERR},
      {"selection count of a single list", single, LB_GETSELCOUNT, 0, 0, LB_ERR},
      {"LB_SETSEL on a single list", single, LB_SETSEL, TRUE, 0, LB_ERR},
      {"exact find ignores case", single, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("TWO"), 1},
      {"exact find is not a prefix find", single, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("tw"), LB_ERR},
      {"exact find goes round from its start", single, LB_FINDSTRINGEXACT, 2, reinterpret_cast<LPARAM>("one"), 0},
      {"item data of a missing item", single, LB_SETITEMDATA, 5, 9, LB_ERR},
      {"select all", multi, LB_SETSEL, TRUE, -1, LB_OKAY},
      {"three selected", multi, LB_GETSELCOUNT, 0, 0, 3},
      {"deselect one", multi, LB_SETSEL, FALSE, 1, LB_OKAY},
      {"two selected", multi, LB_GETSELCOUNT, 0, 0, 2},
      {"LB_SETCURSEL on a multiple list", multi, LB_SETCURSEL, 0, 0, LB_ERR},
      {"caret to a missing item", multi, LB_SETCARETINDEX, 7, 0, LB_ERR},
      {"caret to item 0", multi, LB_SETCARETINDEX, 0, 0, LB_OKAY},
      {"deleting answers the count left", multi, LB_DELETESTRING, 0, 0, 2},
      {"deleting a missing item", multi, LB_DELETESTRING, 5, 0, LB_ERR},
  };
  // The rows run in order on the same two lists and build on each other. For example, the count of
  // two holds only after all three items were selected and item 1 was deselected, and the later
  // deletion leaves two items. Moving or adding a row can change the answers after it.
  for (const auto& c : cases) EXPECT_EQ(SendMessageA(c.list, c.msg, c.w, c.l), c.expected) << c.what;
  // Filled with -1 because 0 is a valid index and could not be told from an unwritten slot.
  int selected[4] = {-1, -1, -1, -1};
  // Items 0 and 2 were selected before item 0 was deleted. The selection moves with its item, so
  // what was index 2 is now reported as 1.
  EXPECT_EQ(SendMessageA(multi, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(selected)), 1);
  EXPECT_EQ(selected[0], 1);  // "three", after "one" was deleted
  EXPECT_EQ(SendMessageA(single, LB_SETITEMDATA, 1, 77), LB_OKAY);
  EXPECT_EQ(SendMessageA(single, LB_GETITEMDATA, 1, 0), 77);
  DestroyWindow(parent);
}

TEST_F(ControlsTest, ComboBoxMessagesKeepTheirReturnConventions) {
  HWND parent = CreateWindowExA(0, "#32770", "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND combo = CreateWindowExA(0, WC_COMBOBOXA, "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
  for (const char* item : {"carol", "bob", "bobby"}) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(Text(combo), "");
  // CB_SELECTSTRING matches a prefix without regard to case and, started at -1, searches from the
  // top. "BO" fits both "bob" and "bobby"; the first one, at index 1, wins.
  EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BO")), 1);
  EXPECT_EQ(Text(combo), "bob");
  EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("x")), CB_ERR);
  // A search that finds nothing leaves the earlier selection in place, unlike the CB_SETCURSEL
  // with a bad index below.
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BOBBY")), 2);
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 3, 0), CB_ERR);
  // Index 3 is one past the last item. The call answers CB_ERR and also clears the selection, as
  // the next line checks.
  EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 3, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 0, 0), 0);
  // Deleting the selected item leaves two items and no selection; it does not pass to the item
  // that moves up into index 0.
  EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(combo, CB_RESETCONTENT, 0, 0), CB_OKAY);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
  DestroyWindow(parent);
}

TEST_F(ControlsTest, APersonsSelectionNotifiesAndTheProgramsDoesNot) {
  // The lists are sorted, so index 1 is "bravo" and index 3 is "delta". Adding "delta" a second
  // time takes it out again, which leaves "bravo" alone; selecting index 1 then changes nothing
  // and sends nothing. Extending to 3 selects 1, 2 and 3. The second choice of "two" in the combo
  // box is silent for the same reason.
  ui().OnDialog(kDialog)
      .Select(kList, "bravo")
      .AddToSelection(kList, "delta")
      .AddToSelection(kList, "delta")
      .Select(kList, 1)
      .ExtendSelection(kList, 3)
      .Select(kCombo, "two")
      .Select(kCombo, "two")
      .Run([](HWND dlg) {
        HWND list = GetDlgItem(dlg, kList);
        EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 3);
        int items[8] = {};
        EXPECT_EQ(SendMessageA(list, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(items)), 3);
        EXPECT_EQ(std::vector<int>(items, items + 3), (std::vector<int>{1, 2, 3}));
        // In LB_SETSEL an index of -1 means every item. This clearing and the CB_SETCURSEL below
        // alter both controls without adding to the log.
        SendMessageA(list, LB_SETSEL, FALSE, -1);
        SendMessageA(GetDlgItem(dlg, kCombo), CB_SETCURSEL, 0, 0);
      })
      .DoubleClick(kList, 0)
      .PressEsc();
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    for (const char* s : {"delta", "alpha", "charlie", "bravo"}) d.SendDlgItemMessage(kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    for (const char* s : {"two", "one"}) d.SendDlgItemMessage(kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    return LRESULT{TRUE};
  };
  dlg.DoModal();
  // bravo; +delta; -delta; bravo again (no change); bravo..delta; then the
  // double click selects alpha.
  EXPECT_EQ(Only(dlg.log, "105:"), (std::vector<std::string>{"105:LBN_SELCHANGE", "105:LBN_SELCHANGE", "105:LBN_SELCHANGE",
                                                            "105:LBN_SELCHANGE", "105:LBN_SELCHANGE", "105:LBN_DBLCLK"}));
  EXPECT_EQ(Only(dlg.log, "106:"), (std::vector<std::string>{"106:CBN_SELCHANGE"}));
  const auto& ended = ui().Dialogs().back().ended;
  EXPECT_EQ(ended.Find(kList)->selected, (std::vector<int>{0}));
  EXPECT_EQ(ended.Find(kCombo)->text, "one");
}

// The second Check finds the box already checked and makes no click, so the handler runs twice:
// once for the check and once for the uncheck. It must see the new state each time. CheckDlgButton
// then sets the final state without a third entry.
TEST_F(ControlsTest, AutoCheckBoxTogglesBeforeItReportsTheClick) {
  ui().OnDialog(kDialog).Check(kRemember).Check(kRemember).Uncheck(kRemember).Run([](HWND dlg) {
    CheckDlgButton(dlg, kRemember, BST_CHECKED);
  }).Click(IDOK);
  CSampleDlg dlg;
  dlg.DoModal();
  // Checking a checked box does nothing; the program's check is silent.
  EXPECT_EQ(dlg.rememberAtClick, (std::vector<UINT>{BST_CHECKED, BST_UNCHECKED}));
  EXPECT_EQ(ui().Dialogs().back().ended.Find(kRemember)->checked, static_cast<int>(BST_CHECKED));
}

}  // namespace
