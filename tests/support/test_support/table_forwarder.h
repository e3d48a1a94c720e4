// TableForwarder<Base>: the one body of the test doubles that wrap a real table (a table of the
// SQLite provider, on its file) to dress it as something else: every IRowTable operation goes to the
// wrapped table unchanged. A double derives from TableForwarder<ComObject<IRowTable, ...>> (or
// another object base listing IRowTable), adds the interfaces it stands in for, and overrides only
// the operations it changes (to count them, fail them, or refuse them). The operations an interface
// of the list shares with IRowTable slot for slot (IGeometryClass's schema operations) are forwarded
// too. Holds the wrapped table; the test's thread.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/tables.h"

namespace test_support {

template <class Base>
class TableForwarder : public Base {
 public:
  HRESULT FindField(BSTR name, LONG* position) override { return inner_->FindField(name, position); }
  HRESULT Fields(IFieldList** fields) override { return inner_->Fields(fields); }
  HRESULT Indexes(IIndexList** indexes) override { return inner_->Indexes(indexes); }
  HRESULT AddField(IFieldDefinition* field) override { return inner_->AddField(field); }
  HRESULT DeleteField(IFieldDefinition* field) override { return inner_->DeleteField(field); }
  HRESULT AddIndex(IIndexDefinition* index) override { return inner_->AddIndex(index); }
  HRESULT DeleteIndex(IIndexDefinition* index) override { return inner_->DeleteIndex(index); }
  HRESULT HasOID(VARIANT_BOOL* has) override { return inner_->HasOID(has); }
  HRESULT OIDFieldName(BSTR* name) override { return inner_->OIDFieldName(name); }
  HRESULT ClassID(IUID** classId) override { return inner_->ClassID(classId); }
  HRESULT ExtensionClassID(IUID** classId) override { return inner_->ExtensionClassID(classId); }
  HRESULT Extension(IUnknown** extension) override { return inner_->Extension(extension); }
  HRESULT ExtensionProperties(IPropertyCollection** properties) override {
    return inner_->ExtensionProperties(properties);
  }
  HRESULT CreateRow(IStoredRow** row) override { return inner_->CreateRow(row); }
  HRESULT GetRow(LONG oid, IStoredRow** row) override { return inner_->GetRow(oid, row); }
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return inner_->GetRows(oids, recycling, cursor);
  }
  HRESULT CreateRowBuffer(IRowValues** buffer) override { return inner_->CreateRowBuffer(buffer); }
  HRESULT UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) override {
    return inner_->UpdateSearchedRows(filter, buffer);
  }
  HRESULT DeleteSearchedRows(IRowFilter* filter) override { return inner_->DeleteSearchedRows(filter); }
  HRESULT RowCount(IRowFilter* filter, LONG* count) override { return inner_->RowCount(filter, count); }
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return inner_->Search(filter, recycling, cursor);
  }
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return inner_->Update(filter, recycling, cursor);
  }
  HRESULT Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override {
    return inner_->Insert(useBuffering, cursor);
  }
  HRESULT Select(IRowFilter* filter, LONG type, LONG option, IWorkspace* workspace,
                 IObjectIdSelection** selection) override {
    return inner_->Select(filter, type, option, workspace, selection);
  }

 protected:
  // Wraps `inner` (held; null only for a double that sets inner_ before any call); `outer` goes to
  // the object base.
  explicit TableForwarder(IRowTable* inner, IUnknown* outer = nullptr) : Base(outer), inner_(inner) {}

  InterfacePtr<IRowTable> inner_;
};

// GeometryClassForwarder<Base>: a TableForwarder double over a real feature class that also answers
// IGeometryClass passes the class's own operations (shape type and field, feature type, feature
// searches and buffers) to the wrapped class unchanged.
template <class Base>
class GeometryClassForwarder : public Base {
 public:
  HRESULT ShapeType(LONG* type) override { return Geometry()->ShapeType(type); }
  HRESULT FeatureType(LONG* type) override { return Geometry()->FeatureType(type); }
  HRESULT ShapeFieldName(BSTR* name) override { return Geometry()->ShapeFieldName(name); }
  HRESULT AreaField(IFieldDefinition** field) override { return Geometry()->AreaField(field); }
  HRESULT LengthField(IFieldDefinition** field) override { return Geometry()->LengthField(field); }
  HRESULT FeatureDataset(IUnknown** dataset) override { return Geometry()->FeatureDataset(dataset); }
  HRESULT CreateFeature(IFeatureRow** feature) override { return Geometry()->CreateFeature(feature); }
  HRESULT GetFeature(LONG oid, IFeatureRow** feature) override { return Geometry()->GetFeature(oid, feature); }
  HRESULT GetFeatures(VARIANT oids, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override {
    return Geometry()->GetFeatures(oids, recycling, cursor);
  }
  HRESULT FeatureClassID(LONG* classId) override { return Geometry()->FeatureClassID(classId); }
  HRESULT CreateFeatureBuffer(IUnknown** buffer) override { return Geometry()->CreateFeatureBuffer(buffer); }
  HRESULT FeatureCount(IRowFilter* filter, LONG* count) override { return Geometry()->FeatureCount(filter, count); }
  HRESULT SearchFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override {
    return Geometry()->SearchFeatures(filter, recycling, cursor);
  }
  HRESULT UpdateFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override {
    return Geometry()->UpdateFeatures(filter, recycling, cursor);
  }
  HRESULT InsertFeatures(VARIANT_BOOL useBuffering, IFeatureRowCursor** cursor) override {
    return Geometry()->InsertFeatures(useBuffering, cursor);
  }

 protected:
  using Base::Base;
  InterfacePtr<IGeometryClass> Geometry() { return InterfacePtr<IGeometryClass>::ConstructQuery(this->inner_); }
};

}  // namespace test_support
