#pragma once
// The program's names in the registry.

#include <string>

// The program's registry key under HKEY_LOCAL_MACHINE, in two halves. They
// are constant-initialized, so they exist before any object that reads them.
inline constexpr char g_strRegBaseKey[] = "Software\\Solvane\\";
inline constexpr char g_strRegProductKey[] = "Draventis";

inline constexpr char kDBasePathValue[] = "DBasePath";

// The registry key name "Software\Solvane\Draventis".
std::string ProgramRegistryKey();
