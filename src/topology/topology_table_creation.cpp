// Topology: the creation of its four tables in its feature dataset, with their fields, storage
// keywords, shape grids and indexes. A failed creation deletes the tables it made before it
// returns, so that a retry does not meet them.
//
// A topology owns four feature classes of its feature dataset, "T_<ID>_DirtyAreas", "_PointErrors",
// "_LineErrors" and "_PolyErrors" (that order is their index everywhere), made by
// `CreateTopologyTables` when the first member class joins. Their shape fields take the dataset's
// spatial reference and the grid of the first member class's shape field; a workspace that answers
// `IWorkspaceKindMarker` gets the grid fitted so that at most 1000 cells cover the domain. Choices:
// - A creation that fails part-way deletes the tables it made (last first, each unlinked from the
//   topology, which a class of a topology needs before it may go) and answers the failure, so that a
//   retry does not collide with them.
// - The grid rule grows sizes by tens for at most 30 steps and then fails with E_FAIL, instead of
//   looping without end on a domain that no size covers.
// - Index names are those of `EnsureAttributeIndex` ("G<class ID><field>" cut to 16 units), the one
//   rule for both the one-field indexes and the error tables' "multi" index.
#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/relationship_key_fields.h"
#include "geometry/spatial_reference.h"
#include "interfaces/fields.h"
#include "interfaces/workspace.h"
#include "topology/topology.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace topology_creation_detail {

// The error-table fields of the index over rule and features, in index order.
constexpr const char16_t* kMultiIndexFields[] = {u"TopoRuleID", u"TopoRuleType", u"OriginClassID",
                                                 u"OriginID",   u"DestClassID",  u"DestID"};

// The name of the first geometry field of `fields`; empty when there is none.
String FindShapeFieldName(IFieldList* fields) {
  LONG count = 0;
  if (FAILED(fields->FieldCount(&count))) return String();
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    LONG type = -1;
    BString fieldName;
    if (SUCCEEDED(fields->FieldAt(i, field.Reset())) && field && SUCCEEDED(field->Type(&type)) && type == 7 &&
        SUCCEEDED(field->Name(&fieldName)))
      return TextOf(fieldName);
  }
  return String();
}

// Deletes the classes made so far, the last first, each unlinked from the topology first (a class
// of a topology refuses deletion); their failures are passed over (the caller answers the failure
// that stopped the creation).
void DeleteMadeTables(BaseArray<IGeometryClass*>& made) noexcept {
  for (int32_t i = made.count - 1; i >= 0; --i) {
    if (auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(made[i])) {
      settings->SetTopology(nullptr);
      settings->SetGraphID(-1);
    }
    if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(made[i])) dataset->Delete();
    made[i]->Release();
  }
  made.Reset();
}

}  // namespace topology_creation_detail

namespace tcd = topology_creation_detail;

HRESULT Topology::CreateTopologyTables(bool plainFeatures) {
  return GuardOutOfMemory(IID_ITopologyDataset, [&]() -> HRESULT {
    BaseArray<IGeometryClass*> made{4};
    for (int table = 0; table < 4; ++table) {
      IGeometryClass* created = nullptr;
      const HRESULT hr = CreateTopologyTable(table, plainFeatures, &created);
      if (created) made.Add(created);
      if (FAILED(hr)) {
        tcd::DeleteMadeTables(made);
        return hr;
      }
    }
    for (int32_t i = 0; i < made.count; ++i) made[i]->Release();
    return S_OK;
  });
}

void Topology::DeleteTopologyTables() {
  BaseArray<IGeometryClass*> found{4};
  for (int table = 0; table < 4; ++table) {
    BString qualified;
    IGeometryClass* made = nullptr;
    if (SUCCEEDED(QualifiedTableName(table, qualified)) && SUCCEEDED(UnfilteredClassByName(qualified, &made)) && made)
      found.Add(made);
  }
  ForgetTopologyTables();
  tcd::DeleteMadeTables(found);
}

void Topology::ForgetTopologyTables() noexcept {
  for (IGeometryClass*& table : tableClasses) table = nullptr;
  topologyTableIds.Reset();
  errorTablesOpen = false;
  dirtyAreasConnected = false;
}

HRESULT Topology::CreateTopologyTable(int table, bool plainFeatures, IGeometryClass** made) {
  const TopologyTableDef& definition = kTopologyTables[table];
  InterfacePtr<IFieldListEdit> fields;
  HRESULT hr = BuildTopologyFields(table, fields.Reset());
  if (FAILED(hr)) return hr;
  const BString tableName(FormatTopologyTableName(datasetId, definition.suffix));
  const CLSID& featureClass = plainFeatures ? CLSID_Feature : *definition.featureClass;
  auto fieldList = InterfacePtr<IFieldList>::ConstructQuery(fields);
  if (!fieldList) return E_NOINTERFACE;
  const BString shapeField(tcd::FindShapeFieldName(fieldList.Get()));
  const BString keyword(TopologyTableKeyword(secondText, table));
  auto dataset = InterfacePtr<IFeatureDataset>::ConstructQuery(classSource);
  if (!dataset) return E_NOINTERFACE;
  if (FAILED(hr = dataset->CreateFeatureClassInDataset(tableName, fields.Get(), &featureClass, nullptr, 1, shapeField,
                                                       keyword, made)))
    return hr;
  if (auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(*made)) {
    settings->SetTopology(static_cast<ITopologyDataset*>(this));  // results ignored: the link is a courtesy
    settings->SetGraphID(datasetId);
  }
  return table == 0 ? AddDirtyAreaIndexes(*made) : AddErrorTableIndexes(*made);
}

HRESULT Topology::BuildTopologyFields(int table, IFieldListEdit** fields) {
  const TopologyTableDef& definition = kTopologyTables[table];
  InterfacePtr<IFieldListEdit> made;
  HRESULT hr = made.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr) || FAILED(hr = made->SetFieldCount(definition.fieldCount))) return hr;
  for (int32_t i = 0; i < definition.fieldCount; ++i) {
    InterfacePtr<IFieldDefinition> field;
    if (FAILED(hr = BuildTopologyField(definition.fields[i], definition.geometryType, field.Reset())) ||
        FAILED(hr = made->SetField(i, field.Get())))
      return hr;
  }
  *fields = made.Detach();
  return S_OK;
}

HRESULT Topology::BuildTopologyField(const TopologyFieldDef& definition, LONG geometryType,
                                     IFieldDefinition** field) {
  if (!field) return E_POINTER;
  InterfacePtr<IFieldDefinitionEdit> made;
  HRESULT hr = made.CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr) || FAILED(hr = made->SetName(BString(definition.name))) ||
      FAILED(hr = made->SetType(definition.type)))
    return hr;
  if (definition.type != 6 && FAILED(hr = made->SetIsNullable(definition.nullable ? VARIANT_TRUE : VARIANT_FALSE)))
    return hr;
  if (definition.type == 7) {
    InterfacePtr<IGeometryDefinition> shape;
    if (FAILED(hr = BuildShapeDefinition(geometryType, shape.Reset())) ||
        FAILED(hr = made->SetGeometryDefinition(shape.Get())))
      return hr;
  }
  *field = made.Detach();
  return S_OK;
}

HRESULT Topology::BuildShapeDefinition(LONG geometryType, IGeometryDefinition** definition) {
  InterfacePtr<IGeometryDefinitionEdit> made;
  HRESULT hr = made.CreateInstance(CLSID_GeometryDef, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr) || FAILED(hr = made->SetGeometryType(geometryType))) return hr;
  InterfacePtr<ISpatialReference> reference;
  auto extentSource = InterfacePtr<ISpatialExtentSource>::ConstructQuery(classSource);
  if (extentSource && FAILED(hr = extentSource->SpatialReference(reference.Reset()))) return hr;
  if (FAILED(hr = made->SetSpatialReference(reference.Get()))) return hr;

  // The grid of the first member class's shape field.
  InterfacePtr<IGeometryClass> firstMember;
  if (FAILED(hr = ClassAt(0, firstMember.Reset()))) return hr;
  auto maintenance = InterfacePtr<IClassMaintenance>::ConstructQuery(firstMember);
  LONG shapeIndex = -1;
  InterfacePtr<IFieldList> memberFields;
  InterfacePtr<IFieldDefinition> memberShape;
  InterfacePtr<IGeometryDefinition> memberDefinition;
  if (!maintenance) return E_NOINTERFACE;
  if (FAILED(hr = maintenance->ShapeFieldIndex(&shapeIndex)) || FAILED(hr = firstMember->Fields(memberFields.Reset())) ||
      FAILED(hr = memberFields->FieldAt(shapeIndex, memberShape.Reset())) ||
      FAILED(hr = memberShape->GeometryDefinition(memberDefinition.Reset())))
    return hr;
  LONG gridCount = 0;
  if (memberDefinition && SUCCEEDED(memberDefinition->GridCount(&gridCount))) {
    if (FAILED(hr = made->SetGridCount(gridCount))) return hr;
    for (LONG i = 0; i < gridCount; ++i) {
      double size = 0;
      if (FAILED(hr = memberDefinition->GridSize(i, &size)) || FAILED(hr = made->SetGridSize(i, size))) return hr;
    }
  }

  // Workspaces that ask for it get the grid fitted to the domain.
  InterfacePtr<IWorkspace> workspace;
  if (reference && SUCCEEDED(DatasetWorkspace(workspace.Reset())) &&
      InterfacePtr<IWorkspaceKindMarker>::ConstructQuery(workspace)) {
    InterfacePtr<IGeometryDefinition> adjusted;
    bool keep = true;
    if (FAILED(hr = FitSpatialGrid(reference.Get(), made.Get(), adjusted.Reset(), &keep))) return hr;
    if (!keep) {
      *definition = adjusted.Detach();
      return S_OK;
    }
  }
  *definition = made.Detach();
  return S_OK;
}

HRESULT Topology::AddDirtyAreaIndexes(IGeometryClass* dirtyAreas) {
  const TopologyTableDef& definition = kTopologyTables[0];
  for (int32_t i = 0; i < definition.fieldCount; ++i) {
    if (!definition.fields[i].indexed) continue;
    const HRESULT hr = EnsureAttributeIndex(dirtyAreas, BString(definition.fields[i].name), VARIANT_FALSE);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT Topology::AddErrorTableIndexes(IGeometryClass* errors) {
  HRESULT hr = EnsureAttributeIndex(errors, BString(u"IsException"), VARIANT_FALSE);
  if (FAILED(hr)) return hr;
  InterfacePtr<IFieldList> classFields;
  InterfacePtr<IFieldListEdit> indexFields;
  if (FAILED(hr = errors->Fields(classFields.Reset())) ||
      FAILED(hr = indexFields.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER)))
    return hr;
  for (const char16_t* fieldName : tcd::kMultiIndexFields) {
    LONG position = -1;
    InterfacePtr<IFieldDefinition> field;
    if (FAILED(classFields->FindField(BString(fieldName), &position)) || position < 0 ||
        FAILED(classFields->FieldAt(position, field.Reset())) || !field)
      return E_FAIL;
    if (FAILED(hr = indexFields->AddField(field.Get()))) return hr;
  }
  LONG classId = 0;
  if (FAILED(hr = errors->ObjectClassID(&classId))) return hr;
  InterfacePtr<IIndexDefinitionEdit> index;
  if (FAILED(hr = index.CreateInstance(CLSID_Index, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(hr = index->SetIsUnique(VARIANT_FALSE)) ||
      FAILED(hr = index->SetIndexFields(InterfacePtr<IFieldList>::ConstructQuery(indexFields).Get())) ||
      FAILED(hr = index->SetName(BString(AttributeIndexName(classId, BString(u"multi"))))))
    return hr;
  return errors->AddIndex(index.Get());
}
