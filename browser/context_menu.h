#pragma once
// The program's popup in the browser's context menu: what stands while
// Cmorvidex::ShowContextMenu tracks a menu. One menu is tracked at a time in
// the process; outside tracking the globals are NULL.

#include "platform/ui/services/menu.h"

// The program's popup, loaded for the menu being tracked.
extern HMENU g_hContextPopupMenu;
// The document window's own procedure, which ContextMenuSubclassProc stands
// in front of while the menu is tracked.
extern WNDPROC g_pfnContextOldWndProc;

// Prepares the program's popup each time it opens (its items' texts and
// states from the session and the options); every other message goes on to
// the document window's own procedure.
LRESULT ContextMenuSubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
