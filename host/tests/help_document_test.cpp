// The help document that the first run installs beside the help file's name.

#include "host/help_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "host/first_run.h"
#include "testing/test_environment.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

class HelpDocumentTest : public ::testing::Test {
 protected:
  HelpDocumentTest() : sandbox_(false), dataDir_(sandbox_.Root() + "/home/data/") {}
  std::string Run() {
    std::ostringstream out;
    // No module path is given; the run must succeed all the same.
    EXPECT_TRUE(host::FirstRun(dataDir_, {}, out));
    return out.str();
  }
  std::string Installed() { return dataDir_ + host::kHelpDocumentName; }

  testing_support::Sandbox sandbox_;
  std::string dataDir_;
};

TEST_F(HelpDocumentTest, IsTheProgramsHelpAsShipped) {
  // Reaches the shipped file from the demo site's directory, two levels up. The check that it is
  // not empty keeps a wrong path from passing as a match of two empty texts.
  const std::string shipped = ReadFileBytes(std::string(HV_DEMO_SITE) + "/../../resources/help.html");
  ASSERT_FALSE(shipped.empty());
  EXPECT_EQ(std::string(host::HelpDocument()), shipped);
  EXPECT_EQ(std::string(host::kHelpDocumentName), "Morvidex QV help.html");
}

TEST_F(HelpDocumentTest, TheFirstRunInstallsItAndReplacesAnOldOneQuietly) {
  Run();
  EXPECT_EQ(ReadFileBytes(Installed()), std::string(host::HelpDocument()));

  // An older text in place of the installed one: replacing it is no news for a person, so the
  // second run prints nothing.
  WriteFileBytes(Installed(), "<html>an older help</html>");
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(ReadFileBytes(Installed()), std::string(host::HelpDocument()));
}

TEST_F(HelpDocumentTest, SomethingElseOfItsNameIsLeftAloneWithOneLine) {
  // A directory in the help's place keeps the file from being written there. The call also makes
  // the data directory before the first run gets to it.
  std::filesystem::create_directories(Installed());
  const std::string said = Run();
  EXPECT_NE(said.find("Cannot install the help in " + Installed()), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::is_directory(Installed()));
}

}  // namespace
