#pragma once
// The component resources of a module as data: REGISTRY resources (registry
// scripts, see registrar.h) and TYPELIB resources (type libraries). As with
// the dialog templates, a program registers its own for "this program image",
// which every module handle of the image finds, or for another module handle,
// which then finds only the component resources registered for it.
//
//   RegisterTypeLibResource(1, {.name = "Sample", .libid = LIBID_Sample, .helpString = "Sample 1.0 Type Library",
//                               .types = {Coclass("Thing", CLSID_Thing, "Thing Class", IID_IThing),
//                                         DualInterface("IThing", IID_IThing, "IThing Interface")}});

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace platform::com {

struct TypeLibMember {
  std::string name;
  DISPID dispid = DISPID_UNKNOWN;
};

// A coclass with its default interface, or a dual interface with the names
// of its members.
struct TypeLibType {
  enum class Kind { coclass, dualInterface };
  Kind kind = Kind::dualInterface;
  std::string name;
  GUID guid{};
  std::string helpString;
  IID defaultInterface{};               // coclass: one of the library's interfaces
  std::vector<TypeLibMember> members;   // interface
};

TypeLibType Coclass(std::string name, const CLSID& clsid, std::string helpString, const IID& defaultInterface);
TypeLibType DualInterface(std::string name, const IID& iid, std::string helpString,
                          std::vector<TypeLibMember> members = {});

struct TypeLibrary {
  std::string name;
  GUID libid{};
  WORD major = 1;
  WORD minor = 0;
  std::string helpString;
  std::vector<TypeLibType> types;  // in the library's order
};

// Replace a resource of the same id.
void RegisterRegistryResource(int id, std::string script);
void RegisterRegistryResource(HMODULE module, int id, std::string script);
void RegisterTypeLibResource(int id, TypeLibrary library);
void RegisterTypeLibResource(HMODULE module, int id, TypeLibrary library);

std::optional<std::string> FindRegistryResource(HMODULE module, int id);
std::shared_ptr<const TypeLibrary> FindTypeLibResource(HMODULE module, int id);
// Any module's type library with this LIBID and major version and at least
// this minor version, or nullptr.
std::shared_ptr<const TypeLibrary> FindTypeLibResourceById(const GUID& libid, WORD major, WORD minor);
// The type library resource of the module whose file this is: a module with
// resources of its own, one that has a module object (see atlmodule.h), or
// the program.
std::shared_ptr<const TypeLibrary> FindTypeLibResourceByFile(const std::string& path, int id);

namespace detail {
// Module handles that have a module object in this process.
void NoteModuleObject(HMODULE module, bool alive);
}  // namespace detail

}  // namespace platform::com
