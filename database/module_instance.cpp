#include "database/module_instance.h"

HINSTANCE g_hModuleInstance = nullptr;
