#include "browser/html_event_handler.h"

#include <new>

#include "browser/morvidex.h"

CHtmlEventHandler* CHtmlEventHandler::Create(Cmorvidex* owner, Handler handler, int param) {
  auto* made = new (std::nothrow) CHtmlEventHandler();
  if (made == nullptr) return nullptr;
  made->m_pOwner = owner;
  made->m_pfnHandler = handler;
  made->m_nParam = param;
  if (owner != nullptr) made->m_spOwnerReference = owner->GetUnknown();
  return made;
}

CHtmlEventHandler::~CHtmlEventHandler() {
  // The helper names handlers without holding them; it must not name one
  // that is gone.
  if (m_pOwner != nullptr) {
    if (m_pOwner->m_pSubmitHandler == this) m_pOwner->m_pSubmitHandler = nullptr;
    if (m_pOwner->m_pSubmittingHandler == this) m_pOwner->m_pSubmittingHandler = nullptr;
  }
  m_spForm.Release();
  // Last: this may be the helper's last reference.
  m_spOwnerReference.Release();
}

STDMETHODIMP CHtmlEventHandler::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
  *ppvObject = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CHtmlEventHandler::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_lRefCount)); }

STDMETHODIMP_(ULONG) CHtmlEventHandler::Release() {
  const LONG left = InterlockedDecrement(&m_lRefCount);
  if (left == 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(left);
}

STDMETHODIMP CHtmlEventHandler::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP CHtmlEventHandler::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP CHtmlEventHandler::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return S_OK; }

STDMETHODIMP CHtmlEventHandler::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* pVarResult,
                                       EXCEPINFO*, UINT*) {
  if (dispIdMember != 0 || m_pOwner == nullptr || m_pfnHandler == nullptr) return S_OK;
  // The command it starts may detach this handler or unload the page.
  CComPtr<IDispatch> self(this);
  Cmorvidex* owner = m_pOwner;
  // Submits can nest (a box of the command lets another form be sent).
  CHtmlEventHandler* previous = owner->m_pSubmittingHandler;
  owner->m_pSubmittingHandler = this;
  (owner->*m_pfnHandler)(m_nParam, pVarResult);
  owner->m_pSubmittingHandler = previous;
  return S_OK;
}

void CHtmlEventHandler::SetForm(IHTMLFormElement* form, const CCandidateForm& candidate) {
  m_spForm = form;
  m_Candidate = candidate;
}
