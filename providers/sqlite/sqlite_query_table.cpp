#include "sqlite/sqlite_query_table.h"

#include <memory>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/filters.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "common/field_value.h"
#include "schema/sql_text.h"
#include "common/dataset_full_name.h"
#include "common/stored_object_class.h"
#include "common/row_filter_fields.h"
#include "sqlite/row_search.h"
#include "sqlite/sqlite_query_definition.h"
#include "sqlite/sqlite_table.h"
#include "sqlite/sqlite_workspace.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

HRESULT SqliteQueryTable::Open(SqliteQueryDefinition* query, BSTR name, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceQueryTables, [&]() -> HRESULT {
    InterfacePtr<IUnknown> copy;
    HRESULT hr = query->Duplicate(copy.Reset());
    SqliteQueryTable* made = NewComObject<SqliteQueryTable>(nullptr);
    if (!made) return ReportFailure(E_OUTOFMEMORY, IID_IWorkspaceQueryTables, {});
    const ObjectRef guard(made);
    if (FAILED(hr) || FAILED(hr = made->query_.QueryFrom(copy)))
      return ReportFailure(hr, IID_IWorkspaceQueryTables, u"the query cannot be copied");
    made->definition_ = SqliteQueryDefinition::Behind(made->query_.Get());
    made->name_ = WideTextOf(name);
    SqliteQueryDefinition::CompiledQuery compiled;
    compiled.oneObjectIdField = true;
    if (FAILED(hr = made->definition_->Compile({}, {}, IID_IWorkspaceQueryTables, &compiled))) return hr;
    compiled.columns->oidField = compiled.objectIdColumn;
    made->columns_ = std::move(compiled.columns);
    return made->QueryInterface(IID_IRowTable, reinterpret_cast<void**>(table));
  });
}

HRESULT SqliteQueryTable::OpenRows(IRowFilter* filter, std::u16string restriction, bool recycling,
                                   const IID& failingInterface, IRowCursor** cursor) {
  return GuardOutOfMemory(failingInterface, [&]() -> HRESULT {
    BString where;
    bool restricted = false;
    std::vector<LONG> ids;
    HRESULT hr = filter ? filter->WhereClause(&where) : S_OK;
    if (SUCCEEDED(hr)) hr = FilterIds(filter, &restricted, &ids, failingInterface);
    if (FAILED(hr)) return hr;
    if (restricted && columns_->oidField < 0)
      return ReportFailure(E_FAIL, failingInterface, u"the query has no object IDs to take the filter's ID set");
    if (restricted)
      restriction = restriction.empty() ? IdListCondition(ids) : u"(" + restriction + u") AND " + IdListCondition(ids);
    // The rows take the table's own columns; the compiled ones only must not refuse two tables' IDs.
    SqliteQueryDefinition::CompiledQuery compiled;
    compiled.oneObjectIdField = true;
    hr = definition_->Compile(WideTextOf(where), restriction, failingInterface, &compiled);
    if (FAILED(hr)) return hr;
    return definition_->OpenRows(std::move(compiled.statement), columns_, filter, recycling, failingInterface, cursor);
  });
}

std::u16string SqliteQueryTable::IdListCondition(const std::vector<LONG>& ids) const {
  const std::u16string& name = columns_->fields[size_t(columns_->oidField)].name;
  return ids.empty() ? name + u" < 0" : name + u" IN (" + std::u16string(SqlIdList(ids).View()) + u")";
}

// IRowTable

HRESULT SqliteQueryTable::FindField(BSTR name, LONG* position) { return columns_->fieldList->FindField(name, position); }

HRESULT SqliteQueryTable::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  return columns_->fieldList->QueryInterface(IID_IFieldList, reinterpret_cast<void**>(fields));
}

HRESULT SqliteQueryTable::Indexes(IIndexList** indexes) { return HandOutNull(indexes); }
HRESULT SqliteQueryTable::AddField(IFieldDefinition*) { return E_FAIL; }
HRESULT SqliteQueryTable::DeleteField(IFieldDefinition*) { return E_FAIL; }
HRESULT SqliteQueryTable::AddIndex(IIndexDefinition*) { return E_FAIL; }
HRESULT SqliteQueryTable::DeleteIndex(IIndexDefinition*) { return E_FAIL; }
HRESULT SqliteQueryTable::HasOID(VARIANT_BOOL* has) { return HandOutFlag(columns_->oidField >= 0, has); }

HRESULT SqliteQueryTable::OIDFieldName(BSTR* name) {
  return HandOutText(columns_->oidField >= 0 ? columns_->fields[size_t(columns_->oidField)].name : u"", name);
}

HRESULT SqliteQueryTable::ClassID(IUID** classId) { return HandOutNull(classId); }
HRESULT SqliteQueryTable::ExtensionClassID(IUID** classId) { return HandOutNull(classId); }
HRESULT SqliteQueryTable::Extension(IUnknown** extension) { return HandOutNull(extension); }
HRESULT SqliteQueryTable::ExtensionProperties(IPropertyCollection** properties) { return HandOutNull(properties); }
HRESULT SqliteQueryTable::CreateRow(IStoredRow** row) { return HandOutNull(row, E_FAIL); }

HRESULT SqliteQueryTable::GetRow(LONG oid, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (columns_->oidField < 0) return E_FAIL;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = GuardOutOfMemory(
      IID_IRowTable, [&] { return OpenRows(nullptr, IdListCondition({oid}), false, IID_IRowTable, cursor.Reset()); });
  if (FAILED(hr)) return hr;
  hr = cursor->NextRow(row);
  return hr == S_FALSE ? ReportFailure(kRowNotFound, IID_IRowTable, {}) : hr;
}

HRESULT SqliteQueryTable::GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (columns_->oidField < 0) return E_FAIL;
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    std::vector<LONG> ids;
    if (!IdsOfArray(oids, &ids)) return ReportFailure(E_INVALIDARG, IID_IRowTable, u"the IDs must be VT_ARRAY|VT_I4");
    return OpenRows(nullptr, IdListCondition(ids), recycling == VARIANT_TRUE, IID_IRowTable, cursor);
  });
}

HRESULT SqliteQueryTable::CreateRowBuffer(IRowValues** buffer) { return HandOutNull(buffer, E_FAIL); }
HRESULT SqliteQueryTable::UpdateSearchedRows(IRowFilter*, IRowValues*) { return E_FAIL; }
HRESULT SqliteQueryTable::DeleteSearchedRows(IRowFilter*) { return E_FAIL; }

HRESULT SqliteQueryTable::RowCount(IRowFilter* filter, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  InterfacePtr<IRowCursor> cursor;
  HRESULT hr = Search(filter, VARIANT_TRUE, cursor.Reset());
  InterfacePtr<IStoredRow> row;
  while (SUCCEEDED(hr) && (hr = cursor->NextRow(row.Reset())) == S_OK) ++*count;
  return FAILED(hr) ? hr : S_OK;
}

HRESULT SqliteQueryTable::Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return OpenRows(filter, {}, recycling == VARIANT_TRUE, IID_IRowTable, cursor);
}

HRESULT SqliteQueryTable::Update(IRowFilter*, VARIANT_BOOL, IRowCursor** cursor) { return HandOutNull(cursor, E_FAIL); }
HRESULT SqliteQueryTable::Insert(VARIANT_BOOL, IRowCursor** cursor) { return HandOutNull(cursor, E_FAIL); }

HRESULT SqliteQueryTable::Select(IRowFilter*, LONG, LONG, IWorkspace*, IObjectIdSelection** selection) {
  return HandOutNull(selection, E_NOTIMPL);
}

HRESULT SqliteQueryTable::ObjectClassID(LONG* classId) { return HandOutValue(LONG(-1), classId); }

HRESULT SqliteQueryTable::RelationshipClasses(LONG, IRelationshipClassEnumerator** enumerator) {
  return HandOutNull(enumerator);
}

HRESULT SqliteQueryTable::AliasName(BSTR* name) { return HandOutText(name_, name); }

// IGeometryClass

HRESULT SqliteQueryTable::ShapeType(LONG* type) {
  return HandOutValue(columns_->fields[size_t(columns_->shapeField)].geometryType, type);
}

HRESULT SqliteQueryTable::FeatureType(LONG* type) { return HandOutValue(kSimpleFeatureType, type); }

HRESULT SqliteQueryTable::ShapeFieldName(BSTR* name) {
  return HandOutText(columns_->fields[size_t(columns_->shapeField)].name, name);
}

HRESULT SqliteQueryTable::AreaField(IFieldDefinition** field) { return HandOutNull(field, S_FALSE); }
HRESULT SqliteQueryTable::LengthField(IFieldDefinition** field) { return HandOutNull(field, S_FALSE); }
HRESULT SqliteQueryTable::FeatureDataset(IUnknown** dataset) { return HandOutNull(dataset); }
HRESULT SqliteQueryTable::CreateFeature(IFeatureRow** feature) { return HandOutNull(feature, E_FAIL); }

HRESULT SqliteQueryTable::GetFeature(LONG oid, IFeatureRow** feature) {
  if (!feature) return E_POINTER;
  *feature = nullptr;
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = GetRow(oid, row.Reset());
  return FAILED(hr) ? hr : row->QueryInterface(IID_IFeatureRow, reinterpret_cast<void**>(feature));
}

HRESULT SqliteQueryTable::GetFeatures(VARIANT oids, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  InterfacePtr<IRowCursor> rows;
  const HRESULT hr = GetRows(oids, recycling, rows.Reset());
  return FAILED(hr) ? hr : rows->QueryInterface(IID_IFeatureRowCursor, reinterpret_cast<void**>(cursor));
}

HRESULT SqliteQueryTable::FeatureClassID(LONG* classId) { return HandOutValue(LONG(-1), classId); }
HRESULT SqliteQueryTable::CreateFeatureBuffer(IUnknown** buffer) { return HandOutNull(buffer, E_FAIL); }
HRESULT SqliteQueryTable::FeatureCount(IRowFilter* filter, LONG* count) { return RowCount(filter, count); }

HRESULT SqliteQueryTable::SearchFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  InterfacePtr<IRowCursor> rows;
  const HRESULT hr = Search(filter, recycling, rows.Reset());
  return FAILED(hr) ? hr : rows->QueryInterface(IID_IFeatureRowCursor, reinterpret_cast<void**>(cursor));
}

HRESULT SqliteQueryTable::UpdateFeatures(IRowFilter*, VARIANT_BOOL, IFeatureRowCursor** cursor) {
  return HandOutNull(cursor, E_FAIL);
}

HRESULT SqliteQueryTable::InsertFeatures(VARIANT_BOOL, IFeatureRowCursor** cursor) { return HandOutNull(cursor, E_FAIL); }

// IDataset

HRESULT SqliteQueryTable::Name(BSTR* name) { return HandOutText(name_, name); }

HRESULT SqliteQueryTable::FullName(INameMoniker** name) {
  HRESULT hr = DatasetFullName(this, CLSID_TableQueryName, name);
  auto query = InterfacePtr<IQueryNameDefinition>::ConstructQuery(SUCCEEDED(hr) ? *name : nullptr);
  if (SUCCEEDED(hr)) hr = query ? query->SetQueryDefinition(query_.Get()) : E_NOINTERFACE;
  if (FAILED(hr) && name && *name) {
    (*name)->Release();
    *name = nullptr;
  }
  return hr;
}

HRESULT SqliteQueryTable::BrowseName(BSTR* name) { return HandOutText(name_, name); }
HRESULT SqliteQueryTable::SetBrowseName(BSTR) { return E_NOTIMPL; }
HRESULT SqliteQueryTable::Type(LONG* type) { return HandOutValue(kDatasetTypeTable, type); }
HRESULT SqliteQueryTable::Category(BSTR* category) { return HandOutText(u"", category); }
HRESULT SqliteQueryTable::Subsets(IEnumDataset** subsets) { return HandOutNull(subsets); }

HRESULT SqliteQueryTable::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  return static_cast<IWorkspace*>(definition_->Workspace())->QueryInterface(IID_IWorkspace,
                                                                             reinterpret_cast<void**>(workspace));
}

HRESULT SqliteQueryTable::PropertySet(IPropertyCollection** properties) { return HandOutNull(properties); }
HRESULT SqliteQueryTable::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT SqliteQueryTable::Copy(BSTR, IWorkspace*, IDataset** copy) { return HandOutNull(copy, E_NOTIMPL); }
HRESULT SqliteQueryTable::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT SqliteQueryTable::Delete() { return E_NOTIMPL; }
HRESULT SqliteQueryTable::CanRename(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT SqliteQueryTable::Rename(BSTR) { return E_NOTIMPL; }

// IClassRowIO

HRESULT SqliteQueryTable::DerivedClassReference(IUnknown** reference) {
  if (!reference) return E_POINTER;
  *reference = nullptr;
  InterfacePtr<IUnknown> copy;
  if (FAILED(definition_->Duplicate(copy.Reset()))) return E_FAIL;
  return copy->QueryInterface(IID_IQueryDefinition, reinterpret_cast<void**>(reference));
}

HRESULT SqliteQueryTable::SetDerivedClassReference(IUnknown*) { return ReturnNotImplemented(); }
HRESULT SqliteQueryTable::CreateRowDirect(IStoredRow** row) { return HandOutNull(row, E_NOTIMPL); }
HRESULT SqliteQueryTable::GetRowDirect(LONG, IStoredRow** row) { return HandOutNull(row, E_NOTIMPL); }
HRESULT SqliteQueryTable::StoreRowDirect(IStoredRow*) { return ReturnNotImplemented(); }
HRESULT SqliteQueryTable::StoreSetDirect(IObjectSet*) { return ReturnNotImplemented(); }
HRESULT SqliteQueryTable::DeleteRowDirect(IStoredRow*) { return ReturnNotImplemented(); }
HRESULT SqliteQueryTable::DeleteSetDirect(IObjectSet*) { return ReturnNotImplemented(); }
HRESULT SqliteQueryTable::UpdateSearchedRowsDirect(IRowFilter*, IRowValues*) { return ReturnNotImplemented(); }
HRESULT SqliteQueryTable::DeleteSearchedRowsDirect(IRowFilter*) { return ReturnNotImplemented(); }
HRESULT SqliteQueryTable::StorageRowCount(IRowFilter* filter, LONG* count) { return RowCount(filter, count); }

HRESULT SqliteQueryTable::StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return Search(filter, recycling, cursor);
}

HRESULT SqliteQueryTable::StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return Update(filter, recycling, cursor);
}

HRESULT SqliteQueryTable::StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  return Insert(useBuffering, cursor);
}

// IClassObjectCache

HRESULT SqliteQueryTable::OpenCacheLevel(IObjectSetByClass** level) { return HandOutNull(level, E_NOTIMPL); }
HRESULT SqliteQueryTable::CloseCacheLevel(IObjectSetByClass*) { return ReturnNotImplemented(); }
HRESULT SqliteQueryTable::AddCachedRow(LONG, IUnknown*) { return ReturnNotImplemented(); }
HRESULT SqliteQueryTable::RemoveCachedRow(LONG, IUnknown*) { return ReturnNotImplemented(); }
HRESULT SqliteQueryTable::FindCachedRow(LONG, IUnknown** row) { return HandOutNull(row, E_NOTIMPL); }

HRESULT SqliteQueryTable::FindCachedRowElsewhere(IObjectSetByClass*, LONG, IUnknown** row) {
  return HandOutNull(row, E_NOTIMPL);
}

HRESULT SqliteQueryTable::OidFieldIndex(LONG* index) { return HandOutValue(columns_->oidField, index); }

HRESULT SqliteQueryTable::SetOidFieldName(BSTR name) {
  LONG position = -1;
  if (FAILED(FindField(name, &position)) || position < 0) return S_FALSE;
  const LONG type = columns_->fields[size_t(position)].type;
  if (type != kFieldTypeOID && type != kFieldTypeInteger && type != kFieldTypeSmallInteger) return S_FALSE;
  return GuardOutOfMemory(IID_IClassObjectCache, [&]() -> HRESULT {
    auto changed = std::make_shared<TableDefinition>(*columns_);
    SqliteQueryDefinition::KeepOneObjectIdColumn(position, changed.get());
    changed->oidField = position;
    const HRESULT hr = BuildFieldList(changed->fields, &changed->fieldList);
    if (FAILED(hr)) return hr;
    columns_ = std::move(changed);
    return S_OK;
  });
}

HRESULT SqliteQueryTable::FindFieldQualified(BSTR name, LONG* index) { return FindField(name, index); }
HRESULT SqliteQueryTable::FindFieldByColumnName(BSTR name, LONG* index) { return FindField(name, index); }
HRESULT SqliteQueryTable::ReservedObjectCache() { return ReturnNotImplemented(); }
