#pragma once
// The toolbar the person sees in the browser's toolbar area: a superclass
// of the system toolbar with the buttons Record, Recall and the drop-downs
// Advanced..., Favorites... and Help.... Its commands and notifications
// reach it through the reflection window that was its parent when it was
// made (the browser moves it elsewhere afterwards).

#include "platform/browser/exdisp.h"
#include "platform/ui/atlwin.h"
#include "platform/ui/controls/imagelist.h"
#include "platform/ui/controls/toolbar.h"

class CMorvidexTB_ToolbarWnd : public CWindowImpl<CMorvidexTB_ToolbarWnd> {
 public:
  DECLARE_WND_SUPERCLASS("MORVIDEXQVTOOLBAR", TOOLBARCLASSNAME)

  CMorvidexTB_ToolbarWnd();
  ~CMorvidexTB_ToolbarWnd() override;
  CMorvidexTB_ToolbarWnd(const CMorvidexTB_ToolbarWnd&) = delete;
  CMorvidexTB_ToolbarWnd& operator=(const CMorvidexTB_ToolbarWnd&) = delete;

  // WM_CREATE and WM_SIZE are the toolbar's own; WM_COMMAND and WM_NOTIFY
  // come chained from the reflection window.
  BEGIN_MSG_MAP(CMorvidexTB_ToolbarWnd)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    NOTIFY_CODE_HANDLER(TBN_DROPDOWN, OnToolbarDropDown)
  END_MSG_MAP()

  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnToolbarDropDown(int idCtrl, LPNMHDR pnmh, BOOL& bHandled);

  // Keeps one reference to the browser given (NULL allowed), letting go
  // of the one held.
  void SetBrowser(IWebBrowser2* pBrowser);

  HIMAGELIST m_hImageList;
  IWebBrowser2* m_pBrowser;

 private:
  // The three menus under their buttons.
  void ShowAdvancedMenu();
  void ShowHelpMenu();
  void ShowFavoritesMenu();
  // The popup of a menu resource under a button, prepared by the caller
  // between loading and tracking; the command chosen, 0 for none.
  template <class Prepare>
  UINT TrackButtonMenu(int buttonId, int menuId, Prepare&& prepare);
  // The browser of this window opens url.
  void NavigateTo(const char* url);
};
