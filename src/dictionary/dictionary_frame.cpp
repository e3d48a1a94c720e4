#include "dictionary/dictionary_frame.h"

#include <string_view>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/rows.h"
#include "schema/sql_text.h"
#include "system/text.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

HRESULT AskSkipsLookups(IWorkspace* workspace) noexcept {
  VARIANT_BOOL skips = VARIANT_FALSE;
  if (!workspace || FAILED(workspace->SkipsDictionaryLookups(&skips))) return E_FAIL;
  return skips ? S_FALSE : S_OK;
}

String NameMatchClause(std::initializer_list<NameTerm> terms, NameMatch match, const String& upperFunction) {
  String clause;
  for (const NameTerm& term : terms) {
    const bool present = SysStringLen(term.part) != 0;
    if (!present && term.whenAbsent == AbsentPart::kNotCompared) continue;
    if (!clause.IsEmpty()) clause += u" AND ";
    if (!present && term.whenAbsent == AbsentPart::kIsNull) {
      clause += term.column + u" IS NULL";
      continue;
    }
    const std::u16string_view part(term.part ? term.part : u"", SysStringLen(term.part));
    String written;
    if (match == NameMatch::kIgnoringCase)
      written.Format(u"%s(%s) = %s", upperFunction, term.column, SqlTextLiteral(FoldUpper(part)));
    else
      written.Format(u"%s = %s", term.column, SqlTextLiteral(part));
    clause += written;
  }
  return clause;
}

String CompleteNameClause(const QualifiedNameParts& parts, const NameColumns& columns, NameMatch match,
                          const String& upperFunction) {
  const bool owner = QualifiedNameParts::IsPresent(parts.owner);
  return NameMatchClause({{columns.database, owner ? BSTR(parts.database) : nullptr, AbsentPart::kNotCompared},
                          {columns.owner, parts.owner, AbsentPart::kNotCompared},
                          {columns.name, parts.table, AbsentPart::kEmptyText}},
                         match, upperFunction);
}

String AppendedNameClause(const QualifiedNameParts& parts, const NameColumns& columns, NameMatch match,
                          const String& upperFunction) {
  return NameMatchClause({{columns.name, parts.table, AbsentPart::kEmptyText},
                          {columns.database, parts.database, AbsentPart::kNotCompared},
                          {columns.owner, parts.owner, AbsentPart::kNotCompared}},
                         match, upperFunction);
}

String AllPartsNameClause(const QualifiedNameParts& parts, const NameColumns& columns, NameMatch match,
                          const String& upperFunction) {
  return NameMatchClause({{columns.name, parts.table, AbsentPart::kIsNull},
                          {columns.owner, parts.owner, AbsentPart::kIsNull},
                          {columns.database, parts.database, AbsentPart::kIsNull}},
                         match, upperFunction);
}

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
  if (FAILED(rules_->QualifyColumnName(BString(table_), column, &qualified))) return TextOf(column);
  return TextOf(qualified);
}

HRESULT QualifiedStatementNames::UpperFunction(String* name) const {
  BString function;
  if (FAILED(naming_->UpperFunctionName(&function)) || !function.Length()) return E_FAIL;
  *name = TextOf(function);
  return S_OK;
}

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

HRESULT QualifiedStatementNames::Split(BSTR name, QualifiedNameParts* parts) const {
  return rules_->SplitQualifiedName(name, &parts->database, &parts->owner, &parts->table);
}

HRESULT SystemTableQuery::Open(IUnknown* workspace, BSTR systemTable) {
  if (!workspace) return E_NOINTERFACE;
  access_ = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access_) return E_NOINTERFACE;
  return QualifiedStatementNames::Open(workspace, systemTable);
}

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
    if (FAILED(cursor->FindField(BString(column), position))) *position = -1;
    return *position < 0 ? kFieldNotFound : S_OK;
  });
}

HRESULT SystemTableQuery::OpenTable(IRowTable** table) const {
  return access_->OpenTable(BString(Table()), table);
}

HRESULT OpenBufferedInsert(IRowTable* table, IRowValues** buffer, IRowCursor** cursor) noexcept {
  const HRESULT hr = table->CreateRowBuffer(buffer);
  return FAILED(hr) ? hr : table->Insert(VARIANT_FALSE, cursor);
}

HRESULT PutColumnValue(IRowTable* table, IRowValues* buffer, BSTR column, const VARIANT& value) noexcept {
  LONG position = -1;
  if (FAILED(table->FindField(column, &position)) || position < 0) return kFieldNotFound;
  return FAILED(buffer->PutValue(position, value)) ? E_FAIL : S_OK;
}

HRESULT OpenSystemTable(IUnknown* workspace, BSTR systemTable, IRowTable** opened) {
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!naming || !access) return E_NOINTERFACE;
  BString qualified;
  const HRESULT hr = naming->QualifySystemTableName(systemTable, &qualified);
  return FAILED(hr) ? hr : access->OpenTable(qualified, opened);
}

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

BSTR StoredTextOrNull(const VARIANT& value) noexcept {
  return value.vt == VT_BSTR && SysStringLen(value.bstrVal) ? value.bstrVal : nullptr;
}

LONG StoredIdOrNone(const VARIANT& value) noexcept { return value.vt == VT_I4 ? value.lVal : -1; }

String SqlIdOrNull(LONG id) {
  if (id == -1) return u"NULL";
  String text;
  text.Format(u"%d", id);
  return text;
}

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

bool IsIdListText(const String& ids) noexcept {
  return ids.View().find_first_not_of(u"0123456789,-") == std::u16string_view::npos;
}

}  // namespace

HRESULT DeleteRowsWithIds(IWorkspace* workspace, const String& table, const String& column,
                          const String& ids) noexcept {
  if (ids.IsEmpty()) return S_OK;
  if (!IsIdListText(ids)) return E_INVALIDARG;
  return AnswerOutOfMemory([&] {
    String statement;
    statement.Format(u"DELETE FROM %s WHERE %s IN (%s)", table, column, ids);
    return workspace->ExecuteSQL(BString(statement));
  });
}
