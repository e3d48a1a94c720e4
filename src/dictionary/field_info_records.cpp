/*
 * Keeps the GDB_FieldInfo rows that hold a field's alias, model name, default domain, default
 * value and flags. Single rows are replaced, not edited: WriteFieldInfoRecord looks the row up,
 * has DeleteFieldInfoRecord remove it once CompareFieldInfoRecord confirms that it still describes
 * the old field, then inserts one built from the new field. Whole classes are handled in bulk:
 * ReadFieldDefaultDomains fills three lists that WriteFieldDefaultDomains turns into UPDATE
 * statements, and CopyFieldDefaultValues carries defaults from one workspace to another. The bulk
 * updates change existing rows and insert none.
 */
#include "dictionary/field_info_records.h"

#include <algorithm>
#include <array>

#include "dictionary/answer_out_of_memory.h"
#include "dictionary/attribute_rules.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/field_info_comparison.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/field_info_row.h"
#include "interfaces/domains.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/system_table_access.h"
#include "interfaces/system_table_cache.h"
#include "interfaces/tables.h"
#include "schema/id_set_where_clause.h"
#include "schema/sql_text.h"
#include "system/text.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

using Info = GDB_FieldInfo;

// The kind of the field-information row cache (ISystemTableAccess::GetSystemTableCache).
constexpr LONG kFieldInfoCacheKind = 3;

// The qualified GDB_FieldInfo of `workspace` into *table: S_OK, E_NOINTERFACE without
// ISystemTableNaming, or the qualification's failure.
HRESULT QualifiedFieldInfo(IWorkspace* workspace, String* table) {
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
  if (!naming) return E_NOINTERFACE;
  BString qualified;
  const HRESULT hr = naming->QualifySystemTableName(Info::kTable, &qualified);
  if (SUCCEEDED(hr)) *table = TextOf(qualified);
  return hr;
}

// `text` appended to `list` after `separator` (nothing before the first item).
void AppendItem(String* list, const OLECHAR* separator, const String& text) {
  // An empty list is the only sign of a first item, so "A" then "B" gives "A,B", but an empty
  // first text would leave the next item without a separator too.
  if (list->Length() != 0) *list += separator;
  *list += text;
}

// A search over the GDB_FieldInfo rows of `workspace` with plain sub-fields and where clause, with
// the positions of `columns` in the cursor.
template <size_t N>
HRESULT SearchFieldInfo(IWorkspace* workspace, const String& where, const std::array<BSTR, N>& columns,
                        IRowCursor** cursor, std::array<LONG, N>* positions) {
  String table;
  HRESULT hr = QualifiedFieldInfo(workspace, &table);
  if (FAILED(hr)) return hr;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return E_NOINTERFACE;
  InterfacePtr<IRowTable> opened;
  if (FAILED(hr = access->OpenTable(BString(table), opened.Reset()))) return hr;
  InterfacePtr<IRowFilter> filter;
  if (FAILED(hr = CopyQueryFilter(nullptr, filter.Reset()))) return hr;
  String subFields;
  // The sub-fields come from the same array that FindColumns resolves below, so positions[i]
  // belongs to columns[i] and callers index the result in the order in which they passed the
  // names.
  for (BSTR column : columns) AppendItem(&subFields, u",", TextOf(column));
  if (FAILED(hr = filter->SetSubFields(BString(subFields))) || FAILED(hr = filter->SetWhereClause(BString(where))) ||
      FAILED(hr = opened->Search(filter.Get(), VARIANT_TRUE, cursor)))
    return hr;
  return FindColumns(*cursor, columns, positions->data());
}

// Appends one field's default domain to the lists (AddNameOnce); an empty name is skipped.
HRESULT AppendDefaultDomain(const VARIANT& field, const VARIANT& domain, StringArray* domains, StringArray* fields,
                            BaseArray<int32_t>* domainIndexes) {
  String domainName, fieldName;
  HRESULT hr = StoredValueAsText(domain, &domainName);
  if (FAILED(hr) || domainName.Length() == 0) return hr;
  // Both texts are converted before anything is added, so a failed conversion leaves the three
  // lists in step.
  if (FAILED(hr = StoredValueAsText(field, &fieldName))) return hr;
  // fields and domainIndexes grow together, while domains holds each name once. Starting from
  // empty lists, fields A, B, C with domains X, Y, X give domains {X, Y}, fields {A, B, C} and
  // indexes {0, 1, 0}.
  domainIndexes->Add(int32_t(AddNameOnce(domainName, domains)));
  fields->Add(fieldName);
  return S_OK;
}

// ReadFieldDefaultDomains through the field-information cache; S_FALSE when the workspace keeps none.
HRESULT ReadDefaultDomainsFromCache(IWorkspace* workspace, LONG classId, StringArray* domains, StringArray* fields,
                                    BaseArray<int32_t>* domainIndexes) {
  auto fieldInfo = SystemTableCacheOf<IFieldInfoTableCache>(workspace, kFieldInfoCacheKind);
  if (!fieldInfo) return S_FALSE;
  InterfacePtr<IEnumSystemTableRow> rows;
  // A failed enumeration counts as a class without default domains. The answer is S_OK and not
  // S_FALSE, because S_FALSE would send ReadFieldDefaultDomains on to search the table.
  if (FAILED(fieldInfo->EnumByClass(classId, rows.Reset()))) return S_OK;
  LONG fieldPosition = -1, domainPosition = -1;
  HRESULT hr = rows->FindField(Info::FieldName, &fieldPosition);
  if (FAILED(hr) || FAILED(hr = rows->FindField(Info::DefaultDomainName, &domainPosition))) return hr;
  InterfacePtr<IRowValues> row;
  while ((hr = rows->Next(row.Reset())) == S_OK) {
    Variant field, domain;
    // The domain is read first so that a row without one is skipped before its field name is
    // fetched.
    if (FAILED(hr = row->GetValue(domainPosition, &domain))) return hr;
    if (domain.vt == VT_NULL) continue;
    if (FAILED(hr = row->GetValue(fieldPosition, &field)) ||
        FAILED(hr = AppendDefaultDomain(field, domain, domains, fields, domainIndexes)))
      return hr;
  }
  // The S_FALSE that ends the enumeration must not get out, since the caller would take it to mean
  // that there is no cache and would add the same fields again from the table.
  return FAILED(hr) ? hr : S_OK;
}

// The UPDATE of one destination row's default value: `column` set to `value` (SQL text).
String DefaultValueUpdate(const String& table, BSTR column, const String& value, LONG classId, const String& field) {
  String statement;
  // `value` is inserted as it stands, so it must already be valid SQL, as DefaultValueSql leaves
  // it; only the field name is made a literal here. When the destination has no row for that class
  // and field, the statement matches nothing.
  statement.Format(u"UPDATE %s SET %s = %s WHERE %s = %d AND %s = %s", table, column, value, Info::ClassID, classId,
                   Info::FieldName, SqlTextLiteral(field.View()));
  return statement;
}

// The SQL value of one source row's default: a double in the shortest digits that read back equal
// (with "."), anything else as a text literal; *column the destination column it goes to.
HRESULT DefaultValueSql(const VARIANT& text, const VARIANT& number, BSTR* column, String* value) {
  String converted;
  // A stored double decides the column even when the row also holds text. A number of 2.5 gives
  // the bare SQL value 2.5 for DefaultValueNumber; a row whose number is NULL gives its text as a
  // literal for DefaultValueString.
  const bool isNumber = number.vt == VT_R8;
  const HRESULT hr = StoredValueAsText(isNumber ? number : text, &converted);
  if (FAILED(hr)) return hr;
  *column = isNumber ? Info::DefaultValueNumber : Info::DefaultValueString;
  *value = isNumber ? converted : SqlTextLiteral(converted.View());
  return S_OK;
}

// Puts the row of `values` into `buffer` of the opened GDB_FieldInfo `table`, in table order: the
// class ID, `fieldName`, the alias, model name and domain name (NULL without a domain), the default
// value split with use-NULL TRUE, and the three flags as 1 or 0. S_OK; the field's domain's or
// SplitDefaultValue's failure; kFieldNotFound for a missing column (nothing put after it).
HRESULT PutFieldInfoRow(IRowTable* table, IRowValues* buffer, LONG classId, BSTR fieldName,
                        const FieldInfoValues& values) {
  Variant domain, text, number;
  domain.vt = VT_NULL;
  BString domainName;
  HRESULT hr;
  if (values.domain) {
    if (FAILED(hr = values.domain->Name(&domainName))) return hr;
    domain = Variant::FromBSTR(domainName);
  }
  // With use-NULL TRUE the half of the pair that does not apply is stored as NULL, not as "" or 0,
  // which lets CopyFieldDefaultValues select rows by IS NOT NULL and tell the two kinds apart.
  if (FAILED(hr = SplitDefaultValue(values.defaultValue, VARIANT_TRUE, &text, &number))) return hr;
  auto flag = [](VARIANT_BOOL set) { return Variant(int32_t(set ? 1 : 0)); };
  const std::array<Variant, 10> cells = {Variant(int32_t(classId)), Variant::FromBSTR(fieldName),
                                         Variant::FromBSTR(values.alias), Variant::FromBSTR(values.model),
                                         domain, text, number, flag(values.required), flag(values.subtypeFixed),
                                         flag(values.editable)};
  // Cells and FieldInfoColumns() are paired by position alone, so a change in the order of either
  // needs the same change in the other.
  for (size_t i = 0; i < cells.size(); ++i)
    if (FAILED(hr = PutColumnValue(table, buffer, FieldInfoColumns()[i], cells[i]))) return hr;
  return S_OK;
}

}  // namespace

// Answers whether the field holds anything beyond plain values and so deserves a row. For class ID
// -1 it returns before the pointer checks and leaves *needs as it was, so the caller has to
// initialise it, as WriteFieldInfoRecords does.
HRESULT FieldNeedsFieldInfo(IWorkspace*, LONG classId, IFieldDefinition* field, VARIANT_BOOL* needs) {
  if (classId == -1) return S_OK;
  if (!field || !needs) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    FieldInfoValues values;
    const HRESULT hr = ReadFieldInfoValues(field, &values);
    if (FAILED(hr)) return hr;
    *needs = values.IsPlain() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  });
}

// Splits a default value into the pair of columns that store it. Text goes to *text, and numbers
// and dates go to *number as a double; the other half becomes NULL, or "" or 0.0 when useNull is
// false. Both outputs are overwritten without being cleared, so they must own nothing on entry,
// and the caller then owns the copied string.
HRESULT SplitDefaultValue(VARIANT value, VARIANT_BOOL useNull, VARIANT* text, VARIANT* number) {
  if (!text || !number) return E_POINTER;
  if (value.vt == VT_BSTR) {
    text->vt = VT_BSTR;
    text->bstrVal = SysAllocStringLen(value.bstrVal, SysStringLen(value.bstrVal));
    // A null BSTR stands for empty text, so a null result is a failure only when there was a
    // string to copy.
    if (!text->bstrVal && value.bstrVal) {
      text->vt = VT_EMPTY;
      return E_OUTOFMEMORY;
    }
    if (useNull) {
      number->vt = VT_NULL;
    } else {
      number->vt = VT_R8;
      number->dblVal = 0.0;
    }
    return S_OK;
  }
  if (useNull) {
    text->vt = VT_NULL;
  } else {
    text->vt = VT_BSTR;
    text->bstrVal = SysAllocString(u"");
    if (!text->bstrVal) return E_OUTOFMEMORY;
  }
  // The type of *number is set after the switch, so an unsupported type returns E_INVALIDARG with
  // that type untouched, although *text is already filled. A VT_I2 of 7 with useNull gives NULL
  // text and 7.0; a VT_NULL value gives a NULL number whatever useNull says.
  switch (value.vt) {
    case VT_NULL: number->vt = VT_NULL; return S_OK;
    case VT_I2: number->dblVal = value.iVal; break;
    case VT_I4: number->dblVal = value.lVal; break;
    case VT_R4: number->dblVal = value.fltVal; break;
    case VT_R8: number->dblVal = value.dblVal; break;
    case VT_DATE: number->dblVal = value.date; break;
    default: return E_INVALIDARG;
  }
  number->vt = VT_R8;
  return S_OK;
}

// Reads the default domain and default value from the first row that matches the name ignoring
// case. A missing row is a success with *found false and both values VT_NULL. The outputs are
// written only after the last read has succeeded, and without clearing them first, so they must
// come in empty; the caller owns what they receive.
HRESULT ReadFieldInfoRecord(IWorkspace* workspace, LONG classId, BSTR fieldName, VARIANT_BOOL* found,
                            VARIANT* domainName, VARIANT* defaultValue) {
  if (!found || !domainName || !defaultValue) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, Info::kTable);
    if (FAILED(hr)) return hr;
    String upperFunction;
    if (FAILED(query.UpperFunction(&upperFunction))) return E_FAIL;
    const String where = FieldInfoRowClause(query, classId, fieldName, NameMatch::kIgnoringCase, upperFunction);
    InterfacePtr<IQueryDefinition> definition;
    if (FAILED(query.NewQuery(FieldInfoSubFields(query), where, definition.Reset()))) return E_FAIL;
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IStoredRow> row;
    if (FAILED(hr = definition->Evaluate(cursor.Reset())) || FAILED(hr = cursor->NextRow(row.Reset()))) return hr;
    // Failures have already returned, so anything but S_OK here means that the query gave no row.
    if (hr != S_OK) {
      *found = VARIANT_FALSE;
      domainName->vt = VT_NULL;
      defaultValue->vt = VT_NULL;
      return S_OK;
    }
    LONG domainPosition = -1, textPosition = -1, numberPosition = -1;
    if (FAILED(hr = FindColumn(cursor.Get(), query.Column(Info::DefaultDomainName), &domainPosition)) ||
        FAILED(hr = FindColumn(cursor.Get(), query.Column(Info::DefaultValueString), &textPosition)) ||
        FAILED(hr = FindColumn(cursor.Get(), query.Column(Info::DefaultValueNumber), &numberPosition)))
      return hr;
    Variant domain, text, number;
    if (FAILED(hr = row->GetValue(domainPosition, &domain)) || FAILED(hr = row->GetValue(textPosition, &text)))
      return hr;
    // Empty text counts as no text because SplitDefaultValue, with useNull false, stores "" beside
    // a number. Text "" with number 5.0 therefore reads back as 5.0, while text "abc" is returned
    // without reading the number.
    const bool noText = text.vt == VT_NULL || (text.vt == VT_BSTR && SysStringLen(text.bstrVal) == 0);
    if (noText && FAILED(hr = row->GetValue(numberPosition, &number))) return hr;
    *domainName = domain.Detach();
    *defaultValue = noText ? number.Detach() : text.Detach();
    *found = VARIANT_TRUE;
    return S_OK;
  });
}

// Appends to the three lists without emptying them. The field-information cache is preferred, and
// the table is searched only when the workspace has no such cache.
HRESULT ReadFieldDefaultDomains(IWorkspace* workspace, LONG classId, StringArray* domains, StringArray* fields,
                                BaseArray<int32_t>* domainIndexes) {
  if (!domains || !fields || !domainIndexes) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    HRESULT hr = ReadDefaultDomainsFromCache(workspace, classId, domains, fields, domainIndexes);
    if (hr != S_FALSE) return hr;
    String where;
    where.Format(u"%s = %d AND %s IS NOT NULL", Info::ClassID, classId, Info::DefaultDomainName);
    InterfacePtr<IRowCursor> cursor;
    std::array<LONG, 2> positions{};
    if (FAILED(hr = SearchFieldInfo(workspace, where, std::array<BSTR, 2>{Info::FieldName, Info::DefaultDomainName},
                                    cursor.Reset(), &positions)))
      return hr;
    InterfacePtr<IStoredRow> row;
    // The where clause has already dropped rows with a NULL domain, so this loop needs no test
    // like the one in the cache version.
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
      Variant field, domain;
      if (FAILED(hr = row->GetValue(positions[0], &field)) || FAILED(hr = row->GetValue(positions[1], &domain)) ||
          FAILED(hr = AppendDefaultDomain(field, domain, domains, fields, domainIndexes)))
        return hr;
    }
    return FAILED(hr) ? hr : S_OK;
  });
}

// Sets the default domain of many fields with one UPDATE for each domain. It takes the lists as
// ReadFieldDefaultDomains builds them: domainIndexes[i] is the position in `domains` of the domain
// of fields[i]. The first failing statement ends the work, and the updates before it are not
// undone here.
HRESULT WriteFieldDefaultDomains(IWorkspace* workspace, LONG classId, const StringArray* domains,
                                 const StringArray* fields, const BaseArray<int32_t>* domainIndexes) {
  if (!domains || !fields || !domainIndexes) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    String table;
    HRESULT hr = QualifiedFieldInfo(workspace, &table);
    if (FAILED(hr)) return hr;
    for (LONG domain = domains->Count() - 1; domain >= 0; --domain) {
      String names;
      // The smaller of the two counts bounds the walk, so lists of unequal length are never read
      // past their end. With fields {A, B, C} and indexes {0, 1, 0}, domain 1 collects B and
      // domain 0 collects C, then A; the order does not matter inside IN.
      for (int32_t entry = std::min(domainIndexes->count, int32_t(fields->Count())) - 1; entry >= 0; --entry)
        if ((*domainIndexes)[entry] == domain) AppendItem(&names, u",", SqlTextLiteral(fields->GetAt(entry).View()));
      String statement;
      statement.Format(u"UPDATE %s SET %s = %s WHERE %s = %d AND %s IN (%s)", table, Info::DefaultDomainName,
                       SqlTextLiteral(domains->GetAt(domain).View()), Info::ClassID, classId, Info::FieldName, names);
      if (FAILED(hr = workspace->ExecuteSQL(BString(statement)))) return hr;
    }
    return S_OK;
  });
}

// Copies stored defaults row by row, matching fields by name, so the destination class must
// already have its rows for them to take effect.
HRESULT CopyFieldDefaultValues(IWorkspace* source, IWorkspace* destination, LONG sourceClassId,
                               LONG destinationClassId) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    String where;
    where.Format(u"%s = %d AND (%s IS NOT NULL OR %s IS NOT NULL)", Info::ClassID, sourceClassId,
                 Info::DefaultValueString, Info::DefaultValueNumber);
    InterfacePtr<IRowCursor> cursor;
    std::array<LONG, 3> positions{};
    HRESULT hr = SearchFieldInfo(
        source, where, std::array<BSTR, 3>{Info::FieldName, Info::DefaultValueString, Info::DefaultValueNumber},
        cursor.Reset(), &positions);
    if (FAILED(hr)) return hr;
    String table;
    InterfacePtr<IStoredRow> row;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
      // The destination table name is looked up at the first row and then kept, so a source class
      // without defaults asks nothing of the destination.
      if (table.Length() == 0 && FAILED(hr = QualifiedFieldInfo(destination, &table))) return hr;
      Variant field, text, number;
      if (FAILED(hr = row->GetValue(positions[0], &field)) || FAILED(hr = row->GetValue(positions[1], &text)) ||
          FAILED(hr = row->GetValue(positions[2], &number)))
        return hr;
      String fieldName, value;
      BSTR column = nullptr;
      if (FAILED(hr = StoredValueAsText(field, &fieldName)) ||
          FAILED(hr = DefaultValueSql(text, number, &column, &value)))
        return hr;
      const String statement = DefaultValueUpdate(table, column, value, destinationClassId, fieldName);
      if (FAILED(hr = destination->ExecuteSQL(BString(statement)))) return hr;
    }
    return FAILED(hr) ? hr : S_OK;
  });
}

// Writes rows for the fields of a new class, skipping plain ones. A class ID of -1 writes nothing,
// and the first failure stops the walk with earlier rows left in place.
HRESULT WriteFieldInfoRecords(IWorkspace* workspace, LONG classId, IFieldList* fields) {
  if (!fields) return E_POINTER;
  if (classId == -1) return S_OK;
  LONG count = 0;
  HRESULT hr = fields->FieldCount(&count);
  if (FAILED(hr)) return hr;
  for (LONG position = 0; position < count; ++position) {
    InterfacePtr<IFieldDefinition> field;
    VARIANT_BOOL needs = VARIANT_FALSE;
    if (FAILED(hr = fields->FieldAt(position, field.Reset())) ||
        FAILED(hr = FieldNeedsFieldInfo(workspace, classId, field.Get(), &needs)))
      return hr;
    // FieldNeedsFieldInfo has already decided, hence false for onlyIfNeeded. The class can be null
    // because it is used only when an old row is deleted, which takes an old field.
    if (needs && FAILED(hr = WriteFieldInfoRecord(workspace, nullptr, classId, nullptr, field.Get(), false)))
      return hr;
  }
  return S_OK;
}

// Inserts the row of newField, first removing the row of oldField when there is one. The steps are
// separate operations with no rollback here, so a caller that needs both or neither must provide
// the transaction.
HRESULT WriteFieldInfoRecord(IWorkspace* workspace, IObjectClassSchema* objectClass, LONG classId,
                             IFieldDefinition* oldField, IFieldDefinition* newField, bool onlyIfNeeded) {
  if (!newField) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    if (!InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace)) return E_NOINTERFACE;
    BString name;
    HRESULT hr = (oldField ? oldField : newField)->Name(&name);
    if (FAILED(hr)) return hr;
    VARIANT_BOOL found = VARIANT_FALSE;
    Variant storedDomain, storedValue;
    if (FAILED(hr = ReadFieldInfoRecord(workspace, classId, name, &found, &storedDomain, &storedValue))) return hr;
    if (found) {
      // Without an old field the call is a plain insert, and an existing row would end up
      // duplicated.
      if (!oldField) return E_FAIL;
      if (FAILED(hr = DeleteFieldInfoRecord(workspace, objectClass, classId, oldField))) return hr;
    }
    FieldInfoValues values;
    if (FAILED(hr = ReadFieldInfoValues(newField, &values))) return hr;
    // This test comes after the deletion, so a field that has become plain loses its old row and
    // gets no new one.
    if (onlyIfNeeded && values.IsPlain()) return S_OK;
    InterfacePtr<IRowTable> table;
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = OpenSystemTable(workspace, Info::kTable, table.Reset())) ||
        FAILED(hr = OpenBufferedInsert(table.Get(), buffer.Reset(), cursor.Reset())) ||
        FAILED(hr = PutFieldInfoRow(table.Get(), buffer.Get(), classId, name, values)))
      return hr;
    Variant id;
    return cursor->InsertRow(buffer.Get(), &id);
  });
}

// Passes false for onlyIfNeeded, so a row is written even when the new field is plain.
HRESULT UpdateFieldInfoRecord(IWorkspace* workspace, IObjectClassSchema* objectClass, LONG classId,
                              IFieldDefinition* oldField, IFieldDefinition* newField) {
  return WriteFieldInfoRecord(workspace, objectClass, classId, oldField, newField, false);
}

// Deletes the row only if it still describes `field`, so a row changed in the meantime is reported
// and kept. A missing row is a failure too, since the comparison answers E_FAIL for it.
HRESULT DeleteFieldInfoRecord(IWorkspace* workspace, IObjectClassSchema* objectClass, LONG classId,
                              IFieldDefinition* field) {
  if (!field) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, Info::kTable);
    if (FAILED(hr) || FAILED(hr = CompareFieldInfoRecord(workspace, objectClass, classId, field))) return hr;
    // S_FALSE is a success code, so the FAILED test above lets it through and a differing row has
    // to be caught here.
    if (hr == S_FALSE) return ReportError(kFieldGeneralError, &IID_IClassSchemaChange, nullptr);
    BString name;
    if (FAILED(hr = field->Name(&name))) return hr;
    String upperFunction;
    if (FAILED(query.UpperFunction(&upperFunction))) return E_FAIL;
    String statement;
    // The name is matched ignoring case so that the clause also covers a row that the comparison
    // found only on its second, case-blind attempt.
    statement.Format(u"DELETE FROM %s WHERE %s", query.Table(),
                     FieldInfoRowClause(query, classId, name, NameMatch::kIgnoringCase, upperFunction));
    return workspace->ExecuteSQL(BString(statement));
  });
}
