// The record and recall command: moves a login and a password between the
// current page's first login form (or, on a submit, the form being sent) and
// the logged-on user's record for the page URL.

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "browser/browser_texts.h"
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

using form_command::kByPageLoad;
using form_command::kBySubmit;
using form_command::kByUser;
using form_command::kQuiet;
using form_command::kRecall;
using form_command::kRecord;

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
constexpr char kNoFramesLog[] = "Error - Did not find any frames although expected to find at least one!\n";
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
constexpr char kSubmitLog[] = "Error - Could not submit form elements ...\n";
constexpr char kRecordElementLog[] = "Error - Could not find a specific form element...\n";
constexpr char kValueLog[] = "Error - Could not recall text for a specific form element...\n";
constexpr char kStoreLog[] = "Error - Could not store login password for a specific form...\n";

void Log(const char* text) { WriteLogMessage(text, LOG_STAMPED); }

// The one way the command fails: its log line, then E_FAIL.
HRESULT Fail(const char* logLine) {
  Log(logLine);
  return E_FAIL;
}

bool IsWebUrl(const char* url) {
  return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
}

// Reads the profile text as a decimal number whose bits are the PROFILE_ flags. strnlen keeps the
// read inside the array when it has no terminator. Text that is no number gives 0, which turns
// every automatic action off.
int ProfileBits(const CGlobalUserEntry& user) {
  int bits = 0;
  if (!record_framing::ReadDecimal(user.m_szProfile, strnlen(user.m_szProfile, sizeof user.m_szProfile), bits)) {
    return 0;
  }
  return bits;
}

// Item `index` of a collection; a NULL item counts as a failed call.
HRESULT CollectionItem(IHTMLElementCollection* items, int index, CComPtr<IDispatch>& item) {
  // Releasing first lets a loop reuse the pointer without leaking the last item or returning it
  // after a failed call.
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
  // Any earlier string is dropped before the getter writes its pointer. A read that succeeds with
  // a null string still returns true; SameFormText then takes it as a missing value.
  text.Empty();
  return SUCCEEDED((form->*get)(&text));
}

// Two missing values match, one missing value does not, two present ones
// when they are equal.
bool SameFormText(const CComBSTR& a, const CComBSTR& b) {
  if (a.m_str == nullptr || b.m_str == nullptr) return a.m_str == nullptr && b.m_str == nullptr;
  return a == b;
}

// Both forms' name, method and action, all read first; false when a read
// fails or a pair differs.
bool SameNameMethodAction(IHTMLFormElement* owner, IHTMLFormElement* form) {
  CComBSTR ownerName, ownerMethod, ownerAction, formName, formMethod, formAction;
  if (!FormText(owner, &IHTMLFormElement::get_name, ownerName) ||
      !FormText(form, &IHTMLFormElement::get_name, formName) ||
      !FormText(owner, &IHTMLFormElement::get_method, ownerMethod) ||
      !FormText(form, &IHTMLFormElement::get_method, formMethod) ||
      !FormText(owner, &IHTMLFormElement::get_action, ownerAction) ||
      !FormText(form, &IHTMLFormElement::get_action, formAction)) {
    return false;
  }
  return SameFormText(ownerName, formName) && SameFormText(ownerMethod, formMethod) &&
         SameFormText(ownerAction, formAction);
}

// Clicks `item` when it is an image input of `form`; true when the click
// went through.
bool ClickImageButtonOf(IDispatch* item, IHTMLFormElement* form) {
  CComQIPtr<IHTMLInputElement> input(item);
  if (!input) return false;
  CComBSTR type;
  if (FAILED(input->get_type(&type))) {
    Log(browser_texts::kTypeLog);
    return false;
  }
  if (type.ToUtf8() != "image") return false;
  CComPtr<IHTMLFormElement> owner;
  if (FAILED(input->get_form(&owner)) || !owner) return false;
  // Only the form's own image button: another form with the same name,
  // method and action would be sent in its place.
  if (!owner.IsEqualObject(form)) return false;
  if (!SameNameMethodAction(owner, form)) return false;
  CComQIPtr<IHTMLElement> image(item);
  return image && SUCCEEDED(image->click());
}

// The logon flag is the database's logon flag for this window and the
// page-load recall's submit toggle. Every way the command ends clears it,
// but for those that say it stays as it is.
class LogonFlagReset {
 public:
  explicit LogonFlagReset(int& flag) : m_flag(flag) {}
  LogonFlagReset(const LogonFlagReset&) = delete;
  LogonFlagReset& operator=(const LogonFlagReset&) = delete;
  ~LogonFlagReset() {
    if (!m_kept) m_flag = 0;
  }
  void Keep() { m_kept = true; }

 private:
  int& m_flag;
  bool m_kept = false;
};

// One run of the command, step by step. Pages that load while a box of the
// run waits change the instance's candidates and URL; the run keeps the
// form, the candidate and the page URL it found.
class FormCommandRun {
 public:
  FormCommandRun(Cmorvidex& helper, int command, int quiet, int trigger)
      : m_helper(helper),
        m_command(command),
        m_quiet(quiet),
        m_trigger(trigger),
        m_logonFlagReset(helper.m_nLogonFlag) {}

  HRESULT Run() {
    TakeSubmittedForm();
    if (Ending end = CheckEnabled()) return *end;
    if (Ending end = CheckPage()) return *end;
    if (Ending end = FindLoggedOnUser()) return *end;
    if (Ending end = CheckProfile()) return *end;
    if (Ending end = FindForm()) return *end;
    if (m_command == kRecall) return Recall();
    if (m_command == kRecord) return Record();
    m_logonFlagReset.Keep();
    if (m_quiet != kQuiet) Box(kUnknownCommand, captions::kWarningBare, MB_ICONINFORMATION);
    return S_OK;
  }

 private:
  // What a step gives back: nothing when the command goes on, else the
  // command's result.
  using Ending = std::optional<HRESULT>;
  static constexpr std::nullopt_t kGoOn = std::nullopt;

  int Box(const char* text, const char* caption, UINT style) {
    return MessageBoxA(m_helper.m_hWndBrowser, text, caption, style);
  }
  // The boxes that say there is nothing to do.
  void BoxUnlessQuiet(const char* text) {
    if (m_quiet != kQuiet) Box(text, captions::kWarning, MB_ICONINFORMATION);
  }
  HRESULT EndKeepingLogonFlag(HRESULT hr) {
    m_logonFlagReset.Keep();
    return hr;
  }
  // The database object is shared by every window of the process.
  void SetOwner() { g_BhoDataBase.SetOwner(m_helper.m_hWndBrowser, &m_helper.m_nLogonFlag); }

  // A submit records the form being sent, as its handler names it; the
  // handler is kept, since the page may drop it while a box waits.
  void TakeSubmittedForm() {
    if (m_trigger != kBySubmit) return;
    m_pageUrl = m_helper.m_szPageUrl;
    CHtmlEventHandler* handler = m_helper.m_pSubmittingHandler;
    if (m_command != kRecord || handler == nullptr || handler->Form() == nullptr) return;
    m_submittingHandler = handler;
    m_submitting = handler;
    m_form = handler->Form();
    m_candidate = handler->Candidate();
  }

  // The program may have been disabled since the page was scanned.
  Ending CheckEnabled() {
    SetOwner();
    bool disabled = true;
    g_BhoDataBase.IsMorvidexDisabled(disabled);
    if (!disabled) return kGoOn;
    if (m_command == kRecall) Box(kRecallDisabled, captions::kWarning, MB_ICONINFORMATION);
    if (m_command == kRecord) Box(kRecordDisabled, captions::kWarning, MB_ICONINFORMATION);
    return S_OK;
  }

  // A page with a login form, a log that can be written and a web URL.
  Ending CheckPage() {
    // A submit keeps the page's candidates as they are.
    if ((m_trigger == kByPageLoad || m_trigger == kByUser) && FAILED(m_helper.HandleHtmlPage(1))) {
      Log(kRescanFailedLog);
      return S_OK;
    }
    int validForms = 0;
    m_helper.CountValidForms(&validForms);
    if (validForms == 0) {
      BoxUnlessQuiet(kNoValidForm);
      return S_OK;
    }
    // When the log cannot be written its own box has told the user.
    if (FAILED(WriteLogMessage(nullptr, LOG_PROBE))) return EndKeepingLogonFlag(S_OK);
    if (!IsWebUrl(m_trigger == kBySubmit ? m_pageUrl.c_str() : m_helper.m_szPageUrl)) {
      BoxUnlessQuiet(kNoWebUrl);
      return S_OK;
    }
    return kGoOn;
  }

  // Only a user command opens the logon dialog when nobody is logged on.
  Ending FindLoggedOnUser() {
    m_user = std::make_unique<CGlobalUserEntry>();
    bool loggedOn = false;
    int NoUsersFlag = 1;
    SetOwner();
    if (SUCCEEDED(g_BhoDataBase.GetLoggedOnUserEntry(*m_user, loggedOn, m_trigger, &NoUsersFlag)) && loggedOn) {
      return kGoOn;
    }
    if (m_trigger != kByUser) return S_OK;
    // The table has no user and the offer to register one was declined.
    if (NoUsersFlag != 1) return EndKeepingLogonFlag(S_OK);
    SetOwner();
    if (FAILED(g_BhoDataBase.LogOnUser(m_user.get(), &loggedOn, nullptr, 1))) {
      Box(texts::kNotCertified, captions::kInformationShort, MB_ICONINFORMATION);
      return Fail(kNotAuthenticatedLog);
    }
    if (!loggedOn) return Fail(texts::kNoLogonLog);
    return kGoOn;
  }

  // What the user's profile leaves to do automatically.
  Ending CheckProfile() {
    m_profile = ProfileBits(*m_user);
    if (m_command == kRecall && m_trigger == kByPageLoad && (m_profile & PROFILE_AUTO_RECALL) == 0) return S_OK;
    if (m_trigger == kBySubmit && ((m_profile & PROFILE_AUTO_RECORD) == 0 || m_helper.m_bJustRecalled == 1)) {
      m_helper.m_bJustRecalled = 0;
      return S_OK;
    }
    return kGoOn;
  }

  // The form of candidate 0, unless a submit named its own.
  Ending FindForm() {
    if (m_form) return kGoOn;
    m_candidate = m_helper.m_Candidates[0];
    if (m_trigger != kBySubmit) {
      m_pageUrl = m_helper.m_szPageUrl;
      // A page loaded during the logon dialog brought its own URL.
      if (!IsWebUrl(m_pageUrl.c_str())) {
        BoxUnlessQuiet(kNoWebUrl);
        return S_OK;
      }
    }
    if (!ReadTopDocument()) return Fail(kDocumentLog);
    if (m_candidate.GetFrameIndex() != -1) {
      if (const char* failed = ReadFrameDocument()) return Fail(failed);
    }
    CComPtr<IHTMLElementCollection> forms;
    if (FAILED(m_document->get_forms(&forms)) || !forms) return Fail(kFormsLog);
    CComPtr<IDispatch> item;
    if (FAILED(CollectionItem(forms, m_candidate.GetFormIndex(), item))) return Fail(kFormItemLog);
    if (FAILED(item.QueryInterface(&m_form)) || !m_form) return Fail(kFormLog);
    return kGoOn;
  }

  bool ReadTopDocument() {
    CComPtr<IDispatch> top;
    return m_helper.m_spWebBrowser2 && SUCCEEDED(m_helper.m_spWebBrowser2->get_Document(&top)) && top &&
           SUCCEEDED(top.QueryInterface(&m_document)) && m_document;
  }

  // The candidate's frame's document in place of the top one; the log line
  // of the read that failed, or nullptr.
  const char* ReadFrameDocument() {
    CComPtr<IHTMLFramesCollection2> frames;
    if (FAILED(m_document->get_frames(&frames)) || !frames) return browser_texts::kFramesLog;
    LONG frameCount = 0;
    if (FAILED(frames->get_length(&frameCount))) return browser_texts::kFrameCountLog;
    if (frameCount == 0) return kNoFramesLog;
    CComVariant index(m_candidate.GetFrameIndex());
    CComVariant frame;
    if (FAILED(frames->item(&index, &frame)) || frame.vt != VT_DISPATCH || frame.pdispVal == nullptr) {
      return browser_texts::kFrameItemLog;
    }
    CComQIPtr<IHTMLWindow2> window(frame.pdispVal);
    if (!window) return browser_texts::kFrameWindowLog;
    CComPtr<IHTMLDocument2> frameDocument;
    if (FAILED(window->get_document(&frameDocument)) || !frameDocument) return kFrameDocumentLog;
    m_document = frameDocument;
    return nullptr;
  }

  HRESULT Recall() {
    auto found = std::make_unique<CUrlEntry>();
    CUrlEntry& record = *found;
    SetOwner();
    if (FAILED(g_BhoDataBase.FindUrlRecord(*m_user, m_pageUrl.c_str(), record, m_trigger == kByPageLoad ? 1 : 0,
                                           nullptr))) {
      return Fail(kFindLog);
    }
    if (!record.GetFoundFlag()) return EndKeepingLogonFlag(S_OK);
    m_helper.m_bJustRecalled = 1;
    if (const char* failed = FillForm(record)) return Fail(failed);

    const int kind = m_candidate.GetKind();
    if ((m_profile & PROFILE_AUTO_SUBMIT) == 0 || (kind != FORM_KIND_TEXT_PASSWORD && kind != FORM_KIND_PASSWORD)) {
      return EndKeepingLogonFlag(S_OK);
    }
    // A login page that comes back after an automatic submit is only
    // filled the next time, so a refused login does not loop: a set flag
    // is cleared as the command ends.
    if (m_trigger == kByPageLoad) {
      if (m_helper.m_nLogonFlag == 1) return S_OK;
      m_helper.m_nLogonFlag = 1;
    }
    return SendAfterRecall();
  }

  // The record's login (for forms whose login comes first) and password
  // into the form; the log line of the step that failed, or nullptr.
  const char* FillForm(const CUrlEntry& record) {
    const int kind = m_candidate.GetKind();
    if (kind == FORM_KIND_TEXT_PASSWORD || kind == FORM_KIND_TEXT_PASSWORD_TEXT) {
      CComPtr<IHTMLElement> login;
      if (FAILED(m_helper.GetFormElement(m_candidate.GetLoginIndex(), m_form, &login)) || !login) {
        return kLoginElementLog;
      }
      if (FAILED(login->setAttribute(CComBSTR("value"), CComVariant(record.m_szLogin), 0))) return kFillLog;
    }
    CComPtr<IHTMLElement> password;
    if (FAILED(m_helper.GetFormElement(m_candidate.GetPasswordIndex(), m_form, &password)) || !password) {
      return kFormObjectLog;
    }
    CSecretText text(record.m_szPassword);
    if (FAILED(password->setAttribute(CComBSTR("value"), text.AsVariant(), 0))) return kFillLog;
    return nullptr;
  }

  HRESULT SendAfterRecall() {
    // A click runs the form's onsubmit record, which this recall makes
    // skip; that skip must not undo the toggle.
    const int toggle = m_helper.m_nLogonFlag;
    if (const char* failed = SendForm()) return Fail(failed);
    if (m_trigger == kByPageLoad) m_helper.m_nLogonFlag = toggle;
    return EndKeepingLogonFlag(S_OK);
  }

  // The candidate's submit element, else the form's own image button, else
  // the form itself; the log line of the step that failed, or nullptr.
  const char* SendForm() {
    if (m_candidate.GetSubmitIndex() != -1) {
      CComPtr<IHTMLElement> submit;
      if (FAILED(m_helper.GetFormElement(m_candidate.GetSubmitIndex(), m_form, &submit)) || !submit) {
        return kFormObjectLog;
      }
      return FAILED(submit->click()) ? kClickLog : nullptr;
    }
    if (!m_document && !ReadTopDocument()) return kDocumentLog;
    CComPtr<IHTMLElementCollection> all;
    if (FAILED(m_document->get_all(&all)) || !all) return kAllLog;
    LONG count = 0;
    if (FAILED(all->get_length(&count))) return kAllLengthLog;
    bool clicked = false;
    for (LONG i = 0; i < count && !clicked; ++i) {
      CComPtr<IDispatch> item;
      if (FAILED(CollectionItem(all, static_cast<int>(i), item))) return browser_texts::kObjectLog;
      clicked = ClickImageButtonOf(item, m_form);
    }
    if (!clicked && FAILED(m_form->submit())) return kSubmitLog;
    return nullptr;
  }

  HRESULT Record() {
    // Recording leaves the logon flag as it is, however it ends.
    m_logonFlagReset.Keep();
    const int kind = m_candidate.GetKind();
    if (kind != FORM_KIND_TEXT_PASSWORD && kind != FORM_KIND_TEXT_PASSWORD_TEXT) {
      Box(kBadStructure, captions::kWarningBare, MB_ICONINFORMATION);
      return S_OK;
    }
    if (kind == FORM_KIND_TEXT_PASSWORD_TEXT &&
        Box(kMoreInputs, captions::kQuestionBare, MB_YESNO | MB_ICONQUESTION) != IDYES) {
      Box(kAbandoned, captions::kInformationShort, MB_ICONINFORMATION);
      return S_OK;
    }
    CComVariant loginValue;
    if (const char* failed = ReadValue(m_candidate.GetLoginIndex(), loginValue)) return Fail(failed);
    CComVariant passwordValue;
    if (const char* failed = ReadValue(m_candidate.GetPasswordIndex(), passwordValue)) return Fail(failed);
    // The page's string goes at once, wiped: only the holder keeps the text.
    CSecretText password;
    const bool passwordPresent = password.TakeVariant(passwordValue) && !password.empty();

    int questionMode = STORE_ASK_UPDATE;
    if (m_trigger == kBySubmit) {
      questionMode = STORE_ADD_ONLY;
      DetachSubmitHandler();
    }

    std::string login;
    const bool loginPresent = ValueText(loginValue, login);
    if (!passwordPresent || !loginPresent) {
      if (m_trigger != kBySubmit) Box(kNotFilled, captions::kWarningBare, MB_ICONINFORMATION);
      return S_OK;
    }
    SetOwner();
    if (FAILED(g_BhoDataBase.StoreUrlRecord(m_user->m_szUserId, m_pageUrl.c_str(), login.c_str(), password.c_str(),
                                            -1, questionMode, STORE_KIND_PAGE))) {
      return Fail(kStoreLog);
    }
    return S_OK;
  }

  // The "value" of the form's element at `index`; the log line of the read
  // that failed, or nullptr.
  const char* ReadValue(int index, CComVariant& value) {
    CComPtr<IHTMLElement> element;
    if (FAILED(m_helper.GetFormElement(index, m_form, &element)) || !element) return kRecordElementLog;
    if (FAILED(element->getAttribute(CComBSTR("value"), 0, &value))) return kValueLog;
    return nullptr;
  }

  // The form is recorded once; its handler goes.
  void DetachSubmitHandler() {
    CComQIPtr<IHTMLElement2> element2(m_form);
    if (!element2) {
      Log(browser_texts::kElement2Log);
    } else if (m_submitting) {
      element2->detachEvent(CComBSTR("onsubmit"), m_submitting);
      if (m_helper.m_pSubmitHandler == m_submittingHandler) m_helper.m_pSubmitHandler = nullptr;
    } else if (m_helper.m_pSubmitHandler != nullptr) {
      element2->detachEvent(CComBSTR("onsubmit"), m_helper.m_pSubmitHandler);
      m_helper.m_pSubmitHandler = nullptr;
    }
  }

  Cmorvidex& m_helper;
  const int m_command;
  const int m_quiet;
  const int m_trigger;
  // The handler of the form being submitted, held while the run lasts.
  CHtmlEventHandler* m_submittingHandler = nullptr;
  CComPtr<IDispatch> m_submitting;
  std::string m_pageUrl;
  std::unique_ptr<CGlobalUserEntry> m_user;
  int m_profile = 0;
  CComPtr<IHTMLDocument2> m_document;
  CComPtr<IHTMLFormElement> m_form;
  CCandidateForm m_candidate;
  // Last, so that the flag is cleared before the run lets go of the page.
  LogonFlagReset m_logonFlagReset;
};

}  // namespace

HRESULT Cmorvidex::DoFormCommand(int nCommand, int nQuiet, int nTrigger) {
  // A box of this command can let the window close; the instance must
  // outlive the command.
  CComPtr<IObjectWithSite> keepAlive(this);
  FormCommandRun run(*this, nCommand, nQuiet, nTrigger);
  return run.Run();
}
