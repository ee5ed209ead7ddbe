/*
 * Shows an imported URL with a note and ends with the result of the button pressed. Both texts
 * must be set before DoModal, because OnInitDialog copies them to the controls only once.
 */
#include "exchange/importupdatedlg.h"

#include <cstring>

#include "resources/resources.h"

namespace {

// Zeroes the whole slot first, so null gives an empty text and 600 characters become 499 with a
// terminator behind them.
void SetText(char (&slot)[kUpdateTextBufferSize], const char* text) {
  std::memset(slot, 0, sizeof slot);
  if (text != nullptr) std::memcpy(slot, text, strnlen(text, sizeof slot - 1));
}

}  // namespace

CImportUpdateDlg::CImportUpdateDlg() {
  RegisterProgramResources();
  std::memset(m_szUrlText, 0, sizeof m_szUrlText);
  std::memset(m_szNoteText, 0, sizeof m_szNoteText);
}

void CImportUpdateDlg::SetUrlText(const char* text) { SetText(m_szUrlText, text); }

void CImportUpdateDlg::SetNoteText(const char* text) { SetText(m_szNoteText, text); }

LRESULT CImportUpdateDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CenterWindow(GetParent());
  SetDlgItemText(IDC_UPDATE_URL, m_szUrlText);
  SetDlgItemText(IDC_UPDATE_NOTE, m_szNoteText);
  return TRUE;
}

LRESULT CImportUpdateDlg::OnYes(WORD, WORD, HWND, BOOL&) {
  EndDialog(UPDATE_YES);
  return 0;
}

LRESULT CImportUpdateDlg::OnSkip(WORD, WORD, HWND, BOOL&) {
  EndDialog(UPDATE_SKIP);
  return 0;
}

LRESULT CImportUpdateDlg::OnYesToAll(WORD, WORD, HWND, BOOL&) {
  EndDialog(UPDATE_YES_TO_ALL);
  return 0;
}
