#pragma once
// The message boxes a test expects, and checks on those the scripted user
// interface showed.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/backends/scripted_backend.h"
#include "platform/ui/winuser.h"

namespace testing_support {

struct Box {
  std::string text;
  std::string caption;
  UINT style = 0;
  bool operator==(const Box&) const = default;
};

// {"text", "caption", 0xstyle}
void PrintTo(const Box& box, std::ostream* os);

// The boxes shown, in order, without their owners.
std::vector<Box> Boxes(const platform::ui::ScriptedBackend& ui);

// The boxes shown are these, all of them, in order: text, caption and
// style, and the owner when one is given.
void ExpectBoxes(const platform::ui::ScriptedBackend& ui, const std::vector<Box>& expected,
                 std::optional<HWND> owner = std::nullopt);

}  // namespace testing_support
