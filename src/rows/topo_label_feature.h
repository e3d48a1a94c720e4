// TopoLabelFeature: the label point of a coverage-topology dataset. Every label records in
// "$POLYGONID" the object ID of the polygon that contains it (1 the outside, "universe" polygon;
// below 1 none) and shares the polygon's attribute fields from index 2; the polygon keeps the list
// of its labels' IDs (rows/topo_polygon_feature.h). The label keeps both sides true: a new label is
// attached to the polygon containing it, an unmoved label's values go back to its polygon, a label
// may not leave its polygon, labels of the universe polygon are not moved in sets, and a polygon
// keeps at least one label. SetShape and Split are the inner feature's: a move is judged at Store.
// Created by class ID as the label class's instance class; the rest is the frame's
// (rows/topo_feature.h). Two flags stop the mutual re-entry with the polygon: one while the
// label's values are being copied to its polygon, one after an assignment (the next Store skips
// its checks).
//
// Choices:
// - The set checks of a label (`DeleteObjectSet`, `MoveObjectSet`, `RotateObjectSet`) group every
//   label of the set, wherever it stands among other classes' objects, and put the grouped labels
//   back into the given set on every answer (at its end), so the inner set operation sees the whole
//   set.
// - A polygon's label list lives with the polygon object. A polygon fetched again is a new object
//   with an empty list unless its class hands out one object per row (a class edit session), so the
//   count a label's deletion checks is 0 for a freshly fetched polygon.
// - A new label's Store adds its ID to its polygon and stores the polygon before the label itself is
//   stored; that store may refuse (the stored label does not name the polygon yet). Its answer is
//   not looked at and its error information is cleared, as is that of the value copy to the polygon
//   a label's Store does not look at either (a label without a polygon has none to copy into).
// - "$POLYGONID" is read converted to a 32-bit integer; NULL and EMPTY read as 0 (no polygon).
// - `StoreWithHint` compares the hint's area with the extent's width by height (envelopes have no
//   area interface here).
// - `CopyLabelIds` takes the IDs the other polygon's enumerator gives, up to its count (never
//   entries left unset).
#pragma once

#include "rows/topo_feature.h"

struct IGeometryClass;  // interfaces/classes.h
struct IObjectSet;      // wendle/object_set.h

class TopoLabelFeature final : public ComObjectOn<TopoFeature, ITopoLabelFeature> {
 public:
  explicit TopoLabelFeature(IUnknown* outer) noexcept : ComObjectOn(outer, kTopoKindLabel) {}

  // Right after an assignment: the inner Store, nothing checked (the flag is cleared). A new label
  // is first attached to the polygon containing it (AssignPolygon's failure is the answer; the
  // label may then be deleted) and its ID added to that polygon, which is stored. A label whose
  // shape changed and moved (farther than the shape tolerance from its baseline) out of its
  // polygon answers kLabelOutOfPolygon (reported with IFeatureRow) and is not stored; a label whose
  // shape did not change copies its values into its polygon and stores it. Then the inner Store.
  HRESULT Store() override;
  // kPolygonNeedsLabel (reported) when the label is its polygon's only label; else removes its ID
  // from the polygon, stores the polygon and answers the inner Delete.
  HRESULT Delete() override;

  // The set operations check the labels of `objects` (every label, wherever it stands in the set)
  // grouped by polygon, then give the whole set to the inner feature; the set keeps its members on
  // every answer (the labels are moved to its end). DeleteObjectSet: kPolygonNeedsLabel when the set
  // holds every label of a polygon; else the labels' IDs leave their polygons' lists. MoveObjectSet:
  // kUniverseLabelMoved for a label without a polygon or of the universe polygon, kLabelOutOfPolygon
  // for a label the offset takes out of its polygon. RotateObjectSet: kLabelOutOfPolygon likewise.
  // E_FAIL when the label or polygon class, "$POLYGONID" or a member's values cannot be read.
  HRESULT DeleteObjectSet(IObjectSet* objects) override;
  HRESULT MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) override;
  HRESULT RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) override;

  // ---- ITopoLabelFeature (interfaces/coverage.h).
  HRESULT AssignPolygon(IFeatureRow* polygon) override;
  HRESULT AssignPolygonId(LONG id) override;
  HRESULT StoreDirect() override { return TopoFeature::StoreDirect(); }

 private:
  // The label class, the position of "$POLYGONID" in it (-1 when missing) and the polygon class
  // (null when the dataset has none).
  struct Lookups {
    InterfacePtr<IGeometryClass> labelClass;
    LONG polygonIdField = -1;
    InterfacePtr<IGeometryClass> polygonClass;
  };
  // The lookups; S_FALSE without the label class; E_FAIL when the polygon class search fails.
  HRESULT Look(Lookups* lookups) noexcept;

  // The polygon `label` names ("$POLYGONID" above 1). E_FAIL without one.
  HRESULT LabelPolygon(const Lookups& lookups, IRowValues* label, IFeatureRow** polygon) noexcept;
  // The label count of `label`'s polygon; 0 when any step fails.
  LONG PolygonLabelCount(const Lookups& lookups, IRowValues* label) noexcept;
  // Adds (or removes) this label's ID in its polygon's list and stores the polygon.
  HRESULT ChangePolygonList(bool add) noexcept;
  // Copies this label's values into its polygon and stores it (once: the flag guards re-entry).
  HRESULT CopyValuesToPolygon() noexcept;
  // CopyValuesToPolygon for Store, which does not look at its answer: a failure's error is cleared.
  void CopyValuesIgnoringFailure() noexcept;
  // Attaches the label to `polygon` (already found; null deletes the label and reports) with `id`
  // written into "$POLYGONID" (-1: the polygon's OID).
  HRESULT Attach(const Lookups& lookups, IFeatureRow* polygon, LONG id) noexcept;

  // Moves every label of `objects` into `grouped`, one polygon after another. On failure the moved
  // labels are back in `objects`.
  HRESULT GroupLabelsByPolygon(const Lookups& lookups, IObjectSet* objects, IObjectSet** grouped) noexcept;
  // Groups the labels of `objects`, runs `check(lookups, grouped)` and puts the labels back.
  template <class Check>
  HRESULT CheckGrouped(IObjectSet* objects, Check check) noexcept;
  // The check of the set move (`offset`) or, with `rotate`, rotation (`origin`, `angle`).
  HRESULT CheckMoves(const Lookups& lookups, IObjectSet* grouped, bool rotate, IImportedGeometry* offset,
                     IPointCoords* origin, double angle) noexcept;
  HRESULT CheckDeletion(const Lookups& lookups, IObjectSet* grouped) noexcept;
  void DetachFromPolygons(const Lookups& lookups, IObjectSet* grouped) noexcept;

  bool copyingToPolygon_ = false;
  bool polygonJustAssigned_ = false;
};
