#include "toolbar/morvidextb_toolbarwnd.h"

#include <string>

#include "browser/browser_helper_table.h"
#include "browser/morvidex.h"
#include "database/module_instance.h"
#include "platform/ui/controls/image.h"
#include "resources/resource_toolbar.h"
#include "resources/resources.h"

namespace {

struct ButtonSpec {
  int id;
  const char* text;
  int icon;
  BYTE style;
};

constexpr BYTE kPlain = BTNS_AUTOSIZE | BTNS_SHOWTEXT;
// A click anywhere on such a button sends TBN_DROPDOWN, not WM_COMMAND, so OnCommand has no case
// for these buttons.
constexpr BYTE kDropDown = BTNS_AUTOSIZE | BTNS_SHOWTEXT | BTNS_WHOLEDROPDOWN;

// The order here is the order on screen, and the position ties a button to its entry in strings
// and images.
constexpr ButtonSpec kButtons[] = {
    {IDC_TB_RECORD, "Record", IDI_TOOLBAR_RECORD, kPlain},
    {IDC_TB_RECALL, "Recall", IDI_TOOLBAR_RECALL, kPlain},
    {IDC_TB_ADVANCED, "Advanced...", IDI_TOOLBAR_ADVANCED, kDropDown},
    {IDC_TB_FAVORITES, "Favorites...", IDI_TOOLBAR_FAVORITES, kDropDown},
    {IDC_TB_HELP, "Help...", IDI_TOOLBAR_HELP, kDropDown},
};
constexpr int kButtonCount = static_cast<int>(sizeof kButtons / sizeof kButtons[0]);

}  // namespace

CMorvidexTB_ToolbarWnd::CMorvidexTB_ToolbarWnd() : m_hImageList(nullptr), m_pBrowser(nullptr) {
  RegisterProgramResources();
}

CMorvidexTB_ToolbarWnd::~CMorvidexTB_ToolbarWnd() {
  SetBrowser(nullptr);
  // The window uses the image list until it is gone.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
  if (m_hImageList != nullptr) {
    ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
  }
}

void CMorvidexTB_ToolbarWnd::SetBrowser(IWebBrowser2* pBrowser) {
  // Taken first: the browser given may be the one held.
  if (pBrowser != nullptr) pBrowser->AddRef();
  // The member already holds the new browser when the old one is released, so whatever that
  // release sets off sees the new state.
  IWebBrowser2* previous = m_pBrowser;
  m_pBrowser = pBrowser;
  if (previous != nullptr) previous->Release();
}

LRESULT CMorvidexTB_ToolbarWnd::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  SendMessage(TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessage(TB_SETMAXTEXTROWS, 1, 0);

  INT_PTR strings[kButtonCount];
  for (int i = 0; i < kButtonCount; ++i) {
    // The string list ends with a second NUL.
    std::string text = kButtons[i].text;
    text.push_back('\0');
    strings[i] = static_cast<INT_PTR>(SendMessage(TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }

  const HINSTANCE resources = g_hModuleInstance;
  const int cx = GetSystemMetrics(SM_CXSMICON);
  const int cy = GetSystemMetrics(SM_CYSMICON);
  m_hImageList = ImageList_Create(16, 16, ILC_COLOR24, 1, 6);
  int images[kButtonCount];
  for (int i = 0; i < kButtonCount; ++i) {
    HICON icon = reinterpret_cast<HICON>(LoadImageA(resources, MAKEINTRESOURCEA(kButtons[i].icon), IMAGE_ICON, cx, cy,
                                               LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS));
    images[i] = ImageList_ReplaceIcon(m_hImageList, -1, icon);
    if (icon != nullptr) DestroyIcon(icon);
  }
  SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_hImageList));

  TBBUTTON buttons[kButtonCount] = {};
  for (int i = 0; i < kButtonCount; ++i) {
    buttons[i].iBitmap = images[i];
    buttons[i].idCommand = kButtons[i].id;
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = kButtons[i].style;
    buttons[i].dwData = 0;
    buttons[i].iString = strings[i];
  }
  SendMessage(TB_ADDBUTTONS, kButtonCount, reinterpret_cast<LPARAM>(buttons));

  RECT bounds{};
  SendMessage(TB_SETROWS, MAKEWPARAM(1, FALSE), reinterpret_cast<LPARAM>(&bounds));
  return 0;
}

LRESULT CMorvidexTB_ToolbarWnd::OnSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

LRESULT CMorvidexTB_ToolbarWnd::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (HIWORD(wParam) != 0) return 0;
  int command = 0;
  switch (LOWORD(wParam)) {
    case IDC_TB_RECALL:
      command = form_command::kRecall;
      break;
    case IDC_TB_RECORD:
      command = form_command::kRecord;
      break;
    default:
      return 0;
  }
  Cmorvidex* helper = g_BrowserHelpers.FindByWindow(GetForegroundWindow());
  if (helper == nullptr) return 0;
  // The command's boxes pump messages; the window may close and let the
  // helper go meanwhile.
  CComPtr<IDispatch> keep(static_cast<Imorvidex*>(helper));
  helper->DoFormCommand(command, form_command::kNotQuiet, form_command::kByUser);
  return 0;
}
