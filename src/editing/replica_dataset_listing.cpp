/*
 * Lists a replica's datasets by joining GDB_ReplicaDatasets with the system table of one kind of
 * dataset. ReplicaDatasetJoin builds and evaluates the query in Open, then NextKept steps through
 * the rows and drops those of another kind. ListDatasets turns the kept rows into ReplicaDataset
 * objects, while MapParentNames matches them against the caller's names and fills two maps. The
 * functions in GDBReplicationUtil choose the kind and, for the maps, run two passes. Open must
 * succeed before a row is fetched or read.
 */
#include "editing/replica_dataset_listing.h"

#include <vector>

#include "dictionary/dictionary_frame.h"
#include "editing/replica_dataset.h"
#include "system/text.h"
#include "wendle/hand_out.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace replica_dataset_listing {

using ReplicaDatasets = GDB_ReplicaDatasets;

// The roles of the joined columns, in the order the sub-fields list them.
enum Role {
  // These values index both the column list in Open and `positions_`, so a new role needs its
  // column at the same place in that list, and kRoleCount has to stay last.
  kRdId,
  kParentDb,
  kParentOwner,
  kDatasetType,
  kReplicaId,
  kDatasetId,
  kName,
  kOwner,
  kDatabase,
  kIsAttributed,
  kCardinality,
  kRoleCount
};

// The kinds of dataset a join keeps.
enum class Kind { kObjectClasses, kRelationshipClasses, kTopologies };

// Topologies are the default here, whereas relationship classes are the default in Kept. A new
// kind needs its own case in both switches, or it would join one table and filter for another.
BSTR ClassTableOf(Kind kind) {
  switch (kind) {
    case Kind::kObjectClasses:
      return GDB_ObjectClasses::kTable;
    case Kind::kRelationshipClasses:
      return GDB_RelClasses::kTable;
    default:
      return GDB_Topologies::kTable;
  }
}

// A true VARIANT_BOOL is -1, so a stored flag comes out as -1 or 0; callers must compare it with
// 0, not with 1.
LONG StoredNumber(const VARIANT& value) { return value.vt == VT_BOOL ? LONG(value.boolVal) : StoredInteger(value); }

// GDB_ReplicaDatasets joined with the class table of one kind for one replica, evaluated: the rows
// and the positions of the columns read.
class ReplicaDatasetJoin {
 public:
  // `withDatasetId`: the listing's sub-fields (RD.DatasetID read); the by-names sub-fields leave it out.
  HRESULT Open(IWorkspace* workspace, Kind kind, bool withDatasetId, LONG replicaId) {
    // Remembered because Kept chooses its row test by the kind the query was built for.
    kind_ = kind;
    HRESULT hr;
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
    if (FAILED(hr = replicaDatasets_.Open(workspace, ReplicaDatasets::kTable)) ||
        FAILED(hr = classTable_.Open(workspace, ClassTableOf(kind))))
      return hr;
    if (!access) return E_NOINTERFACE;
    // Entries follow the order of Role. ID, Name, Owner and DatabaseName are taken from the
    // GDB_ObjectClasses constants for each kind, so the relationship class and topology tables
    // have to use the same column names.
    const String columns[kRoleCount] = {
        replicaDatasets_.Column(ReplicaDatasets::ID),          replicaDatasets_.Column(ReplicaDatasets::ParentDB),
        replicaDatasets_.Column(ReplicaDatasets::ParentOwner), replicaDatasets_.Column(ReplicaDatasets::DatasetType),
        replicaDatasets_.Column(ReplicaDatasets::ReplicaID),   replicaDatasets_.Column(ReplicaDatasets::DatasetID),
        classTable_.Column(GDB_ObjectClasses::Name),           classTable_.Column(GDB_ObjectClasses::Owner),
        classTable_.Column(GDB_ObjectClasses::DatabaseName),   classTable_.Column(GDB_RelClasses::IsAttributed),
        classTable_.Column(GDB_RelClasses::Cardinality)};
    String subFields;
    std::vector<Role> read;
    for (int role = 0; role < kRoleCount; ++role) {
      // IsAttributed and Cardinality are asked for only when the class table is that of
      // relationship classes. A listing of object classes thus reads 9 of the 11 roles, and the
      // by-names pass over them reads 8.
      if ((role == kDatasetId && !withDatasetId) ||
          ((role == kIsAttributed || role == kCardinality) && kind != Kind::kRelationshipClasses))
        continue;
      subFields += (read.empty() ? u"" : u", ") + columns[role];
      read.push_back(Role(role));
    }
    // For replica 12 the clause reads: class ID = DatasetID AND ReplicaID = 12. The dataset type
    // is not part of it, so a topology row with DatasetID 7 also joins object class 7 if there is
    // one; Kept removes such pairs afterwards.
    String tables, where;
    tables.Format(u"%s,%s", classTable_.Table(), replicaDatasets_.Table());
    where.Format(u"%s = %s AND %s = %d", classTable_.Column(GDB_ObjectClasses::ID), columns[kDatasetId],
                 columns[kReplicaId], replicaId);
    InterfacePtr<IQueryDefinition> query;
    if (FAILED(hr = access->CreateQueryDefinition(query.Reset())) || FAILED(hr = query->SetTables(BString(tables))) ||
        FAILED(hr = query->SetSubFields(BString(subFields))) || FAILED(hr = query->SetWhereClause(BString(where))) ||
        FAILED(hr = query->Evaluate(cursor_.Reset())))
      return hr;
    // Positions are looked up by column in the evaluated cursor. A role left out of the sub-fields
    // keeps position 0, which is a valid-looking index, so Value must not be asked for it.
    for (Role role : read)
      if (FAILED(hr = FindColumn(cursor_.Get(), columns[role], &positions_[role]))) return hr;
    return S_OK;
  }

  // The next row whose kind this join keeps: S_OK; S_FALSE at the end; the next-row call's failure.
  HRESULT NextKept(InterfacePtr<IStoredRow>* row) {
    HRESULT hr;
    // A fetch that answers S_OK without a row also ends the walk, and is reported as S_FALSE like
    // the ordinary end.
    while ((hr = cursor_->NextRow(row->Reset())) == S_OK && *row)
      if (Kept(row->Get())) return S_OK;
    return FAILED(hr) ? hr : S_FALSE;
  }

  // The value of `role` in `row` (VT_EMPTY when it cannot be read).
  Variant Value(IStoredRow* row, Role role) const {
    Variant value;
    row->GetValue(positions_[role], &value);
    return value;
  }

  // The qualified name of the parts at `database`, `owner` and `name` (absent unless non-empty text).
  HRESULT QualifiedName(IStoredRow* row, Role database, Role owner, String* name) const {
    // The name part is the class table's Name for local and parent names alike; the two differ
    // just in the database and owner roles passed in.
    const LONG positions[3] = {positions_[database], positions_[owner], positions_[kName]};
    return QualifiedNameOfRow(replicaDatasets_.Rules(), row, positions, name);
  }

 private:
  // Tests the row's DatasetType against the join's kind, since IDs from different class tables can
  // coincide. Relationship classes must also be attributed or have cardinality 3 (many-to-many); a
  // plain one-to-many class is dropped.
  bool Kept(IStoredRow* row) const {
    const LONG type = StoredNumber(Value(row, kDatasetType));
    switch (kind_) {
      case Kind::kObjectClasses:
        return type == kDatasetTypeFeatureClass || type == kDatasetTypeTable;
      case Kind::kTopologies:
        return type == kDatasetTypeTopology;
      default:
        return type == kDatasetTypeRelationshipClass &&
               (StoredNumber(Value(row, kIsAttributed)) != 0 || StoredNumber(Value(row, kCardinality)) == 3);
    }
  }

  Kind kind_ = Kind::kObjectClasses;
  QualifiedStatementNames replicaDatasets_;
  QualifiedStatementNames classTable_;
  InterfacePtr<IRowCursor> cursor_;
  LONG positions_[kRoleCount] = {};
};

// A ReplicaDataset of a kept listing row.
HRESULT MakeDataset(const ReplicaDatasetJoin& join, IStoredRow* row, LONG replicaId, IReplicaDataset** dataset) {
  String name;
  HRESULT hr = join.QualifiedName(row, kDatabase, kOwner, &name);
  if (FAILED(hr)) return hr;
  InterfacePtr<IReplicaDatasetSetup> setup;
  // Attach takes over the new object's single reference. The QueryInterface at the end adds the
  // caller's own, so any earlier return destroys the half-filled object.
  setup.Attach(NewComObject<ReplicaDataset>(nullptr));
  if (!setup) return E_OUTOFMEMORY;
  // A parent part that is not text, such as a database NULL, goes to the setter as a null string.
  // The variants stay alive until the setters have run because bstrVal is borrowed from them.
  const Variant parentDb = join.Value(row, kParentDb), parentOwner = join.Value(row, kParentOwner);
  if (FAILED(hr = setup->SetName(BString(name))) || FAILED(hr = setup->SetReplicaID(replicaId)) ||
      FAILED(hr = setup->SetDatasetID(StoredNumber(join.Value(row, kDatasetId)))) ||
      FAILED(hr = setup->SetParentDB(parentDb.vt == VT_BSTR ? parentDb.bstrVal : nullptr)) ||
      FAILED(hr = setup->SetParentOwner(parentOwner.vt == VT_BSTR ? parentOwner.bstrVal : nullptr)) ||
      FAILED(hr = setup->SetDatasetType(StoredNumber(join.Value(row, kDatasetType)))))
    return hr;
  return setup->QueryInterface(IID_IReplicaDataset, reinterpret_cast<void**>(dataset));
}

HRESULT ListDatasets(IWorkspace* workspace, Kind kind, LONG replicaId, BaseArray<IReplicaDataset*>& datasets) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    ReplicaDatasetJoin join;
    HRESULT hr = join.Open(workspace, kind, true, replicaId);
    if (FAILED(hr)) return hr;
    InterfacePtr<IStoredRow> row;
    while ((hr = join.NextKept(&row)) == S_OK) {
      InterfacePtr<IReplicaDataset> dataset;
      if (FAILED(hr = MakeDataset(join, row.Get(), replicaId, dataset.Reset()))) return hr;
      // The array stores a bare pointer. The smart pointer gives up its reference only after Add
      // has succeeded, so when Add throws, the dataset is still released.
      try {
        datasets.Add(dataset.Get());
      } catch (char*) {  // the array found the heap exhausted
        return E_OUTOFMEMORY;
      }
      dataset.Detach();
    }
    // The loop ends normally with S_FALSE, which is turned into S_OK here; failures pass through.
    return FAILED(hr) ? hr : S_OK;
  });
}

// The first of `names`, from its current position, equal to `local` ignoring case; empty when none.
String FirstMatch(IEnumBSTR* names, const String& local) {
  // Leaves the enumerator just after the match, or at its end, so the caller must reset it before
  // the next search.
  BString given;
  while (names->Next(&given) == S_OK)
    if (CompareNoCase(TextOf(given).View(), local.View()) == 0) return TextOf(given);
  return {};
}

// One pass of GetParentReplicaDatasetInfo over the rows of one kind.
HRESULT MapParentNames(IEnumBSTR* names, IWorkspace* workspace, Kind kind, LONG replicaId,
                       StringHash<String>& parentNames, StringHash<vornDatasetType>& types) {
  ReplicaDatasetJoin join;
  HRESULT hr = join.Open(workspace, kind, false, replicaId);
  if (FAILED(hr)) return hr;
  names->Reset();
  InterfacePtr<IStoredRow> row;
  while ((hr = join.NextKept(&row)) == S_OK) {
    String local, parent;
    if (FAILED(hr = join.QualifiedName(row.Get(), kDatabase, kOwner, &local))) return hr;
    const String given = FirstMatch(names, local);
    // Rewound before the test for a match, so that the next row searches from the first name even
    // when this one matched nothing. An empty result counts as no match.
    names->Reset();
    if (given.Length() == 0) continue;
    if (FAILED(hr = join.QualifiedName(row.Get(), kParentDb, kParentOwner, &parent))) return hr;
    // Keyed by the caller's spelling: if the caller gave "ROADS" and the class is "Roads", the
    // entry is found under "ROADS".
    parentNames.Set(given.c_str(), parent);
    types.Set(given.c_str(), StoredNumber(join.Value(row.Get(), kDatasetType)));
  }
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace replica_dataset_listing

namespace GDBReplicationUtil {

LONG GetReplicaObjectClasses(IWorkspace* workspace, LONG replicaId, BaseArray<IReplicaDataset*>& datasets) {
  return replica_dataset_listing::ListDatasets(workspace, replica_dataset_listing::Kind::kObjectClasses, replicaId,
                                               datasets);
}

LONG GetReplicaRTableClasses(IWorkspace* workspace, LONG replicaId, BaseArray<IReplicaDataset*>& datasets) {
  return replica_dataset_listing::ListDatasets(workspace, replica_dataset_listing::Kind::kRelationshipClasses,
                                               replicaId, datasets);
}

LONG GetReplicaTopologies(IWorkspace* workspace, LONG replicaId, BaseArray<IReplicaDataset*>& datasets) {
  return replica_dataset_listing::ListDatasets(workspace, replica_dataset_listing::Kind::kTopologies, replicaId,
                                               datasets);
}

LONG GetParentReplicaDatasetInfo(IEnumBSTR* names, IWorkspace* workspace, LONG replicaId,
                                 StringHash<String>& parentNames, StringHash<vornDatasetType>& types) {
  if (!names) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    try {
      // Object classes go first, so a relationship class matching the same name replaces the
      // earlier entry. If the second pass fails, the entries of the first remain in the maps.
      HRESULT hr = replica_dataset_listing::MapParentNames(
          names, workspace, replica_dataset_listing::Kind::kObjectClasses, replicaId, parentNames, types);
      if (FAILED(hr)) return hr;
      return replica_dataset_listing::MapParentNames(
          names, workspace, replica_dataset_listing::Kind::kRelationshipClasses, replicaId, parentNames, types);
    } catch (char*) {  // a map found the heap exhausted
      return E_OUTOFMEMORY;
    }
  });
}

}  // namespace GDBReplicationUtil
