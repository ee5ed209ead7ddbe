#include <cstring>
#include <string>

#include "browser/browser_helper_table.h"
#include "browser/browser_texts.h"
#include "browser/keyboard_hook.h"
#include "browser/morvidex.h"
#include "database/littlebigdatabase.h"
#include "database/log_writer.h"

namespace {

void Log(const char* text) { WriteLogMessage(text, LOG_STAMPED); }

// A document's forms and their number, and which of the two reads failed.
enum class FormsRead { Ok, NoCollection, NoLength };

// A call that succeeds but yields no object counts as NoCollection, so after Ok the pointer can be
// used unchecked. A document without forms gives Ok with a count of 0.
FormsRead ReadForms(IHTMLDocument2* document, CComPtr<IHTMLElementCollection>& forms, LONG& count) {
  count = 0;
  if (FAILED(document->get_forms(&forms)) || !forms) return FormsRead::NoCollection;
  if (FAILED(forms->get_length(&count))) return FormsRead::NoLength;
  return FormsRead::Ok;
}

// The client site's own UI handler and command target, for what this helper
// hands on; then this helper as the document's UI handler.
HRESULT TakeOverUiHandler(Cmorvidex& helper, CComPtr<IDispatch>& document) {
  CComPtr<IOleObject> oleObject;
  if (SUCCEEDED(document.QueryInterface(&oleObject)) && oleObject) {
    CComPtr<IOleClientSite> clientSite;
    if (SUCCEEDED(oleObject->GetClientSite(&clientSite)) && clientSite) {
      CComPtr<IDocHostUIHandler> uiHandler;
      CComPtr<IOleCommandTarget> commandTarget;
      clientSite.QueryInterface(&uiHandler);
      clientSite.QueryInterface(&commandTarget);
      helper.m_spDefaultDocHostUIHandler = uiHandler;
      helper.m_spDefaultOleCommandTarget = commandTarget;
    }
  }
  CComPtr<ICustomDoc> customDoc;
  if (SUCCEEDED(document.QueryInterface(&customDoc)) && customDoc &&
      FAILED(customDoc->SetUIHandler(static_cast<IDocHostUIHandler*>(&helper)))) {
    Log("Error - Could not assign UI Handler...\n");
    return E_FAIL;
  }
  return S_OK;
}

// False when the program is disabled or the log cannot be written (its own
// box has said so).
bool SearchIsWanted(Cmorvidex& helper) {
  bool DasMorvidexDisabledFlag = true;
  g_BhoDataBase.SetOwner(helper.m_hWndBrowser, &helper.m_nLogonFlag);
  g_BhoDataBase.IsMorvidexDisabled(DasMorvidexDisabledFlag);
  if (DasMorvidexDisabledFlag) {
    Log("Info - Morvidex is disabled. No form searching done..\n");
    return false;
  }
  return SUCCEEDED(WriteLogMessage("Info - Morvidex is enabled...\n", LOG_PROBE));
}

HRESULT ReadPageUrl(Cmorvidex& helper, IHTMLDocument2* document) {
  CComPtr<IHTMLLocation> location;
  if (FAILED(document->get_location(&location)) || !location) {
    Log("Error - Could not create a valid interface ÉHTMLLocation...\n");
    return E_FAIL;
  }
  CComBSTR full_my_url;
  if (FAILED(location->get_href(&full_my_url))) {
    Log("Error - Could not acquire current page url...\n");
    return E_FAIL;
  }
  const std::string url = full_my_url.ToUtf8();
  // A cut URL would become the key a login is stored under.
  if (url.size() >= sizeof(helper.m_szPageUrl)) {
    helper.m_szPageUrl[0] = '\0';
    Log("Error - The current page url is too long to be processed...\n");
    return E_FAIL;
  }
  std::memcpy(helper.m_szPageUrl, url.data(), url.size());
  helper.m_szPageUrl[url.size()] = '\0';
  return S_OK;
}

// How the search of one frame ended: its forms scanned (or it had none), the
// frame unreadable (which ends the frame search), or the scan failed (which
// ends the page's processing).
enum class FrameSearch { Scanned, Unreadable, Failed };

FrameSearch SearchFrame(Cmorvidex& helper, IHTMLFramesCollection2* frames, int frameIndex, bool* found, int forced) {
  CComVariant index(frameIndex);
  CComVariant frameItem;
  if (FAILED(frames->item(&index, &frameItem)) || frameItem.vt != VT_DISPATCH || frameItem.pdispVal == nullptr) {
    Log(browser_texts::kFrameItemLog);
    return FrameSearch::Unreadable;
  }
  CComPtr<IHTMLWindow2> frameWindow;
  if (FAILED(frameItem.pdispVal->QueryInterface(IID_IHTMLWindow2, reinterpret_cast<void**>(&frameWindow))) ||
      !frameWindow) {
    Log(browser_texts::kFrameWindowLog);
    return FrameSearch::Unreadable;
  }
  // A frame of another origin refuses its document; that is no error.
  CComPtr<IHTMLDocument2> frameDocument;
  if (FAILED(frameWindow->get_document(&frameDocument)) || !frameDocument) return FrameSearch::Unreadable;
  CComPtr<IHTMLElementCollection> DasFormCollectivaFrame;
  LONG How_many_formsFrame = 0;
  switch (ReadForms(frameDocument, DasFormCollectivaFrame, How_many_formsFrame)) {
    case FormsRead::NoCollection:
      Log("Error - Could not get a frame's forms list...\n");
      return FrameSearch::Unreadable;
    case FormsRead::NoLength:
      Log("Error - Could not get a frame's forms number...\n");
      return FrameSearch::Unreadable;
    case FormsRead::Ok: break;
  }
  if (How_many_formsFrame > 0 &&
      FAILED(helper.ScanDocumentForms(frameIndex, static_cast<int>(How_many_formsFrame), DasFormCollectivaFrame, found,
                                      forced))) {
    Log("Error - Failure completing the search for a valid form...\n");
    return FrameSearch::Failed;
  }
  return FrameSearch::Scanned;
}

HRESULT SearchTopDocument(Cmorvidex& helper, IHTMLDocument2* document, bool* found, int forced) {
  CComPtr<IHTMLElementCollection> DasFormCollectiva;
  LONG How_many_forms = 0;
  switch (ReadForms(document, DasFormCollectiva, How_many_forms)) {
    case FormsRead::NoCollection:
      Log("Error - Could not create a valid interface IHTMLElementCollection...\n");
      return E_FAIL;
    case FormsRead::NoLength:
      Log("Error - Could not calculate then number of forms for the current page...\n");
      return E_FAIL;
    case FormsRead::Ok: break;
  }
  if (How_many_forms > 0 &&
      FAILED(helper.ScanDocumentForms(-1, static_cast<int>(How_many_forms), DasFormCollectiva, found, forced))) {
    Log("Error - Failure completing the search for a valid form...\n");
    return E_FAIL;
  }
  return S_OK;
}

// Every frame's forms, up to the first frame that cannot be read; the top
// document's when the page has no frames, a frame could not be read or the
// last frame scanned gave no candidate.
HRESULT SearchPageForms(Cmorvidex& helper, IHTMLDocument2* document, int forced) {
  bool HaveAlreadyFoundAValidForm = false;
  CComPtr<IHTMLFramesCollection2> DasFrameCollectiva;
  if (FAILED(document->get_frames(&DasFrameCollectiva)) || !DasFrameCollectiva) {
    Log(browser_texts::kFramesLog);
    return E_FAIL;
  }
  LONG How_many_frames = 0;
  if (FAILED(DasFrameCollectiva->get_length(&How_many_frames))) {
    Log(browser_texts::kFrameCountLog);
    return E_FAIL;
  }
  bool frameFailed = false;
  for (LONG i = 0; i < How_many_frames && !frameFailed; ++i) {
    const FrameSearch search =
        SearchFrame(helper, DasFrameCollectiva, static_cast<int>(i), &HaveAlreadyFoundAValidForm, forced);
    if (search == FrameSearch::Failed) return E_FAIL;
    frameFailed = search == FrameSearch::Unreadable;
  }
  if (How_many_frames > 0 && !frameFailed && HaveAlreadyFoundAValidForm) return S_OK;
  return SearchTopDocument(helper, document, &HaveAlreadyFoundAValidForm, forced);
}

}  // namespace

HRESULT Cmorvidex::HandleHtmlPage(int forced) {
  m_bJustRecalled = 0;
  if (forced != 0) {
    for (int i = 0; i < kCandidateSlotCount; ++i) ResetCandidate(i);
    std::memset(m_szPageUrl, 0, sizeof(m_szPageUrl));
  }

  CComPtr<IDispatch> document;
  if (!m_spWebBrowser2 || FAILED(m_spWebBrowser2->get_Document(&document)) || !document) {
    Log("Warning - System could not acquire a handler for an html document...\n");
    return E_FAIL;
  }
  CComPtr<IHTMLDocument2> htmlDocument;
  if (FAILED(document.QueryInterface(&htmlDocument)) || !htmlDocument) return S_OK;

  g_BrowserHelpers.Add(this);
  if (SUCCEEDED(InstallKeyboardHook())) g_bKeyboardHookInstalled = 1;
  if (FAILED(TakeOverUiHandler(*this, document))) return E_FAIL;

  // A forced run comes from the command, which has read the setting itself.
  if (forced == 0 && !SearchIsWanted(*this)) return S_OK;

  if (FAILED(ReadPageUrl(*this, htmlDocument))) return E_FAIL;
  if (FAILED(WriteLogMessage("Info - Windows user has required privileges to run Morvidex... \n", LOG_PROBE))) {
    return S_OK;
  }
  CComBSTR pageType;
  if (FAILED(m_spWebBrowser2->get_Type(&pageType))) {
    Log("Error - Could not define current page type...\n");
    return E_FAIL;
  }
  if (FAILED(SearchPageForms(*this, htmlDocument, forced))) return E_FAIL;

  if (forced == 0) DoFormCommand(form_command::kRecall, form_command::kQuiet, form_command::kByPageLoad);
  return S_OK;
}

HRESULT Cmorvidex::OnFormSubmit(int, VARIANT*) {
  if (FAILED(DoFormCommand(form_command::kRecord, form_command::kQuietOnSubmit, form_command::kBySubmit))) {
    Log("Error - Auto Record on form submit could not be completed successfully!\n");
  }
  return S_OK;
}
