#pragma once
// Connection points: an object that fires events (the container) offers one
// connection point per event interface; a sink is advised on it, gets a
// cookie, and is called until it is unadvised with that cookie.
//
// Event interfaces here are dispatch interfaces: every event is an
// IDispatch::Invoke on the sink. A sink is asked for the event interface
// first and, when it lacks it, for IDispatch, so an object whose dispatch
// interface handles the events can be advised as it is.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
  STDMETHOD(GetConnectionInterface)(IID* pIID) = 0;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) = 0;
  // S_OK with a nonzero cookie; CONNECT_E_CANNOTCONNECT for a sink that
  // answers neither the event interface nor IDispatch, CONNECT_E_ADVISELIMIT
  // when the point takes no more sinks (the cookie is then 0).
  STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  // CONNECT_E_NOCONNECTION for a cookie that is not advised here.
  STDMETHOD(Unadvise)(DWORD dwCookie) = 0;
};
HV_INTERFACE_ID(IConnectionPoint, "{B196B286-BAB4-101A-B69C-00AA00341D07}");

struct IConnectionPointContainer : IUnknown {
  // CONNECT_E_NOCONNECTION (and nullptr) for an interface it fires no events of.
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) = 0;
};
HV_INTERFACE_ID(IConnectionPointContainer, "{B196B284-BAB4-101A-B69C-00AA00341D07}");

// Advises pUnk on the connection point of iid that the object pUnkCP offers.
HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, LPDWORD pdw);
HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw);

namespace platform::com {

// One connection point of a container. It is part of the container: its
// references are the container's, and it lives as long as the container does.
class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer* container, const IID& iid) : container_(container), iid_(iid) {}
  ~ConnectionPoint() override;
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(GetConnectionInterface)(IID* pIID) override;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** ppCPC) override;
  STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  STDMETHOD(Unadvise)(DWORD dwCookie) override;

  const IID& Interface() const { return iid_; }

  // Calls Invoke (DISPATCH_METHOD) on every sink advised when the event
  // starts, in the order they were advised; a sink unadvised by an earlier
  // one's handler is not called. The container is kept alive meanwhile.
  void Fire(DISPID dispid, DISPPARAMS* params);

  std::size_t SinkCount() const { return sinks_.size(); }
  // The sink advised with this cookie (no reference added), or nullptr.
  IDispatch* Sink(DWORD cookie) const;
  // Releases every sink, as when the container stops firing for good.
  void UnadviseAll();
  // How many sinks it takes at once; 0 refuses every advise (tests make
  // Advise fail this way). Unlimited at first.
  void SetAdviseLimit(std::size_t limit) { limit_ = limit; }

 private:
  struct Connection {
    DWORD cookie;
    IDispatch* sink;  // one reference
  };

  IConnectionPointContainer* container_;
  IID iid_;
  std::vector<Connection> sinks_;
  DWORD nextCookie_ = 1;
  std::size_t limit_ = static_cast<std::size_t>(-1);
};

// The connection points of one container, for its FindConnectionPoint.
class ConnectionPoints {
 public:
  explicit ConnectionPoints(IConnectionPointContainer* container) : container_(container) {}

  ConnectionPoint& Add(const IID& iid);
  // nullptr when there is none for iid.
  ConnectionPoint* Get(const IID& iid) const;
  // What FindConnectionPoint answers.
  HRESULT Find(REFIID riid, IConnectionPoint** ppCP) const;
  void UnadviseAll();

 private:
  IConnectionPointContainer* container_;
  std::vector<std::unique_ptr<ConnectionPoint>> points_;
};

}  // namespace platform::com
