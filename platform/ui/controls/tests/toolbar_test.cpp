// The toolbar control as a band uses it: a superclass that sets itself up,
// buttons with texts and icons, item rectangles, and clicks that reach the
// window the toolbar was created in, as commands or drop-down notifications
// that open a menu under the button.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/atlwin.h"
#include "platform/ui/services/menu.h"
#include "platform/ui/backends/scripted_backend.h"
#include "platform/ui/controls/toolbar.h"
#include "testing/test_environment.h"

namespace {

constexpr int kRecord = 113;
constexpr int kRecall = 112;
constexpr int kAdvanced = 123;
constexpr int kFavorites = 130;
constexpr int kSplit = 140;
constexpr int kDropMenu = 7231;

// Shared by the toolbar's handlers and the tests. It outlives a single test, so SetUp empties it.
std::vector<std::string> g_heard;

// Turns a rectangle into text, since RECT has no comparison of its own and a failed check can then
// print both sides.
std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Sets up its buttons during WM_CREATE and records what they send. Commands and drop-down
// notifications go to the window it was created in, which chains them back into this message map.
class CSampleToolbar : public CWindowImpl<CSampleToolbar> {
 public:
  DECLARE_WND_SUPERCLASS("SAMPLETOOLBAR", TOOLBARCLASSNAME)

  BEGIN_MSG_MAP(CSampleToolbar)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    NOTIFY_CODE_HANDLER(TBN_DROPDOWN, OnDropDown)
  END_MSG_MAP()

  // The set-up is the superclass's own: the system procedure never sees
  // WM_CREATE.
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    SendMessage(TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);
    // The control must know the size of TBBUTTON before any button is added, because it uses that
    // size to read the array.
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    SendMessage(TB_SETMAXTEXTROWS, 1);
    // TB_ADDSTRING takes a list of strings that ends with an empty one. The written \0 and the
    // literal's own terminator give the two nulls this needs.
    const char* texts[] = {"Record\0", "Recall\0", "Advanced...\0", "Favorites...\0", "&Split\0"};
    const int icons[] = {263, 264, 270, 271, 269};
    const int ids[] = {kRecord, kRecall, kAdvanced, kFavorites, kSplit};
    const BYTE styles[] = {0, 0, BTNS_WHOLEDROPDOWN, BTNS_WHOLEDROPDOWN, BTNS_DROPDOWN};
    images = ImageList_Create(16, 16, ILC_COLOR24, 1, 6);
    TBBUTTON buttons[5] = {};
    for (int i = 0; i < 5; ++i) {
      // The result is the index of the added string, which the button stores in iString in place
      // of a pointer.
      const auto text = static_cast<INT_PTR>(SendMessage(TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i])));
      HICON icon = static_cast<HICON>(static_cast<void*>(
          LoadImageA(nullptr, MAKEINTRESOURCEA(icons[i]), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                     GetSystemMetrics(SM_CYSMICON), LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS)));
      // Index -1 appends the icon and returns its new position. The list keeps a copy, so the
      // loaded icon can be destroyed at once.
      buttons[i].iBitmap = ImageList_ReplaceIcon(images, -1, icon);
      DestroyIcon(icon);
      buttons[i].idCommand = ids[i];
      buttons[i].fsState = TBSTATE_ENABLED;
      buttons[i].fsStyle = static_cast<BYTE>(BTNS_AUTOSIZE | BTNS_SHOWTEXT | styles[i]);
      buttons[i].iString = text;
    }
    // The toolbar only refers to the list. The fixture's TearDown destroys it, so the handle has
    // to stay in the images field.
    SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    SendMessage(TB_ADDBUTTONS, 5, reinterpret_cast<LPARAM>(buttons));
    // Asks for one row, with FALSE meaning no more rows than that, and receives the rectangle
    // around the buttons in rowBounds. It comes after TB_ADDBUTTONS so that there are buttons to
    // measure.
    SendMessage(TB_SETROWS, MAKEWPARAM(1, FALSE), reinterpret_cast<LPARAM>(&rowBounds));
    return 0;
  }
  LRESULT OnCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    g_heard.push_back("command " + std::to_string(LOWORD(wParam)) + " code " + std::to_string(HIWORD(wParam)) +
                      (reinterpret_cast<HWND>(lParam) == m_hWnd ? " from the toolbar" : ""));
    return 0;
  }
  LRESULT OnDropDown(int, LPNMHDR header, BOOL& bHandled) {
    // A notification from another window is marked unhandled, so that the message map can pass it
    // on.
    if (header->hwndFrom != m_hWnd) {
      bHandled = FALSE;
      return 0;
    }
    // The cast works because the notification header is the first member of NMTOOLBAR. The
    // structure belongs to the sender, so the next line copies it for the tests to read later.
    const auto* nm = reinterpret_cast<const NMTOOLBAR*>(header);
    last = *nm;
    g_heard.push_back("dropdown " + std::to_string(nm->iItem));
    if (nm->iItem == kAdvanced) {
      RECT r{};
      // TB_GETRECT takes the command id and answers in client coordinates, while TrackPopupMenu
      // expects screen coordinates.
      SendMessage(TB_GETRECT, static_cast<WPARAM>(nm->iItem), reinterpret_cast<LPARAM>(&r));
      ClientToScreen(&r);
      HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(kDropMenu));
      // With TPM_RETURNCMD the chosen id is the return value and no WM_COMMAND is sent; 0 means
      // that nothing was chosen. The loaded menu is a bar, so its first submenu is the one to
      // show.
      chosen = static_cast<UINT>(
          ::TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD | TPM_RIGHTBUTTON, r.left, r.bottom, 0, m_hWnd, nullptr));
      DestroyMenu(menu);
    }
    return TBDDRET_DEFAULT;
  }

  HIMAGELIST images = nullptr;
  RECT rowBounds{};
  NMTOOLBAR last{};
  UINT chosen = 0;
};

// The invisible window the toolbar is created in; it hands the toolbar's
// commands and notifications to the toolbar object.
class CSampleReflection : public CWindowImpl<CSampleReflection> {
 public:
  BEGIN_MSG_MAP(CSampleReflection)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    CHAIN_MSG_MAP_MEMBER(toolbar)
  END_MSG_MAP()

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    // The toolbar fills this window's client area. It has WS_VISIBLE itself but stays unseen while
    // the window around it is hidden.
    RECT r{};
    GetClientRect(&r);
    toolbar.Create(m_hWnd, r, nullptr, WS_CHILD | WS_VISIBLE | CCS_TOP | CCS_NORESIZE | CCS_NODIVIDER |
                                           TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | TBSTYLE_TRANSPARENT);
    return 0;
  }

  CSampleToolbar toolbar;
};

// Builds a browser window with a toolbar area, then a hidden reflection window in that area, whose
// WM_CREATE makes the toolbar. A test that needs clicks calls Place first to move the toolbar into
// the visible area; its messages still go to the reflection window.
class ToolbarTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    g_heard.clear();
    // Taken before the toolbar loads its icons, so a later equal count shows that no image handle
    // was left behind.
    imagesBefore_ = platform::ui::ImageHandleCount();
    // The images and the menu must be registered before the windows are created, because the
    // toolbar loads its icons while reflection_ is being created.
    for (int id : {263, 264, 270, 271, 269}) platform::ui::RegisterImageResource(id, "icon " + std::to_string(id));
    platform::ui::RegisterMenuResource(
        {.id = kDropMenu,
         .items = {platform::ui::MenuPopup("DummyPopup", {platform::ui::MenuCommand("User Preferences...", 32782),
                                            platform::ui::MenuCommand("Logout ...", 32783, MF_GRAYED)})}});
    browser_ = CreateWindowExA(0, "Static", "browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 800, 600, nullptr,
                               nullptr, nullptr, nullptr);
    area_ = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 0, 800, 30, browser_, nullptr,
                            nullptr, nullptr);
    RECT site{0, 0, 600, 30};
    // Created without WS_VISIBLE, which is why the toolbar takes no clicks until it is moved.
    reflection_.Create(area_, site, nullptr, WS_CHILD);
    toolbar_ = reflection_.toolbar.m_hWnd;
  }
  void TearDown() override {
    // Destroying the windows does not free the image list, so it is released by hand. Destroying
    // the browser then takes its child windows with it, wherever the toolbar is at that moment.
    ImageList_Destroy(reflection_.toolbar.images);
    DestroyWindow(browser_);
    SandboxTest::TearDown();
  }
  // The browser takes the toolbar into its own toolbar area.
  void Place() { SetParent(toolbar_, area_); }
  // Takes a position, not a command id, so inserting a button shifts what a given index refers to.
  RECT ItemRect(int index) {
    RECT r{};
    EXPECT_TRUE(SendMessageA(toolbar_, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
    return r;
  }

  HWND browser_ = nullptr;
  HWND area_ = nullptr;
  HWND toolbar_ = nullptr;
  int imagesBefore_ = 0;
  CSampleReflection reflection_;
};

TEST_F(ToolbarTest, TheSetUpGivesButtonsWithTextsImagesAndAdjacentRectangles) {
  ASSERT_TRUE(IsWindow(toolbar_));
  EXPECT_EQ(platform::ui::ImageHandleCount(), imagesBefore_) << "the icons were copied into the list";
  EXPECT_EQ(ImageList_GetImageCount(reflection_.toolbar.images), 5);
  ASSERT_EQ(SendMessageA(toolbar_, TB_BUTTONCOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessageA(toolbar_, TB_GETEXTENDEDSTYLE, 0, 0),
            static_cast<LRESULT>(TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS));

  const platform::ui::ToolbarSnapshot shot = platform::ui::SnapshotToolbar(toolbar_);
  ASSERT_EQ(shot.buttons.size(), 5u);
  const std::vector<std::string> texts = {"Record", "Recall", "Advanced...", "Favorites...", "Split"};
  const std::vector<int> icons = {263, 264, 270, 271, 269};
  // Holds the right edge of the previous button, where the next one must start. After the loop it
  // is the width of the whole row and is compared with rowBounds.
  LONG width = 0;
  for (std::size_t i = 0; i < shot.buttons.size(); ++i) {
    const auto& b = shot.buttons[i];
    EXPECT_EQ(b.text, texts[i]);
    EXPECT_TRUE(b.textShown);
    EXPECT_EQ(b.imageInfo.resourceId, icons[i]);
    EXPECT_EQ(b.imageInfo.cx, 16);
    const RECT r = ItemRect(static_cast<int>(i));
    EXPECT_EQ(RectText(r), RectText(b.rect));
    EXPECT_EQ(r.left, width) << "buttons lie side by side from the left";
    EXPECT_EQ(r.bottom - r.top, 22);
    // A loose lower bound, the 16-pixel icon and more than one pixel per character, which avoids
    // tying the test to exact font widths.
    EXPECT_GT(r.right - r.left, 16 + static_cast<LONG>(texts[i].size()));
    width = r.right;
    RECT byId{};
    ASSERT_TRUE(SendMessageA(toolbar_, TB_GETRECT, static_cast<WPARAM>(b.id), reinterpret_cast<LPARAM>(&byId)));
    EXPECT_EQ(RectText(byId), RectText(r));
  }
  EXPECT_TRUE(shot.Find(kAdvanced)->wholeDropDown);
  EXPECT_FALSE(shot.Find(kSplit)->wholeDropDown);
  EXPECT_TRUE(shot.Find(kSplit)->dropDown);
  EXPECT_GT(ItemRect(2).right - ItemRect(2).left, ItemRect(1).right - ItemRect(1).left) << "room for the arrow";
  EXPECT_EQ(RectText(reflection_.toolbar.rowBounds), RectText(RECT{0, 0, width, 22}));
  RECT none{};
  // Five buttons have the positions 0 to 4, so 5 is the first invalid one; 999 is an id that no
  // button has.
  EXPECT_FALSE(SendMessageA(toolbar_, TB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&none)));
  EXPECT_FALSE(SendMessageA(toolbar_, TB_GETRECT, 999, reinterpret_cast<LPARAM>(&none)));
}

TEST_F(ToolbarTest, ClicksReachTheCreatingWindowAfterTheToolbarMovedAndActivateItsBrowser) {
  EXPECT_FALSE(platform::ui::input::ClickToolbarButton(toolbar_, kRecord)) << "still inside the hidden window";
  Place();
  // Clears the active window first, so that the browser in the foreground can only be the work of
  // the click.
  SetActiveWindow(nullptr);
  ASSERT_TRUE(platform::ui::input::ClickToolbarButton(toolbar_, kRecord));
  EXPECT_EQ(GetForegroundWindow(), browser_);
  // A whole drop-down button such as kFavorites sends the notification from its face as well as
  // its arrow, hence "dropdown 130" twice. kSplit sends a command from its face and a notification
  // from its arrow.
  ASSERT_TRUE(platform::ui::input::DropDownToolbarButton(toolbar_, kFavorites));
  ASSERT_TRUE(platform::ui::input::ClickToolbarButton(toolbar_, kFavorites));
  ASSERT_TRUE(platform::ui::input::ClickToolbarButton(toolbar_, kSplit));
  ASSERT_TRUE(platform::ui::input::DropDownToolbarButton(toolbar_, kSplit));
  EXPECT_FALSE(platform::ui::input::DropDownToolbarButton(toolbar_, kRecall)) << "a plain button has no arrow";
  const std::vector<std::string> expected = {"command 113 code 0 from the toolbar", "dropdown 130", "dropdown 130",
                                             "command 140 code 0 from the toolbar", "dropdown 140"};
  EXPECT_EQ(g_heard, expected);

  // The field keeps only the latest notification, here the one from the arrow of kSplit, which is
  // the button at index 4.
  const NMTOOLBAR& nm = reflection_.toolbar.last;
  EXPECT_EQ(nm.hdr.hwndFrom, toolbar_);
  EXPECT_EQ(nm.hdr.idFrom, 0u);
  EXPECT_EQ(nm.hdr.code, TBN_DROPDOWN);
  EXPECT_EQ(nm.iItem, kSplit);
  EXPECT_EQ(nm.tbButton.idCommand, kSplit);
  EXPECT_EQ(RectText(nm.rcButton), RectText(ItemRect(4)));
  EXPECT_FALSE(platform::ui::SnapshotToolbar(toolbar_).Find(kSplit)->state & TBSTATE_PRESSED);
}

TEST_F(ToolbarTest, ADropDownHandlerTracksItsMenuUnderTheButton) {
  Place();
  // The choice has to be queued before the click, because the handler opens the menu and waits for
  // its answer while the click is still being processed.
  ui().OnMenu().Choose(32782);
  ASSERT_TRUE(platform::ui::input::ClickToolbarButton(toolbar_, kAdvanced));
  EXPECT_EQ(reflection_.toolbar.chosen, 32782u);
  const platform::ui::MenuRecord* menu = ui().LastMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->owner, toolbar_);
  RECT button = ItemRect(2);
  // Repeats the handler's conversion from client to screen coordinates on its own, so that the
  // menu's recorded position is checked against the button's lower left corner.
  POINT bottomLeft{button.left, button.bottom};
  ClientToScreen(toolbar_, &bottomLeft);
  EXPECT_EQ(menu->point.x, bottomLeft.x);
  EXPECT_EQ(menu->point.y, bottomLeft.y);
  EXPECT_TRUE(menu->Item(32783)->grayed);
}

// Buttons that take no input: disabled, hidden, separators; a disabled or
// hidden toolbar.
TEST_F(ToolbarTest, ButtonsAndToolbarsThatTakeNoInputSendNothing) {
  Place();
  EXPECT_TRUE(SendMessageA(toolbar_, TB_ENABLEBUTTON, kRecord, MAKELONG(FALSE, 0)));
  EXPECT_FALSE(SendMessageA(toolbar_, TB_ISBUTTONENABLED, kRecord, 0));
  EXPECT_FALSE(platform::ui::input::ClickToolbarButton(toolbar_, kRecord));
  EXPECT_FALSE(platform::ui::input::ClickToolbarButton(toolbar_, 999));
  // The separator goes in at index 1 and pushes kRecall from 1 to 2. It has an id, so the refused
  // click is due to its style and not to an unknown command.
  TBBUTTON sep{};
  sep.fsStyle = BTNS_SEP;
  sep.idCommand = 150;
  EXPECT_TRUE(SendMessageA(toolbar_, TB_INSERTBUTTON, 1, reinterpret_cast<LPARAM>(&sep)));
  EXPECT_EQ(SendMessageA(toolbar_, TB_COMMANDTOINDEX, kRecall, 0), 2);
  EXPECT_FALSE(platform::ui::input::ClickToolbarButton(toolbar_, 150));
  // TB_SETSTATE replaces the whole state. TBSTATE_ENABLED is therefore given again, so that hiding
  // alone explains why the click is refused.
  SendMessageA(toolbar_, TB_SETSTATE, kRecall, MAKELONG(TBSTATE_ENABLED | TBSTATE_HIDDEN, 0));
  EXPECT_FALSE(platform::ui::input::ClickToolbarButton(toolbar_, kRecall));
  RECT r{};
  EXPECT_FALSE(SendMessageA(toolbar_, TB_GETRECT, kRecall, reinterpret_cast<LPARAM>(&r)));
  // Index 1 is the separator, 2 the hidden kRecall and 3 kAdvanced, which must now start where the
  // separator ends.
  EXPECT_EQ(ItemRect(3).left, ItemRect(1).right) << "a hidden button takes no room";
  ShowWindow(toolbar_, SW_HIDE);
  EXPECT_FALSE(platform::ui::input::ClickToolbarButton(toolbar_, kAdvanced));
  EXPECT_TRUE(g_heard.empty());
}

TEST_F(ToolbarTest, ImageListsCopyIconsAndBitmapStrips) {
  // A strip 48 pixels wide yields three images in a list whose images are 16 wide.
  // ImageList_AddMasked answers with the index of the first one, 0.
  platform::ui::RegisterImageResource(300, "strip", platform::ui::ImageKind::kBitmap, 48, 16);
  const int lists = platform::ui::ImageListCount();
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 6);
  HBITMAP strip = LoadBitmapA(nullptr, MAKEINTRESOURCEA(300));
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(LoadImageA(nullptr, MAKEINTRESOURCEA(300), IMAGE_ICON, 16, 16, 0), nullptr) << "a bitmap is no icon";
  EXPECT_EQ(ImageList_AddMasked(list, strip, 0xFF00FF), 0);
  // The list has copied the strip, so the bitmap can go while the list is in use. The second call
  // fails because the handle is no longer valid.
  EXPECT_TRUE(DeleteObject(strip));
  EXPECT_FALSE(DeleteObject(strip));
  HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(263));
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(263)), icon) << "shared";
  EXPECT_EQ(platform::ui::DescribeIcon(icon)->cx, 32);
  // Index 1 replaces the middle piece of the strip. Index 3 is just past the three images and
  // fails; appending would need -1. The third image is therefore still part 2 of the strip,
  // counted from 0.
  EXPECT_EQ(ImageList_ReplaceIcon(list, 1, icon), 1);
  EXPECT_EQ(ImageList_ReplaceIcon(list, 3, icon), -1);
  const std::vector<platform::ui::ImageInfo> images = platform::ui::ImageListImages(list);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].description, "strip");
  EXPECT_EQ(images[1].resourceId, 263);
  EXPECT_EQ(images[2].part, 2);
  EXPECT_EQ(platform::ui::ImageListCount(), lists + 1);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_EQ(platform::ui::ImageListCount(), lists);
  // The shared icon from LoadIconA is not destroyed here, and the count is still expected to
  // return to its starting value.
  EXPECT_EQ(platform::ui::ImageHandleCount(), imagesBefore_);
}

}  // namespace
