// Class events: the firing rule every event of the class follows, the object and set events of
// IClassEventFiring, the row notifications of IClassRowNotify and the rows being stored.

#include "classes/object_class_base.h"
#include "classes/walk_object_set.h"
#include "interfaces/events.h"
#include "wendle/object_set.h"

namespace {

// Walks the members of `set` that answer IStoredRow (WalkObjectSet), `each` (HRESULT(LONG oid, IStoredRow*))
// for every one. E_FAIL when an ID cannot be read or `each` fails; else WalkObjectSet's answer.
template <class Each>
HRESULT WalkStoredRows(IObjectSet* set, Each each) noexcept {
  return WalkObjectSet(set, [&](IUnknown* member) -> HRESULT {
    auto row = InterfacePtr<IStoredRow>::ConstructQuery(member);
    if (!row) return S_OK;
    LONG oid = -1;
    // Any success code of `each`, S_FALSE included, is handed on as S_OK, so a walk is not
    // affected by such an answer.
    return SUCCEEDED(row->OID(&oid)) && SUCCEEDED(each(oid, row.Get())) ? S_OK : E_FAIL;
  });
}

// The operation of an object-events sink for `event`: moved and rotated objects are changed ones.
HRESULT TellObjectSink(IObjectEventsSink* sink, ClassObjectEvent event, IObjectRow* object) {
  switch (event) {
    case ClassObjectEvent::kCreated:
      return sink->OnObjectCreated(object);
    case ClassObjectEvent::kDeleted:
      return sink->OnObjectDeleted(object);
    default:
      return sink->OnObjectChanged(object);
  }
}

// The operation of a relationship-row sink for `event` (created, deleted or changed).
HRESULT TellRowSink(IRowStoreEventsSink* sink, ClassObjectEvent event, IStoredRow* row) {
  switch (event) {
    case ClassObjectEvent::kCreated:
      return sink->OnRowCreated(row);
    case ClassObjectEvent::kDeleted:
      return sink->OnRowDeleted(row);
    default:
      return sink->OnRowChanged(row);
  }
}

}  // namespace

// The firing rule.

HRESULT ObjectClassBase::FireToSinks(REFIID sinkIid, SinkFailures rule, void* context,
                                     HRESULT (*call)(IUnknown* connected, void* context)) noexcept {
  return FireConnectedSinks(this, sinkIid, rule, context, call);
}

// The road of an object event.

HRESULT ObjectClassBase::FireObjectEvent(ClassObjectEvent event, IObjectRow* object, IImportedGeometry* offset,
                                         IPointCoords* origin, double angle) noexcept {
  // Order of an object event: topology phase 0, the class extension, the connected sinks, related
  // objects, topology phase 1. The first failure ends the road and is returned, so phase 1 is
  // reached only when everything before it succeeded.
  if (!object) return E_POINTER;
  // Moved and rotated take the default branch, so topology hears of them as changes, as the sinks
  // do.
  auto notifyTopology = [&](LONG phase) {
    switch (event) {
      case ClassObjectEvent::kCreated:
        return NotifyTopologyCreated(phase, object);
      case ClassObjectEvent::kDeleted:
        return NotifyTopologyDeleted(phase, object);
      default:
        return NotifyTopologyChanged(phase, object);
    }
  };
  HRESULT hr = notifyTopology(0);
  if (FAILED(hr)) return hr;
  // The extension is told directly, ahead of the connected sinks, and can end the event by
  // failing. One that does not answer IObjectEventsSink is skipped.
  if (auto extensionSink = InterfacePtr<IObjectEventsSink>::ConstructQuery(extension)) {
    hr = TellObjectSink(extensionSink.Get(), event, object);
    if (FAILED(hr)) return hr;
  }
  hr = FireToSinks<IObjectEventsSink>(SinkFailures::kEndFiring,
                                      [&](IObjectEventsSink* sink) { return TellObjectSink(sink, event, object); });
  if (FAILED(hr)) return hr;
  // A deletion sends no message to related objects. For the others the flags tell the kinds apart:
  // a plain change passes all three as false, a creation sets only the first.
  if (event != ClassObjectEvent::kDeleted) {
    hr = MessageRelatedObjects(object, event == ClassObjectEvent::kCreated, event == ClassObjectEvent::kMoved,
                               event == ClassObjectEvent::kRotated, offset, origin, angle);
    if (FAILED(hr)) return hr;
  }
  return notifyTopology(1);
}

// Sorts a row by the interfaces it answers: an object row takes the full road of FireObjectEvent,
// a relationship row goes to the IRowStoreEventsSink sinks alone, and a plain row succeeds with
// nobody told.
HRESULT ObjectClassBase::FireRowEvent(ClassObjectEvent event, IStoredRow* row) noexcept {
  if (!row) return E_POINTER;
  // Tested before IRelationshipPair, so a row answering both interfaces is treated as an object
  // and its IRowStoreEventsSink sinks are not called from here.
  if (auto object = InterfacePtr<IObjectRow>::ConstructQuery(row)) {
    switch (event) {
      case ClassObjectEvent::kCreated:
        return FireObjectCreated(object.Get());
      case ClassObjectEvent::kDeleted:
        // IClassEventFiring has no deletion method in this class, so a deletion enters the common
        // road directly, while creation and change go through the interface's own methods.
        return FireObjectEvent(event, object.Get(), nullptr, nullptr, 0.0);
      default:
        return FireObjectChanged(object.Get());
    }
  }
  if (!InterfacePtr<IRelationshipPair>::ConstructQuery(row)) return S_OK;  // a plain row
  return FireToSinks<IRowStoreEventsSink>(SinkFailures::kEndFiring,
                                          [&](IRowStoreEventsSink* sink) { return TellRowSink(sink, event, row); });
}

HRESULT ObjectClassBase::FireRowDeleted(IStoredRow* row) noexcept { return FireRowEvent(ClassObjectEvent::kDeleted, row); }

// The set events.

HRESULT ObjectClassBase::FireSetEvent(IObjectSet* objects, bool moved, bool rotated, IImportedGeometry* offset,
                                      IPointCoords* origin, double angle) noexcept {
  // The set is rewound before its first use. A null set and a failed rewind give the same E_FAIL,
  // unlike a null single object, which gives E_POINTER.
  if (!objects || FAILED(objects->Reset())) return E_FAIL;
  // The two topology phases enclose the whole set, not each member: phase 0 once, then the sinks
  // for the members, then related objects, then phase 1 once. A failure at any step skips the
  // rest.
  HRESULT hr = NotifyTopologyChangedSet(0, objects);
  if (FAILED(hr)) return hr;
  hr = FireSetChangedToSinks(objects);
  if (FAILED(hr)) return hr;
  // Either flag selects the message that carries the geometry. FireSetMoved arrives with moved
  // true and rotated false, a null origin and angle 0.0; FireSetChanged has both flags false and
  // takes the plain message.
  hr = moved || rotated ? MessageRelatedObjectsOfMovedSet(objects, false, moved, rotated, offset, origin, angle)
                        : MessageRelatedObjectsOfChangedSet(objects);
  if (FAILED(hr)) return hr;
  return NotifyTopologyChangedSet(1, objects);
}

// Used for moved and rotated sets as well, so in those cases too the sinks receive OnObjectChanged
// for a member. The extension is queried once, before the walk, and hears of each member ahead of
// the connected sinks.
HRESULT ObjectClassBase::FireSetChangedToSinks(IObjectSet* objects) noexcept {
  auto extensionSink = InterfacePtr<IObjectEventsSink>::ConstructQuery(extension);
  return WalkObjectSet(objects, [&](IUnknown* member) -> HRESULT {
    auto object = InterfacePtr<IObjectRow>::ConstructQuery(member);
    // A member that is not an object row is passed over with S_OK, which keeps it from failing the
    // event for the others.
    if (!object) return S_OK;
    if (extensionSink) {
      const HRESULT hr = extensionSink->OnObjectChanged(object.Get());
      if (FAILED(hr)) return hr;
    }
    return FireToSinks<IObjectEventsSink>(SinkFailures::kEndFiring,
                                          [&](IObjectEventsSink* sink) { return sink->OnObjectChanged(object.Get()); });
  });
}

// IClassEventFiring.

HRESULT ObjectClassBase::FireObjectChanged(IObjectRow* object) {
  return FireObjectEvent(ClassObjectEvent::kChanged, object, nullptr, nullptr, 0.0);
}

HRESULT ObjectClassBase::FireObjectMoved(IObjectRow* object, IImportedGeometry* offset) {
  return FireObjectEvent(ClassObjectEvent::kMoved, object, offset, nullptr, 0.0);
}

// With angle 1.5, for example, related objects are messaged with created and moved false, rotated
// true, a null offset, the given origin and 1.5.
HRESULT ObjectClassBase::FireObjectRotated(IObjectRow* object, IPointCoords* origin, double angle) {
  return FireObjectEvent(ClassObjectEvent::kRotated, object, nullptr, origin, angle);
}

HRESULT ObjectClassBase::FireObjectCreated(IObjectRow* object) {
  return FireObjectEvent(ClassObjectEvent::kCreated, object, nullptr, nullptr, 0.0);
}

HRESULT ObjectClassBase::FireSetChanged(IObjectSet* objects) {
  return FireSetEvent(objects, false, false, nullptr, nullptr, 0.0);
}

HRESULT ObjectClassBase::FireSetMoved(IObjectSet* objects, IImportedGeometry* offset) {
  return FireSetEvent(objects, true, false, offset, nullptr, 0.0);
}

HRESULT ObjectClassBase::FireSetRotated(IObjectSet* objects, IPointCoords* origin, double angle) {
  return FireSetEvent(objects, false, true, nullptr, origin, angle);
}

// IClassRowNotify.

// A store the class refuses is refused before anyone hears of it.
HRESULT ObjectClassBase::NotifyRowChanged(IStoredRow* row) {
  // The test comes first because firing has effects: topology, the extension and the sinks may
  // already have acted by the time a later refusal was returned.
  if (HRESULT hr = RefuseWriteOutsideSession(); FAILED(hr)) return hr;
  return FireRowEvent(ClassObjectEvent::kChanged, row);
}

HRESULT ObjectClassBase::NotifyRowCreated(IStoredRow* row) {
  if (HRESULT hr = RefuseWriteOutsideSession(); FAILED(hr)) return hr;
  return FireRowEvent(ClassObjectEvent::kCreated, row);
}

// Registers a row under its OID. S_FALSE tells the caller that the OID was already there and that
// the earlier entry stays: registering OID 12 twice adds it once, then answers S_FALSE.
HRESULT ObjectClassBase::RegisterRowBeingStored(IStoredRow* row) {
  if (!row) return E_POINTER;
  if (!rowsBeingStored) return E_UNEXPECTED;
  LONG oid = -1;
  HRESULT hr = row->OID(&oid);
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> registered;
  hr = rowsBeingStored->Find(oid, registered.Reset());
  if (FAILED(hr)) return hr;
  // Find answers S_OK for an entry it found; another success code means the OID is free and the
  // row is added.
  return hr == S_OK ? S_FALSE : rowsBeingStored->Add(oid, row);
}

// The OID is read again here and passed with the row, so it has to be the one the row was
// registered under.
HRESULT ObjectClassBase::UnregisterRowBeingStored(IStoredRow* row) {
  if (!row) return E_POINTER;
  if (!rowsBeingStored) return E_UNEXPECTED;
  LONG oid = -1;
  const HRESULT hr = row->OID(&oid);
  return FAILED(hr) ? hr : rowsBeingStored->Remove(oid, row);
}

// The rows of a set being stored.

HRESULT ObjectClassBase::RegisterRowsBeingStored(IObjectSet* rows) noexcept {
  // A missing registry is reported before the walk, since the callback uses rowsBeingStored
  // without testing it.
  if (!rowsBeingStored) return E_UNEXPECTED;
  return WalkStoredRows(rows, [this](LONG oid, IStoredRow* row) {
    InterfacePtr<IUnknown> registered;
    const HRESULT found = rowsBeingStored->Find(oid, registered.Reset());
    // S_FALSE from Find means the OID is free, so the row is added. An OID already present gives
    // S_OK and the walk goes on; unlike RegisterRowBeingStored, the caller is not told about it. A
    // failing Find or Add becomes E_FAIL in WalkStoredRows.
    return found == S_FALSE ? rowsBeingStored->Add(oid, row) : found;
  });
}

// Counterpart of RegisterRowsBeingStored over the same kind of walk: members that are not stored
// rows are skipped, and the OID goes to Remove together with the row it was read from.
HRESULT ObjectClassBase::UnregisterRowsBeingStored(IObjectSet* rows) noexcept {
  if (!rowsBeingStored) return E_UNEXPECTED;
  return WalkStoredRows(rows, [this](LONG oid, IStoredRow* row) { return rowsBeingStored->Remove(oid, row); });
}
