// GeometryClassStubs<Base>: the class-only operations of IGeometryClass (all but the schema and row
// operations it shares with IRowTable) answering E_NOTIMPL, for test doubles
// that stand in for an object or feature class and fill only what their test calls. Base lists
// IGeometryClass (usually a TableForwarder over ComObject<IRowTable, IGeometryClass, ...>); a double
// derives from it and overrides the operations it answers. The test's thread.
#pragma once

#include "com/method_bodies.h"
#include "interfaces/classes.h"

namespace test_support {

template <class Base>
class GeometryClassStubs : public Base {
 public:
  HRESULT ObjectClassID(LONG* classId) override { return ReturnNotImplemented(classId); }
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) override {
    return ReturnNotImplemented(role, enumerator);
  }
  HRESULT AliasName(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT ShapeType(LONG* type) override { return ReturnNotImplemented(type); }
  HRESULT FeatureType(LONG* type) override { return ReturnNotImplemented(type); }
  HRESULT ShapeFieldName(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT AreaField(IFieldDefinition** field) override { return ReturnNotImplemented(field); }
  HRESULT LengthField(IFieldDefinition** field) override { return ReturnNotImplemented(field); }
  HRESULT FeatureDataset(IUnknown** dataset) override { return ReturnNotImplemented(dataset); }
  HRESULT CreateFeature(IFeatureRow** feature) override { return ReturnNotImplemented(feature); }
  HRESULT GetFeature(LONG oid, IFeatureRow** feature) override { return ReturnNotImplemented(oid, feature); }
  HRESULT GetFeatures(VARIANT oids, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override {
    return ReturnNotImplemented(oids, recycling, cursor);
  }
  HRESULT FeatureClassID(LONG* classId) override { return ReturnNotImplemented(classId); }
  HRESULT CreateFeatureBuffer(IUnknown** buffer) override { return ReturnNotImplemented(buffer); }
  HRESULT FeatureCount(IRowFilter* filter, LONG* count) override { return ReturnNotImplemented(filter, count); }
  HRESULT SearchFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override {
    return ReturnNotImplemented(filter, recycling, cursor);
  }
  HRESULT UpdateFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) override {
    return ReturnNotImplemented(filter, recycling, cursor);
  }
  HRESULT InsertFeatures(VARIANT_BOOL useBuffering, IFeatureRowCursor** cursor) override {
    return ReturnNotImplemented(useBuffering, cursor);
  }

 protected:
  using Base::Base;
};

}  // namespace test_support
