#include "browser/browser_texts.h"
#include "browser/html_event_handler.h"
#include "browser/morvidex.h"
#include "database/log_writer.h"

namespace {

// Collections take the position in the name argument and 0 as the index.
HRESULT ItemAt(IHTMLElementCollection* collection, int position, CComPtr<IDispatch>& item) {
  item.Release();
  if (collection == nullptr) return E_POINTER;
  const HRESULT hr = collection->item(CComVariant(position), CComVariant(0), &item);
  if (FAILED(hr)) return hr;
  // A null item is no item.
  return item ? S_OK : E_FAIL;
}

HRESULT ItemAt(IHTMLFormElement* form, int position, CComPtr<IDispatch>& item) {
  item.Release();
  if (form == nullptr) return E_POINTER;
  const HRESULT hr = form->item(CComVariant(position), CComVariant(0), &item);
  if (FAILED(hr)) return hr;
  return item ? S_OK : E_FAIL;
}

enum class InputRole { Other, Text, Password, Submit };

// Only the exact lower-case words count; a missing type is a text input.
InputRole RoleOf(const CComBSTR& type) {
  if (type.m_str == nullptr) return InputRole::Text;
  const std::string text = type.ToUtf8();
  if (text == "text") return InputRole::Text;
  if (text == "password") return InputRole::Password;
  if (text == "submit" || text == "image" || text == "button") return InputRole::Submit;
  return InputRole::Other;
}

// The login form a form's inputs make, taken in their order: the kind it
// would be stored as, with the indices of its login, password and submit.
class InputOrder {
 public:
  enum class Next { GoOn, Complete, SecondPassword };

  // What the input at `index` makes of the order: a submit after the
  // password completes it; a second password makes it a change-password or
  // registration form.
  Next Take(InputRole role, int index) {
    switch (role) {
      case InputRole::Text:
        if (m_kind == FORM_KIND_FREE || m_kind == kLoginOnly) {
          m_loginIndex = index;
          m_kind = kLoginOnly;
        } else if (m_kind == FORM_KIND_TEXT_PASSWORD) {
          m_kind = FORM_KIND_TEXT_PASSWORD_TEXT;
        } else if (m_kind == FORM_KIND_PASSWORD) {
          m_kind = FORM_KIND_PASSWORD_TEXT;
        }
        return Next::GoOn;
      case InputRole::Password:
        if (m_kind == FORM_KIND_FREE) {
          m_passwordIndex = index;
          m_kind = FORM_KIND_PASSWORD;
        } else if (m_kind == kLoginOnly) {
          m_passwordIndex = index;
          m_kind = FORM_KIND_TEXT_PASSWORD;
        } else {
          return Next::SecondPassword;
        }
        return Next::GoOn;
      case InputRole::Submit:
        if (m_kind != FORM_KIND_TEXT_PASSWORD && m_kind != FORM_KIND_TEXT_PASSWORD_TEXT) return Next::GoOn;
        m_submitIndex = index;
        return Next::Complete;
      case InputRole::Other: break;
    }
    return Next::GoOn;
  }

  // No password input: no login form.
  bool HasPassword() const { return m_kind != FORM_KIND_FREE && m_kind != kLoginOnly; }
  void Store(CCandidateForm& slot, int frameIndex, int formIndex) const {
    slot.Set(frameIndex, formIndex, m_loginIndex, m_passwordIndex, m_submitIndex, m_kind);
  }

 private:
  // A text input and no password yet.
  static constexpr int kLoginOnly = 1;
  int m_kind = FORM_KIND_FREE;
  int m_loginIndex = -1;
  int m_passwordIndex = -1;
  int m_submitIndex = -1;
};

// A new submit handler on a page-load candidate's form, named in
// m_pSubmitHandler while the form holds it.
void AttachSubmitHandler(Cmorvidex& helper, IHTMLFormElement* form, IHTMLElement2* element2,
                         const CCandidateForm& stored) {
  helper.m_pSubmitHandler = nullptr;
  CHtmlEventHandler* handler = CHtmlEventHandler::Create(&helper, &Cmorvidex::OnFormSubmit, 1);
  if (handler == nullptr) return;
  handler->SetForm(form, stored);
  helper.m_pSubmitHandler = handler;
  // Held across the call, so that a handler the form did not keep goes at
  // once (and clears m_pSubmitHandler as it goes).
  CComPtr<IDispatch> hold(handler);
  VARIANT_BOOL DasResult = VARIANT_FALSE;
  element2->attachEvent(CComBSTR(u"onsubmit"), handler, &DasResult);
}

}  // namespace

HRESULT Cmorvidex::FindFreeCandidate(int* index) {
  for (int i = 0; i < kCandidateSlotCount; ++i) {
    if (m_Candidates[i].IsFree()) {
      if (index != nullptr) *index = i;
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT Cmorvidex::GetFreeCandidate(int* index) { return SUCCEEDED(FindFreeCandidate(index)) ? S_OK : E_FAIL; }

void Cmorvidex::ResetCandidate(int index) {
  if (index >= 0 && index < kCandidateSlotCount) m_Candidates[index].Reset();
}

void Cmorvidex::CountValidForms(int* count) {
  if (count == nullptr) return;
  *count = 0;
  for (const auto& candidate : m_Candidates) {
    if (candidate.IsComplete() || candidate.IsMultiField()) ++*count;
  }
}

HRESULT Cmorvidex::ScanDocumentForms(int frameIndex, int formCount, IHTMLElementCollection* forms, bool* found,
                                     int forced) {
  bool unused = false;
  if (found == nullptr) found = &unused;
  *found = false;
  for (int i = 0; i < formCount; ++i) {
    CComPtr<IDispatch> item;
    if (FAILED(ItemAt(forms, i, item))) {
      WriteLogMessage("Error - Could not process a certain form from current page...\n", LOG_STAMPED);
      return E_FAIL;
    }
    CComPtr<IHTMLFormElement> ppvUnaForma;
    if (FAILED(item.QueryInterface(&ppvUnaForma)) || !ppvUnaForma) {
      WriteLogMessage("Error - Could not create a valid interface IHTMLFormElement...\n", LOG_STAMPED);
      return E_FAIL;
    }
    if (FAILED(EvaluateFormCandidate(frameIndex, i, ppvUnaForma, found, forced))) {
      WriteLogMessage("Error - Could not evaluate a specific HTML form\n", LOG_STAMPED);
      return E_FAIL;
    }
  }
  return S_OK;
}

HRESULT Cmorvidex::EvaluateFormCandidate(int frameIndex, int formIndex, IHTMLFormElement* form, bool* found,
                                         int forced) {
  bool unused = false;
  if (found == nullptr) found = &unused;
  LONG length_of_a_form = 0;
  if (form == nullptr || FAILED(form->get_length(&length_of_a_form))) {
    WriteLogMessage("Error - Could not calculate the number of objects for the current form...\n", LOG_STAMPED);
    return E_FAIL;
  }
  if (length_of_a_form <= 0) return S_OK;

  int CandidateFormIndx = -1;
  if (FAILED(GetFreeCandidate(&CandidateFormIndx))) {
    WriteLogMessage("Error - Could not evaluate a form as candidate...\n", LOG_STAMPED);
    return E_FAIL;
  }

  InputOrder order;
  bool ended = false;
  for (int i = 0; i < length_of_a_form && !ended; ++i) {
    CComPtr<IDispatch> element;
    if (FAILED(ItemAt(form, i, element))) {
      WriteLogMessage(browser_texts::kObjectLog, LOG_STAMPED);
      return E_FAIL;
    }
    CComPtr<IHTMLInputElement> input;
    if (FAILED(element.QueryInterface(&input)) || !input) continue;
    CComBSTR bstrTypeOfEnaInputElem;
    if (FAILED(input->get_type(&bstrTypeOfEnaInputElem))) {
      WriteLogMessage(browser_texts::kTypeLog, LOG_STAMPED);
      continue;
    }
    switch (order.Take(RoleOf(bstrTypeOfEnaInputElem), i)) {
      case InputOrder::Next::SecondPassword:
        ResetCandidate(CandidateFormIndx);
        *found = false;
        return S_OK;
      case InputOrder::Next::Complete:
        *found = true;
        ended = true;
        break;
      case InputOrder::Next::GoOn: break;
    }
  }

  if (!order.HasPassword()) {
    ResetCandidate(CandidateFormIndx);
    return S_OK;
  }
  CCandidateForm& stored = m_Candidates[CandidateFormIndx];
  order.Store(stored, frameIndex, formIndex);
  *found = true;

  CComPtr<IHTMLElement2> element2;
  if (FAILED(form->QueryInterface(IID_IHTMLElement2, reinterpret_cast<void**>(&element2))) || !element2) {
    WriteLogMessage(browser_texts::kElement2Log, LOG_STAMPED);
    return S_OK;
  }
  // Handlers come from page loads only.
  if (forced == 0) AttachSubmitHandler(*this, form, element2, stored);
  return S_OK;
}

HRESULT Cmorvidex::GetFormElement(int elementIndex, IHTMLFormElement* form, IHTMLElement** element) {
  if (element != nullptr) *element = nullptr;
  CComVariant varLoginId(elementIndex);
  CComPtr<IDispatch> item;
  if (form == nullptr || FAILED(form->item(varLoginId, CComVariant(0), &item)) || !item) {
    WriteLogMessage("Error - Could not acquire a specific form...\n", LOG_STAMPED);
    return E_FAIL;
  }
  if (element == nullptr || FAILED(item.QueryInterface(element)) || *element == nullptr) {
    WriteLogMessage("Error - Could not acquire interface IHTMLElement...\n", LOG_STAMPED);
    return E_FAIL;
  }
  return S_OK;
}
