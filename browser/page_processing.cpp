#include "browser/morvidex.h"

HRESULT Cmorvidex::HandleHtmlPage(int) { return S_OK; }

HRESULT Cmorvidex::OnFormSubmit(int, VARIANT*) { return S_OK; }
