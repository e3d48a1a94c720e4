/*
 * Keeps a line feature's end nodes and its two node ID fields in step with its shape, and does its
 * own storing, deleting and splitting around an inner feature. Store runs AssignNodes before the
 * inner Store; AssignNodes looks for nodes with NodeAt and fills gaps with CreateEndNode. The
 * field positions are shared state: AssignNodes must set them before PointNodeHere and
 * CreateEndNode read them. Split joins the other paths: StorePieces stores two new arcs, whose own
 * Store assigns their nodes, and DeleteFeature then removes the old arc.
 */
#include "rows/topo_arc_feature.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/curves.h"
#include "geometry/envelope.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/tables.h"
#include "rows/ask.h"
#include "rows/coverage_support.h"
#include "rows/split_support.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace {

// The position of field `name` in `featureClass`; -1 when the lookup fails or finds none.
LONG FieldIndex(IGeometryClass* featureClass, const char16_t* name) noexcept {
  LONG position = -1;
  if (FAILED(featureClass->FindField(BString(name), &position))) return -1;
  return position;
}

// The object ID of `row`; -1 when it cannot be read.
LONG OidOf(IStoredRow* row) noexcept {
  LONG oid = -1;
  return SUCCEEDED(row->OID(&oid)) ? oid : -1;
}

// The two ends of the polyline `shape`. False when it is no polyline; E_FAIL in `hr` when an end
// cannot be had.
bool LineEnds(IImportedGeometry* shape, InterfacePtr<IPointCoords> (&ends)[2], HRESULT& hr) noexcept {
  hr = S_OK;
  auto curve = Ask<ICurveShape>(shape);
  if (!Ask<IPolylineShape>(shape) || !curve) return false;
  // Returns true even when an end is missing, so callers must check `hr` as well as the result:
  // false means "not a polyline", true with E_FAIL means "a polyline without usable ends".
  if (FAILED(curve->FromPoint(ends[0].Reset())) || FAILED(curve->ToPoint(ends[1].Reset())) || !ends[0] || !ends[1])
    hr = E_FAIL;
  return true;
}

}  // namespace

// ---- Storing: the node assignment.

HRESULT TopoArcFeature::Store() {
  if (auto storage = Ask<IRowStorage>(InnerRow())) {
    VARIANT_BOOL isNew = VARIANT_FALSE;
    if (SUCCEEDED(storage->IsNewRow(&isNew)) && isNew == VARIANT_TRUE) {
      AssignNodes();
    } else if (auto change = Ask<IShapeChangeInfo>(InnerRow())) {
      VARIANT_BOOL changed = VARIANT_FALSE;
      InterfacePtr<IImportedGeometry> baseline, current;
      // The change flag alone is not enough: the shape must also differ from its baseline by
      // ShapesMatch. If the flag or either shape cannot be read, the node fields stay as they are.
      if (SUCCEEDED(change->ShapeChanged(&changed)) && changed == VARIANT_TRUE &&
          SUCCEEDED(change->GetBaselineShape(baseline.Reset())) && baseline &&
          SUCCEEDED(InnerRow()->Shape(current.Reset())) && !ShapesMatch(baseline.Get(), current.Get()))
        AssignNodes();
    }
  }
  // AssignNodes has put the node IDs into the row by now, so this single store saves them together
  // with the shape. Run the other way round, they would wait for a further store.
  return InnerRow()->Store();
}

HRESULT TopoArcFeature::Classes(InterfacePtr<IGeometryClass>& arcClass,
                                InterfacePtr<IGeometryClass>& nodeClass) noexcept {
  InterfacePtr<IObjectClassSchema> schema;
  if (FAILED(InnerRow()->Class(schema.Reset())) || !schema || FAILED(arcClass.QueryFrom(schema.Get()))) return E_FAIL;
  return FAILED(FindSiblingClass(arcClass.Get(), u"node", nodeClass.Reset())) ? E_FAIL : S_OK;
}

// Works in two passes, then writes both fields. Example: arc 7 has node 3 at its start and none at
// its end. The first pass gives nodeIds {3, -1} and sets node 3's "ARC#" to 7; the second creates
// a node, say 12, giving {3, 12}; the arc's fields become 3 and 12.
HRESULT TopoArcFeature::AssignNodes() noexcept {
  InterfacePtr<IGeometryClass> arcClass, nodeClass;
  if (FAILED(Classes(arcClass, nodeClass))) return E_FAIL;
  if (!nodeClass) return S_OK;
  fromField_ = FieldIndex(arcClass.Get(), u"FNODE#");
  if (fromField_ == -1) fromField_ = FieldIndex(arcClass.Get(), u"$FROMNODE");
  toField_ = FieldIndex(arcClass.Get(), u"TNODE#");
  if (toField_ == -1) toField_ = FieldIndex(arcClass.Get(), u"$TONODE");
  // May be -1 when the node class lacks the field; nodes are then still found and created, but
  // their arc reference is left alone.
  nodeArcField_ = FieldIndex(nodeClass.Get(), u"ARC#");
  InterfacePtr<IImportedGeometry> shape;
  if (FAILED(InnerRow()->Shape(shape.Reset())) || !shape) return S_OK;
  const double tolerance = NodeSearchTolerance(shape.Get());
  InterfacePtr<IPointCoords> ends[2];
  HRESULT hr = S_OK;
  if (!LineEnds(shape.Get(), ends, hr)) return S_OK;
  const LONG arcId = OidOf(InnerRow());
  // A shape that is no polyline was let through above as nothing to do; this is the polyline whose
  // ends could not be read, which is a failure.
  if (FAILED(hr)) return hr;
  // Both ends are looked up before any node is made: a closed arc without a node gets two.
  InterfacePtr<IFeatureRow> nodes[2];
  // -1 marks an end that still needs a node; the second loop creates nodes for exactly those ends.
  LONG nodeIds[2] = {-1, -1};
  for (int end = 0; end < 2; ++end) {
    NodeAt(nodeClass.Get(), ends[end].Get(), tolerance, nodes[end].Reset());
    if (!nodes[end] || (nodeIds[end] = OidOf(nodes[end].Get())) == -1) continue;
    if (end == 1 && nodeIds[1] == nodeIds[0]) continue;  // the start node, brought up to date already
    if (FAILED(PointNodeHere(nodes[end].Get(), arcId))) return E_FAIL;
  }
  for (int end = 0; end < 2; ++end)
    if (nodeIds[end] == -1 && FAILED(CreateEndNode(nodeClass.Get(), ends[end].Get(), arcId, &nodeIds[end])))
      return E_FAIL;
  auto direct = Ask<IRowDirectValues>(InnerRow());
  // Both fields or neither: with one of them missing, the arc would otherwise record half of its
  // ends. The nodes made above stay.
  if (!direct || fromField_ == -1 || toField_ == -1) return S_OK;
  if (FAILED(direct->SetValueDirect(fromField_, Variant(int32_t(nodeIds[0])))) ||
      FAILED(direct->SetValueDirect(toField_, Variant(int32_t(nodeIds[1])))))
    return E_FAIL;
  return S_OK;
}

// Each step runs only while `hr` is a success, so the first failure is what the caller gets.
// Example: a point at (10, 20) with tolerance 0.5 has an envelope of no size, which grows to the
// box 9.5 to 10.5 by 19.5 to 20.5.
HRESULT TopoArcFeature::SearchAround(IGeometryClass* featureClass, IPointCoords* point, double tolerance,
                                     IFeatureRowCursor** cursor) noexcept {
  auto geometry = Ask<IImportedGeometry>(point);
  InterfacePtr<IImportedShape> area;
  InterfacePtr<ISpatialRowFilter> filter;
  InterfacePtr<ISpatialReference> reference;
  BString shapeField;
  HRESULT hr = geometry ? geometry->Envelope(area.Reset()) : E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = area ? area->Expand(tolerance, tolerance, VARIANT_FALSE) : E_FAIL;
  if (SUCCEEDED(hr)) hr = filter.CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = filter->SetGeometry(area.Get());
  if (SUCCEEDED(hr)) hr = filter->SetSpatialRelation(1);
  // The field name has to be read before the two filter calls below that use it.
  if (SUCCEEDED(hr)) hr = featureClass->ShapeFieldName(&shapeField);
  if (SUCCEEDED(hr)) hr = filter->SetGeometryField(shapeField);
  // The answer is not looked at: a point without a spatial reference is searched without setting
  // one on the filter.
  if (SUCCEEDED(hr)) geometry->SpatialReference(reference.Reset());
  if (SUCCEEDED(hr) && reference) hr = filter->SetOutputSpatialReference(shapeField, reference.Get());
  if (SUCCEEDED(hr)) hr = featureClass->SearchFeatures(filter.Get(), VARIANT_FALSE, cursor);
  return hr;
}

HRESULT TopoArcFeature::NodeAt(IGeometryClass* nodeClass, IPointCoords* point, double tolerance,
                               IFeatureRow** node) noexcept {
  *node = nullptr;
  InterfacePtr<IFeatureRowCursor> cursor;
  HRESULT hr = SearchAround(nodeClass, point, tolerance, cursor.Reset());
  if (FAILED(hr)) return hr;
  // No cursor counts as no node found, with *node already null.
  return cursor ? cursor->NextFeature(node) : S_OK;
}

HRESULT TopoArcFeature::PointNodeHere(IFeatureRow* node, LONG arcId) noexcept {
  auto direct = Ask<IRowDirectValues>(node);
  if (!direct || nodeArcField_ == -1) return S_OK;
  Variant current;
  node->GetValue(nodeArcField_, &current);
  // Spares a store of the node when it names this arc already.
  if (current.vt == VT_I4 && current.lVal == arcId) return S_OK;
  if (FAILED(direct->SetValueDirect(nodeArcField_, Variant(int32_t(arcId))))) return E_FAIL;
  node->Store();
  return S_OK;
}

HRESULT TopoArcFeature::CreateEndNode(IGeometryClass* nodeClass, IPointCoords* point, LONG arcId,
                                      LONG* nodeId) noexcept {
  *nodeId = -1;
  InterfacePtr<IFeatureRow> node;
  if (FAILED(nodeClass->CreateFeature(node.Reset())) || !node) return E_FAIL;
  auto shape = Ask<ITopoDirectShape>(node);
  auto geometry = Ask<IImportedGeometry>(point);
  // The rule table refuses SetShape for the node kind, so the shape goes in through
  // SetShapeDirect, which bypasses that table.
  if (!shape || !geometry || FAILED(shape->SetShapeDirect(geometry.Get()))) return E_FAIL;
  auto direct = Ask<IRowDirectValues>(node);
  if (direct && nodeArcField_ != -1 && FAILED(direct->SetValueDirect(nodeArcField_, Variant(int32_t(arcId)))))
    return E_FAIL;
  if (FAILED(node->Store())) return E_FAIL;
  *nodeId = OidOf(node.Get());
  return S_OK;
}

// ---- Deleting: the guard and the dangling-node removal.

bool TopoArcFeature::HasPolygonsOrRoutes() noexcept {
  InterfacePtr<IObjectClassSchema> schema;
  InterfacePtr<IGeometryClass> arcClass, sibling;
  if (FAILED(InnerRow()->Class(schema.Reset())) || !schema || FAILED(arcClass.QueryFrom(schema.Get()))) return false;
  for (const char16_t* kind : {u"polygon", u"route"})
    if (SUCCEEDED(FindSiblingClass(arcClass.Get(), kind, sibling.Reset())) && sibling) return true;
  return false;
}

// The guard is here and in DeleteObjectSet, not in DeleteFeature. Split calls DeleteFeature, so a
// polygon or route class does not stop it from removing the old arc.
HRESULT TopoArcFeature::Delete() { return HasPolygonsOrRoutes() ? Refuse() : DeleteFeature(); }

HRESULT TopoArcFeature::DeleteFeature() {
  InterfacePtr<IGeometryClass> arcClass, nodeClass;
  InterfacePtr<IImportedGeometry> shape;
  InterfacePtr<IPointCoords> ends[2];
  HRESULT hr = S_OK;
  if (SUCCEEDED(Classes(arcClass, nodeClass)) && nodeClass && SUCCEEDED(InnerRow()->Shape(shape.Reset())) && shape &&
      LineEnds(shape.Get(), ends, hr) && SUCCEEDED(hr)) {
    const double tolerance = NodeSearchTolerance(shape.Get());
    // This runs before the arc itself is deleted, so the arc is part of each count. A count of 1
    // means that nothing else reaches the end and its node can go; 2 or more means that another
    // arc still needs the node.
    for (const auto& end : ends) {
      InterfacePtr<IFeatureRowCursor> arcs;
      if (FAILED(SearchAround(arcClass.Get(), end.Get(), tolerance, arcs.Reset())) || !arcs) continue;
      int count = 0;
      InterfacePtr<IFeatureRow> arc;
      while (arcs->NextFeature(arc.Reset()) == S_OK && arc) ++count;
      InterfacePtr<IFeatureRow> node;
      // The node's DeleteFeature is called because its Delete is refused by the rule table. The
      // answer is not looked at: a node that stays does not keep the arc from being deleted.
      if (count == 1 && SUCCEEDED(NodeAt(nodeClass.Get(), end.Get(), tolerance, node.Reset())) && node)
        if (auto topo = Ask<ITopoFeature>(node)) topo->DeleteFeature();
    }
  }
  return InnerRow()->Delete();
}

HRESULT TopoArcFeature::DeleteObjectSet(IObjectSet* objects) {
  if (!objects) return E_POINTER;
  if (HasPolygonsOrRoutes()) return Refuse();
  InterfacePtr<IRowTable> ownTable;
  if (FAILED(InnerRow()->Table(ownTable.Reset())) || !ownTable) return E_FAIL;
  InterfacePtr<IObjectSet> arcs;
  if (FAILED(arcs.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
  if (FAILED(objects->Reset())) return E_FAIL;
  InterfacePtr<IUnknown> member;
  while (objects->Next(member.Reset()) == S_OK && member) {
    auto row = Ask<IStoredRow>(member);
    InterfacePtr<IRowTable> table;
    if (!row || FAILED(row->Table(table.Reset())) || !table) return E_FAIL;
    if (!table.EqualIdentity(ownTable.Get())) continue;
    auto setup = Ask<IRowSetup>(member);
    VARIANT_BOOL deleted = VARIANT_FALSE;
    if (setup) setup->IsDeleted(&deleted);
    // An arc deleted earlier is still taken out of `objects` below, but not collected for a second
    // deletion. A member without IRowSetup counts as not deleted.
    if (deleted != VARIANT_TRUE && FAILED(arcs->Add(member.Get()))) return E_FAIL;
    objects->Remove(member.Get());
  }
  // `arcs` must be rewound before the loop below reads it; `objects` is left at its start for the
  // caller.
  if (FAILED(objects->Reset()) || FAILED(arcs->Reset())) return E_FAIL;
  InterfacePtr<IGeometryClass> arcClass, nodeClass;
  if (FAILED(Classes(arcClass, nodeClass))) return E_FAIL;
  // Without a node class there are no end nodes to check, so the class can delete the whole set in
  // one call.
  if (!nodeClass) {
    auto sets = Ask<IClassSetOperations>(arcClass);
    return sets && SUCCEEDED(sets->DeleteSetWithParts(arcs.Get())) ? S_OK : E_FAIL;
  }
  while (arcs->Next(member.Reset()) == S_OK && member) {
    auto arc = Ask<ITopoFeature>(member);
    // Deleting one by one lets each arc judge its nodes after the earlier deletions. Two arcs
    // sharing a node: the first counts 2 there and leaves it, the second counts 1 and removes it.
    if (!arc || FAILED(arc->DeleteFeature())) return E_FAIL;
  }
  return S_OK;
}

// ---- Splitting.

HRESULT TopoArcFeature::Split(IImportedGeometry* splitter, IObjectSet** pieces) {
  if (!pieces) return E_POINTER;
  *pieces = nullptr;
  auto support = Ask<IFeatureSupport>(InnerRow());
  if (!support) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> cutter(splitter);
  VARIANT_BOOL matches = VARIANT_TRUE;
  HRESULT hr = support->SpatialReferenceMatches(splitter, &matches);
  // ConformGeometry changes the geometry it is given, so a duplicate is conformed and the caller's
  // splitter keeps its coordinates.
  if (SUCCEEDED(hr) && !matches) {
    InterfacePtr<IUnknown> copy;
    auto duplicable = Ask<IDuplicable>(splitter);
    hr = duplicable ? duplicable->Duplicate(copy.Reset()) : E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = cutter.QueryFrom(copy);
    if (SUCCEEDED(hr)) hr = support->ConformGeometry(cutter.Get());
  }
  if (SUCCEEDED(hr)) hr = support->ConformShape();
  if (FAILED(hr)) return hr;
  // Checked and computed before anything changes: the splitter, then both lines.
  auto point = Ask<IPointCoords>(cutter);
  if (!point) return ReportError(kSplitNeedsPointSplitter, &IID_IFeatureShapeEdits, nullptr);
  InterfacePtr<IImportedGeometry> line, halves[2];
  // A copy, because SplitLineInTwo simplifies and cuts the line it is given.
  hr = InnerRow()->ShapeCopy(line.Reset());
  if (SUCCEEDED(hr) && !line) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = SplitLineInTwo(line.Get(), point.Get(), halves);
  // S_FALSE is a success code, so FAILED would let it pass and the split would go on without two
  // lines.
  if (hr == S_FALSE) return ReportError(kSplitZeroLengthPolyline, &IID_IFeatureShapeEdits, nullptr);
  if (FAILED(hr)) return hr;

  InterfacePtr<IRowTable> table;
  InnerRow()->Table(table.Reset());
  SplitTransaction transaction(table.Get());
  InterfacePtr<IObjectSet> made, records;
  // Collected while the old arc still has its relationships; both the transfer to the pieces and
  // the undo need this set.
  hr = support->CollectRelatedObjects(records.Reset());
  if (SUCCEEDED(hr)) hr = StorePieces(halves, made);
  if (SUCCEEDED(hr)) hr = support->RestoreRelationships(made.Get(), records.Get());
  // Must follow StorePieces. For an arc from A to B, the old arc and one piece then both reach A,
  // and likewise B, so each count is 2 and the nodes survive. Deleted first, the arc would take
  // unshared nodes with it.
  if (SUCCEEDED(hr)) hr = DeleteFeature();
  if (SUCCEEDED(hr)) hr = transaction.Commit();
  if (SUCCEEDED(hr)) {
    made->Reset();
    *pieces = made.Detach();
    return hr;
  }
  // Needed besides Abort, which does nothing when the caller's transaction was already open; the
  // pieces must then be removed one by one. It comes first because it works on the stored pieces.
  UndoSplitPieces(made.Get(), records.Get(), Ask<IObjectRow>(InnerRow()).Get());
  transaction.Abort();
  return hr;
}

HRESULT TopoArcFeature::StorePieces(InterfacePtr<IImportedGeometry> (&halves)[2], InterfacePtr<IObjectSet>& made) noexcept {
  auto hooks = Ask<IRowSplitHooks>(InnerRow());
  HRESULT hr = hooks ? hooks->OnBeforeSplit() : E_NOINTERFACE;
  InterfacePtr<IObjectClassSchema> schema;
  InterfacePtr<IGeometryClass> arcClass;
  InterfacePtr<IFeatureShapeEdits> edits = InnerEdits();
  if (SUCCEEDED(hr)) hr = InnerRow()->Class(schema.Reset());
  if (SUCCEEDED(hr)) hr = arcClass.QueryFrom(schema.Get());
  if (SUCCEEDED(hr)) hr = made.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr) && !edits) hr = E_NOINTERFACE;
  // The first piece is stored before the second is created, so that the second finds the node just
  // made at the split point. An arc from node 3 to 5 may become 3 to 9 and 9 to 5.
  for (int half = 0; SUCCEEDED(hr) && half < 2; ++half) {
    InterfacePtr<IFeatureRow> arc;
    hr = arcClass->CreateFeature(arc.Reset());
    if (SUCCEEDED(hr) && !arc) hr = E_FAIL;
    if (FAILED(hr)) break;
    auto direct = Ask<ITopoDirectShape>(arc);
    hr = direct ? direct->SetShapeDirect(halves[half].Get()) : arc->SetShape(halves[half].Get());
    // Has to precede Store: any node IDs copied from the old arc are then overwritten by the
    // piece's own node assignment.
    if (SUCCEEDED(hr)) hr = edits->CopyValuesInto(arc.Get());
    if (SUCCEEDED(hr)) hr = arc->Store();
    // Added only once stored, so after a failure `made` holds just the pieces that the undo has to
    // delete.
    if (SUCCEEDED(hr)) hr = made->Add(arc.Get());
  }
  return hr;
}

ComObjectBase* CreateTopoArcFeature(IUnknown* outer) { return NewComObject<TopoArcFeature>(outer); }
