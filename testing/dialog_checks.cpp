#include "testing/dialog_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testing_support {

HWND MakeActiveBrowserWindow() {
  HWND browser = CreateWindowExA(0, WC_STATICA, "browser", WS_POPUP | WS_VISIBLE, 100, 80, 600, 400, nullptr, nullptr,
                                 nullptr, nullptr);
  EXPECT_NE(browser, nullptr);
  SetActiveWindow(browser);
  return browser;
}

void ExpectCentredOn(HWND dialog, HWND parent) {
  EXPECT_EQ(GetParent(dialog), parent);
  RECT outer{};
  RECT inner{};
  GetWindowRect(parent, &outer);
  GetWindowRect(dialog, &inner);
  // The sum of two opposite edges is twice the centre, so 2 allows one pixel of rounding: 100 +
  // 700 against 249 + 550 differs by 1.
  EXPECT_LE(std::abs((outer.left + outer.right) - (inner.left + inner.right)), 2);
  EXPECT_LE(std::abs((outer.top + outer.bottom) - (inner.top + inner.bottom)), 2);
}

}  // namespace testing_support
