#pragma once
// The dispatch object attached to a candidate form's "onsubmit": the
// document invokes it (DISPID 0) before the form is sent, and it calls a
// member function of its browser helper. It keeps its helper alive, and
// while it runs the helper's m_pSubmittingHandler names it.

#include "browser/candidate_form.h"
#include "platform/browser/mshtml.h"
#include "platform/com/atlbase.h"

class Cmorvidex;

class CHtmlEventHandler : public IDispatch {
 public:
  using Handler = HRESULT (Cmorvidex::*)(int nParam, VARIANT* pResult);

  // A handler with reference count 0 (attachEvent takes the first), or NULL
  // when it cannot be made.
  static CHtmlEventHandler* Create(Cmorvidex* owner, Handler handler, int param);

  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // The form this handler was attached to, and its candidate as it was
  // stored then.
  void SetForm(IHTMLFormElement* form, const CCandidateForm& candidate);
  IHTMLFormElement* Form() const { return m_spForm; }
  const CCandidateForm& Candidate() const { return m_Candidate; }

  Cmorvidex* m_pOwner = nullptr;
  Handler m_pfnHandler = nullptr;
  int m_nParam = 0;
  LONG m_lRefCount = 0;

 private:
  CHtmlEventHandler() = default;
  virtual ~CHtmlEventHandler();

  // The reference on m_pOwner, taken through its IUnknown.
  CComPtr<IUnknown> m_spOwnerReference;
  CComPtr<IHTMLFormElement> m_spForm;
  CCandidateForm m_Candidate;
};
