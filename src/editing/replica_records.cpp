// Writing, rewriting and deleting GDB_Replicas rows (replica_records.h).
#include "editing/replica_records.h"

#include "com/error_codes.h"
#include "dictionary/dictionary_frame.h"
#include "editing/connection_info.h"
#include "editing/replica_table_insert.h"
#include "interfaces/names.h"
#include "interfaces/workspace_replica_service.h"
#include "ole/bstr.h"
#include "schema/id_set_where_clause.h"
#include "wendle/persistence.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace replica_records {

using Replicas = GDB_Replicas;

// The written columns, in schema order; ID is never written.
constexpr BSTR kWrittenColumns[] = {Replicas::Name,     Replicas::Owner,    Replicas::Version,
                                    Replicas::ParentID, Replicas::RepDate,  Replicas::DefQuery,
                                    Replicas::RepGuid,  Replicas::RepCInfo, Replicas::Role};

// The connection text of the workspace name `name` (connection string, ";ProgID=", factory ProgID,
// without user and password): S_OK or GetConnectionInfo's failure.
HRESULT ConnectionInfoOf(IWorkspaceName* name, BString& text) {
  return GDBReplicationUtil::GetConnectionInfo(name, &text);
}

// `object` written with SaveObject into a new memory blob stream, handed out as IUnknown: S_OK;
// S_FALSE and null for a null object; E_OUTOFMEMORY; SaveObject's failure.
HRESULT PersistToBlobStream(IUnknown* object, InterfacePtr<IUnknown>* stream) {
  *stream = nullptr;
  // S_FALSE passes the callers' FAILED checks, so a missing description is no error: the stream
  // stays null and ColumnValue then leaves DefQuery out of the write.
  if (!object) return S_FALSE;
  InterfacePtr<IStream> made;
  made.Attach(CreateMemoryStream());
  if (!made) return E_OUTOFMEMORY;
  // A failed save returns before the hand-out, so *stream stays null and no partly written blob
  // can reach a row.
  const HRESULT hr = SaveObject(object, made.Get(), TRUE);
  if (FAILED(hr)) return hr;
  return stream->QueryFrom(made);
}

// The table part of the qualified name `name` as `rules` split it (null for a null name).
HRESULT TablePart(ISqlNameRules* rules, BSTR name, BString& table) {
  // The old text is dropped first, so a null name yields null and not what an earlier use left in
  // `table`.
  table.Attach(nullptr);
  if (!name) return S_OK;
  BString database, owner;
  // Only the last part is kept: where the rules split "gdb.ann.Survey" into three parts, "Survey"
  // comes back and the other two go with their locals.
  return rules->SplitQualifiedName(name, &database, &owner, &table);
}

// The value written into `column` for `record`; VT_EMPTY when the column is left as the row has it
// (no description, no connection text).
Variant ColumnValue(BSTR column, const ReplicaRecord& record) {
  const std::u16string_view name(column, SysStringLen(column));
  Variant value;
  if (name == Replicas::Name.View()) return Variant::FromBSTR(record.name);
  if (name == Replicas::Owner.View()) return Variant::FromBSTR(record.owner);
  if (name == Replicas::Version.View()) return Variant::FromBSTR(record.version);
  if (name == Replicas::RepGuid.View()) return Variant::FromBSTR(record.guid);
  if (name == Replicas::ParentID.View()) return Variant(int32_t(record.parentId));
  if (name == Replicas::RepDate.View()) {
    value.vt = VT_DATE;
    value.date = record.date;
  } else if (name == Replicas::Role.View()) {
    // Only the low 16 bits fit the value: role 65537 (0x10001) is stored as 1, while -1 becomes
    // 0xFFFF, which reads as -1 again in a SHORT.
    value.vt = VT_I2;
    value.iVal = SHORT(record.role & 0xFFFF);
  } else if (name == Replicas::DefQuery.View()) {
    // A null definition leaves VT_EMPTY, which PutValues skips: an update keeps the stored blob,
    // and an insert keeps whatever the new buffer holds.
    if (record.definition) value = Variant(record.definition.Get());
  } else if (name == Replicas::RepCInfo.View()) {
    if (record.connectionInfo.Length() != 0) value = Variant::FromBSTR(record.connectionInfo);
  }
  // A column that matches no test also ends here as VT_EMPTY and would be skipped without an
  // error, so a column added to kWrittenColumns needs its own branch above.
  return value;
}

// The nine written values of `record` put on `row` of `table`: S_OK; kFieldNotFound at the first
// missing column; the row's failure to take a value.
HRESULT SetReplicaRowValues(IRowTable* table, IRowValues* row, const ReplicaRecord& record) {
  // Goes through the same PutValues as ReplicaTableInsert::Put, so a rewritten row gets the same
  // columns, order and skipping of empty values as an inserted one.
  return ReplicaTableInsert::PutValues(table, row, kWrittenColumns,
                                       [&](BSTR column) { return ColumnValue(column, record); });
}

// `record` filled from the properties of `replica`, its name split by `rules`.
HRESULT FillRecordFromReplica(IReplica* replica, ISqlNameRules* rules, ReplicaRecord* record) {
  InterfacePtr<IReplicaDescription> description;
  InterfacePtr<IWorkspaceName> connection;
  BString name;
  HRESULT hr;
  // The chain stops at the first failure and may leave `record` partly filled; both callers return
  // that failure before they write anything. The owner comes from the replica's own property, not
  // from the split name.
  if (FAILED(hr = replica->GetDescription(description.Reset())) ||
      FAILED(hr = PersistToBlobStream(description.Get(), &record->definition)) ||
      FAILED(hr = replica->GetName(&name)) || FAILED(hr = TablePart(rules, name, record->name)) ||
      FAILED(hr = replica->GetOwner(&record->owner)) || FAILED(hr = replica->GetVersion(&record->version)) ||
      FAILED(hr = replica->GetReplicaGuid(&record->guid)) || FAILED(hr = replica->GetConnection(connection.Reset())))
    return hr;
  // Without a connection the text stays empty, as in a new record, and RepCInfo is then not
  // written.
  if (connection && FAILED(hr = ConnectionInfoOf(connection.Get(), record->connectionInfo))) return hr;
  if (FAILED(hr = replica->GetParentID(&record->parentId)) || FAILED(hr = replica->GetReplicaDate(&record->date)) ||
      FAILED(hr = replica->GetRole(&record->role)))
    return hr;
  return S_OK;
}

// Inserts `record` as a new row of GDB_Replicas in `workspace`; *id receives the new row's ID (may
// be null).
HRESULT InsertReplicaRow(IWorkspace* workspace, const ReplicaRecord& record, LONG* id) {
  ReplicaTableInsert insert;
  HRESULT hr;
  // Open has to succeed before Put, because Put and Insert work on the table, buffer and cursor
  // that it creates.
  if (FAILED(hr = insert.Open(workspace, Replicas::kTable)) ||
      FAILED(hr = insert.Put(kWrittenColumns, [&](BSTR column) { return ColumnValue(column, record); })))
    return hr;
  // Reached only when no column was missing and none refused its value, so an earlier failure adds
  // no partial row.
  return insert.Insert(id);
}

}  // namespace replica_records

BString ConnectedUserName(IWorkspace* workspace) {
  BString name;
  auto user = InterfacePtr<IConnectedUser>::ConstructQuery(workspace);
  // A failed call may have left something in `name`, so it is reset to null. No error goes out,
  // and the parent and child writers still insert their row.
  if (user && FAILED(user->UserName(&name))) name.Attach(nullptr);
  return name;
}

namespace GDBReplicationUtil {

// Works in two stages: the workspace and its name rules are found through the replica itself, then
// the record is filled completely before the insert begins.
LONG WriteReplicaRecord(IReplica* replica, LONG* id) {
  if (!replica) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    auto context = InterfacePtr<IReplicaContext>::ConstructQuery(replica);
    if (!context) return E_NOINTERFACE;
    InterfacePtr<IWorkspace> workspace;
    const HRESULT linked = context->GetWorkspace(workspace.Reset());
    if (FAILED(linked)) return linked;  // its workspace has gone
    if (!workspace) return E_NOINTERFACE;
    auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
    if (!rules) return E_NOINTERFACE;
    ReplicaRecord record;
    const HRESULT hr = replica_records::FillRecordFromReplica(replica, rules.Get(), &record);
    return FAILED(hr) ? hr : replica_records::InsertReplicaRow(workspace.Get(), record, id);
  });
}

LONG WriteParentReplicaRecord(IWorkspace* workspace, IReplicaDescription* description, OLECHAR* name, DATE date,
                              IWorkspace*, LONG* id, OLECHAR* version, vornReplicaType type) {
  if (!workspace) return E_NOINTERFACE;
  return AnswerOutOfMemory([&]() -> HRESULT {
    ReplicaRecord record;
    record.name = BString(name);
    record.owner = ConnectedUserName(workspace);
    // Only a null version falls back to the name: name "Survey" with a null version stores
    // "Survey" in both columns. An empty, non-null version is passed on as given.
    record.version = BString(version ? version : name);
    record.date = date;
    record.role = type;
    record.parentId = -1;
    const HRESULT hr = replica_records::PersistToBlobStream(description, &record.definition);
    return FAILED(hr) ? hr : replica_records::InsertReplicaRow(workspace, record, id);
  });
}

LONG WriteChildReplicaRecord(IWorkspace* workspace, OLECHAR* name, LONG parentId, DATE date,
                             IWorkspace* parentWorkspace, LONG* id, OLECHAR* version, vornReplicaType type) {
  if (!workspace) return E_NOINTERFACE;
  return AnswerOutOfMemory([&]() -> HRESULT {
    ReplicaRecord record;
    record.owner = ConnectedUserName(workspace);
    record.version = BString(version ? version : name);
    record.name = BString(name);
    record.parentId = parentId;
    record.date = date;
    record.role = type;
    // The connection text is reached in steps, from the parent workspace as a dataset to its full
    // name and then to the workspace name that GetConnectionInfo needs. All of this precedes the
    // insert, so a failure on the way adds no row.
    auto parent = InterfacePtr<IDataset>::ConstructQuery(parentWorkspace);
    InterfacePtr<INameMoniker> parentName;
    HRESULT hr;
    if (!parent) return E_NOINTERFACE;
    if (FAILED(hr = parent->FullName(parentName.Reset()))) return hr;
    auto workspaceName = InterfacePtr<IWorkspaceName>::ConstructQuery(parentName);
    if (!workspaceName) return E_NOINTERFACE;
    if (FAILED(hr = replica_records::ConnectionInfoOf(workspaceName.Get(), record.connectionInfo))) return hr;
    return replica_records::InsertReplicaRow(workspace, record, id);
  });
}

// Fetches the row through an update cursor limited to the replica's ID, overwrites the values of
// that row object and writes it back through the same cursor.
LONG AlterReplicaRecord(IWorkspace* workspace, IReplica* replica) {
  if (!replica) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    InterfacePtr<IRowTable> table;
    InterfacePtr<IRowFilter> filter;
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IStoredRow> row;
    LONG id = -1;
    HRESULT hr;
    // The query is opened first because OpenTable, Column and Rules below depend on it.
    if (FAILED(hr = query.Open(workspace, GDB_Replicas::kTable)) || FAILED(hr = query.OpenTable(table.Reset())) ||
        FAILED(hr = replica->GetID(&id)) || FAILED(hr = CopyQueryFilter(nullptr, filter.Reset())))
      return hr;
    String where;
    where.Format(u"%s = %d", query.Column(GDB_Replicas::ID), id);
    if (FAILED(hr = filter->SetWhereClause(BString(where))) ||
        FAILED(hr = table->Update(filter.Get(), VARIANT_FALSE, cursor.Reset())) ||
        FAILED(hr = cursor->NextRow(row.Reset())))
      return hr;
    // NextRow can succeed without delivering a row, so the FAILED test above is not enough; any
    // code but S_OK, or a null row, means that no row has this ID.
    if (hr != S_OK || !row) return E_FAIL;
    ReplicaRecord record;
    if (FAILED(hr = replica_records::FillRecordFromReplica(replica, query.Rules(), &record)) ||
        FAILED(hr = replica_records::SetReplicaRowValues(table.Get(), row.Get(), record)))
      return hr;
    // SetReplicaRowValues changed only the row object; this call sends the values to the table, on
    // the cursor that fetched the row.
    return cursor->UpdateRow(row.Get());
  });
}

LONG DeleteReplicaRecord(IWorkspace* workspace, LONG id) {
  // ID 0 passes; only negative values, such as the -1 that stands for no parent, are refused.
  if (id < 0) return E_UNEXPECTED;
  return ExecuteOnSystemTable(workspace, GDB_Replicas::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    // The lambda only builds the text, which ExecuteOnSystemTable runs. The ID goes in as a
    // number, so ID 12 ends the statement with "= 12" and needs no quoting.
    statement.Format(u"DELETE FROM %s WHERE %s = %d", names.Table(), names.Column(GDB_Replicas::ID), id);
    return statement;
  });
}

}  // namespace GDBReplicationUtil
