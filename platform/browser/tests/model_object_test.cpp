// What the layer above relies on for every model object: one peer per
// object, told when the object goes, and failure switches that belong to one
// object and go with it.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/browser/call_switches.h"
#include "platform/browser/html_document.h"

namespace {

using namespace platform::browser;

// The switches are reached through free functions, not through a document, so the tests here share
// them. Clearing them after each test keeps the exact OutcomeCount() checks independent of what
// ran before.
class Switches : public testing::Test {
 protected:
  void TearDown() override { ResetOutcomes(); }
};

TEST_F(Switches, ASwitchBelongsToOneCallOfOneObject) {
  auto document = Document::Parse("<form><input name=a><input name=b></form>", "https://a.test/");
  const FormElement& form = *document->Forms().Item(0)->AsForm();
  const Element& a = *form.Item(0);
  const Element& b = *form.Item(1);
  // Four switches on four objects. The checks pair each with a neighbour that must stay Normal:
  // another call of the same object (Forms beside Frames, Length beside Item), or the same call of
  // a like object (b beside a, All() beside Forms()).
  SetOutcome(*document, Call::Frames, Outcome::Fail);
  SetOutcome(form, Call::Item, Outcome::Null);
  SetOutcome(a, Call::Type, Outcome::Verbatim);
  SetOutcome(document->Forms(), Call::Length, Outcome::Fail);

  EXPECT_EQ(OutcomeOf(*document, Call::Frames), Outcome::Fail);
  EXPECT_EQ(OutcomeOf(*document, Call::Forms), Outcome::Normal);
  EXPECT_EQ(OutcomeOf(form, Call::Item), Outcome::Null);
  EXPECT_EQ(OutcomeOf(form, Call::Length), Outcome::Normal);
  EXPECT_EQ(OutcomeOf(a, Call::Type), Outcome::Verbatim);
  EXPECT_EQ(OutcomeOf(b, Call::Type), Outcome::Normal);
  // Forms() is asked for again here, so this also needs the document to hand out the same
  // collection object each time; a fresh one would not carry the switch.
  EXPECT_EQ(OutcomeOf(document->Forms(), Call::Length), Outcome::Fail);
  EXPECT_EQ(OutcomeOf(document->All(), Call::Length), Outcome::Normal);
  EXPECT_EQ(OutcomeCount(), 4u);

  // Setting Normal takes the entry out instead of storing it, so the count falls from 4 to 3.
  SetOutcome(a, Call::Type, Outcome::Normal);
  EXPECT_EQ(OutcomeOf(a, Call::Type), Outcome::Normal);
  EXPECT_EQ(OutcomeCount(), 3u);
  ResetOutcomes();
  EXPECT_EQ(OutcomeCount(), 0u);
  EXPECT_EQ(OutcomeOf(*document, Call::Frames), Outcome::Normal);
}

TEST_F(Switches, TheSwitchesOfAnObjectGoWithIt) {
  auto kept = Document::Parse("<form></form>", "https://a.test/");
  SetOutcome(*kept->Forms().Item(0), Call::Length, Outcome::Fail);
  {
    auto gone = Document::Parse("<form><input></form><iframe srcdoc='<p>'></iframe>", "https://a.test/");
    SetOutcome(*gone, Call::Location, Outcome::Fail);
    SetOutcome(gone->Frames(), Call::Item, Outcome::Null);
    SetOutcome(*gone->Frames().Item(0), Call::Document, Outcome::Fail);
    // The framed document hangs below the outer one, so dropping the outer document must clear
    // this switch too.
    SetOutcome(gone->Frames().Item(0)->ContentDocument(), Call::Forms, Outcome::Fail);
    SetOutcome(*gone->Forms().Item(0)->AsForm()->Item(0), Call::Type, Outcome::Fail);
    // Five on objects below `gone` (document, frame collection, frame window, framed document,
    // input) and one on `kept`.
    EXPECT_EQ(OutcomeCount(), 6u);
  }
  EXPECT_EQ(OutcomeCount(), 1u);
  EXPECT_EQ(OutcomeOf(*kept->Forms().Item(0), Call::Length), Outcome::Fail);
}

// Counts the notices each object gave.
class CountingPeer : public Peer {
 public:
  explicit CountingPeer(std::map<std::string, int>& gone, std::string name) : gone_(gone), name_(std::move(name)) {}
  // An unseen name starts at 0, so a missing name means no notice came and a 2 would show a
  // repeated one.
  void ModelObjectGone() override { ++gone_[name_]; }

 private:
  std::map<std::string, int>& gone_;
  std::string name_;
};

TEST(PeerTest, EveryObjectTellsItsPeerOnceWhenItGoes) {
  // The map comes before the peers, and both before the inner scope: the objects give their
  // notices when that scope closes, and peers and map must still be alive then.
  std::map<std::string, int> gone;
  CountingPeer document(gone, "document"), form(gone, "form"), input(gone, "input"), forms(gone, "forms"),
      frames(gone, "frames"), window(gone, "window"), framed(gone, "framed document"), old(gone, "old document");
  {
    auto top = Document::Parse("<form><input></form><iframe srcdoc='<p>'></iframe>", "https://a.test/");
    top->SetPeer(&document);
    top->Forms().Item(0)->SetPeer(&form);
    EXPECT_EQ(top->Forms().Item(0)->GetPeer(), &form);
    top->Forms().Item(0)->AsForm()->Item(0)->SetPeer(&input);
    top->Forms().SetPeer(&forms);
    top->Frames().SetPeer(&frames);
    FrameWindow& frame = *top->Frames().Item(0);
    frame.SetPeer(&window);
    frame.ContentDocument().SetPeer(&old);
    // Show() replaces the frame's document. The old one goes at once and tells its peer, while the
    // window stays, so only one name is counted so far.
    frame.Show({"https://a.test/next", "<p>next</p>", true});
    EXPECT_EQ(gone, (std::map<std::string, int>{{"old document", 1}}));
    // The earlier peer was set on the replaced document, so the new one needs its own.
    frame.ContentDocument().SetPeer(&framed);
  }
  EXPECT_EQ(gone, (std::map<std::string, int>{{"document", 1},
                                              {"form", 1},
                                              {"input", 1},
                                              {"forms", 1},
                                              {"frames", 1},
                                              {"window", 1},
                                              {"framed document", 1},
                                              {"old document", 1}}));
}

}  // namespace
