/*
 * Writes and deletes the GDB_ReplicaDatasets rows of a replica. For a name mapping,
 * GetInputOutputNames flattens the tree into paired input and output names; WriteMappingRecords
 * then opens each input, has a record filled and inserts it. The parent filler reads the ID from
 * the opened dataset, whereas the child filler resolves the output name in the child workspace;
 * both split the input's name by the parent's rules. ReplicaDataset objects skip the fillers,
 * their values being copied straight into records.
 */
#include "editing/replica_dataset_records.h"
#include "ole/bstr.h"

#include "dictionary/feature_dataset_records.h"
#include "dictionary/topology_records.h"
#include "editing/replica_table_insert.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/network.h"
#include "interfaces/relationships.h"
#include "logicalnet/logical_network.h"
#include "workspace/system_table_schema.h"

namespace replica_dataset_records {

using ReplicaDatasets = GDB_ReplicaDatasets;

// The written columns, in schema order; ID is never written.
constexpr BSTR kWrittenColumns[] = {ReplicaDatasets::ReplicaID, ReplicaDatasets::DatasetType,
                                    ReplicaDatasets::DatasetID, ReplicaDatasets::ParentOwner,
                                    ReplicaDatasets::ParentDB};

// Chooses the record field by comparing column names. ParentDB has no test of its own and is the
// fallback, so a column added to kWrittenColumns needs a test above the last return or it would
// receive the parent database.
Variant ColumnValue(BSTR column, const ReplicaDatasetRecord& record) {
  const std::u16string_view name(column, SysStringLen(column));
  if (name == ReplicaDatasets::ReplicaID.View()) return Variant(int32_t(record.replicaId));
  if (name == ReplicaDatasets::DatasetType.View()) return Variant(int32_t(record.datasetType));
  if (name == ReplicaDatasets::DatasetID.View()) return Variant(int32_t(record.datasetId));
  if (name == ReplicaDatasets::ParentOwner.View()) return Variant::FromBSTR(record.parentOwner);
  return Variant::FromBSTR(record.parentDb);
}

// The object-class ID of an object class (a table or a feature class).
HRESULT ObjectClassIdOf(IUnknown* objectClass, LONG* id) {
  // An object lacking the interface gives E_FAIL, while a failure of the ID call itself is passed
  // on unchanged. RelationshipClassIdOf and the last step of NetworkIdOf behave the same way.
  auto schema = InterfacePtr<IObjectClassSchema>::ConstructQuery(objectClass);
  return schema ? schema->ObjectClassID(id) : E_FAIL;
}

HRESULT RelationshipClassIdOf(IUnknown* relationshipClass, LONG* id) {
  auto access = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(relationshipClass);
  return access ? access->RelClassID(id) : E_FAIL;
}

// The ID of a geometric network's logical network: E_FAIL when the network, its logical network or
// that network's identity is missing.
HRESULT NetworkIdOf(IUnknown* network, LONG* id) {
  auto access = InterfacePtr<IGeometricNetworkAccess>::ConstructQuery(network);
  InterfacePtr<IUnknown> logical;
  // The failure code of GetLogicalNetwork is replaced by E_FAIL, so callers cannot tell it from a
  // network that has no logical network.
  if (!access || FAILED(access->GetLogicalNetwork(logical.Reset())) || !logical) return E_FAIL;
  auto identity = InterfacePtr<ILogicalNetworkIdentity>::ConstructQuery(logical);
  return identity ? identity->ID(id) : E_FAIL;
}

// The ID a finder by name answers; -1 when it finds nothing (S_FALSE).
template <class Find>
HRESULT FoundIdOrNone(Find find, LONG* id) {
  *id = -1;
  // The finder writes into a local, and its value is taken over only on S_OK. With S_FALSE the
  // caller gets -1 and S_OK, whatever the finder left behind; with a failure it gets -1 and the
  // failure code.
  LONG found = -1;
  const HRESULT hr = find(&found);
  if (hr == S_OK) *id = found;
  return FAILED(hr) ? hr : S_OK;
}

HRESULT TopologyIdByName(IWorkspace* workspace, BSTR name, LONG* id) {
  // FindTopologyID also reports a dataset ID, which is not needed here and is dropped.
  LONG datasetId = -1;
  return FoundIdOrNone([&](LONG* found) { return FindTopologyID(workspace, name, found, &datasetId); }, id);
}

// The parts of `name` as `workspace`'s name rules split it.
HRESULT SplitName(IWorkspace* workspace, BSTR name, BString& database, BString& owner, BString& table) {
  // The parts depend on the workspace whose rules are used, so a name must be split by the
  // workspace it belongs to. ChildNetworkId therefore splits the parent's name and the output name
  // by different rules.
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  if (!rules) return E_NOINTERFACE;
  return rules->SplitQualifiedName(name, &database, &owner, &table);
}

// Type, name parts and name of the input dataset, split by `workspace`'s rules.
HRESULT FillNameParts(IDataset* dataset, IWorkspace* workspace, ReplicaDatasetRecord* record) {
  // Fills ParentDB, ParentOwner and Name of the record; type and IDs are left to the caller.
  BString name;
  const HRESULT hr = dataset->Name(&name);
  return FAILED(hr) ? hr : SplitName(workspace, name, record->parentDb, record->parentOwner, record->name);
}

// The child network of `network` (in the parent) named `outputName` in the child: found in the
// child feature dataset that bears the parent feature dataset's table name under the output name's
// database and owner.
HRESULT ChildNetworkId(IUnknown* network, BSTR outputName, IWorkspace* parentWorkspace, IWorkspace* childWorkspace,
                       LONG* id) {
  // Goes from the parent network to its feature dataset, builds the name of the matching child
  // feature dataset, opens that and asks it for the network. The input must therefore be the
  // opened parent network, as the output name alone does not tell which feature dataset holds the
  // copy.
  auto access = InterfacePtr<IGeometricNetworkAccess>::ConstructQuery(network);
  InterfacePtr<IFeatureDataset> parentDataset;
  if (!access || FAILED(access->GetOwnerFeatureDataset(parentDataset.Reset())) || !parentDataset) return E_FAIL;
  auto parentNamed = InterfacePtr<IDataset>::ConstructQuery(parentDataset);
  auto childRules = InterfacePtr<ISqlNameRules>::ConstructQuery(childWorkspace);
  auto childAccess = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(childWorkspace);
  if (!parentNamed) return E_FAIL;
  if (!childRules || !childAccess) return E_NOINTERFACE;
  BString parentName, parentDb, parentOwner, parentTable, database, owner, table, childName;
  InterfacePtr<IFeatureDataset> childDataset;
  HRESULT hr;
  // If the parent feature dataset splits into P, A, Water and the output name into C, B, Net, the
  // child feature dataset is the name built from C, B, Water. Each call needs the results of those
  // before it, and the first failure ends the chain.
  if (FAILED(hr = parentNamed->Name(&parentName)) ||
      FAILED(hr = SplitName(parentWorkspace, parentName, parentDb, parentOwner, parentTable)) ||
      FAILED(hr = childRules->SplitQualifiedName(outputName, &database, &owner, &table)) ||
      FAILED(hr = childRules->BuildQualifiedName(database, owner, parentTable, &childName)) ||
      FAILED(hr = childAccess->OpenFeatureDataset(childName, childDataset.Reset())))
    return hr;
  auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(childDataset);
  InterfacePtr<IGeometricNetworkAccess> childNetwork;
  // The network is asked for by its full output name, not by the table part. A failed lookup and a
  // null answer both become E_FAIL.
  if (!networks || FAILED(networks->NetworkByName(outputName, childNetwork.Reset())) || !childNetwork) return E_FAIL;
  return NetworkIdOf(childNetwork.Get(), id);
}

// The ID of the output dataset `outputName` of type `type` in the child workspace.
HRESULT ChildDatasetId(IUnknown* input, LONG type, BSTR outputName, IWorkspace* parentWorkspace,
                       IWorkspace* childWorkspace, LONG* id) {
  *id = -1;
  // Obtained ahead of the switch, so a child workspace without this interface gives E_NOINTERFACE
  // even for the types that do not use it.
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(childWorkspace);
  if (!access) return E_NOINTERFACE;
  HRESULT hr;
  // Feature datasets and topologies are looked up by name, and a missing one leaves -1 with S_OK.
  // Classes, tables and relationship classes are opened to read their ID, so there a missing
  // output is a failure that stops the writing of rows.
  switch (type) {
    case kDatasetTypeFeatureDataset:
      return FoundIdOrNone([&](LONG* found) { return FindFeatureDatasetID(childWorkspace, outputName, found); }, id);
    case kDatasetTypeFeatureClass: {
      InterfacePtr<IGeometryClass> featureClass;
      if (FAILED(hr = access->OpenFeatureClass(outputName, featureClass.Reset()))) return hr;
      return ObjectClassIdOf(featureClass.Get(), id);
    }
    case kDatasetTypeTable: {
      InterfacePtr<IRowTable> table;
      if (FAILED(hr = access->OpenTable(outputName, table.Reset()))) return hr;
      return ObjectClassIdOf(table.Get(), id);
    }
    case kDatasetTypeRelationshipClass: {
      InterfacePtr<IUnknown> relationshipClass;
      if (FAILED(hr = access->OpenRelationshipClass(outputName, relationshipClass.Reset()))) return hr;
      return RelationshipClassIdOf(relationshipClass.Get(), id);
    }
    case kDatasetTypeGeometricNetwork:
      return ChildNetworkId(input, outputName, parentWorkspace, childWorkspace, id);
    case kDatasetTypeTopology:
      return TopologyIdByName(childWorkspace, outputName, id);
    default:
      return S_OK;
  }
}

// Inserts `record` through `insert`: S_OK or the first failure of putting or inserting.
HRESULT InsertRecord(ReplicaTableInsert& insert, const ReplicaDatasetRecord& record) {
  // The values are supplied by a callback that maps a column name to its field, so ColumnValue
  // alone decides what goes into which column.
  const HRESULT hr = insert.Put(kWrittenColumns, [&](BSTR column) { return ColumnValue(column, record); });
  return FAILED(hr) ? hr : insert.Insert(nullptr);
}

// The rows of a name mapping's datasets in `workspace`, each record filled by `fill(dataset, output
// name, record)` from the input dataset opened from its name (GetInputOutputNames keeps only name
// objects, so an input without INameMoniker adds no row).
template <class Fill>
HRESULT WriteMappingRecords(IWorkspace* workspace, IEnumNameMapping* mappings, LONG replicaId, Fill fill) {
  // The whole mapping is flattened before the table is opened, so a null mapping is answered
  // without touching the database.
  GDBReplicationUtil::InputOutputNames names;
  HRESULT hr = GDBReplicationUtil::GetInputOutputNames(mappings, names);
  if (FAILED(hr)) return hr;
  ReplicaTableInsert insert;
  if (FAILED(hr = insert.Open(workspace, GDB_ReplicaDatasets::kTable))) return hr;
  for (int32_t i = 0; i < names.inputs.count; ++i) {
    InterfacePtr<IUnknown> dataset;
    // A fresh record per dataset starts from the defaults, so no type, ID or name part of the
    // previous row can carry over.
    ReplicaDatasetRecord record;
    record.replicaId = replicaId;
    // The filler needs the opened input, and the row needs the filled record, hence this order.
    // Output i belongs to input i.
    if (FAILED(hr = names.inputs[i]->Open(dataset.Reset())) ||
        FAILED(hr = fill(dataset.Get(), BString(names.outputs[LONG(i)]), &record)) ||
        FAILED(hr = InsertRecord(insert, record)))
      return hr;
  }
  return S_OK;
}

}  // namespace replica_dataset_records

namespace GDBReplicationUtil {

LONG GetInputOutputNames(IEnumNameMapping* mappings, InputOutputNames& names) {
  if (!mappings) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    mappings->Reset();
    InterfacePtr<INameMapping> mapping;
    while (mappings->Next(mapping.Reset()) == S_OK && mapping) {
      // Recursion appends the children to the same `names`. A mapping M with children a and b
      // yields a, b, M.
      InterfacePtr<IEnumNameMapping> children;
      // The members' names come before their owner's.
      if (SUCCEEDED(mapping->GetChildMappings(children.Reset())) && children) {
        const HRESULT childHr = GetInputOutputNames(children.Get(), names);
        // Other failures of the child walk are passed over: the names it had appended stay, and
        // the owner is still handled.
        if (childHr == E_OUTOFMEMORY) return childHr;
      }
      InterfacePtr<IUnknown> source;
      BString target;
      // Both tests that skip a mapping stand before either Add, so a skipped one leaves no entry
      // in either list and the indexes stay paired. Its children, added earlier, are kept.
      if (FAILED(mapping->GetSourceName(source.Reset()))) continue;
      auto name = InterfacePtr<INameMoniker>::ConstructQuery(source);
      if (!name) continue;
      mapping->GetTargetName(&target);
      try {
        // The reference is still held by `name` during Add, so a throw releases it. After Detach
        // it belongs to the array, and the destructor of InputOutputNames releases it.
        names.inputs.Add(name.Get());
      } catch (char*) {  // the array's storage is exhausted
        return E_OUTOFMEMORY;
      }
      name.Detach();  // the array holds the reference
      names.outputs.Add(String(target));
    }
    return S_OK;
  });
}

// The output name is ignored here, because a row in the parent describes the input dataset itself.
LONG WriteParentReplicaDatasetRecords(IWorkspace* parentWorkspace, IEnumNameMapping* mappings, LONG replicaId) {
  return AnswerOutOfMemory([&] {
    return replica_dataset_records::WriteMappingRecords(
        parentWorkspace, mappings, replicaId, [&](IUnknown* dataset, BSTR, ReplicaDatasetRecord* record) {
          return FillParentReplicaDatasetRecord(dataset, parentWorkspace, record);
        });
  });
}

// Rows go into the child workspace and carry IDs valid there, while the parent workspace is needed
// to split the input's name and to locate networks.
LONG WriteChildReplicaDatasetRecords(IWorkspace* childWorkspace, IEnumNameMapping* mappings, LONG replicaId,
                                     IWorkspace* parentWorkspace) {
  return AnswerOutOfMemory([&] {
    return replica_dataset_records::WriteMappingRecords(
        childWorkspace, mappings, replicaId, [&](IUnknown* dataset, BSTR output, ReplicaDatasetRecord* record) {
          return FillChildReplicaDatasetRecord(dataset, output, parentWorkspace, childWorkspace, record);
        });
  });
}

LONG WriteReplicaDatasetsRecords(IWorkspace* workspace, IEnumReplicaDataset* datasets) {
  if (!datasets) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    ReplicaTableInsert insert;
    HRESULT hr = insert.Open(workspace, GDB_ReplicaDatasets::kTable);
    if (FAILED(hr) || FAILED(hr = datasets->Reset())) return hr;
    InterfacePtr<IReplicaDataset> dataset;
    while (datasets->Next(dataset.Reset()) == S_OK && dataset) {
      // Takes five of the six values; the name is not fetched as it has no column. The replica ID
      // comes from each dataset, unlike in the mapping writers, so one call can write rows for
      // several replicas.
      ReplicaDatasetRecord record;
      if (FAILED(hr = dataset->GetDatasetType(&record.datasetType)) ||
          FAILED(hr = dataset->GetDatasetID(&record.datasetId)) ||
          FAILED(hr = dataset->GetParentOwner(&record.parentOwner)) ||
          FAILED(hr = dataset->GetParentDB(&record.parentDb)) ||
          FAILED(hr = dataset->GetReplicaID(&record.replicaId)) ||
          FAILED(hr = replica_dataset_records::InsertRecord(insert, record)))
        return hr;
    }
    return S_OK;
  });
}

LONG DeleteReplicaDatasetsRecords(IWorkspace* workspace, LONG replicaId) {
  // Also catches -1, the value a replica ID has in a new ReplicaDataset or record before it is
  // set.
  if (replicaId < 0) return E_UNEXPECTED;
  // The callback builds the statement from the qualified table and column names it is given; for
  // replica 12 the condition is ReplicaID = 12, whatever the dataset type.
  return ExecuteOnSystemTable(workspace, GDB_ReplicaDatasets::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"DELETE FROM %s WHERE %s = %d", names.Table(), names.Column(GDB_ReplicaDatasets::ReplicaID),
                     replicaId);
    return statement;
  });
}

HRESULT ReadDatasetTypeAndID(IUnknown* dataset, IWorkspace* workspace, ReplicaDatasetRecord* record) {
  auto named = InterfacePtr<IDataset>::ConstructQuery(dataset);
  if (!named) return E_FAIL;
  HRESULT hr = named->Type(&record->datasetType);
  if (FAILED(hr)) return hr;
  // Set ahead of the switch, so a reused record does not keep an earlier ID when the type is not
  // listed or a needed interface is missing.
  record->datasetId = -1;
  switch (record->datasetType) {
    // Here the ID is read from the opened feature dataset, whereas ChildDatasetId has just a name
    // and must search for it.
    case kDatasetTypeFeatureDataset: {
      auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(dataset);
      return deletable ? deletable->DatasetID(&record->datasetId) : E_FAIL;
    }
    case kDatasetTypeFeatureClass:
    case kDatasetTypeTable:
      return replica_dataset_records::ObjectClassIdOf(dataset, &record->datasetId);
    case kDatasetTypeGeometricNetwork:
      return replica_dataset_records::NetworkIdOf(dataset, &record->datasetId);
    // The one case that uses `workspace`: the topology is searched for there by name, and one that
    // is not found gives S_OK with -1.
    case kDatasetTypeTopology: {
      BString name;
      if (FAILED(hr = named->Name(&name))) return hr;
      return AnswerOutOfMemory(
          [&] { return replica_dataset_records::TopologyIdByName(workspace, name, &record->datasetId); });
    }
    case kDatasetTypeRelationshipClass:
      return replica_dataset_records::RelationshipClassIdOf(dataset, &record->datasetId);
    default:
      return S_OK;  // a type outside the table keeps -1
  }
}

HRESULT FillParentReplicaDatasetRecord(IUnknown* dataset, IWorkspace* workspace, ReplicaDatasetRecord* record) {
  auto named = InterfacePtr<IDataset>::ConstructQuery(dataset);
  if (!named) return E_FAIL;
  // Name parts are stored first, so they are already in the record when reading the type or ID
  // fails; a caller should use the record only on success.
  const HRESULT hr = replica_dataset_records::FillNameParts(named.Get(), workspace, record);
  return FAILED(hr) ? hr : ReadDatasetTypeAndID(dataset, workspace, record);
}

HRESULT FillChildReplicaDatasetRecord(IUnknown* dataset, BSTR outputName, IWorkspace* parentWorkspace,
                                      IWorkspace* childWorkspace, ReplicaDatasetRecord* record) {
  auto named = InterfacePtr<IDataset>::ConstructQuery(dataset);
  if (!named) return E_FAIL;
  HRESULT hr;
  // Name parts and type come from the input, but the ID comes from the output. The type must be
  // read before ChildDatasetId, which uses it to decide how the output name is resolved.
  if (FAILED(hr = replica_dataset_records::FillNameParts(named.Get(), parentWorkspace, record)) ||
      FAILED(hr = named->Type(&record->datasetType)))
    return hr;
  return AnswerOutOfMemory([&] {
    return replica_dataset_records::ChildDatasetId(dataset, record->datasetType, outputName, parentWorkspace,
                                                   childWorkspace, &record->datasetId);
  });
}

}  // namespace GDBReplicationUtil
