#pragma once
// Resource ids of the program's popup in the browser's context menu.

// The popup's menu resource.
inline constexpr int IDR_MORVIDEX_CONTEXT = 201;

// Its commands.
inline constexpr unsigned int ID_CONTEXT_RECALL = 202;
inline constexpr unsigned int ID_CONTEXT_RECORD = 203;
inline constexpr unsigned int ID_CONTEXT_ABOUT = 204;
inline constexpr unsigned int ID_CONTEXT_NEW_USER = 214;
inline constexpr unsigned int ID_CONTEXT_LOGOUT = 218;
inline constexpr unsigned int ID_CONTEXT_PREFERENCES = 220;
inline constexpr unsigned int ID_CONTEXT_TOGGLE_DISABLED = 223;
inline constexpr unsigned int ID_CONTEXT_GLOBAL_OPTIONS = 32788;
inline constexpr unsigned int ID_CONTEXT_HELP = 32789;

// The popup's menu resource.
void RegisterContextMenu();
