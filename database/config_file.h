#pragma once
// The program's global options as the configuration file MorvidexQV.cfg
// holds them.

#include "database/buffer_sizes.h"
#include "platform/base/win_types.h"

// The shortest session the file may hold: 0 hours 30 minutes.
constexpr int kMinSessionExpirationTime = 30;

class CGlobalSettingsInfo {
 public:
  CGlobalSettingsInfo() { SetDefaults(); }
  ~CGlobalSettingsInfo() = default;

  void SetDefaults();

  BYTE m_bDisableMultiuser;                 // 1: the default user is offered at logon
  char m_szDefaultUser[kFieldBufferSize];   // login of the default user, "none" for none
  int m_nSessionExpirationTime;             // hours * 100 + minutes
  BYTE m_bDisableMorvidex;                  // 1: the program is switched off
  BYTE m_bDisableContext;                   // 1: nothing is added to the context menu
};
