// TopoFeature: the frame of the features of a coverage-topology dataset, and the one class behind the
// creatable TopoFeature (the plain coverage feature), TopoNodeFeature and TopoRegionFeature, told apart
// by a kind. The dataset's class cursors create them by class ID (the class's instance class) and
// prepare them like any row. A coverage feature holds no values: at construction it creates a
// Feature (RowObject) aggregated with the coverage feature's controlling object as its outer object,
// and answers the row interfaces by forwarding to it, by a replacement of its kind's class
// (TopoRouteFeature; the arc, label and polygon classes derive from this one), or by refusing with
// kFeatureMutuallyExclusive (reported with IFeatureRow). Every interface it does not answer itself
// is the inner feature's, reached under the coverage feature's identity. It owns the reference to
// the inner object; the inner row pointer is not counted (the usual aggregation rule). Used by one
// thread at a time, as every row.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/coverage.h"
#include "interfaces/rows.h"

// The kinds of coverage feature.
enum TopoFeatureKind : int {
  kTopoKindPlain,
  kTopoKindNode,
  kTopoKindArc,
  kTopoKindLabel,
  kTopoKindPolygon,
  kTopoKindRegion,
  kTopoKindRoute,
};

// The row and edit operations whose answer depends on the kind; every other one is forwarded.
enum TopoOperation : int {
  kTopoOpStore,
  kTopoOpDelete,
  kTopoOpSetShape,
  kTopoOpDeleteObjectSet,
  kTopoOpRemoveFromObjectSet,
  kTopoOpMoveObjectSet,
  kTopoOpRotateObjectSet,
  kTopoOpSplit,
  kTopoOperationCount,
};

// What a kind does with an operation: the inner feature's, refused, or its class's own.
enum class TopoRule { kForward, kRefuse, kOwn };

// The rule of `operation` for `kind` (the table of the coverage features).
TopoRule TopoRuleOf(TopoFeatureKind kind, TopoOperation operation) noexcept;

// The conditions of TopoFeature's QueryInterface list.
enum TopoFeatureGate : int {
  kGateTopoArc = 1,
  kGateTopoNode,
  kGateTopoRegion,
  kGateTopoRoute,
  kGateTopoDeleteFeature,  // ITopoFeature: plain, node, arc, polygon
  kGateTopoDirectShape,    // ITopoDirectShape: every kind but labels
};

class TopoFeature
    : public ComObject<Gated<kGateTopoArc, ITopoArcFeature>, Gated<kGateTopoNode, ITopoNodeFeature>,
                       Gated<kGateTopoRegion, ITopoRegionFeature>, Gated<kGateTopoRoute, ITopoRouteFeature>,
                       Gated<kGateTopoDeleteFeature, ITopoFeature>, Gated<kGateTopoDirectShape, ITopoDirectShape>,
                       ITopoDirectStore, IFeatureRow, IFeatureShapeEdits, Via<IRowValues, IFeatureRow>,
                       Via<IStoredRow, IFeatureRow>, Via<IObjectRow, IFeatureRow>,
                       Via<IFeatureEditActions, IFeatureShapeEdits>, IRowEditState> {
 public:
  // A coverage feature of `kind` aggregated in `outer` (null: stand-alone), without its inner feature
  // until FinalConstruct.
  TopoFeature(IUnknown* outer, TopoFeatureKind kind) noexcept;
  ~TopoFeature() override;

  TopoFeatureKind Kind() const noexcept { return kind_; }

  // Creates the inner Feature with the controlling object as its outer object and takes its
  // IFeatureRow (the reference that query put on the controlling object is given back). The
  // creation's failure; E_NOINTERFACE when the inner object has no IFeatureRow. Nothing held on
  // failure.
  HRESULT FinalConstruct() noexcept override;
  bool InterfaceGateOpen(int gate) const noexcept override;

  // ---- The row method table (IRowValues, IStoredRow, IObjectRow, IFeatureRow; IRowEditState's five
  // are the same operations). Forwarded with the inner feature's answer, except Store, Delete and
  // SetShape, which follow TopoRuleOf: refused answers kFeatureMutuallyExclusive (reported with
  // IFeatureRow) and changes nothing. The inner feature sends a value of the shape field given to
  // PutValue to this object's SetShape, so the refusal holds for it too.
  HRESULT GetValue(LONG position, VARIANT* value) override;
  HRESULT PutValue(LONG position, VARIANT value) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OID(LONG* oid) override;
  HRESULT Table(IRowTable** table) override;
  HRESULT Store() override;
  HRESULT Delete() override;
  HRESULT Class(IObjectClassSchema** objectClass) override;
  HRESULT ShapeCopy(IImportedGeometry** shape) override;
  HRESULT Shape(IImportedGeometry** shape) override;
  HRESULT SetShape(IImportedGeometry* shape) override;
  HRESULT Extent(IImportedShape** extent) override;
  HRESULT FeatureType(LONG* type) override;

  // ---- IFeatureShapeEdits (and IFeatureEditActions, the same table). CopyValuesInto is forwarded;
  // the others follow TopoRuleOf. A forwarded operation asks the inner object for the interface at
  // each call. The refused RemoveFromObjectSet first empties *removed (E_POINTER without it), except
  // a polygon's, which leaves it alone.
  HRESULT DeleteObjectSet(IObjectSet* objects) override;
  HRESULT RemoveFromObjectSet(IObjectSet* objects, IUnknown* ignored, IUnknown** removed) override;
  HRESULT MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) override;
  HRESULT RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) override;
  HRESULT Split(IImportedGeometry* splitter, IObjectSet** pieces) override;
  HRESULT CopyValuesInto(IUnknown* target) override;

  // ---- ITopoFeature: the inner feature's Delete (the kinds with upkeep replace it).
  HRESULT DeleteFeature() override;
  // ---- ITopoDirectStore, ITopoDirectShape: the inner feature's Store and SetShape, unchecked.
  HRESULT StoreDirect() override;
  HRESULT SetShapeDirect(IImportedGeometry* shape) override;

 protected:
  // Every interface not in the list: the inner object's answer.
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override;

  // The inner feature's row table (not counted) and its IFeatureShapeEdits (a new reference; empty
  // when it does not answer).
  IFeatureRow* InnerRow() const noexcept { return innerRow_; }
  InterfacePtr<IFeatureShapeEdits> InnerEdits() const noexcept;
  // kFeatureMutuallyExclusive, reported with IFeatureRow.
  static HRESULT Refuse() noexcept;

 private:
  // The answer of `operation` by the kind's rule: `forward()` when forwarded, else the refusal
  // (E_UNEXPECTED for an operation the kind's class should have replaced).
  template <class Forward>
  HRESULT ByRule(TopoOperation operation, Forward forward) noexcept;
  // ByRule for an operation of IFeatureShapeEdits, forwarded to InnerEdits() through `call`.
  template <class Call>
  HRESULT EditByRule(TopoOperation operation, Call call) noexcept;

  TopoFeatureKind kind_;
  InterfacePtr<IUnknown> inner_;     // the inner feature's own IUnknown: the reference that keeps it
  IFeatureRow* innerRow_ = nullptr;  // not counted: it would count the controlling object
};
