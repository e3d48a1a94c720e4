// The filter interfaces: which rows and which fields a search returns. QueryFilter and SpatialFilter
// (src/schema) answer them; every code that searches a table builds one and hands it to the table,
// a cursor, a selection or the spatial cache, which read it. A filter holds the spatial reference,
// ID set and geometry it is given (references, not copies). Getters answer E_POINTER for a null
// out-pointer; texts handed out are new BSTRs, interfaces new references (null when there is none).
// A filter is used by one thread at a time. Declarations only.
#pragma once

#include "ole/unknown.h"

struct ISpatialReference;  // geometry/ (the geometry library)
struct IImportedGeometry;  // geometry/geometry.h
struct IObjectIdSet;       // interfaces/idsets.h

KES_INTERFACE(IRowFilter, "f3f618d7-2ab8-4ccd-8cea-61f367e47bd4");
struct IRowFilter : IUnknown {
  // The comma-separated field names, or "*" for all fields.
  virtual HRESULT SubFields(BSTR* subFields) = 0;
  // Replaces the field names by the text as given (not parsed). S_OK.
  virtual HRESULT SetSubFields(BSTR subFields) = 0;
  // Appends a field name unless the text is "*" or already names it (ignoring case). S_OK; S_FALSE
  // for an empty name (nothing changes).
  virtual HRESULT AddSubField(BSTR name) = 0;
  // The SQL where clause (empty for none).
  virtual HRESULT WhereClause(BSTR* whereClause) = 0;
  // Replaces the where clause by the text as given. S_OK.
  virtual HRESULT SetWhereClause(BSTR whereClause) = 0;
  // The output spatial reference when `fieldName` names the output field (ignoring case), else null.
  // S_OK in both cases; E_POINTER.
  virtual HRESULT OutputSpatialReference(BSTR fieldName, ISpatialReference** reference) = 0;
  // Makes `reference` (may be null) the output spatial reference of the field `fieldName`; only one
  // field has one. S_OK; E_INVALIDARG for a reference with an empty field name (nothing changes).
  virtual HRESULT SetOutputSpatialReference(BSTR fieldName, ISpatialReference* reference) = 0;
};

KES_INTERFACE(IRowFilter2, "4bb34870-756e-40e1-836b-470c8330f2b3");
struct IRowFilter2 : IRowFilter {
  // A double parameter whose meaning belongs to whoever runs the search [0.0].
  virtual HRESULT NumericParameter(double* value) = 0;
  virtual HRESULT SetNumericParameter(double value) = 0;
};

KES_INTERFACE(IQueryFilterIdSet, "3f215941-3264-477d-ae3a-f303b981da12");
struct IQueryFilterIdSet : IUnknown {
  // The set of object IDs the search is restricted to, or null.
  virtual HRESULT IdSet(IObjectIdSet** ids) = 0;
  // Holds `ids` (may be null), not a copy. S_OK.
  virtual HRESULT SetIdSet(IObjectIdSet* ids) = 0;
};

KES_INTERFACE(ISpatialRowFilter, "0ebdff3d-a3ac-468b-ab50-13fcb4afb18b");
struct ISpatialRowFilter : IRowFilter {
  // A search-order value, kept for whoever runs the search [0].
  virtual HRESULT SearchOrder(LONG* order) = 0;
  virtual HRESULT SetSearchOrder(LONG order) = 0;
  // The spatial relation code rows must have with the geometry [0].
  virtual HRESULT SpatialRelation(LONG* relation) = 0;
  virtual HRESULT SetSpatialRelation(LONG relation) = 0;
  // The query geometry, or null.
  virtual HRESULT Geometry(IImportedGeometry** geometry) = 0;
  // Holds `geometry` (may be null) and clears the owns-geometry value. S_OK.
  virtual HRESULT SetGeometry(IImportedGeometry* geometry) = 0;
  // Holds `geometry` with the owns-geometry value `owns`: when not 0, users of the filter may change
  // the geometry in place (project it) instead of working on a copy. S_OK.
  virtual HRESULT SetGeometryWithOwnership(IImportedGeometry* geometry, SHORT owns) = 0;
  virtual HRESULT OwnsGeometry(SHORT* owns) = 0;
  // The name of the geometry field the filter applies to.
  virtual HRESULT GeometryField(BSTR* fieldName) = 0;
  virtual HRESULT SetGeometryField(BSTR fieldName) = 0;
  // The relation pattern text.
  virtual HRESULT SpatialRelationText(BSTR* text) = 0;
  virtual HRESULT SetSpatialRelationText(BSTR text) = 0;
};
