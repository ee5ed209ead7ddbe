// The record and recall command: moves a login and a password between the
// current page's first login form (or, on a submit, the form being sent) and
// the logged-on user's record for the page URL.

#include <cstring>
#include <memory>
#include <string>

#include "browser/html_event_handler.h"
#include "browser/morvidex.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/log_writer.h"
#include "database/profile_bits.h"
#include "database/program_texts.h"
#include "database/record_framing.h"
#include "database/secret_text.h"
#include "database/url_entry.h"
#include "platform/ui/services/messagebox.h"

namespace {

constexpr int kCommandRecall = 1;
constexpr int kCommandRecord = 2;
constexpr int kTriggerPageLoad = 0;
constexpr int kTriggerUser = 1;
constexpr int kTriggerSubmit = 2;

constexpr char kWarningDots[] = "Morvidex Warning...";
constexpr char kWarning[] = "Morvidex Warning";
constexpr char kInformation[] = "Morvidex Information";
constexpr char kQuestion[] = "Morvidex Question";

constexpr char kRecallDisabled[] =
    "Cannot recall data since Morvidex is disabled ! Try enabling Morvidex through Internet Explorer context menu !";
constexpr char kRecordDisabled[] =
    "Cannot record data since Morvidex is disabled ! Try enabling Morvidex through Internet Explorer context menu !";
constexpr char kNoValidForm[] = "No valid form found !";
constexpr char kNoWebUrl[] = "This page does not have a valid url (http://.....)!";
constexpr char kBadStructure[] = "The form does not appear to have a valid structure. Recording failed !";
constexpr char kMoreInputs[] = "The form has more input boxes than it should. Shall we continue recording ? ";
constexpr char kAbandoned[] = "Recording was abandoned !";
constexpr char kNotFilled[] = "The form fields are not filled correctly";
constexpr char kUnknownCommand[] = "Issued Unknown command";

constexpr char kRescanFailedLog[] =
    "Error - Could not process the current HTML page with Forced rescan technique...\n";
constexpr char kNotAuthenticatedLog[] = "Error - Could not authenticate a user...\n";
constexpr char kDocumentLog[] = "Error - Could not acquire the document contents of the current page...\n";
constexpr char kFramesLog[] = "Error - Could not create a valid interface IHTMLFramesCollection2...\n";
constexpr char kFrameCountLog[] = "Error - Could not calculate number of frames for the current page...\n";
constexpr char kNoFramesLog[] = "Error - Did not find any frames although expected to find at least one!\n";
constexpr char kFrameItemLog[] = "Error - Could not search a frame element...\n";
constexpr char kFrameWindowLog[] = "Error - Could not get a frame window...\n";
constexpr char kFrameDocumentLog[] = "Error - Could not get a frame's source...\n";
constexpr char kFormsLog[] = "Error - Could not acquire interface IHTMLElementCollection...\n";
constexpr char kFormItemLog[] = "Error - Could not recall a specific form...\n";
constexpr char kFormLog[] = "Error - Could not acquire interface IHTMLFormElement...\n";
constexpr char kFindLog[] = "Error - Could not recall from database...\n";
constexpr char kLoginElementLog[] = "Error - Could not find a specific object...\n";
constexpr char kFormObjectLog[] = "Error - Could not find a specific form object...\n";
constexpr char kFillLog[] = "Error - Could not fill in with text a specific form object...\n";
constexpr char kClickLog[] = "Error - Could not submit form element by clicking a submit button...\n";
constexpr char kAllLog[] = "Error - Could not get the objects of an extracted frame...\n";
constexpr char kAllLengthLog[] = "Error - Could not get length of an extracted frame...\n";
constexpr char kObjectLog[] = "Error - Could not handle an object of the current form...\n";
constexpr char kTypeLog[] = "Error - Failed to read a form's element type...\n";
constexpr char kSubmitLog[] = "Error - Could not submit form elements ...\n";
constexpr char kRecordElementLog[] = "Error - Could not find a specific form element...\n";
constexpr char kValueLog[] = "Error - Could not recall text for a specific form element...\n";
constexpr char kElement2Log[] = "Error - Could not acquire interface IHTMLElement2...\n";
constexpr char kStoreLog[] = "Error - Could not store login password for a specific form...\n";

void Log(const char* text) { WriteLogMessage(text, LOG_STAMPED); }

bool IsWebUrl(const char* url) {
  return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
}

int ProfileBits(const CGlobalUserEntry& user) {
  int bits = 0;
  if (!record_framing::ReadDecimal(user.m_szProfile, strnlen(user.m_szProfile, sizeof user.m_szProfile), bits)) {
    return 0;
  }
  return bits;
}

// Item `index` of a collection; a NULL item counts as a failed call.
HRESULT CollectionItem(IHTMLElementCollection* items, int index, CComPtr<IDispatch>& item) {
  item.Release();
  const HRESULT hr = items->item(CComVariant(index), CComVariant(0), &item);
  if (FAILED(hr)) return hr;
  return item ? S_OK : E_FAIL;
}

// A "value" read from the page; false when it is missing: not a string, a
// NULL string or an empty one.
bool ValueText(const VARIANT& value, std::string& text) {
  text.clear();
  if (value.vt != VT_BSTR) return false;
  text = platform::com::BstrToUtf8(value.bstrVal);
  return !text.empty();
}

// A form attribute for the image-button match; false when the read fails.
bool FormText(IHTMLFormElement* form, HRESULT (STDMETHODCALLTYPE IHTMLFormElement::*get)(BSTR*), CComBSTR& text) {
  text.Empty();
  return SUCCEEDED((form->*get)(&text));
}

// Two missing values match, one missing value does not, two present ones
// when they are equal.
bool SameFormText(const CComBSTR& a, const CComBSTR& b) {
  if (a.m_str == nullptr || b.m_str == nullptr) return a.m_str == nullptr && b.m_str == nullptr;
  return a == b;
}

}  // namespace

HRESULT Cmorvidex::DoFormCommand(int nCommand, int nQuiet, int nTrigger) {
  // A box of this command can let the window close; the instance must
  // outlive the command.
  CComPtr<IObjectWithSite> keepAlive(this);

  // A submit records the form being sent, as its handler names it; the
  // handler is kept, since the page may drop it while a box waits.
  CHtmlEventHandler* submittingHandler = nullptr;
  CComPtr<IDispatch> submitting;
  CComPtr<IHTMLFormElement> submittedForm;
  CCandidateForm submittedCandidate;
  std::string pageUrl;
  if (nTrigger == kTriggerSubmit) {
    pageUrl = m_szPageUrl;
    if (nCommand == kCommandRecord && m_pSubmittingHandler != nullptr && m_pSubmittingHandler->Form() != nullptr) {
      submittingHandler = m_pSubmittingHandler;
      submitting = submittingHandler;
      submittedForm = m_pSubmittingHandler->Form();
      submittedCandidate = m_pSubmittingHandler->Candidate();
    }
  }

  // The program may have been disabled since the page was scanned.
  g_BhoDataBase.SetOwner(m_hWndBrowser, &m_nLogonFlag);
  bool disabled = true;
  g_BhoDataBase.IsMorvidexDisabled(disabled);
  if (disabled) {
    if (nCommand == kCommandRecall) MessageBoxA(m_hWndBrowser, kRecallDisabled, kWarningDots, MB_ICONINFORMATION);
    if (nCommand == kCommandRecord) MessageBoxA(m_hWndBrowser, kRecordDisabled, kWarningDots, MB_ICONINFORMATION);
    m_nLogonFlag = 0;
    return S_OK;
  }

  // A submit keeps the page's candidates as they are.
  if (nTrigger == kTriggerPageLoad || nTrigger == kTriggerUser) {
    if (FAILED(HandleHtmlPage(1))) {
      Log(kRescanFailedLog);
      m_nLogonFlag = 0;
      return S_OK;
    }
  }

  int validForms = 0;
  CountValidForms(&validForms);
  if (validForms == 0) {
    if (nQuiet != 1) MessageBoxA(m_hWndBrowser, kNoValidForm, kWarningDots, MB_ICONINFORMATION);
    m_nLogonFlag = 0;
    return S_OK;
  }

  // When the log cannot be written its own box has told the user.
  if (FAILED(WriteLogMessage(nullptr, LOG_PROBE))) return S_OK;

  if (!IsWebUrl(nTrigger == kTriggerSubmit ? pageUrl.c_str() : m_szPageUrl)) {
    if (nQuiet != 1) MessageBoxA(m_hWndBrowser, kNoWebUrl, kWarningDots, MB_ICONINFORMATION);
    m_nLogonFlag = 0;
    return S_OK;
  }

  auto userRecord = std::make_unique<CGlobalUserEntry>();
  CGlobalUserEntry& user = *userRecord;
  bool loggedOn = false;
  int NoUsersFlag = 1;
  g_BhoDataBase.SetOwner(m_hWndBrowser, &m_nLogonFlag);
  if (FAILED(g_BhoDataBase.GetLoggedOnUserEntry(user, loggedOn, nTrigger, &NoUsersFlag)) || !loggedOn) {
    if (nTrigger != kTriggerUser) {
      m_nLogonFlag = 0;
      return S_OK;
    }
    // The table has no user and the offer to register one was declined.
    if (NoUsersFlag != 1) return S_OK;
    g_BhoDataBase.SetOwner(m_hWndBrowser, &m_nLogonFlag);
    if (FAILED(g_BhoDataBase.LogOnUser(&user, &loggedOn, nullptr, 1))) {
      MessageBoxA(m_hWndBrowser, texts::kNotCertified, kInformation, MB_ICONINFORMATION);
      Log(kNotAuthenticatedLog);
      m_nLogonFlag = 0;
      return E_FAIL;
    }
    if (!loggedOn) {
      Log(texts::kNoLogonLog);
      m_nLogonFlag = 0;
      return E_FAIL;
    }
  }

  // What the user's profile leaves to do automatically.
  const int profile = ProfileBits(user);
  if (nCommand == kCommandRecall && nTrigger == kTriggerPageLoad && (profile & PROFILE_AUTO_RECALL) == 0) {
    m_nLogonFlag = 0;
    return S_OK;
  }
  if (nTrigger == kTriggerSubmit && ((profile & PROFILE_AUTO_RECORD) == 0 || m_bJustRecalled == 1)) {
    m_bJustRecalled = 0;
    m_nLogonFlag = 0;
    return S_OK;
  }

  // The form, and the candidate and page URL that go with it: pages
  // that load while a box of this command waits change the instance's, not
  // these.
  CComPtr<IHTMLDocument2> document;
  CComPtr<IHTMLFormElement> form;
  CCandidateForm candidate;
  if (submittedForm) {
    form = submittedForm;
    candidate = submittedCandidate;
  } else {
    candidate = m_Candidates[0];
    if (nTrigger != kTriggerSubmit) {
      pageUrl = m_szPageUrl;
      // A page loaded during the logon dialog brought its own URL.
      if (!IsWebUrl(pageUrl.c_str())) {
        if (nQuiet != 1) MessageBoxA(m_hWndBrowser, kNoWebUrl, kWarningDots, MB_ICONINFORMATION);
        m_nLogonFlag = 0;
        return S_OK;
      }
    }
    auto fail = [this](const char* line) {
      Log(line);
      m_nLogonFlag = 0;
      return E_FAIL;
    };
    CComPtr<IDispatch> top;
    if (!m_spWebBrowser2 || FAILED(m_spWebBrowser2->get_Document(&top)) || !top ||
        FAILED(top.QueryInterface(&document)) || !document) {
      return fail(kDocumentLog);
    }
    if (candidate.GetFrameIndex() != -1) {
      CComPtr<IHTMLFramesCollection2> frames;
      if (FAILED(document->get_frames(&frames)) || !frames) return fail(kFramesLog);
      LONG frameCount = 0;
      if (FAILED(frames->get_length(&frameCount))) return fail(kFrameCountLog);
      if (frameCount == 0) return fail(kNoFramesLog);
      CComVariant index(candidate.GetFrameIndex());
      CComVariant frame;
      if (FAILED(frames->item(&index, &frame)) || frame.vt != VT_DISPATCH || frame.pdispVal == nullptr) {
        return fail(kFrameItemLog);
      }
      CComQIPtr<IHTMLWindow2> window(frame.pdispVal);
      if (!window) return fail(kFrameWindowLog);
      CComPtr<IHTMLDocument2> frameDocument;
      if (FAILED(window->get_document(&frameDocument)) || !frameDocument) return fail(kFrameDocumentLog);
      document = frameDocument;
    }
    CComPtr<IHTMLElementCollection> forms;
    if (FAILED(document->get_forms(&forms)) || !forms) return fail(kFormsLog);
    CComPtr<IDispatch> item;
    if (FAILED(CollectionItem(forms, candidate.GetFormIndex(), item))) return fail(kFormItemLog);
    if (FAILED(item.QueryInterface(&form)) || !form) return fail(kFormLog);
  }
  const int kind = candidate.GetKind();

  if (nCommand == kCommandRecall) {
    auto fail = [this](const char* line) {
      Log(line);
      m_nLogonFlag = 0;
      return E_FAIL;
    };
    auto found = std::make_unique<CUrlEntry>();
    CUrlEntry& record = *found;
    g_BhoDataBase.SetOwner(m_hWndBrowser, &m_nLogonFlag);
    if (FAILED(g_BhoDataBase.FindUrlRecord(user, pageUrl.c_str(), record, nTrigger == kTriggerPageLoad ? 1 : 0,
                                           nullptr))) {
      return fail(kFindLog);
    }
    if (!record.GetFoundFlag()) return S_OK;
    m_bJustRecalled = 1;

    if (kind == FORM_KIND_TEXT_PASSWORD || kind == FORM_KIND_TEXT_PASSWORD_TEXT) {
      CComPtr<IHTMLElement> login;
      if (FAILED(GetFormElement(candidate.GetLoginIndex(), form, &login)) || !login) return fail(kLoginElementLog);
      if (FAILED(login->setAttribute(CComBSTR("value"), CComVariant(record.m_szLogin), 0))) return fail(kFillLog);
    }
    {
      CComPtr<IHTMLElement> password;
      if (FAILED(GetFormElement(candidate.GetPasswordIndex(), form, &password)) || !password) {
        return fail(kFormObjectLog);
      }
      CSecretText text(record.m_szPassword);
      if (FAILED(password->setAttribute(CComBSTR("value"), text.AsVariant(), 0))) return fail(kFillLog);
    }

    if ((profile & PROFILE_AUTO_SUBMIT) == 0 || (kind != FORM_KIND_TEXT_PASSWORD && kind != FORM_KIND_PASSWORD)) {
      return S_OK;
    }
    // A login page that comes back after an automatic submit is only
    // filled the next time, so a refused login does not loop.
    if (nTrigger == kTriggerPageLoad) {
      if (m_nLogonFlag == 1) {
        m_nLogonFlag = 0;
        return S_OK;
      }
      m_nLogonFlag = 1;
    }

    // A click runs the form's onsubmit record, which this recall makes
    // skip; that skip must not undo the toggle.
    const int toggle = m_nLogonFlag;
    if (candidate.GetSubmitIndex() != -1) {
      CComPtr<IHTMLElement> submit;
      if (FAILED(GetFormElement(candidate.GetSubmitIndex(), form, &submit)) || !submit) {
        return fail(kFormObjectLog);
      }
      if (FAILED(submit->click())) return fail(kClickLog);
      if (nTrigger == kTriggerPageLoad) m_nLogonFlag = toggle;
      return S_OK;
    }
    if (!document) {
      CComPtr<IDispatch> top;
      if (!m_spWebBrowser2 || FAILED(m_spWebBrowser2->get_Document(&top)) || !top ||
          FAILED(top.QueryInterface(&document)) || !document) {
        return fail(kDocumentLog);
      }
    }
    CComPtr<IHTMLElementCollection> all;
    if (FAILED(document->get_all(&all)) || !all) return fail(kAllLog);
    LONG count = 0;
    if (FAILED(all->get_length(&count))) return fail(kAllLengthLog);
    bool clicked = false;
    for (LONG i = 0; i < count && !clicked; ++i) {
      CComPtr<IDispatch> item;
      if (FAILED(CollectionItem(all, static_cast<int>(i), item))) return fail(kObjectLog);
      CComQIPtr<IHTMLInputElement> input(item);
      if (!input) continue;
      CComBSTR type;
      if (FAILED(input->get_type(&type))) {
        Log(kTypeLog);
        continue;
      }
      if (type.ToUtf8() != "image") continue;
      CComPtr<IHTMLFormElement> owner;
      if (FAILED(input->get_form(&owner)) || !owner) continue;
      // Only the candidate's own image button: another form with the same
      // name, method and action would be sent in its place.
      if (!owner.IsEqualObject(form)) continue;
      CComBSTR ownerName, ownerMethod, ownerAction, formName, formMethod, formAction;
      if (!FormText(owner, &IHTMLFormElement::get_name, ownerName) ||
          !FormText(form, &IHTMLFormElement::get_name, formName) ||
          !FormText(owner, &IHTMLFormElement::get_method, ownerMethod) ||
          !FormText(form, &IHTMLFormElement::get_method, formMethod) ||
          !FormText(owner, &IHTMLFormElement::get_action, ownerAction) ||
          !FormText(form, &IHTMLFormElement::get_action, formAction)) {
        continue;
      }
      if (!SameFormText(ownerName, formName) || !SameFormText(ownerMethod, formMethod) ||
          !SameFormText(ownerAction, formAction)) {
        continue;
      }
      CComQIPtr<IHTMLElement> image(item);
      clicked = image && SUCCEEDED(image->click());
    }
    if (!clicked && FAILED(form->submit())) return fail(kSubmitLog);
    if (nTrigger == kTriggerPageLoad) m_nLogonFlag = toggle;
    return S_OK;
  }

  if (nCommand == kCommandRecord) {
    if (kind != FORM_KIND_TEXT_PASSWORD && kind != FORM_KIND_TEXT_PASSWORD_TEXT) {
      MessageBoxA(m_hWndBrowser, kBadStructure, kWarning, MB_ICONINFORMATION);
      return S_OK;
    }
    if (kind == FORM_KIND_TEXT_PASSWORD_TEXT &&
        MessageBoxA(m_hWndBrowser, kMoreInputs, kQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      MessageBoxA(m_hWndBrowser, kAbandoned, kInformation, MB_ICONINFORMATION);
      return S_OK;
    }
    CComPtr<IHTMLElement> loginElement;
    CComPtr<IHTMLElement> passwordElement;
    if (FAILED(GetFormElement(candidate.GetLoginIndex(), form, &loginElement)) || !loginElement) {
      Log(kRecordElementLog);
      return E_FAIL;
    }
    CComVariant loginValue;
    if (FAILED(loginElement->getAttribute(CComBSTR("value"), 0, &loginValue))) {
      Log(kValueLog);
      return E_FAIL;
    }
    if (FAILED(GetFormElement(candidate.GetPasswordIndex(), form, &passwordElement)) || !passwordElement) {
      Log(kRecordElementLog);
      return E_FAIL;
    }
    CComVariant passwordValue;
    if (FAILED(passwordElement->getAttribute(CComBSTR("value"), 0, &passwordValue))) {
      Log(kValueLog);
      return E_FAIL;
    }
    // The page's string goes at once, wiped: only the holder keeps the text.
    CSecretText password;
    const bool passwordPresent = password.TakeVariant(passwordValue) && !password.empty();

    int questionMode = STORE_ASK_UPDATE;
    if (nTrigger == kTriggerSubmit) {
      questionMode = STORE_ADD_ONLY;
      // The form is recorded once; its handler goes.
      CComQIPtr<IHTMLElement2> element2(form);
      if (!element2) {
        Log(kElement2Log);
      } else if (submitting) {
        element2->detachEvent(CComBSTR("onsubmit"), submitting);
        if (m_pSubmitHandler == submittingHandler) m_pSubmitHandler = nullptr;
      } else if (m_pSubmitHandler != nullptr) {
        element2->detachEvent(CComBSTR("onsubmit"), m_pSubmitHandler);
        m_pSubmitHandler = nullptr;
      }
    }

    std::string login;
    const bool loginPresent = ValueText(loginValue, login);
    const bool present = passwordPresent && loginPresent;
    HRESULT hr = S_OK;
    if (present) {
      g_BhoDataBase.SetOwner(m_hWndBrowser, &m_nLogonFlag);
      if (FAILED(g_BhoDataBase.StoreUrlRecord(user.m_szUserId, pageUrl.c_str(), login.c_str(), password.c_str(), -1,
                                              questionMode, STORE_KIND_PAGE))) {
        Log(kStoreLog);
        hr = E_FAIL;
      }
    } else if (nTrigger != kTriggerSubmit) {
      MessageBoxA(m_hWndBrowser, kNotFilled, kWarning, MB_ICONINFORMATION);
    }
    return hr;
  }

  if (nQuiet != 1) MessageBoxA(m_hWndBrowser, kUnknownCommand, kWarning, MB_ICONINFORMATION);
  return S_OK;
}
