#include "dialogs/set_my_profile_dlg.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "database/dialog_results.h"
#include "database/global_user_entry.h"
#include "database/log_writer.h"
#include "database/profile_bits.h"
#include "database/program_texts.h"
#include "dialogs/change_users_passwd.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/urls_recorded_view.h"
#include "platform/system/fileapi.h"
#include "platform/ui/services/commdlg.h"
#include "resources/resources.h"

namespace {

constexpr char kNoSuchUserLog[] = "Info - No user exists with such ID (error in getting profile)!!\n";
constexpr char kUpdateFailed[] = "Morvidex could not update User profile!";
constexpr char kUpdateFailedLog[] = "Error - Morvidex could not update User profile!!!\n";
constexpr char kImportTitle[] = "Select a Morvidex file ...";
constexpr char kImportFilter[] = "Morvidex File (*.mqv)\0*.mqv\0All Files(*.*)\0*.*\0";
constexpr char kImportFailed[] = "Morvidex could not import user data !";
constexpr char kImportFailedLog[] = "Error - Morvidex could not import user data !\n";
constexpr char kImportErrorCode[] = "Browse Import error code ";
constexpr char kExportTitle[] = "Export to file ...";
constexpr char kCannotCreateExport[] = "Browse Export error: Could not create export file !";
constexpr char kExportFailed[] = "Morvidex could not export user data !";
constexpr char kExportErrorCode[] = "Browse Export error code ";

// The check boxes and their profile bits.
struct ProfileBox {
  int id;
  int bit;
};
// ShowProfile and SaveProfile both walk this table, so a box added here is shown and saved without
// further code; it also needs its control in the dialog resource.
constexpr ProfileBox kProfileBoxes[] = {
    {IDC_PROFILE_AUTO_SUBMIT, PROFILE_AUTO_SUBMIT},   {IDC_PROFILE_NEVER_EXPIRES, PROFILE_SESSION_NEVER_EXPIRES},
    {IDC_PROFILE_SMART_URLS, PROFILE_SMART_URLS},     {IDC_PROFILE_AUTO_RECALL, PROFILE_AUTO_RECALL},
    {IDC_PROFILE_NO_SMART_QUESTION, PROFILE_NO_SMART_QUESTION}, {IDC_PROFILE_AUTO_RECORD, PROFILE_AUTO_RECORD},
};
// Carried through a save as it was loaded; it has no check box.
constexpr int kCarriedBit = 128;

void FillFileDialog(OPENFILENAMEA& ofn, HWND owner, char* path, DWORD size, const char* filter, const char* title) {
  // Resetting the whole structure leaves the flags and default extension at zero; callers set
  // those afterwards.
  ofn = OPENFILENAMEA{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  // The structure only points at the caller's buffer, which must outlive the dialog call. Its
  // content is also the initial file name, so callers pass it zeroed.
  ofn.lpstrFile = path;
  ofn.nMaxFile = size;
  ofn.lpstrInitialDir = nullptr;
  ofn.lpstrTitle = title;
}

// The box for a file dialog that failed: the text and the code in hex.
void ShowErrorCode(HWND owner, const char* text) {
  // Zero means the user simply cancelled, which deserves no box. It must be read right after the
  // file dialog, before another common dialog replaces the code.
  const DWORD error = CommDlgExtendedError();
  if (error == 0) return;
  char tmpbuff3[80];
  // The code is printed in hex without a prefix: 12291 appears as 3003.
  std::snprintf(tmpbuff3, sizeof tmpbuff3, "%s%x", text, static_cast<unsigned int>(error));
  MessageBoxA(owner, tmpbuff3, captions::kWarning, MB_ICONERROR);
}

}  // namespace

CSetMyProfileDlg::CSetMyProfileDlg() : m_hWndOwner(nullptr), m_pLogonFlag(nullptr), m_nLoadedProfile(0) {
  RegisterProgramResources();
  std::memset(m_szShownUserId, 0, sizeof m_szShownUserId);
}

CSetMyProfileDlg::~CSetMyProfileDlg() = default;

void CSetMyProfileDlg::SetParams(HWND hWndOwner, int* pLogonFlag) {
  m_hWndOwner = hWndOwner;
  m_pLogonFlag = pLogonFlag;
}

// An existing session is tried first, and the user is asked to certify only when there is none.
// The two successes are kept apart because OnExport treats a fresh logon differently. A failed
// call shows a box and logs the caller's text, while a logon that is merely not valid is logged
// without a box from here.
CSetMyProfileDlg::Logon CSetMyProfileDlg::CheckLogon(char* userId, const char* failureLog) {
  bool isvalidlogon = false;
  if (SUCCEEDED(m_DataBase.GetLoggedOnUserId(userId, isvalidlogon, 1, nullptr)) && isvalidlogon) {
    return Logon::kSession;
  }
  bool IsValidGLuser = false;
  if (FAILED(m_DataBase.CertifyUser(userId, &IsValidGLuser, nullptr, 1))) {
    MessageBoxA(m_hWnd, texts::kNotCertified, captions::kInformationShort, MB_ICONERROR);
    WriteLogMessage(failureLog, LOG_STAMPED);
    return Logon::kNone;
  }
  if (!IsValidGLuser) {
    WriteLogMessage(texts::kNoLogonLog, LOG_STAMPED);
    return Logon::kNone;
  }
  return Logon::kCertified;
}

CSetMyProfileDlg::Logon CSetMyProfileDlg::CheckLogon(CGlobalUserEntry& user) {
  bool isvalidlogon = false;
  if (SUCCEEDED(m_DataBase.GetLoggedOnUserEntry(user, isvalidlogon, 1, nullptr)) && isvalidlogon) {
    return Logon::kSession;
  }
  user.Clear();
  bool IsValidGLuser = false;
  if (FAILED(m_DataBase.LogOnUser(&user, &IsValidGLuser, nullptr, 1))) {
    MessageBoxA(m_hWnd, texts::kNotCertified, captions::kInformationShort, MB_ICONERROR);
    WriteLogMessage(dialog_texts::kNotCertifiedLog, LOG_STAMPED);
    return Logon::kNone;
  }
  if (!IsValidGLuser) {
    WriteLogMessage(texts::kNoLogonLog, LOG_STAMPED);
    return Logon::kNone;
  }
  return Logon::kCertified;
}

void CSetMyProfileDlg::ShowProfile(int profile) {
  for (const ProfileBox& box : kProfileBoxes) {
    CheckDlgButton(box.id, (profile & box.bit) ? BST_CHECKED : BST_UNCHECKED);
  }
  // The smart question box only matters with smart URLs on. It is greyed here as well as in the
  // click handler, since setting a check by code sends no click notification.
  GetDlgItem(IDC_PROFILE_NO_SMART_QUESTION).EnableWindow((profile & PROFILE_SMART_URLS) ? TRUE : FALSE);
}

LRESULT CSetMyProfileDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  m_nLoadedProfile = 0;
  m_DataBase.SetOwner(m_hWndOwner, m_pLogonFlag);

  char GL_IDReturned[kFieldBufferSize] = {};
  if (CheckLogon(GL_IDReturned, texts::kNotCertifiedLog) == Logon::kNone) {
    EndDialog(DIALOG_CANCELLED);
    return TRUE;
  }
  auto user = std::make_unique<CGlobalUserEntry>();
  if (FAILED(m_DataBase.FindUserById(GL_IDReturned, *user)) || user->GetFoundFlag() == 0) {
    WriteLogMessage(kNoSuchUserLog, LOG_STAMPED);
    EndDialog(DIALOG_CANCELLED);
    return TRUE;
  }
  std::memcpy(m_szShownUserId, GL_IDReturned, sizeof m_szShownUserId);
  if (std::sscanf(user->m_szProfile, "%d", &m_nLoadedProfile) != 1) m_nLoadedProfile = 0;
  ShowProfile(m_nLoadedProfile);
  return TRUE;
}

bool CSetMyProfileDlg::SaveProfile() {
  char GL_IDReturned[kFieldBufferSize] = {};
  if (CheckLogon(GL_IDReturned, dialog_texts::kNotCertifiedLog) == Logon::kNone) return false;

  int profile = m_nLoadedProfile & kCarriedBit;
  for (const ProfileBox& box : kProfileBoxes) {
    // A disabled box counts as well: it keeps its state.
    if (IsDlgButtonChecked(box.id) == BST_CHECKED) profile |= box.bit;
  }
  char UpdatedGlobProfileStr[40];
  std::snprintf(UpdatedGlobProfileStr, sizeof UpdatedGlobProfileStr, "%d", profile);
  // Preferences another user never saw are never written into his record:
  // the session may have expired and someone else logged on meanwhile.
  if (std::strcmp(GL_IDReturned, m_szShownUserId) != 0 ||
      FAILED(m_DataBase.UpdateGlobalUser(GL_IDReturned, nullptr, nullptr, UpdatedGlobProfileStr, nullptr))) {
    MessageBoxA(m_hWnd, kUpdateFailed, captions::kWarning, MB_ICONERROR);
    WriteLogMessage(kUpdateFailedLog, LOG_STAMPED);
  }
  return true;
}

LRESULT CSetMyProfileDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  SaveProfile();
  EndDialog(DIALOG_ACCEPTED);
  return 0;
}

LRESULT CSetMyProfileDlg::OnApply(WORD, WORD, HWND, BOOL&) {
  if (!SaveProfile()) EndDialog(DIALOG_CANCELLED);
  return 0;
}

LRESULT CSetMyProfileDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  EndDialog(DIALOG_CANCELLED);
  return 0;
}

LRESULT CSetMyProfileDlg::OnImport(WORD, WORD, HWND, BOOL&) {
  auto user = std::make_unique<CGlobalUserEntry>();
  // Import needs the user's whole record rather than just the ID, hence the other overload.
  if (CheckLogon(*user) == Logon::kNone) {
    EndDialog(DIALOG_CANCELLED);
    return 0;
  }
  char szFile[kNameBufferSize] = {};
  OPENFILENAMEA ofn;
  FillFileDialog(ofn, m_hWnd, szFile, sizeof szFile, kImportFilter, kImportTitle);
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  if (!GetOpenFileNameA(&ofn)) {
    // Cancelling also arrives here; ShowErrorCode then stays silent and the dialog remains open.
    ShowErrorCode(m_hWnd, kImportErrorCode);
    return 0;
  }
  SetDlgItemText(IDC_PROFILE_IMPORT_PATH, szFile);
  if (FAILED(m_DataBase.ImportUrls(*user, szFile))) {
    MessageBoxA(m_hWnd, kImportFailed, captions::kError, MB_ICONERROR);
    WriteLogMessage(kImportFailedLog, LOG_STAMPED);
  }
  return 0;
}

LRESULT CSetMyProfileDlg::OnExport(WORD, WORD, HWND, BOOL&) {
  char GL_IDReturned[kFieldBufferSize] = {};
  const Logon logon = CheckLogon(GL_IDReturned, dialog_texts::kNotCertifiedLog);
  if (logon == Logon::kNone) {
    EndDialog(DIALOG_CANCELLED);
    return 0;
  }
  char szFile[kNameBufferSize] = {};
  OPENFILENAMEA ofn;
  FillFileDialog(ofn, m_hWnd, szFile, sizeof szFile, dialog_texts::kExchangeFileFilter, kExportTitle);
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_SHOWHELP;
  ofn.lpstrDefExt = dialog_texts::kExchangeFileExtension;
  if (!GetSaveFileNameA(&ofn)) {
    ShowErrorCode(m_hWnd, kExportErrorCode);
    return 0;
  }
  // Checked, not emptied: an existing export stays until the new one is
  // complete.
  HANDLE file =
      CreateFileA(szFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    MessageBoxA(m_hWnd, kCannotCreateExport, captions::kError, MB_ICONERROR);
    return 0;
  }
  SetDlgItemText(IDC_PROFILE_EXPORT_PATH, szFile);
  CloseHandle(file);
  // A user who has just given the password for this export is not asked
  // again.
  const BOOL justCertified = logon == Logon::kCertified ? TRUE : FALSE;
  if (FAILED(m_DataBase.ExportUrls(GL_IDReturned, szFile, EXPORT_ALL, nullptr, justCertified))) {
    MessageBoxA(m_hWnd, kExportFailed, captions::kError, MB_ICONERROR);
  }
  return 0;
}

LRESULT CSetMyProfileDlg::OnRestoreDefaults(WORD, WORD, HWND, BOOL&) {
  // Changes only the boxes; nothing is stored until OK or Apply, and Cancel drops it. The carried
  // bit is unaffected, since m_nLoadedProfile is left alone.
  ShowProfile(PROFILE_DEFAULTS);
  return 0;
}

LRESULT CSetMyProfileDlg::OnManageForms(WORD, WORD, HWND, BOOL&) {
  auto view = std::make_unique<CUrlsRecordedView>();
  view->DoModal(::GetActiveWindow());
  return 0;
}

LRESULT CSetMyProfileDlg::OnChangePassword(WORD, WORD, HWND, BOOL&) {
  char GL_IDReturned[kFieldBufferSize] = {};
  if (CheckLogon(GL_IDReturned, dialog_texts::kNotCertifiedLog) == Logon::kNone) {
    EndDialog(DIALOG_CANCELLED);
    return 0;
  }
  ChangeUsersPassword(m_DataBase, m_hWnd, GL_IDReturned);
  return 0;
}

LRESULT CSetMyProfileDlg::OnSmartProcessingClicked(WORD, WORD, HWND, BOOL&) {
  // Disabling leaves the check mark as it is, so turning smart URLs off and on again brings back
  // the earlier choice.
  GetDlgItem(IDC_PROFILE_NO_SMART_QUESTION)
      .EnableWindow(IsDlgButtonChecked(IDC_PROFILE_SMART_URLS) == BST_CHECKED ? TRUE : FALSE);
  return 0;
}
