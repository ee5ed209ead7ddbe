// The window model: classes and superclasses, creation messages, focus and
// activation, and the chain of subclass procedures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/atlwin.h"
#include "platform/ui/windowing/input.h"
#include "testing/test_environment.h"

namespace {

// Log shared by the handlers and plain window procedures below. A test compares it with an
// expected sequence, so the order of the entries matters as much as their number.
std::vector<std::string> g_calls;

class WindowTest : public testing_support::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // The log is a global and outlives the fixture, so entries of an earlier test would otherwise
    // show up in this one.
    g_calls.clear();
  }
};

// A window of a class of its own that notes the messages of its creation.
class CNotingWindow : public CWindowImpl<CNotingWindow, CWindow, CWinTraits<WS_POPUP, 0>> {
 public:
  DECLARE_WND_CLASS("NotingWindow")
  BEGIN_MSG_MAP(CNotingWindow)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_SETFOCUS, OnFocus)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnFocus)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
  END_MSG_MAP()
  LRESULT OnCreate(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // For WM_CREATE, lParam points to the CREATESTRUCTA holding the arguments of the creation
    // call. Its name pointer can be null, which would break the string concatenation.
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    g_calls.push_back(std::string("create ") + (cs->lpszName != nullptr ? cs->lpszName : ""));
    // Zero lets the creation go on; -1 would make CreateWindowExA destroy the window and return
    // null.
    return 0;
  }
  LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // The low word holds the client width and the high word the height, so a client area of 200 by
    // 100 is logged as "size 200x100".
    g_calls.push_back("size " + std::to_string(LOWORD(static_cast<DWORD_PTR>(lParam))) + "x" +
                      std::to_string(HIWORD(static_cast<DWORD_PTR>(lParam))));
    return 0;
  }
  LRESULT OnFocus(UINT uMsg, WPARAM, LPARAM, BOOL&) {
    // One handler serves both focus messages, so the message number decides which entry is logged.
    g_calls.push_back(uMsg == WM_SETFOCUS ? "window setfocus" : "window killfocus");
    return 0;
  }
  LRESULT OnCommand(UINT, WPARAM wParam, LPARAM, BOOL&) {
    // The low word is the control's id and the high word its notification code: an edit with id 7
    // that gains the focus logs "command 7 " followed by EN_SETFOCUS.
    g_calls.push_back("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
    return 0;
  }
  void OnFinalMessage(HWND) override { g_calls.push_back("final"); }
};

// An edit of a class of its own that still types like an edit.
class CUpperEdit : public CWindowImpl<CUpperEdit> {
 public:
  DECLARE_WND_SUPERCLASS("UpperEdit", WC_EDITA)
  BEGIN_MSG_MAP(CUpperEdit)
    MESSAGE_HANDLER(WM_CHAR, OnChar)
  END_MSG_MAP()
  LRESULT OnChar(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    // 'a' is 97 and 'A' is 65, so taking 32 off turns a lower-case ASCII letter into its capital.
    // Other characters pass unchanged.
    if (wParam >= 'a' && wParam <= 'z') wParam -= 32;
    // For a superclassed window this calls the procedure of the original edit class, which inserts
    // the changed character. Returning without it would swallow the key.
    return DefWindowProc(uMsg, wParam, lParam);
  }
};

TEST_F(WindowTest, AClassWindowHearsItsCreationAndItsEnd) {
  CNotingWindow window;
  // The corners give a width of 210 - 10 = 200 and a height of 120 - 20 = 100. A plain WS_POPUP
  // window has no frame, so the client area is equally large.
  RECT rect{10, 20, 210, 120};
  HWND h = window.Create(nullptr, rect, "main");
  ASSERT_NE(h, nullptr);
  RECT client{};
  GetClientRect(h, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 100);
  // WM_MOVE is sent during creation too, but the message map has no entry for it, so it leaves no
  // trace in the log.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"create main", "size 200x100"}));
  char name[32] = {};
  GetClassNameA(h, name, sizeof name);
  EXPECT_STREQ(name, "NotingWindow");
  window.DestroyWindow();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(window.m_hWnd, nullptr);
  EXPECT_EQ(g_calls.back(), "final");
}

TEST_F(WindowTest, ASuperclassKeepsTheBehaviourOfItsOriginalClass) {
  CNotingWindow parent;
  RECT rect{0, 0, 300, 200};
  parent.Create(nullptr, rect, "parent");
  parent.ShowWindow(SW_SHOW);  // a person types only into what is shown
  CUpperEdit edit;
  RECT er{5, 5, 105, 25};
  HWND h = edit.Create(parent, er, "", WS_CHILD | WS_VISIBLE, 0, 42U);
  ASSERT_NE(h, nullptr);
  // With a limit of 3, the fourth typed character is refused and the edit sends EN_MAXTEXT to its
  // parent, which the parent logs as a command from id 42.
  SendMessageA(h, EM_LIMITTEXT, 3, 0);
  ::SetFocus(h);
  platform::ui::input::TypeText("abcd");
  char text[16] = {};
  edit.GetWindowText(text, sizeof text);
  EXPECT_STREQ(text, "ABC");
  // The edit told its parent, with its own id, as an edit does.
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "command 42 " + std::to_string(EN_MAXTEXT)), g_calls.end());
  // Destroying the parent takes the child along, and the child's object must then drop its handle
  // as well.
  parent.DestroyWindow();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(edit.m_hWnd, nullptr);
}

TEST_F(WindowTest, FocusMovesWithKillFocusBeforeSetFocusAndActivatesTheTopLevelWindow) {
  CNotingWindow first, second;
  RECT rect{0, 0, 100, 100};
  first.Create(nullptr, rect, "first");
  second.Create(nullptr, rect, "second");
  HWND edit = CreateWindowExA(0, WC_EDITA, "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, first, reinterpret_cast<HMENU>(7),
                              nullptr, nullptr);
  // Creating the two windows logged their "create" and "size" entries; they are dropped so that
  // the comparison below covers focus traffic alone.
  g_calls.clear();
  ::SetFocus(edit);
  EXPECT_EQ(GetActiveWindow(), first.m_hWnd);
  EXPECT_EQ(GetForegroundWindow(), first.m_hWnd);
  ::SetFocus(second);
  EXPECT_EQ(GetActiveWindow(), second.m_hWnd);
  // Focusing the edit activates `first` without giving it the focus, so no "window setfocus" comes
  // before the edit's EN_SETFOCUS. Moving on to `second` makes the edit report its loss before
  // `second` hears of its gain.
  const std::vector<std::string> expected = {"command 7 " + std::to_string(EN_SETFOCUS),
                                             "command 7 " + std::to_string(EN_KILLFOCUS), "window setfocus"};
  EXPECT_EQ(g_calls, expected);
  // A disabled window cannot keep the focus.
  ::EnableWindow(second, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  first.DestroyWindow();
  second.DestroyWindow();
}

// Holds the replaced procedures in the order of installation: entry 0 is the static control's own
// procedure, entry 1 is InnerProc. The two procedures below rely on these positions.
std::vector<WNDPROC> g_previous;

LRESULT OuterProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETTEXT) g_calls.push_back("outer");
  return CallWindowProcA(g_previous[1], h, msg, wParam, lParam);
}

LRESULT InnerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETTEXT) g_calls.push_back("inner");
  return CallWindowProcA(g_previous[0], h, msg, wParam, lParam);
}

TEST_F(WindowTest, SubclassProceduresChainFromTheLastOneInstalled) {
  HWND h = CreateWindowExA(0, WC_STATICA, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  g_previous.clear();
  // SetWindowLongPtrA returns the procedure it replaces, which is the next link of the chain. It
  // has to be stored before a message arrives, because InnerProc calls it by index.
  g_previous.push_back(reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&InnerProc))));
  g_previous.push_back(reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OuterProc))));
  // The window calls OuterProc, which goes on to entry 1, InnerProc, which goes on to entry 0, the
  // static control that stores the text.
  SetWindowTextA(h, "chained");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"outer", "inner"}));
  char text[16] = {};
  GetWindowTextA(h, text, sizeof text);
  EXPECT_STREQ(text, "chained");  // the original procedure kept the text
  // Entry 0 is the control's own procedure, so this one call takes both links out of the chain.
  SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous[0]));
  g_calls.clear();
  SetWindowTextA(h, "plain");
  EXPECT_TRUE(g_calls.empty());
  DestroyWindow(h);
}

// Objects that subclass one window: each sees a message before the one it
// was put in front of, and gives the window back only from the front.
class CTag : public CWindowImpl<CTag> {
 public:
  explicit CTag(std::string name) : m_name(std::move(name)) {}
  BEGIN_MSG_MAP(CTag)
    MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
  END_MSG_MAP()
  LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    g_calls.push_back(m_name);
    // Leaving bHandled FALSE makes the message go on to the procedure that was in place before, so
    // the next tag and finally the static control see it too. The returned 0 is then not the
    // result.
    bHandled = FALSE;
    return 0;
  }
  std::string m_name;
};

TEST_F(WindowTest, LibrarySubclassingChainsAndUnchainsInOrder) {
  HWND h = CreateWindowExA(0, WC_STATICA, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const LONG_PTR original = GetWindowLongPtrA(h, GWLP_WNDPROC);
  {
    CTag first("first");
    CTag second("second");
    ASSERT_TRUE(first.SubclassWindow(h));
    ASSERT_TRUE(second.SubclassWindow(h));
    EXPECT_FALSE(first.SubclassWindow(h));  // already subclassing
    SetWindowTextA(h, "x");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"second", "first"}));
    // The window's current procedure belongs to `second`; restoring the one `first` replaced would
    // cut `second` out of the chain.
    EXPECT_EQ(first.UnsubclassWindow(), nullptr);  // not in front
    EXPECT_EQ(second.UnsubclassWindow(), h);
    EXPECT_EQ(first.UnsubclassWindow(), h);
    EXPECT_EQ(GetWindowLongPtrA(h, GWLP_WNDPROC), original);
    ASSERT_TRUE(first.SubclassWindow(h));
    // `first` still subclasses when it goes; the window gets its procedure back.
  }
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_WNDPROC), original);
  g_calls.clear();
  SetWindowTextA(h, "y");
  EXPECT_TRUE(g_calls.empty());
  DestroyWindow(h);
  // The count covers the whole process, so zero means that both tags gave their procedures back
  // when they were destroyed.
  EXPECT_EQ(platform::ui::ProcThunk::InUse(), 0);
}

TEST_F(WindowTest, DestroyAllWindowsLeavesNothingBehind) {
  CNotingWindow window;
  RECT rect{0, 0, 100, 100};
  window.Create(nullptr, rect, "left over");
  // This child has no object of its own, so the test covers a bare window next to one that is
  // bound to an object.
  CreateWindowExA(0, WC_EDITA, "", WS_CHILD, 0, 0, 10, 10, window, nullptr, nullptr, nullptr);
  window.ShowWindow(SW_SHOW);
  platform::ui::DestroyAllWindows();
  EXPECT_EQ(platform::ui::WindowCount(), 0);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(window.m_hWnd, nullptr);
}

// A parent that hands notifications back to the child that sent them, as a
// reflection window does for a toolbar.
class CReflector : public CWindowImpl<CReflector, CWindow, CWinTraits<WS_POPUP, 0>> {
 public:
  DECLARE_WND_CLASS("Reflector")
  BEGIN_MSG_MAP(CReflector)
    NOTIFY_HANDLER(5, 111, OnNotify)
    REFLECT_NOTIFICATIONS()
  END_MSG_MAP()
  LRESULT OnNotify(int idCtrl, LPNMHDR, BOOL&) {
    g_calls.push_back("parent " + std::to_string(idCtrl));
    // The value becomes the result of the SendMessageA call that delivered the notification, which
    // is how the test tells who answered.
    return 1;
  }
};

class CReflected : public CWindowImpl<CReflected> {
 public:
  DECLARE_WND_CLASS("Reflected")
  BEGIN_MSG_MAP(CReflected)
    REFLECTED_NOTIFY_CODE_HANDLER(static_cast<UINT>(-710), OnDropDown)
    DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()
  LRESULT OnDropDown(int, LPNMHDR header, BOOL&) {
    g_calls.push_back("child " + std::to_string(header->idFrom));
    return 7;
  }
};

TEST_F(WindowTest, NotificationsReachTheParentsMapOrAreReflectedToTheChild) {
  CReflector parent;
  RECT rect{0, 0, 100, 100};
  parent.Create(nullptr, rect, "parent");
  CReflected child;
  RECT cr{0, 0, 50, 20};
  HWND c = child.Create(parent, cr, "", WS_CHILD | WS_VISIBLE, 0, 5U);
  // The fields are the sending window, its id and the notification code. Id 5 with code 111
  // matches the parent's own entry, so the parent answers with 1.
  NMHDR own{c, 5, 111};
  NMHDR drop{c, 5, static_cast<UINT>(-710)};
  NMHDR other{c, 5, 999};
  EXPECT_EQ(SendMessageA(parent, WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&own)), 1);
  // Code -710 has no entry in the parent's map, so it is reflected to the sender, whose handler
  // returns 7.
  EXPECT_EQ(SendMessageA(parent, WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&drop)), 7);
  // Neither map handles 999. The reflected message ends in the child's default reflection handler,
  // so the result is 0 and nothing is logged.
  EXPECT_EQ(SendMessageA(parent, WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&other)), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"parent 5", "child 5"}));
  parent.DestroyWindow();
}

}  // namespace
