// The browser tests' fixture stands: a helper is made and sited.

#include "browser/tests/helper_fixture.h"

namespace {

using helper_test::HelperFixture;

TEST_F(HelperFixture, AHelperCanBeSitedOnTheBrowser) {
  Site();
  EXPECT_EQ(helper->m_nLogonFlag, 0);
}

}  // namespace
