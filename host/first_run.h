#pragma once
// What an installation would have set up before the browser first loads the
// module: the program's registry key naming a per-user data directory, the
// default configuration file in it, and the module's registration.

#include <ostream>
#include <string>

namespace host {

// The program's key under HKEY_LOCAL_MACHINE.
inline constexpr char kProgramKey[] = "Software\\Solvane\\Draventis";
// Where the browser looks for the helpers it creates in every window.
inline constexpr char kHelpersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
inline constexpr char kConfigFileName[] = "MorvidexQV.cfg";
// The configuration file with the default options, as the program's own
// writer puts them.
inline constexpr char kDefaultConfig[] =
    "DisableMultiuser = 0\n"
    "DefaultUser = none\n"
    "SessionExpirationTime = 0100\n"
    "DisableMorvidex = 0\n"
    "DisableContext = 0\n";

// The per-user data directory, ending in "/": under home when it is given,
// else $XDG_DATA_HOME/haldoverine/, else ~/.local/share/haldoverine/. Empty
// when none can be named.
std::string DefaultDataDirectory(const std::string& home = {});

// Makes every missing step: the program key with DBasePath = dataDir
// (kept as it is when the key exists), the data directory (owner-only when
// made), the default configuration file when there is none, the program's
// help document (kHelpDocumentName, replaced when it differs), and the
// registration of modulePath when no helper is registered or one names a
// file that is gone. Says in a line what it did; false, with a line, when
// the key or the directory could not be made.
bool FirstRun(const std::string& dataDir, const std::string& modulePath, std::ostream& out);

// Whether every helper listed is registered with a file that exists, and at
// least one is.
bool HelpersRegistered();

// A module's DllRegisterServer or DllUnregisterServer; false with one line
// when the module cannot be loaded or refuses.
bool RegisterModule(const std::string& path, std::ostream& out);
bool UnregisterModule(const std::string& path, std::ostream& out);

}  // namespace host
