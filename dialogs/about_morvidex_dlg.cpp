/*
 * Fills the about box when it opens and ends it on OK. The version is read from the module itself,
 * while the credit, title and addresses come from the maker's text constants.
 */
#include "dialogs/about_morvidex_dlg.h"

#include <string>

#include "database/file_version.h"
#include "resources/maker_texts.h"
#include "resources/resources.h"

namespace {

constexpr char kNoVersion[] = "No info available(!)";

}  // namespace

// The resources are registered here, before DoModal needs the dialog template.
CAboutMorvidexDlg::CAboutMorvidexDlg() { RegisterProgramResources(); }

CAboutMorvidexDlg::~CAboutMorvidexDlg() = default;

BOOL CAboutMorvidexDlg::GetModuleFileVersion(CString& version) { return ReadModuleFileVersion(version); }

LRESULT CAboutMorvidexDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());

  CString version;
  if (GetModuleFileVersion(version)) {
    SetDlgItemText(IDC_ABOUT_VERSION, version);
  } else {
    // A module without version information still gets a text in the version field.
    SetDlgItemText(IDC_ABOUT_VERSION, kNoVersion);
  }
  SetDlgItemText(IDC_ABOUT_AUTHOR, kMakerAuthorCredit);
  SetDlgItemText(IDC_ABOUT_TITLE, kMakerProductTitle);

  const std::string webAddress = std::string("http://") + kMakerWebHost;
  // Label and target are set before subclassing, so the link control has both when it takes over
  // the window.
  m_hlWebSite.SetLabel(kMakerWebHost);
  m_hlWebSite.SetHyperLink(webAddress.c_str());
  m_hlWebSite.SubclassWindow(GetDlgItem(IDC_ABOUT_WEBSITE));

  const std::string mailAddress = std::string("mailto:") + kMakerMailAddress;
  m_hlEmail.SetLabel(kMakerMailAddress);
  m_hlEmail.SetHyperLink(mailAddress.c_str());
  m_hlEmail.SubclassWindow(GetDlgItem(IDC_ABOUT_EMAIL));
  return TRUE;
}

LRESULT CAboutMorvidexDlg::OnOK(WORD, WORD wID, HWND, BOOL&) {
  // The message map routes just IDOK here, so that is the dialog's result.
  EndDialog(wID);
  return 0;
}
