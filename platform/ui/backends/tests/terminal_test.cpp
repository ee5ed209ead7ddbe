// The terminal backend driven through files as a person's keyboard and
// screen: a sample dialog drawn and worked with typed lines, popup menus,
// file dialogs, and what is decided when the input ends.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/atlwin.h"
#include "platform/ui/services/commdlg.h"
#include "platform/ui/services/menu.h"
#include "platform/ui/backends/terminal_backend.h"
#include "platform/ui/backends/terminal_drawing.h"
#include "testing/test_environment.h"

namespace {

using platform::ui::TerminalBackend;

// These ids belong to the program and are not what the person types. Typed numbers follow tab
// order and skip the labels, so kName is 1, kPassword 2, kRemember 3, kNotify 4, kFruit 5, kColour
// 6 and kHelp 7, with OK and Cancel after them as 8 and 9. Adding or moving an item in the
// template shifts the numbers in the typed lines of many tests.
enum : int {
  kSignIn = 9101,
  kName = 201,      // limit 8
  kPassword = 202,  // password
  kRemember = 203,  // check box
  kNotify = 204,    // disabled check box
  kFruit = 205,     // extended selection
  kColour = 206,    // drop-down list
  kHelp = 207,      // asks a question in a box
};

// The sizes decide the drawing that the first test compares character by character: 200 units
// across make 50 columns inside the frame, and 130 down make 16.25 rows, drawn as 17. The list is
// 34 units high and gets 4 rows, so six items show as three and a line with the count.
void RegisterSignIn() {
  using namespace platform::ui;
  DialogTemplate t;
  t.id = kSignIn;
  t.caption = "Sign in";
  t.cx = 200;
  t.cy = 130;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.items = {
      LText("&Name:", IDC_STATIC, 7, 9, 40, 8),
      EditText(kName, 50, 7, 100, 12, ES_AUTOHSCROLL),
      LText("&Password:", IDC_STATIC, 7, 25, 40, 8),
      EditText(kPassword, 50, 23, 100, 12, ES_PASSWORD | ES_AUTOHSCROLL),
      AutoCheckBox("&Remember me", kRemember, 50, 39, 100, 10),
      AutoCheckBox("Notify me", kNotify, 50, 51, 100, 10, WS_DISABLED),
      LText("Fruit:", IDC_STATIC, 7, 67, 40, 8),
      ListBox(kFruit, 50, 65, 70, 34, LBS_EXTENDEDSEL | WS_VSCROLL | WS_TABSTOP),
      ComboBox(kColour, 130, 65, 60, 50, CBS_DROPDOWNLIST),
      PushButton("&Help", kHelp, 7, 110, 50, 14),
      DefPushButton("OK", IDOK, 80, 110, 50, 14),
      PushButton("Cancel", IDCANCEL, 140, 110, 50, 14),
  };
  // CSignInDlg, CPlainDialog and CHostileDlg all find this template through their IDD, so it has
  // to be registered before any of them is run.
  RegisterDialogTemplate(t);
}

// The dialog's values reach the public members only in OnOK, so a test reads them after DoModal
// returns. After any other ending they keep their defaults, which is how the tests tell that typed
// text was left unused.
class CSignInDlg : public CDialogImpl<CSignInDlg> {
 public:
  enum { IDD = kSignIn };
  BEGIN_MSG_MAP(CSignInDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(kHelp, OnHelp)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    // The limit is what makes "1 abcdefghijk" end as "abcdefgh" in the field. The password field
    // gets no such limit here, which the tests with very long lines depend on.
    SendDlgItemMessage(kName, EM_LIMITTEXT, 8);
    for (const char* f : {"apple", "banana", "cherry", "damson", "elder", "fig"}) {
      // The order of adding fixes both numberings: banana is item 2 for the person and index 1 for
      // LB_GETSELITEMS.
      SendDlgItemMessage(kFruit, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f));
    }
    for (const char* c : {"red", "green", "blue"}) {
      SendDlgItemMessage(kColour, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c));
    }
    // The selection can only be set once the items are there. Index 0 is red, which is what the
    // first drawing shows in the drop-down list.
    SendDlgItemMessage(kColour, CB_SETCURSEL, 0);
    // TRUE leaves the focus to the dialog manager, which gives it to the first control that takes
    // it. That is why the first drawing has '>' before number 1.
    return TRUE;
  }
  LRESULT OnOK(WORD, WORD, HWND, BOOL&) {
    char text[64] = {};
    GetDlgItemText(kName, text, sizeof text);
    name = text;
    // The buffer is sized from the text itself, with one more for the terminating null. A fixed
    // one like `text` would cut the password of 4094 characters that the test of long lines types,
    // and its length check would fail.
    std::vector<char> secret(static_cast<std::size_t>(GetDlgItem(kPassword).GetWindowTextLength()) + 1);
    GetDlgItemText(kPassword, secret.data(), static_cast<int>(secret.size()));
    password = secret.data();
    remember = IsDlgButtonChecked(kRemember) == BST_CHECKED;
    int sel[16] = {};
    const int n = static_cast<int>(SendDlgItemMessage(kFruit, LB_GETSELITEMS, 16, reinterpret_cast<LPARAM>(sel)));
    // LB_GETSELITEMS gives the number of indexes it wrote, or the negative LB_ERR. Taking 0 for a
    // negative count keeps the range valid and leaves `fruit` empty. Sixteen places are ample for
    // six items.
    fruit.assign(sel, sel + std::max(n, 0));
    const int c = static_cast<int>(SendDlgItemMessage(kColour, CB_GETCURSEL));
    // CB_GETCURSEL gives the negative CB_ERR when nothing is chosen, and then `colour` stays
    // empty. The buffer that held the name is used again, which is fine because the name was
    // copied out above.
    if (c >= 0) {
      SendDlgItemMessage(kColour, CB_GETLBTEXT, c, reinterpret_cast<LPARAM>(text));
      colour = text;
    }
    EndDialog(IDOK);
    return 0;
  }
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
  }
  LRESULT OnHelp(WORD, WORD, HWND, BOOL&) {
    // The box runs inside the dialog's own modal loop and reads its answer from the same typed
    // lines, so the line after "7" goes to the box and not to the dialog. No button has the id 0,
    // so a `helpAnswer` of 0 means that the box was never shown.
    helpAnswer = ::MessageBoxA(m_hWnd, "Show the help?", "Help", MB_YESNO | MB_ICONQUESTION);
    return 0;
  }

  std::string name;
  std::string password;
  bool remember = false;
  std::vector<int> fruit;
  std::string colour;
  int helpAnswer = 0;
};

// Any dialog of the sign-in id, ended by its buttons.
class CPlainDialog : public CDialogImpl<CPlainDialog> {
 public:
  enum { IDD = kSignIn };
  // IDOK and IDCANCEL are 1 and 2, so the range covers just those two, and the id of the button
  // becomes the result of DoModal.
  BEGIN_MSG_MAP(CPlainDialog)
    COMMAND_RANGE_HANDLER(IDOK, IDCANCEL, OnButton)
  END_MSG_MAP()
  LRESULT OnButton(WORD, WORD id, HWND, BOOL&) {
    EndDialog(id);
    return 0;
  }
};

// Reads the file from its start whatever was read before, and leaves the position at the end, so
// that what the backend writes later through the same stream is added after the old text. A test
// may therefore look at the screen several times. The rewind also makes the change from writing to
// reading that stdio asks for.
std::string Slurp(std::FILE* f) {
  std::string out;
  std::rewind(f);
  // An int, because EOF has to stay distinct from the byte 0xFF, which may turn up in text that is
  // not UTF-8.
  int c = 0;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<char>(c));
  return out;
}

// The person's keyboard (lines typed, then the end of input), the screen and
// the notices, as files.
class Terminal {
 public:
  explicit Terminal(const std::string& typed) : Terminal(TypedInto(std::tmpfile(), typed)) {}
  // Reads from `in`, which it closes.
  explicit Terminal(std::FILE* in) : in_(in), out_(std::tmpfile()), notices_(std::tmpfile()) {
    backend_ = std::make_unique<TerminalBackend>(in_, out_, notices_);
    platform::ui::SetBackend(backend_.get());
  }
  ~Terminal() {
    std::fclose(in_);
    std::fclose(out_);
    std::fclose(notices_);
  }
  std::string Screen() { return Slurp(out_); }
  std::string Notices() { return Slurp(notices_); }
  TerminalBackend& Backend() { return *backend_; }
  // The dialog drawings on the screen, each from its top line to its bottom
  // line, and what was written below each one.
  std::vector<std::string> Drawings() { return Split().first; }
  std::vector<std::string> Below() { return Split().second; }

 private:
  static std::FILE* TypedInto(std::FILE* f, const std::string& typed) {
    std::fputs(typed.c_str(), f);
    // Without going back to the start, reading would begin after the typed text and find the end
    // of input at once.
    std::rewind(f);
    return f;
  }

  // Cuts the screen at lines starting with "+- ", a single dash and a blank, which is how a
  // dialog's top line begins. Boxes, menus and file dialogs start with "+-- " and are not counted,
  // and the frame of a group box stands after a "|". The two vectors have the same length, so
  // below[i] is what was written between drawing i and the next one, or the end of the screen.
  std::pair<std::vector<std::string>, std::vector<std::string>> Split() {
    std::vector<std::string> drawings;
    std::vector<std::string> below;
    const std::string screen = Screen();
    std::size_t at = 0;
    while ((at = screen.find("\n+- ", at)) != std::string::npos) {
      // Each entry first holds all the rest of the screen, so its start is the screen's size less
      // its own, and it is cut once the next drawing is found. With a screen of 1000 bytes and an
      // entry of 700, the entry starts at 300; a drawing found at 450 leaves it the first 150
      // bytes.
      if (!below.empty()) below.back() = below.back().substr(0, at - (screen.size() - below.back().size()));
      const std::size_t end = screen.find("\n+-", at + 4);
      // The search starts after the four characters just matched, so it finds the next line
      // starting with "+-", the bottom of the frame, and not the same top line again.
      const std::size_t stop = end == std::string::npos ? screen.size() : std::min(screen.size(), screen.find('\n', end + 1));
      drawings.push_back(screen.substr(at + 1, stop - at - 1));
      below.push_back(screen.substr(stop));
      // `stop` is the line end after the bottom line and not the character behind it, so a drawing
      // that follows directly still has the "\n" the search needs.
      at = stop;
    }
    return {drawings, below};
  }

  std::FILE* in_;
  std::FILE* out_;
  std::FILE* notices_;
  std::unique_ptr<TerminalBackend> backend_;
};

class TerminalTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // Registered again for every test, because one test puts a different template under the same
    // id.
    RegisterSignIn();
  }
  void TearDown() override {
    // By now the Terminal of the test body is gone, and the global backend must not go on pointing
    // at it.
    platform::ui::SetBackend(&ui());
    SandboxTest::TearDown();
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  // Takes off blanks and line ends only, so any other leftover in a note still shows up. Text made
  // of nothing else gives an empty string, which is how the tests check that nothing was said.
  static std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \n");
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(" \n") - b + 1);
  }
};

// The whole layout is compared, so a change in how units are turned into cells, or in the look of
// any kind of control, shows here first. The disabled check box has '-', yet the list after it is
// 5 and not 4: the number is held for it.
TEST_F(TerminalTest, TheDialogIsDrawnFromItsTemplate) {
  Terminal terminal("esc\n");
  CSignInDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  const auto drawings = terminal.Drawings();
  ASSERT_EQ(drawings.size(), 1u) << terminal.Screen();
  const std::string& d = drawings[0];
  const std::vector<std::string> expected = {
      "+- Sign in ------------------------------------[X]-+",
      "|                                                  |",
      "|  Name:     >1[______________________]            |",
      "|                                                  |",
      "|  Password:  2[______________________]            |",
      "|                                                  |",
      "|             3[ ] Remember me                     |",
      "|                                                  |",
      "|             -[ ] Notify me                       |",
      "|  Fruit:     5| 1 apple          6[red        v]  |",
      "|              | 2 banana                          |",
      "|              | 3 cherry                          |",
      "|              |  ... 6 items                      |",
      "|                                                  |",
      "|                                                  |",
      "|    7<Help>            8<<OK>>       9<Cancel>    |",
      "|                                                  |",
      "|                                                  |",
      "+--------------------------------------------------+",
  };

  std::string want;
  for (const auto& line : expected) want += line + "\n";
  // Drawings() leaves out the line end after the bottom line, so the wanted text must not have it
  // either.
  want.pop_back();
  EXPECT_EQ(d, want) << d;
  EXPECT_TRUE(Has(terminal.Screen(), "number: use a control"));
}

// A dialog that is no window at all: the drawing needs nothing but what the
// snapshot holds.
TEST_F(TerminalTest, ADialogIsDrawnFromItsSnapshotAlone) {
  using namespace platform::ui;
  DialogSnapshot snap;
  snap.caption = "Send";
  snap.cx = 160;
  snap.cy = 64;
  auto control = [&](int id, ControlRole role, std::string text, std::optional<DialogPlace> place) -> ControlSnapshot& {
    ControlSnapshot c;
    c.id = id;
    c.role = role;
    c.text = std::move(text);
    c.place = place;
    snap.controls.push_back(c);
    return snap.controls.back();
  };
  control(IDC_STATIC, ControlRole::kGroupBox, "How", DialogPlace{4, 2, 100, 36});
  control(301, ControlRole::kRadioButton, "By &mail", DialogPlace{10, 12, 80, 10}).checked = BST_CHECKED;
  control(302, ControlRole::kRadioButton, "By hand", DialogPlace{10, 24, 80, 10}).checked = BST_UNCHECKED;
  control(303, ControlRole::kLink, "Rates", DialogPlace{110, 14, 40, 8}).focused = true;
  control(IDOK, ControlRole::kPushButton, "OK", DialogPlace{110, 44, 40, 14}).isDefault = true;
  control(304, ControlRole::kCheckBox, "Later", std::nullopt).checked = BST_CHECKED;
  control(305, ControlRole::kPushButton, "Hidden", DialogPlace{10, 44, 40, 14}).visible = false;

  const auto lines = DrawDialog(snap, TerminalControls(snap));
  std::string drawn;
  for (const auto& line : lines) drawn += line + "\n";
  EXPECT_EQ(drawn,
            "+- Send ---------------------------------+\n"
            "| +- How -----------------+              |\n"
            "| |                       |              |\n"
            "| | 1(*) By mail          | >3_Rates_    |\n"
            "| | 2( ) By hand          |              |\n"
            "| +-----------------------+              |\n"
            "|                                        |\n"
            "|                             4<<OK>>    |\n"
            "|                                        |\n"
            "| 5[x] Later                             |\n"
            "+----------------------------------------+\n")
      << drawn;
}

// There is one drawing at the start and one after each of the five lines that change something;
// "ok" ends the dialog, which makes six. Items are typed from 1 and read back from 0, so "5 2 4"
// gives the indexes 1 and 3. The password must not turn up in any drawing, only its six stars.
TEST_F(TerminalTest, ThePersonWorksTheDialogWithTypedLines) {
  Terminal terminal("1 alice\n2 s3cr3t\n3\n5 2 4\n6 blue\nok\n");
  CSignInDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.name, "alice");
  EXPECT_EQ(dlg.password, "s3cr3t");
  EXPECT_TRUE(dlg.remember);
  EXPECT_EQ(dlg.fruit, (std::vector<int>{1, 3}));
  EXPECT_EQ(dlg.colour, "blue");
  const auto drawings = terminal.Drawings();
  ASSERT_EQ(drawings.size(), 6u);
  const std::string& last = drawings.back();
  EXPECT_TRUE(Has(last, "1[alice__")) << last;
  EXPECT_TRUE(Has(last, "2[******__")) << last;
  EXPECT_TRUE(Has(last, "3[x] Remember me")) << last;
  EXPECT_TRUE(Has(last, "|*2 banana")) << last;
  EXPECT_TRUE(Has(last, "6[blue ")) << last;
  EXPECT_TRUE(Has(last, ">6[")) << "the focus is on the last control used\n" << last;
  EXPECT_FALSE(Has(terminal.Screen(), "s3cr3t"));
  EXPECT_EQ(terminal.Notices(), "");
}

// Every control is used in two steps here: its number, then the answer to the question that
// follows. "+3 +5" adds items to the empty selection and gives the indexes 2 and 4. The empty line
// after "1" keeps the name as it was, and "enter" presses the default button.
TEST_F(TerminalTest, ANumberAloneAsksForTheTextOrTheItems) {
  Terminal terminal("2\nhidden\n5\n+3 +5\n1\n\nenter\n");
  CSignInDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.password, "hidden");
  EXPECT_EQ(dlg.fruit, (std::vector<int>{2, 4}));
  EXPECT_EQ(dlg.name, "");
  const std::string screen = terminal.Screen();
  EXPECT_TRUE(Has(screen, "\"Password\": type the password (it is not shown)")) << screen;
  EXPECT_TRUE(Has(screen, "Items of \"Fruit\":\n      1 apple\n      2 banana\n")) << screen;
  EXPECT_TRUE(Has(screen, "\"Name\": type the new text")) << screen;
  EXPECT_TRUE(Has(screen, "Nothing was changed.")) << screen;
  EXPECT_FALSE(Has(screen, "hidden"));
}

// Each case types one line and then cancels, which makes exactly two drawings. The password case
// expects no note at all: its 72 characters are more than the field can show, but all of them are
// taken.
TEST_F(TerminalTest, WhatCannotBeDoneIsSaidBelowTheDrawing) {
  struct Case {
    const char* typed;
    const char* said;
  } cases[] = {
      {"1 abcdefghijk", "\"Name\" took only \"abcdefgh\"."},
      {"2 abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789", ""},
      {"4", "\"Notify me\" is not available now."},
      {"4 on", "\"Notify me\" is not available now."},
      {"99", "There is no control 99."},
      {"3 maybe", "Check box 3 takes on or off"},
      {"5 7", "\"Fruit\" has no item 7 (it has 1 to 6)."},
      {"6 1 2", "list 6 takes one item."},
      {"6 purple", "has no item \"purple\"."},
      {"7 now", "\"Help\" takes no text; type 7 alone to use it."},
      {"fly", "I did not understand \"fly\". Type ? for help."},
      {"?", "How to use this dialog:"},
      {"clear 3", "clear takes the number of a field."},
  };
  for (const auto& c : cases) {
    Terminal terminal(std::string(c.typed) + "\ncancel\n");
    CSignInDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.typed;
    const auto below = terminal.Below();
    ASSERT_EQ(below.size(), 2u) << c.typed;
    // What the action did is said below the next drawing.
    const std::string note = below[1].substr(0, below[1].find("(number:"));
    if (*c.said == '\0') {
      EXPECT_EQ(Trim(note), "") << c.typed;
    } else {
      EXPECT_TRUE(Has(note, c.said)) << c.typed << "\n" << note;
    }
  }
}

// The focus starts on 1 and goes to 2, to 3 and back to 2, with a new drawing after each step.
// "close" stands for the [X] in the frame and ends the dialog as IDCANCEL.
TEST_F(TerminalTest, FocusKeysAndTheCloseBox) {
  Terminal terminal("tab\ntab\nback\nclose\n");
  CSignInDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  const auto drawings = terminal.Drawings();
  ASSERT_EQ(drawings.size(), 4u);
  EXPECT_TRUE(Has(drawings[1], ">2[")) << drawings[1];
  EXPECT_TRUE(Has(drawings[2], ">3[ ]")) << drawings[2];
  EXPECT_TRUE(Has(drawings[3], ">2[")) << drawings[3];
}

// The "y" is read by the box and not by the dialog. There are three drawings: the first, one after
// the box has closed and one after the name was typed. The box itself does not count, as its top
// line starts with "+-- ".
TEST_F(TerminalTest, ABoxFromInsideTheDialogIsAnsweredThereAndTheDialogDrawnAgain) {
  Terminal terminal("7\ny\n1 bob\nenter\n");
  CSignInDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.helpAnswer, IDYES);
  EXPECT_EQ(dlg.name, "bob");
  const std::string screen = terminal.Screen();
  EXPECT_TRUE(Has(screen, "+-- Help (question) --\n| Show the help?\n+ [Y]es  [N]o > ")) << screen;
  EXPECT_EQ(terminal.Drawings().size(), 3u);
}

TEST_F(TerminalTest, AtTheEndOfInputNothingIsDecidedForThePerson) {
  // The box inside takes the safe answer, the dialog is cancelled with what
  // was typed left unused, and both are said on the notice stream.
  Terminal terminal("1 bob\n7\n");
  CSignInDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.helpAnswer, IDNO);
  EXPECT_EQ(dlg.name, "");
  EXPECT_EQ(terminal.Notices(),
            "Help: Show the help? [no answer; taken as No]\n"
            "Sign in: no answer; the dialog was cancelled\n");

  // With no input at all.
  std::FILE* screen = std::tmpfile();
  std::FILE* notices = std::tmpfile();
  // A null input stands for a place where nobody can type. The notice then says so, where above it
  // said that no answer came.
  TerminalBackend nobody(nullptr, screen, notices);
  platform::ui::SetBackend(&nobody);
  CSignInDlg again;
  EXPECT_EQ(again.DoModal(), IDCANCEL);
  EXPECT_EQ(Slurp(notices), "Sign in: nobody can answer here; the dialog was cancelled\n");
  // With nobody to ask, each box gives the answer that agrees to nothing: No, then Cancel. A box
  // with only OK has no other answer to give.
  EXPECT_EQ(::MessageBoxA(nullptr, "Delete everything?", "Question", MB_YESNO), IDNO);
  EXPECT_EQ(::MessageBoxA(nullptr, "Go on?", "Question", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(::MessageBoxA(nullptr, "Done.", "Note", MB_OK), IDOK);
  // The backend lives on this test's stack and writes to the two files closed next, so it has to
  // stop being the global one first.
  platform::ui::SetBackend(&ui());
  std::fclose(screen);
  std::fclose(notices);
}

// The labels come after all the fields in the list, so the order of the items cannot tell which
// label belongs where; the position has to. "Login" spans 10 to 80 across, left of the field at
// 86, and lies at the same height. The input ends at the question for field 1, so the dialog is
// cancelled.
TEST_F(TerminalTest, AFieldIsNamedByTheLabelOnItsLeftWhereTheTemplateListsLabelsLast) {
  using namespace platform::ui;
  DialogTemplate t;
  t.id = kSignIn;
  t.caption = "Validation";
  t.cx = 200;
  t.cy = 60;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t.items = {
      EditText(kName, 86, 10, 100, 14, ES_AUTOHSCROLL),
      EditText(kPassword, 86, 30, 100, 14, ES_PASSWORD | ES_AUTOHSCROLL),
      DefPushButton("Submit", IDOK, 46, 44, 50, 14),
      PushButton("Cancel", IDCANCEL, 110, 44, 50, 14),
      RText("Login", IDC_STATIC, 10, 13, 70, 8),
      RText("Password", IDC_STATIC, 10, 33, 70, 8),
  };
  // This replaces the sign-in template under the same id, so CPlainDialog shows these items.
  RegisterDialogTemplate(t);
  Terminal terminal("2\nx\n1\n");
  CPlainDialog dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  const std::string screen = terminal.Screen();
  EXPECT_TRUE(Has(screen, "\"Password\": type the password")) << screen;
  EXPECT_TRUE(Has(screen, "\"Login\": type the new text")) << screen;
  EXPECT_TRUE(Has(screen, "|               Login >1[")) << screen;
}

// A login whose name is preset and read-only until "Change login" is
// ticked, with a button that is disabled until then: the numbers of the
// others stay where they were either way.
constexpr int kPresetLogin = 9102;

void RegisterPresetLogin() {
  using namespace platform::ui;
  DialogTemplate t;
  t.id = kPresetLogin;
  t.caption = "Validation";
  t.cx = 228;
  t.cy = 100;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t.items = {
      EditText(kName, 92, 20, 118, 14, ES_AUTOHSCROLL),
      EditText(kPassword, 92, 40, 118, 14, ES_PASSWORD | ES_AUTOHSCROLL),
      AutoCheckBox("Change login", kRemember, 92, 58, 100, 10),
      DefPushButton("Submit", IDOK, 20, 80, 50, 14),
      PushButton("Cancel", IDCANCEL, 90, 80, 50, 14),
      PushButton("Forget", kHelp, 160, 80, 50, 14, WS_DISABLED),
      RText("Morvidex Login", IDC_STATIC, 16, 23, 70, 8),
      RText("Morvidex Password", IDC_STATIC, 16, 43, 70, 8),
  };
  RegisterDialogTemplate(t);
}

// The dialog changes what its controls can do while it is open: the check box makes the name
// editable and enables the last button, or takes both back.
class CPresetLoginDlg : public CDialogImpl<CPresetLoginDlg> {
 public:
  enum { IDD = kPresetLogin };
  BEGIN_MSG_MAP(CPresetLoginDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(kRemember, OnChangeLogin)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    SetDlgItemText(kName, "alice");
    SendDlgItemMessage(kName, EM_SETREADONLY, TRUE);
    return TRUE;
  }
  LRESULT OnChangeLogin(WORD, WORD, HWND, BOOL&) {
    // An automatic check box changes its mark before it sends its command, so this already reads
    // the new state: the first tick gives true.
    const bool change = IsDlgButtonChecked(kRemember) == BST_CHECKED;
    SendDlgItemMessage(kName, EM_SETREADONLY, change ? FALSE : TRUE);
    GetDlgItem(kHelp).EnableWindow(change ? TRUE : FALSE);
    return 0;
  }
  LRESULT OnOK(WORD, WORD, HWND, BOOL&) {
    char text[64] = {};
    GetDlgItemText(kName, text, sizeof text);
    name = text;
    GetDlgItemText(kPassword, text, sizeof text);
    password = text;
    EndDialog(IDOK);
    return 0;
  }
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
  }

  std::string name;
  std::string password;
};

TEST_F(TerminalTest, ControlsKeepTheirNumbersWhateverTheirState) {
  RegisterPresetLogin();
  Terminal terminal("1 bob\n6\nclear 1\n2 s3cr3t\n3\n1 bob\n6\nsubmit\n");
  CPresetLoginDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.name, "bob");
  EXPECT_EQ(dlg.password, "s3cr3t");

  const auto drawings = terminal.Drawings();
  const auto below = terminal.Below();
  ASSERT_EQ(drawings.size(), 8u) << terminal.Screen();
  // Read-only and disabled: marked, and numbered all the same; the focus
  // is not marked on a field that cannot take input. A blank stays between
  // a label and the focus mark.
  const std::string& first = drawings[0];
  EXPECT_TRUE(Has(first, "Morvidex Login  -{alice           ")) << first;
  EXPECT_TRUE(Has(first, "Morvidex Password  2[_____")) << first;
  EXPECT_TRUE(Has(first, "3[ ] Change login")) << first;
  EXPECT_TRUE(Has(first, "4<<Submit>>")) << first;
  EXPECT_TRUE(Has(first, "5<Cancel>")) << first;
  EXPECT_TRUE(Has(first, "-<Forget>")) << first;
  EXPECT_TRUE(Has(below[1], "\"Morvidex Login\" is read-only.")) << below[1];
  EXPECT_TRUE(Has(below[2], "\"Forget\" is not available now.")) << below[2];
  EXPECT_TRUE(Has(below[3], "\"Morvidex Login\" is read-only.")) << below[3];
  EXPECT_TRUE(Has(drawings[4], "Morvidex Password >2[******__")) << drawings[4];

  // Ticked: the same numbers, now usable.
  const std::string& ticked = drawings[5];
  EXPECT_TRUE(Has(ticked, "Morvidex Login  1[alice___")) << ticked;
  EXPECT_TRUE(Has(ticked, ">3[x] Change login")) << ticked;
  EXPECT_TRUE(Has(ticked, "4<<Submit>>")) << ticked;
  EXPECT_TRUE(Has(ticked, "6<Forget>")) << ticked;
  EXPECT_TRUE(Has(drawings[6], ">1[bob___")) << drawings[6];
  EXPECT_EQ(Trim(below[6].substr(0, below[6].find("(number:"))), "") << below[6];
  EXPECT_EQ(Trim(below[7].substr(0, below[7].find("(number:"))), "") << below[7];
}

// The far end of a pseudo-terminal, where a person types.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    // O_NOCTTY here and below keeps the pair from becoming the controlling terminal of the test
    // process, where its control keys and hang-ups could reach the whole run.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // On any failure `near_` stays null, and the test stops at its check of Input() with a clear
    // message.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    const int fd = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
    if (fd >= 0) near_ = fdopen(fd, "r");
  }
  ~PseudoTerminal() {
    if (master_ >= 0) close(master_);
  }
  // The terminal's side for the program to read; the caller closes it.
  std::FILE* Input() const { return near_; }
  // Types the lines, then Ctrl-D so that the input ends after them.
  void Type(const std::string& lines) {
    // Ctrl-D ends the input only at the start of a line; elsewhere it just hands over what was
    // typed so far. The text passed in must therefore end with a line end.
    const std::string all = lines + "\x04";
    ASSERT_EQ(write(master_, all.data(), all.size()), static_cast<ssize_t>(all.size()));
  }

 private:
  int master_ = -1;
  std::FILE* near_ = nullptr;
};

// At a terminal the line has already been echoed when the program reads it, so a password after
// its number is refused, and "ok" then ends the dialog with an empty one. A pipe echoes nothing,
// so the same bytes are taken there.
TEST_F(TerminalTest, APasswordAfterItsNumberIsRefusedAtATerminalAndTakenFromAPipe) {
  constexpr char kTyped[] = "2 s3cr3t\nok\n";
  {
    // Declared before the Terminal so that it is destroyed after it: the program's side is closed
    // first and the far end last.
    PseudoTerminal pty;
    ASSERT_NE(pty.Input(), nullptr) << "no pseudo-terminal";
    ASSERT_TRUE(isatty(fileno(pty.Input())));
    pty.Type(kTyped);
    Terminal terminal(pty.Input());
    CSignInDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.password, "");
    const auto below = terminal.Below();
    ASSERT_EQ(below.size(), 2u) << terminal.Screen();
    EXPECT_TRUE(Has(below[1], "\"Password\" was left as it was: type 2 alone to enter a password without showing it."))
        << below[1];
    EXPECT_FALSE(Has(terminal.Screen(), "s3cr3t"));
  }
  {
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe(ends), 0);
    // The size less one leaves out the null at the end of the literal, which is no part of the
    // typing.
    ASSERT_EQ(write(ends[1], kTyped, sizeof kTyped - 1), static_cast<ssize_t>(sizeof kTyped - 1));
    // While a writing end stays open, a reader that has used up the lines waits for more instead
    // of seeing the end of input.
    close(ends[1]);
    Terminal terminal(fdopen(ends[0], "r"));
    CSignInDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.password, "s3cr3t");
    EXPECT_FALSE(Has(terminal.Screen(), "s3cr3t"));
    EXPECT_EQ(terminal.Notices(), "");
  }
}

// In a child process: the sign-in dialog at the process's own terminal.
// How it ended, and whether the signal handlers were left as they were
// found, is the exit code.
enum : int { kTookThePassword = 10, kCancelled = 11, kEndedOtherwise = 12, kHandlersLeftBehind = 13 };
// The same signals are set to their defaults before the dialog and examined after it, so a signal
// added here is covered by both loops.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

int SignInAtThisTerminal() {
  // Ended by SIGQUIT without a core file.
  prctl(PR_SET_DUMPABLE, 0);
  // A child inherits ignored signals from the process that started it, and an ignored one would
  // not end it. Starting from SIG_DFL also gives the check below a known value to compare with.
  for (int s : kEndingSignals) std::signal(s, SIG_DFL);
  TerminalBackend backend(stdin, stdout, stderr);
  platform::ui::SetBackend(&backend);
  CSignInDlg dlg;
  const INT_PTR result = dlg.DoModal();
  for (int s : kEndingSignals) {
    struct sigaction now {};
    // With a null second argument sigaction only reports the present handler and changes nothing.
    if (sigaction(s, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return kHandlersLeftBehind;
  }
  if (result == IDOK && dlg.password == "s3cr3t") return kTookThePassword;
  return result == IDCANCEL ? kCancelled : kEndedOtherwise;
}

// Reads what the child shows until `wanted` has appeared; false when the
// child ends (or shows nothing for a long while) first.
bool ReadUntil(int master, const std::string& wanted, std::string& seen) {
  char buffer[4096];
  // The whole of `seen` is searched each time, not just the latest piece, because the wanted text
  // may arrive split over two reads. What was read stays in `seen` for the caller, whether the
  // text was found or not.
  while (seen.find(wanted) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    // A guard against waiting for ever on a child that hangs, not a time
    // anything depends on.
    if (poll(&p, 1, 30000) <= 0) return false;
    const ssize_t n = read(master, buffer, sizeof buffer);
    // On Linux reading the master side fails once the child has closed the terminal, so an error
    // here is the ordinary sign that the child has ended.
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

TEST_F(TerminalTest, EchoComesBackHoweverThePasswordReadEnds) {
  struct Case {
    const char* what;
    std::string typed;  // at the password prompt
    int sent;           // a signal sent to the child then, or 0
    int endedBy;        // the signal that ended the child, or 0
    int exitCode;       // else its exit code
  } cases[] = {
      {"Ctrl-C", "s3\x03", 0, SIGINT, 0},
      {"Ctrl-\\", "s3\x1c", 0, SIGQUIT, 0},
      {"terminated", "s3", SIGTERM, SIGTERM, 0},
      {"hung up", "s3", SIGHUP, SIGHUP, 0},
      {"the password typed", "s3cr3t\nok\n", 0, 0, kTookThePassword},
      {"the input ended", "\x04", 0, 0, kCancelled},
  };
  for (const auto& c : cases) {
    // The child gets a copy of whatever is still buffered in the streams; flushing first keeps
    // that text from being written twice.
    std::fflush(nullptr);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0) << "no pseudo-terminal";
    // _exit leaves without running the exit handlers and static destructors copied from the test
    // process, so the child cannot carry on as a second test run.
    if (pid == 0) _exit(SignInAtThisTerminal());

    auto type = [&](const std::string& keys) {
      ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    };
    type("2\n");
    std::string seen;
    // The prompt comes once echo is off.
    const bool asked = ReadUntil(master, "an empty line keeps it\r\n  > ", seen);
    EXPECT_TRUE(asked) << c.what << "\n" << seen;
    termios settings{};
    if (asked) {
      // The settings belong to the pair and can be read from the master side, which lets the
      // parent see the echo flag while the child is waiting.
      ASSERT_EQ(tcgetattr(master, &settings), 0);
      EXPECT_EQ(settings.c_lflag & ECHO, 0u) << c.what << ": echo is off while the password is typed";
      type(c.typed);
      if (c.sent != 0) kill(pid, c.sent);
      // This text never comes. The call reads on until the child has ended, so that the child
      // cannot get stuck on a full terminal and `seen` holds all that it showed.
      ReadUntil(master, "the child has ended", seen);
    } else {
      // A child that never asked may wait for ever, and waitpid below would then wait with it.
      kill(pid, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.endedBy != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endedBy) << c.what << ": status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << c.what << ": status " << status;
    }
    // The master is still open, so the settings can be read after the child's death, and they are
    // as the child left them. For the signal cases this is the only way to see that echo was put
    // back before the process ended.
    ASSERT_EQ(tcgetattr(master, &settings), 0);
    EXPECT_NE(settings.c_lflag & ECHO, 0u) << c.what << ": echo is back";
    // Looking for the first two characters covers both the cases that type only "s3" and the one
    // that types the whole password.
    EXPECT_EQ(seen.find("s3"), std::string::npos) << c.what << ": the password was shown\n" << seen;
    close(master);
  }
}

// --- menus ---

HWND OwnerWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TerminalMenuOwner";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "TerminalMenuOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                         nullptr, nullptr, nullptr);
}

// Only items that can be chosen are counted in a menu: Recall is 1, the greyed Record and the
// separator get no number, and More is 2. This differs from dialogs, where a disabled control
// keeps its number. The submenu belongs to the menu it is added to, and destroying that one
// destroys both.
HMENU SampleMenu() {
  HMENU more = CreatePopupMenu();
  AppendMenuA(more, MF_STRING, 201, "&Settings...");
  AppendMenuA(more, MF_STRING | MF_CHECKED, 202, "Show &toolbar");
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 101, "&Recall\tCtrl+1");
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 102, "Re&cord");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(more), "&More");
  return menu;
}

TEST_F(TerminalTest, MenusAreNumberedListsWithSubmenus) {
  struct Case {
    const char* typed;
    int chosen;
  } cases[] = {
      {"1\n", 101},
      {"3\n1\n", 201},
      {"3\nb\n1\n", 101},
      {"\n", 0},
      {"0\n", 0},
      {"Record\n7\n3\n2\n", 202},
      {"3\n", 0},  // the end of input closes it
  };
  HWND owner = OwnerWindow();
  for (const auto& c : cases) {
    Terminal terminal(c.typed);
    HMENU menu = SampleMenu();
    EXPECT_EQ(static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr)), c.chosen) << c.typed;
    DestroyMenu(menu);
    const std::string screen = terminal.Screen();
    EXPECT_TRUE(Has(screen, "+-- Menu --\n|  1   Recall  Ctrl+1\n|  2   Record  (not available)\n|     ----------\n"
                            "|  3   More  >\n+ number (0 or empty: close) > "))
        << screen;
    if (std::string(c.typed).rfind("Record", 0) == 0) {
      EXPECT_TRUE(Has(screen, "\"Record\" is not available.")) << screen;
      EXPECT_TRUE(Has(screen, "Type the number of an item, or 0 to close the menu.")) << screen;
      EXPECT_TRUE(Has(screen, "+-- More --\n|  1   Settings...\n|  2 * Show toolbar\n+ number (0 or empty: close, b: back)"))
          << screen;
    }
    if (std::string(c.typed) == "3\n") {
      EXPECT_EQ(terminal.Notices(), "menu: no answer; closed without a choice\n");
    }
  }
}

// A number means one item whatever the state: greyed, the item keeps it
// and is refused with one line.
// A box's long line breaks between words at the terminal's edge, each part
// behind the frame, and the program's own line breaks stay where they are.
TEST_F(TerminalTest, ABoxTextBreaksBetweenWordsAtTheTerminalsEdge) {
  for (const int columns : {80, 40}) {
    Terminal terminal("y\n");
    terminal.Backend().SetColumns(columns);
    EXPECT_EQ(::MessageBoxA(nullptr,
                            "Morvidex has found no users in its database. Would you register one valid user now ?\n"
                            "Second line.",
                            "Morvidex Question...", MB_YESNO | MB_ICONQUESTION),
              IDYES);
    std::istringstream screen(terminal.Screen());
    std::string said;
    for (std::string line; std::getline(screen, line);) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << line;
      if (line.rfind("| ", 0) == 0) said += (said.empty() ? "" : " ") + line.substr(2);
    }
    EXPECT_EQ(said,
              "Morvidex has found no users in its database. Would you register one valid user now ? Second line.");
  }
}

TEST_F(TerminalTest, AMenuItemKeepsItsNumberWhenGreyed) {
  HWND owner = OwnerWindow();
  for (const bool greyed : {false, true}) {
    Terminal terminal("2\n");
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 101, "Logout ...");
    AppendMenuA(menu, MF_STRING | (greyed ? MF_GRAYED : 0), 102, "Record");
    AppendMenuA(menu, MF_STRING, 103, "Global Options...");
    const int chosen = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
    DestroyMenu(menu);
    const std::string screen = terminal.Screen();
    EXPECT_TRUE(Has(screen, "|  3   Global Options...\n")) << screen;
    EXPECT_EQ(chosen, greyed ? 0 : 102) << screen;
    EXPECT_EQ(Has(screen, "|  2   Record  (not available)\n"), greyed) << screen;
    EXPECT_EQ(Has(screen, "\"Record\" is not available."), greyed) << screen;
  }
}

// The parts of a time on one line, joined by ":", named by the format
// label after them rather than by whichever label is nearest.
TEST_F(TerminalTest, APartOfAValueIsNamedByItsFormat) {
  using namespace platform::ui;
  DialogTemplate t;
  t.id = kSignIn;
  t.caption = "Timeout";
  t.cx = 260;
  t.cy = 60;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t.items = {
      LText("Set logon session timeout", IDC_STATIC, 16, 12, 100, 8),
      EditText(kName, 120, 10, 22, 14, ES_NUMBER),
      CText(":", IDC_STATIC, 144, 12, 8, 8),
      LText("(hh:mm format)", IDC_STATIC, 184, 12, 60, 8),
      EditText(kPassword, 154, 10, 22, 14, ES_NUMBER),
      DefPushButton("OK", IDOK, 100, 40, 50, 14),
  };
  RegisterDialogTemplate(t);
  Terminal terminal("1 x1\n2 y2\n");
  CPlainDialog dlg;
  dlg.DoModal();
  const auto below = terminal.Below();
  ASSERT_GE(below.size(), 3u) << terminal.Screen();
  EXPECT_TRUE(Has(below[1], "Only digits can be typed into \"Hours\"")) << below[1];
  EXPECT_TRUE(Has(below[2], "Only digits can be typed into \"Minutes\"")) << below[2];
}

// --- file dialogs ---

constexpr char kFilter[] = "Morvidex File (*.mqv)\0*.mqv\0All Files(*.*)\0*.*\0";

// The record keeps the pointers it is given, so the buffer and the texts have to live until the
// dialog call has returned.
OPENFILENAMEA FileRecord(char* buffer, DWORD size, const char* title, DWORD flags, const char* defExt,
                         const char* dir) {
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  // The filter is a row of name and pattern pairs, each ending in a null, and an empty string ends
  // the row. The null that closes the literal supplies that last one.
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = size;
  ofn.lpstrTitle = title;
  ofn.Flags = flags;
  ofn.lpstrDefExt = defExt;
  ofn.lpstrInitialDir = dir;
  // An empty buffer means that no name is proposed. It also clears the result of the call before,
  // since the tests use one buffer several times.
  buffer[0] = '\0';
  return ofn;
}

// "~" stands for the home folder, here the root of the sandbox, and "out" gets the default
// extension, which gives out.mqv. An empty line and the end of input both return FALSE with an
// extended error of 0, which means cancelled and not failed; only the end of input is noted.
TEST_F(TerminalTest, AFileDialogAsksForAPath) {
  char file[360];
  {
    Terminal terminal("~/out\n");
    OPENFILENAMEA ofn = FileRecord(file, sizeof file, "Export to file ...", OFN_OVERWRITEPROMPT, "mqv", nullptr);
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(std::string(file), sandbox().Root() + "/out.mqv");
    const std::string screen = terminal.Screen();
    EXPECT_TRUE(Has(screen, "+-- Export to file ... --\n| Choose where to save.\n| Folder: ")) << screen;
    EXPECT_TRUE(Has(screen, "| Type: 1 Morvidex File (*.mqv)\n|       2 All Files(*.*)\n"
                            "| A name without an extension gets .mqv\n"
                            "+ path (ls: list the folder, type <n>, empty: cancel) > "))
        << screen;
  }
  {
    Terminal terminal("\n");
    OPENFILENAMEA ofn = FileRecord(file, sizeof file, "Export to file ...", 0, "mqv", nullptr);
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(terminal.Notices(), "");
  }
  {
    Terminal terminal("");
    OPENFILENAMEA ofn = FileRecord(file, sizeof file, "Export to file ...", 0, "mqv", nullptr);
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(terminal.Notices(), "Export to file ...: no answer; cancelled\n");
  }
}

// The missing file is refused in a box, and the empty line answers that box; it does not cancel
// the dialog. "a.mqv" is then taken from the folder that was opened, not from the one the dialog
// started in. The type chosen by "type 2" comes back in nFilterIndex.
TEST_F(TerminalTest, AFileDialogListsTheFolderAndAsksAgainWhereThePlatformRefuses) {
  testing_support::WriteFileBytes(sandbox().DataFile("a.mqv"), "x");
  testing_support::WriteFileBytes(sandbox().DataFile("b.txt"), "x");
  std::filesystem::create_directories(sandbox().DataFile("sub"));
  char file[360];
  // ls with the first type, then all files; a folder opens it; a missing
  // file is refused with a box and asked again.
  Terminal terminal("ls\ntype 2\nls\n" + sandbox().DataDir() + "\nmissing.mqv\n\na.mqv\n");
  OPENFILENAMEA ofn = FileRecord(file, sizeof file, "Select a Morvidex file ...",
                                 OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, nullptr, sandbox().Root().c_str());
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(file), sandbox().DataFile("a.mqv"));
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  const std::string screen = terminal.Screen();
  EXPECT_TRUE(Has(screen, "> |   data/\n|   registry/\n+ path")) << screen;
  EXPECT_TRUE(Has(screen, "|   sub/\n|   a.mqv\n|   b.txt\n")) << screen;
  EXPECT_TRUE(Has(screen, "| " + sandbox().DataFile("missing.mqv") + "\n| File not found.")) << screen;
}

// "a" becomes a.mqv, which exists, so the question comes and "n" leads back to the path. "b"
// becomes b.mqv, which does not exist, and is taken without a question.
TEST_F(TerminalTest, ReplacingAFileIsAskedInTheTerminal) {
  testing_support::WriteFileBytes(sandbox().DataFile("a.mqv"), "x");
  char file[360];
  Terminal terminal(sandbox().DataFile("a") + "\nn\n" + sandbox().DataFile("b") + "\n");
  OPENFILENAMEA ofn = FileRecord(file, sizeof file, "Export to file ...", OFN_OVERWRITEPROMPT, "mqv", nullptr);
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(std::string(file), sandbox().DataFile("b.mqv"));
  EXPECT_TRUE(Has(terminal.Screen(), "+-- Confirm Save As (warning) --\n| " + sandbox().DataFile("a.mqv") +
                                         " already exists.\n| Do you want to replace it?\n+ [Y]es  [N]o > "))
      << terminal.Screen();
}

// --- long lines ---

TEST_F(TerminalTest, ALineTooLongIsRefusedWholeAndAskedAgain) {
  // The number in the message below is written out, so the two have to be changed together.
  constexpr std::size_t kMost = TerminalBackend::kLongestLine;
  const std::string refused = "That line was longer than 4096 bytes, so none of it was taken. Please type it again.";
  // "1 " and "2 " put what follows into the name or the password field.
  const std::string fits = "2 " + std::string(kMost - 2, 'p');
  // Two characters for the field and the blank, then 4095 more, make 4097 bytes: one past the
  // limit. `fits` comes to exactly 4096, and a CR before the line end does not count towards it.
  const std::string over = "2 " + std::string(kMost - 1, 'p');
  struct Case {
    const char* what;
    std::string typed;
    int result;
    std::size_t passwordLength;
    int refusals;
  } cases[] = {
      {"at the limit", fits + "\nok\n", IDOK, kMost - 2, 0},
      {"at the limit with CR LF", fits + "\r\nok\n", IDOK, kMost - 2, 0},
      {"one byte over", over + "\nok\n", IDOK, 0, 1},
      {"far over, then a short one", "1 " + std::string(100000, 'n') + "\n2 short\nok\n", IDOK, 5, 1},
      {"over while asked for the password", "2\n" + std::string(kMost + 1, 'p') + "\nshort\nok\n", IDOK, 5, 1},
      {"over at the end of input", over, IDCANCEL, 0, 1},
  };
  for (const auto& c : cases) {
    Terminal terminal(c.typed);
    CSignInDlg dlg;
    EXPECT_EQ(dlg.DoModal(), c.result) << c.what;
    // The line of 100002 bytes is for the name field. An empty name shows that no part of it was
    // used, and the single refusal shows that the rest was not read as further lines.
    EXPECT_EQ(dlg.name, "") << c.what;
    EXPECT_EQ(dlg.password.size(), c.passwordLength) << c.what;
    const std::string screen = terminal.Screen();
    int refusals = 0;
    for (std::size_t at = 0; (at = screen.find(refused, at)) != std::string::npos; at += refused.size()) ++refusals;
    EXPECT_EQ(refusals, c.refusals) << c.what;
  }
  // A box and a menu ask again in the same way.
  {
    // The refused line starts with "n", so the box would give No if it used even the beginning.
    // The answer Yes comes from the next line. The zeros for the menu below work in the same way,
    // as a 0 would close it.
    Terminal terminal(std::string(kMost + 1, 'n') + "\ny\n");
    EXPECT_EQ(::MessageBoxA(nullptr, "Go on?", "Question", MB_YESNO), IDYES);
    EXPECT_TRUE(Has(terminal.Screen(), "+ [Y]es  [N]o > \n  " + refused + "\n+ [Y]es  [N]o > ")) << terminal.Screen();
  }
  {
    HWND owner = OwnerWindow();
    Terminal terminal(std::string(kMost + 1, '0') + "\n1\n");
    HMENU menu = SampleMenu();
    EXPECT_EQ(static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr)), 101);
    DestroyMenu(menu);
    EXPECT_TRUE(Has(terminal.Screen(), "close) > \n  " + refused + "\n+ number (0 or empty: close) > "))
        << terminal.Screen();
  }
}

// --- texts from outside ---

// A text as a page or a file might hand it over: a command that would set
// the terminal's title, a bell, a byte that is no UTF-8, a C1 control, a tab
// and a line break, then letters that are fine.
const std::string kHostile = "a\x1b]0;pwned\x07" "b\x9b\xc2\x9b\tc\nd \xc3\xa9\xe4\xb8\xad";
// The same as the terminal shows it on one line.
const std::string kShown = R"(a\x1b]0;pwned\x07b\x9b\u009b\tc\nd )" "\xc3\xa9\xe4\xb8\xad";

// Where the screen holds something a terminal would act on, other than the
// line ends it is drawn with: a description of the first such byte, else "".
std::string RawControlIn(const std::string& screen) {
  // Goes through the text one character at a time: one byte for plain ASCII, two to four for a
  // UTF-8 sequence.
  for (std::size_t i = 0; i < screen.size();) {
    const unsigned char c = static_cast<unsigned char>(screen[i]);
    // Prepared before it is known whether it is needed, so each message can show up to 20 bytes
    // before the place and some after it.
    const std::string at = " at " + std::to_string(i) + ": ..." + screen.substr(i > 20 ? i - 20 : 0, 40);
    if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return "control " + std::to_string(c) + at;
    // The first byte tells the length: 0xE4 starts three bytes, 0xC3 two. Bytes below 0xC2 give 0,
    // since they either only continue a sequence or would start an overlong one. A lone 0x9B is
    // caught here as not UTF-8.
    const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > screen.size()) return "not UTF-8" + at;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(screen[i + k]) & 0xC0) != 0x80) return "not UTF-8" + at;
    }
    // The characters U+0080 to U+009F are valid UTF-8, written as C2 80 to C2 9F, yet a terminal
    // may act on them as controls. From C2 A0 on they are ordinary characters.
    if (c == 0xC2 && static_cast<unsigned char>(screen[i + 1]) < 0xA0) return "C1 control" + at;
    i += n;
  }
  return "";
}

// Every text of the sign-in dialog set from outside.
class CHostileDlg : public CDialogImpl<CHostileDlg> {
 public:
  enum { IDD = kSignIn };
  BEGIN_MSG_MAP(CHostileDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_RANGE_HANDLER(IDOK, IDCANCEL, OnButton)
  END_MSG_MAP()
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    SetWindowText(kHostile.c_str());
    for (int id : {static_cast<int>(kName), static_cast<int>(kRemember), static_cast<int>(kHelp)}) {
      SetDlgItemText(id, kHostile.c_str());
    }
    SendDlgItemMessage(kFruit, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kHostile.c_str()));
    SendDlgItemMessage(kColour, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kHostile.c_str()));
    SendDlgItemMessage(kColour, CB_SETCURSEL, 0);
    // The label before the name field.
    ::SetWindowTextA(::GetWindow(m_hWnd, GW_CHILD), kHostile.c_str());
    return TRUE;
  }
  LRESULT OnButton(WORD, WORD id, HWND, BOOL&) {
    EndDialog(id);
    return 0;
  }
};

TEST_F(TerminalTest, TextsFromOutsideAreShownWithEscapesWherever) {
  struct Case {
    const char* where;
    std::string typed;
    std::function<void()> show;
    std::vector<std::string> seen;  // on the screen
    std::string noticed;            // on the notice stream
  };
  HWND owner = OwnerWindow();
  std::filesystem::create_directories(sandbox().DataFile("hostile"));
  testing_support::WriteFileBytes(sandbox().DataFile("hostile/" + kHostile.substr(0, 15) + ".mqv"), "x");
  const std::string folder = sandbox().DataFile("hostile");
  char file[360];
  const Case cases[] = {
      // A box's text is laid out by the program: its tab goes on to the
      // next tab stop of what is shown.
      {"box text, kept in lines", "o\n", [] { ::MessageBoxA(nullptr, kHostile.c_str(), "Note", MB_OK); },
       {"| " R"(a\x1b]0;pwned\x07b\x9b\u009b    c)" "\n| d \xc3\xa9\xe4\xb8\xad\n"}, ""},
      {"box caption", "o\n", [] { ::MessageBoxA(nullptr, "Text", kHostile.c_str(), MB_OK); },
       {"+-- " + kShown + " --\n"}, ""},
      {"box without an answer", "", [] { ::MessageBoxA(nullptr, kHostile.c_str(), kHostile.c_str(), MB_OK); },
       {}, kShown + ": " R"(a\x1b]0;pwned\x07b\x9b\u009b\tc d )" "\xc3\xa9\xe4\xb8\xad [no answer; taken as OK]\n"},
      {"dialog: caption, list item, typed line", "5\n\nfly\x1b[A\nesc\n",
       [] {
         CHostileDlg dlg;
         dlg.DoModal();
       },
       {"+- " + kShown + " -", "Items of \"Fruit\":\n      1 " + kShown + "\n",
        "|" R"( 1 a\x1b]0;p)", "I did not understand \"fly\\x1b[A\"."},
       ""},
      {"dialog nobody answers", "",
       [] {
         CHostileDlg dlg;
         dlg.DoModal();
       },
       {}, kShown + ": no answer; the dialog was cancelled\n"},
      {"menu item", "\n",
       [owner] {
         HMENU menu = CreatePopupMenu();
         AppendMenuA(menu, MF_STRING, 101, kHostile.c_str());
         TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr);
         DestroyMenu(menu);
       },
       // The tab of a menu item is the program's: the shortcut after it.
       {"|  1   " R"(a\x1b]0;pwned\x07b\x9b\u009b  c\nd )" "\xc3\xa9\xe4\xb8\xad\n"}, ""},
      {"file dialog: title, folder and its files", "ls\n\n",
       [&] {
         OPENFILENAMEA ofn = FileRecord(file, sizeof file, kHostile.c_str(), 0, nullptr, folder.c_str());
         GetOpenFileNameA(&ofn);
       },
       {"+-- " + kShown + " --\n", "|   " R"(a\x1b]0;pwned\x07b\x9b\u009b.mqv)" "\n"}, ""},
  };
  for (const auto& c : cases) {
    Terminal terminal(c.typed);
    c.show();
    const std::string screen = terminal.Screen();
    const std::string notices = terminal.Notices();
    EXPECT_EQ(RawControlIn(screen), "") << c.where << "\n" << screen;
    EXPECT_EQ(RawControlIn(notices), "") << c.where << "\n" << notices;
    for (const auto& seen : c.seen) EXPECT_TRUE(Has(screen, seen)) << c.where << ": " << seen << "\n" << screen;
    EXPECT_EQ(notices, c.noticed) << c.where;
  }
}

}  // namespace
