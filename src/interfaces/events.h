// The outgoing (event) interfaces of the library's event sources, and IEventsHelper, through which a
// client connects a sink to a source without the source holding the sink. Declarations only.
//
// A source (an object class, a relationship query table, a topology, a workspace) keeps one
// connection point per outgoing interface (com/connection_point.h) and calls every connected sink,
// in advise order, one connection at a time. Sinks are implemented by clients; the event helpers
// (com/events_helper.h) implement them too, to relay each call to the client's sink.
//
// Argument objects are handed over for the call only: the callee adds a reference if it keeps one.
// The row and geometry interfaces are declared, not defined, here; their families define them.
#pragma once

#include <cstdint>

#include "ole/unknown.h"

struct IObjectRow;
struct IStoredRow;
struct IPolygonShape;

// Per-object events of an object class (also sent by relationship query tables for joined rows).
// A failing answer stops the source's walk: later sinks are not called.
KES_INTERFACE(IObjectEventsSink, "67a398d5-79cb-444f-8531-b0f3592ce562");
struct IObjectEventsSink : IUnknown {
  virtual HRESULT OnObjectCreated(IObjectRow* object) = 0;
  virtual HRESULT OnObjectDeleted(IObjectRow* object) = 0;
  // Also sent for a moved or rotated object and for every member of a changed set.
  virtual HRESULT OnObjectChanged(IObjectRow* object) = 0;
};

// Schema events of a class. The source ignores the answers of OnSchemaChanged.
KES_INTERFACE(IClassSchemaEvents, "b8c50ffd-0659-431d-8b99-301e39c6cdfc");
struct IClassSchemaEvents : IUnknown {
  // `name` is the field's name, owned by the caller.
  virtual HRESULT OnFieldAdded(BSTR name) = 0;
  virtual HRESULT OnFieldDeleted(BSTR name) = 0;
  virtual HRESULT OnSchemaChanged() = 0;
};

// Events of the rows of a relationship class's own table (rows that are relationships), sent by
// the table's object class.
KES_INTERFACE(IRowStoreEventsSink, "343e20f8-5d7b-4f47-a140-ff392e04a529");
struct IRowStoreEventsSink : IUnknown {
  virtual HRESULT OnRowCreated(IStoredRow* row) = 0;
  virtual HRESULT OnRowDeleted(IStoredRow* row) = 0;
  virtual HRESULT OnRowChanged(IStoredRow* row) = 0;
};

// The object class's internal notices around the write of an object: each operation is called with
// phase 0 before the change is written and 1 after it. A topology answers it for its member classes.
KES_INTERFACE(ITopologyEditListener, "549e986c-6b4d-419c-a330-c5fb1eaa0b4f");
struct ITopologyEditListener : IUnknown {
  virtual HRESULT OnObjectCreated(LONG phase, IStoredRow* row) = 0;
  virtual HRESULT OnObjectDeleted(LONG phase, IStoredRow* row) = 0;
  virtual HRESULT OnObjectChanged(LONG phase, IStoredRow* row) = 0;
};

// The seven change notifications of a workspace, in this order. What each one announces belongs to
// the sending workspace; receivers react to them by position (the selections to the sixth only).
KES_INTERFACE(IWorkspaceChangeSink, "9cf15548-abef-4caf-9899-c67b72488b34");
struct IWorkspaceChangeSink : IUnknown {
  virtual HRESULT WorkspaceChange1(LONG value) = 0;
  virtual HRESULT WorkspaceChange2(LONG value) = 0;
  virtual HRESULT WorkspaceChange3() = 0;
  virtual HRESULT WorkspaceChange4() = 0;
  virtual HRESULT WorkspaceChange5() = 0;
  virtual HRESULT WorkspaceChange6() = 0;
  virtual HRESULT WorkspaceChange7() = 0;
};

// Four further change notifications of a workspace, in this order (the workspace's extensions
// receive them). The first hands the receiver a stop flag: VARIANT_TRUE asks the sender to tell no
// further receiver. Arguments as IVersionEvents'.
KES_INTERFACE(IWorkspaceChangeSinkEx, "7fcccecb-ec3b-4c2d-b8c7-2c030bd643ea");
struct IWorkspaceChangeSinkEx : IUnknown {
  virtual HRESULT WorkspaceChangeEx1(intptr_t first, VARIANT_BOOL* stop, intptr_t third) = 0;
  virtual HRESULT WorkspaceChangeEx2(intptr_t first, intptr_t second) = 0;
  virtual HRESULT WorkspaceChangeEx3() = 0;
  virtual HRESULT WorkspaceChangeEx4(intptr_t first, intptr_t second) = 0;
};

// The topology's event: an area was validated. Also answered by class extensions.
KES_INTERFACE(ITopologyEvents, "61aea350-1e6e-4888-8c4a-b28c4e822403");
struct ITopologyEvents : IUnknown {
  virtual HRESULT OnAreaValidated(IPolygonShape* area) = 0;
};

// The events of a version and of a workspace as a whole. Their meaning and argument types belong to
// the sending provider; each argument is one value (a number, an interface pointer or a BSTR)
// passed through unchanged, so it travels as a pointer-sized integer.
KES_INTERFACE(IVersionEvents, "aecc990f-8c97-4dbb-8b4b-4b30f32742c8");
struct IVersionEvents : IUnknown {
  virtual HRESULT VersionEvent1(intptr_t first, intptr_t second, intptr_t third) = 0;
  virtual HRESULT VersionEvent2(intptr_t first, intptr_t second) = 0;
  virtual HRESULT VersionEvent3() = 0;
  virtual HRESULT VersionEvent4(intptr_t first, intptr_t second) = 0;
};

KES_INTERFACE(IWorkspaceEvents, "78946abf-24c4-4599-a54d-902c6e6bf2c0");
struct IWorkspaceEvents : IUnknown {
  virtual HRESULT WorkspaceEvent1(intptr_t first) = 0;
  virtual HRESULT WorkspaceEvent2(intptr_t first, intptr_t second, intptr_t third) = 0;
  virtual HRESULT WorkspaceEvent3(intptr_t first) = 0;
};

// Connects a client's sink to one outgoing interface of a source and relays the source's events to
// it. The helper holds no reference to the sink: the client keeps the helper and disconnects before
// its sink goes. One connection at a time; after Disconnect the helper may connect again.
KES_INTERFACE(IEventsHelper, "4199b10c-b252-43b1-b9c2-6a1bc38d7071");
struct IEventsHelper : IUnknown {
  // Connects `sink` to the connection point of `*eventIid` on `source`. S_OK; E_POINTER for a null
  // argument; E_UNEXPECTED when already connected or when the source has no connection points;
  // FindConnectionPoint's failure; E_NOINTERFACE when the sink lacks the interface; Advise's failure.
  // A failure leaves the helper disconnected.
  virtual HRESULT Connect(IUnknown* sink, const IID* eventIid, IUnknown* source) = 0;
  // Disconnects from `source`, which must be the connected source (by COM identity). S_OK;
  // E_POINTER for null; E_UNEXPECTED when not connected or when the source has no connection points;
  // E_INVALIDARG for another source; FindConnectionPoint's failure (the helper stays connected).
  virtual HRESULT Disconnect(IUnknown* source) = 0;
  // The connected sink's IUnknown (a new reference), or null when not connected. S_OK; E_POINTER
  // for a null out-pointer.
  virtual HRESULT GetSink(IUnknown** sink) = 0;
};
