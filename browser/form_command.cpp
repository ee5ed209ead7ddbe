#include "browser/morvidex.h"

HRESULT Cmorvidex::DoFormCommand(int, int, int) { return S_OK; }
