/*
 * Connects an event source to its sinks: a ConnectionPoint keeps the sinks of one event interface,
 * and ConnectionPoints keeps a container's points. A sink enters through Advise, gets a cookie,
 * receives what Fire sends, and leaves through Unadvise or UnadviseAll. The table owns one
 * reference to each sink, taken by QueryInterface in Advise. Sinks may call back while they are
 * being called, so the table is changed or copied first. AtlAdvise and AtlUnadvise reach a point
 * from outside, through the container's interfaces.
 */
#include "platform/com/connection_point.h"

#include <utility>

namespace platform::com {

ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
    *ppvObject = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

// A point has no count of its own: a hold on it is a hold on the container.
ULONG ConnectionPoint::AddRef() { return container_->AddRef(); }
ULONG ConnectionPoint::Release() { return container_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) {
  if (pIID == nullptr) return E_POINTER;
  *pIID = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (ppCPC == nullptr) return E_POINTER;
  *ppCPC = container_;
  container_->AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (pdwCookie == nullptr) return E_POINTER;
  *pdwCookie = 0;
  if (pUnkSink == nullptr) return E_POINTER;
  if (sinks_.size() >= limit_) return CONNECT_E_ADVISELIMIT;
  // The event interface is itself a dispatch interface, so what answers for
  // it is called through IDispatch.
  void* sink = nullptr;
  if (FAILED(pUnkSink->QueryInterface(iid_, &sink)) || sink == nullptr) {
    sink = nullptr;
    if (FAILED(pUnkSink->QueryInterface(IID_IDispatch, &sink)) || sink == nullptr) return CONNECT_E_CANNOTCONNECT;
  }
  // From a counter, not the position, so removing a sink leaves the other cookies valid.
  const DWORD cookie = nextCookie_++;
  sinks_.push_back({cookie, static_cast<IDispatch*>(sink)});
  *pdwCookie = cookie;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->cookie == dwCookie) {
      IDispatch* sink = it->sink;
      sinks_.erase(it);
      // Last: the sink's Release may call back into this point.
      sink->Release();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

IDispatch* ConnectionPoint::Sink(DWORD cookie) const {
  for (const Connection& c : sinks_) {
    if (c.cookie == cookie) return c.sink;
  }
  return nullptr;
}

void ConnectionPoint::Fire(DISPID dispid, DISPPARAMS* params) {
  // Keeps the container, and this point with it, alive if a sink drops the last outside reference.
  container_->AddRef();
  std::vector<Connection> snapshot = sinks_;
  for (const Connection& c : snapshot) c.sink->AddRef();
  for (const Connection& c : snapshot) {
    // Skips a sink disconnected during this event: if A's handler unadvises B, B's cookie is no
    // longer found. A sink added meanwhile is not in the snapshot and waits for the next event.
    if (Sink(c.cookie) != c.sink) continue;
    c.sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, nullptr, nullptr, nullptr);
  }
  for (const Connection& c : snapshot) c.sink->Release();
  // Last, as this may end the container and this point.
  container_->Release();
}

void ConnectionPoint::UnadviseAll() {
  // Emptied first, so a callback from Release finds no connections and a Fire in progress skips
  // the rest.
  std::vector<Connection> gone = std::exchange(sinks_, {});
  for (const Connection& c : gone) c.sink->Release();
}

ConnectionPoint& ConnectionPoints::Add(const IID& iid) {
  // Held by pointer, so the returned reference stays valid when the vector grows.
  points_.push_back(std::make_unique<ConnectionPoint>(container_, iid));
  return *points_.back();
}

ConnectionPoint* ConnectionPoints::Get(const IID& iid) const {
  for (const auto& point : points_) {
    if (point->Interface() == iid) return point.get();
  }
  return nullptr;
}

HRESULT ConnectionPoints::Find(REFIID riid, IConnectionPoint** ppCP) const {
  if (ppCP == nullptr) return E_POINTER;
  *ppCP = nullptr;
  ConnectionPoint* point = Get(riid);
  if (point == nullptr) return CONNECT_E_NOCONNECTION;
  point->AddRef();
  *ppCP = point;
  return S_OK;
}

void ConnectionPoints::UnadviseAll() {
  for (const auto& point : points_) point->UnadviseAll();
}

}  // namespace platform::com

namespace {

HRESULT FindPoint(IUnknown* pUnkCP, const IID& iid, IConnectionPoint** point) {
  *point = nullptr;
  if (pUnkCP == nullptr) return E_INVALIDARG;
  IConnectionPointContainer* container = nullptr;
  HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr) || container == nullptr) return FAILED(hr) ? hr : E_NOINTERFACE;
  hr = container->FindConnectionPoint(iid, point);
  container->Release();
  // Success without a point becomes an error, so callers may use the pointer after checking hr
  // alone.
  if (SUCCEEDED(hr) && *point == nullptr) hr = CONNECT_E_NOCONNECTION;
  return hr;
}

}  // namespace

HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, LPDWORD pdw) {
  if (pdw == nullptr) return E_POINTER;
  *pdw = 0;
  IConnectionPoint* point = nullptr;
  HRESULT hr = FindPoint(pUnkCP, iid, &point);
  if (FAILED(hr)) return hr;
  hr = point->Advise(pUnk, pdw);
  // Drops only the reference from the lookup; the connection lasts until it is unadvised.
  point->Release();
  return hr;
}

HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw) {
  IConnectionPoint* point = nullptr;
  HRESULT hr = FindPoint(pUnkCP, iid, &point);
  if (FAILED(hr)) return hr;
  hr = point->Unadvise(dw);
  point->Release();
  return hr;
}
