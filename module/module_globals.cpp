// The module object and the process's database objects, built in this order
// when the module loads, before DllMain runs; each database object reads the
// data directory from the registry as it is built. Static construction keeps
// the order of definitions only within one file, hence all three here.

#include "database/littlebigdatabase.h"
#include "module/haldoverine_module.h"

CHALDOVERINEModule _AtlModule;
CLittleBigDataBase g_BhoDataBase;
CLittleBigDataBase g_ToolbarDataBase;
