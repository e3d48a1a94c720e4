// The quickstart's edit session: a table of repairs edited through the workspace's editing in three
// edit operations (two rows inserted through the table's insert cursor, one row changed and one
// deleted through its update cursor), the last operation undone,
// the edited view searched before anything is saved, then the edits saved: the table's rows and the
// change-log rows of GDB_ReplicaChanges the save wrote are printed.
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/editing.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "quickstart.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace quickstart {
namespace {

// A table Repairs (OBJECTID, STREET, COST) holding three repairs, stored before editing starts.
InterfacePtr<IRowTable> CreateRepairs(IWorkspaceTableAccess* access) {
  InterfacePtr<IFieldListEdit> fields;
  InterfacePtr<IRowTable> repairs;
  if (!Check(fields.CreateInstance(CLSID_Fields, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating the repair fields"))
    return repairs;
  fields->AddField(NewField(u"OBJECTID", kFieldTypeOID).Get());
  fields->AddField(NewField(u"STREET", kFieldTypeString, 40).Get());
  fields->AddField(NewField(u"COST", kFieldTypeInteger).Get());
  if (!Check(access->CreateTable(BString(u"Repairs"), InterfacePtr<IFieldList>::ConstructQuery(fields).Get(), nullptr,
                                 nullptr, nullptr, repairs.Reset()),
             "Creating the table Repairs"))
    return repairs;
  for (const auto& [street, cost] : {std::pair{u"Mill Lane", 1200}, {u"Quay Street", 800}, {u"Old Road", 450}}) {
    InterfacePtr<IStoredRow> row;
    if (!Check(repairs->CreateRow(row.Reset()), "Creating a repair") ||
        !Check(row->PutValue(1, Variant(street)), "Setting the street") ||
        !Check(row->PutValue(2, Variant(int32_t(cost))), "Setting the cost") || !Check(row->Store(), "Storing it"))
      return nullptr;
  }
  return repairs;
}

// Prints every row `table`'s search hands out, under `title`, by object ID: the search asks for no
// order, and an edit session's search hands out the rows it left unedited before the edited ones.
bool PrintRepairs(IRowTable* table, const char* title) {
  InterfacePtr<IRowCursor> cursor;
  if (!Check(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), "Searching the repairs")) return false;
  std::map<LONG, std::string> repairs;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    LONG oid = -1;
    Variant street, cost;
    row->OID(&oid);
    row->GetValue(1, &street);
    row->GetValue(2, &cost);
    repairs[oid] = Utf8(street.bstrVal) + " (" + std::to_string(cost.lVal) + ")";
  }
  std::printf("%s\n", title);
  for (const auto& [oid, repair] : repairs) std::printf("  %d: %s\n", oid, repair.c_str());
  return true;
}

// One edit operation of the workspace running `edits`; false (the operation aborted) when they fail.
template <class Edits>
bool InOperation(IWorkspaceEditing* editing, const char* what, Edits&& edits) {
  if (!Check(editing->StartEditOperation(), "Starting an edit operation")) return false;
  if (!edits()) {
    editing->AbortEditOperation();
    return false;
  }
  if (!Check(editing->StopEditOperation(), "Stopping the edit operation")) return false;
  std::printf("Edit operation: %s\n", what);
  return true;
}

// Inserts repairs of two streets through the table's insert cursor.
bool InsertRepairs(IRowTable* repairs) {
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  if (!Check(repairs->Insert(VARIANT_TRUE, cursor.Reset()), "Opening an insert cursor") ||
      !Check(repairs->CreateRowBuffer(buffer.Reset()), "Creating a row buffer"))
    return false;
  for (const auto& [street, cost] : {std::pair{u"Bridge Street", 3100}, {u"Station Road", 950}}) {
    if (!Check(buffer->PutValue(1, Variant(street)), "Setting the street") ||
        !Check(buffer->PutValue(2, Variant(int32_t(cost))), "Setting the cost") ||
        !Check(cursor->InsertRow(buffer.Get(), nullptr), "Inserting a repair"))
      return false;
  }
  return Check(cursor->Flush(), "Flushing the inserts");
}

// Changes the cost of repair `oid` to `cost`, or with a negative cost deletes it, through the
// table's update cursor.
bool UpdateRepair(IRowTable* repairs, LONG oid, int32_t cost) {
  InterfacePtr<IRowFilter> filter;
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> row;
  if (!Check(filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a filter")) return false;
  filter->SetWhereClause(BString(Utf8ToUtf16("OBJECTID = " + std::to_string(oid)).c_str()));
  if (!Check(repairs->Update(filter.Get(), VARIANT_FALSE, cursor.Reset()), "Opening an update cursor")) return false;
  if (cursor->NextRow(row.Reset()) != S_OK) return Check(E_FAIL, "Finding the repair");
  if (cost < 0) return Check(cursor->DeleteRow(), "Deleting the repair");
  return Check(row->PutValue(2, Variant(cost)), "Changing the cost") && Check(cursor->UpdateRow(row.Get()), "Updating");
}

// The change-log rows of the geodatabase: class, object and state (0 inserted, 1 updated, 2 deleted).
bool PrintChangeLog(IWorkspaceTableAccess* access) {
  InterfacePtr<IRowTable> log;
  InterfacePtr<IRowCursor> cursor;
  if (!Check(access->OpenTable(GDB_ReplicaChanges::kTable, log.Reset()), "Opening the change log") ||
      !Check(log->Search(nullptr, VARIANT_FALSE, cursor.Reset()), "Searching the change log"))
    return false;
  LONG positions[3] = {-1, -1, -1};
  const BSTR columns[3] = {GDB_ReplicaChanges::ClassID, GDB_ReplicaChanges::ObjectID, GDB_ReplicaChanges::State};
  for (int i = 0; i < 3; ++i) {
    if (!Check(log->FindField(columns[i], &positions[i]), "Finding a change-log column")) return false;
  }
  std::printf("Change-log rows of GDB_ReplicaChanges (class, object, state):\n");
  const char* states[] = {"inserted", "updated", "deleted"};
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    Variant values[3];
    for (int i = 0; i < 3; ++i) row->GetValue(positions[i], &values[i]);
    const LONG state = values[2].lVal;
    std::printf("  class %d, object %d: %s\n", values[0].lVal, values[1].lVal,
                state >= 0 && state <= 2 ? states[state] : "?");
  }
  return true;
}

}  // namespace

bool EditRepairs(IWorkspace* workspace, IWorkspaceTableAccess* access) {
  InterfacePtr<IRowTable> repairs = CreateRepairs(access);
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  if (!repairs || !editing) return Check(E_FAIL, "Preparing the repairs");
  if (!Check(editing->StartEditing(VARIANT_TRUE), "Starting to edit the workspace")) return false;
  std::printf("Started editing the workspace with undo and redo\n");
  const bool edited =
      InOperation(editing.Get(), "inserted repairs of Bridge Street and Station Road",
                  [&] { return InsertRepairs(repairs.Get()); }) &&
      InOperation(editing.Get(), "changed the cost of repair 2 to 875",
                  [&] { return UpdateRepair(repairs.Get(), 2, 875); }) &&
      InOperation(editing.Get(), "deleted repair 3", [&] { return UpdateRepair(repairs.Get(), 3, -1); });
  auto participant = InterfacePtr<IEditSessionSink>::ConstructQuery(repairs);
  if (!edited || !participant || !Check(participant->Undo(), "Undoing the last operation")) {
    editing->StopEditing(VARIANT_FALSE);
    return false;
  }
  std::printf("Undid the last operation: repair 3 is back\n");
  if (!PrintRepairs(repairs.Get(), "The edited repairs, before saving:") ||
      !Check(editing->StopEditing(VARIANT_TRUE), "Saving the edits"))
    return false;
  std::printf("Saved the edits\n");
  return PrintRepairs(repairs.Get(), "The stored repairs:") && PrintChangeLog(access);
}

}  // namespace quickstart
