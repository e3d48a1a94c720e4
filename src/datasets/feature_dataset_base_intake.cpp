// FeatureDatasetBase: datasets of the workspace taken into the dataset (feature classes, geometric
// networks with their classes, topologies with their classes, relationship classes) and geometric
// networks made in it.
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "datasets/feature_dataset_base.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/geometric_network_records.h"
#include "dictionary/identifier_checks.h"
#include "dictionary/object_class_records.h"
#include "dictionary/qualified_name_lookups.h"
#include "dictionary/topology_records.h"
#include "interfaces/logical_network.h"
#include "interfaces/relationships.h"
#include "interfaces/topology.h"
#include "interfaces/workspace_services.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"
#include "workspace/transaction_end_notice.h"

namespace {

using GN = GDB_GeomNetworks;
using ClassList = std::vector<InterfacePtr<IGeometryClass>>;

// The kinds of a topology's error classes: point, line and polygon errors.
constexpr LONG kErrorClassKinds[3] = {1, 3, 4};

HRESULT ReportIntakeRefusal(HRESULT code) { return ReportError(code, &IID_IFeatureDatasetCreation, nullptr); }

// S_OK when `first` and `second` are one object (both null among them) or hold equal contents
// (IDuplicable) and one coordinate system; S_FALSE when either comparison says they differ or only
// one is null; E_FAIL when a comparison cannot be made.
HRESULT IsSameSpatialReference(ISpatialReference* first, ISpatialReference* second) {
  if (first == second) return S_OK;
  if (!first || !second) return S_FALSE;
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(first);
  VARIANT_BOOL equal = VARIANT_FALSE, same = VARIANT_FALSE;
  // Both comparisons run before either answer is read, so one that cannot be made gives E_FAIL
  // even when the other has already found a difference. CheckIntake reports S_FALSE as a mismatch
  // but passes E_FAIL on as it is.
  if (!duplicable || FAILED(duplicable->ContentEquals(second, &equal)) || FAILED(first->IsSameSystem(second, &same)))
    return E_FAIL;
  return equal != VARIANT_FALSE && same != VARIANT_FALSE ? S_OK : S_FALSE;
}

// Every class of `dataset`'s IClassContainer, in its order, appended to `classes`.
HRESULT AppendContainerClasses(IUnknown* dataset, ClassList* classes) {
  auto container = InterfacePtr<IClassContainer>::ConstructQuery(dataset);
  if (!container) return E_NOINTERFACE;
  InterfacePtr<IEnumDatasetClasses> members;
  HRESULT hr = container->Classes(members.Reset());
  if (FAILED(hr)) return hr;
  if (!members) return E_FAIL;
  InterfacePtr<IGeometryClass> member;
  // Any result other than S_OK ends the loop, the normal end as well as an error, and the return
  // below separates the two. A null member is left out because later steps query an interface of
  // each listed class and would fail on it.
  while ((hr = members->Next(member.Reset())) == S_OK)
    if (member) classes->push_back(member);
  return FAILED(hr) ? hr : S_OK;
}

// The dirty-area class (when the topology has one) and the error classes of `topology`, appended.
HRESULT AppendTopologyTables(IUnknown* topology, ClassList* classes) {
  HRESULT hr;
  // This interface is optional: a topology without it adds no dirty-area class and the work goes
  // on. ITopologyErrorStore below is required, and its absence ends the call with E_NOINTERFACE.
  if (auto dirtyAreas = InterfacePtr<ITopologyDirtyAreas>::ConstructQuery(topology)) {
    InterfacePtr<IGeometryClass> dirtyAreaClass;
    if (FAILED(hr = dirtyAreas->GetTopologyDirtyAreaClass(dirtyAreaClass.Reset()))) return hr;
    if (dirtyAreaClass) classes->push_back(dirtyAreaClass);
  }
  auto errors = InterfacePtr<ITopologyErrorStore>::ConstructQuery(topology);
  if (!errors) return E_NOINTERFACE;
  for (const LONG kind : kErrorClassKinds) {
    InterfacePtr<IGeometryClass> errorClass;
    if (FAILED(hr = errors->GetErrorTable(kind, errorClass.Reset()))) return hr;
    if (errorClass) classes->push_back(errorClass);
  }
  return S_OK;
}

// The name (IDataset) of `dataset` as text: S_OK or E_FAIL.
HRESULT DatasetNameOf(IUnknown* dataset, String* name) {
  auto asDataset = InterfacePtr<IDataset>::ConstructQuery(dataset);
  BString text;
  if (!asDataset || FAILED(asDataset->Name(&text))) return E_FAIL;
  *name = TextOf(text);
  return S_OK;
}

// Marks `dataset` deleted: S_OK or E_FAIL.
HRESULT MarkCallerObjectDeleted(IUnknown* dataset) {
  auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(dataset);
  return deletable && SUCCEEDED(deletable->MarkDeleted()) ? S_OK : E_FAIL;
}

// Takes `objectClass`, just marked deleted, out of `workspace`'s open-class cache when it is cached
// there under `name`. A class that another feature dataset owns stays cached when it is marked
// deleted (a stand-alone class leaves the cache itself), and this dataset's opening of the member
// would be handed that dead object.
void ForgetCachedClass(IUnknown* workspace, const String& name, IUnknown* objectClass) {
  auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  InterfacePtr<IUnknown> cached;
  // The cache entry goes only if it is this very object. Another object cached under the same name
  // is left in place, and a workspace without the cache interface needs nothing done.
  if (cache && cache->FindCachedClass(BString(name), cached.Reset()) == S_OK && cached.EqualIdentity(objectClass))
    cache->RemoveCachedClass(BString(name));
}

// A new field of `type` named `name`, taking NULL as `nullable` says (with `length` for a text),
// into *field.
HRESULT NewFieldDefinition(BSTR name, LONG type, bool nullable, LONG length, InterfacePtr<IFieldDefinition>* field) {
  InterfacePtr<IFieldDefinitionEdit> edit;
  HRESULT hr = edit.CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr) || FAILED(hr = edit->SetName(name)) || FAILED(hr = edit->SetType(type)) ||
      FAILED(hr = edit->SetIsNullable(nullable ? VARIANT_TRUE : VARIANT_FALSE)) ||
      (length > 0 && FAILED(hr = edit->SetLength(length))))
    return hr;
  *field = InterfacePtr<IFieldDefinition>::ConstructQuery(edit);
  return *field ? S_OK : E_NOINTERFACE;
}

// NewFieldDefinition appended to `fields`.
HRESULT AppendNewField(IFieldListEdit* fields, BSTR name, LONG type, bool nullable, LONG length = 0) {
  InterfacePtr<IFieldDefinition> field;
  const HRESULT hr = NewFieldDefinition(name, type, nullable, length, &field);
  return FAILED(hr) ? hr : fields->AddField(field.Get());
}

}  // namespace

// ---- Taking datasets in ----

HRESULT FeatureDatasetBase::AddDatasetToFeatureDataset(IDataset* dataset) {
  if (!dataset) return E_POINTER;
  NoteSchemaChange(workspace_.Get());  // before the locks are raised
  return GuardOutOfMemory(IID_IFeatureDatasetCreation, [&]() -> HRESULT {
    // The checks come before the locks, so a refused dataset costs no lock change on either side.
    HRESULT hr = CheckIntake(dataset);
    if (FAILED(hr)) return hr;
    // Every lock raised here goes back to shared on every exit, a failing raise included; one its
    // caller had made exclusive stays so.
    const DatasetSchemaLock own = OwnSchemaLock();
    // S_OK from the raise is what the lowering step below looks for; another success code means
    // there is nothing to give back. The result is therefore kept and not only tested for failure.
    const HRESULT ownRaise = RaiseSchemaLock(own, RaiseFailure::kStops);
    if (FAILED(ownRaise)) return ownRaise;
    auto incomingLocks = InterfacePtr<ISchemaLockControl>::ConstructQuery(dataset);
    // A failure here is not returned at once: it goes into `moved`, so control still reaches the
    // step that lowers this dataset's own lock.
    const HRESULT incomingRaise = RaiseSchemaLock(ControlSchemaLock(incomingLocks.Get()), RaiseFailure::kStops);
    const HRESULT moved = FAILED(incomingRaise) ? incomingRaise : MoveDatasetIntoFeatureDataset(dataset);
    const HRESULT ownLower = ownRaise == S_OK ? own.Change(kSchemaLockShared) : S_OK;
    const HRESULT incomingLower = incomingRaise == S_OK ? incomingLocks->ChangeSchemaLock(kSchemaLockShared) : S_OK;
    // A failed move outranks a failed lowering, since it tells the caller whether the dataset was
    // taken in. Only after a good move does a lowering failure come through, this dataset's before
    // the incoming one's.
    if (FAILED(moved)) return moved;
    if (FAILED(ownLower)) return ownLower;
    return FAILED(incomingLower) ? incomingLower : moved;
  });
}

// Tests, in this order, the dataset type, the ownership of both names, the workspace and the
// spatial reference, and returns at the first that fails. It writes no records and changes no
// member list, so AddDatasetToFeatureDataset can call it before it takes locks.
HRESULT FeatureDatasetBase::CheckIntake(IDataset* dataset) {
  LONG type = 0;
  if (FAILED(dataset->Type(&type))) return E_FAIL;
  if (type != kDatasetTypeFeatureClass && type != kDatasetTypeGeometricNetwork && type != kDatasetTypeTopology &&
      type != kDatasetTypeRelationshipClass)
    return ReportIntakeRefusal(kOperationNotSupported);
  InterfacePtr<IWorkspace> workspace, incomingWorkspace;
  if (FAILED(Workspace(workspace.Reset()))) return E_FAIL;
  String incomingName;
  HRESULT hr = DatasetNameOf(dataset, &incomingName);
  if (FAILED(hr)) return hr;
  for (const String* name : {&name_, &incomingName})
    if (FAILED(hr = CheckOwnedByConnectedUser(*name, IID_IDataset))) return hr;
  if (FAILED(dataset->Workspace(incomingWorkspace.Reset()))) return E_FAIL;
  // The move updates records by ID through this dataset's own workspace. The ID of a dataset from
  // another workspace would select an unrelated record here, so the two must be one object by COM
  // identity.
  if (workspace.NotEqualIdentity(incomingWorkspace.Get())) return ReportIntakeRefusal(kOperationNotSupported);
  auto extent = InterfacePtr<ISpatialExtentSource>::ConstructQuery(dataset);
  if (!extent) return S_OK;
  InterfacePtr<ISpatialReference> incomingReference, ownReference;
  if (FAILED(extent->SpatialReference(incomingReference.Reset())) || FAILED(SpatialReference(ownReference.Reset())))
    return E_FAIL;
  hr = IsSameSpatialReference(incomingReference.Get(), ownReference.Get());
  if (hr == S_FALSE) return ReportIntakeRefusal(kSpatialReferencesMismatch);
  return FAILED(hr) ? hr : S_OK;
}

// The cases are the same four types that CheckIntake lets through, so a new type has to be added
// in both places. Without a case here it would pass the checks and then end in E_FAIL.
HRESULT FeatureDatasetBase::MoveDatasetIntoFeatureDataset(IDataset* dataset) {
  LONG type = 0;
  if (!dataset || FAILED(dataset->Type(&type))) return E_FAIL;
  switch (type) {
    case kDatasetTypeFeatureClass:
      return MoveFeatureClass(dataset);
    case kDatasetTypeGeometricNetwork:
      return MoveNetwork(dataset);
    case kDatasetTypeTopology:
      return MoveTopology(dataset);
    case kDatasetTypeRelationshipClass:
      return MoveRelationshipClass(dataset);
    default:
      return E_FAIL;
  }
}

HRESULT FeatureDatasetBase::MoveFeatureClass(IDataset* dataset) {
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(dataset);
  if (!featureClass) return E_FAIL;
  InterfacePtr<IUnknown> container;
  if (SUCCEEDED(featureClass->FeatureDataset(container.Reset())) && container.EqualIdentity(static_cast<IFeatureDataset*>(this))) return S_OK;
  // A network class moves only with its network.
  if (InterfacePtr<INetworkFeatureClass>::ConstructQuery(dataset)) return ReportIntakeRefusal(kOperationNotSupported);
  // The member lists are touched only after the transaction has succeeded, so a failed write
  // leaves them, and the caller's object, unchanged.
  const HRESULT hr = RunInDatasetTransaction([&] { return RecordClassInDataset(featureClass.Get()); });
  return FAILED(hr) ? hr : AddClassToMemberLists(featureClass.Get());
}

// Moves a network together with its classes. What is needed from the caller's object, its ID,
// classes and name, is read while it is still live; the object is then marked deleted, and this
// dataset opens its own on demand.
HRESULT FeatureDatasetBase::MoveNetwork(IDataset* dataset) {
  auto network = InterfacePtr<IGeometricNetworkAccess>::ConstructQuery(dataset);
  if (!network) return E_FAIL;
  InterfacePtr<IFeatureDataset> container;
  if (SUCCEEDED(network->GetOwnerFeatureDataset(container.Reset())) && container.EqualIdentity(static_cast<IFeatureDataset*>(this))) return S_OK;
  ClassList classes;
  LONG networkId = -1;
  auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(dataset);
  if (!deletable || FAILED(deletable->DatasetID(&networkId)) || FAILED(CollectMovedClasses(dataset, false, &classes)))
    return E_FAIL;
  const HRESULT hr = RecordAndListMovedClasses(classes, SetGeometricNetworkDatasetID, networkId);
  if (FAILED(hr)) return hr;
  String name;
  if (FAILED(DatasetNameOf(dataset, &name)) || FAILED(MarkCallerObjectDeleted(dataset))) return E_FAIL;
  // The three network lists are parallel and must grow together. The null object marks the network
  // as not yet open; OpenNetworkAt creates it from the ID and name at first use, bound to this
  // dataset.
  networkIds_.Add(networkId);
  networkObjects_.Add(nullptr);
  networkNames_.Add(name);
  return S_OK;
}

HRESULT FeatureDatasetBase::MoveTopology(IDataset* dataset) {
  auto topology = InterfacePtr<ITopologyDataset>::ConstructQuery(dataset);
  if (!topology) return E_FAIL;
  InterfacePtr<IFeatureDataset> container;
  if (SUCCEEDED(topology->GetFeatureDataset(container.Reset())) && container.EqualIdentity(static_cast<IFeatureDataset*>(this))) return S_OK;
  ClassList classes;
  LONG topologyId = -1;
  // Unlike a network, a topology also brings its dirty-area and error classes. They are classes
  // with records of their own, and leaving them out would split the topology between two
  // containers.
  HRESULT hr = CollectMovedClasses(dataset, true, &classes);
  if (FAILED(hr)) return hr;
  if (FAILED(topology->TopologyID(&topologyId))) return E_FAIL;
  if (FAILED(hr = RecordAndListMovedClasses(classes, SetTopologyDatasetID, topologyId))) return hr;
  // The entry takes the topology's settings from its record, as a loaded one does.
  if (FAILED(MarkCallerObjectDeleted(dataset))) return E_FAIL;
  return LoadTopologyEntry(topologyId);
}

// Only the relationship class's record changes. It gets no entry in the class or network lists,
// and the caller's object is not marked deleted here.
HRESULT FeatureDatasetBase::MoveRelationshipClass(IDataset* dataset) {
  auto relationshipClass = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(dataset);
  if (!relationshipClass) return E_FAIL;
  InterfacePtr<IUnknown> container;
  if (SUCCEEDED(relationshipClass->OpenContainingDataset(container.Reset())) && container.EqualIdentity(static_cast<IFeatureDataset*>(this)))
    return S_OK;
  return RunInDatasetTransaction([&] { return AddRelationshipClassToDataset(dataset); });
}

HRESULT FeatureDatasetBase::CollectMovedClasses(IUnknown* dataset, bool withTopologyTables, ClassList* classes) {
  const HRESULT hr = AppendContainerClasses(dataset, classes);
  if (FAILED(hr) || !withTopologyTables) return hr;
  return AppendTopologyTables(dataset, classes);
}

// Works in two phases. For a network with three classes, one transaction changes four records
// (three classes and the network itself), and after it three members are taken into the lists.
// `recordContainer` is the function that writes the container's record:
// SetGeometricNetworkDatasetID for networks, SetTopologyDatasetID for topologies.
HRESULT FeatureDatasetBase::RecordAndListMovedClasses(const ClassList& classes, RecordDatasetID recordContainer,
                                                      LONG containerId) {
  auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
  HRESULT hr = RunInDatasetTransaction([&]() -> HRESULT {
    for (const auto& member : classes)
      if (FAILED(RecordClassInDataset(member.Get()))) return E_FAIL;
    return FAILED(recordContainer(workspace.Get(), containerId, datasetId_)) ? E_FAIL : S_OK;
  });
  if (FAILED(hr)) return hr;
  // This runs outside the transaction because it changes objects and lists in memory, which a
  // rollback would not restore.
  for (const auto& member : classes)
    if (FAILED(hr = AddClassToMemberLists(member.Get()))) return hr;
  return S_OK;
}

// Points the class's record at this dataset by its object class ID. It does not open a transaction
// itself, so callers run it inside RunInDatasetTransaction.
HRESULT FeatureDatasetBase::RecordClassInDataset(IUnknown* objectClass) {
  auto schema = InterfacePtr<IObjectClassSchema>::ConstructQuery(objectClass);
  auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
  LONG classId = -1;
  if (!schema || FAILED(schema->ObjectClassID(&classId)) ||
      FAILED(SetObjectClassDatasetID(workspace.Get(), classId, datasetId_)))
    return E_FAIL;
  return S_OK;
}

HRESULT FeatureDatasetBase::AddClassToMemberLists(IUnknown* objectClass) {
  auto schema = InterfacePtr<IObjectClassSchema>::ConstructQuery(objectClass);
  String name;
  LONG classId = -1;
  // Name and ID are read before the mark, the last step of the chain, so an object that cannot
  // supply them is not marked deleted.
  if (!schema || FAILED(DatasetNameOf(objectClass, &name)) || FAILED(schema->ObjectClassID(&classId)) ||
      FAILED(MarkCallerObjectDeleted(objectClass)))
    return E_FAIL;
  ForgetCachedClass(workspace_.Get(), name, objectClass);
  if (ListedClassIndex(classId) >= 0) return S_OK;  // listed already by the commit of its record
  // The caller's object is not stored. The null entry makes OpenClassEntry open a fresh one when
  // the member is first asked for.
  classNames_.Add(name);
  classObjects_.Add(nullptr);
  classIds_.Add(classId);
  return S_OK;
}

// ---- Geometric networks ----

HRESULT FeatureDatasetBase::CreateNetworkInDatasetShort(BSTR name, LONG networkType, LONG setting,
                                                        IGeometricNetworkAccess** network) {
  return CreateNetworkInDataset(name, networkType, setting, BString(u""), 0, network);
}

// The argument goes to the workspace unread, and the workspace's result comes back unchanged. A
// workspace without IWorkspaceNetworkSupport gives E_FAIL. The next two methods work the same way.
HRESULT FeatureDatasetBase::ForwardNetworkOperationA(VARIANT a1) {
  auto support = InterfacePtr<IWorkspaceNetworkSupport>::ConstructQuery(workspace_);
  return support ? support->ForwardFactoryOperationA(a1) : E_FAIL;
}

HRESULT FeatureDatasetBase::ForwardNetworkOperationB(VARIANT a1, VARIANT a2) {
  auto support = InterfacePtr<IWorkspaceNetworkSupport>::ConstructQuery(workspace_);
  return support ? support->ForwardFactoryOperationB(a1, a2) : E_FAIL;
}

HRESULT FeatureDatasetBase::ForwardNetworkOperationC(VARIANT a1, VARIANT a2) {
  auto support = InterfacePtr<IWorkspaceNetworkSupport>::ConstructQuery(workspace_);
  return support ? support->ForwardFactoryOperationC(a1, a2) : E_FAIL;
}

// Creates a network in stages: checks of the members and the name, the record that yields the
// network ID, the network object, the list entries, and last the notice to the workspace. The
// caller receives the network only when every stage has succeeded.
HRESULT FeatureDatasetBase::CreateNetworkInDataset(BSTR name, LONG networkType, LONG setting1, BSTR setting2,
                                                   LONG setting3, IGeometricNetworkAccess** network) {
  return GuardOutOfMemory(IID_IDatasetGeometricNetworks, [&]() -> HRESULT {
    BString mismatching;
    LONG mismatches = 0;
    if (FAILED(CheckMemberSpatialReferences(&mismatching, &mismatches)) || mismatches != 0)
      return ReportError(kSpatialReferencesMismatch, &IID_IFeatureDataset, mismatching);
    if (!network) return E_POINTER;
    *network = nullptr;
    auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
    QualifiedStatementNames names;
    if (!workspace || FAILED(names.Open(workspace_.Get(), GN::kTable))) return E_NOINTERFACE;
    HRESULT hr = CheckOwnedByConnectedUser(name_, IID_IDatasetGeometricNetworks);
    if (FAILED(hr)) return hr;
    BString qualified;
    QualifiedNameParts parts;
    if (FAILED(hr = names.Naming()->QualifyDatasetName(name, &qualified)) || FAILED(hr = names.Split(qualified, &parts)))
      return hr;
    if (!NamePartsMatchDataset(parts.database, parts.owner))
      return ReportError(kGeometricNetworkNameInvalid, &IID_IDatasetGeometricNetworks, nullptr);
    // The caller's name reaches the look-up's SQL only as a text literal.
    BString stored;
    hr = GetStoredQualifiedName(workspace_.Get(), GN::kTable, name, &stored);
    if (FAILED(hr)) return ReportError(hr, &IID_IDatasetGeometricNetworks, nullptr);
    // S_OK means that a stored name was found, so here the success code is the refusal. Only a
    // success code other than S_OK, meaning no such record, lets the creation go on.
    if (hr == S_OK) return ReportError(kGeometricNetworkExists, &IID_IDatasetGeometricNetworks, nullptr);
    LONG networkId = -1;
    InterfacePtr<IGeometricNetworkAccess> made;
    // The record has to come first: its row ID becomes the network ID that the object is opened
    // with.
    if (FAILED(hr = RecordNewNetwork(names, parts, networkType, &networkId)) ||
        FAILED(hr = MakeNewNetwork(name, networkId, qualified, setting1, setting2, setting3, &made)))
      return hr;
    // Listed only now, after both stages, so a failure in either leaves no entry. Unlike a moved
    // network, this one is stored already open, and OpenNetworkAt will answer S_FALSE for it.
    networkIds_.Add(networkId);
    networkNames_.Add(TextOf(qualified));
    networkObjects_.Add(made.Get());
    made->AddRef();  // the list's own reference
    if (auto sink = InterfacePtr<IWorkspaceNewDatasetSink>::ConstructQuery(workspace_)) {
      auto created = InterfacePtr<IDataset>::ConstructQuery(made);
      if (!created) return E_NOINTERFACE;
      if (FAILED(hr = sink->NotifyDatasetCreated(created.Get()))) return hr;
    }
    *network = made.Detach();
    return S_OK;
  });
}

HRESULT FeatureDatasetBase::RecordNewNetwork(const QualifiedStatementNames& names, const QualifiedNameParts& parts,
                                             LONG networkType, LONG* networkId) {
  return RunInDatasetTransaction([&]() -> HRESULT {
    InterfacePtr<IRowTable> table;
    HRESULT hr;
    // A failure to open is taken as a sign that the table is absent. The error information it left
    // is cleared, as the failure is handled here and must not show up beside a later success.
    if (FAILED(workspace_->OpenTable(BString(names.Table()), table.Reset()))) {
      SetErrorInfo(0, nullptr);  // a file without networks gets the table now
      if (FAILED(hr = CreateGeomNetworksTable(BString(names.Table()), table.Reset()))) return hr;
    }
    Variant stored, newId;
    // The insert returns the new row's ID as a Variant of whatever type the table gives; it is
    // converted to VT_I4 so that lVal can be read.
    if (FAILED(hr = InsertGeomNetworkRecord(parts, networkType, table.Get(), &stored)) ||
        FAILED(hr = VariantChangeType(&newId, &stored, 0, VT_I4)))
      return hr;
    *networkId = newId.lVal;
    return S_OK;
  });
}

HRESULT FeatureDatasetBase::MakeNewNetwork(BSTR callerName, LONG networkId, BSTR qualified, LONG setting1,
                                           BSTR setting2, LONG setting3, InterfacePtr<IGeometricNetworkAccess>* made) {
  const HRESULT hr = RunInDatasetTransaction(
      [&] { return CreateNetworkObject(networkId, qualified, setting1, setting2, setting3, made->Reset()); });
  if (FAILED(hr)) {
    *made = nullptr;
    // The half-made object has been released before its dataset is deleted. DeleteDataset's own
    // result is not looked at, so the caller gets the error that caused the failure.
    if (auto removal = InterfacePtr<IWorkspaceDatasetRemoval>::ConstructQuery(workspace_))
      removal->DeleteDataset(callerName, kDatasetTypeGeometricNetwork);
    return hr;
  }
  return JoinEditSession(made->Get());
}

HRESULT FeatureDatasetBase::CreateNetworkObject(LONG networkId, BSTR name, LONG setting1, BSTR setting2,
                                                LONG setting3, IGeometricNetworkAccess** network) {
  if (!network) return E_POINTER;
  *network = nullptr;
  if (networkId < 1) return E_INVALIDARG;
  InterfacePtr<IGeometricNetworkSetup> setup;
  if (FAILED(setup.CreateInstance(CLSID_GeometricNetwork, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
  HRESULT hr = setup->OpenNetwork(static_cast<IFeatureDataset*>(this), networkId, name, setting1, VARIANT_TRUE,
                                  setting2, setting3);
  if (FAILED(hr)) return hr;
  // QueryInterface gives the caller a reference of its own, which outlives `setup` when that
  // pointer releases its reference on return.
  return setup->QueryInterface(IID_IGeometricNetworkAccess, reinterpret_cast<void**>(network));
}

HRESULT FeatureDatasetBase::InsertGeomNetworkRecord(const QualifiedNameParts& parts, LONG networkType,
                                                    IRowTable* table, Variant* newId) {
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = OpenBufferedInsert(table, buffer.Reset(), cursor.Reset());
  if (FAILED(hr)) return hr;
  // The order matters: entries 0 to 2 are the name parts handed to PutRecordNameParts, 3 is the
  // network type and 4 the dataset ID.
  const BSTR columns[5] = {GN::DatabaseName, GN::Owner, GN::Name, GN::NetworkType, GN::DatasetID};
  LONG positions[5];
  // FindField may succeed with a negative position for an unknown column, so both the result and
  // the position are tested before a value is put.
  for (int i = 0; i < 5; ++i)
    if (FAILED(table->FindField(columns[i], &positions[i])) || positions[i] < 0) return kFieldNotFound;
  const LONG nameFields[3] = {positions[0], positions[1], positions[2]};
  if (FAILED(hr = PutRecordNameParts(table, buffer.Get(), nameFields, parts.database, parts.owner, parts.table)) ||
      FAILED(hr = buffer->PutValue(positions[3], Variant(networkType))) ||
      FAILED(hr = buffer->PutValue(positions[4], Variant(datasetId_))))
    return hr;
  return cursor->InsertRow(buffer.Get(), newId);
}

// The ID column is of the object ID type, and the ID of an inserted row is what RecordNewNetwork
// uses as the network ID. Database and owner accept NULL; the name, the type and the dataset ID do
// not. The columns match the ones InsertGeomNetworkRecord looks up.
HRESULT FeatureDatasetBase::CreateGeomNetworksTable(BSTR qualifiedTable, IRowTable** table) {
  InterfacePtr<IFieldListEdit> fields;
  HRESULT hr = fields.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr) || FAILED(hr = AppendNewField(fields.Get(), GN::ID, kFieldTypeOID, false)) ||
      FAILED(hr = AppendNewField(fields.Get(), GN::DatabaseName, kFieldTypeString, true, 32)) ||
      FAILED(hr = AppendNewField(fields.Get(), GN::Owner, kFieldTypeString, true, 32)) ||
      FAILED(hr = AppendNewField(fields.Get(), GN::Name, kFieldTypeString, false, 32)) ||
      FAILED(hr = AppendNewField(fields.Get(), GN::NetworkType, kFieldTypeInteger, false)) ||
      FAILED(hr = AppendNewField(fields.Get(), GN::DatasetID, kFieldTypeInteger, false)))
    return hr;
  auto list = InterfacePtr<IFieldList>::ConstructQuery(fields);
  return workspace_->CreateTable(qualifiedTable, list.Get(), nullptr, nullptr, nullptr, table);
}

// ---- Field-list helpers for the tables of providers ----

HRESULT FeatureDatasetBase::AddOneCharacterField(IFieldListEdit* fields, LONG position, BSTR name) {
  if (!fields) return E_POINTER;
  InterfacePtr<IFieldDefinition> field;
  // The field is a text of length 1 that refuses NULL. SetField puts it at the given position of
  // the list, where the other helpers append.
  const HRESULT hr = NewFieldDefinition(name, kFieldTypeString, false, 1, &field);
  return FAILED(hr) ? hr : fields->SetField(position, field.Get());
}

HRESULT FeatureDatasetBase::CreateTwoIntegerTable(IWorkspace* workspace, BSTR tableName, BSTR firstField,
                                                  BSTR secondField, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return E_NOINTERFACE;
  InterfacePtr<IFieldListEdit> fields;
  HRESULT hr = fields.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr) || FAILED(hr = AppendNewField(fields.Get(), firstField, kFieldTypeInteger, false)) ||
      FAILED(hr = AppendNewField(fields.Get(), secondField, kFieldTypeInteger, false)))
    return hr;
  auto list = InterfacePtr<IFieldList>::ConstructQuery(fields);
  return access->CreateTable(tableName, list.Get(), nullptr, nullptr, nullptr, table);
}
