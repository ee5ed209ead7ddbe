#include "platform/com/com_resources.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/system/module_loader.h"
#include "platform/system/version.h"

namespace platform::com {
namespace {

// nullptr stands for this program image.
using Key = std::pair<HMODULE, int>;

struct Tables {
  std::mutex mutex;
  std::map<Key, std::string> scripts;
  // Shared and const: a caller's library stays alive and unchanged after a later registration
  // replaces the entry.
  std::map<Key, std::shared_ptr<const TypeLibrary>> typeLibs;
  // Modules with component resources of their own.
  std::set<HMODULE> own;
  std::multiset<HMODULE> moduleObjects;
};

// Built on first use, so a registration made during static construction finds the tables ready.
Tables& T() {
  static Tables tables;
  return tables;
}

// Whose resources a handle sees: its own, or the image's; a loaded module
// sees both, its own first.
template <class Table>
auto Find(const Tables& t, const Table& table, HMODULE module, bool loaded, int id) {
  // Registering either kind of resource puts a module in own, which redirects lookups of both
  // kinds. For a loaded module with only script 2, a request for script 1 misses at {module, 1}
  // and is then sought at {nullptr, 1}.
  const bool own = t.own.count(module) != 0;
  auto it = table.find({own ? module : nullptr, id});
  if (it == table.end() && own && loaded) it = table.find({nullptr, id});
  return it;
}

std::string FileOf(HMODULE module) {
  char buf[4096];
  const DWORD n = GetModuleFileNameA(module, buf, sizeof buf);
  // A result that fills the buffer may be cut short, so it counts as no name, like a failure.
  if (n == 0 || n >= sizeof buf) return std::string();
  return std::string(buf, n);
}

}  // namespace

TypeLibType Coclass(std::string name, const CLSID& clsid, std::string helpString, const IID& defaultInterface) {
  TypeLibType t;
  t.kind = TypeLibType::Kind::coclass;
  t.name = std::move(name);
  t.guid = clsid;
  t.helpString = std::move(helpString);
  t.defaultInterface = defaultInterface;
  return t;
}

TypeLibType DualInterface(std::string name, const IID& iid, std::string helpString,
                          std::vector<TypeLibMember> members) {
  TypeLibType t;
  t.kind = TypeLibType::Kind::dualInterface;
  t.name = std::move(name);
  t.guid = iid;
  t.helpString = std::move(helpString);
  t.members = std::move(members);
  return t;
}

void RegisterRegistryResource(int id, std::string script) { RegisterRegistryResource(nullptr, id, std::move(script)); }

void RegisterRegistryResource(HMODULE module, int id, std::string script) {
  Tables& t = T();
  std::lock_guard lock(t.mutex);
  if (module != nullptr) t.own.insert(module);
  t.scripts[{module, id}] = std::move(script);
}

void RegisterTypeLibResource(int id, TypeLibrary library) { RegisterTypeLibResource(nullptr, id, std::move(library)); }

void RegisterTypeLibResource(HMODULE module, int id, TypeLibrary library) {
  Tables& t = T();
  std::lock_guard lock(t.mutex);
  if (module != nullptr) t.own.insert(module);
  t.typeLibs[{module, id}] = std::make_shared<const TypeLibrary>(std::move(library));
}

std::optional<std::string> FindRegistryResource(HMODULE module, int id) {
  // Asked before the lock: the loader holds its own while modules register.
  const bool loaded = platform::system::IsLoadedModule(module);
  Tables& t = T();
  std::lock_guard lock(t.mutex);
  auto it = Find(t, t.scripts, module, loaded, id);
  if (it == t.scripts.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<const TypeLibrary> FindTypeLibResource(HMODULE module, int id) {
  const bool loaded = platform::system::IsLoadedModule(module);
  Tables& t = T();
  std::lock_guard lock(t.mutex);
  auto it = Find(t, t.typeLibs, module, loaded, id);
  return it != t.typeLibs.end() ? it->second : nullptr;
}

std::shared_ptr<const TypeLibrary> FindTypeLibResourceById(const GUID& libid, WORD major, WORD minor) {
  Tables& t = T();
  std::lock_guard lock(t.mutex);
  for (const auto& [key, library] : t.typeLibs) {
    // Asking for 1.2 accepts 1.3 but neither 1.1 nor 2.0.
    if (library->libid == libid && library->major == major && library->minor >= minor) return library;
  }
  return nullptr;
}

std::shared_ptr<const TypeLibrary> FindTypeLibResourceByFile(const std::string& path, int id) {
  // The program first: a handle the loader gave no file name reads as the
  // program's file too.
  std::vector<HMODULE> candidates{nullptr};
  {
    Tables& t = T();
    std::lock_guard lock(t.mutex);
    candidates.assign(t.own.begin(), t.own.end());
    candidates.insert(candidates.end(), t.moduleObjects.begin(), t.moduleObjects.end());
  }
  for (HMODULE module : candidates) {
    // FileOf gives an empty string on failure, so an empty path must not match. The lock is
    // released by now, because FindTypeLibResource takes the same non-recursive mutex.
    if (!path.empty() && FileOf(module) == path) return FindTypeLibResource(module, id);
  }
  return nullptr;
}

namespace detail {

void NoteModuleObject(HMODULE module, bool alive) {
  Tables& t = T();
  std::lock_guard lock(t.mutex);
  if (alive) {
    t.moduleObjects.insert(module);
  } else if (auto it = t.moduleObjects.find(module); it != t.moduleObjects.end()) {
    // Removes one entry; erasing by value would also drop the handle's other module objects.
    t.moduleObjects.erase(it);
  }
}

}  // namespace detail
}  // namespace platform::com
