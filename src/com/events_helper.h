// The event helpers: creatable objects that connect a client's sink to an event source without the
// source holding the sink. A client creates the helper for the shape of its outgoing interface,
// keeps it, and calls IEventsHelper::Connect(sink, interface ID, source); the helper advises the
// source's connection point with its own relay of that interface and passes every event on to the
// sink, which it holds without a reference. The source holds the helper instead, so an object that
// owns a source and listens to it makes no reference cycle. The client must Disconnect before its
// sink goes; destroying a helper neither disconnects nor touches the sink.
//
// EventsHelperBase is the one implementation; EventsHelper<Events> adds the relay of one outgoing
// interface, and each of the eight classes only fills the relayed methods. The connected interface
// must have the slot layout of the helper's relay interface: the sink is called through it. The
// relay answers what the sink answers; with no sink connected it answers S_OK. A helper belongs to
// its creator's thread.
#pragma once

#include <type_traits>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/events.h"

class EventsHelperBase : public ComObject<IEventsHelper> {
 public:
  EventsHelperBase(const EventsHelperBase&) = delete;
  EventsHelperBase& operator=(const EventsHelperBase&) = delete;

  // IEventsHelper; see interfaces/events.h.
  HRESULT Connect(IUnknown* sink, const IID* eventIid, IUnknown* source) override;
  HRESULT Disconnect(IUnknown* source) override;
  HRESULT GetSink(IUnknown** sink) override;

 protected:
  explicit EventsHelperBase(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // The helper's relay of the outgoing interface (no reference added).
  virtual IUnknown* Relay() noexcept = 0;
  // The connected sink, as the outgoing interface, or null.
  IUnknown* Sink() const noexcept { return sink_; }
  // The interface ID given to the last Connect answers the relay; all other IDs E_NOINTERFACE.
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override;

 private:
  IUnknown* sink_ = nullptr;    // weak: the client's sink, no reference held
  IUnknown* source_ = nullptr;  // weak: the connected source's identity, only compared, never called
  DWORD cookie_ = 0;            // the source point's cookie for the relay; 0 when not connected
  IID eventIid_ = GUID_NULL;
};

// The helper of outgoing interface Events: the relay is the Events base, whose IUnknown operations
// go to the controlling unknown.
template <class Events>
class EventsHelper : public EventsHelperBase, public Events {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override { return OuterUnknown()->QueryInterface(iid, out); }
  ULONG AddRef() override { return OuterUnknown()->AddRef(); }
  ULONG Release() override { return OuterUnknown()->Release(); }

 protected:
  explicit EventsHelper(IUnknown* outer) noexcept : EventsHelperBase(outer) {}

  IUnknown* Relay() noexcept final { return static_cast<Events*>(this); }
  // Calls `event` of the sink with `args` and answers its result; S_OK when no sink is connected.
  // The relay adds and releases no references.
  template <class... Params>
  HRESULT Forward(HRESULT (Events::*event)(Params...), std::type_identity_t<Params>... args) {
    auto* sink = static_cast<Events*>(Sink());
    return sink ? (sink->*event)(args...) : S_OK;
  }
};

class ObjectClassEventsHelper final : public EventsHelper<IObjectEventsSink> {
 public:
  explicit ObjectClassEventsHelper(IUnknown* outer) noexcept : EventsHelper(outer) {}
  HRESULT OnObjectCreated(IObjectRow* object) override { return Forward(&IObjectEventsSink::OnObjectCreated, object); }
  HRESULT OnObjectDeleted(IObjectRow* object) override { return Forward(&IObjectEventsSink::OnObjectDeleted, object); }
  HRESULT OnObjectChanged(IObjectRow* object) override { return Forward(&IObjectEventsSink::OnObjectChanged, object); }
};

class ObjectClassSchemaEventsHelper final : public EventsHelper<IClassSchemaEvents> {
 public:
  explicit ObjectClassSchemaEventsHelper(IUnknown* outer) noexcept : EventsHelper(outer) {}
  HRESULT OnFieldAdded(BSTR name) override { return Forward(&IClassSchemaEvents::OnFieldAdded, name); }
  HRESULT OnFieldDeleted(BSTR name) override { return Forward(&IClassSchemaEvents::OnFieldDeleted, name); }
  HRESULT OnSchemaChanged() override { return Forward(&IClassSchemaEvents::OnSchemaChanged); }
};

class RelationshipClassEventsHelper final : public EventsHelper<IRowStoreEventsSink> {
 public:
  explicit RelationshipClassEventsHelper(IUnknown* outer) noexcept : EventsHelper(outer) {}
  HRESULT OnRowCreated(IStoredRow* row) override { return Forward(&IRowStoreEventsSink::OnRowCreated, row); }
  HRESULT OnRowDeleted(IStoredRow* row) override { return Forward(&IRowStoreEventsSink::OnRowDeleted, row); }
  HRESULT OnRowChanged(IStoredRow* row) override { return Forward(&IRowStoreEventsSink::OnRowChanged, row); }
};

class VersionEventsHelper final : public EventsHelper<IVersionEvents> {
 public:
  explicit VersionEventsHelper(IUnknown* outer) noexcept : EventsHelper(outer) {}
  HRESULT VersionEvent1(intptr_t first, intptr_t second, intptr_t third) override {
    return Forward(&IVersionEvents::VersionEvent1, first, second, third);
  }
  HRESULT VersionEvent2(intptr_t first, intptr_t second) override {
    return Forward(&IVersionEvents::VersionEvent2, first, second);
  }
  HRESULT VersionEvent3() override { return Forward(&IVersionEvents::VersionEvent3); }
  HRESULT VersionEvent4(intptr_t first, intptr_t second) override {
    return Forward(&IVersionEvents::VersionEvent4, first, second);
  }
};

class WorkspaceEditEventsHelper final : public EventsHelper<IWorkspaceChangeSink> {
 public:
  explicit WorkspaceEditEventsHelper(IUnknown* outer) noexcept : EventsHelper(outer) {}
  HRESULT WorkspaceChange1(LONG value) override { return Forward(&IWorkspaceChangeSink::WorkspaceChange1, value); }
  HRESULT WorkspaceChange2(LONG value) override { return Forward(&IWorkspaceChangeSink::WorkspaceChange2, value); }
  HRESULT WorkspaceChange3() override { return Forward(&IWorkspaceChangeSink::WorkspaceChange3); }
  HRESULT WorkspaceChange4() override { return Forward(&IWorkspaceChangeSink::WorkspaceChange4); }
  HRESULT WorkspaceChange5() override { return Forward(&IWorkspaceChangeSink::WorkspaceChange5); }
  HRESULT WorkspaceChange6() override { return Forward(&IWorkspaceChangeSink::WorkspaceChange6); }
  HRESULT WorkspaceChange7() override { return Forward(&IWorkspaceChangeSink::WorkspaceChange7); }
};

class WorkspaceEventsHelper final : public EventsHelper<IWorkspaceEvents> {
 public:
  explicit WorkspaceEventsHelper(IUnknown* outer) noexcept : EventsHelper(outer) {}
  HRESULT WorkspaceEvent1(intptr_t first) override { return Forward(&IWorkspaceEvents::WorkspaceEvent1, first); }
  HRESULT WorkspaceEvent2(intptr_t first, intptr_t second, intptr_t third) override {
    return Forward(&IWorkspaceEvents::WorkspaceEvent2, first, second, third);
  }
  HRESULT WorkspaceEvent3(intptr_t first) override { return Forward(&IWorkspaceEvents::WorkspaceEvent3, first); }
};

class TopologyClassEventsHelper final : public EventsHelper<ITopologyEvents> {
 public:
  explicit TopologyClassEventsHelper(IUnknown* outer) noexcept : EventsHelper(outer) {}
  HRESULT OnAreaValidated(IPolygonShape* area) override { return Forward(&ITopologyEvents::OnAreaValidated, area); }
};

class InternalObjectClassEventsHelper final : public EventsHelper<ITopologyEditListener> {
 public:
  explicit InternalObjectClassEventsHelper(IUnknown* outer) noexcept : EventsHelper(outer) {}
  HRESULT OnObjectCreated(LONG phase, IStoredRow* row) override {
    return Forward(&ITopologyEditListener::OnObjectCreated, phase, row);
  }
  HRESULT OnObjectDeleted(LONG phase, IStoredRow* row) override {
    return Forward(&ITopologyEditListener::OnObjectDeleted, phase, row);
  }
  HRESULT OnObjectChanged(LONG phase, IStoredRow* row) override {
    return Forward(&ITopologyEditListener::OnObjectChanged, phase, row);
  }
};

// A new helper of `helperClass` (made by class ID and run) connecting `sink` to the `events` point
// of `source`: what a client that follows a source's events keeps. Empty when the source is null or
// has no connection points, or when the helper cannot be made or connected.
InterfacePtr<IEventsHelper> ConnectedEventsHelper(REFCLSID helperClass, IUnknown* sink, const IID& events,
                                                  IUnknown* source);
// Disconnects `helper` from `source` when both are there, and empties it.
void DisconnectEventsHelper(InterfacePtr<IEventsHelper>& helper, IUnknown* source) noexcept;
