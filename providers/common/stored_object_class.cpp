/*
 * Fills, caches and locks an object class over a stored table, and answers its calls by passing
 * them to that table or to the workspace. Opening runs through LoadAndCache: Load takes the name,
 * fields and shape from the table definition, then reads the dictionary and the extent, and only a
 * class that loaded enters the workspace's cache and asks for its shared lock. LeaveWorkspace
 * undoes both. Cursors, counts and indexes go to Storage(), while cache, query and dataset work
 * first gets the workspace from the same table through Workspace(). The records of a new class are
 * written by a static method, before any object for it exists.
 */
#include "common/stored_object_class.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/method_bodies.h"
#include "classes/class_id_hand_out.h"
#include "common/dataset_full_name.h"
#include "dictionary/answer_out_of_memory.h"
#include "editing/edit_session.h"
#include "dictionary/feature_class_records.h"
#include "dictionary/field_info_records.h"
#include "dictionary/field_list_helpers.h"
#include "dictionary/object_class_records.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "interfaces/names.h"
#include "interfaces/network.h"
#include "interfaces/workspace_services.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "workspace/exclusive_schema_lock.h"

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
  // A field with the derived name but another type does not count. The position goes back to -1
  // with the null result, so that callers never keep an index without its field.
  if (*position < 0 || FAILED(fields->FieldAt(*position, field.Reset())) || !field || FAILED(field->Type(&type)) ||
      type != kFieldTypeDouble) {
    *position = -1;
    return nullptr;
  }
  return field;
}

}  // namespace

HRESULT StoredObjectClass::FindOpen(IWorkspace* workspace, const std::u16string& name, REFIID iid,
                                    void** objectClass) {
  *objectClass = nullptr;
  auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  InterfacePtr<IUnknown> cached;
  // A workspace without a class cache is answered like a cache miss, S_FALSE, so the caller goes
  // on to open the class itself.
  if (!cache || cache->FindCachedClass(BString(name.c_str()), cached.Reset()) != S_OK || !cached) return S_FALSE;
  return cached->QueryInterface(iid, objectClass);
}

HRESULT StoredObjectClass::LoadAndCache(IWorkspace* workspace, const TableDefinition& definition, bool keepsRecords) {
  // Set before Load, so that KeepsDictionaryRecords already answers for this database while the
  // class is loading.
  keepsRecords_ = keepsRecords;
  HRESULT hr = Load(definition);
  auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  // The class is cached only after Load succeeded, so FindOpen cannot hand out a half-filled one.
  // The pointer stored is Identity(), the one LeaveWorkspace and DropDataset compare with.
  if (SUCCEEDED(hr)) hr = cache ? cache->AddCachedClass(BString(definition.name.c_str()), Identity()) : E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  // An open class holds its shared schema lock; refused while another workspace holds the class
  // exclusively, the class opens without one.
  if (AcquireLock(kSchemaLockShared) == kSchemaLockConflict) SetErrorInfo(0, nullptr);
  return S_OK;
}

void StoredObjectClass::LeaveWorkspace() noexcept {
  InterfacePtr<IWorkspace> workspace;
  Workspace(workspace.Reset());
  auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  const BString cachedName(StoredDefinition().name.c_str());
  InterfacePtr<IUnknown> cached;
  // Another object may be cached under this name by now, for example after a drop and a new table
  // of the same name. Only an entry that is this very object is removed.
  if (cache && cache->FindCachedClass(cachedName, cached.Reset()) == S_OK && cached.Get() == Identity())
    cache->RemoveCachedClass(cachedName);
  cached = nullptr;
  ReleaseLock();
}

HRESULT StoredObjectClass::Load(const TableDefinition& definition) {
  // Set first, because the shape field, the feature-class record, the area and length fields and
  // the extent below all depend on it.
  isFeatureClass = definition.shapeField >= 0;
  HRESULT hr = SetName(BString(definition.name.c_str()));
  if (FAILED(hr)) return hr;
  SetDefaultInstanceClsid();
  auto* tables = NewComObject<TableNameList>(nullptr);
  if (!tables) return E_OUTOFMEMORY;
  InterfacePtr<IUnknown> heldTables;
  // Attach takes over the reference the new object was made with, so no AddRef is added. The cast
  // names the interface through which its IUnknown is reached.
  heldTables.Attach(static_cast<INameListHolder*>(tables));
  // The list starts with the class's own name, so SetName has to come before this line.
  tables->text = name;
  SetDerivedClassReference(heldTables.Get());
  // The field list is shared with the table's definition, not copied: both refer to the same Field
  // objects.
  fields = definition.fieldList;
  oidFieldIndex = definition.oidField;
  // A table without an object-ID field has position -1, which must not be turned into an index, so
  // the name is read only for a real position.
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
  // For such a table the feature-class, field-information and extension steps are skipped and what
  // the definition gave stays. The error report is cleared, so that a later failure does not seem
  // to carry it.
  if (hr == S_FALSE || hr == kTableNotFound) {
    SetErrorInfo(0, nullptr);
  } else {
    // Each step runs only if those before it succeeded, and the extension starts last, when the
    // class's records have been read.
    if (SUCCEEDED(hr) && isFeatureClass) hr = LoadFeatureClassDefinition();
    if (SUCCEEDED(hr)) hr = LoadFieldInfo();
    if (SUCCEEDED(hr)) hr = StartClassExtension();
    if (FAILED(hr)) return hr;
  }
  // Runs for unrecorded tables too, and only here, because it needs the fields, the shape type and
  // the shape field's name set above.
  FindAreaAndLengthFields();
  // The extent is made in the class's spatial reference, which therefore has to be set by now.
  if (isFeatureClass && FAILED(hr = LoadStoredExtent())) return hr;
  BindSpatialCache();
  return S_OK;
}

HRESULT StoredObjectClass::LoadStoredExtent() {
  InterfacePtr<IImportedShape> envelope;
  const HRESULT hr = ComputeStoredExtent(envelope.Reset());
  return FAILED(hr) ? hr : SetExtentFromEnvelope(envelope.Get());
}

void StoredObjectClass::FindAreaAndLengthFields() {
  const bool polygons = shapeType == kGeometryPolygon;
  // Polygons go on to look for both fields and polylines for the length alone. Points, other
  // shapes and plain tables stop here.
  if (!isFeatureClass || !fields || (!polygons && shapeType != kGeometryPolyline)) return;
  if (polygons) areaField = DerivedDoubleField(fields.Get(), shapeFieldName, DerivedShapeField::kArea, &areaFieldIndex);
  lengthField = DerivedDoubleField(fields.Get(), shapeFieldName, DerivedShapeField::kLength, &lengthFieldIndex);
}

HRESULT StoredObjectClass::QueryInterface(REFIID iid, void** out) {
  const HRESULT hr = ObjectClassBase::QueryInterface(iid, out);
  // The base answers first, and its success or any failure other than E_NOINTERFACE is final. The
  // interfaces below are the ones this class adds.
  if (hr != E_NOINTERFACE) return hr;
  // The interfaces are separate bases with pointers of their own, so each cast picks the right one
  // to hand out.
  if (iid == IID_ITableIdSetSupport) return HandOutInterface(static_cast<ITableIdSetSupport*>(this), out);
  if (iid == IID_ISchemaTransactionEnd) return HandOutInterface(static_cast<ISchemaTransactionEnd*>(this), out);
  // Only network classes answer the version registration: a geometric network registers its members
  // through it, while the replica description's check leaves out every dataset that answers "not
  // registered", which would leave every other class of a file out of its replicas.
  if (iid == IID_IDatasetLifecycle && featureType >= kFeatureTypeSimpleJunction && featureType <= kFeatureTypeComplexEdge)
    return HandOutInterface(static_cast<IDatasetLifecycle*>(this), out);
  // Still E_NOINTERFACE here. A simple feature class (feature type 1), for instance, ends here
  // when asked for IDatasetLifecycle, as 1 lies outside the network range.
  return hr;
}

HRESULT StoredObjectClass::SupportsIdSetFilter(VARIANT_BOOL* supported) {
  auto ids = InterfacePtr<ITableIdSetSupport>::ConstructQuery(Storage());
  // A stored table that lacks the interface counts as not supporting the filter: the answer is
  // FALSE, not an error.
  return ids ? ids->SupportsIdSetFilter(supported) : HandOutFlag(false, supported);
}

// IDataset

HRESULT StoredObjectClass::FullName(INameMoniker** name) {
  if (!isFeatureClass) return DatasetFullName(this, CLSID_TableName, name);
  HRESULT hr = DatasetFullName(this, CLSID_FeatureClassName, name);
  // A name that could not be described in full is released and set to null, so a failure never
  // leaves the caller holding a partial one.
  if (SUCCEEDED(hr) && FAILED(hr = DescribeInName(*name))) {
    (*name)->Release();
    *name = nullptr;
  }
  return hr;
}

HRESULT StoredObjectClass::DescribeInName(INameMoniker* name) {
  auto featureClassName = InterfacePtr<IFeatureClassMoniker>::ConstructQuery(name);
  if (!featureClassName) return E_NOINTERFACE;
  // Used twice: it carries the geometry type to the name first, then the feature type.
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
  // Only S_OK brings a dataset name. S_FALSE means the class lies in none, so the name's dataset
  // stays unset, and the return below turns that S_FALSE into S_OK.
  if (hr == S_OK) hr = featureClassName->SetFeatureDatasetName(datasetName.Get());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT StoredObjectClass::ContainingDatasetName(INameMoniker* classNameObject, IDatasetMoniker** datasetName) {
  InterfacePtr<IUnknown> owner;
  // The base is asked, not this class's own FeatureDataset, which would open the dataset although
  // only its name is wanted.
  HRESULT hr = ObjectClassBase::FeatureDataset(owner.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<INameMoniker> made;
  if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(owner)) {
    if (FAILED(hr = dataset->FullName(made.Reset()))) return hr;
    return made->QueryInterface(IID_IDatasetMoniker, reinterpret_cast<void**>(datasetName));
  }
  BString recorded;
  // S_FALSE passes through as it is, so the caller can tell a class at the root from a failed
  // look-up.
  if ((hr = RecordedDatasetName(&recorded)) != S_OK) return hr;
  InterfacePtr<IWorkspaceName> workspaceName;
  InterfacePtr<IDatasetMoniker> datasetMoniker;
  // The dataset's name takes the workspace name of the class's name, so that both lead to the same
  // workspace. It is handed out only once every step has succeeded.
  hr = InterfacePtr<IDatasetMoniker>::ConstructQuery(classNameObject)->WorkspaceName(workspaceName.Reset());
  if (SUCCEEDED(hr)) hr = datasetMoniker.CreateInstance(CLSID_FeatureDatasetName, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = datasetMoniker->SetName(recorded);
  if (SUCCEEDED(hr)) hr = datasetMoniker->SetWorkspaceName(workspaceName.Get());
  if (FAILED(hr)) return hr;
  *datasetName = datasetMoniker.Detach();
  return S_OK;
}

HRESULT StoredObjectClass::RecordedDatasetName(BSTR* recorded) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (SUCCEEDED(hr)) hr = GetObjectClassFeatureDatasetName(workspace.Get(), BString(name), recorded);
  // The look-up also succeeds for a class at the root and then gives a null string. That case
  // becomes S_FALSE, which both callers test for.
  return FAILED(hr) ? hr : *recorded ? S_OK : S_FALSE;
}

// IGeometryClass

HRESULT StoredObjectClass::FeatureDataset(IUnknown** dataset) {
  HRESULT hr = ObjectClassBase::FeatureDataset(dataset);
  // Nothing is left to look up when the base failed or knows the owner, for a plain table, or for
  // a class without an ID, which has no record to name a dataset.
  if (FAILED(hr) || *dataset || !isFeatureClass || objectClassId < 0) return hr;
  // A member opened through the workspace has no owner: the dataset its record names is opened.
  BString recorded;
  // At the root S_FALSE becomes S_OK with *dataset still null, since lying in no dataset is a
  // valid answer.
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

HRESULT StoredObjectClass::BrowseName(BSTR* browseName) { return HandOutText(name, browseName); }
HRESULT StoredObjectClass::SetBrowseName(BSTR browseName) { return ReturnNotImplemented(browseName); }
HRESULT StoredObjectClass::Category(BSTR* category) {
  return HandOutText(isFeatureClass ? u"Feature Class" : u"Table", category);
}
HRESULT StoredObjectClass::Workspace(IWorkspace** workspace) {
  // The workspace comes from the stored table, and the cache, drop, record and query methods here
  // reach it this way. A table that does not answer IDataset makes them fail with E_NOINTERFACE.
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(Storage());
  return dataset ? dataset->Workspace(workspace) : E_NOINTERFACE;
}
HRESULT StoredObjectClass::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT StoredObjectClass::Copy(BSTR copyName, IWorkspace* target, IDataset** copy) {
  return ReturnNotImplemented(copyName, target, copy);
}
HRESULT StoredObjectClass::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(true, can); }
HRESULT StoredObjectClass::CanRename(VARIANT_BOOL* can) { return HandOutFlag(true, can); }

HRESULT StoredObjectClass::Delete() {
  BeforeSchemaChange();  // before the lock is raised
  // The deletion is passed as a function because it may run only once the lock is exclusive. It
  // names ObjectClassBase::Delete explicitly, as a plain Delete would call this override again.
  return DeleteUnderExclusiveSchemaLock(ControlSchemaLock(this), name.c_str(), [this] { return ObjectClassBase::Delete(); });
}

HRESULT StoredObjectClass::Rename(BSTR newName) {
  // As in Delete, this comes before the lock is raised.
  BeforeSchemaChange();
  return RenameUnderExclusiveSchemaLock(ControlSchemaLock(this), name.c_str(),
                                        [&] { return ObjectClassBase::Rename(newName); });
}

HRESULT StoredObjectClass::DropDataset() {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  // The name is copied before the drop, because it is needed again afterwards to find the cache
  // entry.
  const BString tableName(StoredDefinition().name.c_str());
  if (SUCCEEDED(hr)) hr = cache ? cache->DropClassTable(tableName) : E_NOINTERFACE;
  // Past this point the cache is known to be present, since a missing one has already become
  // E_NOINTERFACE.
  if (FAILED(hr)) return hr;
  // The dropped table's name may be taken again at once: the class no longer answers for it.
  InterfacePtr<IUnknown> cached;
  if (cache->FindCachedClass(tableName, cached.Reset()) == S_OK && cached.Get() == Identity())
    cache->RemoveCachedClass(tableName);
  return hr;
}

HRESULT StoredObjectClass::CanEdit(VARIANT_BOOL* can) { return HandOutFlag(true, can); }
HRESULT StoredObjectClass::ReservedUpkeep() { return ReturnNotImplemented(); }
HRESULT StoredObjectClass::ReservedObjectCache() { return ReturnNotImplemented(); }
HRESULT StoredObjectClass::ReservedMaintenance() { return ReturnNotImplemented(); }
HRESULT StoredObjectClass::ReservedProviderOperation() { return ReturnNotImplemented(); }

// IRowTable and IClassRowIO: the stored table's.

HRESULT StoredObjectClass::Indexes(IIndexList** indexes) { return Storage()->Indexes(indexes); }
HRESULT StoredObjectClass::AddIndex(IIndexDefinition* index) {
  // The class prepares for the change before its table's indexes are touched, and DeleteIndex
  // keeps the same order.
  BeforeSchemaChange();
  return Storage()->AddIndex(index);
}
HRESULT StoredObjectClass::DeleteIndex(IIndexDefinition* index) {
  BeforeSchemaChange();
  return Storage()->DeleteIndex(index);
}
HRESULT StoredObjectClass::StorageRowCount(IRowFilter* filter, LONG* count) { return Storage()->RowCount(filter, count); }
HRESULT StoredObjectClass::StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return Storage()->Update(filter, recycling, cursor);
}
HRESULT StoredObjectClass::StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  return Storage()->Insert(useBuffering, cursor);
}

// The dictionary records of a new class

HRESULT StoredObjectClass::CreateClassRecords(IWorkspace* workspace, BSTR name, IFieldList* fields,
                                              IUID* instanceClassId, IUID* extensionClassId, LONG featureType,
                                              BSTR shapeFieldName, const TableDefinition& made) {
  const bool featureClass = made.shapeField >= 0;
  InterfacePtr<IUID> instance(instanceClassId);
  // A class ID given by the caller is kept. Only without one is the default made, Feature's or
  // Object's depending on whether the table has a shape field.
  if (!instance && FAILED(HandOutClassId(featureClass ? CLSID_Feature : CLSID_Object, instance.Reset())))
    return E_FAIL;
  // Filled by the first insert. The feature-class and field-information rows are written under
  // this ID, so the object-class row has to come first.
  LONG classId = -1;
  if (FAILED(InsertObjectClassRecord(workspace, name, instance.Get(), extensionClassId, nullptr, -1, &classId)))
    return E_FAIL;
  if (featureClass) {
    // A null name has length 0 like an empty one, and both fall back to the table's shape field.
    // With no name given and a shape field called "Shape", the record gets "Shape".
    const BString shapeField(SysStringLen(shapeFieldName) ? WideTextOf(shapeFieldName).c_str()
                                                          : made.fields[size_t(made.shapeField)].name.c_str());
    LONG geometryType = 0;
    // The geometry type is read from the caller's field list, so the shape field's name has to be
    // one of that list.
    if (FAILED(GetShapeFieldGeometryType(fields, shapeField, &geometryType)) ||
        FAILED(InsertFeatureClassRecord(workspace, classId, featureType, geometryType, shapeField, -1, -1)))
      return E_FAIL;
  }
  // A failure here leaves the rows written above in place. CreateClass runs this inside
  // RunDictionaryChange, whose savepoint and transaction take them back.
  return FAILED(WriteFieldInfoRecords(workspace, classId, fields)) ? E_FAIL : S_OK;
}

void StoredObjectClass::NotifyCreated(IWorkspace* workspace, IUnknown* made) noexcept {
  auto events = InterfacePtr<IWorkspaceDatasetEvents>::ConstructQuery(workspace);
  // A workspace without this interface is passed over. A failed notice only has its report
  // cleared, because the class is already committed.
  if (events && FAILED(events->NotifyDatasetCreated(InterfacePtr<IDataset>::ConstructQuery(made).Get())))
    SetErrorInfo(0, nullptr);
}

// The main table

HRESULT StoredObjectClass::ComputeStoredExtent(IImportedShape** envelope) {
  if (!envelope) return E_POINTER;
  *envelope = nullptr;
  WKSEnvelope bounds{};
  HRESULT hr = StoredExtent(&bounds);
  InterfacePtr<IImportedShape> made;
  if (SUCCEEDED(hr)) hr = made.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
  // Empty bounds, as for a table without shapes, give an empty envelope and not one with made-up
  // coordinates. It still gets the spatial reference below.
  if (SUCCEEDED(hr)) hr = bounds.IsEmpty() ? made->SetEmpty() : made->PutWKSEnvelope(bounds);
  if (SUCCEEDED(hr)) hr = made->SetSpatialReference(spatialReference.Get());
  if (SUCCEEDED(hr)) *envelope = made.Detach();
  return hr;
}

HRESULT StoredObjectClass::CreateQueryDefinition(IQueryDefinition** definition) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  // A failure to get the workspace is returned as it is. E_NOINTERFACE is only for a workspace
  // that was found but lacks table access.
  if (SUCCEEDED(hr)) hr = access ? access->CreateQueryDefinition(definition) : E_NOINTERFACE;
  return hr;
}

HRESULT StoredObjectClass::EvaluateQueryDefinition(IQueryDefinition* definition, VARIANT_BOOL recycling,
                                                   IRowCursor** cursor) {
  if (!definition) return E_POINTER;
  return definition->EvaluateRecycling(recycling, cursor);
}

StoredObjectClass* StoredObjectClass::DeltaClassOf(IEditSessionControl* session) noexcept {
  // A null session, or one that is not an EditSession, gives null here. So does a delta table that
  // is not a StoredObjectClass. The pointer returned adds no reference, so it is good only while
  // the session keeps the table.
  const auto* edits = dynamic_cast<const EditSession*>(session);
  return edits ? dynamic_cast<StoredObjectClass*>(edits->DeltaTable()) : nullptr;
}

void StoredObjectClass::HoldWorkspace(bool strongly) noexcept {
  HoldStoredWorkspace(strongly);
  // The delta class's HoldStoredWorkspace is called, not its HoldWorkspace, so the change reaches
  // its stored table only and does not go on to a session of its own.
  if (StoredObjectClass* delta = DeltaClassOf(editSession.Get())) delta->HoldStoredWorkspace(strongly);
}
