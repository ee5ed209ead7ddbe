// Menus: resources by module, item changes, and tracking a popup with its
// owner's WM_INITMENUPOPUP, also through a subclassing procedure.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/services/browser_menus.h"
#include "platform/ui/services/library.h"
#include "platform/ui/services/menu.h"
#include "platform/ui/backends/scripted_backend.h"
#include "testing/test_environment.h"

namespace {

using platform::ui::MenuCommand;
using platform::ui::MenuPopup;
using platform::ui::MenuSeparator;

// 7201 names the menu resource, the rest are command ids. Some ids are also spelled out in
// expected text, such as "command 7204" and "item 7218", so a changed value has to be changed
// there too.
constexpr int kProgramMenu = 7201;
constexpr UINT kRecall = 7202;
constexpr UINT kRecord = 7203;
constexpr UINT kLogout = 7218;
constexpr UINT kOptions = 7220;
constexpr UINT kAbout = 7204;

// Window procedures are plain functions without access to the fixture, so what they log and need
// is kept in globals. SetUp clears the log and the popup before each test.
std::vector<std::string> g_log;
WNDPROC g_ownerOldProc = nullptr;
HMENU g_programPopup = nullptr;

// Builds one log entry from a WM_INITMENUPOPUP: wParam is the menu about to open, and the low word
// of lParam is its position in the parent. A menu that starts with "&Back" at position 0 gives
// "owner init &Back @0"; GetMenuStringA keeps the ampersand.
std::string Init(const char* who, WPARAM wParam, LPARAM lParam) {
  HMENU menu = reinterpret_cast<HMENU>(wParam);
  char first[64] = {};
  GetMenuStringA(menu, 0, first, sizeof first, MF_BYPOSITION);
  return std::string(who) + " init " + first + " @" + std::to_string(LOWORD(static_cast<DWORD_PTR>(lParam)));
}

LRESULT OwnerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITMENUPOPUP) g_log.push_back(Init("owner", wParam, lParam));
  if (msg == WM_COMMAND) g_log.push_back("command " + std::to_string(LOWORD(wParam)));
  return DefWindowProcA(h, msg, wParam, lParam);
}

// Prepares the program's own popup and leaves every other menu to the
// owner, as a subclassing caller does while it tracks.
LRESULT SubclassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_INITMENUPOPUP || reinterpret_cast<HMENU>(wParam) != g_programPopup) {
    return CallWindowProcA(g_ownerOldProc, h, msg, wParam, lParam);
  }
  g_log.push_back(Init("subclass", wParam, lParam));
  EnableMenuItem(g_programPopup, kLogout, MF_BYCOMMAND | MF_GRAYED);
  // kRecord is passed twice, first to find the item and then as its new id, so the text changes
  // while a choice still returns 7203.
  ModifyMenuA(g_programPopup, kRecord, MF_BYCOMMAND | MF_STRING, kRecord, "Record now");
  return 0;
}

class MenuTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    g_log.clear();
    g_programPopup = nullptr;
    // Taken before the test makes a menu and compared in TearDown. A test therefore has to destroy
    // each menu it loads or creates, unless a parent menu owns it.
    menusBefore_ = platform::ui::MenuCount();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &OwnerProc;
    wc.lpszClassName = "MenuOwner";
    RegisterClassExA(&wc);
    owner_ = CreateWindowExA(0, "MenuOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
    platform::ui::RegisterMenuResource(
        {.id = kProgramMenu,
         .items = {MenuCommand("Recall Login/Pass (Ctrl+1)", kRecall), MenuCommand("Record Login/Pass (Ctrl+2)", kRecord),
                   MenuSeparator(), MenuCommand("User &Preferences...", kOptions),
                   MenuCommand("Logout...", kLogout, MF_GRAYED), MenuSeparator(),
                   MenuCommand("&About...", kAbout)}});
  }
  void TearDown() override {
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(owner_);
    UnregisterClassA("MenuOwner", nullptr);
    EXPECT_EQ(platform::ui::MenuCount(), menusBefore_) << "a menu was left behind";
    SandboxTest::TearDown();
  }
  // Failures of the script, collected instead of failing the test.
  std::vector<std::string>& CollectFailures() {
    // Has to be installed before the tracking that is meant to fail. The caller gets a reference
    // to the member, so messages that arrive later show up in it.
    ui().SetFailureHandler([this](const std::string& message) { failures_.push_back(message); });
    return failures_;
  }

  // A context menu like the browser's with the program's popup appended.
  HMENU BuildContextMenu(HMENU& loaded) {
    // loaded is the handle to destroy in the end. context is a submenu of it and g_programPopup
    // becomes a submenu of context, so one DestroyMenu(loaded) frees all three.
    loaded = LoadMenuA(platform::ui::BrowserResourceModule(), MAKEINTRESOURCEA(platform::ui::kBrowserContextMenus));
    HMENU context = GetSubMenu(loaded, platform::ui::kContextDefault);
    g_programPopup = LoadMenuA(nullptr, MAKEINTRESOURCEA(kProgramMenu));
    // Position -1 appends, so the separator goes to the end and the popup after it as the last
    // item.
    InsertMenuA(context, static_cast<UINT>(-1), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuA(context, static_cast<UINT>(-1), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(g_programPopup),
                "Morvidex QV");
    return context;
  }

  HWND owner_ = nullptr;
  int menusBefore_ = 0;
  std::vector<std::string> failures_;
};

TEST_F(MenuTest, TrackingPreparesEachMenuThroughTheOwnersCurrentProcedureAndReturnsTheChoice) {
  HMENU loaded = nullptr;
  HMENU context = BuildContextMenu(loaded);
  const int popupPosition = GetMenuItemCount(context) - 1;
  // OwnerProc stays reachable through g_ownerOldProc. SubclassProc hands it the browser's menu and
  // keeps the program's popup, which is why both names appear in the log.
  g_ownerOldProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(owner_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  // "Record" is matched against part of the label: when the choice is made, SubclassProc has
  // already renamed the item to "Record now".
  ui().OnMenu().ChooseText("Morvidex QV", "Record");
  const BOOL chosen = TrackPopupMenu(context, TPM_RETURNCMD | TPM_RIGHTBUTTON, 40, 50, 0, owner_, nullptr);
  SetWindowLongPtrA(owner_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_ownerOldProc));
  EXPECT_EQ(chosen, static_cast<BOOL>(kRecord));
  // Entries follow the order of opening: the context menu itself at 0, then the popup at its place
  // inside the context menu.
  const std::vector<std::string> expected = {"owner init &Back @0",
                                             "subclass init Recall Login/Pass (Ctrl+1) @" + std::to_string(popupPosition)};
  EXPECT_EQ(g_log, expected);  // no WM_COMMAND with TPM_RETURNCMD

  const platform::ui::MenuRecord* record = ui().LastMenu();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->owner, owner_);
  EXPECT_EQ(record->point.x, 40);
  EXPECT_EQ(record->chosen, kRecord);
  ASSERT_EQ(record->shown.size(), 2u);
  EXPECT_EQ(record->shown[0].Labels().back(), "Morvidex QV");
  const platform::ui::MenuView* popup = record->Submenu("Morvidex QV");
  ASSERT_NE(popup, nullptr);
  // The view is taken after the owner's preparation, as "Record now" shows. Labels lose their
  // ampersands, and a separator reads "-".
  const std::vector<std::string> labels = {"Recall Login/Pass (Ctrl+1)", "Record now", "-", "User Preferences...",
                                           "Logout...", "-", "About..."};
  EXPECT_EQ(popup->Labels(), labels);
  EXPECT_TRUE(popup->Item(kLogout)->grayed);
  EXPECT_TRUE(popup->Item(kRecall)->enabled);
  DestroyMenu(loaded);
  EXPECT_FALSE(IsMenu(g_programPopup)) << "the popup goes with the menu it was put into";
  EXPECT_FALSE(DestroyMenu(g_programPopup));
}

TEST_F(MenuTest, WithoutReturnCmdTheChoiceReachesTheOwnerAsACommandAndADismissalSendsNothing) {
  HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(kProgramMenu));
  ui().OnMenu().Choose(kAbout);
  ui().OnMenu().Dismiss();
  ui().OnMenu().Dismiss();
  // Without TPM_RETURNCMD a choice and a dismissal both return TRUE, and the log tells them apart:
  // the first call leaves "command 7204", the second nothing after its init entry. With the flag a
  // dismissal returns 0.
  EXPECT_EQ(TrackPopupMenu(menu, 0, 0, 0, 0, owner_, nullptr), TRUE);
  EXPECT_EQ(TrackPopupMenu(menu, 0, 0, 0, 0, owner_, nullptr), TRUE);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  const std::vector<std::string> expected = {"owner init Recall Login/Pass (Ctrl+1) @0", "command 7204",
                                             "owner init Recall Login/Pass (Ctrl+1) @0",
                                             "owner init Recall Login/Pass (Ctrl+1) @0"};
  EXPECT_EQ(g_log, expected);
  DestroyMenu(menu);
}

// A greyed item is shown grey and cannot be chosen, whether the resource,
// EnableMenuItem before tracking or the owner's preparation greyed it.
TEST_F(MenuTest, GreyedItemsAreRecordedAndCannotBeChosen) {
  auto& failures = CollectFailures();
  HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(kProgramMenu));
  // EnableMenuItem returns the previous state, so the same call gives MF_ENABLED first and
  // MF_GRAYED the second time; -1 means that no item was found. Position 6 is the About item, with
  // both separators counted.
  EXPECT_EQ(EnableMenuItem(menu, kRecall, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(menu, kRecall, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(menu, 6, MF_BYPOSITION | MF_DISABLED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(menu, 9999, MF_BYCOMMAND | MF_ENABLED), -1);
  // Each choice is refused, ends as a dismissal and adds one message, so failures holds 7218, 7202
  // and 7204 in that order.
  for (UINT id : {kLogout, kRecall, kAbout}) {
    ui().OnMenu().Choose(id);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0) << id;
  }
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_NE(failures[0].find("item 7218 \"Logout...\" is greyed"), std::string::npos) << failures[0];
  EXPECT_NE(failures[2].find("item 7204 \"About...\" is disabled"), std::string::npos) << failures[2];
  const platform::ui::MenuRecord& record = ui().Menus().back();
  EXPECT_EQ(record.chosen, 0u);
  EXPECT_TRUE(record.Item(kLogout)->grayed);
  EXPECT_TRUE(record.Item(kRecall)->grayed);
  // MF_DISABLED blocks the choice without greying the item, so grayed and enabled have to be
  // checked separately.
  EXPECT_FALSE(record.Item(kAbout)->grayed);
  EXPECT_FALSE(record.Item(kAbout)->enabled);
  EXPECT_TRUE(record.Item(kOptions)->enabled);

  // A backend that answers with a greyed id anyway gets a dismissal.
  ui().OnMenu().Run([](platform::ui::MenuRequest& request) { EXPECT_FALSE(request.CanChoose(kLogout)); }).Dismiss();
  // The queued callback runs inside this call while the menu is up, then the script dismisses the
  // menu and the result is 0.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  DestroyMenu(menu);
}

TEST_F(MenuTest, ASubmenuSetOnACommandItemOpensAndItsItemsCanBeChosen) {
  HMENU loaded = nullptr;
  HMENU context = BuildContextMenu(loaded);
  HMENU encodings = CreatePopupMenu();
  AppendMenuA(encodings, MF_STRING, 3001, "Western European");
  AppendMenuA(encodings, MF_STRING | MF_CHECKED, 3002, "Unicode (UTF-8)");
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_SUBMENU;
  info.hSubMenu = encodings;
  // FALSE finds the item by command id. Once it has a submenu GetMenuItemID answers -1 for it, but
  // the id is still stored and GetMenuItemInfoA reads it back below.
  ASSERT_TRUE(SetMenuItemInfoA(context, platform::ui::kBrowserEncoding, FALSE, &info));
  const int encodingPosition = 11;
  EXPECT_EQ(GetSubMenu(context, encodingPosition), encodings);
  EXPECT_EQ(GetMenuItemID(context, encodingPosition), static_cast<UINT>(-1));

  MENUITEMINFOA read{};
  read.cbSize = sizeof read;
  read.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STATE | MIIM_STRING;
  char text[32] = {};
  read.dwTypeData = text;
  // cch goes in as the buffer size and comes back as the text length: 9 for "Enc&oding", with the
  // ampersand counted and the terminator not.
  read.cch = sizeof text;
  ASSERT_TRUE(GetMenuItemInfoA(context, encodingPosition, TRUE, &read));
  EXPECT_EQ(read.wID, platform::ui::kBrowserEncoding);
  EXPECT_EQ(read.hSubMenu, encodings);
  EXPECT_STREQ(text, "Enc&oding");
  EXPECT_EQ(read.cch, 9u);

  // A choice by id also reaches items in submenus. The Encoding item is opened on the way, hence
  // the second log entry at position 11.
  ui().OnMenu().Choose(3002);
  EXPECT_EQ(TrackPopupMenu(context, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 3002);
  const std::vector<std::string> expected = {"owner init &Back @0", "owner init Western European @11"};
  EXPECT_EQ(g_log, expected);
  EXPECT_TRUE(ui().LastMenu()->Submenu("Encoding")->Item(3002)->checked);
  DestroyMenu(loaded);
  // Attaching the submenu made it part of the context menu, so it goes with loaded and needs no
  // DestroyMenu of its own.
  EXPECT_FALSE(IsMenu(encodings));
}

TEST_F(MenuTest, InsertedSeparatorsPopupsAndGreyedItemsLandWhereTheyAreAsked) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 1, "one"));
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 3, "three"));
  ASSERT_TRUE(AppendMenuA(sub, MF_STRING, 10, "inner"));
  // The top level grows from one, three to one, two, three. The separator then goes before command
  // 3, and "more" lands at the end, at position 4.
  ASSERT_TRUE(InsertMenuA(menu, 1, MF_BYPOSITION | MF_STRING | MF_GRAYED, 2, "two"));
  ASSERT_TRUE(InsertMenuA(menu, 3, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(InsertMenuA(menu, static_cast<UINT>(-1), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "more"));
  ASSERT_TRUE(InsertMenuA(menu, 10, MF_BYCOMMAND | MF_STRING, 9, "nine"));  // into the submenu, before 10
  // Refused because menu already contains sub, and the two would then hold each other. The next
  // insertion fails because no item has the id 4242, and it adds nothing.
  EXPECT_FALSE(InsertMenuA(sub, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(menu), "loop"));
  EXPECT_FALSE(InsertMenuA(menu, 4242, MF_BYCOMMAND | MF_STRING, 5, "nowhere"));

  ui().OnMenu().Open("more").Run([&](platform::ui::MenuRequest& request) {
    EXPECT_TRUE(request.CanChoose(9));
    EXPECT_FALSE(request.CanChoose(2));
  }).ChooseText("more", "nine");
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 9);
  const platform::ui::MenuRecord* record = ui().LastMenu();
  const std::vector<std::string> top = {"one", "two", "-", "three", "more"};
  EXPECT_EQ(record->shown[0].Labels(), top);
  EXPECT_TRUE(record->shown[0].items[1].grayed);
  EXPECT_TRUE(record->shown[0].items[2].separator);
  ASSERT_EQ(record->shown.size(), 2u) << "an open submenu is not opened again";
  const std::vector<std::string> inner = {"nine", "inner"};
  EXPECT_EQ(record->shown[1].Labels(), inner);

  // Position 4 is "more". Removing it detaches sub without destroying it, so sub must be destroyed
  // by hand or TearDown would count it as left behind.
  EXPECT_TRUE(RemoveMenu(menu, 4, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub)) << "RemoveMenu keeps the submenu";
  EXPECT_TRUE(DestroyMenu(sub));
  EXPECT_TRUE(DeleteMenu(menu, 2, MF_BYCOMMAND));
  // Left are "one", the separator and "three".
  EXPECT_EQ(GetMenuItemCount(menu), 3);
  DestroyMenu(menu);
}

TEST_F(MenuTest, ModifyMenuReplacesTextIdAndStateAndDestroysAReplacedSubmenu) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING | MF_GRAYED | MF_CHECKED, 5, "Logout ...");
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "sub");
  // The whole item is replaced, state included. The new flags name neither MF_GRAYED nor
  // MF_CHECKED, so the state ends as MF_ENABLED, and the old id 5 is no longer found.
  ASSERT_TRUE(ModifyMenuA(menu, 5, MF_BYCOMMAND | MF_STRING, 6, "Logout alice ..."));
  char text[40] = {};
  EXPECT_EQ(GetMenuStringA(menu, 6, text, sizeof text, MF_BYCOMMAND), 16);
  EXPECT_STREQ(text, "Logout alice ...");
  EXPECT_EQ(GetMenuState(menu, 6, MF_BYCOMMAND), MF_ENABLED);
  EXPECT_EQ(GetMenuState(menu, 5, MF_BYCOMMAND), static_cast<UINT>(-1));
  ASSERT_TRUE(ModifyMenuA(menu, 1, MF_BYPOSITION | MF_STRING, 7, "plain now"));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_EQ(GetMenuItemID(menu, 1), 7u);
  // CheckMenuItem returns the state before the change, so each result is the opposite of the flag
  // being set.
  EXPECT_EQ(CheckMenuItem(menu, 7, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(menu, 7, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  DestroyMenu(menu);
}

TEST_F(MenuTest, TheBrowsersContextMenusComeFromItsResourceLibraryOnly) {
  HMODULE library = LoadLibraryA("SHDOCLC.DLL");
  ASSERT_EQ(library, platform::ui::BrowserResourceModule());
  // One load is matched by one FreeLibrary at the end, which brings the count to 0; another
  // release then fails.
  EXPECT_EQ(platform::ui::LibraryLoadCount(library), 1);
  EXPECT_EQ(LoadLibraryA("NOSUCH.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  HMENU menus = LoadMenuA(library, MAKEINTRESOURCEA(platform::ui::kBrowserContextMenus));
  ASSERT_NE(menus, nullptr);
  EXPECT_EQ(GetMenuItemCount(menus), platform::ui::kBrowserContextKinds);
  for (int kind = 0; kind < platform::ui::kBrowserContextKinds; ++kind) {
    HMENU sub = GetSubMenu(menus, kind);
    ASSERT_NE(sub, nullptr) << kind;
    EXPECT_GT(GetMenuItemCount(sub), 0) << kind;
  }
  HMENU def = GetSubMenu(menus, platform::ui::kContextDefault);
  // GetMenuState gives -1 for an item that is not there, so a different value shows that the menu
  // holds the command.
  EXPECT_NE(GetMenuState(def, platform::ui::kBrowserEncoding, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_NE(GetMenuState(def, platform::ui::kBrowserProperties, MF_BYCOMMAND), static_cast<UINT>(-1));
  DestroyMenu(menus);

  // The library holds its own menus, not the program's; the program's
  // module handle finds the program's.
  EXPECT_EQ(LoadMenuA(library, MAKEINTRESOURCEA(kProgramMenu)), nullptr);
  EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(platform::ui::kBrowserContextMenus)), nullptr);
  // This non-null handle finds the same resource that the other tests load through nullptr.
  HMENU own = LoadMenuA(reinterpret_cast<HINSTANCE>(0x400000), MAKEINTRESOURCEA(kProgramMenu));
  EXPECT_NE(own, nullptr);
  DestroyMenu(own);

  EXPECT_TRUE(FreeLibrary(library));
  EXPECT_EQ(platform::ui::LibraryLoadCount(library), 0);
  EXPECT_FALSE(FreeLibrary(library));
}

TEST_F(MenuTest, AnUnscriptedMenuFailsAndIsDismissedAndTrackingDoesNotNest) {
  auto& failures = CollectFailures();
  HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(kProgramMenu));
  // No answer is queued, so the backend reports one failure and the call ends as a dismissal. The
  // menu is still recorded, with scripted false.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("unexpected menu"), std::string::npos) << failures[0];
  EXPECT_FALSE(ui().LastMenu()->scripted);

  // The callback runs while the outer menu is open. The nested call is refused with
  // ERROR_POPUP_ALREADY_ACTIVE and adds no failure message, and the outer menu can still be
  // dismissed.
  ui().OnMenu().Run([&](platform::ui::MenuRequest&) {
    EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_POPUP_ALREADY_ACTIVE));
  }).Dismiss();
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr), 0);
  EXPECT_EQ(failures.size(), 1u);
  // Without an owner window tracking fails, even though the menu is valid.
  EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr));
  DestroyMenu(menu);
  // The handle is dead after DestroyMenu, and the error code tells this case from a menu that is
  // already open.
  EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

}  // namespace
