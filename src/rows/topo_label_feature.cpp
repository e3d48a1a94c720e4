/*
 * Keeps a coverage label and the polygon it names in step, both when one row is stored, deleted or
 * assigned and when a whole object set is edited. Each entry point gathers the classes and the
 * "$POLYGONID" position afresh with Look and passes them down as Lookups; nothing of them is
 * cached in the object. Assignments end in Attach, which raises the flag that the next Store
 * consumes. Set operations run their check through CheckGrouped, which borrows the labels from the
 * caller's set and puts them back, and then hand the set to the inner feature.
 */
#include "rows/topo_label_feature.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/proximity.h"
#include "geometry/spatial_reference.h"
#include "geometry/transform.h"
#include "interfaces/classes.h"
#include "interfaces/tables.h"
#include "interfaces/fields.h"
#include "ole/error_info.h"
#include "rows/coverage_support.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "wendle/object_set.h"

namespace {

// IDs up to and including this one count as having no polygon to look up: 0 and 1 are turned away,
// 2 is the first ID accepted.
constexpr LONG kUniversePolygon = 1;

HRESULT Report(HRESULT code) noexcept { return ReportError(code, &IID_IFeatureRow, nullptr); }

// Whether `current` moved from `baseline`: with a spatial reference on the baseline, a distance not
// below the shape tolerance; without one, unequal contents.
bool Moved(IImportedGeometry* baseline, IImportedGeometry* current) noexcept {
  // A distance that cannot be measured counts as moved, so Store goes on to the containment test
  // instead of skipping it.
  InterfacePtr<ISpatialReference> reference;
  if (baseline && SUCCEEDED(baseline->SpatialReference(reference.Reset())) && reference) {
    InterfacePtr<IShapeProximity> proximity;
    double distance = 0;
    if (FAILED(proximity.QueryFrom(baseline)) || FAILED(proximity->DistanceTo(current, &distance))) return true;
    // Written as a negated less-than so that a distance equal to the tolerance, or one that is not
    // a number, also counts as moved.
    return !(distance < ShapeTolerance(baseline));
  }
  return !ContentsEqual(baseline, current);
}

// 1 when `shape` lies apart from `polygon`'s shape, 0 when not; E_FAIL when it cannot be told.
HRESULT Outside(IImportedGeometry* shape, IFeatureRow* polygon) noexcept {
  // The answer 1 has the value of S_FALSE, a success code, so FAILED does not catch it: callers
  // must compare with 1 explicitly.
  InterfacePtr<IImportedGeometry> polygonShape;
  bool apart = false;
  if (!polygon || FAILED(polygon->Shape(polygonShape.Reset())) ||
      FAILED(ShapesApart(shape, polygonShape.Get(), &apart)))
    return E_FAIL;
  return apart ? 1 : 0;
}

// The table of `member` (IStoredRow); E_FAIL when it has none.
HRESULT TableOf(IUnknown* member, InterfacePtr<IUnknown>* identity) noexcept {
  InterfacePtr<IStoredRow> row;
  InterfacePtr<IRowTable> table;
  if (FAILED(row.QueryFrom(member)) || FAILED(row->Table(table.Reset())) || !table) return E_FAIL;
  // COM guarantees a stable pointer only for IUnknown, so the table is reduced to that before
  // GroupLabelsByPolygon compares pointers.
  return identity->QueryFrom(table.Get());
}

HRESULT PolygonIdOf(IUnknown* member, LONG field, LONG* id) noexcept {
  InterfacePtr<IRowValues> values;
  if (FAILED(values.QueryFrom(member))) return E_FAIL;
  return SUCCEEDED(ReadIdValue(values.Get(), field, id)) ? S_OK : E_FAIL;
}

// Moves every member of `from` into `to` and resets `to`.
HRESULT MoveAll(IObjectSet* from, IObjectSet* to) noexcept {
  // The source is emptied only after every Add succeeded, so a failure on the way leaves it with
  // all its members. The final Reset lets the next reader of the target start at its first member.
  InterfacePtr<IUnknown> member;
  from->Reset();
  while (from->Next(member.Reset()) == S_OK && member) {
    if (FAILED(to->Add(member.Get()))) return E_FAIL;
  }
  from->RemoveAll();
  return SUCCEEDED(to->Reset()) ? S_OK : E_FAIL;
}

// Stores `polygon` through its own Store when it is a coverage polygon.
void StorePolygon(IFeatureRow* polygon) noexcept {
  // The query only tests the kind of row. A null polygon is accepted, which DetachFromPolygons
  // relies on before its first group and when no label named a polygon.
  InterfacePtr<ITopoPolygonFeature> topo;
  if (polygon && SUCCEEDED(topo.QueryFrom(polygon))) polygon->Store();
}

}  // namespace

// S_FALSE passes both SUCCEEDED and FAILED tests as a success, so a caller must either compare
// with it or, as ChangePolygonList does, leave it to LabelPolygon to reject the null label class.
HRESULT TopoLabelFeature::Look(Lookups* lookups) noexcept {
  InterfacePtr<IObjectClassSchema> objectClass;
  if (FAILED(InnerRow()->Class(objectClass.Reset())) || !objectClass ||
      FAILED(lookups->labelClass.QueryFrom(objectClass.Get())))
    return S_FALSE;
  BString name(u"$POLYGONID");
  // A missing field is not a failure here; the position stays -1 and each user of it decides what
  // that means.
  if (FAILED(lookups->labelClass->FindField(name, &lookups->polygonIdField))) lookups->polygonIdField = -1;
  return SUCCEEDED(FindSiblingClass(lookups->labelClass.Get(), u"polygon", lookups->polygonClass.Reset())) ? S_OK
                                                                                                          : E_FAIL;
}

// The label may be this object's inner row or any member of a set, since only its values are read.
// A null label class, a missing field or an ID of 1 or less fails before any polygon is fetched.
HRESULT TopoLabelFeature::LabelPolygon(const Lookups& lookups, IRowValues* label, IFeatureRow** polygon) noexcept {
  LONG id = 0;
  if (!lookups.labelClass || lookups.polygonIdField < 0 || !lookups.polygonClass ||
      FAILED(ReadIdValue(label, lookups.polygonIdField, &id)) || id <= kUniversePolygon)
    return E_FAIL;
  return lookups.polygonClass->GetFeature(id, polygon);
}

// Folding failures into 0 means "do not object": Delete refuses only on exactly 1, and
// CheckDeletion compares with a number of seen labels that is at least 1.
LONG TopoLabelFeature::PolygonLabelCount(const Lookups& lookups, IRowValues* label) noexcept {
  InterfacePtr<IFeatureRow> polygon;
  InterfacePtr<ITopoPolygonFeature> topo;
  LONG count = 0;
  if (FAILED(LabelPolygon(lookups, label, polygon.Reset())) || FAILED(topo.QueryFrom(polygon.Get())) ||
      FAILED(topo->GetLabelIdCount(&count)))
    return 0;
  return count;
}

// The polygon is found through the ID currently in the inner row, so "$POLYGONID" must already be
// written when adding and still be readable when removing. A refused list change returns before
// the polygon is stored.
HRESULT TopoLabelFeature::ChangePolygonList(bool add) noexcept {
  Lookups lookups;
  InterfacePtr<IFeatureRow> polygon;
  InterfacePtr<ITopoPolygonFeature> topo;
  LONG oid = 0;
  if (FAILED(Look(&lookups)) || FAILED(LabelPolygon(lookups, InnerRow(), polygon.Reset())) ||
      FAILED(topo.QueryFrom(polygon.Get())) || FAILED(InnerRow()->OID(&oid)))
    return E_FAIL;
  HRESULT hr = add ? topo->AddLabelId(oid) : topo->RemoveLabelId(oid);
  return SUCCEEDED(hr) ? polygon->Store() : hr;
}

HRESULT TopoLabelFeature::CopyValuesToPolygon() noexcept {
  if (copyingToPolygon_) return S_OK;
  Lookups lookups;
  const HRESULT looked = Look(&lookups);
  if (looked == S_FALSE) return S_OK;
  // Storing the polygon can lead back into this label, and the nested call then returns S_OK at
  // once. Every path from here must reach the line that lowers the flag, so do not add an early
  // return in between.
  copyingToPolygon_ = true;
  HRESULT hr = S_OK;
  LONG id = 0, fieldCount = 0;
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFeatureRow> polygon;
  if (FAILED(looked) || !lookups.polygonClass) {
    // A label class without "$POLYGONID" takes neither branch and answers S_OK with nothing
    // copied.
    hr = E_FAIL;
  } else if (lookups.polygonIdField >= 0) {
    if (FAILED(ReadIdValue(InnerRow(), lookups.polygonIdField, &id)) ||
        FAILED(lookups.polygonClass->GetFeature(id, polygon.Reset())) || !polygon ||
        FAILED(lookups.polygonClass->Fields(fields.Reset())) || FAILED(fields->FieldCount(&fieldCount))) {
      hr = E_FAIL;
    } else {
      // The polygon class's field count bounds the copy, which runs from label to polygon; Attach
      // copies the other way.
      CopyRowValues(InnerRow(), polygon.Get(), fieldCount);
      hr = SUCCEEDED(polygon->Store()) ? S_OK : E_FAIL;
    }
  }
  copyingToPolygon_ = false;
  return hr;
}

// ---- Store and Delete.

void TopoLabelFeature::CopyValuesIgnoringFailure() noexcept {
  if (FAILED(CopyValuesToPolygon())) SetErrorInfo(0, nullptr);  // not looked at, so not reported
}

// Order matters: a new label gets its polygon first, then its shape is judged against that
// polygon, and the inner Store comes last so that a refusal leaves the label unstored.
HRESULT TopoLabelFeature::Store() {
  if (!polygonJustAssigned_) {
    InterfacePtr<IRowStorage> storage;
    if (FAILED(storage.QueryFrom(InnerRow()))) {
      CopyValuesIgnoringFailure();
    } else {
      // Starts as false, so a row that cannot tell whether it is new is treated as an existing
      // one.
      VARIANT_BOOL isNew = VARIANT_FALSE;
      storage->IsNewRow(&isNew);
      if (isNew == VARIANT_TRUE) {
        // Asked of the controlling object rather than called directly, so an outer object that
        // answers ITopoLabelFeature itself receives the assignment.
        InterfacePtr<ITopoLabelFeature> self;
        HRESULT hr = self.QueryFrom(OuterUnknown());
        if (SUCCEEDED(hr)) hr = self->AssignPolygon(nullptr);
        if (FAILED(hr)) return hr;
        // Not looked at: the polygon's store reads this label as stored before (without its
        // polygon), so it may refuse; its error is not this Store's.
        if (FAILED(ChangePolygonList(true))) SetErrorInfo(0, nullptr);
      }
      InterfacePtr<IShapeChangeInfo> change;
      VARIANT_BOOL changed = VARIANT_FALSE;
      // A row that cannot report shape changes counts as unchanged and takes the value copy below.
      if (SUCCEEDED(change.QueryFrom(InnerRow())) && SUCCEEDED(change->ShapeChanged(&changed)) &&
          changed == VARIANT_TRUE) {
        InterfacePtr<IImportedGeometry> baseline, current;
        change->GetBaselineShape(baseline.Reset());
        InnerRow()->Shape(current.Reset());
        Lookups lookups;
        InterfacePtr<IFeatureRow> polygon;
        // Only a definite 1 refuses the store. If the classes, the polygon or its shape cannot be
        // read, the label is stored, and a changed shape never triggers the value copy.
        if (Moved(baseline.Get(), current.Get()) && SUCCEEDED(Look(&lookups)) &&
            SUCCEEDED(LabelPolygon(lookups, InnerRow(), polygon.Reset())) && Outside(current.Get(), polygon.Get()) == 1)
          return Report(kLabelOutOfPolygon);
      } else {
        CopyValuesIgnoringFailure();
      }
    }
  }
  // Lowered before the inner Store, so one assignment exempts one Store even if that Store fails.
  polygonJustAssigned_ = false;
  return InnerRow()->Store();
}

HRESULT TopoLabelFeature::Delete() {
  Lookups lookups;
  // The answer can be dropped because lookups left empty give a label count of 0, which does not
  // block the deletion.
  Look(&lookups);
  if (PolygonLabelCount(lookups, InnerRow()) == 1) return Report(kPolygonNeedsLabel);
  // Runs before the inner Delete because it reads the label's OID and "$POLYGONID" from the row.
  ChangePolygonList(false);
  return InnerRow()->Delete();
}

// ---- Assignment.

HRESULT TopoLabelFeature::Attach(const Lookups& lookups, IFeatureRow* polygon, LONG id) noexcept {
  // Uses the inner Delete, not this class's, so neither the last-label check nor the list update
  // runs for a label that found no polygon.
  if (!polygon) {
    InnerRow()->Delete();
    return Report(kLabelInUniversePolygon);
  }
  LONG oid = 0;
  if (FAILED(polygon->OID(&oid))) return S_OK;
  InterfacePtr<IFieldList> fields;
  LONG fieldCount = 0;
  InterfacePtr<IRowDirectValues> direct;
  if (FAILED(lookups.polygonClass->Fields(fields.Reset())) || FAILED(fields->FieldCount(&fieldCount))) return E_FAIL;
  CopyRowValues(polygon, OuterUnknown(), fieldCount);
  // A negative id means "use the polygon's own": for a polygon with OID 7, AssignPolygon passes -1
  // and AssignPolygonId passes 7, and both write 7.
  if (lookups.polygonIdField < 0 || FAILED(direct.QueryFrom(InnerRow())) ||
      FAILED(direct->SetValueDirect(lookups.polygonIdField, Variant(int32_t(id < 0 ? oid : id)))))
    return E_FAIL;
  // Raised last, so an attachment that failed earlier leaves the next Store's checks in force.
  polygonJustAssigned_ = true;
  return S_OK;
}

HRESULT TopoLabelFeature::AssignPolygon(IFeatureRow* polygon) {
  Lookups lookups;
  const HRESULT looked = Look(&lookups);
  if (looked == S_FALSE) return S_OK;
  if (FAILED(looked) || !lookups.polygonClass) return E_FAIL;
  InterfacePtr<IFeatureRow> found(polygon);
  // Without a given polygon the first one the search by the label's shape yields is taken. A
  // missing shape, a failed search and an empty result all leave this null, and Attach then
  // deletes the label.
  if (!found) {
    InterfacePtr<IImportedGeometry> shape;
    InterfacePtr<IFeatureRowCursor> cursor;
    InnerRow()->Shape(shape.Reset());
    if (shape && SUCCEEDED(SearchByShape(lookups.polygonClass.Get(), shape.Get(), 1, nullptr, VARIANT_TRUE,
                                         cursor.Reset())) &&
        cursor)
      cursor->NextFeature(found.Reset());
  }
  return Attach(lookups, found.Get(), -1);
}

HRESULT TopoLabelFeature::AssignPolygonId(LONG id) {
  Lookups lookups;
  const HRESULT looked = Look(&lookups);
  if (looked == S_FALSE) return S_OK;
  if (FAILED(looked) || !lookups.polygonClass) return E_FAIL;
  InterfacePtr<IFeatureRow> polygon;
  const HRESULT hr = lookups.polygonClass->GetFeature(id, polygon.Reset());
  // Only "not found" counts as having no polygon and deletes the label; any other fetch failure
  // leaves the row in place.
  if (hr == kFeatureNotFound) return Attach(lookups, nullptr, id);
  if (FAILED(hr)) return E_FAIL;
  return Attach(lookups, polygon.Get(), id);
}

// ---- The set operations.

HRESULT TopoLabelFeature::GroupLabelsByPolygon(const Lookups& lookups, IObjectSet* objects,
                                               IObjectSet** grouped) noexcept {
  InterfacePtr<IRowTable> ownTable;
  // Labels are recognised by sharing this label's table, so members from other tables stay in the
  // given set untouched.
  InterfacePtr<IUnknown> own;
  if (!lookups.labelClass || lookups.polygonIdField < 0 || !lookups.polygonClass ||
      FAILED(InnerRow()->Table(ownTable.Reset())) || !ownTable || FAILED(own.QueryFrom(ownTable.Get())))
    return E_FAIL;
  InterfacePtr<IObjectSet> labels;
  if (FAILED(labels.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
  HRESULT hr = S_OK;
  bool found = true;
  while (SUCCEEDED(hr) && found) {  // one pass per polygon: its labels, wherever they stand
    // The first label met in a pass sets the group's ID, and the pass then takes only equal IDs.
    // Labels naming polygons 5, 7, 5 come out as 5, 5, 7; a last pass that finds none ends the
    // loop.
    found = false;
    LONG groupId = 0;
    InterfacePtr<IUnknown> member, table;
    if (FAILED(objects->Reset())) hr = E_FAIL;
    while (SUCCEEDED(hr) && objects->Next(member.Reset()) == S_OK && member) {
      LONG id = 0;
      if (FAILED(TableOf(member.Get(), &table))) {
        hr = E_FAIL;
      } else if (table.Get() == own.Get()) {
        if (FAILED(PolygonIdOf(member.Get(), lookups.polygonIdField, &id))) {
          hr = E_FAIL;
        } else if (!found || id == groupId) {
          found = true;
          groupId = id;
          // Added before it is removed, so a failure between the two cannot drop the member from
          // both sets.
          if (FAILED(labels->Add(member.Get())) || FAILED(objects->Remove(member.Get()))) hr = E_FAIL;
        }
      }
    }
  }
  if (FAILED(hr) || FAILED(objects->Reset())) {
    MoveAll(labels.Get(), objects);
    return E_FAIL;
  }
  labels->Reset();
  *grouped = labels.Detach();
  return S_OK;
}

template <class Check>
HRESULT TopoLabelFeature::CheckGrouped(IObjectSet* objects, Check check) noexcept {
  if (!objects) return E_POINTER;
  Lookups lookups;
  InterfacePtr<IObjectSet> grouped;
  HRESULT hr = Look(&lookups);
  // A missing label class (S_FALSE) becomes a failure here, whereas the assignments treat it as
  // nothing to do.
  hr = hr == S_OK ? GroupLabelsByPolygon(lookups, objects, grouped.Reset()) : E_FAIL;
  if (FAILED(hr)) return hr;
  hr = check(lookups, grouped.Get());
  // Done whatever the check answered, since the inner operation and the caller both need the full
  // set. The check's failure takes precedence over one from putting the labels back.
  const HRESULT back = MoveAll(grouped.Get(), objects);
  return FAILED(hr) ? hr : back;
}

// Depends on the grouping: one running counter is enough because a polygon's labels stand
// together. With both labels of a two-label polygon in the set, seen and count are both 2 and the
// deletion is refused; with two of three, 2 differs from 3 and it passes.
HRESULT TopoLabelFeature::CheckDeletion(const Lookups& lookups, IObjectSet* grouped) noexcept {
  LONG current = -1, seen = 0, count = 0;
  bool any = false;
  const auto groupEmptied = [&] { return any && seen == count && current != -1; };
  InterfacePtr<IUnknown> member;
  while (grouped->Next(member.Reset()) == S_OK && member) {
    LONG id = 0;
    InterfacePtr<IRowValues> values;
    if (FAILED(PolygonIdOf(member.Get(), lookups.polygonIdField, &id)) || FAILED(values.QueryFrom(member.Get())))
      return E_FAIL;
    if (!any || id != current) {
      if (groupEmptied()) return Report(kPolygonNeedsLabel);
      current = id;
      seen = 0;
      // Asked once per group, through its first label.
      count = PolygonLabelCount(lookups, values.Get());
      any = true;
    }
    ++seen;
  }
  // The last group has no following ID to close it, so it is tested here.
  return groupEmptied() ? Report(kPolygonNeedsLabel) : S_OK;
}

void TopoLabelFeature::DetachFromPolygons(const Lookups& lookups, IObjectSet* grouped) noexcept {
  // CheckDeletion has run the cursor to the end, so it must be rewound.
  grouped->Reset();
  LONG previous = -1;
  InterfacePtr<IFeatureRow> polygon;
  InterfacePtr<IUnknown> member;
  while (grouped->Next(member.Reset()) == S_OK && member) {
    LONG id = 0, oid = 0;
    InterfacePtr<IStoredRow> label;
    if (FAILED(PolygonIdOf(member.Get(), lookups.polygonIdField, &id)) || id <= kUniversePolygon ||
        FAILED(label.QueryFrom(member.Get())))
      continue;
    if (id != previous) {
      // The finished group's polygon is stored before its pointer is replaced, giving one store
      // per polygon however many labels leave it.
      StorePolygon(polygon.Get());
      previous = id;
      if (FAILED(LabelPolygon(lookups, label.Get(), polygon.Reset()))) return;
    }
    InterfacePtr<ITopoPolygonFeature> topo;
    if (SUCCEEDED(topo.QueryFrom(polygon.Get())) && SUCCEEDED(label->OID(&oid))) topo->RemoveLabelId(oid);
  }
  // Stores the last group's polygon, which no change of ID has flushed.
  StorePolygon(polygon.Get());
}

HRESULT TopoLabelFeature::DeleteObjectSet(IObjectSet* objects) {
  HRESULT hr = CheckGrouped(objects, [&](const Lookups& lookups, IObjectSet* grouped) {
    HRESULT checked = CheckDeletion(lookups, grouped);
    // Lists are touched only after every group has passed, so a refusal changes no polygon. It has
    // to happen inside the callback, while the labels are still grouped.
    if (SUCCEEDED(checked)) DetachFromPolygons(lookups, grouped);
    return checked;
  });
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureShapeEdits> edits = InnerEdits();
  return edits ? edits->DeleteObjectSet(objects) : E_NOINTERFACE;
}

// Tries the transformation on a copy of each label's shape, so the rows stay unchanged until the
// inner feature performs the real operation. The first label that fails stops the whole set.
HRESULT TopoLabelFeature::CheckMoves(const Lookups& lookups, IObjectSet* grouped, bool rotate,
                                     IImportedGeometry* offset, IPointCoords* origin, double angle) noexcept {
  LONG previous = 0;
  bool any = false;
  InterfacePtr<IFeatureRow> polygon;
  InterfacePtr<IUnknown> member;
  while (grouped->Next(member.Reset()) == S_OK && member) {
    InterfacePtr<IFeatureRow> label;
    InterfacePtr<IImportedGeometry> copy;
    InterfacePtr<IShapeTransform> transform;
    // A member without a readable shape has nothing to test and is passed over.
    if (FAILED(label.QueryFrom(member.Get())) || FAILED(label->ShapeCopy(copy.Reset())) || !copy) continue;
    if (FAILED(transform.QueryFrom(copy.Get()))) return E_FAIL;
    HRESULT hr = rotate ? transform->Rotate(origin, angle) : transform->MoveByVector(offset);
    LONG id = 0;
    if (FAILED(hr) || FAILED(ReadIdValue(label.Get(), lookups.polygonIdField, &id))) return E_FAIL;
    // Only moves are refused here. A rotated label with ID 1 goes on and is tested against
    // whatever polygon the class returns for 1, with E_FAIL if it returns a failure.
    if (!rotate && id <= kUniversePolygon) return Report(kUniverseLabelMoved);
    // The any flag is needed because previous starts at 0, which a rotated label can really hold;
    // without it that first label would be tested with no polygon fetched.
    if (!any || id != previous) {
      if (FAILED(lookups.polygonClass->GetFeature(id, polygon.Reset()))) return E_FAIL;
      previous = id;
      any = true;
    }
    hr = Outside(copy.Get(), polygon.Get());
    if (hr == 1) return Report(kLabelOutOfPolygon);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT TopoLabelFeature::MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) {
  HRESULT hr = CheckGrouped(objects, [&](const Lookups& lookups, IObjectSet* grouped) {
    return CheckMoves(lookups, grouped, false, offset, nullptr, 0);
  });
  // The inner feature moves nothing unless every label passed; by now the labels are back in the
  // set with the other members.
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureShapeEdits> edits = InnerEdits();
  return edits ? edits->MoveObjectSet(objects, offset) : E_NOINTERFACE;
}

HRESULT TopoLabelFeature::RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) {
  HRESULT hr = CheckGrouped(objects, [&](const Lookups& lookups, IObjectSet* grouped) {
    return CheckMoves(lookups, grouped, true, nullptr, origin, angle);
  });
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureShapeEdits> edits = InnerEdits();
  return edits ? edits->RotateObjectSet(objects, origin, angle) : E_NOINTERFACE;
}

ComObjectBase* CreateTopoLabelFeature(IUnknown* outer) { return NewComObject<TopoLabelFeature>(outer); }
