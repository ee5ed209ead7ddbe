// What a dialog's snapshot says of its controls: what each is to the person
// and where the template puts it, for every kind the sample holds and for
// controls the dialog adds itself.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/backends/scripted_backend.h"
#include "platform/ui/tests/sample_dialog.h"
#include "testing/test_environment.h"

namespace {

using namespace sample;
using platform::ui::ControlRole;
using platform::ui::DialogPlace;

// Registers the templates before each test, since the sample dialog is built from them.
class SnapshotTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    RegisterTemplates();
  }
};

// Combined into the style of a "Button" window below, this is what makes the added control report
// the radio button role.
constexpr DWORD kAutoRadioButton = 0x9;
// The added ids lie outside the sample's own 101 to 110, so they cannot be confused with a
// template control.
constexpr int kAddedRadio = 301;
constexpr int kAddedIcon = 302;

// Compares the snapshot, control by control, with the sample template's fourteen items followed by
// the two controls added at run time.
TEST_F(SnapshotTest, EachControlHasItsRoleAndItsPlaceInTheTemplate) {
  // Queued before DoModal so that the dialog, once shown, is closed again.
  ui().OnDialog(kDialog).PressEsc();
  CSampleDlg dlg;
  // Called at the end of the dialog's WM_INITDIALOG handler, after the template's controls exist,
  // so the additions come last in creation order.
  dlg.onInit = [](CSampleDlg& d) {
    // For a child window the menu parameter carries the control id, hence the cast.
    CreateWindowExA(0, "Button", "Added", WS_CHILD | WS_VISIBLE | WS_TABSTOP | kAutoRadioButton, 0, 0, 10, 10, d.m_hWnd,
                    reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kAddedRadio)), nullptr, nullptr);
    CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, 10, 10, d.m_hWnd,
                    reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kAddedIcon)), nullptr, nullptr);
    // TRUE leaves setting the initial focus to the dialog manager.
    return LRESULT{TRUE};
  };
  dlg.DoModal();
  ASSERT_EQ(ui().Dialogs().size(), 1u);
  const auto& snap = ui().Dialogs()[0].shown;
  // Size and places are in the template's own units, as RegisterTemplates gives them.
  EXPECT_EQ(snap.cx, 240);
  EXPECT_EQ(snap.cy, 160);
  EXPECT_TRUE(snap.closeBox);

  struct Expected {
    int id;
    ControlRole role;
    // Empty for a control that came from CreateWindowExA, which has no template item to take a
    // place from.
    std::optional<DialogPlace> place;
  };
  // In creation order; the two controls without an id each have their own
  // item's place.
  const std::vector<Expected> expected = {
      {IDC_STATIC, ControlRole::kLabel, DialogPlace{7, 9, 40, 8}},
      {kName, ControlRole::kEdit, DialogPlace{50, 7, 100, 12}},
      {kPin, ControlRole::kEdit, DialogPlace{50, 22, 40, 12}},
      {kSecret, ControlRole::kEdit, DialogPlace{50, 37, 100, 12}},
      {kRemember, ControlRole::kCheckBox, DialogPlace{50, 52, 100, 10}},
      {kList, ControlRole::kListBox, DialogPlace{7, 65, 100, 50}},
      {kCombo, ControlRole::kComboBox, DialogPlace{120, 65, 100, 60}},
      {kLink, ControlRole::kLink, DialogPlace{120, 85, 60, 8}},
      {kApply, ControlRole::kPushButton, DialogPlace{7, 140, 50, 14}},
      {kOff, ControlRole::kPushButton, DialogPlace{60, 140, 50, 14}},
      {kNote, ControlRole::kEdit, DialogPlace{120, 100, 100, 30}},
      {IDOK, ControlRole::kPushButton, DialogPlace{130, 140, 50, 14}},
      {IDCANCEL, ControlRole::kPushButton, DialogPlace{185, 140, 50, 14}},
      {IDC_STATIC, ControlRole::kGroupBox, DialogPlace{2, 2, 236, 135}},
      {kAddedRadio, ControlRole::kRadioButton, std::nullopt},
      {kAddedIcon, ControlRole::kImage, std::nullopt},
  };
  // The loop indexes both lists together, so a difference in length has to end the test first.
  ASSERT_EQ(snap.controls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& c = snap.controls[i];
    const auto& want = expected[i];
    // Reports the index rather than the id, because IDC_STATIC occurs twice and would not tell
    // which entry failed.
    EXPECT_EQ(c.id, want.id) << i;
    EXPECT_EQ(c.role, want.role) << "control " << c.id;
    // Has to be an assertion: the lines below dereference both places.
    ASSERT_EQ(c.place.has_value(), want.place.has_value()) << "control " << c.id;
    if (!want.place) continue;
    EXPECT_EQ(c.place->x, want.place->x) << "control " << c.id;
    EXPECT_EQ(c.place->y, want.place->y) << "control " << c.id;
    EXPECT_EQ(c.place->cx, want.place->cx) << "control " << c.id;
    EXPECT_EQ(c.place->cy, want.place->cy) << "control " << c.id;
  }
}

}  // namespace
