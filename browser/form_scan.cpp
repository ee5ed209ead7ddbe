#include "browser/morvidex.h"

HRESULT Cmorvidex::FindFreeCandidate(int* index) {
  for (int i = 0; i < kCandidateSlotCount; ++i) {
    if (m_Candidates[i].IsFree()) {
      *index = i;
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT Cmorvidex::GetFreeCandidate(int* index) { return FindFreeCandidate(index); }

void Cmorvidex::ResetCandidate(int index) { m_Candidates[index].Reset(); }

void Cmorvidex::CountValidForms(int* count) {
  *count = 0;
  for (const auto& candidate : m_Candidates) {
    if (candidate.IsComplete() || candidate.IsMultiField()) ++*count;
  }
}

HRESULT Cmorvidex::ScanDocumentForms(int, int, IHTMLElementCollection*, bool* found, int) {
  *found = false;
  return S_OK;
}

HRESULT Cmorvidex::EvaluateFormCandidate(int, int, IHTMLFormElement*, bool*, int) { return S_OK; }

HRESULT Cmorvidex::GetFormElement(int, IHTMLFormElement*, IHTMLElement**) { return E_FAIL; }
