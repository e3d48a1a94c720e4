#include "sqlite/sqlite_object_class.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/names.h"
#include "interfaces/network.h"
#include "dictionary/answer_out_of_memory.h"
#include "editing/edit_session.h"
#include "dictionary/feature_class_records.h"
#include "dictionary/field_list_helpers.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "sqlite/dataset_full_name.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_table.h"
#include "sqlite/sqlite_workspace.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

// The names of the tables the class's rows come from (one: its stored table), as the class's row-IO
// object keeps them; a rename of the class renames the name in the list.
class TableNameList final : public ComObject<INameListHolder> {
 public:
  explicit TableNameList(IUnknown* outer) noexcept : ComObjectOn(outer) {}
  String text;

  HRESULT NameListText(BSTR* list) override { return HandOutText(text, list); }
  HRESULT SetNameListText(BSTR list) override {
    return AnswerOutOfMemory([&] {
      text = TextOf(list);
      return S_OK;
    });
  }
};

// The double field of `fields` of `kind` derived from the shape field `shapeFieldName`, and its
// position; null and -1 when there is none.
InterfacePtr<IFieldDefinition> DerivedDoubleField(IFieldList* fields, const String& shapeFieldName,
                                                  DerivedShapeField kind, LONG* position) {
  *position = FindDerivedShapeField(fields, shapeFieldName, kind);
  InterfacePtr<IFieldDefinition> field;
  LONG type = -1;
  if (*position < 0 || FAILED(fields->FieldAt(*position, field.Reset())) || !field || FAILED(field->Type(&type)) ||
      type != kFieldTypeDouble) {
    *position = -1;
    return nullptr;
  }
  return field;
}

}  // namespace

HRESULT SqliteObjectClass::Open(SqliteWorkspace* workspace, std::shared_ptr<const TableDefinition> definition,
                                const IID& failingInterface, REFIID iid, void** objectClass) {
  *objectClass = nullptr;
  const BString name(definition->name.c_str());
  InterfacePtr<IUnknown> cached;
  if (workspace->FindCachedClass(name, cached.Reset()) == S_OK && cached)
    return cached->QueryInterface(iid, objectClass);
  InterfacePtr<IRowTable> table;
  HRESULT hr = SqliteTable::Open(workspace, definition, failingInterface, table.Reset());
  if (FAILED(hr)) return hr;
  auto* storage = static_cast<SqliteTable*>(table.Get());
  auto* made = NewComObject<SqliteObjectClass>(table.Get(), storage);
  if (!made || FAILED(made->ResetClassState())) {
    if (made) made->Release();
    return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  }
  InterfacePtr<IUnknown> held;
  held.Attach(made->Identity());
  made->keepsRecords_ = !workspace->WithoutSystemTables();
  if (FAILED(hr = made->Load(*definition))) return hr;
  if (FAILED(hr = workspace->AddCachedClass(name, made->Identity()))) return hr;
  // An open class holds its shared schema lock; refused while another workspace holds the class
  // exclusively, the class opens without one.
  if (made->AcquireLock(kSchemaLockShared) == kSchemaLockConflict) SetErrorInfo(0, nullptr);
  if (FAILED(hr = workspace->JoinEditSession(made->Identity()))) return hr;
  return made->QueryInterface(iid, objectClass);
}

SqliteObjectClass::SqliteObjectClass(IRowTable* table, SqliteTable* storage) noexcept
    : tableReference_(table), storage_(storage) {
  storage_->BindClass(static_cast<IRowTable*>(this));
}

void SqliteObjectClass::HoldWorkspaceOf(SqliteTable& storage, IEditSessionControl* session, bool strongly) noexcept {
  storage.HoldWorkspace(strongly);
  const auto* edits = dynamic_cast<const EditSession*>(session);
  if (auto* delta = edits ? dynamic_cast<SqliteObjectClass*>(edits->DeltaTable()) : nullptr)
    delta->storage_->HoldWorkspace(strongly);
}

void SqliteObjectClass::HoldWorkspace(bool strongly) noexcept {
  HoldWorkspaceOf(*storage_, editSession.Get(), strongly);
}

SqliteObjectClass::~SqliteObjectClass() {
  InterfacePtr<IWorkspace> workspace;
  storage_->Workspace(workspace.Reset());
  auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  const BString cachedName(storage_->Definition()->name.c_str());
  InterfacePtr<IUnknown> cached;
  if (cache && cache->FindCachedClass(cachedName, cached.Reset()) == S_OK && cached.Get() == Identity())
    cache->RemoveCachedClass(cachedName);
  cached = nullptr;
  ReleaseLock();
  storage_->BindClass(nullptr);
}

HRESULT SqliteObjectClass::Load(const TableDefinition& definition) {
  isFeatureClass = definition.shapeField >= 0;
  HRESULT hr = SetName(BString(definition.name.c_str()));
  if (FAILED(hr)) return hr;
  SetDefaultInstanceClsid();
  auto* tables = NewComObject<TableNameList>(nullptr);
  if (!tables) return E_OUTOFMEMORY;
  InterfacePtr<IUnknown> heldTables;
  heldTables.Attach(static_cast<INameListHolder*>(tables));
  tables->text = name;
  SetDerivedClassReference(heldTables.Get());
  fields = definition.fieldList;
  oidFieldIndex = definition.oidField;
  if (oidFieldIndex >= 0) oidFieldName = String(definition.fields[size_t(oidFieldIndex)].name.c_str());
  shapeFieldIndex = definition.shapeField;
  if (isFeatureClass) {
    const StoredField& shape = definition.fields[size_t(shapeFieldIndex)];
    shapeFieldName = String(shape.name.c_str());
    SetShapeType(shape.geometryType);
    spatialReference = shape.spatialReference;
  }
  // A table the dictionary does not record (or a file without system tables) opens as it is.
  hr = LoadObjectClassDefinition();
  if (hr == S_FALSE || hr == kTableNotFound) {
    SetErrorInfo(0, nullptr);
  } else {
    if (SUCCEEDED(hr) && isFeatureClass) hr = LoadFeatureClassDefinition();
    if (SUCCEEDED(hr)) hr = LoadFieldInfo();
    if (SUCCEEDED(hr)) hr = StartClassExtension();
    if (FAILED(hr)) return hr;
  }
  FindAreaAndLengthFields();
  if (isFeatureClass && FAILED(hr = LoadStoredExtent())) return hr;
  BindSpatialCache();
  return S_OK;
}

HRESULT SqliteObjectClass::LoadStoredExtent() {
  InterfacePtr<IImportedShape> envelope;
  const HRESULT hr = ComputeStoredExtent(envelope.Reset());
  return FAILED(hr) ? hr : SetExtentFromEnvelope(envelope.Get());
}

void SqliteObjectClass::FindAreaAndLengthFields() {
  const bool polygons = shapeType == kGeometryPolygon;
  if (!isFeatureClass || !fields || (!polygons && shapeType != kGeometryPolyline)) return;
  if (polygons) areaField = DerivedDoubleField(fields.Get(), shapeFieldName, DerivedShapeField::kArea, &areaFieldIndex);
  lengthField = DerivedDoubleField(fields.Get(), shapeFieldName, DerivedShapeField::kLength, &lengthFieldIndex);
}

HRESULT SqliteObjectClass::QueryInterface(REFIID iid, void** out) {
  const HRESULT hr = ObjectClassBase::QueryInterface(iid, out);
  if (hr != E_NOINTERFACE) return hr;
  if (iid == IID_ITableIdSetSupport) return HandOutInterface(static_cast<ITableIdSetSupport*>(this), out);
  if (iid == IID_IRelatedRowSource) return HandOutInterface(static_cast<IRelatedRowSource*>(this), out);
  // Only network classes answer the version registration: a geometric network registers its members
  // through it, while the replica description's check leaves out every dataset that answers "not
  // registered", which would leave every other class of a file out of its replicas.
  if (iid == IID_IDatasetLifecycle && featureType >= kFeatureTypeSimpleJunction && featureType <= kFeatureTypeComplexEdge)
    return HandOutInterface(static_cast<IDatasetLifecycle*>(this), out);
  return hr;
}

HRESULT SqliteObjectClass::SupportsIdSetFilter(VARIANT_BOOL* supported) {
  return storage_->SupportsIdSetFilter(supported);
}

HRESULT SqliteObjectClass::OpenRowReader(BSTR subFields, VARIANT_BOOL recycling, IRelatedRowReader** reader) {
  return storage_->OpenRowReader(subFields, recycling, reader);
}

// IDataset

HRESULT SqliteObjectClass::FullName(INameMoniker** name) {
  if (!isFeatureClass) return DatasetFullName(this, CLSID_TableName, name);
  HRESULT hr = DatasetFullName(this, CLSID_FeatureClassName, name);
  if (SUCCEEDED(hr) && FAILED(hr = DescribeInName(*name))) {
    (*name)->Release();
    *name = nullptr;
  }
  return hr;
}

HRESULT SqliteObjectClass::DescribeInName(INameMoniker* name) {
  auto featureClassName = InterfacePtr<IFeatureClassMoniker>::ConstructQuery(name);
  if (!featureClassName) return E_NOINTERFACE;
  LONG type = 0;
  BString shapeField;
  HRESULT hr = ShapeType(&type);
  if (SUCCEEDED(hr)) hr = featureClassName->SetGeometryType(type);
  if (SUCCEEDED(hr)) hr = FeatureType(&type);
  if (SUCCEEDED(hr)) hr = featureClassName->SetFeatureType(type);
  if (SUCCEEDED(hr)) hr = ShapeFieldName(&shapeField);
  if (SUCCEEDED(hr)) hr = featureClassName->SetShapeFieldName(shapeField);
  InterfacePtr<IDatasetMoniker> datasetName;
  if (SUCCEEDED(hr)) hr = ContainingDatasetName(name, datasetName.Reset());
  if (hr == S_OK) hr = featureClassName->SetFeatureDatasetName(datasetName.Get());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT SqliteObjectClass::ContainingDatasetName(INameMoniker* classNameObject, IDatasetMoniker** datasetName) {
  InterfacePtr<IUnknown> owner;
  HRESULT hr = ObjectClassBase::FeatureDataset(owner.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<INameMoniker> made;
  if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(owner)) {
    if (FAILED(hr = dataset->FullName(made.Reset()))) return hr;
    return made->QueryInterface(IID_IDatasetMoniker, reinterpret_cast<void**>(datasetName));
  }
  BString recorded;
  if ((hr = RecordedDatasetName(&recorded)) != S_OK) return hr;
  InterfacePtr<IWorkspaceName> workspaceName;
  InterfacePtr<IDatasetMoniker> datasetMoniker;
  hr = InterfacePtr<IDatasetMoniker>::ConstructQuery(classNameObject)->WorkspaceName(workspaceName.Reset());
  if (SUCCEEDED(hr)) hr = datasetMoniker.CreateInstance(CLSID_FeatureDatasetName, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = datasetMoniker->SetName(recorded);
  if (SUCCEEDED(hr)) hr = datasetMoniker->SetWorkspaceName(workspaceName.Get());
  if (FAILED(hr)) return hr;
  *datasetName = datasetMoniker.Detach();
  return S_OK;
}

HRESULT SqliteObjectClass::RecordedDatasetName(BSTR* recorded) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (SUCCEEDED(hr)) hr = GetObjectClassFeatureDatasetName(workspace.Get(), BString(name), recorded);
  return FAILED(hr) ? hr : *recorded ? S_OK : S_FALSE;
}

// IGeometryClass

HRESULT SqliteObjectClass::FeatureDataset(IUnknown** dataset) {
  HRESULT hr = ObjectClassBase::FeatureDataset(dataset);
  if (FAILED(hr) || *dataset || !isFeatureClass || objectClassId < 0) return hr;
  // A member opened through the workspace has no owner: the dataset its record names is opened.
  BString recorded;
  if ((hr = RecordedDatasetName(&recorded)) != S_OK) return FAILED(hr) ? hr : S_OK;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(hr = Workspace(workspace.Reset()))) return hr;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return E_NOINTERFACE;
  InterfacePtr<IFeatureDataset> opened;
  if (FAILED(hr = access->OpenFeatureDataset(recorded, opened.Reset()))) return hr;
  *dataset = opened.Detach();
  return S_OK;
}

HRESULT SqliteObjectClass::BrowseName(BSTR* browseName) { return HandOutText(name, browseName); }
HRESULT SqliteObjectClass::SetBrowseName(BSTR browseName) { return ReturnNotImplemented(browseName); }
HRESULT SqliteObjectClass::Category(BSTR* category) {
  return HandOutText(isFeatureClass ? u"Feature Class" : u"Table", category);
}
HRESULT SqliteObjectClass::Workspace(IWorkspace** workspace) { return storage_->Workspace(workspace); }
HRESULT SqliteObjectClass::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT SqliteObjectClass::Copy(BSTR copyName, IWorkspace* target, IDataset** copy) {
  return ReturnNotImplemented(copyName, target, copy);
}
HRESULT SqliteObjectClass::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(true, can); }
HRESULT SqliteObjectClass::CanRename(VARIANT_BOOL* can) { return HandOutFlag(true, can); }

HRESULT SqliteObjectClass::DropDataset() {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  const BString tableName(storage_->Definition()->name.c_str());
  if (SUCCEEDED(hr)) hr = cache ? cache->DropClassTable(tableName) : E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  // The dropped table's name may be taken again at once: the class no longer answers for it.
  InterfacePtr<IUnknown> cached;
  if (cache->FindCachedClass(tableName, cached.Reset()) == S_OK && cached.Get() == Identity())
    cache->RemoveCachedClass(tableName);
  return hr;
}

HRESULT SqliteObjectClass::CanEdit(VARIANT_BOOL* can) { return HandOutFlag(true, can); }
HRESULT SqliteObjectClass::ReservedUpkeep() { return ReturnNotImplemented(); }
HRESULT SqliteObjectClass::ReservedObjectCache() { return ReturnNotImplemented(); }
HRESULT SqliteObjectClass::ReservedMaintenance() { return ReturnNotImplemented(); }
HRESULT SqliteObjectClass::ReservedProviderOperation() { return ReturnNotImplemented(); }

// IRowTable and IClassRowIO: the stored table's.

HRESULT SqliteObjectClass::Indexes(IIndexList** indexes) { return storage_->Indexes(indexes); }
HRESULT SqliteObjectClass::AddIndex(IIndexDefinition* index) { return storage_->AddIndex(index); }
HRESULT SqliteObjectClass::DeleteIndex(IIndexDefinition* index) { return storage_->DeleteIndex(index); }
HRESULT SqliteObjectClass::CreateRowBuffer(IRowValues** buffer) { return storage_->CreateClassRowBuffer(buffer); }
HRESULT SqliteObjectClass::StorageRowCount(IRowFilter* filter, LONG* count) { return storage_->RowCount(filter, count); }
HRESULT SqliteObjectClass::StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  InterfacePtr<IUnknown> reference;
  if (SUCCEEDED(DerivedClassReference(reference.Reset())))
    if (auto definition = InterfacePtr<IQueryDefinition>::ConstructQuery(reference))
      return storage_->SearchThrough(definition.Get(), filter, recycling, cursor);
  return storage_->Search(filter, recycling, cursor);
}
HRESULT SqliteObjectClass::StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return storage_->Update(filter, recycling, cursor);
}
HRESULT SqliteObjectClass::StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  return storage_->Insert(useBuffering, cursor);
}

HRESULT SqliteObjectClass::WriteRowsById(IStoredRow** rows, LONG count, bool deleteRows) {
  if (!deleteRows || storageDelegate) return ObjectClassBase::WriteRowsById(rows, count, deleteRows);
  if (count <= 0) return S_OK;
  return GuardOutOfMemory(IID_IClassRowIO, [&] {
    std::vector<LONG> ids;
    ids.reserve(size_t(count));
    for (LONG i = 0; i < count; ++i)
      if (LONG oid = -1; SUCCEEDED(rows[i]->OID(&oid))) ids.push_back(oid);
    std::sort(ids.begin(), ids.end());
    return storage_->DeleteRowsById(ids, IID_IRowCursor);
  });
}

// The main table

HRESULT SqliteObjectClass::ChangeStoredSpatialReference(ISpatialReference* reference) {
  return TableCatalog::ChangeSpatialReference(storage_->Database(), *storage_->Definition(), reference,
                                              IID_ISpatialReferenceUpkeep);
}

HRESULT SqliteObjectClass::RenameStoredTable(BSTR oldQualifiedName, BSTR newName) {
  return storage_->Rename(oldQualifiedName, newName);
}

HRESULT SqliteObjectClass::ComputeStoredExtent(IImportedShape** envelope) {
  if (!envelope) return E_POINTER;
  *envelope = nullptr;
  WKSEnvelope bounds{};
  HRESULT hr = storage_->StoredExtent(&bounds);
  InterfacePtr<IImportedShape> made;
  if (SUCCEEDED(hr)) hr = made.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = bounds.IsEmpty() ? made->SetEmpty() : made->PutWKSEnvelope(bounds);
  if (SUCCEEDED(hr)) hr = made->SetSpatialReference(spatialReference.Get());
  if (SUCCEEDED(hr)) *envelope = made.Detach();
  return hr;
}

HRESULT SqliteObjectClass::CreateQueryDefinition(IQueryDefinition** definition) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (SUCCEEDED(hr)) hr = access ? access->CreateQueryDefinition(definition) : E_NOINTERFACE;
  return hr;
}

HRESULT SqliteObjectClass::EvaluateQueryDefinition(IQueryDefinition* definition, VARIANT_BOOL recycling,
                                                   IRowCursor** cursor) {
  if (!definition) return E_POINTER;
  return definition->EvaluateRecycling(recycling, cursor);
}
