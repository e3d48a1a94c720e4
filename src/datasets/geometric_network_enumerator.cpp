/*
 * Lists the networks of one feature dataset by running a join query at creation and keeping only
 * the resulting names. Create builds the object, has Initialize find the workspace name and call
 * Load, and then asks for the one interface its face allows. Next turns a stored name into a
 * network name object whose container is the feature-dataset name; the dataset face opens those
 * objects. Later changes to the tables do not show, because Reset only rewinds.
 */
#include "datasets/geometric_network_enumerator.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "datasets/dataset_face.h"
#include "datasets/indexed_walk.h"
#include "datasets/name_enumeration.h"
#include "workspace/system_table_schema.h"

GeometricNetworkEnumerator::GeometricNetworkEnumerator(IDatasetMoniker* featureDatasetName, const String& category,
                                                       bool namesFace) noexcept
    : ComObjectOn(nullptr), namesFace_(namesFace), featureDatasetName_(featureDatasetName), category_(category) {}

// The face flag and `iid` have to agree, since the gate of the other face is closed; CreateNames
// and CreateDatasets pair them. `made` holds the creation reference, so when Initialize or the
// query fails the object is released, and on success the caller has the reference QueryInterface
// added.
HRESULT GeometricNetworkEnumerator::Create(IDatasetMoniker* featureDatasetName, const String& category,
                                           bool namesFace, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!featureDatasetName) return E_POINTER;
  ObjectRef made(NewComObject<GeometricNetworkEnumerator>(featureDatasetName, category, namesFace));
  if (!made) return E_OUTOFMEMORY;
  const HRESULT hr = static_cast<GeometricNetworkEnumerator*>(made.get())->Initialize();
  return FAILED(hr) ? hr : made->InnerUnknown()->QueryInterface(iid, out);
}

HRESULT GeometricNetworkEnumerator::CreateNames(IDatasetMoniker* featureDatasetName, const String& category,
                                                IDatasetMonikerEnumerator** out) noexcept {
  return Create(featureDatasetName, category, true, IID_IDatasetMonikerEnumerator, reinterpret_cast<void**>(out));
}

HRESULT GeometricNetworkEnumerator::CreateDatasets(IDatasetMoniker* featureDatasetName, const String& category,
                                                   IEnumDataset** out) noexcept {
  return Create(featureDatasetName, category, false, IID_IEnumDataset, reinterpret_cast<void**>(out));
}

HRESULT GeometricNetworkEnumerator::Initialize() noexcept {
  if (FAILED(featureDatasetName_->WorkspaceName(workspaceName_.Reset())) || !workspaceName_) return E_FAIL;
  LONG type = 0;
  // An unreadable type is treated like type 0: creation succeeds with an empty list and the
  // workspace is never opened.
  if (FAILED(workspaceName_->WorkspaceType(&type)) || type == 0) return S_OK;
  // Load's specific failure is folded into E_FAIL here, an out-of-memory result included.
  return FAILED(Load()) ? E_FAIL : S_OK;
}

HRESULT GeometricNetworkEnumerator::Load() noexcept {
  using Datasets = GDB_FeatureDataset;
  using Networks = GDB_GeomNetworks;
  auto workspaceName = InterfacePtr<INameMoniker>::ConstructQuery(workspaceName_);
  if (!workspaceName) return E_FAIL;
  InterfacePtr<IUnknown> workspace;
  HRESULT hr = workspaceName->Open(workspace.Reset());
  if (FAILED(hr)) return hr;
  // Fails instead of giving an empty list: a workspace that reports a nonzero type is expected to
  // have table access.
  if (!InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace)) return E_FAIL;
  return GuardOutOfMemory(IID_IDatasetMonikerEnumerator, [&]() -> HRESULT {
    SystemTableJoin tables;
    if (FAILED(hr = tables.Open(workspace.Get(), Datasets::kTable, Networks::kTable))) return hr;
    // First() is the feature dataset table and Second() the network table, in the order given to
    // Open. The selected names come from the second; the first only narrows the rows.
    const QualifiedStatementNames& networks = tables.Second();
    const String columns[3] = {networks.Column(Networks::DatabaseName), networks.Column(Networks::Owner),
                               networks.Column(Networks::Name)};
    String subFields;
    subFields.Format(u"%s, %s, %s", columns[0], columns[1], columns[2]);
    BString datasetName;
    if (FAILED(featureDatasetName_->Name(&datasetName))) return E_FAIL;
    QualifiedNameParts parts;
    String upperFunction;
    // The dataset's name is split by the first table's rules, because its parts are compared with
    // that table's columns.
    if (FAILED(hr = tables.First().SplitForLookup(datasetName, &parts))) return hr;
    if (FAILED(hr = tables.First().UpperFunction(&upperFunction))) return hr;
    InterfacePtr<IQueryDefinition> query;
    if (FAILED(hr = tables.NewQuery(subFields, WhereClause(parts, tables, upperFunction), query.Reset()))) return hr;
    return AddQualifiedNamesOfRows(query.Get(), networks.Rules(), columns,
                                   [this](const String& name) { return AddName(name); });
  });
}

// Starts with the join condition, which is present in every case, so each further term can simply
// be added with AND. For a dataset name split into table T alone, the result is FD.ID =
// GN.DatasetID AND FD.Name = 'T'; an owner O adds its term between the two, and only then can a
// database term appear as well.
String GeometricNetworkEnumerator::WhereClause(const QualifiedNameParts& parts, const SystemTableJoin& tables,
                                               const String& upperFunction) {
  using Datasets = GDB_FeatureDataset;
  const QualifiedStatementNames& datasets = tables.First();
  const String database = datasets.Column(Datasets::DatabaseName), owner = datasets.Column(Datasets::Owner),
               name = datasets.Column(Datasets::Name);
  // The database part is compared only beside an owner part.
  const BSTR comparedDatabase = QualifiedNameParts::IsPresent(parts.owner) ? BSTR(parts.database) : nullptr;
  const String terms[] = {
      NameMatchClause({{database, comparedDatabase, AbsentPart::kNotCompared}}, NameMatch::kExact, upperFunction),
      NameMatchClause({parts.OwnerTerm(owner, AbsentPart::kNotCompared)}, NameMatch::kIgnoringCase, upperFunction),
      NameMatchClause({{name, parts.table, AbsentPart::kEmptyText}}, NameMatch::kExact, upperFunction)};
  String clause;
  clause.Format(u"%s = %s", datasets.Column(Datasets::ID), tables.Second().Column(GDB_GeomNetworks::DatasetID));
  // A term left out comes back empty and must be skipped, or the clause would hold an AND with
  // nothing after it.
  for (const String& term : terms)
    if (!term.IsEmpty()) clause += u" AND " + term;
  return clause;
}

// Does not look for duplicates, so calling Load again appends the same networks a second time.
HRESULT GeometricNetworkEnumerator::AddName(const String& name) noexcept {
  return GuardOutOfMemory(IID_IDatasetMonikerEnumerator, [&] {
    names_.Add(name);
    return S_OK;
  });
}

HRESULT GeometricNetworkEnumerator::Next(IDatasetMoniker** name) {
  return NextByPosition(true, names_.Count(), &position_, [this](LONG at, IDatasetMoniker** made) { return NameAt(at, made); },
                        name);
}

HRESULT GeometricNetworkEnumerator::NameAt(LONG at, IDatasetMoniker** name) noexcept {
  return GuardOutOfMemory(IID_IDatasetMonikerEnumerator, [&]() -> HRESULT {
    InterfacePtr<IDatasetMoniker> made;
    HRESULT hr = NewDatasetName(CLSID_GeometricNetworkName, names_[at], category_, made.Reset());
    if (FAILED(hr)) return hr;
    auto network = InterfacePtr<IGeometricNetworkMoniker>::ConstructQuery(made);
    if (!network) return E_FAIL;
    // The container goes in through the feature-dataset name, not through SetWorkspaceName, which
    // on a GeometricNetworkName drops the feature-dataset name that Open depends on.
    if (FAILED(hr = network->SetFeatureDatasetName(featureDatasetName_.Get()))) return hr;
    *name = made.Detach();
    return S_OK;
  });
}

HRESULT GeometricNetworkEnumerator::Next(IDataset** dataset) {
  // Calls the name overload directly, not through QueryInterface, so it works although the names
  // gate is closed on this face.
  return NextOpenedDataset([this](IDatasetMoniker** name) { return Next(name); }, dataset);
}

HRESULT GeometricNetworkEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

// Exactly one of the two faces is open for the object's whole life, as namesFace_ is const; other
// gates are left to the base.
bool GeometricNetworkEnumerator::InterfaceGateOpen(int gate) const noexcept {
  if (gate == kNamesGate) return namesFace_;
  if (gate == kDatasetsGate) return !namesFace_;
  return ComObjectOn::InterfaceGateOpen(gate);
}
