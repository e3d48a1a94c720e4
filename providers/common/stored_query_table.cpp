/*
 * Presents a query as a read-only table, so that callers can read its rows as they read a stored
 * table's. Start must succeed first: it keeps a copy of the query and compiles it into columns_,
 * on which the methods about fields, object IDs and shapes depend. Row reads by ID or by filter
 * meet in OpenRows, which has SearchParts split the filter into an SQL condition, an ID
 * restriction and a spatial test; RowCount uses the same split. The feature methods wrap the row
 * methods and ask the result for its feature interface. Methods that would edit rows, fields or
 * indexes fail, and the storage-level reads are the ordinary ones. SetOidFieldName alone replaces
 * columns_ after opening, and later ID conditions follow it.
 */
#include "common/stored_query_table.h"

#include <memory>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "common/dataset_full_name.h"
#include "common/field_value.h"
#include "common/query_definition_base.h"
#include "common/row_filter_fields.h"
#include "common/stored_object_class.h"
#include "interfaces/filters.h"
#include "interfaces/names.h"
#include "interfaces/rows.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"

namespace {

// Used whole as a message by GetRow and GetRows, and as the beginning of a longer one in
// SearchParts, so the wording has to read well both ways.
constexpr char16_t kNoObjectIds[] = u"the query has no object IDs";

// The type a column's values are read as: an object-ID column reads as an integer one.
LONG ReadType(LONG type) { return type == kFieldTypeOID ? kFieldTypeInteger : type; }

}  // namespace

// Sets the table's state before handing out its interface, because the other methods use query_,
// workspace_ and columns_ without testing them. A failure at any step returns before the
// QueryInterface, so the caller gets no table that is only partly set up.
HRESULT StoredQueryTable::Start(IWorkspace* workspace, IQueryDefinition* query, BSTR name, IRowTable** table) {
  return GuardOutOfMemory(IID_IWorkspaceQueryTables, [&]() -> HRESULT {
    // The table works on its own duplicate: the caller may go on changing the definition it passed
    // in, and the columns compiled here would then no longer match the query.
    auto original = InterfacePtr<IDuplicable>::ConstructQuery(query);
    InterfacePtr<IUnknown> copy;
    HRESULT hr = original ? original->Duplicate(copy.Reset()) : E_NOINTERFACE;
    if (FAILED(hr) || FAILED(hr = query_.QueryFrom(copy)))
      return ReportFailure(hr, IID_IWorkspaceQueryTables, u"the query cannot be copied");
    workspace_ = workspace;
    name_ = WideTextOf(name);
    if (FAILED(hr = CompileDefinition(query_.Get(), &columns_))) return hr;
    return QueryInterface(IID_IRowTable, reinterpret_cast<void**>(table));
  });
}

// Splits a filter into what SQL can test (its where clause and ID set) and the spatial test
// prepared against the columns. The restriction is both input and output: one the caller already
// has is narrowed by the filter's IDs, never replaced. A null filter gives an empty condition.
HRESULT StoredQueryTable::SearchParts(IRowFilter* filter, const IID& failingInterface, std::u16string* condition,
                                      std::u16string* restriction, SpatialTest* spatial) const {
  BString where;
  bool restricted = false;
  std::vector<LONG> ids;
  HRESULT hr = filter ? filter->WhereClause(&where) : S_OK;
  if (SUCCEEDED(hr)) hr = FilterIds(filter, &restricted, &ids, failingInterface);
  auto spatialFilter = InterfacePtr<ISpatialRowFilter>::ConstructQuery(filter);
  if (SUCCEEDED(hr) && spatialFilter) hr = spatial->Prepare(spatialFilter.Get(), *columns_, failingInterface);
  if (FAILED(hr)) return hr;
  // This must come before IdListCondition, which uses oidField as an index into the fields without
  // checking it. A filter with no ID set passes even when the query has no object-ID column.
  if (restricted && columns_->oidField < 0)
    return ReportFailure(E_FAIL, failingInterface, kNoObjectIds + std::u16string(u" to take the filter's ID set"));
  // With a restriction R already given and the filter's list condition L, the result is "(R) AND
  // L"; with none given it is L alone. The parentheses keep an OR inside R from binding wrongly
  // with the AND.
  if (restricted)
    *restriction = restriction->empty() ? IdListCondition(ids) : u"(" + *restriction + u") AND " + IdListCondition(ids);
  *condition = WideTextOf(where);
  return S_OK;
}

// The common way to a cursor for Search, GetRow and GetRows. The restriction is taken by value
// because SearchParts may extend it; GetRow and GetRows pass an ID list and no filter, Search
// passes a filter and an empty restriction.
HRESULT StoredQueryTable::OpenRows(IRowFilter* filter, std::u16string restriction, bool recycling,
                                   const IID& failingInterface, IRowCursor** cursor) {
  return GuardOutOfMemory(failingInterface, [&]() -> HRESULT {
    std::u16string condition;
    SpatialTest spatial;
    const HRESULT hr = SearchParts(filter, failingInterface, &condition, &restriction, &spatial);
    if (FAILED(hr)) return hr;
    return OpenQueryRows(condition, restriction, filter, spatial, recycling, failingInterface, cursor);
  });
}

// Tells whether a fresh compilation still gives the columns the table was opened with: same
// number, same order, same names and same reading types. Callers hold field positions from the
// opening, so a column that moved counts as a change just as a missing one does.
HRESULT StoredQueryTable::CheckColumns(const TableDefinition& compiled, const IID& failingInterface) const {
  bool same = compiled.fields.size() == columns_->fields.size();
  // The sizes are compared first, so the index stays within both lists, and the loop ends at the
  // first difference.
  for (size_t i = 0; same && i < compiled.fields.size(); ++i) {
    const StoredField& now = compiled.fields[i];
    const StoredField& opened = columns_->fields[i];
    // Object-ID and integer types compare as equal, since both are read as integers. A column
    // opened as kFieldTypeOID and now compiled as kFieldTypeInteger passes; one now compiled as
    // text does not.
    same = now.name == opened.name && ReadType(now.type) == ReadType(opened.type);
  }
  return same ? S_OK
              : ReportFailure(kFieldNotFound, failingInterface,
                              u"the query's tables changed since it was opened as " + name_ + u": open it again");
}

// Needs a query with an object-ID column; SearchParts, GetRow and GetRows each check that before
// calling.
std::u16string StoredQueryTable::IdListCondition(const std::vector<LONG>& ids) const {
  const std::u16string& name = columns_->fields[size_t(columns_->oidField)].name;
  // SQL has no empty IN list, so no IDs become a comparison that rows with IDs of zero or more
  // cannot meet: for a column named ID, "ID < 0". An empty ID set thus selects nothing, where
  // leaving the condition out would select everything.
  return ids.empty() ? name + u" < 0" : name + u" IN (" + std::u16string(SqlIdList(ids).View()) + u")";
}

// IRowTable

HRESULT StoredQueryTable::FindField(BSTR name, LONG* position) { return columns_->fieldList->FindField(name, position); }

HRESULT StoredQueryTable::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  return columns_->fieldList->QueryInterface(IID_IFieldList, reinterpret_cast<void**>(fields));
}

HRESULT StoredQueryTable::Indexes(IIndexList** indexes) { return HandOutNull(indexes); }
HRESULT StoredQueryTable::AddField(IFieldDefinition*) { return E_FAIL; }
HRESULT StoredQueryTable::DeleteField(IFieldDefinition*) { return E_FAIL; }
HRESULT StoredQueryTable::AddIndex(IIndexDefinition*) { return E_FAIL; }
HRESULT StoredQueryTable::DeleteIndex(IIndexDefinition*) { return E_FAIL; }
HRESULT StoredQueryTable::HasOID(VARIANT_BOOL* has) { return HandOutFlag(columns_->oidField >= 0, has); }

HRESULT StoredQueryTable::OIDFieldName(BSTR* name) {
  // Without an object-ID column the name is empty text, not an error; the test also keeps a
  // negative oidField from being used as an index.
  return HandOutText(columns_->oidField >= 0 ? columns_->fields[size_t(columns_->oidField)].name : u"", name);
}

HRESULT StoredQueryTable::ClassID(IUID** classId) { return HandOutNull(classId); }
HRESULT StoredQueryTable::ExtensionClassID(IUID** classId) { return HandOutNull(classId); }
HRESULT StoredQueryTable::Extension(IUnknown** extension) { return HandOutNull(extension); }
HRESULT StoredQueryTable::ExtensionProperties(IPropertyCollection** properties) { return HandOutNull(properties); }
HRESULT StoredQueryTable::CreateRow(IStoredRow** row) { return HandOutNull(row, E_FAIL); }

// Reads one row as a search restricted to a single ID. The cursor does not recycle, because the
// row is handed to the caller and outlives the cursor, which is released on return.
HRESULT StoredQueryTable::GetRow(LONG oid, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (columns_->oidField < 0) return ReportFailure(E_FAIL, IID_IRowTable, kNoObjectIds);
  InterfacePtr<IRowCursor> cursor;
  // OpenRows has a guard of its own, but the ID condition passed to it is built before that guard
  // begins, and building it allocates.
  HRESULT hr = GuardOutOfMemory(
      IID_IRowTable, [&] { return OpenRows(nullptr, IdListCondition({oid}), false, IID_IRowTable, cursor.Reset()); });
  if (FAILED(hr)) return hr;
  hr = cursor->NextRow(row);
  // The cursor answers S_FALSE when it has no row. That is a success code, so a caller testing
  // only FAILED would take the null row as found; it becomes kRowNotFound here.
  return hr == S_FALSE ? ReportFailure(kRowNotFound, IID_IRowTable, {}) : hr;
}

HRESULT StoredQueryTable::GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (columns_->oidField < 0) return ReportFailure(E_FAIL, IID_IRowTable, kNoObjectIds);
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    std::vector<LONG> ids;
    if (!IdsOfArray(oids, &ids)) return ReportFailure(E_INVALIDARG, IID_IRowTable, u"the IDs must be VT_ARRAY|VT_I4");
    // Only VARIANT_TRUE, which is -1, asks for recycling; another nonzero value such as 1 gives a
    // cursor that does not recycle.
    return OpenRows(nullptr, IdListCondition(ids), recycling == VARIANT_TRUE, IID_IRowTable, cursor);
  });
}

HRESULT StoredQueryTable::CreateRowBuffer(IRowValues** buffer) { return HandOutNull(buffer, E_FAIL); }
HRESULT StoredQueryTable::UpdateSearchedRows(IRowFilter*, IRowValues*) { return E_FAIL; }
HRESULT StoredQueryTable::DeleteSearchedRows(IRowFilter*) { return E_FAIL; }

// Lets CountQueryRows count first. Its S_FALSE means that the count has to be made by reading
// rows; any other result, success or failure, is final.
HRESULT StoredQueryTable::RowCount(IRowFilter* filter, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  HRESULT hr = GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    std::u16string condition, restriction;
    SpatialTest spatial;
    const HRESULT prepared = SearchParts(filter, IID_IRowTable, &condition, &restriction, &spatial);
    return FAILED(prepared) ? prepared : CountQueryRows(condition, restriction, spatial, IID_IRowTable, count);
  });
  if (hr != S_FALSE) return hr;
  // Each candidate's shape is tested here: read the rows the search reads.
  *count = 0;
  InterfacePtr<IRowCursor> cursor;
  // The rows are only counted and none is kept, so a recycling cursor will do.
  hr = Search(filter, VARIANT_TRUE, cursor.Reset());
  InterfacePtr<IStoredRow> row;
  while (SUCCEEDED(hr) && (hr = cursor->NextRow(row.Reset())) == S_OK) ++*count;
  // The loop normally ends on the S_FALSE that follows the last row, which must not reach the
  // caller as the result of the count. After a failure the count holds the rows read so far.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT StoredQueryTable::Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return OpenRows(filter, {}, recycling == VARIANT_TRUE, IID_IRowTable, cursor);
}

HRESULT StoredQueryTable::Update(IRowFilter*, VARIANT_BOOL, IRowCursor** cursor) { return HandOutNull(cursor, E_FAIL); }
HRESULT StoredQueryTable::Insert(VARIANT_BOOL, IRowCursor** cursor) { return HandOutNull(cursor, E_FAIL); }

HRESULT StoredQueryTable::Select(IRowFilter*, LONG, LONG, IWorkspace*, IObjectIdSelection** selection) {
  return HandOutNull(selection, E_NOTIMPL);
}

// -1 is the ID of a class that the dictionary does not record, as it is for a stored class.
HRESULT StoredQueryTable::ObjectClassID(LONG* classId) { return HandOutValue(LONG(-1), classId); }

HRESULT StoredQueryTable::RelationshipClasses(LONG, IRelationshipClassEnumerator** enumerator) {
  return HandOutNull(enumerator);
}

HRESULT StoredQueryTable::AliasName(BSTR* name) { return HandOutText(name_, name); }

// IGeometryClass

HRESULT StoredQueryTable::ShapeType(LONG* type) {
  return HandOutValue(columns_->fields[size_t(columns_->shapeField)].geometryType, type);
}

HRESULT StoredQueryTable::FeatureType(LONG* type) { return HandOutValue(kSimpleFeatureType, type); }

HRESULT StoredQueryTable::ShapeFieldName(BSTR* name) {
  return HandOutText(columns_->fields[size_t(columns_->shapeField)].name, name);
}

HRESULT StoredQueryTable::AreaField(IFieldDefinition** field) { return HandOutNull(field, S_FALSE); }
HRESULT StoredQueryTable::LengthField(IFieldDefinition** field) { return HandOutNull(field, S_FALSE); }
HRESULT StoredQueryTable::FeatureDataset(IUnknown** dataset) { return HandOutNull(dataset); }
HRESULT StoredQueryTable::CreateFeature(IFeatureRow** feature) { return HandOutNull(feature, E_FAIL); }

HRESULT StoredQueryTable::GetFeature(LONG oid, IFeatureRow** feature) {
  if (!feature) return E_POINTER;
  *feature = nullptr;
  InterfacePtr<IStoredRow> row;
  // GetRow has already turned a missing row into an error, so the row is not null when it is asked
  // for its feature interface. That call takes the caller's own reference before the local one
  // goes.
  const HRESULT hr = GetRow(oid, row.Reset());
  return FAILED(hr) ? hr : row->QueryInterface(IID_IFeatureRow, reinterpret_cast<void**>(feature));
}

HRESULT StoredQueryTable::GetFeatures(VARIANT oids, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  InterfacePtr<IRowCursor> rows;
  const HRESULT hr = GetRows(oids, recycling, rows.Reset());
  return FAILED(hr) ? hr : rows->QueryInterface(IID_IFeatureRowCursor, reinterpret_cast<void**>(cursor));
}

HRESULT StoredQueryTable::FeatureClassID(LONG* classId) { return HandOutValue(LONG(-1), classId); }
HRESULT StoredQueryTable::CreateFeatureBuffer(IUnknown** buffer) { return HandOutNull(buffer, E_FAIL); }
HRESULT StoredQueryTable::FeatureCount(IRowFilter* filter, LONG* count) { return RowCount(filter, count); }

HRESULT StoredQueryTable::SearchFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  InterfacePtr<IRowCursor> rows;
  const HRESULT hr = Search(filter, recycling, rows.Reset());
  return FAILED(hr) ? hr : rows->QueryInterface(IID_IFeatureRowCursor, reinterpret_cast<void**>(cursor));
}

HRESULT StoredQueryTable::UpdateFeatures(IRowFilter*, VARIANT_BOOL, IFeatureRowCursor** cursor) {
  return HandOutNull(cursor, E_FAIL);
}

HRESULT StoredQueryTable::InsertFeatures(VARIANT_BOOL, IFeatureRowCursor** cursor) { return HandOutNull(cursor, E_FAIL); }

// IDataset

HRESULT StoredQueryTable::Name(BSTR* name) { return HandOutText(name_, name); }

// The full name carries the query definition as well as what DatasetFullName gives it, since the
// table's name alone does not say what the query reads.
HRESULT StoredQueryTable::FullName(INameMoniker** name) {
  HRESULT hr = DatasetFullName(this, CLSID_TableQueryName, name);
  auto query = InterfacePtr<IQueryNameDefinition>::ConstructQuery(SUCCEEDED(hr) ? *name : nullptr);
  if (SUCCEEDED(hr)) hr = query ? query->SetQueryDefinition(query_.Get()) : E_NOINTERFACE;
  // A name that could not take the query is released and nulled, so on failure the caller holds
  // nothing to release. The pointer itself is tested too, because DatasetFullName may have failed
  // on a null one.
  if (FAILED(hr) && name && *name) {
    (*name)->Release();
    *name = nullptr;
  }
  return hr;
}

HRESULT StoredQueryTable::BrowseName(BSTR* name) { return HandOutText(name_, name); }
HRESULT StoredQueryTable::SetBrowseName(BSTR) { return E_NOTIMPL; }
HRESULT StoredQueryTable::Type(LONG* type) { return HandOutValue(kDatasetTypeTable, type); }
HRESULT StoredQueryTable::Category(BSTR* category) { return HandOutText(u"", category); }
HRESULT StoredQueryTable::Subsets(IEnumDataset** subsets) { return HandOutNull(subsets); }

HRESULT StoredQueryTable::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  return workspace_->QueryInterface(IID_IWorkspace, reinterpret_cast<void**>(workspace));
}

HRESULT StoredQueryTable::PropertySet(IPropertyCollection** properties) { return HandOutNull(properties); }
HRESULT StoredQueryTable::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT StoredQueryTable::Copy(BSTR, IWorkspace*, IDataset** copy) { return HandOutNull(copy, E_NOTIMPL); }
HRESULT StoredQueryTable::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT StoredQueryTable::Delete() { return E_NOTIMPL; }
HRESULT StoredQueryTable::CanRename(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT StoredQueryTable::Rename(BSTR) { return E_NOTIMPL; }

// IClassRowIO

HRESULT StoredQueryTable::DerivedClassReference(IUnknown** reference) {
  if (!reference) return E_POINTER;
  *reference = nullptr;
  // A duplicate is given out for the same reason that Start makes one: changes the caller makes to
  // it do not reach the query this table runs.
  auto original = InterfacePtr<IDuplicable>::ConstructQuery(query_);
  InterfacePtr<IUnknown> copy;
  if (!original || FAILED(original->Duplicate(copy.Reset())) || !copy) return E_FAIL;
  // What the caller receives is the copy's IQueryDefinition pointer, although the parameter is
  // typed as IUnknown.
  return copy->QueryInterface(IID_IQueryDefinition, reinterpret_cast<void**>(reference));
}

HRESULT StoredQueryTable::SetDerivedClassReference(IUnknown*) { return ReturnNotImplemented(); }
HRESULT StoredQueryTable::CreateRowDirect(IStoredRow** row) { return HandOutNull(row, E_NOTIMPL); }
HRESULT StoredQueryTable::GetRowDirect(LONG, IStoredRow** row) { return HandOutNull(row, E_NOTIMPL); }
HRESULT StoredQueryTable::StoreRowDirect(IStoredRow*) { return ReturnNotImplemented(); }
HRESULT StoredQueryTable::StoreSetDirect(IObjectSet*) { return ReturnNotImplemented(); }
HRESULT StoredQueryTable::DeleteRowDirect(IStoredRow*) { return ReturnNotImplemented(); }
HRESULT StoredQueryTable::DeleteSetDirect(IObjectSet*) { return ReturnNotImplemented(); }
HRESULT StoredQueryTable::UpdateSearchedRowsDirect(IRowFilter*, IRowValues*) { return ReturnNotImplemented(); }
HRESULT StoredQueryTable::DeleteSearchedRowsDirect(IRowFilter*) { return ReturnNotImplemented(); }
// A query has no storage layer beneath its rows, so this and the three storage methods that follow
// answer as their ordinary counterparts do, edits failing included.
HRESULT StoredQueryTable::StorageRowCount(IRowFilter* filter, LONG* count) { return RowCount(filter, count); }

HRESULT StoredQueryTable::StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return Search(filter, recycling, cursor);
}

HRESULT StoredQueryTable::StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return Update(filter, recycling, cursor);
}

HRESULT StoredQueryTable::StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  return Insert(useBuffering, cursor);
}

// IClassObjectCache

HRESULT StoredQueryTable::OpenCacheLevel(IObjectSetByClass** level) { return HandOutNull(level, E_NOTIMPL); }
HRESULT StoredQueryTable::CloseCacheLevel(IObjectSetByClass*) { return ReturnNotImplemented(); }
HRESULT StoredQueryTable::AddCachedRow(LONG, IUnknown*) { return ReturnNotImplemented(); }
HRESULT StoredQueryTable::RemoveCachedRow(LONG, IUnknown*) { return ReturnNotImplemented(); }
HRESULT StoredQueryTable::FindCachedRow(LONG, IUnknown** row) { return HandOutNull(row, E_NOTIMPL); }

HRESULT StoredQueryTable::FindCachedRowElsewhere(IObjectSetByClass*, LONG, IUnknown** row) {
  return HandOutNull(row, E_NOTIMPL);
}

HRESULT StoredQueryTable::OidFieldIndex(LONG* index) { return HandOutValue(columns_->oidField, index); }

// Makes another column the object-ID column. An unknown name, or a column that is neither an
// object ID nor an integer or small integer, answers S_FALSE and changes nothing.
HRESULT StoredQueryTable::SetOidFieldName(BSTR name) {
  LONG position = -1;
  if (FAILED(FindField(name, &position)) || position < 0) return S_FALSE;
  const LONG type = columns_->fields[size_t(position)].type;
  if (type != kFieldTypeOID && type != kFieldTypeInteger && type != kFieldTypeSmallInteger) return S_FALSE;
  return GuardOutOfMemory(IID_IClassObjectCache, [&]() -> HRESULT {
    // The change is made on a copy and put in place only once its field list is built, so a
    // failure leaves the table as it was, and other holders of the former definition see no
    // change.
    auto changed = std::make_shared<TableDefinition>(*columns_);
    // The columns are settled before BuildFieldList runs, because the field list is made from
    // them. With position 2, oidField becomes 2, and IdListCondition then names the column at
    // index 2 in each new restriction.
    KeepOneObjectIdColumn(position, changed.get());
    changed->oidField = position;
    const HRESULT hr = BuildFieldList(changed->fields, &changed->fieldList);
    if (FAILED(hr)) return hr;
    columns_ = std::move(changed);
    return S_OK;
  });
}

// Qualified names and column names are looked up just as field names are, since the compiled
// columns have a single list of names.
HRESULT StoredQueryTable::FindFieldQualified(BSTR name, LONG* index) { return FindField(name, index); }
HRESULT StoredQueryTable::FindFieldByColumnName(BSTR name, LONG* index) { return FindField(name, index); }
HRESULT StoredQueryTable::ReservedObjectCache() { return ReturnNotImplemented(); }
