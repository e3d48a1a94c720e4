// QueryTable: the table, class and dataset interfaces through which the table is read.
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/method_bodies.h"
#include "classes/class_id_hand_out.h"
#include "com/typed_array.h"
#include "datasets/dataset_moniker_base.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/selections.h"
#include "querytables/query_table.h"
#include "querytables/query_table_cursor.h"
#include "querytables/query_table_row.h"
#include "querytables/scratch_workspace.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/uid.h"

namespace {

// The most IDs GetRows puts into one IN clause; more go through a selection.
constexpr LONG kMaxIdsInClause = 30;

}  // namespace

// Gates the reading methods. E_PENDING means the table has not been opened yet, since mode_ leaves
// OidNone only then. E_FAIL means it is open but has no object-ID field while the caller needs
// one. Row and selection access by ID passes true, while Search and RowCount pass false and so
// also work on a table without IDs.
HRESULT QueryTable::CheckOpen(bool needsObjectIds) const {
  if (mode_ == QueryOidMode::OidNone) return E_PENDING;
  return needsObjectIds && !hasOid_ ? E_FAIL : S_OK;
}

HRESULT QueryTable::QuerySubFields(BSTR* subFields) const { return query_->SubFields(subFields); }

// IRowTable

HRESULT QueryTable::FindField(BSTR name, LONG* position) {
  // fields_ is null until the field list exists, so a lookup before that answers E_PENDING, the
  // same code CheckOpen gives an unopened table. *position is left untouched in that case.
  if (!position) return E_POINTER;
  return fields_ ? fields_->FindField(name, position) : E_PENDING;
}

HRESULT QueryTable::Fields(IFieldList** fields) { return HandOutHeldName(fields_, fields); }
HRESULT QueryTable::Indexes(IIndexList** indexes) { return HandOutNull(indexes); }
// The four schema changes are refused without a look at their arguments, so a null definition gets
// the same E_FAIL as a real one.
HRESULT QueryTable::AddField(IFieldDefinition*) { return E_FAIL; }
HRESULT QueryTable::DeleteField(IFieldDefinition*) { return E_FAIL; }
HRESULT QueryTable::AddIndex(IIndexDefinition*) { return E_FAIL; }
HRESULT QueryTable::DeleteIndex(IIndexDefinition*) { return E_FAIL; }
HRESULT QueryTable::HasOID(VARIANT_BOOL* has) { return HandOutFlag(hasOid_, has); }
HRESULT QueryTable::OIDFieldName(BSTR* name) { return HandOutText(oidFieldName_, name); }

HRESULT QueryTable::ClassID(IUID** classId) { return HandOutClassId(CLSID_Row, classId); }

HRESULT QueryTable::ExtensionClassID(IUID** classId) { return HandOutNull(classId); }
HRESULT QueryTable::Extension(IUnknown** extension) { return HandOutNull(extension); }
HRESULT QueryTable::ExtensionProperties(IPropertyCollection** properties) { return HandOutNull(properties, E_FAIL); }
HRESULT QueryTable::CreateRow(IStoredRow** row) { return HandOutNull(row, E_FAIL); }

// Turns an object ID made from key fields back into a condition on those fields. The ID is simply
// the index into keyTuples_, and keyNames_ runs parallel to the values of each tuple. With key
// names A and B and the tuple (5, x) at index 2, oid 2 gives A = 5 AND B = followed by the text
// literal of x. An index outside the list gives an empty string, which GetRow takes as "no such
// row".
String QueryTable::KeyWhereClause(LONG oid) const {
  String where;
  // The sign is tested before the cast, because a negative oid cast to size_t would become a huge
  // number. With three tuples, 0 to 2 pass and 3 is refused.
  if (oid < 0 || size_t(oid) >= keyTuples_.size()) return where;
  const std::vector<Variant>& tuple = keyTuples_[size_t(oid)];
  for (size_t k = 0; k < tuple.size(); ++k) {
    Variant text;
    // Some values have no text form, VT_NULL for one. The variant is then set to an empty string,
    // so that the next line finds a string in bstrVal and not an unset member.
    if (VariantChangeType(&text, &tuple[k], 0, VT_BSTR) != S_OK) text = Variant(u"");
    const String value = TextOf(text.bstrVal);
    // Numbers stand bare; every other value is a text literal through the one escaping helper.
    where += (k ? String(u" AND ") : String()) + keyNames_[k] + u" = " + (tuple[k].IsNumeric() ? value : SqlTextLiteral(value.View()));
  }
  return where;
}

// Wraps a bare condition in a new query filter and passes it to Search, so it takes the same path
// and the same checks as a caller's own filter. GetRow and the short form of GetRows both end
// here.
HRESULT QueryTable::SearchWhere(const String& where, VARIANT_BOOL recycling, IRowCursor** cursor) {
  InterfacePtr<IRowFilter> filter;
  HRESULT hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = filter->SetWhereClause(BString(where));
  return FAILED(hr) ? hr : Search(filter.Get(), recycling, cursor);
}

// Fetches one row in one of two ways. With a copy, the source table finds the row under the same
// ID and it is wrapped here. Otherwise the ID becomes a condition, on the object-ID field in
// OidDirect mode or on the key fields, and the first row of a search is handed out.
HRESULT QueryTable::GetRow(LONG oid, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (HRESULT hr = CheckOpen(true); FAILED(hr)) return hr;
  if (mode_ == QueryOidMode::OidFromCopy) {
    InterfacePtr<IStoredRow> source;
    HRESULT hr = sourceTable_->GetRow(oid, source.Reset());
    if (FAILED(hr)) return hr;
    InterfacePtr<QueryTableRow> made;
    made.Attach(NewComObject<QueryTableRow>(nullptr));
    if (!made) return E_OUTOFMEMORY;
    // The copy carries the object ID as an ordinary field, so the row is bound without a virtual
    // ID and its field positions equal those of the source row.
    made->Bind(fields_.Get(), static_cast<IRowTable*>(this), VARIANT_FALSE);
    made->SetSourceRow(source.Get());
    *row = static_cast<IFeatureRow*>(made.Detach());
    return S_OK;
  }
  String where;
  try {
    if (mode_ == QueryOidMode::OidDirect)
      where.Format(u"%s = %d", oidFieldName_.c_str(), oid);
    else
      where = KeyWhereClause(oid);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Only KeyWhereClause can leave the text empty. Stopping here matters, since an empty condition
  // would not restrict the search to one row.
  if (where.IsEmpty()) return E_FAIL;
  InterfacePtr<IRowCursor> cursor;
  // One row is read and the cursor is released on return, so a recycling cursor is enough.
  // NextRow's own result is passed on when nothing matches, so callers should look at *row as well
  // as at the code, as GetFeature does.
  const HRESULT hr = SearchWhere(where, VARIANT_TRUE, cursor.Reset());
  return FAILED(hr) ? hr : cursor->NextRow(row);
}

// Opens a cursor over a list of IDs. A copy passes the list to its source table and wraps the
// cursor that comes back. Otherwise a list of up to kMaxIdsInClause IDs becomes an IN clause and a
// longer one goes through a selection: 30 IDs are written out, 31 are not.
HRESULT QueryTable::GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (HRESULT hr = CheckOpen(true); FAILED(hr)) return hr;
  // The type must match exactly: an array passed by reference (VT_BYREF) or one of another integer
  // type is refused, because the data is read below as plain LONGs.
  if (oids.vt != (VT_ARRAY | VT_I4)) return E_INVALIDARG;
  if (mode_ == QueryOidMode::OidFromCopy) {
    InterfacePtr<IRowCursor> source;
    const HRESULT hr = sourceTable_->GetRows(oids, recycling, source.Reset());
    return FAILED(hr) ? hr : QueryTableCursor::Wrap(this, source.Get(), recycling, cursor);
  }
  TypedArray ids(oids);
  const LONG count = ids.Count();
  const LONG* data = static_cast<const LONG*>(ids.Data());
  if (count > kMaxIdsInClause) {
    InterfacePtr<IObjectIdSelection> selection;
    // The selection starts empty and is filled with the caller's IDs. If it cannot be made,
    // control falls through to the IN clause whatever the count, so the limit is a preference and
    // not a hard bound.
    if (SUCCEEDED(Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr, selection.Reset()))) {
      HRESULT hr = selection->AddList(count, data);
      // data points into the array, so access is given up only after AddList has read it, and
      // before the search starts.
      ids.Unaccess();
      return FAILED(hr) ? hr : selection->Search(nullptr, recycling, cursor);
    }
  }
  try {
    String where = oidFieldName_ + u" IN ( ";
    // The separator goes in front of each ID but the first, so the IDs 4 and 9 on a field F give F
    // IN ( 4, 9 ).
    for (LONG i = 0; i < count; ++i) {
      String id;
      id.Format(i ? u", %d" : u"%d", data[i]);
      where += id;
    }
    where += u" )";
    // The text now holds the IDs and data is no longer needed, so the array is released before the
    // search runs.
    ids.Unaccess();
    return SearchWhere(where, recycling, cursor);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT QueryTable::CreateRowBuffer(IRowValues** buffer) { return HandOutNull(buffer, E_FAIL); }
HRESULT QueryTable::UpdateSearchedRows(IRowFilter*, IRowValues*) { return E_FAIL; }
HRESULT QueryTable::DeleteSearchedRows(IRowFilter*) { return E_FAIL; }

// Counting needs no object IDs, hence CheckOpen(false). The count is zeroed first, so a caller
// that ignores a failure reads 0.
HRESULT QueryTable::RowCount(IRowFilter* filter, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (HRESULT hr = CheckOpen(false); FAILED(hr)) return hr;
  // The source table counts (the database, where it can): a query table hands out a row for each
  // source row its prepared filter selects.
  if (mode_ == QueryOidMode::OidFromCopy) return sourceTable_->RowCount(filter, count);
  return QueryTableCursor::Count(this, filter, count);
}

// The central read path: SearchWhere, SearchFeatures and the short form of GetRows all come
// through here. With a copy, the source table applies the filter and Wrap turns its rows into rows
// of this table; in the other modes Create builds a cursor that runs the query. The recycling flag
// must reach both the source cursor and the wrapper.
HRESULT QueryTable::Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (HRESULT hr = CheckOpen(false); FAILED(hr)) return hr;
  if (mode_ != QueryOidMode::OidFromCopy) return QueryTableCursor::Create(this, filter, recycling, cursor);
  InterfacePtr<IRowCursor> source;
  const HRESULT hr = sourceTable_->Search(filter, recycling, source.Reset());
  return FAILED(hr) ? hr : QueryTableCursor::Wrap(this, source.Get(), recycling, cursor);
}

HRESULT QueryTable::Update(IRowFilter*, VARIANT_BOOL, IRowCursor** cursor) { return HandOutNull(cursor, E_FAIL); }
HRESULT QueryTable::Insert(VARIANT_BOOL, IRowCursor** cursor) { return HandOutNull(cursor, E_FAIL); }

// Builds a selection on this table and fills it from the filter. The object IDs are what a
// selection keeps, so a table without them is refused. Any failure to create or initialise the
// selection is reported as plain E_FAIL, and its own code is lost. GetRows calls this with no
// filter and no workspace.
HRESULT QueryTable::Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                           IObjectIdSelection** selection) {
  if (!selection) return E_POINTER;
  *selection = nullptr;
  if (HRESULT hr = CheckOpen(true); FAILED(hr)) return hr;
  InterfacePtr<IWorkspace> store;
  SelectionStore(workspace, store.Reset());  // without one, the selection's own refusal answers
  InterfacePtr<ISelectionSetControl> setup;
  if (FAILED(setup.CreateInstance(CLSID_Selection, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(setup->InitFromFilter(static_cast<IRowTable*>(this), filter, selectionType, option, store.Get())))
    return E_FAIL;
  return setup->QueryInterface(IID_IObjectIdSelection, reinterpret_cast<void**>(selection));
}

// IObjectClassSchema

HRESULT QueryTable::ObjectClassID(LONG* classId) { return HandOutValue(LONG(-1), classId); }
HRESULT QueryTable::RelationshipClasses(LONG, IRelationshipClassEnumerator** enumerator) {
  return HandOutNull(enumerator);
}
HRESULT QueryTable::AliasName(BSTR* name) { return HandOutNull(name, E_NOTIMPL); }

// IGeometryClass

namespace {

// The source table as a geometry class (null before opening).
InterfacePtr<IGeometryClass> SourceGeometry(IRowTable* source) {
  // The query goes to the source table because the shape details belong to it. The returned
  // pointer holds a reference, which lasts to the end of the caller's statement and so covers the
  // call made on it.
  return InterfacePtr<IGeometryClass>::ConstructQuery(source);
}

}  // namespace

HRESULT QueryTable::ShapeType(LONG* type) {
  // This test has to stay ahead of the call. Before opening there is no source table, so
  // SourceGeometry would return a null pointer.
  if (mode_ == QueryOidMode::OidNone) return E_FAIL;
  return SourceGeometry(sourceTable_.Get())->ShapeType(type);
}

HRESULT QueryTable::FeatureType(LONG* type) {
  if (mode_ == QueryOidMode::OidNone) return E_FAIL;
  return SourceGeometry(sourceTable_.Get())->FeatureType(type);
}

HRESULT QueryTable::ShapeFieldName(BSTR* name) {
  // HandOutNull does two jobs here: it clears the caller's pointer and returns the code to stop
  // with, E_FAIL for an unopened table. Only S_OK lets the call go on to the source table.
  // AreaField, SpatialReference and Extent use the same pattern.
  if (HRESULT hr = HandOutNull(name, mode_ == QueryOidMode::OidNone ? E_FAIL : S_OK); hr != S_OK) return hr;
  return SourceGeometry(sourceTable_.Get())->ShapeFieldName(name);
}

HRESULT QueryTable::AreaField(IFieldDefinition** field) {
  if (HRESULT hr = HandOutNull(field, mode_ == QueryOidMode::OidNone ? E_FAIL : S_OK); hr != S_OK) return hr;
  return SourceGeometry(sourceTable_.Get())->AreaField(field);
}

HRESULT QueryTable::LengthField(IFieldDefinition** field) {
  // Unlike AreaField, an unopened table does not ask for E_FAIL here: the caller gets a null field
  // with HandOutNull's default code. FeatureDataset behaves the same way.
  if (HRESULT hr = HandOutNull(field); FAILED(hr) || mode_ == QueryOidMode::OidNone) return hr;
  return SourceGeometry(sourceTable_.Get())->LengthField(field);
}

HRESULT QueryTable::FeatureDataset(IUnknown** dataset) {
  if (HRESULT hr = HandOutNull(dataset); FAILED(hr) || mode_ == QueryOidMode::OidNone) return hr;
  return SourceGeometry(sourceTable_.Get())->FeatureDataset(dataset);
}

HRESULT QueryTable::CreateFeature(IFeatureRow** feature) { return HandOutNull(feature, E_FAIL); }

HRESULT QueryTable::GetFeature(LONG oid, IFeatureRow** feature) {
  if (!feature) return E_POINTER;
  *feature = nullptr;
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = GetRow(oid, row.Reset());
  // The row pointer decides, not the code. A search that succeeds but finds nothing leaves row
  // null, and testing hr alone would then call through a null pointer.
  return row ? row->QueryInterface(IID_IFeatureRow, reinterpret_cast<void**>(feature)) : hr;
}

HRESULT QueryTable::GetFeatures(VARIANT oids, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  InterfacePtr<IRowCursor> rows;
  const HRESULT hr = GetRows(oids, recycling, rows.Reset());
  // The cursor is the one GetRows made, asked for its feature interface. If it does not offer one,
  // that refusal is the result, and the cursor is released with rows.
  return FAILED(hr) ? hr : rows->QueryInterface(IID_IFeatureRowCursor, reinterpret_cast<void**>(cursor));
}

HRESULT QueryTable::FeatureClassID(LONG* classId) {
  if (!classId) return E_POINTER;
  *classId = -1;
  // The ID is already -1 here, so an unopened table returns E_FAIL together with the "no class"
  // value.
  if (mode_ == QueryOidMode::OidNone) return E_FAIL;
  return SourceGeometry(sourceTable_.Get())->FeatureClassID(classId);
}

HRESULT QueryTable::CreateFeatureBuffer(IUnknown** buffer) { return HandOutNull(buffer, E_FAIL); }
HRESULT QueryTable::FeatureCount(IRowFilter* filter, LONG* count) { return RowCount(filter, count); }

HRESULT QueryTable::SearchFeatures(IRowFilter* filter, VARIANT_BOOL recycling, IFeatureRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  InterfacePtr<IRowCursor> rows;
  const HRESULT hr = Search(filter, recycling, rows.Reset());
  return FAILED(hr) ? hr : rows->QueryInterface(IID_IFeatureRowCursor, reinterpret_cast<void**>(cursor));
}

HRESULT QueryTable::UpdateFeatures(IRowFilter*, VARIANT_BOOL, IFeatureRowCursor** cursor) {
  return HandOutNull(cursor, E_FAIL);
}
HRESULT QueryTable::InsertFeatures(VARIANT_BOOL, IFeatureRowCursor** cursor) { return HandOutNull(cursor, E_FAIL); }

// IDataset

HRESULT QueryTable::Name(BSTR* name) { return HandOutText(name_, name); }

HRESULT QueryTable::FullName(INameMoniker** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  // A table without a query name is no error: the caller gets S_OK and a null name, so the pointer
  // needs a check of its own.
  return queryName_ ? queryName_->QueryInterface(IID_INameMoniker, reinterpret_cast<void**>(name)) : S_OK;
}

HRESULT QueryTable::BrowseName(BSTR* name) { return HandOutText(name_, name); }
HRESULT QueryTable::SetBrowseName(BSTR) { return E_FAIL; }
HRESULT QueryTable::Type(LONG* type) { return HandOutValue(kDatasetTypeTable, type); }
HRESULT QueryTable::Category(BSTR* category) { return HandOutNull(category); }
HRESULT QueryTable::Subsets(IEnumDataset** subsets) { return HandOutNull(subsets); }
HRESULT QueryTable::Workspace(IWorkspace** workspace) { return HandOutHeldName(workspace_, workspace); }
HRESULT QueryTable::PropertySet(IPropertyCollection** properties) { return HandOutNull(properties); }
HRESULT QueryTable::CanCopy(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT QueryTable::Copy(BSTR, IWorkspace*, IDataset** copy) { return HandOutNull(copy, E_FAIL); }
HRESULT QueryTable::CanDelete(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT QueryTable::Delete() { return E_NOTIMPL; }
HRESULT QueryTable::CanRename(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT QueryTable::Rename(BSTR) { return E_NOTIMPL; }

// IEditSessionSink: a query table is never edited.

HRESULT QueryTable::IsBeingEdited(VARIANT_BOOL* edited) { return HandOutFlag(false, edited); }
HRESULT QueryTable::StartEditing(VARIANT_BOOL withUndoRedo) { return ReturnNotImplemented(withUndoRedo); }
HRESULT QueryTable::StopEditing(VARIANT_BOOL save) { return ReturnNotImplemented(save); }
HRESULT QueryTable::FlushEdits() { return ReturnNotImplemented(); }
HRESULT QueryTable::StartEditOperation() { return ReturnNotImplemented(); }
HRESULT QueryTable::FlushEditsInOperation() { return ReturnNotImplemented(); }
HRESULT QueryTable::StopEditOperation() { return ReturnNotImplemented(); }
HRESULT QueryTable::AbortEditOperation() { return ReturnNotImplemented(); }
HRESULT QueryTable::HasUndos(VARIANT_BOOL* has) { return ReturnNotImplemented(has); }
HRESULT QueryTable::Undo() { return ReturnNotImplemented(); }
HRESULT QueryTable::HasRedos(VARIANT_BOOL* has) { return ReturnNotImplemented(has); }
HRESULT QueryTable::Redo() { return ReturnNotImplemented(); }
HRESULT QueryTable::DisableUndoRedo() { return ReturnNotImplemented(); }
HRESULT QueryTable::EnableUndoRedo() { return ReturnNotImplemented(); }

HRESULT QueryTable::EditSessionInfo(VARIANT_BOOL* cachedMode, LONG* status) {
  // Both pointers are checked before either is written, so a call with one null leaves the other
  // variable unchanged.
  if (!cachedMode || !status) return E_POINTER;
  *cachedMode = VARIANT_FALSE;
  *status = kFeatureDatasetClassNotEditable;
  return S_OK;
}

HRESULT QueryTable::CanEdit(VARIANT_BOOL* can) { return HandOutFlag(false, can); }
HRESULT QueryTable::SupportsEditing(VARIANT_BOOL* supports) { return HandOutFlag(false, supports); }
HRESULT QueryTable::SupportsEditingEx(VARIANT_BOOL* supports) { return HandOutFlag(false, supports); }
HRESULT QueryTable::HasUsableObjectIds(VARIANT_BOOL* usable) { return HasOID(usable); }

HRESULT QueryTable::StateObject(IUnknown** state) {
  // A null pointer is tolerated here, because the answer is E_NOTIMPL either way.
  // IsRegisteredAsVersioned does the same, and IsVersioned through it.
  if (state) *state = nullptr;
  return E_NOTIMPL;
}
HRESULT QueryTable::IsRegisteredAsVersioned(VARIANT_BOOL* registered) {
  if (registered) *registered = VARIANT_FALSE;
  return E_NOTIMPL;
}
HRESULT QueryTable::RegisterAsVersioned(VARIANT_BOOL registered) { return ReturnNotImplemented(registered); }
HRESULT QueryTable::IsVersioned(VARIANT_BOOL* versioned) { return IsRegisteredAsVersioned(versioned); }

// IClassMaintenance

HRESULT QueryTable::ChangeClsidAndFeatureType(IUID*, LONG) { return E_FAIL; }
HRESULT QueryTable::ReservedMaintenance() { return E_FAIL; }
HRESULT QueryTable::UnionExtentWithShape(IImportedGeometry*) { return E_FAIL; }
HRESULT QueryTable::AssignSpatialReference(ISpatialReference*) { return E_FAIL; }

namespace {

// Calls one IClassMaintenance getter on the source table, chosen by member pointer. Out is LONG
// for the field indexes and VARIANT_BOOL for the Z and M flags. No mode check is needed: without a
// source table the query yields null and the answer is E_NOTIMPL, with *out not written.
template <class Out>
HRESULT SourceMaintenance(IRowTable* source, HRESULT (IClassMaintenance::*getter)(Out*), Out* out) {
  auto maintenance = InterfacePtr<IClassMaintenance>::ConstructQuery(source);
  return maintenance ? (maintenance.Get()->*getter)(out) : E_NOTIMPL;
}

}  // namespace

HRESULT QueryTable::ShapeFieldIndex(LONG* index) {
  return SourceMaintenance(sourceTable_.Get(), &IClassMaintenance::ShapeFieldIndex, index);
}
HRESULT QueryTable::AreaFieldIndex(LONG* index) {
  return SourceMaintenance(sourceTable_.Get(), &IClassMaintenance::AreaFieldIndex, index);
}
HRESULT QueryTable::LengthFieldIndex(LONG* index) {
  return SourceMaintenance(sourceTable_.Get(), &IClassMaintenance::LengthFieldIndex, index);
}
HRESULT QueryTable::ShapeHasZ(VARIANT_BOOL* hasZ) {
  return SourceMaintenance(sourceTable_.Get(), &IClassMaintenance::ShapeHasZ, hasZ);
}
HRESULT QueryTable::ShapeHasM(VARIANT_BOOL* hasM) {
  return SourceMaintenance(sourceTable_.Get(), &IClassMaintenance::ShapeHasM, hasM);
}

// ISpatialExtentSource

HRESULT QueryTable::SpatialReference(ISpatialReference** reference) {
  if (HRESULT hr = HandOutNull(reference, mode_ == QueryOidMode::OidNone ? E_FAIL : S_OK); hr != S_OK) return hr;
  // The source table may lack this interface, so the pointer is tested, and E_NOTIMPL then goes
  // back with the reference already cleared above.
  auto extent = InterfacePtr<ISpatialExtentSource>::ConstructQuery(sourceTable_);
  return extent ? extent->SpatialReference(reference) : E_NOTIMPL;
}

HRESULT QueryTable::Extent(IImportedShape** shape) {
  if (HRESULT hr = HandOutNull(shape, mode_ == QueryOidMode::OidNone ? E_FAIL : S_OK); hr != S_OK) return hr;
  auto extent = InterfacePtr<ISpatialExtentSource>::ConstructQuery(sourceTable_);
  return extent ? extent->Extent(shape) : E_NOTIMPL;
}

// IQueryTableAuxiliary

HRESULT QueryTable::AuxiliaryOperation1(IUnknown* first, IUnknown* second) { return ReturnNotImplemented(first, second); }
HRESULT QueryTable::AuxiliaryOperation2(IUnknown* argument) { return ReturnNotImplemented(argument); }
HRESULT QueryTable::AuxiliaryNumber(LONG* number) { return HandOutValue(LONG(4), number); }
