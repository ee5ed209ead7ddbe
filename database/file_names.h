#pragma once
// The names of the program's own files in the data directory.

inline constexpr char kConfigFileName[] = "MorvidexQV.cfg";
inline constexpr char kLogFileName[] = "MorvidexLog.txt";
inline constexpr char kHelpFileName[] = "Morvidex QV help.chm";
