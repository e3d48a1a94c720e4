// Operations on sets of objects: each step (hooks, events, related objects, composite parts) runs for
// the whole set before the next, and the set is then written through the class's row writer. The
// walks go through WalkObjectSet over a live set: members taken out during a walk (by the walk itself
// or by a member deleting its class's objects) are neither met twice nor cause another to be skipped.
#include "classes/object_class_base.h"
#include "classes/walk_object_set.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/geometry.h"
#include "interfaces/enumerators.h"
#include "interfaces/network.h"
#include "interfaces/relationships.h"
#include "wendle/hand_out.h"
#include "wendle/object_set.h"

namespace {

// `call` on every member of `objects` that answers `Wanted`; E_FAIL at its first failure.
template <class Wanted, class Call>
HRESULT ForEachAnswering(IObjectSet* objects, Call call) noexcept {
  // A member that does not answer the interface is passed over with S_OK, so a mixed set of rows
  // and other objects goes through. The particular failure of the call or of the walk is lost:
  // callers see E_FAIL for both.
  const HRESULT hr = WalkObjectSet(objects, [&](IUnknown* member) -> HRESULT {
    auto wanted = InterfacePtr<Wanted>::ConstructQuery(member);
    return !wanted || SUCCEEDED(call(wanted.Get())) ? S_OK : E_FAIL;
  });
  return FAILED(hr) ? E_FAIL : S_OK;
}

// Whether `objects` can be reset (E_FAIL when it is null or cannot).
HRESULT ResetSet(IObjectSet* objects) noexcept { return objects && SUCCEEDED(objects->Reset()) ? S_OK : E_FAIL; }

// The first member of `objects` answering IFeatureShapeEdits, or null. E_FAIL when the set cannot
// be reset or read.
HRESULT FirstShapeEdits(IObjectSet* objects, InterfacePtr<IFeatureShapeEdits>& found) noexcept {
  // Next reads on from wherever an earlier reader left the set, so the search must start with a
  // reset.
  if (FAILED(ResetSet(objects))) return E_FAIL;
  InterfacePtr<IUnknown> member;
  HRESULT next;
  // Whatever is not S_OK ends the loop, and the last line tells the plain end of the set from a
  // failed read. A member that does not answer leaves found null, so null after a full read means
  // no member can move or rotate the set.
  while ((next = objects->Next(member.Reset())) == S_OK) {
    found = InterfacePtr<IFeatureShapeEdits>::ConstructQuery(member.Get());
    if (found) return S_OK;
  }
  return FAILED(next) ? E_FAIL : S_OK;
}

// Takes the set's rows out of the rows being stored when it goes out of scope.
class RowsBeingStoredGuard {
 public:
  // A null set is allowed and makes the guard do nothing, for a caller that registered no rows.
  // Copying is deleted because two guards over one set would unregister it twice.
  RowsBeingStoredGuard(ObjectClassBase& owner, IObjectSet* objects) noexcept : owner_(owner), objects_(objects) {}
  RowsBeingStoredGuard(const RowsBeingStoredGuard&) = delete;
  RowsBeingStoredGuard& operator=(const RowsBeingStoredGuard&) = delete;
  ~RowsBeingStoredGuard() {
    if (objects_) owner_.UnregisterRowsBeingStored(objects_);
  }

 private:
  ObjectClassBase& owner_;
  // Held without a reference: the set must outlive the guard, as a caller's argument does.
  IObjectSet* objects_;
};

}  // namespace

// The steps.

HRESULT ObjectClassBase::SendDeleteMessages(IObjectSet* objects) noexcept {
  // Null when the class has no helper or the helper does not answer; hooks and events then still
  // run, and no shapes are gathered.
  auto helper = InterfacePtr<IRelatedObjectHelper>::ConstructQuery(relatedObjectHelper.Get());
  const HRESULT hr = WalkObjectSet(objects, [&](IUnknown* member) -> HRESULT {
    // Hook, event and shape are handled member by member in one walk. A failing hook stops it
    // before that row's event is fired, but members met earlier have had their messages already.
    if (auto hooks = InterfacePtr<IRowEventHooks>::ConstructQuery(member); hooks && FAILED(hooks->OnDelete()))
      return E_FAIL;
    if (auto row = InterfacePtr<IStoredRow>::ConstructQuery(member); row && FAILED(FireRowDeleted(row.Get())))
      return E_FAIL;
    auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(member);
    InterfacePtr<IImportedGeometry> shape;
    // A feature whose shape cannot be read does not stop the deletion; its shape is just not
    // handed to the helper. A failure of the helper itself does stop it.
    if (!helper || !feature || FAILED(feature->Shape(shape.Reset()))) return S_OK;
    return SUCCEEDED(helper->AddDeletedShape(shape.Get())) ? S_OK : E_FAIL;
  });
  return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT ObjectClassBase::SendChangedHooks(IObjectSet* objects) noexcept {
  return ForEachAnswering<IRowEventHooks>(objects, [](IRowEventHooks* hooks) { return hooks->OnChanged(); });
}

HRESULT ObjectClassBase::ResetChangeStates(IObjectSet* objects) noexcept {
  // Run after the set has been written: resetting a row earlier would drop its change state while
  // the write could still fail.
  return ForEachAnswering<IRowStorage>(objects, [](IRowStorage* row) { return row->ResetRow(); });
}

HRESULT ObjectClassBase::MarkObjectsDeleted(IObjectSet* objects) noexcept {
  return ForEachAnswering<IRowStorage>(objects, [](IRowStorage* row) { return row->MarkDeleted(); });
}

HRESULT ObjectClassBase::PrepareNetworkFeatures(IObjectSet* objects) noexcept {
  // Both ends count: types 7 and 10 are synchronised, while 6, 11 or a class that is no feature
  // class returns S_OK without reading the set.
  if (!isFeatureClass || featureType < 7 || featureType > 10) return S_OK;
  return ForEachAnswering<INetworkAttributeSync>(
      objects, [](INetworkAttributeSync* feature) { return feature->SyncNetworkAttributes(); });
}

HRESULT ObjectClassBase::DeleteCompositeParts(IObjectSet* objects) noexcept {
  InterfacePtr<IRelationshipClassEnumerator> origins;
  // The class is asked for as origin because the origin side of a composite relationship owns the
  // parts on the destination side.
  if (FAILED(RelationshipClasses(kRelationshipRoleOrigin, origins.Reset())) || !origins) return E_FAIL;
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  HRESULT next;
  while ((next = origins->Next(relationshipClass.Reset())) == S_OK) {
    VARIANT_BOOL composite = VARIANT_FALSE;
    if (FAILED(relationshipClass->IsComposite(&composite))) return E_FAIL;
    if (!IsTrue(composite)) continue;
    InterfacePtr<IObjectSet> related;
    if (FAILED(relationshipClass->RelatedObjectsOfSet(objects, related.Reset())) || !related) return E_FAIL;
    LONG count = 0;
    if (FAILED(related->Count(&count))) return E_FAIL;
    // With nothing related, the destination class need not be opened at all.
    if (count == 0) continue;
    InterfacePtr<IObjectSet> parts;
    // The parts are copied into a set of their own, since DeleteObjectsOneByOne takes members out
    // of the set it is given while it works.
    if (FAILED(parts.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER)) ||
        FAILED(WalkObjectSet(related.Get(), [&](IUnknown* part) { return parts->Add(part); })))
      return E_FAIL;
    InterfacePtr<IObjectClassSchema> otherClass;
    if (FAILED(relationshipClass->OpenDestClass(otherClass.Reset())) || !otherClass) return E_FAIL;
    // The parts' class gets this class's helper before it deletes anything, so the shapes of
    // deleted parts can be gathered in the same helper as those of their owners. A class that does
    // not answer the link interface is deleted from without it.
    if (auto link = InterfacePtr<IRelatedObjectHelperLink>::ConstructQuery(otherClass.Get());
        link && FAILED(link->SetRelatedObjectHelper(relatedObjectHelper.Get())))
      return E_FAIL;
    // Deletion goes through the parts' own class, not this one. A class that cannot delete sets is
    // a failure here, since its parts would otherwise be left without an owner.
    auto deleter = InterfacePtr<IClassSetOperations>::ConstructQuery(otherClass.Get());
    if (!deleter || FAILED(deleter->DeleteObjectsOneByOne(parts.Get()))) return E_FAIL;
  }
  return FAILED(next) ? E_FAIL : S_OK;
}

HRESULT ObjectClassBase::DeleteRelationshipsOfObjects(IObjectSet* objects) noexcept {
  // A class can be origin in some relationship classes and destination in others, so both lists
  // are walked. A failed read of the first list ends the work before the second is asked for.
  for (const LONG role : {kRelationshipRoleOrigin, kRelationshipRoleDestination}) {
    InterfacePtr<IRelationshipClassEnumerator> classes;
    if (FAILED(RelationshipClasses(role, classes.Reset())) || !classes) return E_FAIL;
    InterfacePtr<IRelationshipClassAccess> relationshipClass;
    HRESULT next;
    while ((next = classes->Next(relationshipClass.Reset())) == S_OK)
      if (FAILED(relationshipClass->UnrelateAllOfSet(objects))) return E_FAIL;
    if (FAILED(next)) return E_FAIL;
  }
  return S_OK;
}

HRESULT ObjectClassBase::CollectClassObjects(IObjectSet* objects, IObjectSet** collected, bool remove) noexcept {
  if (!collected) return E_POINTER;
  *collected = nullptr;
  InterfacePtr<IObjectSet> gathered;
  if (FAILED(gathered.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
  // COM promises a stable pointer for an object's IUnknown alone, so other interface pointers to
  // this class may differ from self. The direct comparison is tried first and saves a query when
  // it matches; otherwise the identities decide.
  IRowTable* const self = static_cast<IRowTable*>(this);
  const InterfacePtr<IUnknown> identity = InterfacePtr<IUnknown>::ConstructQuery(self);
  const HRESULT hr = WalkObjectSet(objects, [&](IUnknown* member) -> HRESULT {
    auto row = InterfacePtr<IStoredRow>::ConstructQuery(member);
    // A member that is no row stays where it is and is not collected, but a row that cannot name
    // its table fails the whole call.
    if (!row) return S_OK;
    InterfacePtr<IRowTable> table;
    if (FAILED(row->Table(table.Reset())) || !table) return E_FAIL;
    if (table.Get() != self && InterfacePtr<IUnknown>::ConstructQuery(table.Get()).Get() != identity.Get())
      return S_OK;
    // Added before it is removed, so a failed Add leaves this member in the source set. Removing
    // during the walk is allowed because WalkObjectSet works on a live set.
    if (FAILED(gathered->Add(member))) return E_FAIL;
    return !remove || SUCCEEDED(objects->Remove(member)) ? S_OK : E_FAIL;
  });
  if (FAILED(hr)) return E_FAIL;
  *collected = gathered.Detach();
  return S_OK;
}

// IClassSetOperations.

HRESULT ObjectClassBase::DeleteObjectsOneByOne(IObjectSet* objects) {
  if (HRESULT hr = RefuseWriteOutsideSession(); FAILED(hr)) return hr;
  const HRESULT hr = WalkObjectSet(objects, [&](IUnknown* member) -> HRESULT {
    // Such a member is handed the whole set, not just itself, and may take several objects out of
    // it. With five features of one class, the first may deal with all five, and the walk goes on
    // with whatever is left.
    if (auto actions = InterfacePtr<IFeatureEditActions>::ConstructQuery(member))
      return actions->DeleteObjectSet(objects);
    auto row = InterfacePtr<IStoredRow>::ConstructQuery(member);
    if (!row) return S_OK;
    // The row leaves the set after its deletion has succeeded. If the third of five plain rows
    // fails, the set still holds that row and the two after it.
    if (FAILED(row->Delete())) return E_FAIL;
    return objects->Remove(member);
  });
  return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT ObjectClassBase::DeleteSetWithParts(IObjectSet* objects) {
  if (HRESULT hr = RefuseTopologyEditsOutsideSession(); FAILED(hr)) return hr;
  if (HRESULT hr = RefuseWriteOutsideSession(); FAILED(hr)) return hr;  // before any message goes out
  // Also turns a null set away, before the transaction is opened.
  if (FAILED(ResetSet(objects))) return E_FAIL;
  // The parts, the relationships, the topology's record of the deletion (dirty area, the feature's
  // errors gone) and the rows go in one unit: a refusal of any leaves all.
  const HRESULT written = InOneTransaction([&]() -> HRESULT {
    // The messages go first, while the relationships and rows are still there for hooks and
    // listeners to read.
    if (FAILED(SendDeleteMessages(objects)))
      return ReportError(kDeleteMessageFailed, &IID_IFeatureEditActions, nullptr);
    // The table of an attributed relationship class skips both steps and goes straight to writing
    // its rows.
    if (!isAttributedRelationshipTable) {
      // Must come before the relationships are deleted: the parts are found through those
      // relationships, and afterwards nothing would lead to them.
      if (FAILED(DeleteCompositeParts(objects)))
        return ReportError(kCompositePartsNotDeleted, &IID_IFeatureEditActions, nullptr);
      if (FAILED(DeleteRelationshipsOfObjects(objects)))
        return ReportError(kRelationshipsNotDeleted, &IID_IFeatureEditActions, nullptr);
    }
    const HRESULT hr = WriteDeleteSet(objects);
    // Other success codes are flattened to S_OK, so the transaction's work answers either S_OK or
    // a failure.
    return FAILED(hr) ? hr : S_OK;
  });
  // The objects are deleted once their rows are: a refusal leaves them as they were.
  return FAILED(written) ? written : MarkObjectsDeleted(objects);
}

HRESULT ObjectClassBase::MoveSet(IObjectSet* objects, IImportedGeometry* offset) {
  return MoveOrRotateSet(objects, offset, nullptr, 0.0, false);
}

HRESULT ObjectClassBase::RotateSet(IObjectSet* objects, IPointCoords* origin, double angle) {
  return MoveOrRotateSet(objects, nullptr, origin, angle, true);
}

// The flag says which arguments count: a move uses the offset, a rotation the origin and angle.
// The callers fill the unused ones with null or zero.
HRESULT ObjectClassBase::MoveOrRotateSet(IObjectSet* objects, IImportedGeometry* offset, IPointCoords* origin,
                                         double angle, bool rotate) noexcept {
  if (HRESULT hr = RefuseWriteOutsideSession(); FAILED(hr)) return hr;
  if (FAILED(ResetSet(objects))) return E_FAIL;
  // Network attributes are brought up to date before the hooks run and the rows are written, so
  // the write can include them.
  if (HRESULT hr = PrepareNetworkFeatures(objects); FAILED(hr)) return hr;
  if (HRESULT hr = RegisterRowsBeingStored(objects); FAILED(hr)) return hr;
  // Made after registration has succeeded, so a failed registration is not undone. It lives to the
  // end of the method, so the rows stay registered through hooks, events and writing, and come out
  // on early returns too.
  const RowsBeingStoredGuard registered(*this, objects);
  if (FAILED(SendChangedHooks(objects))) return ReportError(kChangedMessageFailed, &IID_IFeatureShapeEdits, nullptr);
  if (rotate ? FAILED(FireSetRotated(objects, origin, angle)) : FAILED(FireSetMoved(objects, offset)))
    return ReportError(rotate ? kRelatedFeaturesNotRotated : kRelatedFeaturesNotMoved, &IID_IFeatureShapeEdits,
                       nullptr);
  if (FAILED(WriteSet(objects)) || FAILED(ResetChangeStates(objects))) return E_FAIL;
  // Dropped once the set is stored, so shapes gathered for this operation do not carry over into
  // the next.
  relatedObjectHelper.Reset();
  return S_OK;
}

HRESULT ObjectClassBase::StoreSetWithMessages(IObjectSet* objects) {
  if (HRESULT hr = RefuseWriteOutsideSession(); FAILED(hr)) return hr;
  if (FAILED(ResetSet(objects))) return E_FAIL;
  // The table of an attributed relationship class gets no network step, no registration and no set
  // event, yet its hooks run and its rows are written like the others.
  const bool messages = !isAttributedRelationshipTable;
  if (messages) {
    if (HRESULT hr = PrepareNetworkFeatures(objects); FAILED(hr)) return hr;
    if (HRESULT hr = RegisterRowsBeingStored(objects); FAILED(hr)) return hr;
  }
  const RowsBeingStoredGuard registered(*this, messages ? objects : nullptr);
  // The order matters: hooks may still alter rows before the event and the write, and change
  // states are reset last. The first failure skips the rest.
  if (FAILED(SendChangedHooks(objects)) || (messages && FAILED(FireSetChanged(objects))) ||
      FAILED(WriteSet(objects)) || FAILED(ResetChangeStates(objects)))
    return E_FAIL;
  return S_OK;
}

// Main-table operations.

HRESULT ObjectClassBase::StoreEachObjectOfSet(IObjectSet* objects) {
  if (HRESULT hr = RefuseWriteOutsideSession(); FAILED(hr)) return hr;
  const HRESULT hr = WalkObjectSet(objects, [&](IUnknown* member) -> HRESULT {
    auto row = InterfacePtr<IStoredRow>::ConstructQuery(member);
    if (!row) return S_OK;
    // As in DeleteObjectsOneByOne, a row leaves the set once it is done, so after a failure the
    // set holds the failing row and those not yet reached.
    if (FAILED(row->Store())) return E_FAIL;
    return objects->Remove(member);
  });
  return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT ObjectClassBase::StoreObjectSet(IObjectSet* objects) { return StoreEachObjectOfSet(objects); }

HRESULT ObjectClassBase::DeleteObjectsOfSet(IObjectSet* objects) {
  return static_cast<IClassSetOperations*>(this)->DeleteObjectsOneByOne(objects);
}

HRESULT ObjectClassBase::MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) {
  InterfacePtr<IFeatureShapeEdits> feature;
  // The first member that can edit shapes moves the whole set. A set without one has nothing to
  // move, which is S_OK, while a null or unreadable set is E_FAIL.
  if (FAILED(FirstShapeEdits(objects, feature))) return E_FAIL;
  return !feature || SUCCEEDED(feature->MoveObjectSet(objects, offset)) ? S_OK : E_FAIL;
}

HRESULT ObjectClassBase::RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) {
  InterfacePtr<IFeatureShapeEdits> feature;
  // Chosen as in MoveObjectSet: one feature turns the whole set about the origin, and a set
  // without such a feature is left alone.
  if (FAILED(FirstShapeEdits(objects, feature))) return E_FAIL;
  return !feature || SUCCEEDED(feature->RotateObjectSet(objects, origin, angle)) ? S_OK : E_FAIL;
}
