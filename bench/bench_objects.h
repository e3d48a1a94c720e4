// Objects the benchmarks make by class ID: any class as one of its interfaces, fields of a new
// table (text fields 40 characters long, geometry fields holding points unless told otherwise), the
// fields of a feature class, and a stored new feature. A failure gives a null pointer (or -1), which
// the benchmark then reports.
#pragma once

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "wendle/bstring.h"

template <class I>
InterfacePtr<I> Make(REFCLSID classId) {
  InterfacePtr<I> object;
  object.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER);
  return object;
}

inline InterfacePtr<IFieldDefinition> NewField(const char16_t* name, LONG type, LONG geometryType = kGeometryPoint) {
  auto field = Make<IFieldDefinitionEdit>(CLSID_Field);
  if (!field) return nullptr;
  field->SetName(BString(name));
  field->SetType(type);
  if (type == kFieldTypeString) field->SetLength(40);
  if (type == kFieldTypeGeometry) {
    auto geometry = Make<IGeometryDefinitionEdit>(CLSID_GeometryDef);
    if (geometry) geometry->SetGeometryType(geometryType);
    field->SetGeometryDefinition(InterfacePtr<IGeometryDefinition>::ConstructQuery(geometry).Get());
  }
  return InterfacePtr<IFieldDefinition>::ConstructQuery(field);
}

// OBJECTID, SHAPE of `geometryType` and, for a network class, the small-integer "Enabled".
inline InterfacePtr<IFieldListEdit> FeatureFields(LONG geometryType, bool withEnabled) {
  auto fields = Make<IFieldListEdit>(CLSID_Fields);
  if (!fields) return nullptr;
  fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
  fields->AddField(NewField(u"SHAPE", kFieldTypeGeometry, geometryType).Get());
  if (withEnabled) fields->AddField(NewField(u"Enabled", kFieldTypeSmallInteger).Get());
  return fields;
}

// A new feature of `featureClass` with `shape`, stored; its object ID, -1 when a step failed.
inline LONG StoreNewFeature(IGeometryClass* featureClass, IImportedGeometry* shape) {
  InterfacePtr<IFeatureRow> feature;
  LONG oid = -1;
  if (FAILED(featureClass->CreateFeature(feature.Reset())) || FAILED(feature->SetShape(shape)) ||
      FAILED(feature->Store()) || FAILED(feature->OID(&oid)))
    return -1;
  return oid;
}
