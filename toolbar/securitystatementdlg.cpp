/*
 * Shows a fixed statement and a contact link in a dialog. StatementText joins the three constants
 * in order, OnInitDialog puts the result into the text control and prepares the link, and the
 * button handlers end the dialog with their own codes.
 */
#include "toolbar/securitystatementdlg.h"

#include <string>

#include "resources/resources.h"
#include "toolbar/contact_page.h"

namespace {

constexpr char kWhatItIs[] =
    "Draventis is no spyware, adware or malware. It works only locally, on your own computer, and only when you "
    "ask it to. It sends no information over the Internet. Your logins, passwords and the other data it keeps are "
    "stored encoded on your computer.\r\n\r\n";
constexpr char kHowToCheck[] =
    "Draventis does not send any sensitive information over the Internet. If you have any doubt, you can check it "
    "with well-known anti-malware programs.\r\n\r\n";
constexpr char kContact[] =
    "Feel free to contact us and we will be happy to provide you with detailed information to clarify any issues "
    "you might be confused about.\r\n";

}  // namespace

CSecurityStatementDlg::CSecurityStatementDlg() { RegisterProgramResources(); }

CSecurityStatementDlg::~CSecurityStatementDlg() = default;

// The first two parts end in two line breaks, which leaves a blank line before the next part; the
// last ends in one.
std::string CSecurityStatementDlg::StatementText() {
  std::string SecurityAllText = kWhatItIs;
  SecurityAllText += kHowToCheck;
  SecurityAllText += kContact;
  return SecurityAllText;
}

LRESULT CSecurityStatementDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  SetDlgItemText(IDC_PRIVACY_TEXT, StatementText().c_str());
  // Label and target are set first, so the link has both when it takes over the control.
  m_ContactLink.SetLabel("Contact Us");
  m_ContactLink.SetHyperLink(ContactPageUrl);
  m_ContactLink.SubclassWindow(GetDlgItem(IDC_PRIVACY_CONTACT_LINK));
  return TRUE;
}

LRESULT CSecurityStatementDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  EndDialog(IDOK);
  return 0;
}

LRESULT CSecurityStatementDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  EndDialog(IDCANCEL);
  return 0;
}

LRESULT CSecurityStatementDlg::OnContactUs(WORD, WORD, HWND, BOOL&) { return 0; }
