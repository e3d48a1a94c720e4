#include "com/events_helper.h"

#include <utility>

#include "com/interface_ptr.h"
#include "ole/connection_point.h"

namespace {

// The connection point of `iid` on `source` into `point`: E_UNEXPECTED when the source is no
// connection-point container (or answers no point), else FindConnectionPoint's answer.
HRESULT FindSourcePoint(IUnknown* source, REFIID iid, InterfacePtr<IConnectionPoint>& point) noexcept {
  const auto container = InterfacePtr<IConnectionPointContainer>::ConstructQuery(source);
  if (!container) return E_UNEXPECTED;
  const HRESULT hr = container->FindConnectionPoint(iid, point.Reset());
  if (SUCCEEDED(hr) && !point) return E_UNEXPECTED;
  return hr;
}

}  // namespace

HRESULT EventsHelperBase::Connect(IUnknown* sink, const IID* eventIid, IUnknown* source) {
  if (!sink || !eventIid || !source) return E_POINTER;
  if (sink_) return E_UNEXPECTED;
  InterfacePtr<IConnectionPoint> point;
  HRESULT hr = FindSourcePoint(source, *eventIid, point);
  if (FAILED(hr)) return hr;
  eventIid_ = *eventIid;
  if (FAILED(sink->QueryInterface(eventIid_, reinterpret_cast<void**>(&sink_))) || !sink_) {
    sink_ = nullptr;
    return E_NOINTERFACE;
  }
  sink_->Release();  // the sink is held without a reference
  hr = point->Advise(Relay(), &cookie_);
  if (FAILED(hr)) {
    sink_ = nullptr;
    cookie_ = 0;
    return hr;
  }
  source_ = com_detail::Identity(source);
  return S_OK;
}

HRESULT EventsHelperBase::Disconnect(IUnknown* source) {
  if (!source) return E_POINTER;
  if (!sink_ || cookie_ == 0) return E_UNEXPECTED;
  // Another source's point may hold a connection under the same cookie, for another client.
  if (com_detail::Identity(source) != source_) return E_INVALIDARG;
  InterfacePtr<IConnectionPoint> point;
  const HRESULT hr = FindSourcePoint(source, eventIid_, point);
  if (FAILED(hr)) return hr;
  // Cleared first: Unadvise may release the last reference to this helper.
  const DWORD cookie = std::exchange(cookie_, 0);
  sink_ = nullptr;
  source_ = nullptr;
  point->Unadvise(cookie);  // a connection already gone leaves the helper disconnected all the same
  return S_OK;
}

HRESULT EventsHelperBase::GetSink(IUnknown** sink) {
  if (!sink) return E_POINTER;
  *sink = nullptr;
  if (sink_) sink_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(sink));
  return S_OK;
}

HRESULT EventsHelperBase::QueryOtherInterface(REFIID iid, void** out) noexcept {
  if (eventIid_ == GUID_NULL || iid != eventIid_) return ComObjectBase::QueryOtherInterface(iid, out);
  IUnknown* relay = Relay();
  relay->AddRef();
  *out = relay;
  return S_OK;
}

// The creation functions of the object map's rows (src/module/object_map_rows.cpp).
ComObjectBase* CreateObjectClassEventsHelper(IUnknown* outer) { return CreateComObject<ObjectClassEventsHelper>(outer); }
ComObjectBase* CreateObjectClassSchemaEventsHelper(IUnknown* outer) {
  return CreateComObject<ObjectClassSchemaEventsHelper>(outer);
}
ComObjectBase* CreateRelationshipClassEventsHelper(IUnknown* outer) {
  return CreateComObject<RelationshipClassEventsHelper>(outer);
}
ComObjectBase* CreateVersionEventsHelper(IUnknown* outer) { return CreateComObject<VersionEventsHelper>(outer); }
ComObjectBase* CreateWorkspaceEditEventsHelper(IUnknown* outer) {
  return CreateComObject<WorkspaceEditEventsHelper>(outer);
}
ComObjectBase* CreateWorkspaceEventsHelper(IUnknown* outer) { return CreateComObject<WorkspaceEventsHelper>(outer); }
ComObjectBase* CreateTopologyClassEventsHelper(IUnknown* outer) {
  return CreateComObject<TopologyClassEventsHelper>(outer);
}
ComObjectBase* CreateInternalObjectClassEventsHelper(IUnknown* outer) {
  return CreateComObject<InternalObjectClassEventsHelper>(outer);
}

InterfacePtr<IEventsHelper> ConnectedEventsHelper(REFCLSID helperClass, IUnknown* sink, const IID& events,
                                                  IUnknown* source) {
  if (!source || !InterfacePtr<IConnectionPointContainer>::ConstructQuery(source)) return nullptr;
  InterfacePtr<IEventsHelper> helper;
  if (FAILED(helper.CreateInstance(helperClass, nullptr, CLSCTX_SERVER_CONTEXTS)) ||
      FAILED(helper->Connect(sink, &events, source)))
    return nullptr;
  return helper;
}

void DisconnectEventsHelper(InterfacePtr<IEventsHelper>& helper, IUnknown* source) noexcept {
  if (helper && source) helper->Disconnect(source);
  helper = nullptr;
}
