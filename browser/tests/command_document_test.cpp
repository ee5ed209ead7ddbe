// The command reaches the candidate's form through the browser's document
// and, for a form in a frame, the frame's document; each step that fails,
// or answers with no object, ends the command with its own log line.

#include <functional>
#include <string>
#include <vector>

#include "browser/tests/command_fixture.h"
#include "database/file_names.h"
#include "database/profile_bits.h"
#include "platform/browser/call_switches.h"

namespace {

using namespace command_test;
using platform::browser::BrowserCall;
using platform::browser::Call;
using platform::browser::Outcome;

constexpr char kTop[] = "https://a.test/";
constexpr char kFramed[] = "https://a.test/frame";

// Each test serves its own top page; the framed page is served for both. Frame() and FrameDoc()
// look the objects up at each call and need a shown page with a frame at index 0.
class CommandDocument : public CommandFixture {
 protected:
  CommandDocument() {
    LogOn(PROFILE_DEFAULTS);
    Serve(kFramed, Page(kTextPasswordSubmit));
  }
  platform::browser::FrameWindow& Frame() { return *Doc().Frames().Item(0); }
  platform::browser::Document& FrameDoc() { return Frame().ContentDocument(); }

  // An automatic record (no rescan, so the switches act on the steps that
  // fetch the form) with the switch set; its single log line.
  void ExpectFailure(const std::function<void()>& setSwitch, const std::string& line) {
    // Page processing may have logged already; with the file gone, the text compared below is this
    // command's alone.
    std::filesystem::remove(sandbox.DataFile(kLogFileName));
    setSwitch();
    // Set to 1 so that the 0 expected afterwards proves that the failure cleared it.
    helper->m_nLogonFlag = 1;
    EXPECT_EQ(helper->DoFormCommand(2, 2, 2), E_FAIL);
    EXPECT_EQ(helper->m_nLogonFlag, 0);
    EXPECT_EQ(LogText(), std::string(kLogLine) + line);
    // Both the document switches and the browser's own are put back, or one case would make the
    // next fail at the wrong step.
    platform::browser::ResetOutcomes();
    browser.SetOutcome(BrowserCall::GetDocument, Outcome::Normal);
  }
};

TEST_F(CommandDocument, TheTopDocumentsForm) {
  Serve(kTop, Page(kTextPasswordSubmit));
  Show(kTop);
  // The page is shown before any switch is set, so the candidate exists and only the command's
  // later fetch can fail.
  ASSERT_EQ(helper->m_Candidates[0].GetFrameIndex(), -1);
  // Fail is a failing call, Null a call that succeeds without an object; both must give the same
  // log line.
  for (Outcome outcome : {Outcome::Fail, Outcome::Null}) {
    SCOPED_TRACE(static_cast<int>(outcome));
    ExpectFailure([&] { browser.SetOutcome(BrowserCall::GetDocument, outcome); },
                  "Error - Could not acquire the document contents of the current page...\n");
    ExpectFailure([&] { platform::browser::SetOutcome(Doc(), Call::Forms, outcome); },
                  "Error - Could not acquire interface IHTMLElementCollection...\n");
    ExpectFailure([&] { platform::browser::SetOutcome(Doc().Forms(), Call::Item, outcome); },
                  "Error - Could not recall a specific form...\n");
  }
  // Automatic recording reports these failures in the log only, without a box.
  ExpectBoxes({});
}

TEST_F(CommandDocument, AFramesForm) {
  Serve(kTop, Page("<iframe src='/frame'></iframe>"));
  Show(kTop);
  ASSERT_EQ(helper->m_Candidates[0].GetFrameIndex(), 0);
  for (Outcome outcome : {Outcome::Fail, Outcome::Null}) {
    SCOPED_TRACE(static_cast<int>(outcome));
    ExpectFailure([&] { platform::browser::SetOutcome(Doc(), Call::Frames, outcome); },
                  "Error - Could not create a valid interface IHTMLFramesCollection2...\n");
    ExpectFailure([&] { platform::browser::SetOutcome(Doc().Frames(), Call::Item, outcome); },
                  "Error - Could not search a frame element...\n");
    // A frame item that gives no window shares its log line with a failing item call, so only the
    // switch tells the two cases apart.
    ExpectFailure([&] { platform::browser::SetOutcome(Frame(), Call::Window, outcome); },
                  "Error - Could not search a frame element...\n");
    ExpectFailure([&] { platform::browser::SetOutcome(Frame(), Call::Document, outcome); },
                  "Error - Could not get a frame's source...\n");
    ExpectFailure([&] { platform::browser::SetOutcome(FrameDoc(), Call::Forms, outcome); },
                  "Error - Could not acquire interface IHTMLElementCollection...\n");
    ExpectFailure([&] { platform::browser::SetOutcome(FrameDoc().Forms(), Call::Item, outcome); },
                  "Error - Could not recall a specific form...\n");
  }
  // Outside the loop because a length is a number and has no missing object to test.
  ExpectFailure([&] { platform::browser::SetOutcome(Doc().Frames(), Call::Length, Outcome::Fail); },
                "Error - Could not calculate number of frames for the current page...\n");
  ExpectBoxes({});

  // Nothing failing: the frame's form is recorded under the page's URL.
  Input("user", &FrameDoc()).SetValue("ann");
  // The frame's document is named because Input searches a single document, by default the top
  // one, which has no such fields.
  Input("pass", &FrameDoc()).SetValue("pw1");
  // Answers are queued before the command, in the order its boxes appear: the question, then the
  // confirmation.
  Answer(kAppendQuestion, IDYES);
  Answer(kUpdated);
  EXPECT_EQ(helper->DoFormCommand(2, 2, 2), S_OK);
  // The key is kTop, not kFramed, since page processing stores the top document's address even
  // when the form sits in a frame.
  EXPECT_EQ(Urls(), (std::vector<Plain>{Stored(kTop, "ann", "pw1")}));
}

}  // namespace
