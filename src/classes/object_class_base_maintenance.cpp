// Class maintenance: the relationship classes filed with the class by role and released when it
// goes, the related-object helper of a feature class, the change of a feature class's row class and
// feature type, the extent grown by shapes, the spatial reference adopted by the class alone or
// with its stored table, the empty value cells of a new row, and the schema-changed event.
#include <cstring>
#include <new>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "datasets/copy_coordinate_precision.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "geometry/geometry.h"
#include "interfaces/events.h"
#include "ole/bstr.h"
#include "ole/task_memory.h"
#include "schema/field_variant_type.h"
#include "schema/sql_text.h"
#include "wendle/duplicable.h"
#include "wendle/guid.h"
#include "wendle/memory_blob_stream.h"
#include "workspace/system_table_schema.h"

namespace {

// Takes the entries of `list` out one at a time, in order, each before `each` gets it (with the
// list's reference), then frees the list's storage.
template <class Each>
void DrainInOrder(BaseArray<IRelationshipClassAccess*>& list, Each each) noexcept {
  while (list.count > 0) {
    IRelationshipClassAccess* entry = list[0];
    list.RemoveAt(1, 0);
    each(entry);
  }
  list.Reset();
}

// Frees what the cells hold and the cell array itself.
void FreeValueCells(ValueCell* cells, LONG count) noexcept {
  if (!cells) return;
  for (LONG i = 0; i < count; ++i) VariantClear(&cells[i].value);
  CoTaskMemFree(cells);
}

// The cell of one field of `fields` (zero-filled before): VT_NULL when the field may be NULL, else
// the empty value of its type: 0 of its VARIANT type, -1 for the object ID, one blank (length 1 in
// aux) for text, VT_NULL for types without a plain value (geometry, blob).
HRESULT FillValueCell(IFieldList* fields, LONG index, ValueCell& cell) noexcept {
  InterfacePtr<IFieldDefinition> field;
  HRESULT hr = fields->FieldAt(index, field.Reset());
  if (FAILED(hr)) return hr;
  VARIANT_BOOL nullable = VARIANT_FALSE;
  LONG type = -1;
  if (FAILED(hr = field->IsNullable(&nullable)) || FAILED(hr = field->Type(&type))) return hr;
  VARTYPE valueType = VT_NULL;
  if (nullable == VARIANT_FALSE) FieldTypeToVariantType(type, &valueType);  // VT_NULL for unknown types
  if (valueType == VT_UNKNOWN) valueType = VT_NULL;
  if (valueType == VT_BSTR) {
    cell.value.bstrVal = SysAllocString(u" ");
    if (!cell.value.bstrVal) return E_OUTOFMEMORY;
    cell.aux = 1;
  }
  if (type == kFieldTypeOID && valueType == VT_I4) cell.value.lVal = -1;
  cell.value.vt = valueType;
  return S_OK;
}

// The records of class `classId` take a new row class and feature type: its GDB_ObjectClasses row
// `instanceClass` as CLSID and no EXTCLSID (EXTPROPS stays), its GDB_FeatureClasses row
// `featureType`; a simple feature class (type 1) also leaves any geometric network and topology.
// S_OK; the first statement's failure (the second not run).
HRESULT WriteClassTypeRecords(IWorkspace* workspace, LONG classId, const Guid& instanceClass,
                              LONG featureType) noexcept {
  using OC = GDB_ObjectClasses;
  using FC = GDB_FeatureClasses;
  const HRESULT hr = ExecuteOnSystemTable(workspace, OC::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"UPDATE %s SET %s = %s , %s = NULL WHERE %s = %d", names.Table(), OC::CLSID,
                     SqlTextLiteral(instanceClass.Text()), OC::EXTCLSID, OC::ID, classId);
    return statement;
  });
  if (FAILED(hr)) return hr;
  return ExecuteOnSystemTable(workspace, FC::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    if (featureType == 1)
      statement.Format(u"UPDATE %s SET %s = %d , %s = NULL, %s = NULL WHERE %s = %d", names.Table(),
                       names.Column(FC::FeatureType), 1, FC::GeomNetworkID, FC::GraphID,
                       names.Column(FC::ObjectClassID), classId);
    else
      statement.Format(u"UPDATE %s SET %s = %d WHERE %s = %d", names.Table(), names.Column(FC::FeatureType),
                       featureType, names.Column(FC::ObjectClassID), classId);
    return statement;
  });
}

}  // namespace

// IClassRelationshipList.

HRESULT ObjectClassBase::Add(LONG role, IRelationshipClassAccess* relationshipClass) {
  if (role == kRelationshipRoleAny) return E_INVALIDARG;
  if (!relationshipClass) return E_POINTER;
  BaseArray<IRelationshipClassAccess*>* list = role == kRelationshipRoleOrigin        ? &originRelationshipClasses
                                               : role == kRelationshipRoleDestination ? &destinationRelationshipClasses
                                                                          : nullptr;
  if (list) {
    try {
      list->Add(relationshipClass);
    } catch (char*) {
      return E_OUTOFMEMORY;
    }
    relationshipClass->AddRef();  // the list's
  }
  relationshipClass->AddRef();  // handed to ApplyRelationshipBehaviour
  return ApplyRelationshipBehaviour(role, relationshipClass);
}

HRESULT ObjectClassBase::Count(LONG role, LONG* count) {
  if (!count) return E_POINTER;
  if (role == kRelationshipRoleAny)
    *count = originRelationshipClasses.count + destinationRelationshipClasses.count;
  else if (role == kRelationshipRoleOrigin)
    *count = originRelationshipClasses.count;
  else if (role == kRelationshipRoleDestination)
    *count = destinationRelationshipClasses.count;
  return S_OK;
}

HRESULT ObjectClassBase::Remove(IRelationshipClassAccess* relationshipClass) {
  if (!relationshipClass) return E_POINTER;
  const InterfacePtr<IRelationshipClassAccess> gone(relationshipClass);  // kept while the lists let go
  for (BaseArray<IRelationshipClassAccess*>* list : {&originRelationshipClasses, &destinationRelationshipClasses}) {
    for (int32_t i = list->count; i-- > 0;) {
      if (!gone.EqualIdentity((*list)[i])) continue;
      IRelationshipClassAccess* entry = (*list)[i];
      list->RemoveAt(1, i);
      entry->Release();
    }
  }
  return ComputeBehaviourFlags();
}

HRESULT ObjectClassBase::Item(LONG role, LONG index, IRelationshipClassAccess** relationshipClass) {
  if (!relationshipClass) return E_POINTER;
  *relationshipClass = nullptr;
  const BaseArray<IRelationshipClassAccess*>* list = nullptr;
  if (role == kRelationshipRoleAny) {
    if (index < 0 || index >= originRelationshipClasses.count + destinationRelationshipClasses.count) return E_FAIL;
    list = &originRelationshipClasses;
    if (index >= originRelationshipClasses.count) {
      index -= originRelationshipClasses.count;
      list = &destinationRelationshipClasses;
    }
  } else if (role == kRelationshipRoleOrigin || role == kRelationshipRoleDestination) {
    list = role == kRelationshipRoleOrigin ? &originRelationshipClasses : &destinationRelationshipClasses;
    if (index < 0 || index >= list->count) return E_FAIL;
  } else {
    return S_OK;
  }
  *relationshipClass = (*list)[index];
  (*relationshipClass)->AddRef();
  return S_OK;
}

void ObjectClassBase::HoldRelationshipClassesWeakly(bool weakly) noexcept {
  for (BaseArray<IRelationshipClassAccess*>* list : {&originRelationshipClasses, &destinationRelationshipClasses})
    for (LONG i = 0; i < list->count; ++i)
      if (auto hold = InterfacePtr<IRelationshipListHold>::ConstructQuery((*list)[i])) hold->ListHoldWeakly(weakly);
}

void ObjectClassBase::ReleaseRelationshipClasses() noexcept {
  // A class going while it holds its workspace weakly makes its lists' holds strong again first, so
  // that each relationship class counts only the holds left.
  if (workspaceHeldWeakly) HoldRelationshipClassesWeakly(false);
  DrainInOrder(originRelationshipClasses, [](IRelationshipClassAccess* relationshipClass) {
    if (auto notify = InterfacePtr<IRelClassEndpointNotify>::ConstructQuery(relationshipClass))
      notify->ForgetOriginClass();
    relationshipClass->Release();
  });
  DrainInOrder(destinationRelationshipClasses, [](IRelationshipClassAccess* relationshipClass) {
    if (auto notify = InterfacePtr<IRelClassEndpointNotify>::ConstructQuery(relationshipClass))
      notify->ForgetDestinationClass();
    relationshipClass->Release();
  });
}

// IRelatedObjectHelperLink.

HRESULT ObjectClassBase::SetRelatedObjectHelper(IUnknown* helper) {
  relatedObjectHelper = InterfacePtr<IUnknown>(helper);
  return S_OK;
}

HRESULT ObjectClassBase::RelatedObjectHelper(IUnknown** helper) {
  if (!helper) return E_POINTER;
  *helper = relatedObjectHelper.Get();
  if (!*helper) return E_FAIL;
  (*helper)->AddRef();
  return S_OK;
}

// IClassMaintenance.

HRESULT ObjectClassBase::ChangeClsidAndFeatureType(IUID* classId, LONG newFeatureType) {
  if (!classId) return E_POINTER;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  if (!InterfacePtr<ISqlNameRules>::ConstructQuery(workspace.Get()) ||
      !InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace.Get()))
    return E_NOINTERFACE;
  Guid guid;
  if (FAILED(hr = guid.Assign(classId))) return hr;
  bool started = false;
  if (FAILED(hr = BeginSchemaTransaction(&started))) return hr;
  hr = WriteClassTypeRecords(workspace.Get(), objectClassId, guid, newFeatureType);
  if (SUCCEEDED(hr)) hr = CommitSchemaTransaction(started);
  if (FAILED(hr)) {
    AbortSchemaTransaction(started);
    return hr;
  }
  // The records changed: only now does the class follow them, its behaviour flags too (a network
  // class made simple again writes outside an edit session).
  // The record keeps the extension's properties: so does the class.
  SetInstanceClsidFromObject(classId);
  InterfacePtr<IPropertyCollection> properties = extensionProperties;
  ShutdownClassExtension();
  extensionProperties = std::move(properties);
  SetFeatureType(newFeatureType);
  ComputeBehaviourFlags();
  FireSchemaChanged();
  return S_OK;
}

HRESULT ObjectClassBase::UnionExtentWithShape(IImportedGeometry* shape) {
  if (!shape) return S_OK;
  VARIANT_BOOL empty = VARIANT_FALSE;
  if (SUCCEEDED(shape->IsEmpty(&empty)) && empty != VARIANT_FALSE) return S_OK;
  WKSEnvelope envelope{};
  if (SUCCEEDED(shape->QueryWKSEnvelope(&envelope))) extent.Union(envelope);
  return S_OK;
}

HRESULT ObjectClassBase::AssignSpatialReference(ISpatialReference* reference) {
  spatialReference = InterfacePtr<ISpatialReference>(reference);
  LONG count = 0;
  if (!fields || FAILED(fields->FieldCount(&count))) return S_OK;
  for (LONG index = 0; index < count; ++index) {
    InterfacePtr<IFieldDefinition> field;
    LONG type = -1;
    if (FAILED(fields->FieldAt(index, field.Reset())) || !field || FAILED(field->Type(&type)) ||
        type != kFieldTypeGeometry)
      continue;
    InterfacePtr<IGeometryDefinition> definition;
    if (SUCCEEDED(field->GeometryDefinition(definition.Reset())))
      if (auto edit = InterfacePtr<IGeometryDefinitionEdit>::ConstructQuery(definition.Get()))
        edit->SetSpatialReference(reference);
    break;  // only the first geometry field
  }
  return S_OK;
}

// ISpatialReferenceUpkeep.

HRESULT ObjectClassBase::AlterSpatialReference(ISpatialReference* reference) {
  if (!reference) return E_POINTER;
  if (spatialReference) {
    auto current = InterfacePtr<IDuplicable>::ConstructQuery(spatialReference.Get());
    VARIANT_BOOL equal = VARIANT_FALSE;
    if (current && SUCCEEDED(current->ContentEquals(reference, &equal)) && equal != VARIANT_FALSE) return S_OK;
  }
  InterfacePtr<IDuplicable> source;
  HRESULT hr = source.QueryFrom(reference);
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> duplicate;
  if (FAILED(hr = source->Duplicate(duplicate.Reset()))) return hr;
  InterfacePtr<ISpatialReference> copy;
  if (FAILED(hr = copy.QueryFrom(duplicate.Get()))) return hr;
  // The stored coordinates keep their meaning: the copy takes the class's precision grid.
  if (spatialReference && FAILED(hr = CopyCoordinatePrecision(copy.Get(), spatialReference.Get()))) return hr;
  bool started = false;
  if (FAILED(hr = BeginSchemaTransaction(&started))) return hr;
  hr = ChangeStoredSpatialReference(copy.Get());
  if (SUCCEEDED(hr)) hr = CommitSchemaTransaction(started);
  if (FAILED(hr)) {
    AbortSchemaTransaction(started);
    return hr;
  }
  return static_cast<IClassMaintenance*>(this)->AssignSpatialReference(copy.Get());
}

// The value cells of a new row.

HRESULT ObjectClassBase::InitRowValueCells(IUnknown* row) noexcept {
  if (!row) return E_POINTER;
  InterfacePtr<IRowSetup> setup;
  HRESULT hr = setup.QueryFrom(row);
  if (FAILED(hr)) return hr;
  if (!fields) return E_FAIL;
  LONG count = 0;
  if (FAILED(hr = fields->FieldCount(&count))) return hr;
  const size_t bytes = size_t(count) * sizeof(ValueCell);
  ValueCell* cells = nullptr;
  if (count > 0) {
    cells = static_cast<ValueCell*>(CoTaskMemAlloc(bytes));
    if (!cells) return E_OUTOFMEMORY;
    std::memset(cells, 0, bytes);  // VT_EMPTY, aux and change mark 0
  }
  for (LONG index = 0; index < count && SUCCEEDED(hr); ++index) hr = FillValueCell(fields.Get(), index, cells[index]);
  InterfacePtr<IMemoryBlobStream> carrier;
  if (SUCCEEDED(hr)) hr = carrier.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER);
  // Borrowed by the stream: the row owns the cells once it is bound.
  if (SUCCEEDED(hr)) hr = carrier->AttachBuffer(cells, uint32_t(bytes), 0);
  if (SUCCEEDED(hr)) hr = setup->BindRow(static_cast<IRowTable*>(this), oidFieldIndex, carrier.Get(), fields.Get());
  if (FAILED(hr)) FreeValueCells(cells, count);
  return FAILED(hr) ? hr : S_OK;
}

// The schema-changed event: every sink hears it, whatever the others answer.

HRESULT ObjectClassBase::FireSchemaChanged() noexcept {
  return FireToSinks<IClassSchemaEvents>(SinkFailures::kIgnored,
                                         [](IClassSchemaEvents* sink) { return sink->OnSchemaChanged(); });
}
