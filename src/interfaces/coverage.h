// The coverage features' own interfaces: what the features of a coverage-topology dataset (arcs,
// nodes, labels, polygons, regions, routes and the plain coverage feature) and the coverage
// annotation feature answer beside the row interfaces (rows.h). The features of src/rows answer them
// (rows/topo_feature.h, rows/coverage_annotation_feature.h); the coverage kinds reach each other and
// clients that keep the topology themselves change them through the direct operations. Declarations
// only.
#pragma once

#include "ole/unknown.h"

struct IImportedGeometry;  // geometry/geometry.h

// A coverage feature that deletes itself with the upkeep of its kind (plain, node, arc, polygon).
KES_INTERFACE(ITopoFeature, "5a8b7c3b-c1c3-4fd4-b3ea-8ef20b85f7b9");
struct ITopoFeature : IUnknown {
  // Deletes the feature with its kind's upkeep: the inner feature's Delete for the plain feature and
  // nodes. The inner feature's answer.
  virtual HRESULT DeleteFeature() = 0;
};

// Storing a coverage feature without its coverage checks.
KES_INTERFACE(ITopoDirectStore, "dd01f9a6-9b81-439b-9846-233c4dc64883");
struct ITopoDirectStore : IUnknown {
  // The inner feature's Store, skipping every check and refusal of the coverage kind; its answer.
  virtual HRESULT StoreDirect() = 0;
};

// Setting a coverage feature's shape without its coverage checks (every kind but labels).
KES_INTERFACE(ITopoDirectShape, "08e67125-fd9e-42cb-9a88-5a4a5d388ac8");
struct ITopoDirectShape : IUnknown {
  // The inner feature's SetShape with `shape`, skipping every check and refusal of the coverage
  // kind; its answer.
  virtual HRESULT SetShapeDirect(IImportedGeometry* shape) = 0;
};

// The kinds' identities: answered by the coverage feature of that kind only; no operations.
KES_INTERFACE(ITopoArcFeature, "19eb0f19-daed-4dd9-84bb-7dc353c3c38f");
struct ITopoArcFeature : IUnknown {};
KES_INTERFACE(ITopoNodeFeature, "707316b2-8883-41d9-bdfa-87f3ead4f2fc");
struct ITopoNodeFeature : IUnknown {};
KES_INTERFACE(ITopoRegionFeature, "3b2f4565-a49f-442b-a772-d752e83fee52");
struct ITopoRegionFeature : IUnknown {};
KES_INTERFACE(ITopoRouteFeature, "e307045e-4901-48a0-b059-76d38e973fdd");
struct ITopoRouteFeature : IUnknown {};

// The object a client associates with a coverage annotation feature. The library never reads it.
KES_INTERFACE(ICoverageAnnotationFeature, "80f07fbe-c00f-48ed-83a4-6768d9980a10");
struct ICoverageAnnotationFeature : IUnknown {
  // The held object with a reference, or null. S_OK; E_POINTER.
  virtual HRESULT GetAssociatedObject(IUnknown** object) = 0;
  // Holds `object` (null clears) and releases the one held before; nothing changes when it is the
  // object held already. S_OK.
  virtual HRESULT PutAssociatedObject(IUnknown* object) = 0;
};

struct IFeatureRow;          // interfaces/rows.h
struct IObjectIdEnumerator;  // interfaces/idsets.h

// A label point of a coverage-topology dataset: attached to the polygon that contains it, whose ID
// it keeps in "$POLYGONID" and whose values it shares.
KES_INTERFACE(ITopoLabelFeature, "0b5f3c61-8a2e-4f0d-9a7e-3d1c6b2e9f41");
struct ITopoLabelFeature : IUnknown {
  // Attaches the label to `polygon`, or when null to the first polygon containing its point: copies
  // the polygon's values into the label, writes its ID into "$POLYGONID", and lets the next Store
  // skip its checks. With no polygon the label is deleted and kLabelInUniversePolygon reported.
  // S_OK (also with nothing done when the label has no class); E_FAIL without a polygon class or
  // when "$POLYGONID" cannot be written.
  virtual HRESULT AssignPolygon(IFeatureRow* polygon) = 0;
  // As AssignPolygon with the polygon class's feature `id`; E_FAIL when it cannot be read.
  virtual HRESULT AssignPolygonId(LONG id) = 0;
  // The inner feature's Store, without the label's checks; its answer.
  virtual HRESULT StoreDirect() = 0;
};

// A polygon of a coverage-topology dataset and the list of its labels' object IDs (held in memory,
// not stored).
KES_INTERFACE(ITopoPolygonFeature, "6d2a9e47-1c3b-4b8e-8f05-7a4e2d9c1b63");
struct ITopoPolygonFeature : IUnknown {
  // The inner feature's Store, without the polygon's upkeep; its answer.
  virtual HRESULT StoreDirect() = 0;
  // Stores the polygon; a new or moved polygon finds its labels again, around `hint` when given and
  // not larger than the polygon's extent. The inner Store's answer.
  virtual HRESULT StoreWithHint(IImportedGeometry* hint) = 0;
  // Gives the polygon one new label at its interior point as its only label, then stores it.
  virtual HRESULT StoreNewLabel() = 0;
  // Replaces the list by `count` IDs (0 or less empties it). S_OK; E_POINTER for null `ids`.
  virtual HRESULT SetLabelIds(const LONG* ids, LONG count) = 0;
  // Appends `id` unless listed. S_OK.
  virtual HRESULT AddLabelId(LONG id) = 0;
  // Removes the first entry `id`. S_OK; E_FAIL when it is not listed.
  virtual HRESULT RemoveLabelId(LONG id) = 0;
  // The number of IDs. S_OK; E_POINTER.
  virtual HRESULT GetLabelIdCount(LONG* count) = 0;
  // An enumerator over a copy of the IDs. S_OK; S_FALSE (out untouched) when the polygon never had a
  // list; E_POINTER; E_OUTOFMEMORY.
  virtual HRESULT GetLabelIds(IObjectIdEnumerator** ids) = 0;
  // Takes over the IDs of `other`. S_OK; E_POINTER for null; E_FAIL when `other` has no IDs (this
  // polygon is then left without a list, as if it never had one).
  virtual HRESULT CopyLabelIds(ITopoPolygonFeature* other) = 0;
};
