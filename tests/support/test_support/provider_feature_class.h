// ProviderFeatureClass: a test stand-in for the object class of a feature class, over a table of the
// SQLite provider that has a shape field. Every IRowTable operation goes to the provider's table
// unchanged (TableForwarder; the rows are the provider's, on its file), and the stand-in answers
// what the schema values call on a feature class besides: IGeometryClass (the table's schema and
// rows, the shape field name, the feature operations through the table's row operations),
// ISpatialExtentSource (a spatial reference the test chooses), IClassSearchImpl when asked to (the
// table's search), and, through the table itself, IDataset and ITableIdSetSupport. It counts the
// searches it passed on and can be told to fail them. The class-only operations answer E_NOTIMPL
// (GeometryClassStubs).
#pragma once

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "test_support/geometry_class_stubs.h"
#include "test_support/table_forwarder.h"
#include "wendle/bstring.h"

namespace schema_provider_test {

class ProviderFeatureClass final
    : public test_support::GeometryClassStubs<test_support::TableForwarder<
          ComObject<IRowTable, IGeometryClass, ISpatialExtentSource, IClassSearchImpl>>> {
 public:
  explicit ProviderFeatureClass(IRowTable* table) : GeometryClassStubs(table) {}

  // A new stand-in over `table` (held) whose shape field is `shapeField`; it answers
  // IClassSearchImpl only with `answersClassSearch`.
  static InterfacePtr<IRowTable> Over(const InterfacePtr<IRowTable>& table, const char16_t* shapeField = u"SHAPE",
                                      bool answersClassSearch = false) {
    auto* made = NewComObject<ProviderFeatureClass>(table.Get());
    made->shapeField_ = BString(shapeField);
    made->answersClassSearch_ = answersClassSearch;
    InterfacePtr<IRowTable> result;
    result.Attach(made);
    return result;
  }
  // The stand-in behind a pointer Over made.
  static ProviderFeatureClass& Of(IRowTable* featureClass) { return *static_cast<ProviderFeatureClass*>(featureClass); }

  InterfacePtr<ISpatialReference> spatialReference;  // what ISpatialExtentSource answers
  int rowSearches = 0;                               // Search (IRowTable or IClassSearchImpl) passed on
  int featureSearches = 0;                           // SearchFeatures passed on
  HRESULT searchFailure = S_OK;                      // a failure every search answers instead

  // IRowTable, and the same schema operations of IGeometryClass: the table's (TableForwarder).
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    ++rowSearches;
    if (FAILED(searchFailure)) return searchFailure;
    return TableForwarder::Search(filter, recycling, cursor);
  }
  // IClassSearchImpl: the same search; the spatial-cache operations are the class's own.
  HRESULT SearchStorage(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return Search(filter, recycling, cursor);
  }
  HRESULT SpatialCacheFilled(VARIANT_BOOL* filled) override { return ReturnNotImplemented(filled); }
  HRESULT LoadFeaturesIntoCache(VARIANT oids) override { return ReturnNotImplemented(oids); }

  // IGeometryClass: the shape field and the feature operations through the table's row operations;
  // the class-only rest E_NOTIMPL (GeometryClassStubs).
  HRESULT ShapeFieldName(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = shapeField_.Copy();
    return S_OK;
  }
  HRESULT CreateFeature(IFeatureRow** feature) override {
    InterfacePtr<IStoredRow> row;
    return AsFeature(inner_->CreateRow(row.Reset()), row, feature);
  }
  HRESULT GetFeature(LONG oid, IFeatureRow** feature) override {
    InterfacePtr<IStoredRow> row;
    return AsFeature(inner_->GetRow(oid, row.Reset()), row, feature);
  }
  HRESULT GetFeatures(VARIANT oids, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override {
    InterfacePtr<IRowCursor> rows;
    return AsFeatureCursor(inner_->GetRows(oids, recycling, rows.Reset()), rows, cursor);
  }
  HRESULT FeatureCount(IRowFilter* filter, LONG* count) override { return inner_->RowCount(filter, count); }
  HRESULT SearchFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override {
    ++featureSearches;
    InterfacePtr<IRowCursor> rows;
    const HRESULT hr = FAILED(searchFailure) ? searchFailure : inner_->Search(filter, recycling, rows.Reset());
    return AsFeatureCursor(hr, rows, cursor);
  }
  HRESULT UpdateFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override {
    InterfacePtr<IRowCursor> rows;
    return AsFeatureCursor(inner_->Update(filter, recycling, rows.Reset()), rows, cursor);
  }
  HRESULT InsertFeatures(VARIANT_BOOL useBuffering, IFeatureRowCursor** cursor) override {
    InterfacePtr<IRowCursor> rows;
    return AsFeatureCursor(inner_->Insert(useBuffering, rows.Reset()), rows, cursor);
  }

  // ISpatialExtentSource.
  HRESULT SpatialReference(ISpatialReference** reference) override {
    if (!reference) return E_POINTER;
    *reference = spatialReference.Get();
    if (*reference) (*reference)->AddRef();
    return S_OK;
  }
  HRESULT Extent(IImportedShape** extent) override { return ReturnNotImplemented(extent); }

 protected:
  void* FindInterface(REFIID iid) noexcept override {
    if (iid == IID_IClassSearchImpl && !answersClassSearch_) return nullptr;
    return GeometryClassStubs::FindInterface(iid);
  }
  // The table's own IDataset and ITableIdSetSupport answer for the class (name, workspace, ID sets).
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IDataset || iid == IID_ITableIdSetSupport) return inner_->QueryInterface(iid, out);
    return GeometryClassStubs::QueryOtherInterface(iid, out);
  }

 private:
  static HRESULT AsFeature(HRESULT hr, const InterfacePtr<IStoredRow>& row, IFeatureRow** feature) {
    if (!feature) return E_POINTER;
    *feature = nullptr;
    return FAILED(hr) ? hr : row->QueryInterface(uuidof<IFeatureRow>(), reinterpret_cast<void**>(feature));
  }
  static HRESULT AsFeatureCursor(HRESULT hr, const InterfacePtr<IRowCursor>& rows, IFeatureRowCursor** cursor) {
    if (!cursor) return E_POINTER;
    *cursor = nullptr;
    return FAILED(hr) ? hr : rows->QueryInterface(uuidof<IFeatureRowCursor>(), reinterpret_cast<void**>(cursor));
  }

  BString shapeField_;
  bool answersClassSearch_ = false;
};

}  // namespace schema_provider_test
