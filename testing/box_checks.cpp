#include "testing/box_checks.h"

#include <gtest/gtest.h>

namespace testing_support {

void PrintTo(const Box& box, std::ostream* os) {
  *os << "{\"" << box.text << "\", \"" << box.caption << "\", 0x" << std::hex << box.style << std::dec << "}";
}

std::vector<Box> Boxes(const platform::ui::ScriptedBackend& ui) {
  std::vector<Box> out;
  for (const auto& b : ui.Boxes()) out.push_back({b.text, b.caption, b.style});
  return out;
}

void ExpectBoxes(const platform::ui::ScriptedBackend& ui, const std::vector<Box>& expected,
                 std::optional<HWND> owner) {
  const auto& boxes = ui.Boxes();
  ASSERT_EQ(boxes.size(), expected.size()) << ::testing::PrintToString(ui.BoxTexts());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(boxes[i].text, expected[i].text);
    EXPECT_EQ(boxes[i].caption, expected[i].caption);
    EXPECT_EQ(boxes[i].style, expected[i].style);
    if (owner) {
      EXPECT_EQ(boxes[i].owner, *owner);
    }
  }
}

}  // namespace testing_support
