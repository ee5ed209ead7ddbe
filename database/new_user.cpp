// New users of the program, created through the new-user dialog.

#include <cstdio>
#include <cstring>
#include <memory>

#include "database/dialog_results.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/program_texts.h"
#include "database/registerglobaliddlg.h"
#include "database/windows_account.h"
#include "platform/ui/services/messagebox.h"
#include "platform/ui/windowing/window.h"

namespace {

constexpr char kSameNameQuestion[] =
    "Would you like the new user to have the same\nlogin name as the current Windows account (%s)?";
constexpr std::size_t kQuestionBufferSize = 500;
constexpr char kLoginTaken[] = "Another user is already registered with the specified login";
constexpr char kCreated[] = "New User was created successfully !";
constexpr char kNotCreated[] = "Morvidex was unable to create the specified user!";

}  // namespace

HRESULT CLittleBigDataBase::CreateNewUser(int* noUsersFlag) {
  auto DasRealLoggedOn = std::make_unique<char[]>(kFieldBufferSize);
  std::memset(DasRealLoggedOn.get(), 0, kFieldBufferSize);
  SYSTEMTIME logonTime{};
  FindLoggedOnWindowsUser(DasRealLoggedOn.get(), logonTime);

  // The scratch record receives the stored ID and password of a login that
  // is taken; they are of no use here and are cleared again at once.
  auto GlUserReturnedEntry = std::make_unique<CGlobalUserEntry>();
  bool ExistsSuchLogin = false;

  bool offer = false;
  if (DasRealLoggedOn[0] != '\0' && std::strcmp(DasRealLoggedOn.get(), kNobody) != 0) {
    // A lookup that fails has shown its own boxes; the name counts as free.
    LookupLogin(DasRealLoggedOn.get(), GlUserReturnedEntry->m_szPassword, GlUserReturnedEntry->m_szUserId,
                ExistsSuchLogin);
    GlUserReturnedEntry->Clear();
    if (!ExistsSuchLogin) {
      char tmpWarningNow[kQuestionBufferSize];
      if (std::snprintf(tmpWarningNow, sizeof tmpWarningNow, kSameNameQuestion, DasRealLoggedOn.get()) < 0) {
        tmpWarningNow[0] = '\0';
      }
      offer = MessageBoxA(m_hWndOwner, tmpWarningNow, captions::kQuestionSpaced, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
  }

  for (;;) {
    GlUserReturnedEntry->Clear();
    CRegisterGlobalIdDlg dlg;
    const INT_PTR result =
        dlg.DoModal(::GetActiveWindow(), offer ? reinterpret_cast<LPARAM>(DasRealLoggedOn.get()) : 0);
    // A dialog that could not be shown took no login: as good as a cancel.
    if (result != DIALOG_ACCEPTED) return S_OK;

    ExistsSuchLogin = false;
    LookupLogin(dlg.m_szLogin, GlUserReturnedEntry->m_szPassword, GlUserReturnedEntry->m_szUserId, ExistsSuchLogin);
    GlUserReturnedEntry->Clear();
    if (ExistsSuchLogin) {
      MessageBoxA(m_hWndOwner, kLoginTaken, captions::kNotification, MB_ICONINFORMATION);
      continue;
    }
    // Another process may have taken the login since it was looked up; the
    // store finds that out under the table's lock.
    const HRESULT added = AddGlobalUser(dlg.m_szLogin, dlg.m_szPassword, noUsersFlag);
    if (added == S_FALSE) {
      MessageBoxA(m_hWndOwner, kLoginTaken, captions::kNotification, MB_ICONINFORMATION);
      continue;
    }
    if (SUCCEEDED(added)) {
      MessageBoxA(m_hWndOwner, kCreated, captions::kInformationSpaced, MB_ICONINFORMATION);
    } else {
      MessageBoxA(m_hWndOwner, kNotCreated, captions::kErrorSpaced, MB_ICONERROR);
    }
    return S_OK;
  }
}
