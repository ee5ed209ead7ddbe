// The command's refusals: the program disabled, pages it cannot work on,
// nobody logged on, and commands it does not know.

#include <string>
#include <vector>

#include "browser/tests/command_fixture.h"

namespace {

using namespace command_test;

class CommandRefusals : public CommandFixture {
 protected:
  void Disable() {
    CGlobalSettingsInfo settings;
    settings.m_bDisableMorvidex = 1;
    ASSERT_EQ(g_BhoDataBase.WriteGlobalSettings(settings), S_OK);
  }
};

// Disabled: the box names what was asked, whatever nQuiet says; any other
// command gets none. The toggle of page-load recalls starts again.
TEST_F(CommandRefusals, DisabledShowsTheBoxOfTheCommandWhateverTheQuietValue) {
  struct Case {
    int command, quiet, trigger;
    std::vector<Box> boxes;
  };
  const Case cases[] = {
      {1, 0, 1, {kRecallDisabled}}, {2, 0, 1, {kRecordDisabled}}, {1, 1, 0, {kRecallDisabled}},
      {2, 2, 2, {kRecordDisabled}}, {2, 1, 2, {kRecordDisabled}}, {3, 0, 1, {}},
  };
  Disable();
  LogOn(PROFILE_DEFAULTS);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << "," << c.quiet << "," << c.trigger);
    ui().ClearRecord();
    helper->m_nLogonFlag = 1;
    Answer(c.boxes);
    EXPECT_EQ(helper->DoFormCommand(c.command, c.quiet, c.trigger), S_OK);
    ExpectBoxes(c.boxes);
    EXPECT_EQ(helper->m_nLogonFlag, 0);
  }
}

// A configuration that cannot be read counts as disabled.
TEST_F(CommandRefusals, AnUnreadableConfigurationCountsAsDisabled) {
  std::filesystem::remove(g_BhoDataBase.m_szConfigPath);
  Answer(kRecordDisabled);
  EXPECT_EQ(Record(), S_OK);
  ExpectBoxes({kRecordDisabled});
}

}  // namespace
