#pragma once
// The registrar: runs registry scripts, which say what a module writes to
// the registry when it is registered and what goes again when it is
// unregistered.
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {B5E0936A-2C47-4F1D-8E6B-7A19D4C30E25} = s 'Sample Toolbar'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'apartment'
//               }
//           }
//       }
//   }
//
// A script is a list of hives (HKCR or HKEY_CLASSES_ROOT, HKLM or
// HKEY_LOCAL_MACHINE), each with a block of keys. A key is a name, optionally
// "= s 'text'" (or "= d number") for its default value, optionally followed
// by a block with its subkeys and its values ("val Name = s 'text'").
// Words, braces and '=' are separated by white space; a name or text with
// spaces is quoted with single quotes, a quote inside as two. Names hold no
// backslash: a path is written as nested keys. %NAME% stands for the
// registrar's replacement of that name (names compare ignoring case), %% for
// one percent sign.
//
// A key may be marked:
//   (none)       registration creates it and writes what the script lists;
//                unregistration removes what the script lists and then the
//                key itself when nothing else is left in it;
//   NoRemove     kept: unregistration removes what the script lists below it
//                and keeps the key;
//   ForceRemove  removed whole: registration first deletes the key with
//                everything below it, unregistration deletes it so;
//   Delete       registration deletes the key with everything below it;
//                unregistration leaves it alone (no value or block).
// Removing what is not there succeeds. A script with an error writes nothing.

#include <map>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/com/com_errors.h"

namespace platform::com {

class Registrar {
 public:
  void AddReplacement(std::string_view name, std::string item);
  void ClearReplacements() { replacements_.clear(); }

  // S_OK; E_FAIL for an error in the script, or the registry's error
  // (HRESULT_FROM_WIN32) for a key or value that cannot be written, when the
  // keys before it stay written.
  HRESULT RegisterScript(std::string_view script);
  HRESULT UnregisterScript(std::string_view script);
  // The module's REGISTRY resource of that id; HRESULT_FROM_WIN32
  // (ERROR_RESOURCE_NAME_NOT_FOUND) when it has none.
  HRESULT RegisterResource(HMODULE module, int id);
  HRESULT UnregisterResource(HMODULE module, int id);

  // What went wrong in the last call that failed ("line 4: ..."), empty
  // after one that succeeded.
  const std::string& LastError() const { return lastError_; }

 private:
  HRESULT Run(std::string_view script, bool doRegister);
  HRESULT RunResource(HMODULE module, int id, bool doRegister);

  std::map<std::string, std::string> replacements_;  // names upper-cased
  std::string lastError_;
};

// The last registrar failure in this process, for a program that reports why
// a registration failed; empty when the last run succeeded.
std::string LastRegistrationError();

// The script that registers a class of a module: its program identifiers
// (when given) with CLSID and CurVer, and CLSID\{clsid} (removed whole) with
// ProgID, VersionIndependentProgID, Programmable, InprocServer32 (%MODULE%,
// ThreadingModel), TypeLib (when the module has one) and an AppID value
// (%APPID%). Its replacements are %MODULE% and %APPID%, and %FriendlyName%
// for the class's description.
struct ClassRegistration {
  std::string clsid;  // braced
  std::string progId;
  std::string versionIndependentProgId;
  std::string threadingModel = "apartment";
  std::string libid;  // braced, or empty
};
std::string ClassRegistrationScript(const ClassRegistration& cls);

}  // namespace platform::com
