// The frame every system-table function follows: the skip-flag question, the provider interfaces
// a function takes from its workspace, qualified table and column names, the where-clause terms
// that match a qualified dataset name (one term at a time, or in the three arrangements the
// dictionary uses), the query whose first row is the answer, the reading and writing of IDs, lists
// of IDs read from a cursor and the deletes over them. The transaction bracket is
// dictionary_transaction.h. The dictionary's functions build their SQL only through these (and SqlTextLiteral,
// schema/sql_text.h): a name part is always a text value in single quotes with its quotes doubled,
// so no dataset name can change what a statement does. Stateless helpers; a SystemTableQuery is a
// small value made for one call and dropped before it returns. The caller's thread.
#pragma once

#include <concepts>
#include <initializer_list>
#include <ranges>
#include <span>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/system_table_access.h"
#include "interfaces/system_table_cache.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/variant.h"
#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/variant.h"
#include "wendle/string_array.h"
#include "wendle/transfer_context.h"

// The workspace's SkipsDictionaryLookups flag: S_OK to go on, S_FALSE when the workspace skips
// look-ups, E_FAIL when the flag cannot be read.
HRESULT AskSkipsLookups(IWorkspace* workspace) noexcept;

// How a name part is compared with its column: "UPPER(column) = 'PART'" with the dialect's
// upper-case function and the part upper-cased (FoldUpper), or "column = 'part'" as given; the part
// is always an SQL text literal (SqlTextLiteral: its quotes doubled).
enum class NameMatch { kIgnoringCase, kExact };
// What the term of an absent part (null or empty) says: nothing (the part is not compared),
// "column IS NULL", or the comparison with the empty text.
enum class AbsentPart { kNotCompared, kIsNull, kEmptyText };

struct NameTerm;

// The three parts of a qualified dataset name as the provider splits it; an absent part is null or
// empty (IsPresent tells). `ownerKeptAsNull`: the owner part names the owner of the dictionary
// itself, whose records may keep no owner (QualifiedStatementNames::SplitForLookup).
struct QualifiedNameParts {
  BString database;
  BString owner;
  BString table;
  bool ownerKeptAsNull = false;

  static bool IsPresent(const BString& part) noexcept { return part.Length() != 0; }
  // Whether the name stands as its table part alone: no database and no owner part.
  bool TablePartAlone() const noexcept { return !IsPresent(database) && !IsPresent(owner); }
  // `name` split by the name rules (ISqlNameRules) of `workspace` into *parts. S_OK; E_NOINTERFACE
  // without name rules; the split's failure.
  static HRESULT Split(IUnknown* workspace, BSTR name, QualifiedNameParts* parts);
  // The term comparing `column` with the owner part: a record kept without owner matches too when
  // the owner is the dictionary's (ownerKeptAsNull).
  NameTerm OwnerTerm(const String& column, AbsentPart whenAbsent) const;
};

// One term of a name match: a qualified column, the part compared with it, and what an absent part
// says; `orNull`: a present part matches a NULL column too ("(column = 'part' OR column IS NULL)").
struct NameTerm {
  const String& column;
  BSTR part;
  AbsentPart whenAbsent;
  bool orNull = false;
};

inline NameTerm QualifiedNameParts::OwnerTerm(const String& column, AbsentPart whenAbsent) const {
  return {column, owner, whenAbsent, ownerKeptAsNull};
}

// The where clause of `terms` in their order, joined by " AND "; empty when no term is written.
// `upperFunction` is used only with NameMatch::kIgnoringCase. Throws std::bad_alloc.
String NameMatchClause(std::initializer_list<NameTerm> terms, NameMatch match, const String& upperFunction);

// The three name columns of one system table, each written as the function writes its columns
// (bare, qualified, or with a table alias such as "T1.Name").
struct NameColumns {
  const String& database;
  const String& owner;
  const String& name;
};

// The three arrangements of name terms (NameMatchClause over `parts`; the Name term always written,
// an absent table part compared with the empty text unless said otherwise). Throw std::bad_alloc.
//   CompleteNameClause: DatabaseName, Owner, Name: the Owner term only when the owner part is
//     present, the DatabaseName term only when the owner and database parts both are.
//   AppendedNameClause: Name, then DatabaseName when that part is present, then Owner when present.
//   AllPartsNameClause: Name, Owner, DatabaseName, each absent part (the table part too) written
//     "column IS NULL".
String CompleteNameClause(const QualifiedNameParts& parts, const NameColumns& columns, NameMatch match,
                          const String& upperFunction);
String AppendedNameClause(const QualifiedNameParts& parts, const NameColumns& columns, NameMatch match,
                          const String& upperFunction);
String AllPartsNameClause(const QualifiedNameParts& parts, const NameColumns& columns, NameMatch match,
                          const String& upperFunction);

// The qualified names of one system table and its columns for a statement the workspace runs: only
// ISqlNameRules and ISystemTableNaming are needed (no table access).
class QualifiedStatementNames {
 public:
  // S_OK; E_NOINTERFACE for a null workspace or one lacking ISqlNameRules or ISystemTableNaming;
  // the failure of the table's qualification.
  HRESULT Open(IUnknown* workspace, BSTR systemTable);

  ISqlNameRules* Rules() const noexcept { return rules_.Get(); }
  ISystemTableNaming* Naming() const noexcept { return naming_.Get(); }
  const String& Table() const noexcept { return table_; }

  // `column` qualified by the table (ISqlNameRules::QualifyColumnName; the column as given when
  // that fails). Throws std::bad_alloc.
  String Column(BSTR column) const;
  // The upper-case function of ISystemTableNaming into *name: S_OK; E_FAIL when it cannot be had.
  HRESULT UpperFunction(String* name) const;
  // How the dialect compares names: NameMatch::kIgnoringCase with ISqlNameRules' upper-case function
  // (FunctionName 14) in *upperFunction when ComparisonsNeedUpper answers TRUE, else kExact (and
  // *upperFunction empty). S_OK; E_FAIL when either question fails or the function has no name.
  HRESULT DialectMatch(NameMatch* match, String* upperFunction) const;
  // `name` split into *parts by the dialect: S_OK or the split's failure.
  HRESULT Split(BSTR name, QualifiedNameParts* parts) const;
  // The owner of the dictionary: DictionaryOwnerOf the table.
  BString DictionaryOwner() const;
  // `name` split for a look-up of its records into *parts. A workspace whose dictionary has an
  // owner keeps its owner's records without owner (they are named by their table part alone, as its
  // own role names them), and a bare name reaches the schema of the connected role, which need not
  // be the dictionary's: the name is qualified first (QualifyDatasetName), so that a bare name is
  // compared with its owner, and an owner naming the dictionary's owner matches a record kept
  // without owner too (ownerKeptAsNull). Elsewhere Split alone, so a file's look-ups match as they
  // always did. S_OK; the failure of the qualification or of the split.
  HRESULT SplitForLookup(BSTR name, QualifiedNameParts* parts) const;

 private:
  InterfacePtr<ISqlNameRules> rules_;
  InterfacePtr<ISystemTableNaming> naming_;
  String table_;
};

// Runs the statement `compose(names)` gives over the QualifiedStatementNames of `systemTable`: its
// Open's failure, E_OUTOFMEMORY, or IWorkspace::ExecuteSQL's answer.
template <class Compose>
HRESULT ExecuteOnSystemTable(IWorkspace* workspace, BSTR systemTable, Compose compose) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    QualifiedStatementNames names;
    const HRESULT hr = names.Open(workspace, systemTable);
    if (FAILED(hr)) return hr;
    return workspace->ExecuteSQL(BString(compose(names)));
  });
}

// The provider interfaces of one system-table function that reads or inserts, and the qualified
// name of its table: the statement names and IWorkspaceTableAccess. Open answers S_OK;
// E_NOINTERFACE for a null workspace or one lacking ISqlNameRules, ISystemTableNaming or
// IWorkspaceTableAccess; the failure of the table's qualification.
class SystemTableQuery : public QualifiedStatementNames {
 public:
  HRESULT Open(IUnknown* workspace, BSTR systemTable);

  // The table opened through the workspace's IWorkspaceTableAccess: S_OK or OpenTable's failure.
  HRESULT OpenTable(IRowTable** table) const;

  // A new query definition over the table with `subFields` and `where`: S_OK or the failure of
  // creating or setting it.
  HRESULT NewQuery(const String& subFields, const String& where, IQueryDefinition** query) const;

 private:
  InterfacePtr<IWorkspaceTableAccess> access_;
};

// The insert of one new row into a system table: the table opened through its qualification, a row
// buffer and an insert cursor without buffering (OpenBufferedInsert). One row, one call.
class SystemTableInsert {
 public:
  // S_OK; SystemTableQuery::Open's failure; the failure of opening the table or of making the
  // buffer or the cursor.
  HRESULT Open(IUnknown* workspace, BSTR systemTable);
  const SystemTableQuery& Query() const noexcept { return query_; }
  // PutColumnValue into the row buffer.
  HRESULT Put(BSTR column, const VARIANT& value) noexcept;
  // Inserts the row buffer: S_OK with *newId the object ID handed back (StoredInteger); else the
  // insert's failure (*newId unwritten).
  HRESULT Insert(LONG* newId) noexcept;

 private:
  SystemTableQuery query_;
  InterfacePtr<IRowTable> table_;
  InterfacePtr<IRowValues> buffer_;
  InterfacePtr<IRowCursor> cursor_;
};

// The row cache of kind `kind` of `workspace` as its interface `Cache`; empty when the workspace has
// no ISystemTableAccess, the kind has no cache loaded (GetSystemTableCache answers other than S_OK
// with a cache) or the cache lacks `Cache`.
template <class Cache>
InterfacePtr<Cache> SystemTableCacheOf(IUnknown* workspace, LONG kind) noexcept {
  auto access = InterfacePtr<ISystemTableAccess>::ConstructQuery(workspace);
  InterfacePtr<ISystemTableCache> cache;
  if (!access || access->GetSystemTableCache(kind, cache.Reset()) != S_OK || !cache) return {};
  return InterfacePtr<Cache>::ConstructQuery(cache.Get());
}

// The kind of the object-class row cache (GDB_ObjectClasses) for SystemTableCacheOf.
inline constexpr LONG kObjectClassesCacheKind = 1;

// The system table `systemTable` of `workspace` opened through its qualification into *opened:
// S_OK; E_NOINTERFACE for a workspace lacking ISystemTableNaming or IWorkspaceTableAccess (asked
// before anything else); the failure of the qualification or of IWorkspaceTableAccess::OpenTable.
HRESULT OpenSystemTable(IUnknown* workspace, BSTR systemTable, IRowTable** opened);

// A row buffer of `table` and a buffered insert cursor on it, made in that order: S_OK or the first
// failure.
HRESULT OpenBufferedInsert(IRowTable* table, IRowValues** buffer, IRowCursor** cursor) noexcept;
// `value` put into `buffer` at the position of `column` in `table`: S_OK; kFieldNotFound for a
// missing column; E_FAIL when the value cannot be put.
HRESULT PutColumnValue(IRowTable* table, IRowValues* buffer, BSTR column, const VARIANT& value) noexcept;

// A buffering insert cursor on the system table `systemTable` of `workspace` (OpenSystemTable) and
// a row buffer of that table, made in that order: S_OK or the first failure (OpenSystemTable's,
// IRowTable::Insert's, CreateRowBuffer's).
HRESULT OpenSystemTableInserter(IUnknown* workspace, BSTR systemTable, IRowCursor** insert, IRowValues** buffer);

// The position of `column` in `cursor`: S_OK; kFieldNotFound when it is missing (position -1);
// E_OUTOFMEMORY (position -1). The column is a name as the sub-fields give it (a String) or a
// plain column constant (a BSTR).
HRESULT FindColumn(IRowCursor* cursor, const String& column, LONG* position) noexcept;
HRESULT FindColumn(IRowCursor* cursor, BSTR column, LONG* position) noexcept;

// The positions of `columns` in `cursor` into positions[0..size), in order: S_OK; kFieldNotFound
// at the first missing one (its position -1, the positions after it unwritten); E_OUTOFMEMORY.
// `columns` is any contiguous range of names that FindColumn takes: Strings as the sub-fields
// name them (`const String[N]`, std::vector<String>) or plain column constants
// (std::span<const BSTR>, std::array<BSTR, N>); `positions` holds as many (a LONG[N] decays to it).
template <std::ranges::contiguous_range Columns>
  requires std::same_as<std::ranges::range_value_t<Columns>, String> ||
           std::same_as<std::ranges::range_value_t<Columns>, BSTR>
HRESULT FindColumns(IRowCursor* cursor, const Columns& columns, LONG* positions) noexcept {
  LONG* position = positions;
  for (const auto& column : columns) {
    const HRESULT hr = FindColumn(cursor, column, position++);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
// The values of `row` at positions[i] into values[i], for i below `count`: S_OK or the first failure.
HRESULT ReadColumnValues(IStoredRow* row, const LONG* positions, size_t count, Variant* values) noexcept;
// The values of `row` at from[i] put into `buffer` at to[i], for i below `count`, in order: S_OK or
// the first failure of reading or putting.
HRESULT CopyColumnValues(IStoredRow* row, const LONG* from, IRowValues* buffer, const LONG* to, size_t count) noexcept;

// The copy of a class's rows of one system table, as the per-class record copies run it: the rows
// of `systemTable` in `source` whose `classIdColumn` is `sourceClassId` (a search with the plain
// `columns` joined by "," as sub-fields and "<classIdColumn> = <id>", recycling) become rows of
// `destinationClassId` in `destination`, `columns` as stored. The destination is opened only when the first source row
// arrives (OpenSystemTableInserter); its rows go through that one buffering insert cursor, whose
// row buffer keeps the class ID for every insert, flushed at the end. No transaction: the rows
// inserted before a failure stay in the cursor's write batch, written when it is released. S_OK
// (the flush's result) when rows were copied; S_FALSE when the class has none (the destination
// untouched); E_NOINTERFACE for a workspace lacking ISystemTableNaming or IWorkspaceTableAccess;
// kFieldNotFound for a missing column; else the first failure of the provider (qualifying, opening,
// searching, reading, inserting); E_OUTOFMEMORY.
HRESULT CopyClassRows(IWorkspace* source, IWorkspace* destination, BSTR systemTable, BSTR classIdColumn,
                      std::span<const BSTR> columns, LONG sourceClassId, LONG destinationClassId);

// The values of the column `column` in every further row of `cursor`, each converted to a 32-bit
// integer, appended to *list in decimal: a comma before each number but the first one this call
// appends (what *list held before is followed by no comma). S_OK at the first NextRow answer other
// than S_OK; kFieldNotFound for a missing column; the failure of reading or converting a value
// (*list unchanged then). Throws std::bad_alloc.
HRESULT AppendIdsOfCursor(IRowCursor* cursor, const String& column, String* list);

// Runs "DELETE FROM table WHERE column IN (ids)" on `workspace`, `table` and `column` written as
// given (the caller qualifies them). S_OK without a statement for an empty list; E_INVALIDARG, with
// no statement, for a list holding anything but decimal numbers and commas; else ExecuteSQL's
// answer (E_OUTOFMEMORY when composing runs out of memory).
HRESULT DeleteRowsWithIds(IWorkspace* workspace, const String& table, const String& column,
                          const String& ids) noexcept;

// A stored text that names a part: the BSTR of a non-empty text value, else null (NULL, empty and
// non-text values are absent parts). The pointer is the value's own.
BSTR StoredTextOrNull(const VARIANT& value) noexcept;
// A stored value converted to text into *text: S_OK, or DISP_E_TYPEMISMATCH when it cannot become
// text (NULL; *text unchanged). Throws std::bad_alloc.
HRESULT StoredValueAsText(const VARIANT& value, String* text);
// A stored ID or reference: VT_I4 as it is, anything else (NULL) -1.
LONG StoredIdOrNone(const VARIANT& value) noexcept;
// An ID as SQL text: "NULL" for -1, else its decimal digits. Throws std::bad_alloc.
String SqlIdOrNull(LONG id);

// Runs the statement that changes the rows of ID `id`: E_UNEXPECTED for a negative ID before
// anything is composed; else `compose(id)` gives the statement text and IWorkspace::ExecuteSQL runs
// it, its HRESULT answered (E_OUTOFMEMORY when composing runs out of memory).
template <class Compose>
HRESULT ExecuteChangeOfID(IWorkspace* workspace, LONG id, Compose compose) noexcept {
  if (id < 0) return E_UNEXPECTED;
  return AnswerOutOfMemory([&] { return workspace->ExecuteSQL(BString(compose(id))); });
}

// The ID (StoredInteger) and, when `datasetId` is given, the DatasetID (StoredIdOrNone: -1 for
// NULL) of the first row of `cursor`, whose columns are named `idColumn` and `datasetColumn` (as the
// sub-fields name them). S_OK; S_FALSE when there is no row; E_FAIL when a column, the row or a
// value cannot be had. Both outputs are written only with S_OK.
HRESULT ReadIDOfFirstRow(IRowCursor* cursor, const String& idColumn, const String& datasetColumn, LONG* id,
                         LONG* datasetId) noexcept;

// A query that cannot be evaluated, answered as "not found": S_FALSE. The provider's failure is
// handled, so the error information it left is cleared (the next reported error would carry it).
HRESULT NotFoundForUnevaluatedQuery() noexcept;

// The name of a record whose name parts are `database`, `owner` and `table` (each null when absent),
// as the workspace of `rules` names the dataset, into *name (ISqlNameRules::BuildQualifiedName). A
// record kept without owner and database is the dictionary owner's (DictionaryOwnerOf): named by its
// table part alone where the workspace's bare names reach that owner's tables (and always for a
// file's dictionary, which names no owner), else owner.table. S_OK; the failure of building it.
HRESULT BuildRecordName(ISqlNameRules* rules, BSTR database, BSTR owner, BSTR table, BSTR* name);
// The owner of the dictionary of the workspace of `rules` and `naming`: the owner part of the
// system table `systemTable` (every one lives with the dictionary) qualified as a dataset's
// (ISystemTableNaming::QualifyDatasetName); empty when the workspace names none (a file's
// dictionary) or the qualification fails.
BString DictionaryOwnerOf(ISqlNameRules* rules, ISystemTableNaming* naming, BSTR systemTable);

// The qualified name of `row` from its DatabaseName, Owner and Name at `positions` (a part that is
// no non-empty text is absent; BuildRecordName) into *name. S_OK; E_FAIL when a value cannot be
// read; the failure of building the name. Throws std::bad_alloc.
HRESULT QualifiedNameOfRow(ISqlNameRules* rules, IRowValues* row, const LONG (&positions)[3], String* name);
// QualifiedNameOfRow appended to *names.
HRESULT AppendNameOfRow(ISqlNameRules* rules, IRowValues* row, const LONG (&positions)[3], StringArray* names);
// One row of a table naming datasets, as ListNamedRows takes it: the qualified name from the
// DatabaseName, Owner and Name at positions[1..3] appended to *names, then the ID at positions[0]
// (converted to a 32-bit integer) to *ids when given. S_OK; E_FAIL when the ID cannot be read; the
// failure of the name or the conversion (the name stays appended). Throws std::bad_alloc.
HRESULT AppendNamedRow(ISqlNameRules* rules, IRowValues* row, const LONG (&positions)[4], StringArray* names,
                       BaseArray<LONG>* ids);

// Appends to *names the qualified name of every row of `systemTable` (a table naming datasets by
// ID, DatabaseName, Owner and Name) that `where` selects, and its ID to *ids when given, in the
// order the query answers them. The sub-fields are the four plain column names. S_OK, also for no
// row (nothing appended); E_POINTER for null names; E_NOINTERFACE; kFieldNotFound for a column the
// cursor lacks; the failure of making or evaluating the query, of a read or of converting an ID to
// a 32-bit integer (VariantChangeType; the entries before it stay appended); E_OUTOFMEMORY. An ID
// list over caller storage that is full throws the array's misuse exception.
HRESULT ListNamedRows(IWorkspace* workspace, BSTR systemTable, const String& where, StringArray* names,
                      BaseArray<LONG>* ids);


// ListNamedRows of the rows of `systemTable` whose plain DatasetID column is `datasetId` ("DatasetID
// = <id>": -1 selects none, a NULL DatasetID matching no number): the datasets a feature dataset
// holds. E_POINTER for null names before anything is composed; else ListNamedRows' answers.
HRESULT ListNamedRowsOfDataset(IWorkspace* workspace, BSTR systemTable, LONG datasetId, StringArray* names,
                               BaseArray<LONG>* ids) noexcept;
// The pieces of CopyClassRows, for copies of a class's (or a network's) rows that do more per row.
// SearchClassRows: the rows of `systemTable` in `source` whose `classIdColumn` is `classId`, searched
// with the plain `columns` joined by "," as sub-fields and "<classIdColumn> = <id>" (recycling),
// into *cursor, and the positions of `columns` in it into positions[0..columns.size()). S_OK;
// E_NOINTERFACE for a workspace lacking ISystemTableNaming or IWorkspaceTableAccess; kFieldNotFound
// for a missing column; the failure of qualifying, opening or searching. Throws std::bad_alloc.
HRESULT SearchClassRows(IWorkspace* source, BSTR systemTable, BSTR classIdColumn, std::span<const BSTR> columns,
                        LONG classId, IRowCursor** cursor, LONG* positions);
// OpenClassRowsInsert: the buffering insert cursor and a row buffer of `systemTable` in
// `destination` (OpenSystemTableInserter), the buffer's `classIdColumn` set to `classId` for every
// insert, and the positions of `columns` in the cursor into positions[0..columns.size()). S_OK; the
// failures of OpenSystemTableInserter; kFieldNotFound; the failure of putting the ID. Throws
// std::bad_alloc.
HRESULT OpenClassRowsInsert(IWorkspace* destination, BSTR systemTable, BSTR classIdColumn,
                            std::span<const BSTR> columns, LONG classId, IRowCursor** insert, IRowValues** buffer,
                            LONG* positions);

// The ID of the copy of the source dataset whose ID `value` holds (converted to a 32-bit integer
// when it is not VT_I4), of dataset type `datasetType`, as the copy map `mapping` of a transfer
// between two geodatabases knows it (ITransferContext::FindByID, then the entry's
// ITransferredDataset::TargetID). S_OK with *mapped; S_FALSE when the map holds no copy of it (a
// record naming it is to be left out; *mapped unwritten); the failure of the conversion, of the
// look-up or of reading the entry; E_NOINTERFACE for an entry without ITransferredDataset.
HRESULT MapDatasetID(ITransferContext* mapping, const VARIANT& value, LONG datasetType, LONG* mapped) noexcept;

// Moves the row `rowId` of `systemTable` (a table of named datasets, spelling ID and DatasetID as
// GDB_ObjectClasses does) into the feature dataset `datasetId`: "UPDATE table SET DatasetID = ...
// WHERE ID = rowId" with the qualified columns, SqlIdOrNull's value (-1 alone is NULL; any other
// value written as it is). ExecuteOnSystemTable's answers.
HRESULT SetDatasetIDOfRow(IWorkspace* workspace, BSTR systemTable, LONG rowId, LONG datasetId) noexcept;

// Two system tables of one workspace joined in one query ("first, second", both qualified): the
// query side of `first` and the statement names of `second`, each qualifying its own columns.
class SystemTableJoin {
 public:
  // S_OK; SystemTableQuery::Open's failure for `first`, QualifiedStatementNames::Open's for `second`.
  HRESULT Open(IUnknown* workspace, BSTR first, BSTR second);
  const SystemTableQuery& First() const noexcept { return first_; }
  const QualifiedStatementNames& Second() const noexcept { return second_; }
  // A new query definition over both tables with `subFields` and `where`: S_OK or the failure of
  // creating or setting it. Throws std::bad_alloc.
  HRESULT NewQuery(const String& subFields, const String& where, IQueryDefinition** query) const;

 private:
  SystemTableQuery first_;
  QualifiedStatementNames second_;
};
