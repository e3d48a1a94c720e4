/*
 * Supplies the shared steps for working on the system tables: qualifying table and column names,
 * composing name conditions, running queries, and reading, copying, inserting and deleting rows.
 * QualifiedStatementNames resolves a table name once in Open and keeps it with the provider
 * interfaces; SystemTableQuery adds table access, and SystemTableInsert and SystemTableJoin build
 * on that. Open must succeed before the other methods of these classes are used, because they call
 * the kept interfaces without a test. Name handling also maps between records that store no owner
 * and names that belong to the dictionary's owner, in BuildRecordName one way and SplitForLookup
 * the other.
 */
#include "dictionary/dictionary_frame.h"

#include <string_view>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "schema/id_set_where_clause.h"
#include "ole/error_info.h"
#include "schema/sql_text.h"
#include "system/text.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

// S_FALSE means that look-ups are to be skipped and S_OK that they are to be made, so a caller has
// to compare with S_OK and not merely test for success.
HRESULT AskSkipsLookups(IWorkspace* workspace) noexcept {
  VARIANT_BOOL skips = VARIANT_FALSE;
  if (!workspace || FAILED(workspace->SkipsDictionaryLookups(&skips))) return E_FAIL;
  return skips ? S_FALSE : S_OK;
}

// Joins one comparison per term with AND. Ignoring case with the function UPPER, a column Name and
// the part Roads give UPPER(Name) = 'ROADS'; an exact match gives Name = 'Roads'. If every term is
// left out, the clause is empty.
String NameMatchClause(std::initializer_list<NameTerm> terms, NameMatch match, const String& upperFunction) {
  String clause;
  for (const NameTerm& term : terms) {
    const bool present = SysStringLen(term.part) != 0;
    // An absent part is left out, tested against NULL, or compared with the empty text, as its
    // term asks. The last case falls through to the comparison below.
    if (!present && term.whenAbsent == AbsentPart::kNotCompared) continue;
    if (!clause.IsEmpty()) clause += u" AND ";
    if (!present && term.whenAbsent == AbsentPart::kIsNull) {
      clause += term.column + u" IS NULL";
      continue;
    }
    // A null BSTR is read as empty text here, which keeps the view from being built on a null
    // pointer.
    const std::u16string_view part(term.part ? term.part : u"", SysStringLen(term.part));
    String written;
    if (match == NameMatch::kIgnoringCase)
      written.Format(u"%s(%s) = %s", upperFunction, term.column, SqlTextLiteral(FoldUpper(part)));
    else
      written.Format(u"%s = %s", term.column, SqlTextLiteral(part));
    // The parentheses are needed because AND binds tighter than OR; without them a row with a NULL
    // column could match regardless of the other terms.
    if (present && term.orNull) written = u"(" + written + u" OR " + term.column + u" IS NULL)";
    clause += written;
  }
  return clause;
}

String CompleteNameClause(const QualifiedNameParts& parts, const NameColumns& columns, NameMatch match,
                          const String& upperFunction) {
  // The database is compared only when an owner is present too. A name with a database but no
  // owner is therefore matched by its table part, plus whatever OwnerTerm adds.
  const bool owner = QualifiedNameParts::IsPresent(parts.owner);
  return NameMatchClause({{columns.database, owner ? BSTR(parts.database) : nullptr, AbsentPart::kNotCompared},
                          parts.OwnerTerm(columns.owner, AbsentPart::kNotCompared),
                          {columns.name, parts.table, AbsentPart::kEmptyText}},
                         match, upperFunction);
}

String AppendedNameClause(const QualifiedNameParts& parts, const NameColumns& columns, NameMatch match,
                          const String& upperFunction) {
  // Unlike CompleteNameClause, this compares the database whenever it is present, with or without
  // an owner, and puts the name term first.
  return NameMatchClause({{columns.name, parts.table, AbsentPart::kEmptyText},
                          {columns.database, parts.database, AbsentPart::kNotCompared},
                          parts.OwnerTerm(columns.owner, AbsentPart::kNotCompared)},
                         match, upperFunction);
}

String AllPartsNameClause(const QualifiedNameParts& parts, const NameColumns& columns, NameMatch match,
                          const String& upperFunction) {
  // An absent part must be NULL in the row here, so a bare name does not match a record that
  // stores a database.
  return NameMatchClause({{columns.name, parts.table, AbsentPart::kIsNull},
                          parts.OwnerTerm(columns.owner, AbsentPart::kIsNull),
                          {columns.database, parts.database, AbsentPart::kIsNull}},
                         match, upperFunction);
}

// The table name is stored only after qualification succeeds. The two interfaces are kept for the
// later calls that qualify columns and split names.
HRESULT QualifiedStatementNames::Open(IUnknown* workspace, BSTR systemTable) {
  if (!workspace) return E_NOINTERFACE;
  rules_ = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  naming_ = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
  if (!rules_ || !naming_) return E_NOINTERFACE;
  BString qualified;
  const HRESULT hr = naming_->QualifySystemTableName(systemTable, &qualified);
  if (FAILED(hr)) return hr;
  table_ = TextOf(qualified);
  return S_OK;
}

String QualifiedStatementNames::Column(BSTR column) const {
  BString qualified;
  // A column that cannot be qualified is written bare, so the statement is still composed and the
  // method has no failure to report.
  if (FAILED(rules_->QualifyColumnName(BString(table_), column, &qualified))) return TextOf(column);
  return TextOf(qualified);
}

HRESULT QualifiedStatementNames::UpperFunction(String* name) const {
  BString function;
  // An empty function name is a failure as well, since a clause built with it would lose the
  // function call around the column.
  if (FAILED(Naming()->UpperFunctionName(&function)) || !function.Length()) return E_FAIL;
  *name = TextOf(function);
  return S_OK;
}

// Chooses how names are compared in this workspace's SQL. If comparisons need upper case, the
// answer is kIgnoringCase with the function's name; otherwise it is kExact with an empty name,
// which NameMatchClause then does not use.
HRESULT QualifiedStatementNames::DialectMatch(NameMatch* match, String* upperFunction) const {
  VARIANT_BOOL needUpper = VARIANT_FALSE;
  if (FAILED(rules_->ComparisonsNeedUpper(&needUpper))) return E_FAIL;
  upperFunction->Empty();
  *match = NameMatch::kExact;
  if (!needUpper) return S_OK;
  BString function;
  if (FAILED(rules_->FunctionName(kSqlUpperFunction, &function)) || !function.Length()) return E_FAIL;
  *upperFunction = TextOf(function);
  *match = NameMatch::kIgnoringCase;
  return S_OK;
}

HRESULT QualifiedNameParts::Split(IUnknown* workspace, BSTR name, QualifiedNameParts* parts) {
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  return rules ? rules->SplitQualifiedName(name, &parts->database, &parts->owner, &parts->table) : E_NOINTERFACE;
}

// Uses the rules interface kept by Open, where the static QualifiedNameParts::Split asks the
// workspace for it on each call.
HRESULT QualifiedStatementNames::Split(BSTR name, QualifiedNameParts* parts) const {
  return rules_->SplitQualifiedName(name, &parts->database, &parts->owner, &parts->table);
}

// Finds the owner by qualifying the table's name and taking the owner part of the result. A
// failure gives an empty string, which callers test with IsPresent and treat as having no
// dictionary owner.
BString DictionaryOwnerOf(ISqlNameRules* rules, ISystemTableNaming* naming, BSTR systemTable) {
  BString qualified;
  QualifiedNameParts parts;
  if (FAILED(naming->QualifyDatasetName(systemTable, &qualified)) ||
      FAILED(rules->SplitQualifiedName(qualified, &parts.database, &parts.owner, &parts.table)))
    return {};
  return std::move(parts.owner);
}

BString QualifiedStatementNames::DictionaryOwner() const {
  return DictionaryOwnerOf(rules_.Get(), naming_.Get(), BString(table_));
}

namespace {

// Whether the workspace qualifies the bare name `table` with `owner` (its bare names reach that
// owner's tables).
bool BareNameReaches(ISqlNameRules* rules, ISystemTableNaming* naming, BSTR table, const BString& owner) {
  // The name makes a round trip: built bare, qualified by the workspace, split again, and its
  // owner compared ignoring case. A failure at any step answers false, which makes BuildRecordName
  // write the owner out.
  BString bare, qualified;
  QualifiedNameParts parts;
  return SUCCEEDED(rules->BuildQualifiedName(nullptr, nullptr, table, &bare)) &&
         SUCCEEDED(naming->QualifyDatasetName(bare, &qualified)) &&
         SUCCEEDED(rules->SplitQualifiedName(qualified, &parts.database, &parts.owner, &parts.table)) &&
         TextOf(parts.owner).CompareNoCase(TextOf(owner).View()) == 0;
}

}  // namespace

// A record with neither database nor owner stands for a table of the dictionary's owner. With
// dictionary owner ADMIN and table Roads, the name stays bare if the workspace qualifies Roads
// with ADMIN; if it would qualify it with another user, the owner ADMIN is written so that the
// name does not reach that user's table.
HRESULT BuildRecordName(ISqlNameRules* rules, BSTR database, BSTR owner, BSTR table, BSTR* name) {
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(rules);
  // A record that stores a database or an owner is named just as stored, as is any record when the
  // provider has no naming interface.
  if (SysStringLen(database) || SysStringLen(owner) || !naming)
    return rules->BuildQualifiedName(database, owner, table, name);
  const BString dictionaryOwner = DictionaryOwnerOf(rules, naming.Get(), GDB_ObjectClasses::kTable);
  const bool bare = !QualifiedNameParts::IsPresent(dictionaryOwner) ||
                    BareNameReaches(rules, naming.Get(), table, dictionaryOwner);
  return rules->BuildQualifiedName(nullptr, bare ? nullptr : BSTR(dictionaryOwner), table, name);
}

HRESULT QualifiedStatementNames::SplitForLookup(BSTR name, QualifiedNameParts* parts) const {
  const BString dictionaryOwner = DictionaryOwner();
  // Without a dictionary owner there is no stored NULL to allow for, so the name is split as given
  // and not qualified first.
  if (!QualifiedNameParts::IsPresent(dictionaryOwner)) return Split(name, parts);
  BString qualified;
  HRESULT hr = naming_->QualifyDatasetName(name, &qualified);
  if (FAILED(hr) || FAILED(hr = Split(qualified, parts))) return hr;
  // Set when the qualified name has no database and its owner is the dictionary's, ignoring case.
  // Such a table may be recorded without an owner, as BuildRecordName assumes when it reads a
  // record back.
  parts->ownerKeptAsNull = !QualifiedNameParts::IsPresent(parts->database) &&
                           TextOf(parts->owner).CompareNoCase(TextOf(dictionaryOwner).View()) == 0;
  return S_OK;
}

HRESULT SystemTableQuery::Open(IUnknown* workspace, BSTR systemTable) {
  if (!workspace) return E_NOINTERFACE;
  // Table access is checked before the base class resolves the name, so a workspace lacking it is
  // refused without asking for a qualification.
  access_ = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access_) return E_NOINTERFACE;
  return QualifiedStatementNames::Open(workspace, systemTable);
}

// The definition is held locally until its table, columns and condition are set; on a failure it
// is released and *query is not written.
HRESULT SystemTableQuery::NewQuery(const String& subFields, const String& where, IQueryDefinition** query) const {
  InterfacePtr<IQueryDefinition> made;
  HRESULT hr = access_->CreateQueryDefinition(made.Reset());
  if (SUCCEEDED(hr)) hr = made->SetTables(BString(Table()));
  if (SUCCEEDED(hr)) hr = made->SetSubFields(BString(subFields));
  if (SUCCEEDED(hr)) hr = made->SetWhereClause(BString(where));
  if (FAILED(hr)) return hr;
  *query = made.Detach();
  return S_OK;
}

HRESULT FindColumn(IRowCursor* cursor, const String& column, LONG* position) noexcept {
  *position = -1;
  return AnswerOutOfMemory([&] {
    // A failed search and a negative position are treated alike: the caller gets kFieldNotFound
    // and a position of -1.
    if (FAILED(cursor->FindField(BString(column), position))) *position = -1;
    return *position < 0 ? kFieldNotFound : S_OK;
  });
}

HRESULT FindColumn(IRowCursor* cursor, BSTR column, LONG* position) noexcept {
  *position = -1;
  // The conversion to String can allocate, so it has its own guard in this noexcept overload.
  return AnswerOutOfMemory([&] { return FindColumn(cursor, TextOf(column), position); });
}

// Fills values[i] from positions[i] and stops at the first failure; values read before it stay in
// the array, so use the array only after S_OK.
HRESULT ReadColumnValues(IStoredRow* row, const LONG* positions, size_t count, Variant* values) noexcept {
  for (size_t i = 0; i < count; ++i) {
    const HRESULT hr = row->GetValue(positions[i], &values[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The two position arrays run in parallel: the value at from[i] goes to to[i], so the tables may
// order their columns differently. Values pass as variants without conversion, which keeps NULL as
// NULL.
HRESULT CopyColumnValues(IStoredRow* row, const LONG* from, IRowValues* buffer, const LONG* to, size_t count) noexcept {
  for (size_t i = 0; i < count; ++i) {
    Variant value;
    HRESULT hr = row->GetValue(from[i], &value);
    if (FAILED(hr) || FAILED(hr = buffer->PutValue(to[i], value))) return hr;
  }
  return S_OK;
}

HRESULT SystemTableQuery::OpenTable(IRowTable** table) const {
  return access_->OpenTable(BString(Table()), table);
}

// The buffer is created before the cursor, so a failure there leaves no insert cursor open.
HRESULT OpenBufferedInsert(IRowTable* table, IRowValues** buffer, IRowCursor** cursor) noexcept {
  const HRESULT hr = table->CreateRowBuffer(buffer);
  return FAILED(hr) ? hr : table->Insert(VARIANT_FALSE, cursor);
}

HRESULT PutColumnValue(IRowTable* table, IRowValues* buffer, BSTR column, const VARIANT& value) noexcept {
  LONG position = -1;
  // A missing column answers kFieldNotFound and a refused value E_FAIL, so the caller can tell a
  // table of another layout from a bad value.
  if (FAILED(table->FindField(column, &position)) || position < 0) return kFieldNotFound;
  return FAILED(buffer->PutValue(position, value)) ? E_FAIL : S_OK;
}

// Opens a system table without a QualifiedStatementNames object, and therefore does not require
// ISqlNameRules of the workspace.
HRESULT OpenSystemTable(IUnknown* workspace, BSTR systemTable, IRowTable** opened) {
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!naming || !access) return E_NOINTERFACE;
  BString qualified;
  const HRESULT hr = naming->QualifySystemTableName(systemTable, &qualified);
  return FAILED(hr) ? hr : access->OpenTable(qualified, opened);
}

HRESULT OpenSystemTableInserter(IUnknown* workspace, BSTR systemTable, IRowCursor** insert, IRowValues** buffer) {
  // The table pointer is local and released on return; the caller keeps only the cursor and the
  // buffer.
  InterfacePtr<IRowTable> table;
  HRESULT hr = OpenSystemTable(workspace, systemTable, table.Reset());
  if (FAILED(hr) || FAILED(hr = table->Insert(VARIANT_TRUE, insert))) return hr;
  return table->CreateRowBuffer(buffer);
}

// Searches the rows of one class and writes the position of columns[i] to positions[i], so
// positions must have room for as many entries as columns.
HRESULT SearchClassRows(IWorkspace* source, BSTR systemTable, BSTR classIdColumn, std::span<const BSTR> columns,
                        LONG classId, IRowCursor** cursor, LONG* positions) {
  InterfacePtr<IRowTable> table;
  HRESULT hr = OpenSystemTable(source, systemTable, table.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowFilter> filter;
  if (FAILED(hr = CopyQueryFilter(nullptr, filter.Reset()))) return hr;
  String subFields, where;
  for (BSTR column : columns) {
    // Columns are joined with commas and none leads or trails: two columns A and B give A,B.
    if (!subFields.IsEmpty()) subFields += u",";
    subFields += TextOf(column);
  }
  where.Format(u"%s = %d", classIdColumn, classId);
  if (FAILED(hr = filter->SetSubFields(BString(subFields))) || FAILED(hr = filter->SetWhereClause(BString(where))) ||
      FAILED(hr = table->Search(filter.Get(), VARIANT_TRUE, cursor)))
    return hr;
  // The cursor is already handed out when the columns are looked up, so the caller has to release
  // it even when this answers a failure.
  return FindColumns(*cursor, columns, positions);
}

HRESULT OpenClassRowsInsert(IWorkspace* destination, BSTR systemTable, BSTR classIdColumn,
                            std::span<const BSTR> columns, LONG classId, IRowCursor** insert, IRowValues** buffer,
                            LONG* positions) {
  HRESULT hr = OpenSystemTableInserter(destination, systemTable, insert, buffer);
  LONG classPosition = -1;
  if (FAILED(hr) || FAILED(hr = FindColumn(*insert, TextOf(classIdColumn), &classPosition)) ||
      FAILED(hr = FindColumns(*insert, columns, positions)))
    return hr;
  // The class ID is put into the buffer once. CopyColumnValues writes only the copied columns, so
  // the value stays there for each row inserted from this buffer.
  return (*buffer)->PutValue(classPosition, Variant(int32_t(classId)));
}

// Reads the source rows one by one, carries the listed columns into one reused buffer and inserts
// it under the destination class ID. The class column must not be among the listed columns, or the
// source's ID would overwrite the destination's.
HRESULT CopyClassRows(IWorkspace* source, IWorkspace* destination, BSTR systemTable, BSTR classIdColumn,
                      std::span<const BSTR> columns, LONG sourceClassId, LONG destinationClassId) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IRowCursor> rows, insert;
    InterfacePtr<IRowValues> buffer;
    std::vector<LONG> from(columns.size(), -1), to(columns.size(), -1);
    HRESULT hr = SearchClassRows(source, systemTable, classIdColumn, columns, sourceClassId, rows.Reset(), from.data());
    if (FAILED(hr)) return hr;
    InterfacePtr<IStoredRow> row;
    while ((hr = rows->NextRow(row.Reset())) == S_OK) {
      // The destination is opened on the first source row only. A class without rows thus needs no
      // access to the destination, and the empty insert pointer later tells that nothing was
      // copied.
      if (!insert && FAILED(hr = OpenClassRowsInsert(destination, systemTable, classIdColumn, columns,
                                                     destinationClassId, insert.Reset(), buffer.Reset(), to.data())))
        return hr;
      if (FAILED(hr = CopyColumnValues(row.Get(), from.data(), buffer.Get(), to.data(), columns.size())) ||
          FAILED(hr = insert->InsertRow(buffer.Get(), nullptr)))
        return hr;
    }
    // The loop ends on a failure as well as at the last row; a failed read is answered before the
    // flush.
    if (FAILED(hr)) return hr;
    // The flush's answer is returned because buffered rows may fail only when they are written
    // out.
    return insert ? insert->Flush() : S_FALSE;
  });
}

// The conversion reports failure by exception, which is turned into DISP_E_TYPEMISMATCH here;
// *text is assigned only after the conversion succeeded.
HRESULT StoredValueAsText(const VARIANT& value, String* text) {
  try {
    Variant converted;
    converted.ChangeType(VT_BSTR, &value);
    *text = TextOf(converted.bstrVal);
    return S_OK;
  } catch (const VariantConversionError&) {
    return DISP_E_TYPEMISMATCH;
  }
}

// Returns the variant's own string and not a copy, so the result must not be freed or used after
// the variant is cleared. Empty text counts as absent, like NULL.
BSTR StoredTextOrNull(const VARIANT& value) noexcept {
  return value.vt == VT_BSTR && SysStringLen(value.bstrVal) ? value.bstrVal : nullptr;
}

// Only a 32-bit integer is taken as an ID; NULL and every other type give -1, the mark for none.
LONG StoredIdOrNone(const VARIANT& value) noexcept { return value.vt == VT_I4 ? value.lVal : -1; }

// The writing counterpart of StoredIdOrNone: -1 becomes the word NULL and 7 becomes 7, ready to be
// put into a statement.
String SqlIdOrNull(LONG id) {
  if (id == -1) return u"NULL";
  String text;
  text.Format(u"%d", id);
  return text;
}

// Reads the ID, and the dataset ID if asked for, from the first row and ignores further rows.
// S_FALSE means no row; provider failures are reduced to E_FAIL. With a null datasetId the dataset
// column is not looked up, so the query need not select it.
HRESULT ReadIDOfFirstRow(IRowCursor* cursor, const String& idColumn, const String& datasetColumn, LONG* id,
                         LONG* datasetId) noexcept {
  LONG idPosition = -1, datasetPosition = -1;
  if (FAILED(FindColumn(cursor, idColumn, &idPosition)) ||
      (datasetId && FAILED(FindColumn(cursor, datasetColumn, &datasetPosition))))
    return E_FAIL;
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = cursor->NextRow(row.Reset());
  if (hr != S_OK) return FAILED(hr) ? E_FAIL : S_FALSE;
  Variant idValue, datasetValue;
  // Both values are read before either output is written, so a failure leaves the caller's
  // variables as they were.
  if (FAILED(row->GetValue(idPosition, &idValue)) ||
      (datasetId && FAILED(row->GetValue(datasetPosition, &datasetValue))))
    return E_FAIL;
  *id = StoredInteger(idValue);
  if (datasetId) *datasetId = StoredIdOrNone(datasetValue);
  return S_OK;
}

// Lets a look-up answer not found when its query could not be evaluated, clearing the error
// information because S_FALSE is no error to the caller.
HRESULT NotFoundForUnevaluatedQuery() noexcept {
  SetErrorInfo(0, nullptr);
  return S_FALSE;
}

// The positions are those of the database, owner and name columns, in that order. Empty and NULL
// parts both reach BuildRecordName as null, so it can recognize a record without an owner.
HRESULT QualifiedNameOfRow(ISqlNameRules* rules, IRowValues* row, const LONG (&positions)[3], String* name) {
  Variant values[3];
  for (int i = 0; i < 3; ++i)
    if (FAILED(row->GetValue(positions[i], &values[i]))) return E_FAIL;
  BString built;
  const HRESULT hr = BuildRecordName(rules, StoredTextOrNull(values[0]), StoredTextOrNull(values[1]),
                                     StoredTextOrNull(values[2]), &built);
  if (FAILED(hr)) return hr;
  *name = TextOf(built);
  return S_OK;
}

HRESULT AppendNameOfRow(ISqlNameRules* rules, IRowValues* row, const LONG (&positions)[3], StringArray* names) {
  String name;
  const HRESULT hr = QualifiedNameOfRow(rules, row, positions, &name);
  // Nothing is appended for a row whose name cannot be built, so a failure adds no blank entry.
  if (SUCCEEDED(hr)) names->Add(name);
  return hr;
}

HRESULT AppendNamedRow(ISqlNameRules* rules, IRowValues* row, const LONG (&positions)[4], StringArray* names,
                       BaseArray<LONG>* ids) {
  // Position 0 is the ID column and 1 to 3 are the name parts. The name is added before the ID is
  // read, so names and ids pair up by index only when every call succeeded.
  HRESULT hr = AppendNameOfRow(rules, row, {positions[1], positions[2], positions[3]}, names);
  if (FAILED(hr) || !ids) return hr;
  Variant id;
  if (FAILED(row->GetValue(positions[0], &id))) return E_FAIL;
  // The conversion is done in place and accepts other numeric types than a 32-bit integer; a NULL
  // ID cannot be converted and its failure is answered.
  if (FAILED(hr = VariantChangeType(&id, &id, 0, VT_I4))) return hr;
  ids->Add(id.lVal);
  return S_OK;
}

// Appends to the caller's arrays without emptying them, so entries already there stay in front.
// ids may be null when only names are wanted. The condition is passed through as composed by the
// caller.
HRESULT ListNamedRows(IWorkspace* workspace, BSTR systemTable, const String& where, StringArray* names,
                      BaseArray<LONG>* ids) {
  // The columns every table of named datasets spells alike; GDB_ObjectClasses' constants stand for
  // them.
  using NamedRows = GDB_ObjectClasses;
  if (!names) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, systemTable);
    if (FAILED(hr)) return hr;
    String subFields;
    subFields.Format(u"%s, %s, %s, %s", NamedRows::ID, NamedRows::DatabaseName, NamedRows::Owner, NamedRows::Name);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = query.NewQuery(subFields, where, definition.Reset()))) return hr;
    if (FAILED(hr = definition->Evaluate(cursor.Reset()))) return hr;
    const String columns[4] = {TextOf(NamedRows::ID), TextOf(NamedRows::DatabaseName), TextOf(NamedRows::Owner),
                               TextOf(NamedRows::Name)};
    LONG positions[4];
    if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
    InterfacePtr<IStoredRow> row;
    // The first row that cannot be read ends the listing; names appended before it remain in the
    // array.
    while ((hr = cursor->NextRow(row.Reset())) == S_OK)
      if (FAILED(hr = AppendNamedRow(query.Rules(), row.Get(), positions, names, ids))) return hr;
    return FAILED(hr) ? hr : S_OK;
  });
}

// Opens the table, then its row buffer and insert cursor. Put and Insert use all three without a
// test, so they may be called only after this succeeded.
HRESULT SystemTableInsert::Open(IUnknown* workspace, BSTR systemTable) {
  HRESULT hr = query_.Open(workspace, systemTable);
  if (FAILED(hr) || FAILED(hr = query_.OpenTable(table_.Reset()))) return hr;
  return OpenBufferedInsert(table_.Get(), buffer_.Reset(), cursor_.Reset());
}

HRESULT SystemTableInsert::Put(BSTR column, const VARIANT& value) noexcept {
  return PutColumnValue(table_.Get(), buffer_.Get(), column, value);
}

HRESULT SystemTableInsert::Insert(LONG* newId) noexcept {
  return AnswerOutOfMemory([&] {
    Variant id;
    // The buffer is not cleared after the insert, so for a further row the caller must set each
    // column whose value differs. *newId is written only when the insert succeeded.
    const HRESULT hr = cursor_->InsertRow(buffer_.Get(), &id);
    if (FAILED(hr)) return hr;
    *newId = StoredInteger(id);
    return S_OK;
  });
}

// Collects the IDs first and appends them in one piece, so a value that cannot be read or
// converted leaves *list unchanged. No separator is put before the new IDs, so a caller with text
// already in the list has to add the comma.
HRESULT AppendIdsOfCursor(IRowCursor* cursor, const String& column, String* list) {
  LONG position = -1;
  HRESULT hr = FindColumn(cursor, column, &position);
  if (FAILED(hr)) return hr;
  std::vector<LONG> ids;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    Variant value, id;
    if (FAILED(hr = row->GetValue(position, &value))) return hr;
    if (FAILED(hr = VariantChangeType(&id, &value, 0, VT_I4))) return hr;
    ids.push_back(id.lVal);
  }
  *list += SqlIdList(ids);
  return S_OK;
}

namespace {

// The text is put into a statement as it stands, so only digits, commas and minus signs are let
// through: 4,-1 passes, while 4 OR 1 does not because of its spaces and letters.
bool IsIdListText(const String& ids) noexcept {
  return ids.View().find_first_not_of(u"0123456789,-") == std::u16string_view::npos;
}

}  // namespace

HRESULT DeleteRowsWithIds(IWorkspace* workspace, const String& table, const String& column,
                          const String& ids) noexcept {
  // An empty list means nothing to delete. It is answered here because IN () is not valid SQL, and
  // callers may pass the list of a network without rules.
  if (ids.IsEmpty()) return S_OK;
  if (!IsIdListText(ids)) return E_INVALIDARG;
  return AnswerOutOfMemory([&] {
    String statement;
    statement.Format(u"DELETE FROM %s WHERE %s IN (%s)", table, column, ids);
    return workspace->ExecuteSQL(BString(statement));
  });
}

// Selects by the DatasetID column of the given table, whose name is taken from GDB_ObjectClasses,
// so the table must spell that column the same way.
HRESULT ListNamedRowsOfDataset(IWorkspace* workspace, BSTR systemTable, LONG datasetId, StringArray* names,
                               BaseArray<LONG>* ids) noexcept {
  if (!names) return E_POINTER;
  return AnswerOutOfMemory([&] {
    String where;
    where.Format(u"%s = %d", GDB_ObjectClasses::DatasetID, datasetId);
    return ListNamedRows(workspace, systemTable, where, names, ids);
  });
}

// Translates a stored source ID to the ID its dataset received in the target. If the mapping holds
// 12 as transferred to 40, the answer is S_OK with *mapped 40; if it does not hold 12, it is
// S_FALSE and *mapped stays as it was.
HRESULT MapDatasetID(ITransferContext* mapping, const VARIANT& value, LONG datasetType, LONG* mapped) noexcept {
  HRESULT hr = S_OK;
  LONG sourceId = value.lVal;
  // The value copied above counts only for a 32-bit integer. Other types are converted, and NULL,
  // which has no number, answers the conversion's failure.
  if (value.vt != VT_I4) {
    Variant id;
    if (FAILED(hr = VariantChangeType(&id, &value, 0, VT_I4))) return hr;
    sourceId = id.lVal;
  }
  InterfacePtr<IUnknown> found;
  if ((hr = mapping->FindByID(sourceId, datasetType, found.Reset())) != S_OK) return FAILED(hr) ? hr : S_FALSE;
  auto entry = InterfacePtr<ITransferredDataset>::ConstructQuery(found.Get());
  if (!entry) return E_NOINTERFACE;
  LONG target = -1;
  if (FAILED(hr = entry->TargetID(&target))) return hr;
  *mapped = target;
  return S_OK;
}

// Dataset ID -1 takes the row out of its dataset: the statement then sets DatasetID = NULL, while
// 7 sets DatasetID = 7. A row ID that does not exist simply matches no row.
HRESULT SetDatasetIDOfRow(IWorkspace* workspace, BSTR systemTable, LONG rowId, LONG datasetId) noexcept {
  using NamedRows = GDB_ObjectClasses;
  return ExecuteOnSystemTable(workspace, systemTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"UPDATE %s SET %s = %s WHERE %s = %d", names.Table(), names.Column(NamedRows::DatasetID),
                     SqlIdOrNull(datasetId), names.Column(NamedRows::ID), rowId);
    return statement;
  });
}

HRESULT SystemTableJoin::Open(IUnknown* workspace, BSTR first, BSTR second) {
  const HRESULT hr = first_.Open(workspace, first);
  return FAILED(hr) ? hr : second_.Open(workspace, second);
}

// The first table's query is made as usual and its table list is then replaced by both names, as
// in A, B. No join condition is added here, so where must relate the two tables, or each row of
// one is paired with each row of the other.
HRESULT SystemTableJoin::NewQuery(const String& subFields, const String& where, IQueryDefinition** query) const {
  InterfacePtr<IQueryDefinition> made;
  HRESULT hr = first_.NewQuery(subFields, where, made.Reset());
  if (FAILED(hr)) return hr;
  String tables;
  tables.Format(u"%s, %s", first_.Table(), second_.Table());
  if (FAILED(hr = made->SetTables(BString(tables)))) return hr;
  *query = made.Detach();
  return S_OK;
}
