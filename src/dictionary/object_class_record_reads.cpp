#include "dictionary/object_class_record_reads.h"

#include <array>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/system_table_cache.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

using OC = GDB_ObjectClasses;

// The columns of a record in the order of the column list; the first three make the qualified name.
enum RecordColumn { kDatabase, kOwner, kName, kId, kClsid, kExtClsid, kExtProps, kSubtype, kAlias, kModel, kDataset };
constexpr std::array<BSTR, 11> kRecordColumns = {OC::DatabaseName, OC::Owner,        OC::Name,      OC::ID,
                                                 OC::CLSID,        OC::EXTCLSID,     OC::EXTPROPS,  OC::SubtypeField,
                                                 OC::AliasName,    OC::ModelName,    OC::DatasetID};

// Which columns the outputs `wanted` need, by RecordColumn.
std::array<bool, kRecordColumns.size()> WantedColumns(const ObjectClassRecordOutputs& wanted) {
  const bool name = wanted.name;
  return {name,          name,          name,          bool(wanted.id), bool(wanted.clsid), bool(wanted.extClsid),
          bool(wanted.extProps), bool(wanted.subtypeField), bool(wanted.aliasName), bool(wanted.modelName),
          bool(wanted.datasetId)};
}

// A text output of the cache made what the SQL road hands out: an empty text becomes null.
void NullIfEmpty(BSTR* text) noexcept {
  if (!text || !*text || SysStringLen(*text)) return;
  SysFreeString(*text);
  *text = nullptr;
}

// The cache's answer as the readers give it: S_OK stays S_OK (its empty texts made null), anything
// else is S_FALSE.
HRESULT CachedRecord(HRESULT answer, const ObjectClassRecordOutputs& outputs) noexcept {
  if (answer != S_OK) return S_FALSE;
  for (BSTR* text : {outputs.subtypeField, outputs.aliasName, outputs.modelName}) NullIfEmpty(text);
  return S_OK;
}

// A stored text handed out as a new BSTR, or null when it is no non-empty text.
HRESULT HandOutStoredText(const VARIANT& value, BSTR* out) noexcept {
  const BSTR text = StoredTextOrNull(value);
  if (!text) {
    *out = nullptr;
    return S_OK;
  }
  return HandOutText(std::u16string_view(text, SysStringLen(text)), out);
}

// The values of `row` at `positions` handed out through `outputs`: the qualified name first (the
// only step that may fail on its own), then every other output.
HRESULT HandOutRecord(ISqlNameRules* rules, IStoredRow* row, const std::array<LONG, kRecordColumns.size()>& positions,
                      const ObjectClassRecordOutputs& outputs) {
  const auto wanted = WantedColumns(outputs);
  String name;
  HRESULT hr = S_OK;
  if (outputs.name && FAILED(hr = QualifiedNameOfRow(rules, row, {positions[kDatabase], positions[kOwner],
                                                                  positions[kName]}, &name)))
    return hr;
  std::array<Variant, kRecordColumns.size()> values;
  for (size_t i = kId; i < values.size(); ++i)
    if (wanted[i] && FAILED(hr = row->GetValue(positions[i], &values[i]))) return hr;
  if (outputs.name && FAILED(hr = HandOutText(name, outputs.name))) return hr;
  if (outputs.id) *outputs.id = StoredInteger(values[kId]);
  const std::pair<VARIANT*, RecordColumn> stored[] = {
      {outputs.clsid, kClsid}, {outputs.extClsid, kExtClsid}, {outputs.extProps, kExtProps}};
  for (const auto& [out, column] : stored)
    if (out) *out = values[column].Detach();
  const std::pair<BSTR*, RecordColumn> texts[] = {
      {outputs.subtypeField, kSubtype}, {outputs.aliasName, kAlias}, {outputs.modelName, kModel}};
  for (const auto& [out, column] : texts)
    if (out && FAILED(hr = HandOutStoredText(values[column], out))) return hr;
  if (outputs.datasetId) *outputs.datasetId = StoredIdOrNone(values[kDataset]);
  return S_OK;
}

// A new QueryFilter with `subFields` and `where`: S_OK or the failure of making or setting it.
HRESULT NewFilter(const String& subFields, const String& where, IRowFilter** filter) {
  InterfacePtr<IRowFilter> made;
  HRESULT hr = made.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr) && !subFields.IsEmpty()) hr = made->SetSubFields(BString(subFields));
  if (SUCCEEDED(hr)) hr = made->SetWhereClause(BString(where));
  if (FAILED(hr)) return hr;
  *filter = made.Detach();
  return S_OK;
}

// The reading of a record from GDB_ObjectClasses opened as `table`: the rows `where` selects,
// searched without recycling with the column list of `outputs`; the first row handed out. S_OK;
// S_FALSE for no row; E_FAIL when a second row follows; kFieldNotFound; the provider's failures.
HRESULT ReadRecordOfTable(ISqlNameRules* rules, IRowTable* table, const String& where,
                          const ObjectClassRecordOutputs& outputs) {
  String subFields;
  BuildObjectClassColumnList(&subFields, outputs);
  InterfacePtr<IRowFilter> filter;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = NewFilter(subFields, where, filter.Reset());
  if (FAILED(hr) || FAILED(hr = table->Search(filter.Get(), VARIANT_FALSE, cursor.Reset()))) return hr;
  const auto wanted = WantedColumns(outputs);
  std::array<LONG, kRecordColumns.size()> positions;
  positions.fill(-1);
  for (size_t i = 0; i < positions.size(); ++i)
    if (wanted[i] && FAILED(hr = FindColumn(cursor.Get(), TextOf(kRecordColumns[i]), &positions[i]))) return hr;
  InterfacePtr<IStoredRow> row;
  if ((hr = cursor->NextRow(row.Reset())) != S_OK) return hr;
  if (FAILED(hr = HandOutRecord(rules, row.Get(), positions, outputs))) return hr;
  hr = cursor->NextRow(row.Reset());
  return hr == S_OK ? E_FAIL : FAILED(hr) ? hr : S_OK;
}

// The one reading of both readers: `cached(cache)` answers when the workspace has the object-class
// cache loaded; otherwise GDB_ObjectClasses is opened and the rows `where(query, &clause)` selects are
// read (its failure answered before any search).
template <class Cached, class Where>
HRESULT ReadRecord(IWorkspace* workspace, const ObjectClassRecordOutputs& outputs, Cached cached, Where where) {
  if (auto cache = SystemTableCacheOf<IObjectClassesTableCache>(workspace, kObjectClassesCacheKind))
    return CachedRecord(cached(cache.Get()), outputs);
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    InterfacePtr<IRowTable> table;
    String clause;
    HRESULT hr = query.Open(workspace, OC::kTable);
    if (FAILED(hr) || FAILED(hr = query.OpenTable(table.Reset())) || FAILED(hr = where(query, &clause))) return hr;
    return ReadRecordOfTable(query.Rules(), table.Get(), clause, outputs);
  });
}

// An update cursor on the row of class `classId` of `table` (recycling, no sub-fields) and that row.
// S_OK; E_FAIL for no row; the provider's failures.
HRESULT OpenRowToUpdate(IRowTable* table, LONG classId, IRowCursor** cursor, IStoredRow** row) {
  String where;
  where.Format(u"%s = %d", OC::ID, classId);
  InterfacePtr<IRowFilter> filter;
  HRESULT hr = NewFilter(String(), where, filter.Reset());
  if (FAILED(hr) || FAILED(hr = table->Update(filter.Get(), VARIANT_TRUE, cursor))) return hr;
  hr = (*cursor)->NextRow(row);
  return hr == S_FALSE ? E_FAIL : hr;
}

// One setting of a copy: its column, the value to put, and whether a failed put answers its own
// code (else E_FAIL).
struct CopiedSetting {
  BSTR column;
  const VARIANT* value;
  bool putFailurePassed;
};

bool IsNullValue(const VARIANT& value) noexcept { return value.vt == VT_NULL || value.vt == VT_EMPTY; }

}  // namespace

void BuildObjectClassColumnList(String* list, const ObjectClassRecordOutputs& wanted) {
  const auto columns = WantedColumns(wanted);
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i]) continue;
    if (!list->IsEmpty()) *list += u",";
    *list += TextOf(kRecordColumns[i]);
  }
}

HRESULT ReadObjectClassRecordByID(IWorkspace* workspace, LONG classId, BSTR* name, VARIANT* clsid, VARIANT* extClsid,
                                  VARIANT* extProps, BSTR* subtypeField, BSTR* aliasName, BSTR* modelName,
                                  LONG* datasetId) {
  const ObjectClassRecordOutputs outputs{name,         nullptr,   clsid,    extClsid, extProps,
                                         subtypeField, aliasName, modelName, datasetId};
  return ReadRecord(
      workspace, outputs,
      [&](IObjectClassesTableCache* cache) {
        return cache->FindByID(classId, name, aliasName, modelName, clsid, extClsid, extProps, subtypeField,
                               datasetId);
      },
      [&](const SystemTableQuery&, String* where) {
        where->Format(u"%s = %d", OC::ID, classId);
        return S_OK;
      });
}

HRESULT ReadObjectClassRecord(IWorkspace* workspace, BSTR name, LONG* id, VARIANT* clsid, VARIANT* extClsid,
                              VARIANT* extProps, BSTR* subtypeField, BSTR* aliasName, BSTR* modelName,
                              LONG* datasetId) {
  const ObjectClassRecordOutputs outputs{nullptr,      id,        clsid,     extClsid, extProps,
                                         subtypeField, aliasName, modelName, datasetId};
  return ReadRecord(
      workspace, outputs,
      [&](IObjectClassesTableCache* cache) {
        return cache->FindByName(name, id, aliasName, modelName, clsid, extClsid, extProps, subtypeField,
                                 datasetId);
      },
      [&](const SystemTableQuery& query, String* where) {
        String upperFunction;
        if (FAILED(query.UpperFunction(&upperFunction))) return E_FAIL;
        QualifiedNameParts parts;
        const HRESULT hr = query.SplitForLookup(name, &parts);
        if (FAILED(hr)) return hr;
        const String database = TextOf(OC::DatabaseName), owner = TextOf(OC::Owner), table = TextOf(OC::Name);
        *where = AppendedNameClause(parts, {database, owner, table}, NameMatch::kIgnoringCase, upperFunction);
        return S_OK;
      });
}

HRESULT CopyObjectClassProperties(IWorkspace* source, IWorkspace* target, LONG sourceId, LONG targetId) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    Variant clsid, extClsid, extProps;
    BString subtypeField, aliasName, modelName;
    HRESULT hr = ReadObjectClassRecordByID(source, sourceId, nullptr, &clsid, &extClsid, &extProps, &subtypeField,
                                           &aliasName, &modelName, nullptr);
    // No source record: nothing to copy, and no empty CLSID may reach the target.
    if (hr != S_OK) return hr;
    InterfacePtr<IRowTable> table;
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IStoredRow> row;
    if (FAILED(hr = OpenSystemTable(target, OC::kTable, table.Reset())) ||
        FAILED(hr = OpenRowToUpdate(table.Get(), targetId, cursor.Reset(), row.Reset())))
      return hr;
    const Variant alias = Variant::FromBSTR(aliasName), model = Variant::FromBSTR(modelName),
                  subtype = Variant::FromBSTR(subtypeField);
    const CopiedSetting settings[] = {
        {OC::CLSID, &clsid, false},
        {OC::AliasName, aliasName.Length() ? &alias : nullptr, false},
        {OC::ModelName, modelName.Length() ? &model : nullptr, true},
        {OC::EXTCLSID, IsNullValue(extClsid) ? nullptr : &extClsid, false},
        {OC::EXTPROPS, IsNullValue(extProps) ? nullptr : &extProps, false},
        {OC::SubtypeField, subtypeField.Length() ? &subtype : nullptr, true},
    };
    for (const CopiedSetting& setting : settings) {
      if (!setting.value) continue;
      LONG position = -1;
      if (FAILED(table->FindField(setting.column, &position)) || position < 0) return kFieldNotFound;
      if (FAILED(hr = row->PutValue(position, *setting.value))) return setting.putFailurePassed ? hr : E_FAIL;
    }
    return FAILED(cursor->UpdateRow(row.Get())) ? E_FAIL : S_OK;
  });
}

HRESULT FindObjectClassIDByModelName(IWorkspace* workspace, BSTR modelName, LONG* id, BSTR owner) {
  if (!id) return E_POINTER;
  *id = -1;
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IRowTable> table;
    HRESULT hr = OpenSystemTable(workspace, OC::kTable, table.Reset());
    if (FAILED(hr)) return hr;
    String where;
    where.Format(u"%s = %s", OC::ModelName, SqlTextLiteral(WideTextOf(modelName)));
    if (owner) where += u" AND " + TextOf(OC::Owner) + u" = " + SqlTextLiteral(WideTextOf(owner));
    const String idColumn = TextOf(OC::ID);
    InterfacePtr<IRowFilter> filter;
    InterfacePtr<IRowCursor> cursor;
    LONG position = -1;
    if (FAILED(hr = NewFilter(idColumn, where, filter.Reset())) ||
        FAILED(hr = table->Search(filter.Get(), VARIANT_FALSE, cursor.Reset())) ||
        FAILED(hr = FindColumn(cursor.Get(), idColumn, &position)))
      return hr;
    InterfacePtr<IStoredRow> row;
    if ((hr = cursor->NextRow(row.Reset())) != S_OK) return hr;
    Variant value;
    if (FAILED(hr = row->GetValue(position, &value)) || FAILED(hr = VariantChangeType(&value, &value, 0, VT_I4)))
      return hr;
    *id = value.lVal;
    hr = cursor->NextRow(row.Reset());
    return hr == S_OK ? E_FAIL : FAILED(hr) ? hr : S_OK;
  });
}

HRESULT HasSubtypeRecords(IWorkspace* workspace, LONG classId, VARIANT_BOOL* hasSubtypes) {
  if (!hasSubtypes) return E_POINTER;
  *hasSubtypes = VARIANT_FALSE;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return E_FAIL;
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
  if (!naming) return E_NOINTERFACE;
  return AnswerOutOfMemory([&]() -> HRESULT {
    BString subtypes;
    HRESULT hr = naming->QualifySystemTableName(GDB_Subtypes::kTable, &subtypes);
    String where;
    where.Format(u"%s = %d", GDB_Subtypes::ClassID, classId);
    InterfacePtr<IQueryDefinition> query;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr) || FAILED(hr = access->CreateQueryDefinition(query.Reset())) ||
        FAILED(hr = query->SetTables(subtypes)) || FAILED(hr = query->SetWhereClause(BString(where))))
      return hr;
    if (FAILED(query->Evaluate(cursor.Reset()))) return E_FAIL;
    InterfacePtr<IStoredRow> row;
    if (cursor->NextRow(row.Reset()) == S_OK) *hasSubtypes = VARIANT_TRUE;
    return S_OK;
  });
}
