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

  int state = 0;
  int loginIndex = -1;
  int passwordIndex = -1;
  int submitIndex = -1;
  bool ended = false;
  for (int i = 0; i < length_of_a_form && !ended; ++i) {
    CComPtr<IDispatch> element;
    if (FAILED(ItemAt(form, i, element))) {
      WriteLogMessage("Error - Could not handle an object of the current form...\n", LOG_STAMPED);
      return E_FAIL;
    }
    CComPtr<IHTMLInputElement> input;
    if (FAILED(element.QueryInterface(&input)) || !input) continue;
    CComBSTR bstrTypeOfEnaInputElem;
    if (FAILED(input->get_type(&bstrTypeOfEnaInputElem))) {
      WriteLogMessage("Error - Failed to read a form's element type...\n", LOG_STAMPED);
      continue;
    }
    switch (RoleOf(bstrTypeOfEnaInputElem)) {
      case InputRole::Text:
        if (state == 0 || state == 1) {
          loginIndex = i;
          state = 1;
        } else if (state == 2) {
          state = 3;
        } else if (state == 4) {
          state = 5;
        }
        break;
      case InputRole::Password:
        if (state == 0) {
          passwordIndex = i;
          state = 4;
        } else if (state == 1) {
          passwordIndex = i;
          state = 2;
        } else {
          // A second password: a change-password or registration form.
          ResetCandidate(CandidateFormIndx);
          *found = false;
          return S_OK;
        }
        break;
      case InputRole::Submit:
        if (state == 2 || state == 3) {
          submitIndex = i;
          *found = true;
          ended = true;
        }
        break;
      case InputRole::Other:
        break;
    }
  }

  if (state == 0 || state == 1) {
    ResetCandidate(CandidateFormIndx);
    return S_OK;
  }
  CCandidateForm& stored = m_Candidates[CandidateFormIndx];
  stored.Set(frameIndex, formIndex, loginIndex, passwordIndex, submitIndex, state);
  *found = true;

  CComPtr<IHTMLElement2> element2;
  if (FAILED(form->QueryInterface(IID_IHTMLElement2, reinterpret_cast<void**>(&element2))) || !element2) {
    WriteLogMessage("Error - Could not acquire interface IHTMLElement2...\n", LOG_STAMPED);
    return S_OK;
  }
  // Handlers come from page loads only.
  if (forced != 0) return S_OK;

  m_pSubmitHandler = nullptr;
  CHtmlEventHandler* handler = CHtmlEventHandler::Create(this, &Cmorvidex::OnFormSubmit, 1);
  if (handler == nullptr) return S_OK;
  handler->SetForm(form, stored);
  m_pSubmitHandler = handler;
  // Held across the call, so that a handler the form did not keep goes at
  // once (and clears m_pSubmitHandler as it goes).
  CComPtr<IDispatch> hold(handler);
  VARIANT_BOOL DasResult = VARIANT_FALSE;
  element2->attachEvent(CComBSTR(u"onsubmit"), handler, &DasResult);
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
