// SpatialRelationFilter: the spatial test of a search that is answered in memory rather than by the
// database. A cursor over candidate features (the spatial cache's cursor, the ID walkers' cursors)
// embeds one, binds it to the search's filter and feature class, prepares it, and asks it about
// each candidate. It holds the spatial references of the search, the filter's query geometry
// brought into the output spatial reference, the envelope of that geometry, the spatial relation
// code and the relation text "RELATE(G1, G2, '<description>')". Relation codes: 1 the geometries
// meet; 2 and 3 their envelopes meet; 4 touches, 5 overlaps, 6 crosses, 7 the query geometry lies
// within the candidate, 8 it contains the candidate, 9 the relation text holds (always, without
// one); any other code never holds. A plain class, owned by its cursor; one thread.
#pragma once

#include "com/interface_ptr.h"
#include "geometry/geometry.h"
#include "geometry/relations.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "wendle/bstring.h"
#include "wendle/wks.h"

// `geometry` in the spatial reference `target`, into *result: `geometry` itself when it is already
// there (its spatial reference, or `assumed` when it has none, is the same object as `target`) or
// when `target` is null; otherwise, with `inPlace`, `geometry` projected in place, else a copy
// (IDuplicable) given `assumed` when the geometry has none and projected. S_OK; the copy's or the
// projection's failure (*result empty).
HRESULT GeometryInSpatialReference(IImportedGeometry* geometry, ISpatialReference* assumed, ISpatialReference* target,
                                   bool inPlace, InterfacePtr<IImportedGeometry>* result);

class SpatialRelationFilter {
 public:
  SpatialRelationFilter();
  SpatialRelationFilter(const SpatialRelationFilter&) = delete;
  SpatialRelationFilter& operator=(const SpatialRelationFilter&) = delete;

  // Reads the spatial references of a search with `filter` (may be null) over `featureClass` (may
  // be null): the class's (ISpatialExtentSource), and the output one, which is the filter's output
  // spatial reference of the geometry field (a spatial filter's geometry field, else the class's
  // shape field) or else the class's. S_OK; E_FAIL when the class's spatial reference cannot be read.
  HRESULT Bind(IRowFilter* filter, IGeometryClass* featureClass);
  // Takes the spatial side of `filter`: relation code, relation text and query geometry, brought
  // into the output spatial reference (in place when the filter owns its geometry, else a copy). A
  // filter that is not spatial, or has no geometry, prepares no test. Candidates are tested unless
  // the code is 0, or 3 while `keepIndexTest` is false. S_OK; E_FAIL when the geometry cannot be
  // read; the projection's failure. REQUIRES: Bind.
  HRESULT Prepare(IRowFilter* filter, bool keepIndexTest);

  // Whether candidates must pass TestFeature.
  bool NeedsTest() const { return testNeeded_; }
  // Whether Prepare found a query geometry; its envelope (empty when there is none).
  bool HasSearchGeometry() const { return static_cast<bool>(searchGeometry_); }
  const WKSEnvelope& SearchEnvelope() const { return searchEnvelope_; }
  ISpatialReference* ClassSpatialReference() const { return classReference_.Get(); }
  ISpatialReference* OutputSpatialReference() const { return outputReference_.Get(); }

  // Whether `candidate` has the relation with the query geometry; false for null, without a query
  // geometry, and when the geometry library cannot evaluate the pair.
  bool TestGeometry(IImportedGeometry* candidate) const;
  // TestGeometry of the feature's shape; false when it has none.
  bool TestFeature(IFeatureRow* feature) const;

 private:
  InterfacePtr<ISpatialReference> classReference_;
  InterfacePtr<ISpatialReference> outputReference_;
  InterfacePtr<ISpatialRowFilter> spatialFilter_;
  bool testNeeded_ = false;
  InterfacePtr<IImportedGeometry> searchGeometry_;  // in the output spatial reference
  InterfacePtr<IShapeRelations> searchRelations_;   // its relational tests
  WKSEnvelope searchEnvelope_;
  LONG relation_ = 0;
  BString relationText_;  // empty without a relation description
};
