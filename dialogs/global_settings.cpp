#include "dialogs/global_settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "database/config_file.h"
#include "database/global_user_entry.h"
#include "database/log_writer.h"
#include "database/program_texts.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "resources/resources.h"

namespace {


// The number a field's text reads as with "%d"; 0 when it reads as none.
int ReadNumber(const CString& text) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.GetString(), &end, 10);
  if (end == text.GetString() || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

// "%2.2d" of any int, whatever its number of digits.
std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%2.2d", value);
  return text;
}

// An item's text read whole, sized by the control itself.
std::string ComboItemText(CWindow& combo, int index) {
  const LRESULT length = combo.SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  // The control reports the length without the terminator but writes one, hence the extra byte;
  // the later resize drops it again.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const LRESULT copied = combo.SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  // A failed read gives an empty text, the same as an item that is empty.
  if (copied < 0) return {};
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

}  // namespace

CGlobalSettings::CGlobalSettings()
    : m_bHoursArmed(0), m_bMinutesArmed(0), m_hWndOwner(nullptr), m_pLogonFlag(nullptr) {
  RegisterProgramResources();
}

CGlobalSettings::~CGlobalSettings() = default;

void CGlobalSettings::SetParams(HWND hWndOwner, int* pLogonFlag) {
  m_hWndOwner = hWndOwner;
  m_pLogonFlag = pLogonFlag;
}

void CGlobalSettings::End(int result) {
  // The flag is set before EndDialog, because closing can take the focus from a time field, and
  // its handler would then rewrite the field or raise the minutes box on a dialog that is going
  // away.
  m_bEnding = true;
  EndDialog(result);
}

LRESULT CGlobalSettings::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  // Cleared at each opening, so a dialog object shown a second time corrects its fields again.
  m_bEnding = false;
  CenterWindow(GetParent());
  m_DataBase.SetOwner(m_hWndOwner, m_pLogonFlag);

  auto settings = std::make_unique<CGlobalSettingsInfo>();
  if (FAILED(m_DataBase.ReadGlobalSettings(*settings))) {
    MessageBoxA(m_hWnd, "Failed to read Morvidex QV configuration file", captions::kWarning, MB_ICONERROR);
    // After a failed read the dialog goes on with the defaults, and OK can then write them as a
    // new configuration.
    settings->SetDefaults();
  }

  CheckDlgButton(IDC_OPTIONS_SINGLE_USER, settings->m_bDisableMultiuser == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_OPTIONS_DISABLE_MORVIDEX, settings->m_bDisableMorvidex == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_OPTIONS_DISABLE_CONTEXT, settings->m_bDisableContext == 1 ? BST_CHECKED : BST_UNCHECKED);

  ListUsers(*settings);
  // This follows ListUsers, which attaches the combo box that is switched here.
  m_wndDefaultUserCombo.EnableWindow(IsDlgButtonChecked(IDC_OPTIONS_SINGLE_USER) == BST_CHECKED);

  m_bHoursArmed = 0;
  m_bMinutesArmed = 0;
  // The edits are attached before their texts are set, since the change and focus handlers work
  // through these members.
  m_wndHoursEdit.Attach(GetDlgItem(IDC_OPTIONS_HOURS));
  m_wndMinutesEdit.Attach(GetDlgItem(IDC_OPTIONS_MINUTES));
  m_wndHoursEdit.SendMessage(EM_LIMITTEXT, 2, 0);
  m_wndMinutesEdit.SendMessage(EM_LIMITTEXT, 2, 0);
  // The limit holds for typing only: a stored hour part of more digits is
  // shown whole and goes back unchanged unless the person edits it.
  m_wndHoursEdit.SetWindowText(TwoDigits(settings->m_nSessionExpirationTime / 100).c_str());
  m_wndMinutesEdit.SetWindowText(TwoDigits(settings->m_nSessionExpirationTime % 100).c_str());
  return TRUE;
}

void CGlobalSettings::ListUsers(const CGlobalSettingsInfo& settings) {
  m_wndDefaultUserCombo.Attach(GetDlgItem(IDC_OPTIONS_DEFAULT_USER));
  m_wndDefaultUserCombo.SendMessage(CB_RESETCONTENT, 0, 0);

  auto GL_IDReturned = std::make_unique<char[]>(kFieldBufferSize);
  auto aUserName = std::make_unique<char[]>(kFieldBufferSize);
  long PositionInTableToContinueSearchFrom = 0;
  // Every login of the table counts, also one the box refused to take
  // (CB_ERR, CB_ERRSPACE): the count is held against the box's own below.
  int tried = 0;
  while (PositionInTableToContinueSearchFrom != -1) {
    const long before = PositionInTableToContinueSearchFrom;
    GL_IDReturned[0] = '\0';
    aUserName[0] = '\0';
    if (FAILED(m_DataBase.GetNextGlobalUser(GL_IDReturned.get(), aUserName.get(),
                                            PositionInTableToContinueSearchFrom))) {
      MessageBoxA(m_hWnd, "Failed to read Morvidex QV user table", captions::kWarning, MB_ICONERROR);
      break;
    }
    if (PositionInTableToContinueSearchFrom == -1) break;
    m_wndDefaultUserCombo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(aUserName.get()));
    ++tried;
    // A table that does not move on would be listed for ever.
    if (PositionInTableToContinueSearchFrom <= before) break;
  }

  if (tried == 0) {
    MessageBoxA(m_hWnd, "No users were found in Morvidex database!", captions::kInformation, MB_ICONINFORMATION);
  }
  const LRESULT count = m_wndDefaultUserCombo.SendMessage(CB_GETCOUNT, 0, 0);
  if (count != tried) {
    MessageBoxA(m_hWnd, "Not all users could be shown in the default user form field!", captions::kWarning,
                MB_ICONEXCLAMATION);
  }

  int selection = count > 0 ? 0 : -1;
  for (int i = 0; i < count; ++i) {
    if (ComboItemText(m_wndDefaultUserCombo, i) == settings.m_szDefaultUser) {
      selection = i;
      break;
    }
  }
  if (selection >= 0) m_wndDefaultUserCombo.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

LRESULT CGlobalSettings::OnSingleUserClicked(WORD, WORD, HWND, BOOL&) {
  // The default user matters in single-user mode alone, so the list follows the check box.
  m_wndDefaultUserCombo.EnableWindow(IsDlgButtonChecked(IDC_OPTIONS_SINGLE_USER) == BST_CHECKED);
  return 0;
}

// The first key typed into a full field right after entering it empties the
// field; the key itself is not inserted.
LRESULT CGlobalSettings::OnHoursSetFocus(WORD, WORD, HWND, BOOL&) {
  // Arming lasts until the field changes, is emptied or loses the focus, so it affects just the
  // first key after entry.
  m_bHoursArmed = 1;
  return 0;
}

LRESULT CGlobalSettings::OnMinutesSetFocus(WORD, WORD, HWND, BOOL&) {
  m_bMinutesArmed = 1;
  return 0;
}

LRESULT CGlobalSettings::OnHoursMaxText(WORD, WORD, HWND, BOOL&) {
  // The control sends EN_MAXTEXT when a key would exceed the two-digit limit. Armed, "12" is
  // emptied so that a new value can be typed; not armed, the extra key is merely refused and the
  // text stays.
  if (m_bHoursArmed) m_wndHoursEdit.SetWindowText("");
  m_bHoursArmed = 0;
  return 0;
}

LRESULT CGlobalSettings::OnMinutesMaxText(WORD, WORD, HWND, BOOL&) {
  if (m_bMinutesArmed) m_wndMinutesEdit.SetWindowText("");
  m_bMinutesArmed = 0;
  return 0;
}

LRESULT CGlobalSettings::OnHoursChange(WORD, WORD, HWND, BOOL&) {
  // Once the text has been edited, a further key must not wipe it. Emptying the field in the
  // handler above disarms it this way too.
  m_bHoursArmed = 0;
  return 0;
}

LRESULT CGlobalSettings::OnMinutesChange(WORD, WORD, HWND, BOOL&) {
  m_bMinutesArmed = 0;
  return 0;
}

LRESULT CGlobalSettings::OnHoursKillFocus(WORD, WORD, HWND, BOOL&) {
  // The field is disarmed even while the dialog is ending; only the correction is skipped then.
  m_bHoursArmed = 0;
  if (!m_bEnding) NormaliseTimeField(m_wndHoursEdit, false);
  return 0;
}

LRESULT CGlobalSettings::OnMinutesKillFocus(WORD, WORD, HWND, BOOL&) {
  m_bMinutesArmed = 0;
  if (!m_bEnding) NormaliseTimeField(m_wndMinutesEdit, true);
  return 0;
}

// The case is chosen by the number of characters. "7" becomes "07", a single letter reads as 0 and
// becomes "00", and "75" becomes "59" in the minutes field but stays in the hours field.
void CGlobalSettings::NormaliseTimeField(CWindow& field, bool minutes) {
  CString text;
  field.GetWindowText(text);
  switch (text.GetLength()) {
    case 0:
      field.SetWindowText("00");
      break;
    case 1:
      field.SetWindowText(TwoDigits(ReadNumber(text)).c_str());
      break;
    case 2:
      if (minutes && ReadNumber(text) > 59) {
        MessageBoxA(m_hWnd, "The minutes field cannot take values larger than 59", captions::kWarning,
                    MB_ICONEXCLAMATION);
        field.SetWindowText("59");
      }
      break;
    default:
      break;  // only a stored hour part is this long; it stays as it is
  }
}

LRESULT CGlobalSettings::OnOK(WORD, WORD, HWND, BOOL&) {
  auto settings = std::make_unique<CGlobalSettingsInfo>();

  // Enter reaches OK without the field losing the focus: it is corrected as
  // leaving it would.
  const HWND focus = ::GetFocus();
  // This must come before the texts are read below, or the uncorrected entry would be used.
  if (focus != nullptr && focus == m_wndHoursEdit.m_hWnd) NormaliseTimeField(m_wndHoursEdit, false);
  if (focus != nullptr && focus == m_wndMinutesEdit.m_hWnd) NormaliseTimeField(m_wndMinutesEdit, true);

  // The whole texts, so that a stored hour part of more than two digits
  // that nobody edited is written back as it was.
  CString hoursToExpire;
  CString minsToExpire;
  m_wndHoursEdit.GetWindowText(hoursToExpire);
  m_wndMinutesEdit.GetWindowText(minsToExpire);
  const int hours = ReadNumber(hoursToExpire);
  const int minutes = ReadNumber(minsToExpire);
  // "00" and "29" are refused, while "00" and "30" or "01" and "00" pass. The dialog stays open
  // with the focus on the hours, and nothing has been written or logged out yet.
  if (hours == 0 && minutes < 30) {
    MessageBoxA(m_hWnd, "The timeout interval cannot be lower than 30 minutes! Please correct this!",
                captions::kError, MB_ICONEXCLAMATION);
    m_wndHoursEdit.SetFocus();
    return 0;
  }
  // The sum is formed in 64 bits because a long hour part times 100 can exceed int; it is then
  // capped at INT_MAX. One hour and 30 minutes gives 130, the form OnInitDialog splits again.
  const long long session = static_cast<long long>(hours) * 100 + minutes;
  settings->m_nSessionExpirationTime = session > INT_MAX ? INT_MAX : static_cast<int>(session);
  settings->m_bDisableMorvidex = IsDlgButtonChecked(IDC_OPTIONS_DISABLE_MORVIDEX) == BST_CHECKED ? 1 : 0;
  settings->m_bDisableContext = IsDlgButtonChecked(IDC_OPTIONS_DISABLE_CONTEXT) == BST_CHECKED ? 1 : 0;
  settings->m_bDisableMultiuser = IsDlgButtonChecked(IDC_OPTIONS_SINGLE_USER) == BST_CHECKED ? 1 : 0;

  // This runs before the write because it fills in the default user and may turn single-user mode
  // off again.
  if (settings->m_bDisableMultiuser == 1) ApplyDefaultUser(*settings);

  if (FAILED(m_DataBase.WriteGlobalSettings(*settings))) {
    MessageBoxA(m_hWnd, "Failed to update Morvidex configuration file. Please try again!", captions::kError,
                MB_ICONERROR);
  }
  End(IDOK);
  return 0;
}

void CGlobalSettings::ApplyDefaultUser(CGlobalSettingsInfo& settings) {
  const LRESULT selection = m_wndDefaultUserCombo.SendMessage(CB_GETCURSEL, 0, 0);
  if (selection < 0) {
    MessageBoxA(m_hWnd, "No default user was selected. Switching to multiple user mode...", captions::kWarningBare,
                MB_ICONINFORMATION);
    settings.m_bDisableMultiuser = 0;
    return;
  }
  const std::string login = ComboItemText(m_wndDefaultUserCombo, static_cast<int>(selection));
  // A login of the user table always fits a field.
  std::memset(settings.m_szDefaultUser, 0, sizeof settings.m_szDefaultUser);
  std::memcpy(settings.m_szDefaultUser, login.data(), std::min(login.size(), sizeof settings.m_szDefaultUser - 1));

  auto GL_IDReturned = std::make_unique<char[]>(kFieldBufferSize);
  GL_IDReturned[0] = '\0';
  bool loggedOn = false;
  const HRESULT found = m_DataBase.GetLoggedOnUserId(GL_IDReturned.get(), loggedOn, 1, nullptr);
  if (FAILED(found) || !loggedOn) {
    CertifyDefaultUser(settings.m_szDefaultUser);
    return;
  }

  auto user = std::make_unique<CGlobalUserEntry>();
  const bool same = SUCCEEDED(m_DataBase.FindUserById(GL_IDReturned.get(), *user)) && user->GetFoundFlag() != 0 &&
                    std::strcmp(user->m_szLogin, settings.m_szDefaultUser) == 0;
  if (same) return;
  const int answer = MessageBoxA(m_hWnd,
                                 "The currently logged user does not match with the default set user.\n"
                                 "You will have to logout and relogin as the default user.\n"
                                 "Do you want to do this now?",
                                 captions::kQuestion, MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) return;
  if (FAILED(m_DataBase.LogoutUser())) {
    WriteLogMessage("Error - Could not perform logout on a Morvidex user!\n", LOG_STAMPED);
    MessageBoxA(m_hWnd, "Could not logout current user!", captions::kErrorBare, MB_ICONERROR);
    return;
  }
  CertifyDefaultUser(settings.m_szDefaultUser);
}

void CGlobalSettings::CertifyDefaultUser(const char* defaultUser) {
  auto GL_IDReturned = std::make_unique<char[]>(kFieldBufferSize);
  GL_IDReturned[0] = '\0';
  bool certified = false;
  if (FAILED(m_DataBase.CertifyUser(GL_IDReturned.get(), &certified, defaultUser, 1))) {
    MessageBoxA(m_hWnd, "Could not certify user !", captions::kErrorBare, MB_ICONERROR);
    WriteLogMessage(texts::kNotCertifiedLog, LOG_STAMPED);
  } else if (!certified) {
    WriteLogMessage(texts::kNoLogonLog, LOG_STAMPED);
  }
}

LRESULT CGlobalSettings::OnCancel(WORD, WORD, HWND, BOOL&) {
  // No settings are written, but a log file cleared while the dialog was open stays cleared.
  End(IDCANCEL);
  return 0;
}

LRESULT CGlobalSettings::OnViewLogFile(WORD, WORD, HWND, BOOL&) {
  if (FAILED(ViewLogFile())) {
    MessageBoxA(m_hWnd, "Could not open Morvidex log file due to an unknown error!", captions::kError, MB_ICONERROR);
  }
  return 0;
}

LRESULT CGlobalSettings::OnClearLogFile(WORD, WORD, HWND, BOOL&) {
  if (MessageBoxA(m_hWnd, "Are you sure you want to clear Morvidex log file ?", captions::kQuestionBare,
                  MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return 0;
  }
  if (FAILED(ClearLogFile())) {
    MessageBoxA(m_hWnd, "Could not clear Morvidex log file due to an unknown error!", captions::kError, MB_ICONERROR);
  } else {
    MessageBoxA(m_hWnd, "Morvidex log file was reset!", captions::kInformationShort, MB_ICONINFORMATION);
  }
  return 0;
}
