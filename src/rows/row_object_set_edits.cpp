// RowObject: deleting, moving and rotating sets of objects of several classes. The row handles the
// members of its own class in one batch through its class and hands the rest on, one batch per
// class; the workspace's messaging bookkeeping is opened by the first row of a cascade and closed by
// it on every exit. Also what a feature does when an object related to it moved or rotated.
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/curves.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "geometry/transform.h"
#include "interfaces/classes.h"
#include "interfaces/relationships.h"
#include "interfaces/tables.h"
#include "rows/ask.h"
#include "rows/row_object.h"
#include "wendle/object_set.h"

namespace {

InterfacePtr<IObjectSet> NewSetOf(IUnknown* member, HRESULT& hr) noexcept {
  InterfacePtr<IObjectSet> set;
  hr = set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr) && member) hr = set->Add(member);
  return set;
}

// The owning table of `object` (null when it has none or is not a row).
InterfacePtr<IRowTable> TableOf(IUnknown* object) noexcept {
  InterfacePtr<IRowTable> table;
  if (auto row = Ask<IStoredRow>(object)) row->Table(table.Reset());
  return table;
}

// The objects of one class met in a forwarded set: the set of them, and the first of them answering
// IFeatureShapeEdits, which handles them all. `met` lists them too: the handler empties `members`
// as it collects them.
struct ClassGroup {
  InterfacePtr<IRowTable> table;
  InterfacePtr<IObjectSet> members;
  InterfacePtr<IFeatureShapeEdits> handler;
  std::vector<InterfacePtr<IUnknown>> met;
};

// The objects of `objects` answering IFeatureShapeEdits, grouped by their owning table in the order
// first met (objects without a table each form a group of their own).
HRESULT GroupByClass(IObjectSet* objects, std::vector<ClassGroup>& groups) noexcept {
  objects->Reset();
  HRESULT hr = S_OK;
  InterfacePtr<IUnknown> object;
  while (objects->Next(object.Reset()) == S_OK && object) {
    auto handler = Ask<IFeatureShapeEdits>(object);
    if (!handler) continue;
    auto table = TableOf(object.Get());
    ClassGroup* group = nullptr;
    for (ClassGroup& each : groups)
      if (table && each.table.EqualIdentity(table.Get())) group = &each;
    if (!group) {
      groups.push_back({table, NewSetOf(nullptr, hr), handler, {}});
      if (FAILED(hr)) return hr;
      group = &groups.back();
    }
    if (FAILED(hr = group->members->Add(object.Get()))) return hr;
    group->met.push_back(object);
  }
  objects->Reset();
  return S_OK;
}

// Forwards the rest of a cascade: each class's group once to its first member through `forward`,
// its members taken out of `objects` once handled. The first failure ends the walk.
template <class Forward>
HRESULT ForwardByClass(IObjectSet* objects, Forward&& forward) noexcept {
  std::vector<ClassGroup> groups;
  HRESULT hr = GroupByClass(objects, groups);
  for (ClassGroup& group : groups) {
    if (FAILED(hr) || FAILED(hr = forward(group.handler.Get(), group.members.Get()))) break;
    for (const auto& member : group.met) objects->Remove(member.Get());
  }
  objects->Reset();
  return hr;
}

// Applies `edit` to a copy of the shape of each feature of `objects` and sets it, the observer
// seeing the copy before and after; `observeAfterSet` tells it after SetShape instead of before.
template <class Edit>
HRESULT EditSetShapes(IObjectSet* objects, IUnknown* observer, bool observeAfterSet, Edit&& edit) noexcept {
  if (FAILED(objects->Reset())) return E_FAIL;
  auto listener = Ask<IShapeObserver>(observer);
  InterfacePtr<IUnknown> object;
  while (objects->Next(object.Reset()) == S_OK && object) {
    auto feature = Ask<IFeatureRow>(object);
    InterfacePtr<IImportedGeometry> shape;
    if (!feature || FAILED(feature->ShapeCopy(shape.Reset())) || !shape) continue;
    if (listener) listener->ObserveShape(shape.Get());
    auto transform = Ask<IShapeTransform>(shape);
    HRESULT hr = transform ? edit(transform.Get()) : E_NOINTERFACE;
    if (SUCCEEDED(hr) && listener && !observeAfterSet) listener->ObserveShape(shape.Get());
    if (SUCCEEDED(hr)) hr = feature->SetShape(shape.Get());
    if (FAILED(hr)) return hr;
    if (listener && observeAfterSet) listener->ObserveShape(shape.Get());
  }
  objects->Reset();
  return S_OK;
}

// Whether `relationshipClass` is composite with `table`'s class as its destination.
bool IsCompositePartOf(IRelationshipClassAccess* relationshipClass, IRowTable* table) noexcept {
  VARIANT_BOOL composite = VARIANT_FALSE;
  InterfacePtr<IObjectClassSchema> destination;
  return relationshipClass && table && SUCCEEDED(relationshipClass->IsComposite(&composite)) && composite &&
         SUCCEEDED(relationshipClass->OpenDestClass(destination.Reset())) && destination.EqualIdentity(table);
}

// The point of `geometry` when it is a point that is not empty.
InterfacePtr<IPointCoords> PresentPoint(IImportedGeometry* geometry) noexcept {
  auto point = Ask<IPointCoords>(geometry);
  VARIANT_BOOL empty = VARIANT_TRUE;
  return point && SUCCEEDED(geometry->IsEmpty(&empty)) && !empty ? point : nullptr;
}

}  // namespace

// The set edits of IFeatureEditActions.

HRESULT RowObject::DeleteObjectSet(IObjectSet* objects) {
  if (!objects) return E_POINTER;
  InterfacePtr<IObjectSet> collected;
  if (!table_ || FAILED(CollectClassObjects(objects, collected.Reset(), true))) return E_FAIL;
  auto sets = Ask<IClassSetOperations>(table_);
  return sets ? sets->DeleteSetWithParts(collected.Get()) : E_FAIL;
}

HRESULT RowObject::RemoveFromObjectSet(IObjectSet* objects, IUnknown* /*ignored*/, IUnknown** removed) {
  if (!removed) return E_POINTER;
  *removed = nullptr;
  InterfacePtr<IStoredRow> self;
  if (objects && SUCCEEDED(self.QueryFrom(this))) objects->Remove(self.Get());
  return S_OK;
}

HRESULT RowObject::MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) {
  if (!table_) return E_FAIL;
  VARIANT_BOOL started = VARIANT_FALSE;
  InterfacePtr<IObjectSet> collected;
  auto sets = Ask<IClassSetOperations>(table_);
  if (FAILED(BeginEditMessaging(objects, &started)) || FAILED(CollectClassObjects(objects, collected.Reset(), true)) ||
      FAILED(MoveSetShapes(collected.Get(), offset)) || !sets || FAILED(sets->MoveSet(collected.Get(), offset))) {
    EndMessagingIfStarted(started);
    return E_FAIL;
  }
  return SUCCEEDED(ForwardMove(objects, offset, started)) ? S_OK : E_FAIL;
}

HRESULT RowObject::RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) {
  if (!table_) return E_FAIL;
  VARIANT_BOOL started = VARIANT_FALSE;
  InterfacePtr<IObjectSet> collected;
  auto sets = Ask<IClassSetOperations>(table_);
  if (FAILED(BeginEditMessaging(objects, &started)) || FAILED(CollectClassObjects(objects, collected.Reset(), true)) ||
      FAILED(RotateSetShapes(collected.Get(), origin, angle)) || !sets ||
      FAILED(sets->RotateSet(collected.Get(), origin, angle))) {
    EndMessagingIfStarted(started);
    return E_FAIL;
  }
  return SUCCEEDED(ForwardRotate(objects, origin, angle, started)) ? S_OK : E_FAIL;
}

// IFeatureSupport: messaging of a cascade.

HRESULT RowObject::BeginMoveMessaging(IObjectSet* objects, VARIANT_BOOL* started) {
  if (!started) return E_POINTER;
  *started = VARIANT_FALSE;
  VARIANT_BOOL match = VARIANT_FALSE;
  const HRESULT hr = AllShapesMatch(objects, &match);
  if (FAILED(hr)) return hr;
  if (!match) return ReportError(kSpatialReferencesMismatch, &IID_IFeatureRow, nullptr);
  return BeginObjectMessaging(objects, started);
}

HRESULT RowObject::BeginEditMessaging(IObjectSet* objects, VARIANT_BOOL* started) {
  if (!started) return E_POINTER;
  *started = VARIANT_FALSE;
  if (!objects) return E_POINTER;
  const HRESULT hr = ConformShapes(objects);
  return FAILED(hr) ? hr : BeginObjectMessaging(objects, started);
}

// The rest of the set goes on one class at a time, so a class whose objects fail is not visited
// again; the first failure is passed on after the messaging this cascade started is closed.
HRESULT RowObject::ForwardMove(IObjectSet* objects, IImportedGeometry* vector, VARIANT_BOOL started) {
  if (!objects) return E_POINTER;
  const HRESULT hr = ForwardByClass(
      objects, [vector](IFeatureShapeEdits* handler, IObjectSet* group) { return handler->MoveObjectSet(group, vector); });
  const HRESULT ended = EndMessagingIfStarted(started);
  return FAILED(hr) ? hr : ended;
}

HRESULT RowObject::ForwardRotate(IObjectSet* objects, IPointCoords* origin, double angle, VARIANT_BOOL started) {
  if (!objects) return E_POINTER;
  const HRESULT hr = ForwardByClass(objects, [origin, angle](IFeatureShapeEdits* handler, IObjectSet* group) {
    return handler->RotateObjectSet(group, origin, angle);
  });
  const HRESULT ended = EndMessagingIfStarted(started);
  return FAILED(hr) ? hr : ended;
}

// IRelatedObjectNotify: a feature that is a part of a composite relationship follows its origin.

HRESULT RowObject::RelatedObjectChanged(IRelationshipClassAccess* relationshipClass, IObjectRow* source) {
  if (kind_ != kRowKindFeature || !IsCompositePartOf(relationshipClass, table_.Get())) return S_OK;
  auto feature = Ask<IFeatureRow>(source);
  auto changes = Ask<IShapeChangeInfo>(source);
  VARIANT_BOOL changed = VARIANT_FALSE;
  if (!feature || !changes || FAILED(changes->ShapeChanged(&changed)) || !changed) return S_OK;
  InterfacePtr<IImportedGeometry> baseline, current;
  if (FAILED(changes->GetBaselineShape(baseline.Reset())) || FAILED(feature->Shape(current.Reset())) || !baseline ||
      !current)
    return S_OK;
  auto from = PresentPoint(baseline.Get());
  auto to = PresentPoint(current.Get());
  if (!from || !to) return S_OK;
  InterfacePtr<IImportedGeometry> line;
  HRESULT hr = line.CreateInstance(CLSID_ExternalSingletonClass, nullptr, CLSCTX_INPROC_SERVER);
  InterfacePtr<ISpatialReference> reference;
  if (SUCCEEDED(hr) && SUCCEEDED(baseline->SpatialReference(reference.Reset())) && reference)
    hr = line->SetSpatialReference(reference.Get());
  auto construction = Ask<ILineConstruction>(line);
  if (SUCCEEDED(hr)) hr = construction ? construction->ConstructFromPoints(from.Get(), to.Get()) : E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  return RelatedObjectMoved(relationshipClass, source, line.Get());
}

HRESULT RowObject::RelatedObjectMoved(IRelationshipClassAccess* relationshipClass, IObjectRow* /*source*/,
                                      IImportedGeometry* offset) {
  if (kind_ != kRowKindFeature || !IsCompositePartOf(relationshipClass, table_.Get())) return S_OK;
  InterfacePtr<IFeatureRow> self;
  HRESULT hr = self.QueryFrom(this);
  if (FAILED(hr)) return hr;
  auto set = NewSetOf(self.Get(), hr);
  return FAILED(hr) ? hr : RelatedSetMoved(relationshipClass, set.Get(), nullptr, offset);
}

HRESULT RowObject::RelatedSetMoved(IRelationshipClassAccess* relationshipClass, IObjectSet* related,
                                   IObjectSet* /*sources*/, IImportedGeometry* offset) {
  if (kind_ != kRowKindFeature || !IsCompositePartOf(relationshipClass, table_.Get())) return S_OK;
  InterfacePtr<IFeatureShapeEdits> edits;
  const HRESULT hr = edits.QueryFrom(this);
  return FAILED(hr) ? hr : edits->MoveObjectSet(related, offset);
}

HRESULT RowObject::RelatedObjectRotated(IRelationshipClassAccess* relationshipClass, IObjectRow* /*source*/,
                                        IPointCoords* origin, double angle) {
  if (kind_ != kRowKindFeature || !IsCompositePartOf(relationshipClass, table_.Get())) return S_OK;
  InterfacePtr<IFeatureRow> self;
  HRESULT hr = self.QueryFrom(this);
  if (FAILED(hr)) return hr;
  auto set = NewSetOf(self.Get(), hr);
  return FAILED(hr) ? hr : RelatedSetRotated(relationshipClass, set.Get(), nullptr, origin, angle);
}

HRESULT RowObject::RelatedSetRotated(IRelationshipClassAccess* relationshipClass, IObjectSet* related,
                                     IObjectSet* /*sources*/, IPointCoords* origin, double angle) {
  if (kind_ != kRowKindFeature || !IsCompositePartOf(relationshipClass, table_.Get())) return S_OK;
  InterfacePtr<IFeatureShapeEdits> edits;
  const HRESULT hr = edits.QueryFrom(this);
  return FAILED(hr) ? hr : edits->RotateObjectSet(related, origin, angle);
}

// The row's own set operations.

HRESULT RowObject::CollectClassObjects(IObjectSet* source, IObjectSet** collected, bool remove) {
  if (!table_ || !collected) return E_FAIL;
  *collected = nullptr;
  HRESULT hr = S_OK;
  if (!source || FAILED(source->Reset())) return E_FAIL;
  auto set = NewSetOf(nullptr, hr);
  if (FAILED(hr)) return E_FAIL;
  InterfacePtr<IUnknown> object;
  while (source->Next(object.Reset()) == S_OK && object) {
    auto setup = Ask<IRowSetup>(object);
    if (!Ask<IStoredRow>(object)) return E_FAIL;
    if (!TableOf(object.Get()).EqualIdentity(table_.Get())) continue;
    VARIANT_BOOL deleted = VARIANT_FALSE;
    if (setup) setup->IsDeleted(&deleted);
    if (!deleted && FAILED(set->Add(object.Get()))) return E_FAIL;
    if (remove) source->Remove(object.Get());
  }
  if (FAILED(source->Reset())) return E_FAIL;
  set->Reset();
  *collected = set.Detach();
  return S_OK;
}

HRESULT RowObject::HandCollectedToClass(IObjectSet* objects) {
  InterfacePtr<IObjectSet> collected;
  if (!table_ || FAILED(CollectClassObjects(objects, collected.Reset(), true))) return E_FAIL;
  auto sets = Ask<IClassSetOperations>(table_);
  return sets && SUCCEEDED(sets->StoreSetWithMessages(collected.Get())) ? S_OK : E_FAIL;
}

HRESULT RowObject::EndMessagingIfStarted(VARIANT_BOOL started) {
  if (!started) return S_OK;
  return SUCCEEDED(EndObjectMessaging()) ? S_OK : E_FAIL;
}

HRESULT RowObject::MoveSetShapes(IObjectSet* objects, IImportedGeometry* vector) {
  InterfacePtr<IUnknown> observer;
  GetShapeObserver(observer.Reset());
  return EditSetShapes(objects, observer.Get(), false,
                       [vector](IShapeTransform* shape) { return shape->MoveByVector(vector); });
}

HRESULT RowObject::RotateSetShapes(IObjectSet* objects, IPointCoords* origin, double angle) {
  InterfacePtr<IUnknown> observer;
  GetShapeObserver(observer.Reset());
  return EditSetShapes(objects, observer.Get(), true,
                       [origin, angle](IShapeTransform* shape) { return shape->Rotate(origin, angle); });
}
