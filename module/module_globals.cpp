#include "module/module_globals.h"

#include "browser/browser_helper_table.h"
#include "database/littlebigdatabase.h"
#include "module/haldoverine_module.h"

// Built in this order when the module loads, before DllMain runs; each
// database object reads the data directory from the registry as it is built.
CHALDOVERINEModule _AtlModule;
CBrowserHelperTable g_BrowserHelpers;
CLittleBigDataBase g_BhoDataBase;
CLittleBigDataBase g_ToolbarDataBase;

BYTE g_bHostIsExplorer = 0;
HINSTANCE g_hModuleInstance = nullptr;
