// GeometricNetwork's orphan junction class: the simple-junction class named after the network with
// "_Junctions" appended, made in the network's feature dataset at the first registration, whose
// features stand where an edge ends without another junction; and the grid size it is made with.
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/kept_error_info.h"
#include "com/out_of_memory_guard.h"
#include "geometry/geometry.h"
#include "geometry/spatial_reference.h"
#include "network/geometric_network.h"
#include "network/network_field_domain.h"
#include "wendle/bstring.h"

namespace orphan_junction_class {
namespace {

constexpr LONG kSimpleJunctionType = 7;
// The grid size of a class made when no class of the container has one.
constexpr double kDefaultGridSize = 1000.0;

// A new field `name` of `type`.
HRESULT NewField(const char16_t* name, LONG type, InterfacePtr<IFieldDefinitionEdit>* field) {
  HRESULT hr = field->CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = (*field)->SetName(BString(name));
  if (SUCCEEDED(hr)) hr = (*field)->SetType(type);
  return hr;
}

// The shape field's geometry definition: points, one grid of the smallest size among the dataset's
// classes, Z as `hasZ`, the dataset's spatial reference.
HRESULT ShapeGeometry(IFeatureDataset* dataset, VARIANT_BOOL hasZ, InterfacePtr<IGeometryDefinitionEdit>* geometry) {
  double gridSize = 0;
  HRESULT hr =
      GeometricNetwork::SmallestGridSize(InterfacePtr<IClassContainer>::ConstructQuery(dataset).Get(), &gridSize);
  if (FAILED(hr)) return hr;
  InterfacePtr<ISpatialReference> reference;
  auto extent = InterfacePtr<ISpatialExtentSource>::ConstructQuery(dataset);
  if (extent && FAILED(hr = extent->SpatialReference(reference.Reset()))) return hr;
  if (FAILED(hr = geometry->CreateInstance(CLSID_GeometryDef, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  IGeometryDefinitionEdit* made = geometry->Get();
  if (FAILED(hr = made->SetGeometryType(kGeometryPoint)) || FAILED(hr = made->SetGridCount(1)) ||
      FAILED(hr = made->SetGridSize(0, gridSize)) || FAILED(hr = made->SetHasZ(hasZ)))
    return hr;
  return made->SetSpatialReference(reference.Get());
}

// The three fields of the class in order: "OBJECTID", "SHAPE" and "Enabled".
HRESULT BuildFields(IFeatureDataset* dataset, VARIANT_BOOL hasZ, InterfacePtr<IFieldListEdit>* fields) {
  InterfacePtr<IGeometryDefinitionEdit> geometry;
  InterfacePtr<IFieldDefinitionEdit> objectId, shape, enabled;
  HRESULT hr = ShapeGeometry(dataset, hasZ, &geometry);
  if (SUCCEEDED(hr)) hr = NewField(u"OBJECTID", kFieldTypeOID, &objectId);
  if (SUCCEEDED(hr)) hr = NewField(u"SHAPE", kFieldTypeGeometry, &shape);
  if (SUCCEEDED(hr)) hr = shape->SetIsNullable(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = shape->SetGeometryDefinition(geometry.Get());
  if (SUCCEEDED(hr)) hr = NewField(u"Enabled", kFieldTypeSmallInteger, &enabled);
  if (SUCCEEDED(hr)) hr = enabled->SetIsNullable(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = enabled->SetLength(255);
  if (SUCCEEDED(hr)) hr = enabled->SetPrecision(4);
  if (SUCCEEDED(hr)) hr = fields->CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = (*fields)->SetFieldCount(3);
  if (SUCCEEDED(hr)) hr = (*fields)->SetField(0, objectId.Get());
  if (SUCCEEDED(hr)) hr = (*fields)->SetField(1, shape.Get());
  if (SUCCEEDED(hr)) hr = (*fields)->SetField(2, enabled.Get());
  return hr;
}

// Deletes a class just made (its failure passed over).
void DeleteClass(IUnknown* featureClass) {
  KeptErrorInfo kept;
  if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(featureClass)) dataset->Delete();
}

// The class's own field `name`; 0x80040653 (reported against IGeometricNetworkAccess) when it has none.
HRESULT OwnField(IGeometryClass* featureClass, const char16_t* name, InterfacePtr<IFieldDefinition>* field) {
  InterfacePtr<IFieldList> fields;
  LONG index = -1;
  HRESULT hr = featureClass->Fields(fields.Reset());
  if (SUCCEEDED(hr)) hr = fields->FindField(BString(name), &index);
  if (FAILED(hr) || index < 0) return ReportError(kFieldNotFound, &IID_IGeometricNetworkAccess, nullptr);
  return fields->FieldAt(index, field->Reset());
}

}  // namespace
}  // namespace orphan_junction_class

HRESULT GeometricNetwork::GetOrphanJunctionClass(IGeometryClass** junctionClass) {
  if (!junctionClass) return E_POINTER;
  *junctionClass = nullptr;
  return GuardOutOfMemory(IID_IGeometricNetworkAccess,
                          [&] { return ClassByName(BString(OrphanJunctionClassName()), junctionClass); });
}

HRESULT GeometricNetwork::SmallestGridSize(IClassContainer* classes, double* size) {
  if (!classes) return E_FAIL;
  if (!size) return E_POINTER;
  LONG count = 0;
  HRESULT hr = classes->ClassCount(&count);
  if (FAILED(hr)) return hr;
  double smallest = 0;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IGeometryClass> featureClass;
    InterfacePtr<IFieldList> fields;
    LONG fieldCount = 0;
    if (FAILED(hr = classes->ClassAt(i, featureClass.Reset())) || FAILED(hr = featureClass->Fields(fields.Reset())) ||
        FAILED(hr = fields->FieldCount(&fieldCount)))
      return hr;
    for (LONG f = 0; f < fieldCount; ++f) {
      InterfacePtr<IFieldDefinition> field;
      LONG type = -1;
      if (FAILED(hr = fields->FieldAt(f, field.Reset())) || FAILED(hr = field->Type(&type))) return hr;
      if (type != kFieldTypeGeometry) continue;
      // The first geometry field decides; a definition without a grid (or with no positive size)
      // gives the class none.
      InterfacePtr<IGeometryDefinition> geometry;
      LONG grids = 0;
      double gridSize = 0;
      if (SUCCEEDED(field->GeometryDefinition(geometry.Reset())) && geometry &&
          SUCCEEDED(geometry->GridCount(&grids)) && grids > 0 && SUCCEEDED(geometry->GridSize(0, &gridSize)) &&
          gridSize > 0 && (smallest <= 0 || gridSize < smallest))
        smallest = gridSize;
      break;
    }
  }
  *size = smallest > 0 ? smallest : orphan_junction_class::kDefaultGridSize;
  return S_OK;
}

HRESULT GeometricNetwork::CreateOrphanJunctionClass(IFeatureDataset* dataset, VARIANT_BOOL hasZ,
                                                    IGeometryClass** junctionClass) {
  using namespace orphan_junction_class;
  *junctionClass = nullptr;
  InterfacePtr<IFieldListEdit> fields;
  HRESULT hr = BuildFields(dataset, hasZ, &fields);
  if (FAILED(hr)) return hr;
  InterfacePtr<IGeometryClass> made;
  hr = dataset->CreateFeatureClassInDataset(BString(OrphanJunctionClassName()), fields.Get(),
                                            &CLSID_SimpleJunctionFeature, nullptr, kSimpleJunctionType,
                                            BString(u"Shape"), BString(secondText), made.Reset());
  if (FAILED(hr)) {
    if (made) DeleteClass(made.Get());
    return hr;
  }
  if (FAILED(hr = RegisterClassWithLogicalNetwork(made.Get(), logicalNetwork.Get()))) {
    DeleteClass(made.Get());
    return hr;
  }
  LONG classId = -1;
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<IFieldDefinition> enabled;
  hr = made->ObjectClassID(&classId);
  if (SUCCEEDED(hr)) hr = RecordNetworkFields(classId, BString(u"Enabled"), 0, nullptr);
  if (SUCCEEDED(hr)) hr = DatasetWorkspace(workspace.Reset());
  if (SUCCEEDED(hr)) hr = OwnField(made.Get(), u"Enabled", &enabled);
  if (SUCCEEDED(hr))
    hr = ApplyNetworkFieldDomain(workspace.Get(), made.Get(), enabled.Get(), NetworkFieldDomainKind::kEnabled);
  if (FAILED(hr)) {
    DiscardOrphanJunctionClass(made.Get());
    return hr;
  }
  *junctionClass = made.Detach();
  return S_OK;
}

void GeometricNetwork::DiscardOrphanJunctionClass(IGeometryClass* junctionClass) {
  KeptErrorInfo kept;
  LONG classId = -1;
  if (SUCCEEDED(junctionClass->ObjectClassID(&classId))) RemoveFromLogicalNetwork(classId);
  orphan_junction_class::DeleteClass(junctionClass);
}
