// Objects the benchmarks make by class ID: any class as one of its interfaces, and fields of a new
// table (text fields 40 characters long, geometry fields holding points). A failure gives a null
// pointer, which the benchmark then reports.
#pragma once

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/geometry.h"
#include "interfaces/fields.h"
#include "wendle/bstring.h"

template <class I>
InterfacePtr<I> Make(REFCLSID classId) {
  InterfacePtr<I> object;
  object.CreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER);
  return object;
}

inline InterfacePtr<IFieldDefinition> NewField(const char16_t* name, LONG type) {
  auto field = Make<IFieldDefinitionEdit>(CLSID_Field);
  if (!field) return nullptr;
  field->SetName(BString(name));
  field->SetType(type);
  if (type == kFieldTypeString) field->SetLength(40);
  if (type == kFieldTypeGeometry) {
    auto geometry = Make<IGeometryDefinitionEdit>(CLSID_GeometryDef);
    if (geometry) geometry->SetGeometryType(kGeometryPoint);
    field->SetGeometryDefinition(InterfacePtr<IGeometryDefinition>::ConstructQuery(geometry).Get());
  }
  return InterfacePtr<IFieldDefinition>::ConstructQuery(field);
}
