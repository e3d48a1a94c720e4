// QueryFilter and SpatialFilter: which rows and which fields a search returns. A QueryFilter holds
// the sub-fields ("*" for all), a where clause, one geometry field's output spatial reference, a
// numeric parameter and an ID set restricting the search; a SpatialFilter adds a query geometry with
// the spatial relation rows must have with it, a relation pattern text, the geometry field it
// applies to, a search-order value and the owns-geometry value. Clients create them through the
// object map (classes QueryFilter and SpatialFilter) and hand them to tables, cursors, selections and
// the spatial cache, which read them; name objects save them inside their own streams. A filter holds
// references to the spatial reference, ID set and geometry it is given, not copies. No operation
// records error information except on exhausted memory. Apartment-bound; no locks.
//
// Streams (little-endian; the layouts are shared with other modules):
//   QueryFilter    int16 version 1, sub-fields, where clause, output field name (String form), output
//                  spatial reference (SaveObject element, null when none), numeric parameter (double),
//                  ID set (SaveObject element)
//   SpatialFilter  int16 version 1, the whole QueryFilter stream, int32 search order, int32 spatial
//                  relation, relation text (String form), geometry (SaveObject element), geometry field
//                  (String form), int16 owns geometry
// Loading creates only the classes that may stand in each slot (persisted_classes.h).
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/filters.h"
#include "interfaces/idsets.h"
#include "geometry/geometry.h"
#include "geometry/spatial_reference.h"
#include "ole/stream.h"
#include "wendle/duplicable_value.h"
#include "wendle/string.h"

class QueryFilter : public DuplicableValue<ComObject<IRowFilter2, Via<IRowFilter, IRowFilter2>, IQueryFilterIdSet,
                                                     IDuplicable, IPersistStream, Via<IPersist, IPersistStream>>> {
 public:
  // Sub-fields "*", no where clause, no output spatial reference, 0.0, no ID set.
  explicit QueryFilter(IUnknown* outer);

  // IRowFilter, IRowFilter2 and IQueryFilterIdSet (interfaces/filters.h). Setters store their value
  // unchanged; texts answer E_OUTOFMEMORY when they cannot be copied (unchanged then).
  HRESULT SubFields(BSTR* subFields) override;
  HRESULT SetSubFields(BSTR subFields) override;
  // With sub-fields that are not empty, ", " goes before the name.
  HRESULT AddSubField(BSTR name) override;
  HRESULT WhereClause(BSTR* whereClause) override;
  HRESULT SetWhereClause(BSTR whereClause) override;
  HRESULT OutputSpatialReference(BSTR fieldName, ISpatialReference** reference) override;
  HRESULT SetOutputSpatialReference(BSTR fieldName, ISpatialReference* reference) override;
  HRESULT NumericParameter(double* value) override;
  HRESULT SetNumericParameter(double value) override;
  HRESULT IdSet(IObjectIdSet** ids) override;
  HRESULT SetIdSet(IObjectIdSet* ids) override;

  // IDuplicable and IPersist::GetClassID are DuplicableValue's, but for CopyFrom's answer to null.
  // Duplicate: a new filter of this class with copies of the output spatial reference and the ID
  // set; a spatial filter's copy shares the geometry and has search order 0. S_OK; E_POINTER;
  // E_FAIL when the copy cannot be made (*copy null).
  // CopyFrom copies `other` into this filter through this filter's setters: its texts and output
  // spatial reference only where it has them, the rest always (a spatial filter's search order is
  // kept). S_OK; E_INVALIDARG for null; E_FAIL for another class or a failed copy (partly copied
  // then).
  HRESULT CopyFrom(IUnknown* other) override;
  // ContentEquals: VARIANT_TRUE when `other` is a filter of this class with the same sub-fields and
  // where clause (exactly), numeric parameter and output spatial reference (by content), and with
  // ID sets of the same content when both have one; a spatial filter also compares the spatial
  // relation, the geometry (by content) and the geometry field (exactly), not the search order,
  // relation text or owns-geometry value. S_OK with VARIANT_TRUE; S_FALSE with VARIANT_FALSE;
  // E_POINTER; E_FAIL or a comparison's failure.
  // SameInstance: S_OK and VARIANT_TRUE only for this filter's own IDuplicable pointer; else S_FALSE.
  // GetClassID: the class ID of QueryFilter or SpatialFilter. S_OK; E_POINTER.

  // IPersistStream. IsDirty: always S_OK.
  HRESULT IsDirty() override;
  // Replaces the filter by the stream's. S_OK; E_POINTER; E_FAIL for a version above 1; the read
  // codes of persistence.h; E_ACCESSDENIED for an object of a class its slot may not hold; the
  // object's Load failure. The filter is unchanged on failure.
  HRESULT Load(IStream* stream) override;
  // Writes the stream. S_OK; E_POINTER; the first failing write or object save (an ID set of a class
  // that cannot save itself gives E_NOINTERFACE); a partial stream is left behind.
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  // S_OK; the size is left unset.
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

 protected:
  // The members of a query filter, as a whole so that Load can replace them at once.
  struct QueryState {
    String subFields{u"*"};
    String whereClause;
    String outputFieldName;
    InterfacePtr<ISpatialReference> outputSpatialReference;
    double numericParameter = 0.0;
    InterfacePtr<IObjectIdSet> idSet;
  };

  // The class ID this object reports.
  const CLSID& DuplicableClassId() const noexcept override;
  // Makes `target` (a filter of this class) equal to this filter through its own setters.
  virtual HRESULT CopyInto(IUnknown* target);
  // Compares this filter with `other`, a filter of this class. Answers as ContentEquals.
  virtual HRESULT CompareWith(IUnknown* other, VARIANT_BOOL* equal);

  // The query-filter stream, its version included.
  HRESULT WriteQueryPart(IStream* stream) const;
  static HRESULT ReadQueryPart(IStream* stream, QueryState* state);

  QueryState query_;

 private:
  // The filter object behind `other` when it is one of this library's filters, else null.
  static QueryFilter* FilterBehind(IUnknown* other) noexcept;

  // DuplicableValue's copy and compare steps: CopyInto from the other filter, CompareWith.
  HRESULT TakeContentFrom(IUnknown* source) noexcept override;
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;
};

class SpatialFilter final : public ComObjectOn<QueryFilter, ISpatialRowFilter> {
 public:
  // A query filter's defaults; search order and spatial relation 0, no geometry, empty texts.
  explicit SpatialFilter(IUnknown* outer);

  // The IRowFilter operations of ISpatialRowFilter are the query filter's.
  HRESULT SubFields(BSTR* subFields) override { return QueryFilter::SubFields(subFields); }
  HRESULT SetSubFields(BSTR subFields) override { return QueryFilter::SetSubFields(subFields); }
  HRESULT AddSubField(BSTR name) override { return QueryFilter::AddSubField(name); }
  HRESULT WhereClause(BSTR* whereClause) override { return QueryFilter::WhereClause(whereClause); }
  HRESULT SetWhereClause(BSTR whereClause) override { return QueryFilter::SetWhereClause(whereClause); }
  HRESULT OutputSpatialReference(BSTR fieldName, ISpatialReference** reference) override {
    return QueryFilter::OutputSpatialReference(fieldName, reference);
  }
  HRESULT SetOutputSpatialReference(BSTR fieldName, ISpatialReference* reference) override {
    return QueryFilter::SetOutputSpatialReference(fieldName, reference);
  }

  // ISpatialRowFilter (interfaces/filters.h). Setters store their value unchanged.
  HRESULT SearchOrder(LONG* order) override;
  HRESULT SetSearchOrder(LONG order) override;
  HRESULT SpatialRelation(LONG* relation) override;
  HRESULT SetSpatialRelation(LONG relation) override;
  HRESULT Geometry(IImportedGeometry** geometry) override;
  HRESULT SetGeometry(IImportedGeometry* geometry) override;
  HRESULT SetGeometryWithOwnership(IImportedGeometry* geometry, SHORT owns) override;
  HRESULT OwnsGeometry(SHORT* owns) override;
  HRESULT GeometryField(BSTR* fieldName) override;
  HRESULT SetGeometryField(BSTR fieldName) override;
  HRESULT SpatialRelationText(BSTR* text) override;
  HRESULT SetSpatialRelationText(BSTR text) override;

  // IPersistStream: the SpatialFilter stream.
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;

 protected:
  const CLSID& DuplicableClassId() const noexcept override;
  HRESULT CopyInto(IUnknown* target) override;
  HRESULT CompareWith(IUnknown* other, VARIANT_BOOL* equal) override;

 private:
  struct SpatialState {
    LONG searchOrder = 0;
    LONG spatialRelation = 0;
    String spatialRelationText;
    InterfacePtr<IImportedGeometry> geometry;
    String geometryField;
    SHORT ownsGeometry = 0;
  };

  static HRESULT ReadSpatialPart(IStream* stream, SpatialState* state);

  SpatialState spatial_;
};

// The object map's creation functions: a new filter with one reference; null when memory runs out.
ComObjectBase* CreateQueryFilter(IUnknown* outer);
ComObjectBase* CreateSpatialFilter(IUnknown* outer);
