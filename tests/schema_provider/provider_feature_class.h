// ProviderFeatureClass: a test stand-in for the object class of a feature class, over a table of the
// SQLite provider that has a shape field. Every IRowTable operation goes to the provider's table
// unchanged (the rows are the provider's, on its file), and the stand-in answers what the schema
// values call on a feature class besides: IGeometryClass (the table's schema and rows, the shape
// field name, the feature operations through the table's row operations), ISpatialExtentSource (a
// spatial reference the test chooses), IClassSearchImpl when asked to (the table's search), and,
// through the table itself, IDataset and ITableIdSetSupport. It counts the searches it passed on and
// can be told to fail them. The class-only operations answer E_NOTIMPL.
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
#include "wendle/bstring.h"

namespace schema_provider_test {

class ProviderFeatureClass final : public ComObject<IRowTable, IGeometryClass, ISpatialExtentSource, IClassSearchImpl> {
 public:
  explicit ProviderFeatureClass(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new stand-in over `table` (held) whose shape field is `shapeField`; it answers
  // IClassSearchImpl only with `answersClassSearch`.
  static InterfacePtr<IRowTable> Over(const InterfacePtr<IRowTable>& table, const char16_t* shapeField = u"SHAPE",
                                      bool answersClassSearch = false) {
    auto* made = NewComObject<ProviderFeatureClass>(nullptr);
    made->table_ = table;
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

  // IRowTable, and the same thirteen schema operations of IGeometryClass: the table's.
  HRESULT FindField(BSTR name, LONG* position) override { return table_->FindField(name, position); }
  HRESULT Fields(IFieldList** fields) override { return table_->Fields(fields); }
  HRESULT Indexes(IIndexList** indexes) override { return table_->Indexes(indexes); }
  HRESULT AddField(IFieldDefinition* field) override { return table_->AddField(field); }
  HRESULT DeleteField(IFieldDefinition* field) override { return table_->DeleteField(field); }
  HRESULT AddIndex(IIndexDefinition* index) override { return table_->AddIndex(index); }
  HRESULT DeleteIndex(IIndexDefinition* index) override { return table_->DeleteIndex(index); }
  HRESULT HasOID(VARIANT_BOOL* has) override { return table_->HasOID(has); }
  HRESULT OIDFieldName(BSTR* name) override { return table_->OIDFieldName(name); }
  HRESULT ClassID(IUID** classId) override { return table_->ClassID(classId); }
  HRESULT ExtensionClassID(IUID** classId) override { return table_->ExtensionClassID(classId); }
  HRESULT Extension(IUnknown** extension) override { return table_->Extension(extension); }
  HRESULT ExtensionProperties(IPropertyCollection** properties) override {
    return table_->ExtensionProperties(properties);
  }
  HRESULT CreateRow(IStoredRow** row) override { return table_->CreateRow(row); }
  HRESULT GetRow(LONG oid, IStoredRow** row) override { return table_->GetRow(oid, row); }
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return table_->GetRows(oids, recycling, cursor);
  }
  HRESULT CreateRowBuffer(IRowValues** buffer) override { return table_->CreateRowBuffer(buffer); }
  HRESULT UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) override {
    return table_->UpdateSearchedRows(filter, buffer);
  }
  HRESULT DeleteSearchedRows(IRowFilter* filter) override { return table_->DeleteSearchedRows(filter); }
  HRESULT RowCount(IRowFilter* filter, LONG* count) override { return table_->RowCount(filter, count); }
  // Also IClassSearchImpl's search.
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    ++rowSearches;
    if (FAILED(searchFailure)) return searchFailure;
    return table_->Search(filter, recycling, cursor);
  }
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return table_->Update(filter, recycling, cursor);
  }
  HRESULT Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override { return table_->Insert(useBuffering, cursor); }
  // Also IGeometryClass's select.
  HRESULT Select(IRowFilter* filter, LONG type, LONG option, IWorkspace* workspace,
                 IObjectIdSelection** selection) override {
    return table_->Select(filter, type, option, workspace, selection);
  }

  // IGeometryClass: the class's own operations.
  HRESULT ObjectClassID(LONG* classId) override { return ReturnNotImplemented(classId); }
  HRESULT RelationshipClasses(LONG role, IUnknown** enumerator) override { return ReturnNotImplemented(role, enumerator); }
  HRESULT AliasName(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT ShapeType(LONG* type) override { return ReturnNotImplemented(type); }
  HRESULT FeatureType(LONG* type) override { return ReturnNotImplemented(type); }
  HRESULT ShapeFieldName(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = shapeField_.Copy();
    return S_OK;
  }
  HRESULT AreaField(IFieldDefinition** field) override { return ReturnNotImplemented(field); }
  HRESULT LengthField(IFieldDefinition** field) override { return ReturnNotImplemented(field); }
  HRESULT FeatureDataset(IUnknown** dataset) override { return ReturnNotImplemented(dataset); }
  HRESULT CreateFeature(IFeatureRow** feature) override {
    InterfacePtr<IStoredRow> row;
    return AsFeature(table_->CreateRow(row.Reset()), row, feature);
  }
  HRESULT GetFeature(LONG oid, IFeatureRow** feature) override {
    InterfacePtr<IStoredRow> row;
    return AsFeature(table_->GetRow(oid, row.Reset()), row, feature);
  }
  HRESULT GetFeatures(VARIANT oids, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override {
    InterfacePtr<IRowCursor> rows;
    return AsFeatureCursor(table_->GetRows(oids, recycling, rows.Reset()), rows, cursor);
  }
  HRESULT FeatureClassID(LONG* classId) override { return ReturnNotImplemented(classId); }
  HRESULT CreateFeatureBuffer(IUnknown** buffer) override { return ReturnNotImplemented(buffer); }
  HRESULT FeatureCount(IRowFilter* filter, LONG* count) override { return table_->RowCount(filter, count); }
  HRESULT SearchFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override {
    ++featureSearches;
    InterfacePtr<IRowCursor> rows;
    const HRESULT hr = FAILED(searchFailure) ? searchFailure : table_->Search(filter, recycling, rows.Reset());
    return AsFeatureCursor(hr, rows, cursor);
  }
  HRESULT UpdateFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override {
    InterfacePtr<IRowCursor> rows;
    return AsFeatureCursor(table_->Update(filter, recycling, rows.Reset()), rows, cursor);
  }
  HRESULT InsertFeatures(VARIANT_BOOL useBuffering, IFeatureRowCursor** cursor) override {
    InterfacePtr<IRowCursor> rows;
    return AsFeatureCursor(table_->Insert(useBuffering, rows.Reset()), rows, cursor);
  }
  HRESULT GeometricNetwork(IUnknown** network) override { return ReturnNotImplemented(network); }
  HRESULT WeightIdOfField(LONG fieldIndex, LONG* weightId) override { return ReturnNotImplemented(fieldIndex, weightId); }
  HRESULT AncillaryRole(LONG* role) override { return ReturnNotImplemented(role); }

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
    return ComObjectOn::FindInterface(iid);
  }
  // The table's own IDataset and ITableIdSetSupport answer for the class (name, workspace, ID sets).
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IDataset || iid == IID_ITableIdSetSupport) return table_->QueryInterface(iid, out);
    return ComObjectOn::QueryOtherInterface(iid, out);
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

  InterfacePtr<IRowTable> table_;
  BString shapeField_;
  bool answersClassSearch_ = false;
};

}  // namespace schema_provider_test
