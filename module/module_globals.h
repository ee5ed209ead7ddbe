#pragma once
// What the module keeps for the whole process.

#include "platform/base/win_types.h"

class CLittleBigDataBase;

// The host program is the desktop's explorer.exe: the toolbar band is hidden
// there.
extern BYTE g_bHostIsExplorer;
// The module's instance handle, for its resources, dialogs and hook.
extern HINSTANCE g_hModuleInstance;
// The database objects of the browser helper (and its context menu) and of
// the toolbar's menus; their boxes go to the owner last set.
extern CLittleBigDataBase g_BhoDataBase;
extern CLittleBigDataBase g_ToolbarDataBase;
