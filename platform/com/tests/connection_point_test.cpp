// Connection points: advise and unadvise, the sinks they accept, and events
// that change the sinks while they are fired.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/com/atlbase.h"

namespace {

// An event interface: a dispatch interface of its own.
struct DSampleEvents : IDispatch {};
// The id that the source offers and that AtlAdvise, AtlUnadvise and Find name as
// IID_DSampleEvents.
HV_INTERFACE_ID(DSampleEvents, "{A3C5E7F9-1B2D-4F60-8A9C-B1D3F5A7C9E0}");
struct DOtherEvents : IDispatch {};
// The source adds no point for this id, so it serves the refusals: finding it or advising on it
// must give CONNECT_E_NOCONNECTION.
HV_INTERFACE_ID(DOtherEvents, "{B4D6F8A0-2C3E-4071-9BAD-C2E4A6B8D0F1}");

// A plain reference-counted dispatch object; tests hold it on the stack and
// check its count instead of letting it go.
class DispatchBase : public IDispatch {
 public:
  virtual ~DispatchBase() = default;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Release only counts and never deletes, because the object is a local of the test; its count
  // can still be read after the point has let go.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // One stands for the test's own hold: 2 means one reference held outside, and back at 1
  // everything taken has been returned.
  ULONG refs = 1;
};

// One received event, with its text copied out, since the caller's arguments need not outlast the
// call.
struct Heard {
  DISPID dispid;
  UINT args;
  std::string firstArg;
};

// A sink that answers IDispatch only, as an object whose own dispatch
// interface handles the events.
class DispatchOnlySink : public DispatchBase {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // DSampleEvents is refused too, so this sink can be advised only if the point falls back to
    // IDispatch.
    if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    EXPECT_EQ(flags, DISPATCH_METHOD);
    VARIANT* first = params != nullptr ? platform::com::Argument(*params, 0) : nullptr;
    // Null params count as no arguments, and a first argument that is missing or no BSTR is
    // recorded as empty text.
    heard.push_back({dispid, params != nullptr ? params->cArgs : 0,
                     first != nullptr && first->vt == VT_BSTR ? platform::com::BstrToUtf8(first->bstrVal) : ""});
    // Runs after the event is recorded, so the entry is there even when the callback unadvises
    // this sink or releases the source.
    if (onEvent) onEvent();
    return S_OK;
  }
  std::vector<Heard> heard;
  std::function<void()> onEvent;
};

// A sink whose event interface is a separate part from its own dispatch
// interface: events must reach the part.
class SplitSink : public DispatchOnlySink {
 public:
  // The part forwards its identity and its counting to the owner, so a reference taken through it
  // shows in the owner's refs and its own refs stays at 1. Its heard list is separate, which tells
  // the tests which interface an event came through.
  class Events : public DispatchOnlySink {
   public:
    explicit Events(SplitSink& owner) : owner_(owner) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return owner_.QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return owner_.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return owner_.Release(); }

   private:
    SplitSink& owner_;
  };

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // Only the event id leads to the part; IDispatch gives the outer object. A point that asked
    // for IDispatch first would deliver into the wrong heard list.
    if (riid == IID_DSampleEvents) {
      *ppv = static_cast<IDispatch*>(&events);
      AddRef();
      return S_OK;
    }
    return DispatchOnlySink::QueryInterface(riid, ppv);
  }
  Events events{*this};
};

// A sink that answers neither the event interface nor IDispatch.
class DeafSink : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

// An object that fires DSampleEvents; it is destroyed at its last Release.
class Source final : public IConnectionPointContainer {
 public:
  // The member initializer has already built points around this object when the body adds its one
  // connection point.
  explicit Source(bool* gone) : gone_(gone) { points.Add(IID_DSampleEvents); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPointContainer) return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPointContainer*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local, because refs_ is gone once the object has deleted itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override { return points.Find(riid, ppCP); }

  void Fire(DISPID dispid, const char* text) {
    platform::com::DispatchArguments args{CComVariant(text)};
    // A sink may drop the last outside reference while this runs, so nothing of the object is used
    // after the point's Fire returns; args lives on the stack.
    points.Get(IID_DSampleEvents)->Fire(dispid, args.Params());
  }
  platform::com::ConnectionPoint& Point() { return *points.Get(IID_DSampleEvents); }

  platform::com::ConnectionPoints points{this};

 private:
  // Private, so that only Release can destroy the object. The sinks are given back before the flag
  // tells the test that the source is gone.
  ~Source() override {
    points.UnadviseAll();
    *gone_ = true;
  }
  ULONG refs_ = 1;
  // Belongs to the fixture, which outlives the source, so the destructor can still write to it.
  bool* gone_;
};

class ConnectionPointTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A test may have released the source already, and a second Release would touch a deleted
    // object. If some other reference was never returned, gone stays false and the next check
    // fails.
    if (!gone) source->Release();
    EXPECT_TRUE(gone);
  }
  bool gone = false;
  Source* source = new Source(&gone);
};

TEST_F(ConnectionPointTest, AdvisedSinksHearEachEventUntilUnadvised) {
  DispatchOnlySink dispatchOnly;
  SplitSink split;
  DWORD first = 0;
  DWORD second = 0;
  ASSERT_EQ(AtlAdvise(source, &dispatchOnly, IID_DSampleEvents, &first), S_OK);
  ASSERT_EQ(AtlAdvise(source, static_cast<IDispatch*>(&split), IID_DSampleEvents, &second), S_OK);
  // Zero is kept for "not connected", so a real cookie must differ from it.
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(dispatchOnly.refs, 2u) << "the point holds the sink";
  EXPECT_EQ(split.refs, 2u);

  source->Fire(252, "https://mail.example.test/");
  ASSERT_EQ(dispatchOnly.heard.size(), 1u);
  EXPECT_EQ(dispatchOnly.heard[0].dispid, 252);
  EXPECT_EQ(dispatchOnly.heard[0].args, 1u);
  EXPECT_EQ(dispatchOnly.heard[0].firstArg, "https://mail.example.test/");
  // The split sink was advised through its outer object, yet the event must arrive at the part
  // that answered for the event id.
  EXPECT_TRUE(split.heard.empty()) << "its own dispatch interface is not the event interface";
  ASSERT_EQ(split.events.heard.size(), 1u);

  EXPECT_EQ(AtlUnadvise(source, IID_DSampleEvents, first), S_OK);
  EXPECT_EQ(dispatchOnly.refs, 1u);
  // A cookie is good for one unadvise; used again it finds no connection and leaves the count
  // alone.
  EXPECT_EQ(AtlUnadvise(source, IID_DSampleEvents, first), CONNECT_E_NOCONNECTION);
  // Only the split sink is still connected: the first list stays at one entry while the part's
  // grows to two.
  source->Fire(259, "again");
  EXPECT_EQ(dispatchOnly.heard.size(), 1u);
  EXPECT_EQ(split.events.heard.size(), 2u);

  EXPECT_EQ(AtlUnadvise(source, IID_DSampleEvents, second), S_OK);
  EXPECT_EQ(split.refs, 1u);
  EXPECT_EQ(source->Point().SinkCount(), 0u);
}

TEST_F(ConnectionPointTest, WhatAdviseAndFindRefuse) {
  DeafSink deaf;
  // A stale value, so the check for 0 proves that the failed call cleared the cookie.
  DWORD cookie = 77;
  EXPECT_EQ(AtlAdvise(source, &deaf, IID_DSampleEvents, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(deaf.refs, 1u);

  DispatchOnlySink sink;
  cookie = 77;
  EXPECT_EQ(AtlAdvise(source, &sink, IID_DOtherEvents, &cookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(cookie, 0u);
  // Any non-null pointer will do here; it is never followed and only shows that Find clears its
  // result on failure.
  IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(&sink);
  EXPECT_EQ(source->FindConnectionPoint(IID_DOtherEvents, &point), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point, nullptr);

  // An object that fires nothing.
  cookie = 77;
  // The sink is passed as the source: it does not answer IConnectionPointContainer, and that error
  // comes back unchanged.
  EXPECT_EQ(AtlAdvise(&sink, &sink, IID_DSampleEvents, &cookie), E_NOINTERFACE);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(AtlAdvise(nullptr, &sink, IID_DSampleEvents, &cookie), E_INVALIDARG);

  // A point that takes no more sinks.
  source->Point().SetAdviseLimit(0);
  cookie = 77;
  EXPECT_EQ(AtlAdvise(source, &sink, IID_DSampleEvents, &cookie), CONNECT_E_ADVISELIMIT);
  EXPECT_EQ(cookie, 0u);
  // Every refusal must also return whatever reference it took on the sink while asking.
  EXPECT_EQ(sink.refs, 1u);
  EXPECT_EQ(AtlUnadvise(source, IID_DSampleEvents, 0), CONNECT_E_NOCONNECTION);
}

TEST_F(ConnectionPointTest, ThePointBelongsToItsContainer) {
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(source->FindConnectionPoint(IID_DSampleEvents, &point), S_OK);
  IID iid{};
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, IID_DSampleEvents);
  IConnectionPointContainer* container = nullptr;
  ASSERT_EQ(point->GetConnectionPointContainer(&container), S_OK);
  EXPECT_EQ(container, static_cast<IConnectionPointContainer*>(source));
  container->Release();
  // Held through its point alone, the container stays.
  source->Release();
  EXPECT_FALSE(gone);
  // The point's reference was the last one on the container, so this release destroys the source
  // and TearDown must skip its own.
  point->Release();
  EXPECT_TRUE(gone);
}

TEST_F(ConnectionPointTest, SinksUnadvisedDuringAnEvent) {
  DispatchOnlySink first;
  DispatchOnlySink second;
  DispatchOnlySink third;
  DWORD c1 = 0, c2 = 0, c3 = 0;
  ASSERT_EQ(AtlAdvise(source, &first, IID_DSampleEvents, &c1), S_OK);
  ASSERT_EQ(AtlAdvise(source, &second, IID_DSampleEvents, &c2), S_OK);
  ASSERT_EQ(AtlAdvise(source, &third, IID_DSampleEvents, &c3), S_OK);
  // The first unadvises itself and the second, as a window's teardown would.
  first.onEvent = [&] {
    EXPECT_EQ(AtlUnadvise(source, IID_DSampleEvents, c1), S_OK);
    EXPECT_EQ(AtlUnadvise(source, IID_DSampleEvents, c2), S_OK);
  };
  // All three sinks are connected when the event starts. The first removes two of them from inside
  // its call, so the walk must withstand a changing list, skip the second and still reach the
  // third.
  source->Fire(103, "");
  EXPECT_EQ(first.heard.size(), 1u);
  EXPECT_TRUE(second.heard.empty()) << "unadvised before its turn";
  EXPECT_EQ(third.heard.size(), 1u);
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(second.refs, 1u);
  EXPECT_EQ(source->Point().SinkCount(), 1u);
  // The sinks are locals and end before TearDown releases the source. One still connected would
  // then be released by the source's destructor after its own lifetime.
  source->Point().UnadviseAll();
  EXPECT_EQ(third.refs, 1u);
}

TEST_F(ConnectionPointTest, AContainerReleasedDuringAnEventLastsUntilTheEventEnds) {
  DispatchOnlySink sink;
  DWORD cookie = 0;
  ASSERT_EQ(AtlAdvise(source, &sink, IID_DSampleEvents, &cookie), S_OK);
  sink.onEvent = [&] {
    // Gives up the only reference the test holds; the check after it shows that the running event
    // keeps the container alive.
    source->Release();
    EXPECT_FALSE(gone);
  };
  source->Fire(263, "closing");
  EXPECT_TRUE(gone);
  EXPECT_EQ(sink.refs, 1u) << "the container released its sinks as it went";
}

}  // namespace
