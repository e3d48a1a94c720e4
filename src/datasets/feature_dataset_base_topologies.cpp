// FeatureDatasetBase: the dataset's topologies. The GDB_Topologies rows of the dataset are read once
// into entries; an entry's Topology is made and opened only when asked for; new topologies are
// recorded and made in two transactions under the dataset's exclusive schema lock, their cluster
// tolerance kept within the topology engine's bounds for the dataset's XY domain; an open topology
// updates its entry through ITopologyEntryUpdate. GetTopologyNameOfTable finds the topology that owns
// a topology table.
#include <cstdint>
#include <memory>
#include <string_view>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "datasets/feature_dataset_base.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/identifier_checks.h"
#include "dictionary/qualified_name_lookups.h"
#include "dictionary/release_checks.h"
#include "dictionary/topology_properties.h"
#include "geometry/parts.h"
#include "interfaces/topology.h"
#include "interfaces/workspace_services.h"
#include "ole/error_info.h"
#include "topoengine/mbr_tolerance.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

using TP = GDB_Topologies;

// Topologies are recorded from release 1.3.-1 of the geodatabase on: *supported says whether the
// workspace's is one of those. The release check's answer.
HRESULT RecordsTopologies(IUnknown* workspace, VARIANT_BOOL* supported) {
  auto asWorkspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace);
  return IsReleaseAtLeast(asWorkspace.Get(), 1, 3, -1, supported);
}

// The values of one topology: what its entry keeps, and what a Topology is initialised with.
struct TopologySettings {
  LONG id;
  BSTR name;
  double clusterTolerance;
  LONG maxErrorCount;
  IImportedGeometry* trustedArea;
  VARIANT_BOOL nothingTrusted;
  BSTR keyword;
};

// A new Topology (made as ITopologyDefinition; answered as ITopologyDataset in *made): the failure
// of making it or E_NOINTERFACE.
HRESULT MakeTopology(ITopologyDataset** made, ITopologyDefinition** definition) {
  InterfacePtr<ITopologyDefinition> created;
  HRESULT hr = created.CreateInstance(CLSID_Topology, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = created->QueryInterface(IID_ITopologyDataset, reinterpret_cast<void**>(made)))) return hr;
  // A topology passes its AddRef and Release to its dataset once it has one, so every reference
  // taken before its initialisation is given back before it: only *made, on the topology's own
  // count, stays; it keeps the definition alive for the initialisation.
  *definition = created.Get();
  return S_OK;
}

// A new Topology of `dataset` initialised with `settings` (`newTopology`: its tables are made).
// `madeFailure` is answered when it cannot be made; the initialisation's failure as it is.
HRESULT NewInitializedTopology(IFeatureDataset* dataset, const TopologySettings& settings, VARIANT_BOOL newTopology,
                               HRESULT madeFailure, ITopologyDataset** topology) {
  InterfacePtr<ITopologyDataset> made;
  ITopologyDefinition* definition = nullptr;
  if (FAILED(MakeTopology(made.Reset(), &definition))) return madeFailure;
  const HRESULT hr =
      definition->InitTopology(dataset, settings.id, settings.name, settings.clusterTolerance, settings.maxErrorCount,
                               settings.trustedArea, settings.nothingTrusted, newTopology, settings.keyword);
  if (FAILED(hr)) return hr;
  *topology = made.Detach();
  return S_OK;
}

// The index of the first entry of topology `topologyId`, -1 when none.
LONG FindTopologyEntry(const BaseArray<TopologyEntry*>& entries, LONG topologyId) noexcept {
  for (int32_t i = 0; i < entries.count; ++i)
    if (entries[i]->topologyId == topologyId) return i;
  return -1;
}

// The query `subFields` of GDB_Topologies (`names`) where DatasetID is `datasetId` (and, unless -1,
// ID is `topologyId`), through the dataset's query definitions, evaluated with recycling into *cursor.
HRESULT QueryTopologiesOf(FeatureDatasetBase& dataset, const QualifiedStatementNames& names, const String& subFields,
                          LONG datasetId, IRowCursor** cursor, LONG topologyId = -1) {
  String where;
  where.Format(u"%s = %d", names.Column(TP::DatasetID), datasetId);
  if (topologyId != -1) {
    String byId;
    byId.Format(u" AND %s = %d", names.Column(TP::ID), topologyId);
    where += byId;
  }
  InterfacePtr<IQueryDefinition> query;
  HRESULT hr = dataset.NewQueryDefinition(query.Reset());
  if (FAILED(hr)) return hr;
  if (!query) return E_FAIL;
  if (FAILED(hr = query->SetTables(BString(names.Table()))) || FAILED(hr = query->SetSubFields(BString(subFields))) ||
      FAILED(hr = query->SetWhereClause(BString(where))))
    return hr;
  return dataset.EvaluateQueryDefinition(query.Get(), VARIANT_TRUE, cursor);
}

// The entry of one GDB_Topologies row (its ID, DatabaseName, Owner, Name and Properties at
// `positions`) appended to `dataset`, its topology not opened.
HRESULT AddEntryOfRow(FeatureDatasetBase& dataset, ISqlNameRules* rules, IStoredRow* row, const LONG (&positions)[5]) {
  String name;
  const LONG namePositions[3] = {positions[1], positions[2], positions[3]};
  HRESULT hr = QualifiedNameOfRow(rules, row, namePositions, &name);
  if (FAILED(hr)) return hr;
  Variant id, properties;
  if (FAILED(row->GetValue(positions[0], &id)) || FAILED(row->GetValue(positions[4], &properties))) return E_FAIL;
  InterfacePtr<IPolygonShape> trustedArea;
  VARIANT_BOOL nothingTrusted = VARIANT_FALSE;
  double tolerance = 0;
  LONG maxErrors = 0;
  BString keyword;
  // A blob that cannot be read damages its topology alone: its entry keeps the failure for the
  // topology's own open, and the dataset with its other members stays usable.
  const HRESULT damage =
      ReadTopologyProperties(&properties, trustedArea.Reset(), &nothingTrusted, &tolerance, &maxErrors, &keyword);
  if (damage == E_OUTOFMEMORY) return damage;
  if (FAILED(damage)) SetErrorInfo(0, nullptr);
  auto area = InterfacePtr<IImportedGeometry>::ConstructQuery(trustedArea);
  return dataset.AddTopologyEntry(nullptr, name, tolerance, StoredInteger(id), maxErrors, nothingTrusted, area.Get(),
                                  keyword, damage);
}

// The engine's minimum or maximum cluster tolerance for the XY domain of `dataset`'s spatial
// reference. The failure of reading the spatial reference, E_FAIL without one or when the engine
// answers a failure status (*tolerance unwritten then), E_NOINTERFACE when it has no XY domain.
HRESULT TopologyToleranceBound(ISpatialExtentSource* dataset, bool maximum, double* tolerance) {
  if (!tolerance) return E_POINTER;
  InterfacePtr<ISpatialReference> reference;
  HRESULT hr = dataset->SpatialReference(reference.Reset());
  if (FAILED(hr)) return hr;
  if (!reference)
    return ReportError(E_FAIL, &IID_IDatasetTopologies,
                       u"the feature dataset has no spatial reference, whose domain a topology needs");
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  if (!precision) return E_NOINTERFACE;
  GK_Mbr mbr{};
  if (FAILED(hr = precision->XYDomain(&mbr.xmin, &mbr.xmax, &mbr.ymin, &mbr.ymax))) return hr;
  double bound = 0;
  const GK_Status status = maximum ? GK_Mbr_Get_Maximum_Tolerance(&mbr, GK_OPTION_CLUSTER_TOLERANCE, &bound)
                                   : GK_Mbr_Get_Minimum_Tolerance(&mbr, GK_OPTION_CLUSTER_TOLERANCE, &bound);
  if (!(status == GK_Status{0, 0}))
    return ReportError(E_FAIL, &IID_IDatasetTopologies,
                       u"the topology engine finds no cluster tolerance for the spatial reference's domain");
  *tolerance = bound;
  return S_OK;
}

// The GDB_Topologies row of a new topology (InsertTopologyRecord): the parts of its name, the
// dataset's ID and the settings written into the Properties blob (no trusted area, nothing trusted
// FALSE). The table is opened through `workspace` by its qualified name `table`.
struct TopologyRecord {
  BSTR database;
  BSTR owner;
  BSTR table;
  LONG datasetId;
  double clusterTolerance;
  LONG maxErrorCount;
  BSTR keyword;
};

// Whether the field at `position` of `table` accepts NULL (true when that cannot be read).
bool AcceptsNull(IRowTable* table, LONG position) noexcept {
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFieldDefinition> field;
  VARIANT_BOOL nullable = VARIANT_TRUE;
  if (SUCCEEDED(table->Fields(fields.Reset())) && fields && SUCCEEDED(fields->FieldAt(position, field.Reset())) &&
      field)
    field->IsNullable(&nullable);
  return nullable != VARIANT_FALSE;
}

// Inserts `record` into the table `qualifiedTable` of `workspace`: S_OK with its new ID in *newId
// (a VARIANT, VT_I4 -1 until then); kFieldNotFound when a column is missing; the failure of
// opening, writing the blob, putting a value or inserting.
HRESULT InsertTopologyRecord(IWorkspaceTableAccess* workspace, const String& qualifiedTable,
                             const TopologyRecord& record, Variant* newId) {
  *newId = Variant(LONG(-1));
  InterfacePtr<IRowTable> table;
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = workspace->OpenTable(BString(qualifiedTable), table.Reset());
  if (FAILED(hr) || FAILED(hr = OpenBufferedInsert(table.Get(), buffer.Reset(), cursor.Reset()))) return hr;
  const BSTR columns[5] = {TP::DatabaseName, TP::Owner, TP::Name, TP::DatasetID, TP::Properties};
  LONG positions[5];
  for (int i = 0; i < 5; ++i)
    if (FAILED(table->FindField(columns[i], &positions[i])) || positions[i] < 0) return kFieldNotFound;
  InterfacePtr<IMemoryBlobStream> blob;
  if (FAILED(hr = WriteTopologyProperties(nullptr, record.clusterTolerance, record.maxErrorCount, VARIANT_FALSE,
                                          record.keyword, blob.Reset())))
    return hr;
  const LONG nameFields[3] = {positions[0], positions[1], positions[2]};
  if (FAILED(hr = FeatureDatasetBase::PutRecordNameParts(table.Get(), buffer.Get(), nameFields, record.database,
                                                         record.owner, record.table)) ||
      FAILED(hr = buffer->PutValue(positions[3], Variant(record.datasetId))) ||
      FAILED(hr = buffer->PutValue(positions[4], Variant(static_cast<IUnknown*>(blob.Get())))))
    return hr;
  return cursor->InsertRow(buffer.Get(), newId);
}

}  // namespace

HRESULT FeatureDatasetBase::PutRecordNameParts(IRowTable* table, IRowValues* buffer, const LONG (&positions)[3],
                                               BSTR database, BSTR owner, BSTR name) {
  HRESULT hr = S_OK;
  const bool writeOwner = SysStringLen(owner) != 0 || !AcceptsNull(table, positions[1]);
  if ((SysStringLen(database) != 0 && FAILED(hr = buffer->PutValue(positions[0], Variant(database)))) ||
      (writeOwner && FAILED(hr = buffer->PutValue(positions[1], Variant(owner ? owner : u"")))) ||
      FAILED(hr = buffer->PutValue(positions[2], Variant(name))))
    return hr;
  return S_OK;
}

namespace {

// A text that names no dataset part: null or empty.
bool IsAbsentPart(BSTR part) noexcept { return SysStringLen(part) == 0; }

// Whether two name parts agree: both absent, or both present and equal ignoring case.
bool PartsAgree(BSTR mine, BSTR theirs) {
  if (IsAbsentPart(mine) || IsAbsentPart(theirs)) return IsAbsentPart(mine) == IsAbsentPart(theirs);
  return TextOf(mine).CompareNoCase(TextOf(theirs).View()) == 0;
}

}  // namespace

// ---- Loading and opening ----

namespace {

// The entries of the GDB_Topologies rows of `datasetId` (only `topologyId`'s unless -1) appended to
// `dataset`: S_OK, S_FALSE (nothing read) for a release without topologies or a workspace that
// cannot open the table; else as LoadTopologies.
HRESULT AppendTopologyRows(FeatureDatasetBase& dataset, IWorkspaceTableAccess* workspace, LONG datasetId,
                           LONG topologyId) {
  VARIANT_BOOL supported = VARIANT_FALSE;
  HRESULT hr = RecordsTopologies(workspace, &supported);
  if (FAILED(hr) || supported != VARIANT_TRUE) return FAILED(hr) ? hr : S_FALSE;
  QualifiedStatementNames names;
  if (FAILED(hr = names.Open(workspace, TP::kTable))) return hr;
  InterfacePtr<IRowTable> table;
  if (FAILED(workspace->OpenTable(BString(names.Table()), table.Reset()))) {
    SetErrorInfo(0, nullptr);  // a file without the table holds no topologies: nothing to report
    return S_FALSE;
  }
  const String columns[5] = {names.Column(TP::ID), names.Column(TP::DatabaseName), names.Column(TP::Owner),
                             names.Column(TP::Name), names.Column(TP::Properties)};
  String subFields;
  subFields.Format(u"%s, %s, %s, %s, %s", columns[0], columns[1], columns[2], columns[3], columns[4]);
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = QueryTopologiesOf(dataset, names, subFields, datasetId, cursor.Reset(), topologyId))) return hr;
  LONG positions[5];
  if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK)
    if (FAILED(hr = AddEntryOfRow(dataset, names.Rules(), row.Get(), positions))) return hr;
  return S_OK;
}

}  // namespace

HRESULT FeatureDatasetBase::LoadTopologies() {
  return GuardOutOfMemory(IID_IDatasetTopologies, [&]() -> HRESULT {
    const HRESULT hr = AppendTopologyRows(*this, workspace_.Get(), datasetId_, -1);
    if (hr == S_OK) topologiesLoaded_ = true;
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT FeatureDatasetBase::LoadTopologyEntry(LONG topologyId) {
  if (!topologiesLoaded_) return LoadTopologies();
  return GuardOutOfMemory(IID_IDatasetTopologies, [&]() -> HRESULT {
    const HRESULT hr = AppendTopologyRows(*this, workspace_.Get(), datasetId_, topologyId);
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT FeatureDatasetBase::LoadTopologiesOnce() { return topologiesLoaded_ ? S_OK : LoadTopologies(); }

HRESULT FeatureDatasetBase::AddTopologyEntry(ITopologyDataset* topology, const String& name, double clusterTolerance,
                                             LONG topologyId, LONG maxErrorCount, VARIANT_BOOL nothingTrusted,
                                             IImportedGeometry* trustedArea, const OLECHAR* keyword,
                                             HRESULT damage) noexcept {
  return GuardOutOfMemory(IID_IDatasetTopologies, [&]() -> HRESULT {
    auto entry = std::make_unique<TopologyEntry>();
    BString keywordCopy(keyword);
    if (keyword && !keywordCopy) return E_OUTOFMEMORY;
    topologyNames_.Add(name);
    try {
      topologyEntries_.Add(entry.get());
    } catch (...) {
      topologyNames_.SetSize(topologyNames_.Count() - 1);  // the lists stay parallel
      throw;
    }
    TopologyEntry* kept = entry.release();
    kept->topology = InterfacePtr<ITopologyDataset>(topology).Detach();
    kept->topologyId = topologyId;
    kept->clusterTolerance = clusterTolerance;
    kept->maxErrorCount = maxErrorCount;
    kept->nothingTrusted = nothingTrusted;
    kept->trustedArea = InterfacePtr<IImportedGeometry>(trustedArea).Detach();
    kept->configurationKeyword = keywordCopy.Detach();
    kept->damage = damage;
    return S_OK;
  });
}

HRESULT FeatureDatasetBase::OpenTopologyEntry(LONG index) {
  if (index < 0 || index >= topologyEntries_.count) return E_INVALIDARG;
  TopologyEntry& entry = *topologyEntries_[index];
  if (entry.topology) return S_FALSE;
  HRESULT hr = GuardOutOfMemory(IID_IDatasetTopologies, [&]() -> HRESULT {
    if (FAILED(entry.damage)) {
      const String detail = u"the stored properties of the topology " + topologyNames_[index] + u" cannot be read";
      return ReportError(entry.damage, &IID_IDatasetTopologies, detail.c_str());
    }
    const BString name(topologyNames_[index]);
    const TopologySettings settings{entry.topologyId,   name,           entry.clusterTolerance,
                                    entry.maxErrorCount, entry.trustedArea, entry.nothingTrusted,
                                    entry.configurationKeyword};
    ITopologyDataset* topology = nullptr;
    const HRESULT made = NewInitializedTopology(this, settings, VARIANT_FALSE, E_FAIL, &topology);
    if (SUCCEEDED(made)) entry.topology = topology;
    return made;
  });
  if (FAILED(hr)) return hr;
  if (FAILED(JoinEditSession(entry.topology))) return E_FAIL;
  if (auto locks = InterfacePtr<ISchemaLockControl>::ConstructQuery(entry.topology)) {
    if (FAILED(hr = locks->ChangeSchemaLock(kSchemaLockShared))) return hr;
  }
  return S_OK;
}

HRESULT FeatureDatasetBase::CreateTopologyObject(LONG topologyId, BSTR name, double clusterTolerance,
                                                 LONG maxErrorCount, BSTR configurationKeyword,
                                                 ITopologyDataset** topology) {
  if (!topology) return E_POINTER;
  *topology = nullptr;
  if (topologyId < 1) return E_INVALIDARG;
  const TopologySettings settings{topologyId, name, clusterTolerance, maxErrorCount, nullptr, VARIANT_FALSE,
                                  configurationKeyword};
  return NewInitializedTopology(this, settings, VARIANT_TRUE, E_FAIL, topology);
}

HRESULT FeatureDatasetBase::HandOutTopologyAt(LONG index, ITopologyDataset** topology) {
  const HRESULT hr = OpenTopologyEntry(index);
  if (FAILED(hr)) return hr;
  return topologyEntries_[index]->topology->QueryInterface(IID_ITopologyDataset, reinterpret_cast<void**>(topology));
}

// ---- IDatasetTopologies ----

HRESULT FeatureDatasetBase::GetTopologyByIndex(LONG index, ITopologyDataset** topology) {
  if (!topology) return E_POINTER;
  *topology = nullptr;
  HRESULT hr = LoadTopologiesOnce();
  if (FAILED(hr)) return hr;
  LONG counted = 0;
  for (int32_t i = 0; i < topologyEntries_.count; ++i) {
    IUnknown* opened = topologyEntries_[i]->topology;
    if (opened && IsDeletedDataset(opened)) continue;
    if (counted++ == index) return HandOutTopologyAt(i, topology);
  }
  return E_INVALIDARG;
}

HRESULT FeatureDatasetBase::GetTopologyByName(BSTR name, ITopologyDataset** topology) {
  if (!topology) return E_POINTER;
  *topology = nullptr;
  const HRESULT opened = GuardOutOfMemory(IID_IDatasetTopologies, [&]() -> HRESULT {
    HRESULT hr = LoadTopologiesOnce();
    if (FAILED(hr)) return hr;
    auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace_);
    if (!naming) return E_NOINTERFACE;
    BString qualified;
    if (FAILED(hr = naming->QualifyDatasetName(name, &qualified))) return hr;
    const String wanted = TextOf(qualified);
    for (int32_t i = 0; i < topologyEntries_.count; ++i) {
      if (topologyNames_[i].CompareNoCase(wanted.View()) != 0) continue;
      if (FAILED(hr = OpenTopologyEntry(i))) return hr;
      if (!IsDeletedDataset(topologyEntries_[i]->topology)) return HandOutTopologyAt(i, topology);
    }
    return ReportError(kTopologyNotFound, &IID_IDatasetTopologies, nullptr);
  });
  return ReportUnlessReported(opened, &IID_IDatasetTopologies, u"the topology's stored rows may be missing or damaged");
}

HRESULT FeatureDatasetBase::GetTopologyByID(LONG id, ITopologyDataset** topology) {
  if (!topology) return E_POINTER;
  *topology = nullptr;
  HRESULT hr = LoadTopologiesOnce();
  if (FAILED(hr)) return hr;
  if (!InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace_)) return E_NOINTERFACE;
  const LONG index = FindTopologyEntry(topologyEntries_, id);
  if (index < 0) return ReportError(kTopologyNotFound, &IID_IDatasetTopologies, nullptr);
  if (FAILED(hr = OpenTopologyEntry(index))) return hr;
  if (IsDeletedDataset(topologyEntries_[index]->topology))
    return ReportError(kTopologyNotFound, &IID_IDatasetTopologies, nullptr);
  return HandOutTopologyAt(index, topology);
}

HRESULT FeatureDatasetBase::CountTopologies(LONG* count) {
  if (!count) return E_POINTER;
  return GuardOutOfMemory(IID_IDatasetTopologies, [&]() -> HRESULT {
    HRESULT hr = LoadTopologiesOnce();
    if (FAILED(hr)) return hr;
    if (topologyEntries_.count == 0) return HandOutValue(LONG(0), count);
    QualifiedStatementNames names;
    if (FAILED(hr = names.Open(workspace_.Get(), TP::kTable))) return hr;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = QueryTopologiesOf(*this, names, names.Column(TP::ID), datasetId_, cursor.Reset()))) return hr;
    LONG rows = 0;
    InterfacePtr<IStoredRow> row;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) ++rows;
    if (FAILED(hr)) return hr;
    return HandOutValue(rows, count);
  });
}

// ---- Creating a topology ----

bool FeatureDatasetBase::NamePartsMatchDataset(BSTR database, BSTR owner) {
  // A dataset named bare (as it was opened) takes the parts the workspace qualifies it with, as the
  // new member's name did; a dataset named with its parts keeps them. The workspace's own
  // qualification, not a provider's form for recording new classes (which may drop the parts).
  BString qualified;
  QualifiedNameParts mine;
  if (FAILED(QualifiedNameParts::Split(workspace_.Get(), BString(name_), &mine))) return false;
  if (mine.TablePartAlone() && (FAILED(FeatureDatasetBase::QualifyNewClassName(BString(name_), &qualified)) ||
                                FAILED(QualifiedNameParts::Split(workspace_.Get(), qualified, &mine))))
    return false;
  return PartsAgree(mine.database, database) && PartsAgree(mine.owner, owner);
}

namespace {

// What CreateTopologyInDataset works with once its checks have passed.
struct NewTopologyRequest {
  BSTR callerName;        // the name as given
  const String& qualified;  // as the workspace qualifies it
  const String& topologiesTable;
  const QualifiedNameParts& parts;
  double clusterTolerance;  // within the engine's bounds
  LONG maxErrorCount;
  BSTR keyword;
};

// Steps of the creation that run under the dataset's exclusive schema lock: the GDB_Topologies row
// in one transaction, the Topology in a second (its failure removes the row again), the new entry
// and the workspace's notice. *topology is the new topology on success.
HRESULT CreateUnderExclusiveLock(FeatureDatasetBase& dataset, IWorkspaceTableAccess* workspace, LONG datasetId,
                                 const NewTopologyRequest& request, ITopologyDataset** topology) {
  bool started = false;
  HRESULT hr = dataset.BeginDatasetTransaction(&started);
  if (FAILED(hr)) return hr;
  Variant stored, newId;
  const TopologyRecord record{request.parts.database, request.parts.owner,    request.parts.table, datasetId,
                              request.clusterTolerance, request.maxErrorCount, request.keyword};
  if (FAILED(hr = InsertTopologyRecord(workspace, request.topologiesTable, record, &stored)) ||
      FAILED(hr = VariantChangeType(&newId, &stored, 0, VT_I4))) {
    dataset.AbortDatasetTransaction(started);
    return hr;
  }
  if (FAILED(hr = dataset.CommitDatasetTransaction(started))) return hr;

  if (FAILED(hr = dataset.BeginDatasetTransaction(&started))) return hr;
  InterfacePtr<ITopologyDataset> made;
  hr = dataset.CreateTopologyObject(newId.lVal, BString(request.qualified), request.clusterTolerance,
                                    request.maxErrorCount, request.keyword, made.Reset());
  if (FAILED(hr)) {
    dataset.AbortDatasetTransaction(started);
    if (auto removal = InterfacePtr<IWorkspaceDatasetRemoval>::ConstructQuery(workspace))
      removal->DeleteDataset(request.callerName, kDatasetTypeTopology);
    return hr;
  }
  if (FAILED(hr = dataset.CommitDatasetTransaction(started))) return hr;

  // The topology workspace extension is not looked up: nothing here uses it.
  if (!InterfacePtr<IWorkspaceExtensionsHost>::ConstructQuery(workspace))
    return ReportError(kTopologyExtensionNotFound, &IID_IDatasetTopologies, nullptr);
  if (FAILED(hr = dataset.AddTopologyEntry(made.Get(), request.qualified, request.clusterTolerance, newId.lVal,
                                           request.maxErrorCount, VARIANT_FALSE, nullptr, request.keyword)))
    return hr;
  if (auto sink = InterfacePtr<IWorkspaceNewDatasetSink>::ConstructQuery(workspace)) {
    auto created = InterfacePtr<IDataset>::ConstructQuery(made);
    if (!created) return E_NOINTERFACE;
    if (FAILED(hr = sink->NotifyDatasetCreated(created.Get()))) return hr;
  }
  *topology = made.Detach();
  return S_OK;
}

}  // namespace

HRESULT FeatureDatasetBase::CreateTopologyInDataset(BSTR name, double clusterTolerance, LONG maxErrorCount,
                                                    BSTR configurationKeyword, ITopologyDataset** topology) {
  if (!topology) return E_POINTER;
  *topology = nullptr;
  return GuardOutOfMemory(IID_IDatasetTopologies, [&]() -> HRESULT {
    VARIANT_BOOL supported = VARIANT_FALSE;
    HRESULT hr = RecordsTopologies(workspace_.Get(), &supported);
    if (FAILED(hr)) return hr;
    if (supported != VARIANT_TRUE) return ReportError(kTopologiesNotSupported, &IID_IDatasetTopologies, nullptr);

    BString mismatching;
    LONG mismatches = 0;
    if (FAILED(CheckMemberSpatialReferences(&mismatching, &mismatches)) || mismatches != 0)
      return ReportError(kSpatialReferencesMismatch, &IID_IFeatureDataset, mismatching);

    auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
    QualifiedStatementNames names;
    if (!workspace) return E_NOINTERFACE;
    if (FAILED(hr = names.Open(workspace_.Get(), TP::kTable))) return hr;
    if (FAILED(hr = CheckOwnedByConnectedUser(name_, IID_IDatasetTopologies))) return hr;

    BString qualifiedName;
    QualifiedNameParts parts;
    if (FAILED(hr = names.Naming()->QualifyDatasetName(name, &qualifiedName)) ||
        FAILED(hr = names.Split(qualifiedName, &parts)))
      return hr;
    if (!NamePartsMatchDataset(parts.database, parts.owner))
      return ReportError(kInvalidTopologyName, &IID_IDatasetTopologies, nullptr);

    BString stored;
    hr = GetStoredQualifiedName(workspace_.Get(), TP::kTable, name, &stored);
    if (FAILED(hr)) return ReportError(hr, &IID_IDatasetTopologies, nullptr);
    if (hr == S_OK) return ReportError(kTopologyAlreadyExists, &IID_IDatasetTopologies, nullptr);

    double minimum = 0, maximum = 0;
    if (FAILED(hr = GetMinimumClusterTolerance(&minimum)) || FAILED(hr = GetMaximumClusterTolerance(&maximum)))
      return hr;
    double bounded = clusterTolerance >= minimum ? clusterTolerance : minimum;  // NaN becomes the minimum
    if (bounded > maximum) bounded = maximum;

    const DatasetSchemaLock own = OwnSchemaLock();
    const HRESULT raised = RaiseSchemaLock(own, RaiseFailure::kStops);  // kept as its caller made it
    if (FAILED(raised)) return raised;
    const String qualified = TextOf(qualifiedName);
    const NewTopologyRequest request{name,   qualified,     names.Table(),       parts,
                                     bounded, maxErrorCount, configurationKeyword};
    InterfacePtr<ITopologyDataset> made;
    hr = CreateUnderExclusiveLock(*this, workspace_.Get(), datasetId_, request, made.Reset());
    const HRESULT shared = raised == S_OK ? own.Change(kSchemaLockShared) : S_OK;
    if (FAILED(hr)) return hr;
    if (FAILED(shared)) return shared;
    *topology = made.Detach();
    return S_OK;
  });
}

// ---- Tolerance bounds ----

HRESULT FeatureDatasetBase::GetMinimumClusterTolerance(double* tolerance) {
  return TopologyToleranceBound(this, false, tolerance);
}

HRESULT FeatureDatasetBase::GetMinimumClusterToleranceAgain(double* tolerance) {
  return GetMinimumClusterTolerance(tolerance);
}

HRESULT FeatureDatasetBase::GetMaximumClusterTolerance(double* tolerance) {
  return TopologyToleranceBound(this, true, tolerance);
}

// ---- ITopologyEntryUpdate ----

namespace {

// `change` applied to the entry of `topologyId`; kInvalidTopologyId (reported) when none has it.
template <class Change>
HRESULT UpdateTopologyEntry(const BaseArray<TopologyEntry*>& entries, LONG topologyId, Change change) {
  const LONG index = FindTopologyEntry(entries, topologyId);
  if (index < 0) return ReportError(kInvalidTopologyId, &IID_ITopologyEntryUpdate, nullptr);
  change(*entries[index]);
  return S_OK;
}

}  // namespace

HRESULT FeatureDatasetBase::SetTopologyEntryTolerance(LONG topologyId, double tolerance) {
  return UpdateTopologyEntry(topologyEntries_, topologyId,
                             [&](TopologyEntry& entry) { entry.clusterTolerance = tolerance; });
}

HRESULT FeatureDatasetBase::SetTopologyEntryMaxErrors(LONG topologyId, LONG maxErrors) {
  return UpdateTopologyEntry(topologyEntries_, topologyId,
                             [&](TopologyEntry& entry) { entry.maxErrorCount = maxErrors; });
}

HRESULT FeatureDatasetBase::SetTopologyEntryTrustedArea(LONG topologyId, IImportedGeometry* trustedArea) {
  return UpdateTopologyEntry(topologyEntries_, topologyId, [&](TopologyEntry& entry) {
    if (trustedArea) trustedArea->AddRef();
    if (entry.trustedArea) entry.trustedArea->Release();
    entry.trustedArea = trustedArea;
  });
}

HRESULT FeatureDatasetBase::RenameTopologyEntry(BSTR oldName, BSTR newName) {
  return GuardOutOfMemory(IID_ITopologyEntryUpdate, [&]() -> HRESULT {
    const String old = TextOf(oldName);
    for (LONG i = topologyNames_.Count() - 1; i >= 0; --i) {
      if (topologyNames_[i].CompareNoCase(old.View()) != 0) continue;
      topologyNames_.SetAt(i, TextOf(newName));
      return S_OK;
    }
    return S_FALSE;
  });
}

// ---- The topology of a topology table ----

namespace {

// The topology ID in the table part "T_<ID>_<suffix>": the decimal digits between the first and the
// last underscore, only digits and at most the largest 32-bit ID; 0 for anything else.
LONG TopologyIdOfTablePart(std::u16string_view table) noexcept {
  const size_t first = table.find(u'_'), last = table.rfind(u'_');
  if (first == std::u16string_view::npos || last == first) return 0;
  const std::u16string_view digits = table.substr(first + 1, last - first - 1);
  if (digits.empty()) return 0;
  int64_t id = 0;
  for (const char16_t unit : digits) {
    if (unit < u'0' || unit > u'9') return 0;
    id = id * 10 + (unit - u'0');
    if (id > INT32_MAX) return 0;
  }
  return static_cast<LONG>(id);
}

}  // namespace

HRESULT GetTopologyNameOfTable(IWorkspace* workspace, BSTR tableName, BSTR* topologyName) {
  if (!topologyName) return E_POINTER;
  *topologyName = nullptr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    QualifiedStatementNames names;
    QualifiedNameParts parts;
    HRESULT hr = names.Open(workspace, TP::kTable);
    if (FAILED(hr) || FAILED(hr = names.Split(tableName, &parts))) return hr;
    const LONG id = TopologyIdOfTablePart(TextOf(parts.table).View());
    if (id < 1) return E_FAIL;
    hr = GetQualifiedNameByID(workspace, TP::kTable, id, topologyName);
    return hr == S_FALSE ? E_FAIL : hr;
  });
}
