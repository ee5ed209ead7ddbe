// Every dialog template of the program drawn at an 80-column terminal, as
// the template has it and with long texts in every field and label the
// program fills: no two controls share a cell, every label and button is
// drawn whole, every text cut short ends in the cut mark, the numbers run
// 1, 2, 3..., and a terminal too narrow gets lines that fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/visible_text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/backends/terminal_drawing.h"
#include "platform/ui/services/backend.h"
#include "platform/ui/services/dialog.h"
#include "platform/ui/services/dialog_session.h"
#include "resources/resources.h"
#include "testing/test_environment.h"

namespace {

using namespace platform::ui;

// Takes what the dialog is when it opens, and cancels it.
class Capture : public Backend {
 public:
  int ShowMessageBox(const MessageBoxRequest&) override { return IDOK; }
  void RunModalDialog(DialogSession& session) override {
    snap = session.Snapshot();
    tmpl = session.Template();
    session.Cancel();
  }
  DialogSnapshot snap;
  DialogTemplate tmpl;
};

INT_PTR Plain(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

const std::string kLongAddress =
    "https://mail.example.test/accounts/sign-in/continue?service=mail&passive=true&rm=false&emr=1";

// The snapshot with what the program puts in at run time: a long address
// in every field and list, several items, and a text in every label the
// template leaves empty, the one with an id of its own as a link (as the
// program makes its web site and contact labels).
DialogSnapshot Filled(DialogSnapshot snap) {
  for (auto& c : snap.controls) {
    switch (c.role) {
      case ControlRole::kEdit:
        c.text = kLongAddress;
        if (c.style & ES_MULTILINE) {
          for (int i = 0; i < 40; ++i) c.text += "\r\n" + kLongAddress;
        }
        break;
      case ControlRole::kListBox:
        c.items = {kLongAddress, "https://a.example.test/", "b", kLongAddress + "/2"};
        for (int i = 0; i < 30; ++i) c.items.push_back("https://site" + std::to_string(i) + ".example.test/login");
        c.selected = {0};
        break;
      case ControlRole::kComboBox:
        c.text = "a user with a rather long login name";
        c.items = {c.text};
        break;
      case ControlRole::kLabel:
        if (c.text.empty()) {
          c.text = "www.example.test";
          if (c.id != IDC_STATIC) c.role = ControlRole::kLink;
        }
        break;
      default: break;
    }
  }
  return snap;
}

// The text a control shows whole when it is not cut: a label's, a button's.
std::string WholeText(const TerminalControl& c) {
  switch (c.Kind()) {
    case ControlRole::kPushButton:
    case ControlRole::kCheckBox:
    case ControlRole::kRadioButton:
    case ControlRole::kLink:
    case ControlRole::kLabel:
    case ControlRole::kOther:
    case ControlRole::kGroupBox: {
      std::string out;
      for (const auto& line : platform::LaidOutLines(c.label)) out += line + " ";
      return out;
    }
    default: return "";
  }
}

// What the control drew, line by line, from the owners of the cells.
std::vector<std::string> LinesBy(const DialogDrawing& d, int owner) {
  std::vector<std::string> out;
  for (std::size_t r = 0; r < d.lines.size(); ++r) {
    const auto cps = platform::CodePoints(d.lines[r]);
    std::string line;
    for (std::size_t k = 0; k < cps.size() && k < d.owners[r].size(); ++k) {
      if (d.owners[r][k] == owner) line += cps[k];
    }
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// The same joined by blanks.
std::string DrawnBy(const DialogDrawing& d, int owner) {
  std::string out;
  for (std::size_t r = 0; r < d.lines.size(); ++r) {
    const auto cps = platform::CodePoints(d.lines[r]);
    std::string line;
    for (std::size_t k = 0; k < cps.size() && k < d.owners[r].size(); ++k) {
      if (d.owners[r][k] == owner) line += cps[k];
    }
    if (!line.empty()) out += (out.empty() ? "" : " ") + line;
  }
  return out;
}

std::string Collapsed(std::string s) {
  std::string out;
  for (char ch : s) {
    if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(ch);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

class DialogDrawingTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    RegisterProgramResources();
    SetBackend(&capture_);
  }
  void TearDown() override {
    SetBackend(&ui());
    SandboxTest::TearDown();
  }
  // Every template's dialog as it opens, without the program's code.
  std::vector<std::pair<DialogSnapshot, DialogTemplate>> Dialogs() {
    std::vector<std::pair<DialogSnapshot, DialogTemplate>> out;
    for (int id : DialogTemplateIds()) {
      capture_ = Capture();
      DialogBoxParamA(nullptr, MAKEINTRESOURCEA(id), nullptr, Plain, 0);
      EXPECT_EQ(capture_.snap.templateId, id);
      out.emplace_back(capture_.snap, capture_.tmpl);
    }
    return out;
  }
  Capture capture_;
};

TEST_F(DialogDrawingTest, EveryDialogIsDrawnWithoutOverlapsAndWithWholeLabelsAt80Columns) {
  const auto dialogs = Dialogs();
  ASSERT_GE(dialogs.size(), 10u);
  for (const auto& [opened, tmpl] : dialogs) {
    for (const bool filled : {false, true}) {
      DialogSnapshot snap = filled ? Filled(opened) : opened;
      // With the focus on each control in turn, so that every focus mark
      // is drawn once.
      for (std::size_t focus = 0; focus <= snap.controls.size(); ++focus) {
        for (std::size_t k = 0; k < snap.controls.size(); ++k) snap.controls[k].focused = k == focus;
        const auto controls = TerminalControls(snap, &tmpl);
        const DialogDrawing d = LayOutDialog(snap, controls, 80);
        std::string drawn;
        for (const auto& line : d.lines) drawn += line + "\n";
        SCOPED_TRACE(snap.caption + (filled ? " (filled)" : "") + "\n" + drawn);
        EXPECT_EQ(d.clashes, 0);
        for (const auto& line : d.lines) EXPECT_LE(platform::TextWidth(line), 80u) << line;
        int expected = 0;
        for (std::size_t i = 0; i < controls.size(); ++i) {
          const TerminalControl& c = controls[i];
          if (c.number != 0) {
            EXPECT_EQ(c.number, ++expected) << "numbers run 1, 2, 3...";
          }
          if (!c.state.visible || c.Kind() == ControlRole::kImage) continue;
          const std::string mine = DrawnBy(d, static_cast<int>(i) + 1);
          const std::string whole = WholeText(c);
          if (!whole.empty()) {
            // Whole, though a label of several lines may break at blanks.
            EXPECT_NE(Collapsed(mine).find(Collapsed(whole)), std::string::npos)
                << "label \"" << whole << "\" drawn as \"" << mine << "\"";
          }
          if (c.number != 0 && focus == i && !CanTakeInputNow(c)) {
            EXPECT_EQ(mine.find('>'), std::string::npos) << "focus mark on " << mine;
          }
          if (c.Kind() == ControlRole::kEdit && !c.state.password && !c.state.text.empty()) {
            // A single line whole or cut with the mark; forty lines in a
            // few rows always cut.
            const bool whole_text = Collapsed(mine).find(platform::Visible(c.state.text)) != std::string::npos;
            EXPECT_TRUE(whole_text || mine.find(kCutMark) != std::string::npos) << "cut without a mark: " << mine;
          }
          if (c.Kind() == ControlRole::kListBox) {
            // Each item shown is whole or ends in the mark.
            for (const std::string& line : LinesBy(d, static_cast<int>(i) + 1)) {
              std::string item = Collapsed(line.substr(line.find('|') + 1));
              if (line.find('|') == std::string::npos || item.empty()) continue;
              if (item.find("items") != std::string::npos || item.find("(empty)") != std::string::npos) continue;
              item = item.substr(item.find(' ', item[0] == ' ' || item[0] == '*' ? 2 : 0) + 1);
              const bool known = std::find(c.state.items.begin(), c.state.items.end(), item) != c.state.items.end();
              const bool marked = item.size() >= 3 && item.compare(item.size() - 3, 3, kCutMark) == 0;
              EXPECT_TRUE(known || marked) << "item cut without a mark: " << line;
            }
          }
        }
      }
    }
  }
}

// Narrower than a dialog: every line fits, every control is still there.
TEST_F(DialogDrawingTest, ANarrowTerminalGetsLinesThatFit) {
  for (const auto& [opened, tmpl] : Dialogs()) {
    const DialogSnapshot snap = Filled(opened);
    const auto controls = TerminalControls(snap, &tmpl);
    for (const int columns : {79, 60, 40, 24}) {
      const DialogDrawing d = LayOutDialog(snap, controls, columns);
      std::string drawn;
      for (const auto& line : d.lines) drawn += line + "\n";
      SCOPED_TRACE(snap.caption + " at " + std::to_string(columns) + "\n" + drawn);
      EXPECT_EQ(d.clashes, 0);
      for (const auto& line : d.lines) EXPECT_LE(platform::TextWidth(line), static_cast<std::size_t>(columns)) << line;
      for (const auto& c : controls) {
        if (!CanTakeInputNow(c)) continue;
        EXPECT_NE(drawn.find(std::to_string(c.number)), std::string::npos) << c.number;
      }
    }
  }
}

}  // namespace
