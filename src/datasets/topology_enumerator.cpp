/*
 * Reads the topologies of one feature dataset through a join of two system tables and hands them
 * out one at a time, as names or as opened datasets. All reading happens at creation: Create makes
 * the object, Initialize gets the workspace name and LoadTopologies fills the entries. Later
 * changes to the tables are therefore not seen. Both Next methods walk that stored list with one
 * shared position, and each name object is built only when it is asked for.
 */
#include "datasets/topology_enumerator.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "datasets/dataset_face.h"
#include "datasets/indexed_walk.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/provider.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

using FD = GDB_FeatureDataset;
using TP = GDB_Topologies;

// The ID at `position` of `row` as a 32-bit integer into *id: S_OK; E_FAIL when it cannot be read;
// S_FALSE when it cannot become a 32-bit integer (NULL, a text that is no number).
HRESULT ReadTopologyID(IRowValues* row, LONG position, LONG* id) {
  Variant value;
  if (FAILED(row->GetValue(position, &value))) return E_FAIL;
  // The value is converted in place, so a text "12" gives 12. S_FALSE counts as success for
  // FAILED, so a caller must compare with S_OK before it uses *id.
  if (FAILED(VariantChangeType(&value, &value, 0, VT_I4))) return S_FALSE;
  *id = value.lVal;
  return S_OK;
}

}  // namespace

TopologyEnumerator::TopologyEnumerator(IDatasetMoniker* featureDatasetName, const String& category, bool namesFace)
    : ComObjectOn(nullptr), namesFace_(namesFace), featureDatasetName_(featureDatasetName), category_(category) {}

template <class Face>
HRESULT TopologyEnumerator::Create(IDatasetMoniker* featureDatasetName, const String& category, bool namesFace,
                                   Face** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!featureDatasetName) return E_POINTER;
  auto* made = NewComObject<TopologyEnumerator>(featureDatasetName, category, namesFace);
  if (!made) return E_OUTOFMEMORY;
  // Holds the new object's reference from here on, so that the early return after a failed
  // Initialize lets go of the object.
  ObjectRef held(made);
  // Create is noexcept, while loading builds strings and grows a vector. A std::bad_alloc leaving
  // this call would end the process, so it has to be caught here.
  const HRESULT hr = GuardOutOfMemory(IID_IDatasetMonikerEnumerator, [&] { return made->Initialize(); });
  if (FAILED(hr)) return hr;
  *out = static_cast<Face*>(static_cast<TopologyEnumerator*>(held.release()));
  return S_OK;
}

HRESULT TopologyEnumerator::CreateNames(IDatasetMoniker* featureDatasetName, const String& category,
                                        IDatasetMonikerEnumerator** out) noexcept {
  return Create(featureDatasetName, category, true, out);
}

HRESULT TopologyEnumerator::CreateDatasets(IDatasetMoniker* featureDatasetName, const String& category,
                                           IEnumDataset** out) noexcept {
  return Create(featureDatasetName, category, false, out);
}

HRESULT TopologyEnumerator::Initialize() {
  // The second test catches a call that succeeds but hands out null; the workspace name is
  // dereferenced right after.
  if (FAILED(featureDatasetName_->WorkspaceName(workspaceName_.Reset())) || !workspaceName_) return E_FAIL;
  LONG workspaceType = 0;
  // The enumerator is still made in this case, only with no entries.
  if (FAILED(workspaceName_->WorkspaceType(&workspaceType)) || workspaceType == 0) return S_OK;
  // Each failure code of LoadTopologies becomes E_FAIL here; a thrown std::bad_alloc passes
  // through to the guard in Create.
  return FAILED(LoadTopologies()) ? E_FAIL : S_OK;
}

HRESULT TopologyEnumerator::LoadTopologies() {
  auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(workspaceName_);
  if (!moniker) return E_FAIL;
  InterfacePtr<IUnknown> workspace;
  HRESULT hr = moniker->Open(workspace.Reset());
  if (FAILED(hr)) return hr;
  // Only tests that the workspace has the interface; the pointer is dropped at once and the join
  // gets the workspace itself.
  if (!InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace)) return E_FAIL;
  SystemTableJoin join;  // F = GDB_FeatureDataset, T = GDB_Topologies
  // The order of the two tables decides which one First and Second stand for below.
  if (FAILED(hr = join.Open(workspace.Get(), FD::kTable, TP::kTable))) return hr;
  const QualifiedStatementNames& datasets = join.First();
  const QualifiedStatementNames& topologies = join.Second();

  BString datasetName;
  if (FAILED(featureDatasetName_->Name(&datasetName))) return E_FAIL;
  QualifiedNameParts parts;
  if (FAILED(hr = datasets.SplitForLookup(datasetName, &parts))) return hr;
  // This order is relied on further down: positions[0] is the ID, positions[1] to positions[3] are
  // database, owner and name.
  const String columns[4] = {topologies.Column(TP::ID), topologies.Column(TP::DatabaseName),
                             topologies.Column(TP::Owner), topologies.Column(TP::Name)};
  String subFields, where;
  subFields.Format(u"%s, %s, %s, %s", columns[0], columns[1], columns[2], columns[3]);
  // The condition compares the dataset ID of both tables and adds the name clause. Without the ID
  // comparison, a matching dataset row would be paired with topologies of other datasets too.
  const String datasetColumns[3] = {datasets.Column(FD::DatabaseName), datasets.Column(FD::Owner),
                                    datasets.Column(FD::Name)};
  where.Format(u"%s = %s AND %s", datasets.Column(FD::ID), topologies.Column(TP::DatasetID),
               CompleteNameClause(parts, {datasetColumns[0], datasetColumns[1], datasetColumns[2]}, NameMatch::kExact,
                                  String()));

  InterfacePtr<IQueryDefinition> query;
  if (FAILED(hr = join.NewQuery(subFields, where, query.Reset()))) return hr;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(query->Evaluate(cursor.Reset())) || !cursor) {
    NotFoundForUnevaluatedQuery();
    return S_OK;
  }
  LONG positions[4];
  if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    String name;
    LONG id = -1;
    // The name is read before the ID, so an unreadable name ends the load even for a row whose ID
    // would have had it passed over.
    if (FAILED(QualifiedNameOfRow(topologies.Rules(), row.Get(), {positions[1], positions[2], positions[3]}, &name)))
      return E_FAIL;
    const HRESULT read = ReadTopologyID(row.Get(), positions[0], &id);
    if (FAILED(read)) return read;
    // Leaves out the S_FALSE case, where id is still -1.
    if (read == S_OK) AddEntry(name, id);
  }
  // hr is the answer that ended the loop: a success code other than S_OK is the normal end of the
  // rows, a failure is passed on.
  return FAILED(hr) ? hr : S_OK;
}

// The answer is the count, not the index: the first entry gives 1 and lies at index 0.
LONG TopologyEnumerator::AddEntry(const String& qualifiedName, LONG topologyId) {
  entries_.push_back({qualifiedName, topologyId});
  return LONG(entries_.size());
}

// The index is not checked here and must lie from 0 to the entry count minus 1. *name is written
// only on success; on a failure the half-filled object is released with `made`.
HRESULT TopologyEnumerator::NameAt(LONG index, IDatasetMoniker** name) const {
  const Entry& entry = entries_[size_t(index)];
  InterfacePtr<IDatasetMoniker> made;
  HRESULT hr = made.CreateInstance(CLSID_TopologyName, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (FAILED(hr)) return hr;
  hr = GuardOutOfMemory(IID_IDatasetMonikerEnumerator, [&] {
    const HRESULT named = made->SetName(BString(entry.name));
    return FAILED(named) ? named : made->SetCategory(BString(category_));
  });
  if (FAILED(hr)) return hr;
  auto topology = InterfacePtr<ITopologyMoniker>::ConstructQuery(made);
  if (!topology) return E_FAIL;
  if (FAILED(hr = topology->SetFeatureDatasetName(featureDatasetName_.Get()))) return hr;
  auto holder = InterfacePtr<ITopologyIDHolder>::ConstructQuery(made);
  if (!holder) return E_FAIL;
  // A new TopologyName has the ID -1 until this put, and it builds its table names from the ID.
  if (FAILED(hr = holder->SetTopologyID(entry.topologyId))) return hr;
  *name = made.Detach();
  return S_OK;
}

HRESULT TopologyEnumerator::Next(IDatasetMoniker** name) {
  return NextByPosition(
      true, LONG(entries_.size()), &position_, [this](LONG index, IDatasetMoniker** out) { return NameAt(index, out); },
      name);
}

HRESULT TopologyEnumerator::Next(IDataset** dataset) {
  // The type of the out-pointer selects the names' Next. It is called directly, so it works
  // although the names interface is closed on a datasets enumerator.
  return NextOpenedDataset([this](IDatasetMoniker** name) { return Next(name); }, dataset);
}

// Only the position goes back; the entries are not read again.
HRESULT TopologyEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

// Exactly one of the two gates is open for the object's whole life, since namesFace_ is const.
bool TopologyEnumerator::InterfaceGateOpen(int gate) const noexcept {
  if (gate == kNamesGate) return namesFace_;
  if (gate == kDatasetsGate) return !namesFace_;
  return ComObjectOn::InterfaceGateOpen(gate);
}
