/*
 * Wraps an aggregated inner feature and decides by kind which changes may reach it. Reads go
 * straight to the inner row, while the operations in kRules pass through ByRule, or EditByRule for
 * those of IFeatureShapeEdits, and are forwarded, refused or left to a subclass. DeleteFeature,
 * StoreDirect and SetShapeDirect skip the table. FinalConstruct must have succeeded before any row
 * call, since innerRow_ is used unchecked.
 */
#include "rows/topo_feature.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "rows/inner_feature.h"

namespace {

constexpr TopoRule F = TopoRule::kForward;
constexpr TopoRule R = TopoRule::kRefuse;
constexpr TopoRule O = TopoRule::kOwn;

// One row per kind (TopoFeatureKind order), one column per operation (TopoOperation order): Store,
// Delete, SetShape, DeleteObjectSet, RemoveFromObjectSet, MoveObjectSet, RotateObjectSet, Split.
constexpr TopoRule kRules[][kTopoOperationCount] = {
    {F, R, R, R, R, R, R, R},  // plain
    {F, R, R, R, R, R, R, R},  // node
    {O, O, R, O, R, R, R, O},  // arc
    {O, O, F, O, F, O, O, F},  // label
    {O, R, R, R, R, R, R, R},  // polygon
    {F, F, R, F, R, R, R, R},  // region
    {F, F, O, F, R, R, R, R},  // route
};

}  // namespace

// Neither index is checked, so a new kind or operation needs its row or column at the matching
// position. Example: the arc's row is the third and SetShape the third column, which gives
// kRefuse.
TopoRule TopoRuleOf(TopoFeatureKind kind, TopoOperation operation) noexcept { return kRules[kind][operation]; }

TopoFeature::TopoFeature(IUnknown* outer, TopoFeatureKind kind) noexcept : ComObjectOn(outer), kind_(kind) {}

TopoFeature::~TopoFeature() = default;

HRESULT TopoFeature::FinalConstruct() noexcept {
  // Passing the outer unknown makes the inner feature part of the same COM object, so interfaces
  // it hands out share this object's identity.
  return AggregateInnerFeature(OuterUnknown(), &inner_, &innerRow_);
}

bool TopoFeature::InterfaceGateOpen(int gate) const noexcept {
  switch (gate) {
    case kGateTopoArc: return kind_ == kTopoKindArc;
    case kGateTopoNode: return kind_ == kTopoKindNode;
    case kGateTopoRegion: return kind_ == kTopoKindRegion;
    case kGateTopoRoute: return kind_ == kTopoKindRoute;
    case kGateTopoDeleteFeature:
      // The kinds whose Delete the table refuses, plus the arc, whose own Delete may refuse: for
      // them DeleteFeature is a separate way to delete. Region and route forward Delete anyway.
      return kind_ == kTopoKindPlain || kind_ == kTopoKindNode || kind_ == kTopoKindArc || kind_ == kTopoKindPolygon;
    case kGateTopoDirectShape: return kind_ != kTopoKindLabel;
    default: return false;
  }
}

HRESULT TopoFeature::QueryOtherInterface(REFIID iid, void** out) noexcept {
  // Until the inner feature exists the base class answers; afterwards the inner feature does.
  if (!inner_) return ComObjectOn::QueryOtherInterface(iid, out);
  return inner_->QueryInterface(iid, out);
}

InterfacePtr<IFeatureShapeEdits> TopoFeature::InnerEdits() const noexcept {
  InterfacePtr<IFeatureShapeEdits> edits;
  // Asks the inner feature's own unknown. Under COM aggregation a query through innerRow_ goes to
  // the outer object, which could hand back this object's own interface and make a forwarded call
  // loop.
  if (inner_) edits.QueryFrom(inner_.Get());
  return edits;
}

HRESULT TopoFeature::Refuse() noexcept { return ReportError(kFeatureMutuallyExclusive, &IID_IFeatureRow, nullptr); }

template <class Forward>
HRESULT TopoFeature::ByRule(TopoOperation operation, Forward forward) noexcept {
  switch (TopoRuleOf(kind_, operation)) {
    case TopoRule::kForward: return forward();
    case TopoRule::kRefuse: return Refuse();
    case TopoRule::kOwn: break;
  }
  // Reached for kOwn, when a kind's table entry expects an override that its class does not have.
  // The arc overrides its four such operations: Store, Delete, DeleteObjectSet and Split.
  return E_UNEXPECTED;
}

template <class Call>
HRESULT TopoFeature::EditByRule(TopoOperation operation, Call call) noexcept {
  // The inner interface is asked for only once the rule says forward, so a refused operation gives
  // the refusal even if the inner feature lacks IFeatureShapeEdits.
  return ByRule(operation, [&] {
    InterfacePtr<IFeatureShapeEdits> edits = InnerEdits();
    return edits ? call(edits.Get()) : E_NOINTERFACE;
  });
}

// ---- The row method table.

HRESULT TopoFeature::GetValue(LONG position, VARIANT* value) { return innerRow_->GetValue(position, value); }
HRESULT TopoFeature::PutValue(LONG position, VARIANT value) { return innerRow_->PutValue(position, value); }
HRESULT TopoFeature::Fields(IFieldList** fields) { return innerRow_->Fields(fields); }
HRESULT TopoFeature::HasOID(VARIANT_BOOL* has) { return innerRow_->HasOID(has); }
HRESULT TopoFeature::OID(LONG* oid) { return innerRow_->OID(oid); }
HRESULT TopoFeature::Table(IRowTable** table) { return innerRow_->Table(table); }
HRESULT TopoFeature::Store() {
  return ByRule(kTopoOpStore, [&] { return innerRow_->Store(); });
}
HRESULT TopoFeature::Delete() {
  return ByRule(kTopoOpDelete, [&] { return innerRow_->Delete(); });
}
HRESULT TopoFeature::Class(IObjectClassSchema** objectClass) { return innerRow_->Class(objectClass); }
HRESULT TopoFeature::ShapeCopy(IImportedGeometry** shape) { return innerRow_->ShapeCopy(shape); }
HRESULT TopoFeature::Shape(IImportedGeometry** shape) { return innerRow_->Shape(shape); }
HRESULT TopoFeature::SetShape(IImportedGeometry* shape) {
  return ByRule(kTopoOpSetShape, [&] { return innerRow_->SetShape(shape); });
}
HRESULT TopoFeature::Extent(IImportedShape** extent) { return innerRow_->Extent(extent); }
HRESULT TopoFeature::FeatureType(LONG* type) { return innerRow_->FeatureType(type); }

// ---- IFeatureShapeEdits.

HRESULT TopoFeature::DeleteObjectSet(IObjectSet* objects) {
  return EditByRule(kTopoOpDeleteObjectSet, [&](IFeatureShapeEdits* edits) { return edits->DeleteObjectSet(objects); });
}

HRESULT TopoFeature::RemoveFromObjectSet(IObjectSet* objects, IUnknown* ignored, IUnknown** removed) {
  // Refusing kinds other than the polygon check and clear the output first. With a null `removed`
  // an arc answers E_POINTER, a polygon the refusal; a label forwards and leaves the pointer to
  // the inner feature.
  if (TopoRuleOf(kind_, kTopoOpRemoveFromObjectSet) == TopoRule::kRefuse && kind_ != kTopoKindPolygon) {
    if (!removed) return E_POINTER;
    *removed = nullptr;
  }
  return EditByRule(kTopoOpRemoveFromObjectSet, [&](IFeatureShapeEdits* edits) {
    return edits->RemoveFromObjectSet(objects, ignored, removed);
  });
}

HRESULT TopoFeature::MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) {
  return EditByRule(kTopoOpMoveObjectSet,
                    [&](IFeatureShapeEdits* edits) { return edits->MoveObjectSet(objects, offset); });
}

HRESULT TopoFeature::RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) {
  return EditByRule(kTopoOpRotateObjectSet,
                    [&](IFeatureShapeEdits* edits) { return edits->RotateObjectSet(objects, origin, angle); });
}

HRESULT TopoFeature::Split(IImportedGeometry* splitter, IObjectSet** pieces) {
  return EditByRule(kTopoOpSplit, [&](IFeatureShapeEdits* edits) { return edits->Split(splitter, pieces); });
}

// Not in the rule table, so it works for every kind, including those that refuse all other edits.
HRESULT TopoFeature::CopyValuesInto(IUnknown* target) {
  InterfacePtr<IFeatureShapeEdits> edits = InnerEdits();
  return edits ? edits->CopyValuesInto(target) : E_NOINTERFACE;
}

// ---- The coverage interfaces.

HRESULT TopoFeature::DeleteFeature() { return innerRow_->Delete(); }
// For an arc this stores without assigning nodes, as the call goes to the inner row and not to the
// overridden Store.
HRESULT TopoFeature::StoreDirect() { return innerRow_->Store(); }
// Lets code set a shape where SetShape is refused, as the arc's split does for its pieces.
HRESULT TopoFeature::SetShapeDirect(IImportedGeometry* shape) { return innerRow_->SetShape(shape); }

// The creation functions of the object map's rows.
ComObjectBase* CreateTopoFeature(IUnknown* outer) { return NewComObject<TopoFeature>(outer, kTopoKindPlain); }
ComObjectBase* CreateTopoNodeFeature(IUnknown* outer) { return NewComObject<TopoFeature>(outer, kTopoKindNode); }
// The base class is enough here: the region's table row holds only forward and refuse entries, as
// do those of the plain and node kinds. A kind with a kOwn entry needs a subclass.
ComObjectBase* CreateTopoRegionFeature(IUnknown* outer) {
  return NewComObject<TopoFeature>(outer, kTopoKindRegion);
}
