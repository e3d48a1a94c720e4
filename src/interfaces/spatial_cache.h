// ISpatialCache: the in-memory spatial index of one feature class. The SpatialCache class
// (src/schema) answers it; a feature class creates one for itself, binds it, and keeps it current
// after each stored or deleted feature while it is filled; clients set the extent, fill it, ask
// whether a filter lies inside it and search it. The cache holds its features (one reference
// each) but not the class, which owns it and outlives it. One thread at a time. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IGeometryClass;     // interfaces/classes.h
struct IFeatureRow;        // interfaces/rows.h
struct IRowFilter;         // interfaces/filters.h
struct ISpatialRowFilter;  // interfaces/filters.h
struct IRowCursor;         // interfaces/tables.h
struct IImportedShape;     // geometry/envelope.h

KES_INTERFACE(ISpatialCache, "bd601e4e-35ae-460c-bcd0-b347bb161d6a");
struct ISpatialCache : IUnknown {
  // Binds the cache to `featureClass` (not held) and reads its shape field name. S_OK; E_FAIL when
  // the name cannot be read (the class stays bound).
  virtual HRESULT SetFeatureClass(IGeometryClass* featureClass) = 0;
  // VARIANT_TRUE between Fill and Empty. S_OK; E_POINTER.
  virtual HRESULT IsFilled(VARIANT_BOOL* filled) = 0;
  // Makes `extent` the cache's extent (empty when the cache has none). S_OK; E_POINTER.
  virtual HRESULT GetExtent(IImportedShape* extent) = 0;
  // The extent of the next fill: the corners of `extent`; null or empty leaves the cache without
  // one. S_OK; E_FAIL while filled (unchanged).
  virtual HRESULT SetExtent(IImportedShape* extent) = 0;
  // The extent of the next fill: the envelope of the filter's geometry in the class's spatial
  // reference; null leaves the cache without one. S_OK; E_FAIL while filled (unchanged) or when the
  // envelope cannot be had (no extent then).
  virtual HRESULT SetExtentFromFilter(ISpatialRowFilter* filter) = 0;
  // VARIANT_TRUE when the envelope of the filter's geometry lies inside the extent, edges included.
  // S_OK; E_POINTER; E_FAIL when the envelope cannot be had (*inside false).
  virtual HRESULT IsFilterInside(ISpatialRowFilter* filter, VARIANT_BOOL* inside) = 0;
  // Drops every cached feature; the extent stays. S_OK.
  virtual HRESULT Empty() = 0;
  // Empties the cache, then caches every feature of the class that the extent's envelope meets.
  // S_OK; E_FAIL without an extent or when the class's search fails; the failure of adding a
  // feature. On failure the cache is left empty.
  virtual HRESULT Fill() = 0;
  // Caches one feature of the class. S_OK; S_FALSE when it is cached already, has no shape or lies
  // outside the extent; E_FAIL when its object ID cannot be read.
  virtual HRESULT AddFeature(IFeatureRow* feature) = 0;
  // After the feature was stored: indexes a cached feature by its new shape (dropping it when that
  // lies outside the extent), or adds one that is not cached. S_OK (S_FALSE as AddFeature);
  // E_FAIL when its object ID cannot be read.
  virtual HRESULT UpdateFeature(IFeatureRow* feature) = 0;
  // After the feature was deleted: drops it when cached. S_OK; E_FAIL when its object ID cannot be read.
  virtual HRESULT RemoveFeature(IFeatureRow* feature) = 0;
  // A forward cursor (IRowCursor, also answering IFeatureRowCursor) over the cached features that
  // the spatial filter `filter` selects, and with `evaluateWhereClause` also its where clause,
  // evaluated in memory. S_OK; E_POINTER; E_FAIL when the filter's envelope does not lie inside the
  // extent or the where clause is not valid for the class's fields; the failure of projecting or of
  // the class's field lookup. No cursor on failure.
  virtual HRESULT Search(IRowFilter* filter, VARIANT_BOOL evaluateWhereClause, IRowCursor** cursor) = 0;
};
// What a spatial cache holds, for its class's count of the references its own rows hold on it.
// SpatialCache answers it.
KES_INTERFACE(ISpatialCacheHoldings, "7fefaae1-3aaf-4d80-bfac-f32497393164");
struct ISpatialCacheHoldings : IUnknown {
  // The number of features the cache holds.
  virtual LONG HeldFeatureCount() = 0;
  // Whether `row` (any interface of a feature) is the object the cache holds for its object ID.
  virtual bool HoldsFeature(IUnknown* row) = 0;
};

// The name the object classes use for the same interface.
using ISpatialFeatureCache = ISpatialCache;
