// Modal runs of template dialogs: creation parameter, EndDialog, nesting,
// focus, the dialog keys, disabled controls and unscripted dialogs.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/backends/scripted_backend.h"
#include "platform/ui/tests/sample_dialog.h"
#include "testing/test_environment.h"

namespace {

using namespace sample;
using platform::ui::DialogScript;

// Registers the sample templates before each test. A test queues its script on ui() first, because
// DoModal returns only when the dialog has ended and the script plays while it runs.
class DialogTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    RegisterTemplates();
  }
  static int FocusId() { return GetFocus() != nullptr ? GetDlgCtrlID(GetFocus()) : 0; }
  // Gives log.size() for a missing entry, so comparing the index with the size tells whether the
  // entry was logged.
  static std::size_t IndexOf(const std::vector<std::string>& log, const std::string& entry) {
    return static_cast<std::size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
  }
};

TEST_F(DialogTest, ModalRunPassesTheCreationParameterAndReturnsTheEndDialogValue) {
  ui().OnDialog(kDialog).Type(kName, "alice").Click(IDOK);
  CSampleDlg dlg;
  EXPECT_EQ(dlg.DoModal(nullptr, 77), IDOK);
  EXPECT_EQ(dlg.initParam, 77);
  EXPECT_EQ(dlg.name, "alice");
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  ASSERT_EQ(ui().Dialogs().size(), 1u);
  const auto& record = ui().Dialogs()[0];
  EXPECT_EQ(record.caption, "Sample");
  EXPECT_EQ(record.result, IDOK);
  // The record holds two snapshots: the name is still empty when the dialog is shown and holds the
  // typed text when it ends.
  EXPECT_EQ(record.shown.Find(kName)->text, "");
  EXPECT_EQ(record.ended.Find(kName)->text, "alice");
}

// EndDialog does not leave the handler, so the second call still runs and its 6 replaces the 5.
TEST_F(DialogTest, TheLastEndDialogOfAHandlerWins) {
  ui().OnDialog(kDialog).Click(kApply);
  CSampleDlg dlg;
  dlg.onApply = [](CSampleDlg& d) {
    d.EndDialog(5);
    d.EndDialog(6);
  };
  EXPECT_EQ(dlg.DoModal(), 6);
}

TEST_F(DialogTest, EndDialogInsideInitDialogEndsWithoutShowingTheDialog) {
  // No script is queued, as the dialog ends before the backend gets to see it; the empty record
  // list below confirms that.
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    d.EndDialog(4);
    return LRESULT{TRUE};
  };
  EXPECT_EQ(dlg.DoModal(), 4);
  EXPECT_TRUE(ui().Dialogs().empty());
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(DialogTest, InitDialogResultDecidesTheFocus) {
  struct Case {
    bool returnTrue;
    int focusByHandler;
    // TRUE from WM_INITDIALOG lets the dialog put the focus on the first tab stop, even over the
    // handler's own SetFocus (third row: kSecret was set, kName has it). FALSE keeps what the
    // handler chose (second row).
    int expectedFocus;
  } cases[] = {{true, 0, kName}, {false, kSecret, kSecret}, {true, kSecret, kName}};
  for (const auto& c : cases) {
    // One script per pass; Esc is there to end the run, while the focus is read from the snapshot
    // taken when the dialog was shown.
    ui().OnDialog(kDialog).PressEsc();
    CSampleDlg dlg;
    dlg.onInit = [&](CSampleDlg& d) {
      if (c.focusByHandler != 0) ::SetFocus(d.GetDlgItem(c.focusByHandler));
      return LRESULT{c.returnTrue ? TRUE : FALSE};
    };
    dlg.DoModal();
    EXPECT_EQ(dlg.firstTabStopId, kName);
    EXPECT_EQ(ui().Dialogs().back().shown.focusId, c.expectedFocus) << c.returnTrue << " " << c.focusByHandler;
  }
}

TEST_F(DialogTest, NestedModalRunsDisableTheOwnerAndGiveTheFocusBack) {
  HWND outerWindow = nullptr;
  int nestedResult = 0;
  // Both dialogs use the same template, and their scripts are taken in the order queued: this one
  // drives the outer dialog, the next the inner one. The click on kApply opens the inner dialog
  // inside the handler, so the click on IDOK waits until that run is over.
  ui().OnDialog(kDialog).Click(kApply).Click(IDOK);
  ui().OnDialog(kDialog).Run([&](HWND nested) {
    EXPECT_FALSE(IsWindowEnabled(outerWindow));
    EXPECT_EQ(GetActiveWindow(), nested);
    EXPECT_EQ(GetParent(nested), outerWindow);
  }).Type(kName, "inner").PressEnter();
  CSampleDlg outer;
  outer.onApply = [&](CSampleDlg& d) {
    outerWindow = d.m_hWnd;
    CSampleDlg inner;
    // Returns after the inner dialog has ended, so the checks below see the owner enabled and
    // active again, with the focus back on the button that was clicked.
    nestedResult = static_cast<int>(inner.DoModal(d.m_hWnd));
    EXPECT_EQ(inner.name, "inner");
    EXPECT_TRUE(IsWindowEnabled(d.m_hWnd));
    EXPECT_EQ(GetActiveWindow(), d.m_hWnd);
    EXPECT_EQ(FocusId(), kApply);
  };
  EXPECT_EQ(outer.DoModal(), IDOK);
  EXPECT_EQ(nestedResult, IDOK);
  ASSERT_EQ(ui().Dialogs().size(), 2u);
  EXPECT_EQ(ui().Dialogs()[1].ended.Find(kName)->text, "inner");
}

TEST_F(DialogTest, AClickMovesTheFocusBeforeTheButtonReports) {
  ui().OnDialog(kDialog).Type(kName, "ab").Click(kApply).Click(IDOK);
  CSampleDlg dlg;
  dlg.DoModal();
  const auto& log = dlg.log;
  const std::size_t kill = IndexOf(log, "101:EN_KILLFOCUS");
  const std::size_t click = IndexOf(log, "108:BN_CLICKED");
  ASSERT_LT(kill, log.size());
  // Without this check a click that was never logged would pass the comparison below, because its
  // index would be log.size().
  ASSERT_LT(click, log.size());
  EXPECT_LT(kill, click);
}

// Enter in an edit ends the dialog without moving the focus first; the edit
// hears that it lost the focus while EndDialog runs.
TEST_F(DialogTest, EnterInAnEditRunsTheCommandBeforeTheEditLosesTheFocus) {
  ui().OnDialog(kDialog).Type(kName, "ab").PressEnter();
  CSampleDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  const auto& log = dlg.log;
  // Here the focus entry is the later one, so it is the one that has to be shown to exist; a
  // missing click would fail the next comparison by itself.
  ASSERT_LT(IndexOf(log, "101:EN_KILLFOCUS"), log.size());
  EXPECT_LT(IndexOf(log, "1:BN_CLICKED"), IndexOf(log, "101:EN_KILLFOCUS"));
}

TEST_F(DialogTest, TabWalksTheTabStopsInTemplateOrderSkippingDisabledOnes) {
  std::vector<int> order;
  // Runs as a script step during DoModal and writes to `order` by reference, recording where the
  // focus is after each key.
  auto note = [&](HWND) { order.push_back(FocusId()); };
  DialogScript& script = ui().OnDialog(kDialog);
  script.Run(note);
  for (int i = 0; i < 10; ++i) script.Tab().Run(note);
  script.ShiftTab().Run(note).PressEsc();
  CSampleDlg dlg;
  dlg.DoModal();
  // Twelve entries: the start, ten Tabs and one Shift+Tab. There are ten tab stops, so the tenth
  // Tab wraps round to kName, and Shift+Tab goes back across the end to IDCANCEL. kOff is absent,
  // being disabled.
  const std::vector<int> expected = {kName, kPin,  kSecret, kRemember, kList, kCombo,
                                     kApply, kNote, IDOK,    IDCANCEL,  kName, IDCANCEL};
  EXPECT_EQ(order, expected);
}

TEST_F(DialogTest, EnterPressesTheFocusedPushButtonOrElseTheDefaultOne) {
  // The first Enter presses kApply, whose handler leaves the dialog open; the second comes from an
  // edit, so the default button is pressed and ends the run with IDOK.
  ui().OnDialog(kDialog).Focus(kApply).PressEnter().Focus(kName).PressEnter();
  CSampleDlg dlg;
  int applied = 0;
  dlg.onApply = [&](CSampleDlg&) { ++applied; };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(applied, 1);
}

TEST_F(DialogTest, EnterDoesNothingWhenTheDefaultButtonIsDisabled) {
  // Esc is needed to end the run, since Enter has no effect here; the IDCANCEL result shows that
  // the dialog was still open after Enter.
  ui().OnDialog(kDialog).PressEnter().PressEsc();
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    ::EnableWindow(d.GetDlgItem(IDOK), FALSE);
    return LRESULT{TRUE};
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "1:BN_CLICKED"), 0);
}

// Esc and the close box send IDCANCEL only where the dialog offers a way to
// cancel; otherwise the dialog stays open (and Enter then ends it).
TEST_F(DialogTest, EscAndTheCloseBoxCancelOnlyWhereTheDialogOffersIt) {
  struct Case {
    const char* name;
    int templateId;
    bool closeBox;  // use the close box instead of Esc
    // The commands the dialog should receive, in order; the last one is also the expected result
    // of the run. IDOK alone means that Esc sent nothing and the Enter after it ended the dialog.
    std::vector<int> commands;
  } cases[] = {
      {"system menu and cancel button, Esc", kDialog, false, {IDCANCEL}},
      {"system menu and cancel button, close box", kDialog, true, {IDCANCEL}},
      {"neither, Esc", kPlain, false, {IDOK}},
      {"cancel button only, Esc", kCancelOnly, false, {IDCANCEL}},
      {"system menu only, Esc", kMenuOnly, false, {IDCANCEL}},
      {"system menu only, close box", kMenuOnly, true, {IDCANCEL}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> commands;
    DialogScript& script = ui().OnDialog(c.templateId);
    if (c.closeBox) {
      script.CloseBox();
    } else {
      script.PressEsc();
    }
    // Added just for the row where Esc does nothing. In the other rows the dialog has already
    // ended, and a step left over is reported as a failure.
    if (c.commands == std::vector<int>{IDOK}) script.PressEnter();
    INT_PTR result = 0;
    // The template id is a template argument of CPlainDlg, so a value known at run time has to be
    // mapped to a type here.
    switch (c.templateId) {
      case kPlain: {
        CPlainDlg<kPlain> dlg;
        result = dlg.DoModal();
        commands = dlg.commands;
        break;
      }
      case kCancelOnly: {
        CPlainDlg<kCancelOnly> dlg;
        result = dlg.DoModal();
        commands = dlg.commands;
        break;
      }
      case kMenuOnly: {
        CPlainDlg<kMenuOnly> dlg;
        result = dlg.DoModal();
        commands = dlg.commands;
        break;
      }
      default: {
        CPlainDlg<kDialog> dlg;
        result = dlg.DoModal();
        commands = dlg.commands;
        break;
      }
    }
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(result, c.commands.back());
  }
}

// A dialog class on the hosting base, written as the class wizard writes it.
class CHostingDlg : public CAxDialogImpl<CHostingDlg> {
 public:
  enum { IDD = kCancelOnly };
  // The class's own handlers stand before the chain entry and so get their messages first; what
  // they leave unhandled goes on to the base's map.
  BEGIN_MSG_MAP(CHostingDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDCANCEL, BN_CLICKED, OnCancel)
    CHAIN_MSG_MAP(CAxDialogImpl<CHostingDlg>)
  END_MSG_MAP()
  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Called by hand because this handler takes WM_INITDIALOG itself, so the chain entry would not
    // pass the message to the base.
    CAxDialogImpl<CHostingDlg>::OnInitDialog(uMsg, wParam, lParam, bHandled);
    // The base got bHandled by reference and may have changed it; TRUE stops the map here, so the
    // base does not run a second time.
    bHandled = TRUE;
    initialised = true;
    return 1;
  }
  LRESULT OnCancel(WORD, WORD wID, HWND, BOOL&) {
    EndDialog(wID);
    return 0;
  }
  bool initialised = false;
};

TEST_F(DialogTest, AHostingDialogChainsToItsBase) {
  // The handler returns 1, which leaves the focus to the dialog, hence the check for kName before
  // Esc ends the run.
  ui().OnDialog(kCancelOnly).Run([](HWND) { EXPECT_EQ(GetDlgCtrlID(GetFocus()), kName); }).PressEsc();
  CHostingDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(dlg.initialised);
}

TEST_F(DialogTest, ADialogWithoutSystemMenuHasNoCloseBox) {
  std::vector<std::string> failures;
  // A backend of its own, so the expected failure lands in `failures` instead of in the shared
  // backend that the fixture uses.
  platform::ui::ScriptedBackend own;
  own.SetFailureHandler([&](const std::string& m) { failures.push_back(m); });
  platform::ui::SetBackend(&own);
  // The failed close box step does not stop the script: Enter still runs and ends the dialog with
  // IDOK.
  own.OnDialog(kPlain).CloseBox().PressEnter();
  CPlainDlg<kPlain> dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Put back before the ASSERT, which can leave the test early; `own` is a local and must not stay
  // installed after it is destroyed.
  platform::ui::SetBackend(&ui());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("no close box"), std::string::npos) << failures[0];
}

TEST_F(DialogTest, DisabledControlsTakeNoInput) {
  // The first three steps aim at disabled controls and account for the three ignored entries. kOff
  // is not disabled by the handler below but is so from the start; the click on IDOK goes through.
  ui().OnDialog(kDialog).Click(kOff).Type(kPin, "12").Check(kRemember).Click(IDOK);
  CSampleDlg dlg;
  dlg.onInit = [](CSampleDlg& d) {
    ::EnableWindow(d.GetDlgItem(kPin), FALSE);
    ::EnableWindow(d.GetDlgItem(kRemember), FALSE);
    return LRESULT{TRUE};
  };
  dlg.DoModal();
  EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "109:BN_CLICKED"), 0);
  const auto& record = ui().Dialogs().back();
  EXPECT_EQ(record.ended.Find(kPin)->text, "");
  EXPECT_EQ(record.ended.Find(kRemember)->checked, 0);
  EXPECT_EQ(record.ignored.size(), 3u);
}

TEST_F(DialogTest, AnUnscriptedDialogFailsTheTestAndIsCancelled) {
  std::vector<std::string> failures;
  platform::ui::ScriptedBackend own;
  own.SetFailureHandler([&](const std::string& m) { failures.push_back(m); });
  platform::ui::SetBackend(&own);
  CSampleDlg unscripted;
  const INT_PTR first = unscripted.DoModal();
  // A script that types but has no step to end the dialog, unlike the first run, which has no
  // script at all.
  own.OnDialog(kDialog).Type(kName, "x");
  CSampleDlg leftOpen;
  const INT_PTR second = leftOpen.DoModal();
  // This template offers no way to cancel, yet the backend still ends the run with IDCANCEL, so an
  // unscripted dialog can't hang a test.
  CPlainDlg<kPlain> cannotCancel;
  const INT_PTR third = cannotCancel.DoModal();
  platform::ui::SetBackend(&ui());

  EXPECT_EQ(first, IDCANCEL);
  EXPECT_EQ(second, IDCANCEL);
  EXPECT_EQ(third, IDCANCEL);
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_EQ(failures[0], "unexpected dialog 9001 \"Sample\": no script for it; cancelled");
  EXPECT_EQ(failures[1], "dialog 9001 \"Sample\" is still open after its script; cancelled");
  EXPECT_NE(failures[2].find("unexpected dialog 9002"), std::string::npos);
}

TEST_F(DialogTest, AScriptThatGoesOnAfterTheDialogEndedFails) {
  std::vector<std::string> failures;
  platform::ui::ScriptedBackend own;
  own.SetFailureHandler([&](const std::string& m) { failures.push_back(m); });
  platform::ui::SetBackend(&own);
  // The click on IDOK ends the dialog, so the typing in step 2 has no dialog left to act on. The
  // failure names that step, and the run still returns IDOK, the 1 in the message.
  own.OnDialog(kDialog).Click(IDOK).Type(kName, "late");
  CSampleDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  platform::ui::SetBackend(&ui());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("ended with 1 before step 2 (type \"late\" into 101)"), std::string::npos)
      << failures[0];
}

}  // namespace
