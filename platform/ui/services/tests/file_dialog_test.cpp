// Common file dialogs: what the backend is asked, the default extension, the
// checks of the flags with their boxes, the buffer limit and the errors.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/ui/services/commdlg.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/backends/scripted_backend.h"
#include "testing/test_environment.h"

namespace {

using platform::ui::FileDialogRequest;

// Each description and pattern ends with its own \0. The literal's implicit terminator follows the
// last of them, and that double zero closes the list, so the \0 written at the end has to stay.
constexpr char kFilter[] = "Morvidex File (*.mqv)\0*.mqv\0All Files(*.*)\0*.*\0";

// Tests queue answers on ui() first and then call the dialog function, which takes them while it
// runs. The records made by Record share file_, so a result must be checked before the next Record
// clears it.
class FileDialogTest : public testing_support::SandboxTest {
 protected:
  // A record set up the way the program's dialogs do: a 360-character path
  // buffer, empty at first.
  OPENFILENAMEA Record(const char* title, DWORD flags, const char* defExt = nullptr) {
    std::memset(file_, 0, sizeof file_);
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file_;
    ofn.nMaxFile = sizeof file_;
    ofn.lpstrTitle = title;
    ofn.Flags = flags;
    ofn.lpstrDefExt = defExt;
    return ofn;
  }
  std::string Data(const std::string& name) { return sandbox().DataFile(name); }

  char file_[360];
};

TEST_F(FileDialogTest, TheBackendIsAskedWithWhatTheCallerGave) {
  ui().OnFileDialog("Export to file ...").Choose(Data("all"));
  OPENFILENAMEA ofn = Record("Export to file ...", OFN_OVERWRITEPROMPT | OFN_SHOWHELP, "mqv");
  ofn.lpstrInitialDir = sandbox().DataDir().c_str();
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(std::string(file_), Data("all.mqv"));
  EXPECT_EQ(std::string(file_ + ofn.nFileOffset), "all.mqv");
  EXPECT_EQ(std::string(file_ + ofn.nFileExtension), "mqv");
  EXPECT_EQ(ofn.nFilterIndex, 1u);

  ASSERT_EQ(ui().FileDialogs().size(), 1u);
  const FileDialogRequest& r = ui().FileDialogs()[0].request;
  EXPECT_EQ(r.kind, FileDialogRequest::Kind::kSave);
  EXPECT_EQ(r.title, "Export to file ...");
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0].description, "Morvidex File (*.mqv)");
  EXPECT_EQ(r.filters[0].patterns, "*.mqv");
  EXPECT_EQ(r.filters[1].description, "All Files(*.*)");
  EXPECT_EQ(r.filters[1].patterns, "*.*");
  // nFilterIndex counts from one and the request from zero, so the caller's 1 arrives as 0.
  EXPECT_EQ(r.filterIndex, 0);
  EXPECT_EQ(r.defaultExtension, "mqv");
  EXPECT_EQ(r.flags, OFN_OVERWRITEPROMPT | OFN_SHOWHELP);
  EXPECT_EQ(r.maxPath, 359u);
  EXPECT_EQ(r.initialDir + "/", sandbox().DataDir());
  EXPECT_EQ(r.initialFile, "");
  EXPECT_EQ(ui().Shown().back(), "file dialog: Export to file ...");
}

TEST_F(FileDialogTest, TheDefaultExtensionIsAddedToANameWithoutOne) {
  // The default extension is added when the last part of the path has none; the dot in
  // "v1.2/report" belongs to the folder and does not count. A leading dot in the default is
  // dropped before the cut, so ".backup" gives "bac". Case is ignored when comparing, so "MQV"
  // leaves OFN_EXTENSIONDIFFERENT clear.
  struct Case {
    std::string chosen;
    const char* defExt;
    std::string expected;
    bool extensionDifferent;
  } cases[] = {
      {Data("report"), "mqv", Data("report.mqv"), false},
      {Data("report.MQV"), "mqv", Data("report.MQV"), false},
      {Data("report.txt"), "mqv", Data("report.txt"), true},
      {Data("v1.2/report"), "mqv", Data("v1.2/report.mqv"), false},
      {Data("report"), ".backup", Data("report.bac"), false},  // three characters at most
      {Data("report"), nullptr, Data("report"), false},
      {"sub/../report", "mqv", Data("report.mqv"), false},  // relative to the dialog's folder
  };
  for (const auto& c : cases) {
    ui().OnFileDialog().Choose(c.chosen);
    OPENFILENAMEA ofn = Record(nullptr, 0, c.defExt);
    ofn.lpstrInitialDir = sandbox().DataDir().c_str();
    ASSERT_TRUE(GetSaveFileNameA(&ofn)) << c.chosen;
    EXPECT_EQ(std::string(file_), c.expected) << c.chosen;
    EXPECT_EQ((ofn.Flags & OFN_EXTENSIONDIFFERENT) != 0, c.extensionDifferent) << c.chosen;
  }
  EXPECT_EQ(ui().FileDialogs().back().request.title, "Save As");
}

TEST_F(FileDialogTest, ReplacingAFileIsAskedAndNoLetsThePersonChooseAgain) {
  const std::string existing = Data("old.mqv");
  testing_support::WriteFileBytes(existing, "kept");
  // The first call uses two of these. "old" becomes old.mqv, which exists, and No brings the
  // dialog back; "new" becomes new.mqv, which is free. The third answer stays queued for the
  // second call below.
  ui().OnFileDialog().Choose(Data("old")).Choose(Data("new")).Choose(Data("old.mqv"));
  ui().AnswerBox(IDNO, existing + " already exists.\nDo you want to replace it?");
  OPENFILENAMEA ofn = Record("Export to file ...", OFN_OVERWRITEPROMPT, "mqv");
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(std::string(file_), Data("new.mqv"));
  ASSERT_EQ(ui().Boxes().size(), 1u);
  EXPECT_EQ(ui().Boxes()[0].style, MB_YESNO | MB_ICONWARNING);
  EXPECT_EQ(ui().FileDialogs().size(), 2u);
  EXPECT_EQ(ui().FileDialogs()[1].request.attempt, 2);
  // The second showing starts from the refused name, with the extension already added.
  EXPECT_EQ(ui().FileDialogs()[1].request.initialFile, "old.mqv");

  // Yes replaces; without the flag nobody is asked.
  ui().AnswerBox(IDYES);
  ofn = Record("Export to file ...", OFN_OVERWRITEPROMPT, "mqv");
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(std::string(file_), existing);
  ofn = Record("Export to file ...", 0, "mqv");
  ui().OnFileDialog().Choose(existing);
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(ui().Boxes().size(), 2u);
  EXPECT_EQ(testing_support::ReadFileBytes(existing), "kept");
}

TEST_F(FileDialogTest, AFileOrFolderThatMustExistIsAskedForAgain) {
  testing_support::WriteFileBytes(Data("in.mqv"), "x");
  ui().OnFileDialog()
      .Choose(Data("missing.mqv"))
      .Choose(Data("nowhere/in.mqv"))
      .Choose(sandbox().DataDir())  // a folder opens it
      .Choose("in.mqv");
  ui().AnswerBox(IDOK, Data("missing.mqv") + "\nFile not found.\nCheck the file name and try again.");
  // nowhere/in.mqv fails both checks, but the message is about the path: the folder is tested
  // before the file.
  ui().AnswerBox(IDOK, Data("nowhere/in.mqv") + "\nPath does not exist.\nCheck the path and try again.");
  OPENFILENAMEA ofn = Record("Select a Morvidex file ...", OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  // Four showings: two refused names with a box each, the folder without a box, then "in.mqv". The
  // record names no initial folder, so the bare name resolves against the folder just opened.
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(file_), Data("in.mqv"));
  ASSERT_EQ(ui().FileDialogs().size(), 4u);
  EXPECT_EQ(ui().FileDialogs()[3].request.initialDir + "/", sandbox().DataDir());
  EXPECT_EQ(ui().FileDialogs()[3].request.kind, FileDialogRequest::Kind::kOpen);
  EXPECT_EQ(ui().Boxes()[0].caption, "Select a Morvidex file ...");

  // Without the flags the missing file is the answer.
  ui().OnFileDialog().Choose(Data("nowhere/missing.mqv"));
  ofn = Record(nullptr, 0);
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(file_), Data("nowhere/missing.mqv"));
  EXPECT_EQ(ui().FileDialogs().back().request.title, "Open");
}

TEST_F(FileDialogTest, APathLongerThanTheBufferFailsWithTheSizeItNeeds) {
  const std::string dir = sandbox().DataDir();
  // The longest path that fits is 359 characters, as the terminator takes the last byte. The cases
  // are 359, 360 and 559; the two that fail report 361 and 560, because the needed size counts the
  // terminator.
  const std::size_t room = sizeof file_ - 1;
  struct Case {
    std::size_t length;
    bool fits;
  } cases[] = {{room, true}, {room + 1, false}, {room + 200, false}};
  for (const auto& c : cases) {
    // Pads the folder's path with a made-up name to the exact length. The folder's path must not
    // be longer than 359 characters, since the subtraction is unsigned.
    const std::string path = dir + std::string(c.length - dir.size(), 'n');
    ui().OnFileDialog().Choose(path);
    OPENFILENAMEA ofn = Record("Export to file ...", 0);
    const BOOL ok = GetSaveFileNameA(&ofn);
    EXPECT_EQ(ok != FALSE, c.fits) << c.length;
    if (c.fits) {
      EXPECT_EQ(std::string(file_), path);
      EXPECT_EQ(CommDlgExtendedError(), 0u);
    } else {
      EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
      // On this error the buffer holds no path: its first two bytes are the needed size as a WORD.
      // memcpy reads them without assuming that the char array is aligned for one.
      WORD needed = 0;
      std::memcpy(&needed, file_, sizeof needed);
      EXPECT_EQ(needed, c.length + 1);
    }
  }
}

TEST_F(FileDialogTest, CancelAndFailures) {
  OPENFILENAMEA ofn = Record("Export to file ...", 0);
  // Two answers for two calls on the same record. The second call has to report 0, so the failure
  // code of the first must not linger.
  ui().OnFileDialog().Fail(CDERR_DIALOGFAILURE).Cancel();
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_DIALOGFAILURE);
  // Written after Record, which would have cleared it. The text is offered as the start name, and
  // cancelling leaves it in the buffer.
  std::strcpy(file_, "start.mqv");
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u) << "a plain cancel reports no error";
  EXPECT_STREQ(file_, "start.mqv");
  EXPECT_EQ(ui().FileDialogs().back().request.initialFile, "start.mqv");

  // Refused before anything is shown.
  const std::size_t shown = ui().FileDialogs().size();
  struct Case {
    DWORD size;
    DWORD flags;
    bool noBuffer;
    DWORD error;
  } cases[] = {
      {sizeof(OPENFILENAMEA) + 4, 0, false, CDERR_STRUCTSIZE},
      {0, 0, false, CDERR_STRUCTSIZE},
      {sizeof(OPENFILENAMEA), OFN_ENABLEHOOK, false, CDERR_INITIALIZATION},
      {sizeof(OPENFILENAMEA), OFN_ALLOWMULTISELECT, false, CDERR_INITIALIZATION},
      {sizeof(OPENFILENAMEA), 0, true, CDERR_INITIALIZATION},
  };
  for (const auto& c : cases) {
    ofn = Record("Export to file ...", c.flags);
    ofn.lStructSize = c.size;
    if (c.noBuffer) ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), c.error);
  }
  EXPECT_FALSE(GetOpenFileNameA(nullptr));
  EXPECT_EQ(ui().FileDialogs().size(), shown);

  // The shorter record of older callers is accepted.
  ofn = Record("Export to file ...", 0);
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  ui().OnFileDialog().Choose(Data("a.txt"));
  EXPECT_TRUE(GetOpenFileNameA(&ofn));
}

TEST_F(FileDialogTest, AFileDialogNobodyScriptedFailsTheTestAndIsCancelled) {
  // Declared before local so that it outlives the handler, which holds a reference to it and still
  // runs while the backend is being destroyed.
  std::vector<std::string> failures;
  auto local = std::make_unique<platform::ui::ScriptedBackend>();
  local->SetFailureHandler([&](const std::string& m) { failures.push_back(m); });
  platform::ui::SetBackend(local.get());
  OPENFILENAMEA ofn = Record("Select a Morvidex file ...", 0);
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // The wrong title uses this answer up: of the two queued on local, one is still pending at the
  // end.
  local->OnFileDialog("Export to file ...").Cancel();
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  local->OnFileDialog().Cancel();
  // local is about to be destroyed, so the shared backend has to be put back first.
  platform::ui::SetBackend(&ui());
  EXPECT_EQ(local->PendingFileDialogAnswers(), 1u);
  // Destruction reports the leftover answer, which gives the third message.
  local.reset();
  EXPECT_EQ(failures, (std::vector<std::string>{
                          "unexpected file dialog \"Select a Morvidex file ...\": no answer for it; cancelled",
                          "file dialog \"Select a Morvidex file ...\" appeared where \"Export to file ...\" was expected",
                          "1 file dialog answer(s) were never used"}));
}

}  // namespace
