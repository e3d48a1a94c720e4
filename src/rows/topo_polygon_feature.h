// TopoPolygonFeature: the polygon of a coverage-topology dataset. Its attribute values live with its
// label points (rows/topo_label_feature.h); it keeps in memory (not stored) the list of its labels'
// object IDs, finds its labels again when it is new or its boundary moved, creates a label at its
// interior point when none is left, detaches the labels its boundary left, copies its values to its
// labels when stored unchanged, and hands the labels of a deleted polygon to the polygon now
// containing them. Delete, SetShape and the set edits are refused (the frame's table); changes go
// through SetShapeDirect, StoreDirect, StoreWithHint and DeleteFeature. A flag stops the mutual
// re-entry with the labels while values are copied to them. Created by class ID as the polygon
// class's instance class; the rest is the frame's (rows/topo_feature.h).
#pragma once

#include <vector>

#include "rows/topo_feature.h"

struct IGeometryClass;  // interfaces/classes.h

class TopoPolygonFeature final : public ComObjectOn<TopoFeature, ITopoPolygonFeature> {
 public:
  explicit TopoPolygonFeature(IUnknown* outer) noexcept : ComObjectOn(outer, kTopoKindPolygon) {}

  // kInvalidTopologyShape (not reported, nothing stored) for a shape of more than one exterior
  // ring. A new polygon, or one whose boundary moved (a ring renumbered from another start vertex
  // has not moved), finds its labels again (the rebuild's answer is not looked at); an unmoved one
  // copies its values to its labels and stores them (a failure is answered, nothing stored:
  // kCoverageCorrupt, reported with IFeatureRow, when a listed label names another polygon). Then
  // the inner Store.
  HRESULT Store() override;
  // The inner Delete (its answer), then every label within the polygon's extent is attached to the
  // polygon now containing it and stored (a label no polygon contains deletes itself). E_FAIL
  // before any change for a polygon without a shape.
  HRESULT DeleteFeature() override;

  // ---- ITopoPolygonFeature (interfaces/coverage.h).
  HRESULT StoreDirect() override { return TopoFeature::StoreDirect(); }
  HRESULT StoreWithHint(IImportedGeometry* hint) override;
  HRESULT StoreNewLabel() override;
  HRESULT SetLabelIds(const LONG* ids, LONG count) override;
  HRESULT AddLabelId(LONG id) override;
  HRESULT RemoveLabelId(LONG id) override;
  HRESULT GetLabelIdCount(LONG* count) override;
  HRESULT GetLabelIds(IObjectIdEnumerator** ids) override;
  HRESULT CopyLabelIds(ITopoPolygonFeature* other) override;

 private:
  // Whether the row is new (IRowStorage), and whether the boundary moved since it was fetched.
  bool IsNew() noexcept;
  bool BoundaryMoved() noexcept;
  // Finds the polygon's labels again (`isNew`; `createOnly`: only a new label; `hint`: search around
  // it) and replaces the list. S_OK; E_FAIL without a label class or shape, or when a new label
  // cannot be made.
  HRESULT RebuildLabels(bool isNew, bool createOnly, IImportedGeometry* hint) noexcept;
  // The labels the search finds (attached and listed in `found`), marking the listed IDs seen.
  void AttachFoundLabels(IGeometryClass* labelClass, IImportedGeometry* shape, bool isNew, IImportedGeometry* hint,
                         std::vector<bool>* seen, std::vector<LONG>* found) noexcept;
  // The listed labels the search did not find: kept while they touch the polygon, detached (their
  // "$POLYGONID" 0 when it named this polygon) and dropped when apart.
  HRESULT KeepUnseenLabels(IGeometryClass* labelClass, IImportedGeometry* shape, const std::vector<bool>& seen,
                           std::vector<LONG>* found) noexcept;
  // A new label at the interior point of `shape`, attached to this polygon; its ID.
  HRESULT CreateLabel(IGeometryClass* labelClass, IImportedGeometry* shape, LONG* id) noexcept;
  // Copies the polygon's values to its listed labels and stores them (once: the flag guards
  // re-entry).
  HRESULT CopyValuesToLabels() noexcept;
  // The polygon's IFeatureRow under its identity (not counted).
  IFeatureRow* Self() noexcept;

  bool copyingToLabels_ = false;
  bool hasList_ = false;  // false until the list is first set
  std::vector<LONG> labelIds_;
};
