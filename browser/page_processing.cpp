#include <cstring>
#include <string>

#include "browser/browser_helper_table.h"
#include "browser/keyboard_hook.h"
#include "browser/morvidex.h"
#include "database/littlebigdatabase.h"
#include "database/log_writer.h"

namespace {

// A document's forms and their number, and which of the two reads failed.
enum class FormsRead { Ok, NoCollection, NoLength };

FormsRead ReadForms(IHTMLDocument2* document, CComPtr<IHTMLElementCollection>& forms, LONG& count) {
  count = 0;
  if (FAILED(document->get_forms(&forms)) || !forms) return FormsRead::NoCollection;
  if (FAILED(forms->get_length(&count))) return FormsRead::NoLength;
  return FormsRead::Ok;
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
    WriteLogMessage("Warning - System could not acquire a handler for an html document...\n", LOG_STAMPED);
    return E_FAIL;
  }
  CComPtr<IHTMLDocument2> htmlDocument;
  if (FAILED(document.QueryInterface(&htmlDocument)) || !htmlDocument) return S_OK;

  g_BrowserHelpers.Add(this);
  if (SUCCEEDED(InstallKeyboardHook())) g_bKeyboardHookInstalled = 1;

  CComPtr<IOleObject> oleObject;
  if (SUCCEEDED(document.QueryInterface(&oleObject)) && oleObject) {
    CComPtr<IOleClientSite> clientSite;
    if (SUCCEEDED(oleObject->GetClientSite(&clientSite)) && clientSite) {
      CComPtr<IDocHostUIHandler> uiHandler;
      CComPtr<IOleCommandTarget> commandTarget;
      clientSite.QueryInterface(&uiHandler);
      clientSite.QueryInterface(&commandTarget);
      m_spDefaultDocHostUIHandler = uiHandler;
      m_spDefaultOleCommandTarget = commandTarget;
    }
  }

  CComPtr<ICustomDoc> customDoc;
  if (SUCCEEDED(document.QueryInterface(&customDoc)) && customDoc) {
    if (FAILED(customDoc->SetUIHandler(static_cast<IDocHostUIHandler*>(this)))) {
      WriteLogMessage("Error - Could not assign UI Handler...\n", LOG_STAMPED);
      return E_FAIL;
    }
  }

  // A forced run comes from the command, which has read the setting itself.
  if (forced == 0) {
    bool DasMorvidexDisabledFlag = true;
    g_BhoDataBase.SetOwner(m_hWndBrowser, &m_nLogonFlag);
    g_BhoDataBase.IsMorvidexDisabled(DasMorvidexDisabledFlag);
    if (DasMorvidexDisabledFlag) {
      WriteLogMessage("Info - Morvidex is disabled. No form searching done..\n", LOG_STAMPED);
      return S_OK;
    }
    if (FAILED(WriteLogMessage("Info - Morvidex is enabled...\n", LOG_PROBE))) return S_OK;
  }

  CComPtr<IHTMLLocation> location;
  if (FAILED(htmlDocument->get_location(&location)) || !location) {
    WriteLogMessage("Error - Could not create a valid interface ÉHTMLLocation...\n", LOG_STAMPED);
    return E_FAIL;
  }
  CComBSTR full_my_url;
  if (FAILED(location->get_href(&full_my_url))) {
    WriteLogMessage("Error - Could not acquire current page url...\n", LOG_STAMPED);
    return E_FAIL;
  }
  const std::string url = full_my_url.ToUtf8();
  // A cut URL would become the key a login is stored under.
  if (url.size() >= sizeof(m_szPageUrl)) {
    m_szPageUrl[0] = '\0';
    WriteLogMessage("Error - The current page url is too long to be processed...\n", LOG_STAMPED);
    return E_FAIL;
  }
  std::memcpy(m_szPageUrl, url.data(), url.size());
  m_szPageUrl[url.size()] = '\0';

  if (FAILED(WriteLogMessage("Info - Windows user has required privileges to run Morvidex... \n", LOG_PROBE))) {
    return S_OK;
  }

  CComBSTR pageType;
  if (FAILED(m_spWebBrowser2->get_Type(&pageType))) {
    WriteLogMessage("Error - Could not define current page type...\n", LOG_STAMPED);
    return E_FAIL;
  }

  bool HaveAlreadyFoundAValidForm = false;
  bool frameFailed = false;
  CComPtr<IHTMLFramesCollection2> DasFrameCollectiva;
  if (FAILED(htmlDocument->get_frames(&DasFrameCollectiva)) || !DasFrameCollectiva) {
    WriteLogMessage("Error - Could not create a valid interface IHTMLFramesCollection2...\n", LOG_STAMPED);
    return E_FAIL;
  }
  LONG How_many_frames = 0;
  if (FAILED(DasFrameCollectiva->get_length(&How_many_frames))) {
    WriteLogMessage("Error - Could not calculate number of frames for the current page...\n", LOG_STAMPED);
    return E_FAIL;
  }

  // The first frame that cannot be read ends the frame search.
  for (LONG i = 0; i < How_many_frames; ++i) {
    CComVariant index(static_cast<int>(i));
    CComVariant frameItem;
    if (FAILED(DasFrameCollectiva->item(&index, &frameItem)) || frameItem.vt != VT_DISPATCH ||
        frameItem.pdispVal == nullptr) {
      WriteLogMessage("Error - Could not search a frame element...\n", LOG_STAMPED);
      frameFailed = true;
      break;
    }
    CComPtr<IHTMLWindow2> frameWindow;
    if (FAILED(frameItem.pdispVal->QueryInterface(IID_IHTMLWindow2, reinterpret_cast<void**>(&frameWindow))) ||
        !frameWindow) {
      WriteLogMessage("Error - Could not get a frame window...\n", LOG_STAMPED);
      frameFailed = true;
      break;
    }
    // A frame of another origin refuses its document; that is no error.
    CComPtr<IHTMLDocument2> frameDocument;
    if (FAILED(frameWindow->get_document(&frameDocument)) || !frameDocument) {
      frameFailed = true;
      break;
    }
    CComPtr<IHTMLElementCollection> DasFormCollectivaFrame;
    LONG How_many_formsFrame = 0;
    const FormsRead read = ReadForms(frameDocument, DasFormCollectivaFrame, How_many_formsFrame);
    if (read == FormsRead::NoCollection) {
      WriteLogMessage("Error - Could not get a frame's forms list...\n", LOG_STAMPED);
      frameFailed = true;
      break;
    }
    if (read == FormsRead::NoLength) {
      WriteLogMessage("Error - Could not get a frame's forms number...\n", LOG_STAMPED);
      frameFailed = true;
      break;
    }
    if (How_many_formsFrame > 0 &&
        FAILED(ScanDocumentForms(static_cast<int>(i), static_cast<int>(How_many_formsFrame), DasFormCollectivaFrame,
                                 &HaveAlreadyFoundAValidForm, forced))) {
      WriteLogMessage("Error - Failure completing the search for a valid form...\n", LOG_STAMPED);
      return E_FAIL;
    }
  }

  if (How_many_frames <= 0 || frameFailed || !HaveAlreadyFoundAValidForm) {
    CComPtr<IHTMLElementCollection> DasFormCollectiva;
    LONG How_many_forms = 0;
    const FormsRead read = ReadForms(htmlDocument, DasFormCollectiva, How_many_forms);
    if (read == FormsRead::NoCollection) {
      WriteLogMessage("Error - Could not create a valid interface IHTMLElementCollection...\n", LOG_STAMPED);
      return E_FAIL;
    }
    if (read == FormsRead::NoLength) {
      WriteLogMessage("Error - Could not calculate then number of forms for the current page...\n", LOG_STAMPED);
      return E_FAIL;
    }
    if (How_many_forms > 0 && FAILED(ScanDocumentForms(-1, static_cast<int>(How_many_forms), DasFormCollectiva,
                                                       &HaveAlreadyFoundAValidForm, forced))) {
      WriteLogMessage("Error - Failure completing the search for a valid form...\n", LOG_STAMPED);
      return E_FAIL;
    }
  }

  if (forced == 0) DoFormCommand(1, 1, 0);
  return S_OK;
}

HRESULT Cmorvidex::OnFormSubmit(int, VARIANT*) {
  if (FAILED(DoFormCommand(2, 2, 2))) {
    WriteLogMessage("Error - Auto Record on form submit could not be completed successfully!\n", LOG_STAMPED);
  }
  return S_OK;
}
