// FeatureDatasetBase: feature classes and relationship classes made in the dataset, the dataset's
// spatial reference imposed on a new shape field, and the dataset's relationship classes.
#include "classes/class_id_hand_out.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "datasets/feature_dataset_base.h"
#include "dictionary/dataset_removal.h"
#include "dictionary/feature_class_records.h"
#include "dictionary/feature_dataset_records.h"
#include "dictionary/field_info_records.h"
#include "dictionary/field_list_helpers.h"
#include "dictionary/identifier_checks.h"
#include "dictionary/object_class_records.h"
#include "geometry/geometry.h"
#include "interfaces/names.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace_services.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"

namespace {

// The contents operation of a feature-dataset name that lists its relationship classes.
constexpr LONG kRelationshipClassMembers = 4;

// The network feature types whose shape field must hold one geometry type.
constexpr LONG kSimpleJunctionFeature = 7;
constexpr LONG kSimpleEdgeFeature = 8;
constexpr LONG kComplexEdgeFeature = 10;

// Whether a network feature type allows `geometryType`: junctions hold points, simple and complex
// edges polylines; every other type (complex junctions among them) is not tested.
bool NetworkGeometryTypeFits(LONG featureType, LONG geometryType) noexcept {
  if (featureType == kSimpleJunctionFeature) return geometryType == kGeometryPoint;
  if (featureType == kSimpleEdgeFeature || featureType == kComplexEdgeFeature) return geometryType == kGeometryPolyline;
  return true;
}

// The database part of `name` as the dialect splits it into *database. S_OK or the split's failure.
HRESULT DatabasePart(ISqlNameRules* rules, BSTR name, BSTR* database) {
  BString owner, table;
  return rules->SplitQualifiedName(name, database, &owner, &table);
}

// S_OK when both names lie in one database as far as the dialect tells: an empty database part on
// either side passes. kOperationNotSupported (reported) when the two parts differ ignoring case.
HRESULT CheckSameDatabase(IUnknown* workspace, const BString& datasetName, const BString& newName) {
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  if (!rules) return S_OK;
  BString datasetDatabase, newDatabase;
  HRESULT hr = DatabasePart(rules.Get(), datasetName, &datasetDatabase);
  if (SUCCEEDED(hr)) hr = DatabasePart(rules.Get(), newName, &newDatabase);
  if (FAILED(hr)) return hr;
  if (datasetDatabase.Length() == 0 || newDatabase.Length() == 0) return S_OK;
  if (TextOf(datasetDatabase).CompareNoCase(TextOf(newDatabase).View()) == 0) return S_OK;
  return ReportError(kOperationNotSupported, &IID_IFeatureDataset,
                     u"DDL operations are not allowed across database boundaries.");
}

// A new identifier object of `classId`, or of `fallback` when `classId` is null; null (S_OK) when
// both are.
HRESULT ClassIdObject(const GUID* classId, const GUID* fallback, IUID** out) noexcept {
  *out = nullptr;
  const GUID* chosen = classId ? classId : fallback;
  return chosen ? HandOutClassId(*chosen, out) : S_OK;
}

// The qualified name of the feature dataset holding `end` when it is a feature class in one; the
// empty text otherwise.
String HoldingDatasetName(IUnknown* end) {
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(end);
  InterfacePtr<IUnknown> holder;
  if (!featureClass || FAILED(featureClass->FeatureDataset(holder.Reset())) || !holder) return String();
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(holder);
  BString name;
  if (!dataset || FAILED(dataset->Name(&name))) return String();
  return TextOf(name);
}

// The M origin and units of `reference` (0 and 1 when they cannot be read), set into `copy`.
void CarryMPrecision(ISpatialReference* reference, ISpatialReference* copy) noexcept {
  auto from = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  auto to = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(copy);
  double origin = 0, units = 1;
  if (from && FAILED(from->MOriginAndUnits(&origin, &units))) origin = 0, units = 1;
  if (to) to->SetMOriginAndUnits(origin, units);
}

bool HasMPrecision(ISpatialReference* reference) noexcept {
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  VARIANT_BOOL has = VARIANT_FALSE;
  return precision && SUCCEEDED(precision->HasMPrecision(&has)) && has != VARIANT_FALSE;
}

// The spatial reference a shape field is given when it holds `own` (another object) and the
// dataset holds `dataset`: the dataset's, or a copy of it keeping the field's M origin and units
// when the field's reference has M precision. The copy's failure.
HRESULT ReferenceForField(ISpatialReference* dataset, ISpatialReference* own, InterfacePtr<ISpatialReference>* given) {
  if (!HasMPrecision(own)) {
    given->Assign(dataset);
    return S_OK;
  }
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(dataset);
  InterfacePtr<IUnknown> copy;
  HRESULT hr = duplicable ? duplicable->Duplicate(copy.Reset()) : E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = given->QueryFrom(copy);
  if (SUCCEEDED(hr)) CarryMPrecision(own, given->Get());
  return hr;
}

// S_OK when `first` and `second` hold equal contents (IDuplicable); kSpatialReferencesMismatch,
// reported, when they differ, when either is null or when the comparison cannot be made.
HRESULT CheckSameContents(ISpatialReference* first, ISpatialReference* second) {
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(first);
  VARIANT_BOOL equal = VARIANT_FALSE;
  if (duplicable && second && duplicable->ContentEquals(second, &equal) == S_OK && equal == VARIANT_TRUE) return S_OK;
  return ReportError(kSpatialReferencesMismatch, &IID_IFeatureDataset, nullptr);
}

}  // namespace

// ---- Owner check ----

HRESULT FeatureDatasetBase::CheckOwnedByConnectedUser(const String& name, const IID& reportedAgainst) {
  auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
  const HRESULT hr = IsOwnedByConnectedUser(workspace.Get(), name);
  if (hr == S_FALSE) return ReportError(kNotOwner, &reportedAgainst, nullptr);
  return FAILED(hr) ? hr : S_OK;
}

// ---- The dataset's spatial reference on a new shape field ----

HRESULT FeatureDatasetBase::ImposeDatasetSpatialReference(IFieldListEdit* fields, BSTR shapeFieldName) {
  if (!fields) return E_POINTER;
  return GuardOutOfMemory(IID_IFeatureDataset, [&] {
    InterfacePtr<ISpatialReference> dataset;
    HRESULT hr = DatasetReferenceForNewClass(&dataset);
    if (FAILED(hr)) return hr;
    InterfacePtr<IGeometryDefinitionEdit> definition;
    if (FAILED(hr = ShapeFieldDefinition(fields, shapeFieldName, &definition))) return hr;
    InterfacePtr<ISpatialReference> own;
    if (FAILED(definition->SpatialReference(own.Reset()))) own = nullptr;  // none answers E_POINTER
    if (!dataset && !own)
      return ReportError(E_FAIL, &IID_IFeatureDataset,
                         u"neither the feature dataset nor the shape field has a spatial reference");
    if (!dataset) return S_OK;
    if (own.EqualIdentity(dataset.Get())) return S_OK;
    InterfacePtr<ISpatialReference> given(dataset);
    if (own && FAILED(hr = ReferenceForField(dataset.Get(), own.Get(), &given))) return hr;
    definition->SetSpatialReference(given.Get());
    return S_OK;
  });
}

HRESULT FeatureDatasetBase::DatasetReferenceForNewClass(InterfacePtr<ISpatialReference>* reference) {
  InterfacePtr<ISpatialReference> recorded;
  HRESULT hr = SpatialReference(reference->Reset());
  if (SUCCEEDED(hr)) hr = GetRecordedSpatialReference(recorded.Reset());
  if (FAILED(hr)) return hr;
  if (!*reference) {  // a dataset without one of its own takes the one recorded for it
    *reference = recorded;
    return S_OK;
  }
  return CheckSameContents(reference->Get(), recorded.Get());
}

HRESULT FeatureDatasetBase::ShapeFieldDefinition(IFieldListEdit* fields, BSTR shapeFieldName,
                                                 InterfacePtr<IGeometryDefinitionEdit>* definition) {
  LONG position = -1;
  HRESULT hr = fields->FindField(shapeFieldName, &position);
  if (FAILED(hr)) return hr;
  if (position < 0) return ReportError(E_FAIL, &IID_IFeatureDataset, u"the shape field is not in the field list");
  InterfacePtr<IFieldDefinition> field;
  InterfacePtr<IGeometryDefinition> geometry;
  if (FAILED(hr = fields->FieldAt(position, field.Reset()))) return hr;
  if (!field) return E_FAIL;
  if (FAILED(hr = field->GeometryDefinition(geometry.Reset()))) return hr;
  if (!geometry) return ReportError(E_POINTER, &IID_IFeatureDataset, u"the shape field has no geometry definition");
  return definition->QueryFrom(geometry);
}

// ---- Feature classes ----

HRESULT FeatureDatasetBase::CreateFeatureClassInDataset(BSTR name, IFieldListEdit* fields, const GUID* instanceClassId,
                                                        const GUID* extensionClassId, LONG featureType,
                                                        BSTR shapeFieldName, BSTR configurationKeyword,
                                                        IGeometryClass** featureClass) {
  if (!featureClass) return E_POINTER;
  *featureClass = nullptr;
  return GuardOutOfMemory(IID_IFeatureDataset, [&] {
    NewClassRequest request{name, fields, instanceClassId, extensionClassId, featureType, shapeFieldName,
                            configurationKeyword, BString(), 0, 0};
    InterfacePtr<IGeometryClass> made;
    HRESULT hr = PrepareNewClass(&request);
    if (SUCCEEDED(hr)) hr = CreateNewClass(&request, &made);
    if (SUCCEEDED(hr)) hr = LockNewClass(request, made.Get());
    if (FAILED(hr)) return hr;
    // The member list takes the class's reference and becomes its owner; the caller's reference is
    // taken through the class afterwards, so that it goes to the owner as every later one does.
    IGeometryClass* member = made.Get();
    AppendCreatedClass(request, made.Detach());
    member->AddRef();
    *featureClass = member;
    if (FAILED(JoinEditSession(member))) return E_FAIL;
    return NotifyNewDataset(member);
  });
}

HRESULT FeatureDatasetBase::PrepareNewClass(NewClassRequest* request) {
  auto list = InterfacePtr<IFieldList>::ConstructQuery(request->fields);
  HRESULT hr = CountGeometryFields(list.Get());
  if (FAILED(hr)) return ReportError(hr, &IID_IWorkspaceTableAccess, nullptr);
  if (FAILED(hr = CheckOwnedByConnectedUser(name_))) return hr;
  if (FAILED(hr = ImposeDatasetSpatialReference(request->fields, request->shapeFieldName))) return hr;
  if (FAILED(hr = QualifyNewClassName(request->name, &request->qualifiedName))) return hr;
  if (FAILED(hr = CheckSameDatabase(workspace_.Get(), BString(name_), request->qualifiedName))) return hr;
  if (FAILED(GetShapeFieldGeometryType(list.Get(), request->shapeFieldName, &request->geometryType))) return E_FAIL;
  if (FAILED(hr = RemoveShapeAreaLengthFields(list.Get(), request->shapeFieldName, KeepsShapeLengthField())) ||
      FAILED(hr = PrepareFieldsForGeometryType(request->fields, request->shapeFieldName, request->geometryType)) ||
      FAILED(hr = MarkKeyFieldsRequired(list.Get(), true)))
    return hr;
  if (!NetworkGeometryTypeFits(request->featureType, request->geometryType))
    return ReportError(kNetworkClassGeometryTypeInvalid, &IID_IFeatureDataset, nullptr);
  return S_OK;
}

HRESULT FeatureDatasetBase::QualifyNewClassName(BSTR name, BSTR* qualified) {
  if (!UsesSystemTables()) return HandOutText(TextOf(name), qualified);
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace_);
  if (!naming) return E_NOINTERFACE;
  return naming->QualifyDatasetName(name, qualified);
}

HRESULT FeatureDatasetBase::CreateNewClass(NewClassRequest* request, InterfacePtr<IGeometryClass>* made) {
  bool started = false;
  HRESULT hr = BeginDatasetTransaction(&started);
  if (FAILED(hr)) return ReportError(hr, &IID_IFeatureDataset, nullptr);
  hr = RunAllOrNothing([&] {
    auto list = InterfacePtr<IFieldList>::ConstructQuery(request->fields);
    InterfacePtr<IRowTable> table;
    HRESULT step = workspace_->CreateTable(request->qualifiedName, list.Get(), nullptr, nullptr,
                                           request->configurationKeyword, table.Reset());
    table = nullptr;
    if (SUCCEEDED(step) && UsesSystemTables() && FAILED(RecordNewClass(request))) step = E_FAIL;
    return SUCCEEDED(step) ? OpenNewClass(request->qualifiedName, made) : step;
  });
  if (FAILED(hr)) {
    *made = nullptr;
    AbortDatasetTransaction(started);
    return hr;
  }
  if (FAILED(hr = CommitDatasetTransaction(started))) {
    *made = nullptr;
    return ReportError(hr, &IID_IFeatureDataset, nullptr);
  }
  return S_OK;
}

HRESULT FeatureDatasetBase::RecordNewClass(NewClassRequest* request) {
  auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
  auto list = InterfacePtr<IFieldList>::ConstructQuery(request->fields);
  // A workspace whose table creation records the class itself leaves records of a class outside
  // any feature dataset: they make way for the dataset's own.
  LONG recorded = -1;
  HRESULT hr = PurgeObjectClass(workspace.Get(), request->qualifiedName, &recorded, false);
  InterfacePtr<IUID> instance, extension;
  if (SUCCEEDED(hr)) hr = ClassIdObject(request->instanceClassId, &CLSID_Feature, instance.Reset());
  if (SUCCEEDED(hr)) hr = ClassIdObject(request->extensionClassId, nullptr, extension.Reset());
  if (SUCCEEDED(hr))
    hr = InsertObjectClassRecord(workspace.Get(), request->qualifiedName, instance.Get(), extension.Get(), nullptr,
                                 datasetId_, &request->classId);
  if (SUCCEEDED(hr))
    hr = InsertFeatureClassRecord(workspace.Get(), request->classId, request->featureType, request->geometryType,
                                  request->shapeFieldName, -1, -1);
  if (SUCCEEDED(hr)) hr = WriteFieldInfoRecords(workspace.Get(), request->classId, list.Get());
  return hr;
}

HRESULT FeatureDatasetBase::OpenNewClass(BSTR qualifiedName, InterfacePtr<IGeometryClass>* made) {
  InterfacePtr<IObjectClassSchema> opened;
  if (FAILED(OpenClassByName(qualifiedName, 1, opened.Reset())) || FAILED(made->QueryFrom(opened))) return E_FAIL;
  return S_OK;
}

HRESULT FeatureDatasetBase::LockNewClass(const NewClassRequest& request, IGeometryClass* made) {
  auto locks = InterfacePtr<IWorkspaceSchemaLocks>::ConstructQuery(workspace_);
  HRESULT hr = locks ? locks->AcquireSchemaLock(request.qualifiedName, kSchemaLockShared) : E_NOINTERFACE;
  if (SUCCEEDED(hr)) {
    auto editing = InterfacePtr<IWorkspaceEditState>::ConstructQuery(workspace_);
    hr = ApplyDatasetFlagsToNewClass(editing.Get(), made);
  }
  return FAILED(hr) ? ReportError(hr, &IID_IFeatureDataset, nullptr) : S_OK;
}

void FeatureDatasetBase::AppendCreatedClass(const NewClassRequest& request, IGeometryClass* made) {
  IObjectClassSchema* member = nullptr;
  made->QueryInterface(IID_IObjectClassSchema, reinterpret_cast<void**>(&member));
  made->Release();  // the list keeps the class by the reference just taken
  // The commit of the class's records may have listed it already (ReadMembersAgain), unopened.
  const LONG index = ListedClassIndex(request.classId);
  if (index >= 0 && !classObjects_[index]) {
    classObjects_[index] = member;
  } else {
    classNames_.Add(TextOf(request.qualifiedName));
    classIds_.Add(request.classId);
    classObjects_.Add(member);
  }
  if (member) AttachOwnedMember(member);
}

LONG FeatureDatasetBase::ListedClassIndex(LONG classId) const noexcept {
  for (LONG i = 0; i < classIds_.count; ++i)
    if (classIds_[i] == classId) return i;
  return -1;
}

HRESULT FeatureDatasetBase::NotifyNewDataset(IUnknown* made) {
  auto events = InterfacePtr<IWorkspaceNewDatasetSink>::ConstructQuery(workspace_);
  if (!events) return S_OK;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(made);
  return events->NotifyDatasetCreated(dataset.Get());
}

// ---- Relationship classes ----

HRESULT FeatureDatasetBase::GetRelationshipClasses(IRelationshipClassEnumerator** relationshipClasses) {
  if (!relationshipClasses) return E_POINTER;
  *relationshipClasses = nullptr;
  InterfacePtr<INameMoniker> name;
  HRESULT hr = FullName(name.Reset());
  if (FAILED(hr)) return hr;
  auto moniker = InterfacePtr<IDatasetMoniker>::ConstructQuery(name);
  auto catalog = InterfacePtr<IWorkspaceDatasetCatalog>::ConstructQuery(workspace_);
  if (!moniker || !catalog) return E_FAIL;
  // The name enumerator is held by its IUnknown: only its relationship-class face is used.
  InterfacePtr<IUnknown> members;
  hr = catalog->EnumFeatureDatasetMembers(kRelationshipClassMembers, moniker.Get(),
                                          reinterpret_cast<IDatasetMonikerEnumerator**>(members.Reset()));
  if (FAILED(hr)) return hr;
  auto enumerator = InterfacePtr<IRelationshipClassEnumerator>::ConstructQuery(members);
  if (!enumerator) return E_FAIL;
  *relationshipClasses = enumerator.Detach();
  return S_OK;
}

HRESULT FeatureDatasetBase::CreateRelationshipClassInDataset(BSTR name, IUnknown* origin, IUnknown* destination,
                                                             IPropertyCollection* settings,
                                                             IUnknown** relationshipClass) {
  if (!relationshipClass) return E_POINTER;
  *relationshipClass = nullptr;
  return GuardOutOfMemory(IID_IFeatureDataset, [&] {
    InterfacePtr<IWorkspace> workspace;
    if (FAILED(Workspace(workspace.Reset()))) return E_FAIL;
    HRESULT hr = CheckOwnedByConnectedUser(name_);
    if (FAILED(hr)) return hr;
    if (HoldingDatasetName(origin).CompareNoCase(name_.View()) != 0 &&
        HoldingDatasetName(destination).CompareNoCase(name_.View()) != 0)
      return kRelationshipClassInvalid;
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
    if (!access) return E_NOINTERFACE;
    InterfacePtr<IUnknown> made;
    if (FAILED(hr = access->CreateRelationshipClass(name, origin, destination, settings, made.Reset()))) return hr;
    if (FAILED(hr = AddRelationshipClassToDataset(made.Get()))) return hr;
    auto editing = InterfacePtr<IWorkspaceEditState>::ConstructQuery(workspace);
    if (FAILED(hr = ApplyDatasetFlagsToNewClass(editing.Get(), made.Get()))) return hr;
    *relationshipClass = made.Detach();
    return NotifyNewDataset(*relationshipClass);
  });
}

HRESULT FeatureDatasetBase::AddRelationshipClassToDataset(IUnknown* relationshipClass) {
  if (!relationshipClass) return E_POINTER;
  return GuardOutOfMemory(IID_IFeatureDataset, [&] {
    auto link = InterfacePtr<IRelClassEndpointNotify>::ConstructQuery(relationshipClass);
    if (!link) return E_NOINTERFACE;
    HRESULT hr = CheckOwnedByConnectedUser(name_);
    if (SUCCEEDED(hr)) hr = CheckRelationshipClassOwner(relationshipClass);
    if (FAILED(hr)) return hr;
    return link->MoveToFeatureDataset(BString(name_), datasetId_);
  });
}

HRESULT FeatureDatasetBase::CheckRelationshipClassOwner(IUnknown* relationshipClass) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(relationshipClass);
  if (!dataset) return E_NOINTERFACE;
  BString name;
  const HRESULT hr = dataset->Name(&name);
  return FAILED(hr) ? hr : CheckOwnedByConnectedUser(TextOf(name));
}
