#include "dictionary/qualified_name_lookups.h"

#include <utility>

#include "com/error_codes.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_constants.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/properties.h"
#include "interfaces/rows.h"
#include "interfaces/system_table_access.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

// The columns every table of named datasets spells alike; GDB_ObjectClasses' constants stand for
// them.
using NamedRows = GDB_ObjectClasses;

// The match of FindIDByQualifiedName and GetDatasetIDByName: Name always (an absent table part is
// compared with the empty text, so that no name matches every row), Owner when present, and
// DatabaseName when both it and the owner part are present.
String OwnerFirstClause(const SystemTableQuery& query, const QualifiedNameParts& parts, NameMatch match,
                        const String& upperFunction) {
  const String name = query.Column(NamedRows::Name), owner = query.Column(NamedRows::Owner),
               database = query.Column(NamedRows::DatabaseName);
  const BSTR databasePart = QualifiedNameParts::IsPresent(parts.owner) ? BSTR(parts.database) : nullptr;
  return NameMatchClause({{name, parts.table, AbsentPart::kEmptyText},
                          parts.OwnerTerm(owner, AbsentPart::kNotCompared),
                          {database, databasePart, AbsentPart::kNotCompared}},
                         match, upperFunction);
}

// The value of `column` in the first row of the query `column` where `where`: S_OK; S_FALSE for no
// row, and when the query cannot be evaluated if `evaluateFailure` is S_FALSE (no error information
// left); else `evaluateFailure` then; E_FAIL when the query cannot be made or the column, the row or
// the value cannot be had.
HRESULT FirstValueOf(const SystemTableQuery& query, const String& column, const String& where,
                     HRESULT evaluateFailure, Variant* value) {
  InterfacePtr<IQueryDefinition> definition;
  if (FAILED(query.NewQuery(column, where, definition.Reset()))) return E_FAIL;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(definition->Evaluate(cursor.Reset())))
    return evaluateFailure == S_FALSE ? NotFoundForUnevaluatedQuery() : evaluateFailure;
  LONG position = -1;
  if (FAILED(FindColumn(cursor.Get(), column, &position))) return E_FAIL;
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = cursor->NextRow(row.Reset());
  if (hr == S_FALSE) return S_FALSE;
  if (FAILED(hr) || FAILED(row->GetValue(position, value))) return E_FAIL;
  return S_OK;
}

// The frame of FindIDByQualifiedName and GetDatasetIDByName: `column` of the row whose name
// matches `name` as `match` says, read into *out by `read`.
template <class Read>
HRESULT ValueOfNamedRow(IWorkspace* workspace, BSTR systemTable, BSTR name, NameMatch match, BSTR column,
                        HRESULT evaluateFailure, LONG* out, Read read) {
  if (!out) return E_POINTER;
  if (!workspace) return E_NOINTERFACE;
  HRESULT hr = AskSkipsLookups(workspace);
  if (hr != S_OK) return hr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    if (FAILED(hr = query.Open(workspace, systemTable))) return hr;
    QualifiedNameParts parts;
    if (FAILED(hr = query.SplitForLookup(name, &parts))) return hr;
    String upperFunction;
    if (match == NameMatch::kIgnoringCase && FAILED(query.UpperFunction(&upperFunction))) return E_FAIL;
    Variant value;
    hr = FirstValueOf(query, query.Column(column), OwnerFirstClause(query, parts, match, upperFunction),
                      evaluateFailure, &value);
    if (hr == S_OK) *out = read(value);
    return hr;
  });
}

// The answer of a stored-name look-up from the workspace's caches into *stored: S_OK and failures
// are the look-up's answer; S_FALSE (nothing cached, *stored null again) lets it go on with SQL.
template <class Ask>
HRESULT AskCaches(IUnknown* workspace, BSTR* stored, Ask ask) {
  auto access = InterfacePtr<ISystemTableAccess>::ConstructQuery(workspace);
  const HRESULT hr = access ? ask(access.Get()) : S_FALSE;
  if (hr == S_FALSE) SysFreeString(std::exchange(*stored, nullptr));
  return hr;
}

// The LookupStoredQualifiedName query on `parts`: its where clause and sub-fields.
void StoredNameMatch(const QualifiedNameParts& parts, const String& database, const String& owner,
                     const String& name, const String& upperFunction, String* where, String* subFields) {
  if (QualifiedNameParts::IsPresent(parts.database)) {
    *where = NameMatchClause({{database, parts.database, AbsentPart::kEmptyText},
                              parts.OwnerTerm(owner, AbsentPart::kEmptyText),
                              {name, parts.table, AbsentPart::kEmptyText}},
                             NameMatch::kIgnoringCase, upperFunction);
    subFields->Format(u"%s, %s, %s", database, owner, name);
  } else if (QualifiedNameParts::IsPresent(parts.owner)) {
    *where = NameMatchClause(
        {parts.OwnerTerm(owner, AbsentPart::kEmptyText), {name, parts.table, AbsentPart::kEmptyText}},
        NameMatch::kIgnoringCase, upperFunction);
    subFields->Format(u"%s, %s", owner, name);
  } else {
    *where = NameMatchClause({{name, parts.table, AbsentPart::kEmptyText}}, NameMatch::kIgnoringCase, upperFunction);
    *subFields = name;
  }
}

// The qualified name built of the values of `columns` in `row`; a column the cursor lacks, and a
// value that is no non-empty text, is an absent part. `missing` answers a missing column (S_OK: read
// it as absent).
HRESULT BuildNameOfRow(ISqlNameRules* rules, IRowCursor* cursor, IStoredRow* row, const String (&columns)[3],
                       HRESULT missing, BSTR* name) {
  Variant values[3];
  for (int i = 0; i < 3; ++i) {
    LONG position = -1;
    const HRESULT found = FindColumn(cursor, columns[i], &position);
    if (FAILED(found) && missing != S_OK) return missing;
    if (SUCCEEDED(found) && FAILED(row->GetValue(position, &values[i]))) return E_FAIL;
  }
  return BuildRecordName(rules, StoredTextOrNull(values[0]), StoredTextOrNull(values[1]), StoredTextOrNull(values[2]),
                         name);
}

// The name of the first row of `query` that `where` selects, read as `subFields`, into *stored
// (BuildNameOfRow over `columns`): S_OK; S_FALSE when no row matches or the query cannot be
// evaluated (its error information cleared); E_FAIL when the next-row call fails; the failure of
// making the query.
HRESULT FirstStoredName(const SystemTableQuery& query, const String& subFields, const String& where,
                        const String (&columns)[3], BSTR* stored) {
  InterfacePtr<IQueryDefinition> definition;
  HRESULT hr = query.NewQuery(subFields, where, definition.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> row;
  if (FAILED(definition->Evaluate(cursor.Reset()))) return NotFoundForUnevaluatedQuery();
  if ((hr = cursor->NextRow(row.Reset())) == S_OK)
    return BuildNameOfRow(query.Rules(), cursor.Get(), row.Get(), columns, S_OK, stored);
  return FAILED(hr) ? E_FAIL : S_FALSE;
}

}  // namespace

HRESULT GetConnectionUserProperty(IWorkspace* workspace, BSTR* user) {
  if (!workspace || !user) return E_POINTER;
  *user = nullptr;
  InterfacePtr<IPropertyCollection> properties;
  Variant value;
  if (FAILED(workspace->ConnectionProperties(properties.Reset())) || !properties ||
      FAILED(properties->GetProperty(kUserProperty, &value)) || !StoredTextOrNull(value))
    return kPropertyNotFound;
  return HandOutText(TextOf(value.bstrVal), user);
}

HRESULT LookupStoredQualifiedName(IWorkspaceTableAccess* workspace, BSTR systemTable, BSTR databaseColumn,
                                  BSTR ownerColumn, BSTR nameColumn, BSTR name, BSTR* stored) {
  if (!workspace || !systemTable || !stored) return E_POINTER;
  *stored = nullptr;
  HRESULT hr = AskCaches(workspace, stored, [&](ISystemTableAccess* access) {
    return access->FindCachedDatasetName(systemTable, name, stored);
  });
  if (hr != S_FALSE) return hr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    if (FAILED(hr = query.Open(workspace, systemTable))) return hr;
    String upperFunction;
    if (FAILED(query.UpperFunction(&upperFunction))) return E_FAIL;
    const String columns[3] = {query.Column(databaseColumn ? databaseColumn : BSTR(NamedRows::DatabaseName)),
                               query.Column(ownerColumn ? ownerColumn : BSTR(NamedRows::Owner)),
                               query.Column(nameColumn ? nameColumn : BSTR(NamedRows::Name))};
    BString normalised;
    if (FAILED(hr = query.Naming()->QualifyDatasetName(name, &normalised))) return hr;
    QualifiedNameParts parts;
    if (FAILED(hr = query.SplitForLookup(normalised, &parts))) return hr;
    String where, subFields;
    StoredNameMatch(parts, columns[0], columns[1], columns[2], upperFunction, &where, &subFields);
    hr = FirstStoredName(query, subFields, where, columns, stored);
    if (hr != S_FALSE) return hr;
    hr = HandOutText(TextOf(name), stored);
    return FAILED(hr) ? hr : S_FALSE;
  });
}

HRESULT GetStoredQualifiedName(IWorkspaceTableAccess* workspace, BSTR systemTable, BSTR name, BSTR* stored) {
  return LookupStoredQualifiedName(workspace, systemTable, nullptr, nullptr, nullptr, name, stored);
}

HRESULT GetQualifiedNameByID(IWorkspace* workspace, BSTR systemTable, LONG id, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (id == -1) return S_FALSE;
  if (!workspace) return E_NOINTERFACE;
  HRESULT hr = AskSkipsLookups(workspace);
  if (hr != S_OK) return hr;
  hr = AskCaches(workspace, name, [&](ISystemTableAccess* access) {
    return access->FindCachedDatasetNameByID(systemTable, id, name);
  });
  if (hr != S_FALSE) return hr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    if (FAILED(hr = query.Open(workspace, systemTable))) return hr;
    const String columns[3] = {query.Column(NamedRows::DatabaseName), query.Column(NamedRows::Owner),
                               query.Column(NamedRows::Name)};
    String subFields, where;
    subFields.Format(u"%s, %s, %s", columns[0], columns[1], columns[2]);
    where.Format(u"%s = %d", query.Column(NamedRows::ID), id);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(query.NewQuery(subFields, where, definition.Reset())) || FAILED(definition->Evaluate(cursor.Reset())))
      return E_FAIL;
    LONG position = -1;
    for (const String& column : columns)
      if (FAILED(hr = FindColumn(cursor.Get(), column, &position))) return hr;
    InterfacePtr<IStoredRow> row;
    hr = cursor->NextRow(row.Reset());
    if (hr != S_OK) return FAILED(hr) ? E_FAIL : hr;
    return BuildNameOfRow(query.Rules(), cursor.Get(), row.Get(), columns, kFieldNotFound, name);
  });
}

HRESULT FindIDByQualifiedName(IWorkspace* workspace, BSTR systemTable, BSTR name, LONG* id) {
  return ValueOfNamedRow(workspace, systemTable, name, NameMatch::kIgnoringCase, NamedRows::ID, E_FAIL, id,
                         [](const VARIANT& value) { return StoredInteger(value); });
}

HRESULT GetDatasetIDByName(IWorkspace* workspace, BSTR systemTable, BSTR name, LONG* datasetId) {
  return ValueOfNamedRow(workspace, systemTable, name, NameMatch::kExact, NamedRows::DatasetID, S_FALSE, datasetId,
                         [](const VARIANT& value) { return StoredIdOrNone(value); });
}
