/*
 * Holds one process-wide handle in an atomic, so any thread may read it during a store.
 */
#include "database/module_instance.h"

#include <atomic>

namespace {
std::atomic<HINSTANCE> g_moduleInstance{nullptr};
}  // namespace

HMODULE ModuleInstance() { return g_moduleInstance.load(); }

void SetModuleInstance(HINSTANCE instance) { g_moduleInstance.store(instance); }
