// The system-table helpers of CompositeDatasetHelper: the rule-transaction bracket, the member list
// read, validation-rule rows and deletions by ID. Table and column names come only from the
// system-table constants; the provider qualifies them, and IDs enter statements as integers.
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dataset_removal.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/qualified_name_lookups.h"
#include "interfaces/filters.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "interfaces/tables.h"
#include "network/composite_dataset_helper.h"
#include "ole/bstr.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"
#include "workspace/transaction_end_notice.h"

namespace composite_dataset_tables_detail {

// The workspace's transaction control, or null.
InterfacePtr<ITransactionControl> TransactionsOf(IWorkspace* workspace) {
  return InterfacePtr<ITransactionControl>::ConstructQuery(workspace);
}

}  // namespace composite_dataset_tables_detail

namespace cdt = composite_dataset_tables_detail;

// S_FALSE with *started false means that no workspace or no transaction control was found, so the
// caller goes on without a bracket. The flag is what CommitRuleTransaction and
// AbortRuleTransaction later take as `started`; it is true only for a transaction opened here.
HRESULT CompositeDatasetHelper::BeginRuleTransaction(bool* started) {
  if (!started) return E_POINTER;
  *started = false;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(DatasetWorkspace(workspace.Reset())) || !workspace) return S_FALSE;
  auto transactions = cdt::TransactionsOf(workspace.Get());
  if (!transactions) return S_FALSE;
  const HRESULT hr = transactions->StartTransaction();
  // The provider's own failure code is not passed on: every failed start reads as E_FAIL.
  if (FAILED(hr)) return E_FAIL;
  *started = hr == S_OK;  // another success: a caller's transaction runs, which this leaves alone
  return hr;
}

// With `started` false this answers S_FALSE and touches nothing, so a transaction that belongs to
// the caller stays open for the caller to end. The workspace is looked up afresh, since no member
// keeps the transaction control.
HRESULT CompositeDatasetHelper::CommitRuleTransaction(bool started) {
  if (!started) return S_FALSE;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  auto transactions = cdt::TransactionsOf(workspace.Get());
  return transactions ? transactions->CommitTransaction() : E_NOINTERFACE;
}

HRESULT CompositeDatasetHelper::AbortRuleTransaction(bool started) {
  if (!started) return S_FALSE;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  auto transactions = cdt::TransactionsOf(workspace.Get());
  return transactions ? transactions->AbortTransaction() : E_NOINTERFACE;
}

// Each failure on the way reads as "not in a transaction". CallersTransactionEnded relies on this:
// when the workspace can't be reached, a waiting note counts as ended.
bool CompositeDatasetHelper::InWorkspaceTransaction() noexcept {
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(DatasetWorkspace(workspace.Reset())) || !workspace) return false;
  auto transactions = cdt::TransactionsOf(workspace.Get());
  VARIANT_BOOL open = VARIANT_FALSE;
  return transactions && SUCCEEDED(transactions->IsInTransaction(&open)) && open;
}

// On false the count may not have been written, so callers set it to 0 first and use the result to
// tell a real 0 from a missing count.
bool CompositeDatasetHelper::TransactionEnds(ULONG* count) noexcept {
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(DatasetWorkspace(workspace.Reset())) || !workspace) return false;
  auto ends = InterfacePtr<ITransactionEndCount>::ConstructQuery(workspace);
  return ends && SUCCEEDED(ends->TransactionEnds(count));
}

void CompositeDatasetHelper::NoteSchemaChangeOfDataset() noexcept {
  InterfacePtr<IWorkspace> workspace;
  if (SUCCEEDED(DatasetWorkspace(workspace.Reset()))) NoteSchemaChange(workspace.Get());
}

// A commit needs no work here. After a rollback the dataset is read again by its ID, because the
// stored name, the definition or the row itself may have been undone: a missing row marks the
// object deleted, a found one renews the name and the definition.
HRESULT CompositeDatasetHelper::TransactionEnded(VARIANT_BOOL committed) {
  if (committed) return S_OK;
  return GuardOutOfMemory(IID_IDataset, [&]() -> HRESULT {
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr = DatasetWorkspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    const BSTR table = datasetType == kDatasetTypeTopology ? GDB_Topologies::kTable : GDB_GeomNetworks::kTable;
    BString stored;
    if (FAILED(hr = GetQualifiedNameByID(workspace.Get(), table, datasetId, &stored)))
      return ReportError(hr, &IID_IDataset, nullptr);
    if (hr == S_FALSE)  // made in the rolled-back transaction
      return deleted ? S_OK : MarkDeleted();
    name = TextOf(stored);
    // Kept before the flag is cleared, because ReadStoredDefinition is told whether the object
    // counted as deleted until now, as when the rollback brought its row back.
    const bool wasDeleted = deleted != VARIANT_FALSE;
    deleted = VARIANT_FALSE;
    hr = ReadStoredDefinition(wasDeleted);
    return FAILED(hr) ? ReportError(hr, &IID_IDataset, nullptr) : S_OK;
  });
}

void CompositeDatasetHelper::NoteRuleChangeInCallersTransaction() noexcept {
  NoteSchemaChangeOfDataset();  // the caller's transaction ending reads the owner again
  // An earlier note not yet answered keeps its count: the lists may hold changes since undone.
  if (ruleChangeAwaitsTransactionEnd) return;
  ruleChangeAwaitsTransactionEnd = true;
  transactionEndsAtRuleChange = 0;
  // The result is ignored on purpose: if no count can be had, the stored 0 stays and
  // CallersTransactionEnded normally falls back to asking whether a transaction is open.
  TransactionEnds(&transactionEndsAtRuleChange);
}

bool CompositeDatasetHelper::CallersTransactionEnded() noexcept {
  if (!ruleChangeAwaitsTransactionEnd) return false;
  ULONG ends = 0;
  // Comparing counts also notices an end after which a new transaction was opened. With 4 noted, a
  // count of 4 means the transaction still runs and 5 means it ended, even if another is open by
  // now; the open-transaction test alone would miss that.
  const bool ended = TransactionEnds(&ends) ? ends != transactionEndsAtRuleChange : !InWorkspaceTransaction();
  // Clearing the flag makes the answer true once per note and lets the next rule change record a
  // fresh count.
  if (ended) ruleChangeAwaitsTransactionEnd = false;
  return ended;
}

HRESULT CompositeDatasetHelper::OpenSystemTable(BSTR tableName, IRowTable** table, bool systemTable) {
  if (!table) return E_POINTER;
  *table = nullptr;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  // The leading :: picks the free function; without it the name would resolve to this member.
  if (systemTable) return ::OpenSystemTable(workspace.Get(), tableName, table);
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
  auto tables = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!naming || !tables) return E_NOINTERFACE;
  BString qualified;
  if (FAILED(hr = naming->QualifyDatasetName(tableName, &qualified))) return hr;
  return tables->OpenTable(qualified, table);
}

// `id` is the row's own ID as GetRow takes it, so one row goes at most. DeleteFromTableWhere
// instead matches a value in a named column.
HRESULT CompositeDatasetHelper::DeleteRowsByID(BSTR tableName, LONG id) {
  InterfacePtr<IRowTable> table;
  HRESULT hr = OpenSystemTable(tableName, table.Reset(), true);
  if (FAILED(hr)) return hr;
  InterfacePtr<IStoredRow> row;
  if (FAILED(hr = table->GetRow(id, row.Reset()))) return hr;
  return row->Delete();
}

// Writes the row first and then gives the rule the ID that the insert returned. A failure after
// InsertRow leaves the row written, so undoing it is up to the surrounding transaction.
HRESULT CompositeDatasetHelper::InsertValidRuleRow(IValidationRule* rule, VARIANT* newId) {
  if (!rule || !newId) return E_POINTER;
  return GuardOutOfMemory(IID_IValidationRule, [&]() -> HRESULT {
    using VR = GDB_ValidRules;
    InterfacePtr<IRowTable> table;
    HRESULT hr = OpenSystemTable(VR::kTable, table.Reset(), true);
    if (FAILED(hr)) return hr;
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IRowValues> buffer;
    if (FAILED(hr = table->Insert(VARIANT_FALSE, cursor.Reset())) ||
        FAILED(hr = table->CreateRowBuffer(buffer.Reset())))
      return hr;
    LONG type = 0, category = 0;
    BString help;
    if (FAILED(hr = rule->RuleType(&type)) || FAILED(hr = rule->HelpString(&help)) ||
        FAILED(hr = rule->Category(&category)))
      return hr;
    // Columns and values are paired by index, so both arrays must keep the same order.
    const BSTR columns[4] = {VR::ClassID, VR::RuleType, VR::RuleCategory, VR::HelpString};
    const Variant values[4] = {Variant(datasetId), Variant(type), Variant(category), Variant(static_cast<BSTR>(help))};
    for (int i = 0; i < 4; ++i) {
      LONG position = -1;
      if (FAILED(hr = cursor->FindField(columns[i], &position))) return hr;
      if (position < 0) return kFieldNotFound;
      if (FAILED(hr = buffer->PutValue(position, values[i]))) return hr;
    }
    // Releases what the caller's variant held before InsertRow fills it; newId must therefore come
    // in as an initialized VARIANT.
    VariantClear(newId);
    if (FAILED(hr = cursor->InsertRow(buffer.Get(), newId))) return hr;
    Variant id;
    // Converted into a separate variant, so the caller's newId keeps the type the cursor gave it.
    if (FAILED(hr = VariantChangeType(&id, newId, 0, VT_I4))) return hr;
    return rule->SetID(id.lVal);
  });
}

// The same number keys both tables: it is the ID in GDB_ValidRules and the value of `idColumn` in
// the rule's own table.
HRESULT CompositeDatasetHelper::DeleteValidRule(LONG ruleId, BSTR ruleTable, BSTR idColumn) {
  const HRESULT hr = DeleteFromTableWhere(GDB_ValidRules::kTable, ruleId, GDB_ValidRules::ID);
  if (FAILED(hr)) return hr;  // the rule's own row stays with its GDB_ValidRules row
  return DeleteFromTableWhere(ruleTable, ruleId, idColumn);
}

HRESULT CompositeDatasetHelper::DeleteFromTableWhere(BSTR table, LONG id, BSTR column) {
  InterfacePtr<IWorkspace> workspace;
  const HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  return DeleteRowsOfKey(workspace.Get(), table, column, id);
}

// Fills memberClassIds with the `classColumn` value of each row whose `keyColumn` equals
// datasetId. The old list is dropped first, so after a failure it is empty or holds only the rows
// read so far.
HRESULT CompositeDatasetHelper::LoadMemberClassIdsOf(IWorkspace* workspace, BSTR table, BSTR keyColumn,
                                                     BSTR classColumn) {
  memberClassIds.Reset();
  InterfacePtr<IRowTable> opened;
  HRESULT hr = ::OpenSystemTable(workspace, table, opened.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowFilter> filter;
  if (FAILED(hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  // For a datasetId of 7 the clause becomes the quoted key column followed by " = 7".
  String where = SqlNameQuoter::ForDataset(workspace).Identifier({keyColumn, SysStringLen(keyColumn)});
  String equals;
  equals.Format(u" = %d", datasetId);
  where += equals;
  if (FAILED(hr = filter->SetSubFields(classColumn)) || FAILED(hr = filter->SetWhereClause(BString(where)))) return hr;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = opened->Search(filter.Get(), VARIANT_TRUE, cursor.Reset()))) return hr;
  LONG position = -1;
  // The position is asked of the cursor, not of the table, because the values are read from the
  // cursor's rows.
  if (FAILED(hr = cursor->FindField(classColumn, &position))) return hr;
  if (position < 0) return kFieldNotFound;
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    auto values = InterfacePtr<IRowValues>::ConstructQuery(row);
    Variant value, id;
    if (!values) return E_NOINTERFACE;
    if (FAILED(hr = values->GetValue(position, &value))) return hr;
    // A NULL class ID can't be converted either, so it ends the load with a type mismatch instead
    // of being skipped.
    if (FAILED(VariantChangeType(&id, &value, 0, VT_I4))) return DISP_E_TYPEMISMATCH;
    memberClassIds.Add(id.lVal);
  }
  // The loop stops at the first result other than S_OK: a success code such as S_FALSE is the
  // normal end of the rows, a failure goes to the caller.
  return FAILED(hr) ? hr : S_OK;
}
