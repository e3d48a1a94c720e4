// Row access of ObjectClassBase: rows created, fetched by ID and by ID list, counted and searched,
// from the object cache, the spatial cache, the edit session's storage delegate or the provider's
// cursors, in that order. Object-ID and field names go into where clauses and sub-fields delimited
// by the provider's dialect; a caller's where clause is passed on as it came.
#include "classes/class_edit_session.h"
#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "com/typed_array.h"
#include "geometry/geometry.h"
#include "interfaces/cursors.h"
#include "interfaces/filters.h"
#include "interfaces/selections.h"
#include "schema/fields_by_name.h"
#include "schema/sql_text.h"
#include "schema/where_clause_evaluator.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/string_array.h"
#include "wendle/variant.h"

namespace {

// Lists of up to this many IDs are fetched with one "IN" where clause, longer ones by a selection.
constexpr int32_t kIdListClauseLimit = 30;
// The evaluator's answer for a clause that needs its columns' types.
constexpr int32_t kNeedsFieldTypes = 8;

// A new QueryFilter in `filter`. S_OK or the creation's failure.
HRESULT NewQueryFilter(InterfacePtr<IRowFilter>& filter) noexcept {
  return filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
}

// A copy of `filter` (IDuplicable) as a filter. S_OK; the copy's failure; E_FAIL when the copy is no
// filter.
HRESULT CopyFilter(IRowFilter* filter, InterfacePtr<IRowFilter>& copy) noexcept {
  // Both FullRowFilter and CountBySearch change the sub-fields of the filter they use. They do so
  // on a copy, since the filter belongs to the caller.
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(filter);
  if (!duplicable) return E_FAIL;
  InterfacePtr<IUnknown> made;
  if (HRESULT hr = duplicable->Duplicate(made.Reset()); FAILED(hr)) return hr;
  return SUCCEEDED(copy.QueryFrom(made)) ? S_OK : E_FAIL;
}

// Whether the filter's sub-fields name particular fields (neither empty nor "*").
bool NamesSubFields(IRowFilter* filter) noexcept {
  BString subFields;
  // A missing filter, or one that cannot give its sub-fields, counts as asking for whole rows. So
  // "NAME" gives true, while "*" and an empty text give false.
  if (!filter || FAILED(filter->SubFields(&subFields))) return false;
  return subFields.Length() != 0 && std::u16string_view(subFields) != u"*";
}

// Whether `row` is a row object flagged deleted (IRowSetup).
bool IsDeletedRow(IUnknown* row) noexcept {
  auto setup = InterfacePtr<IRowSetup>::ConstructQuery(row);
  VARIANT_BOOL deleted = VARIANT_FALSE;
  // A row without IRowSetup, or one whose flag cannot be read, counts as not deleted.
  return setup && SUCCEEDED(setup->IsDeleted(&deleted)) && deleted;
}

// The where clause of `filter` (empty when it has none or cannot give it).
BString WhereClauseOf(IRowFilter* filter) noexcept {
  BString clause;
  // The result is ignored on purpose of the signature: a clause that cannot be read looks the same
  // to callers as no clause.
  if (filter) filter->WhereClause(&clause);
  return clause;
}

}  // namespace

// IRowTable: rows

HRESULT ObjectClassBase::CreateRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  // The rows of a topology's dirty-area and error tables are the topology's to write (through its
  // row writer); to everyone else they are read-only.
  if (instanceClsid == CLSID_TopologyErrorFeature || instanceClsid == CLSID_DirtyAreaFeature)
    return ReportError(kTopologyRowReadOnly, &IID_IRowTable, nullptr);
  // Asked before storage is touched, so a refused call leaves no row behind.
  if (HRESULT hr = RefuseWriteOutsideSession(); FAILED(hr)) return hr;
  InterfacePtr<IStoredRow> made;
  HRESULT hr = storageDelegate ? storageDelegate->CreateRow(made.Reset()) : CreateRowDirect(made.Reset());
  if (FAILED(hr)) return hr;
  // From here on GetRow finds this same object by its ID instead of building a second one from
  // storage. A row that cannot tell its ID is simply not cached.
  if (cachedMode) {
    LONG oid = 0;
    if (SUCCEEDED(made->OID(&oid))) AddCachedRow(oid, made.Get());
  }
  // `made` owns the row until the Detach below, so a failure in these steps releases this
  // reference and leaves the caller's pointer null.
  auto setup = InterfacePtr<IRowSetup>::ConstructQuery(made);
  if (!setup) return E_NOINTERFACE;
  if (FAILED(hr = setup->SetNewRow(VARIANT_TRUE))) return hr;
  *row = made.Detach();
  return hr;
}

HRESULT ObjectClassBase::GetRow(LONG oid, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  // The cache is asked only in cached mode. A hit returns the shared object; a missing or deleted
  // row falls through to the flush and then to storage.
  if (cachedMode) {
    InterfacePtr<IUnknown> cached;
    // A row deleted in the session stays cached while someone holds it; the session answers for it.
    if (FindCachedRow(oid, cached.Reset()) == S_OK && cached && !IsDeletedRow(cached.Get()) &&
        SUCCEEDED(cached->QueryInterface(IID_IStoredRow, reinterpret_cast<void**>(row))))
      return S_OK;
    // In an edit session a fetch by ID reads storage as a search does: rows waiting in the pending
    // lists (only while a flush runs: the session's writes are written at once) go first, else a
    // row stored or deleted earlier would be read as it was before. (The write cache alone keeps
    // its rows back until a search or its end.)
    if (HRESULT hr = FlushWaitingRows(); FAILED(hr)) return hr;
  }
  return storageDelegate ? storageDelegate->GetRow(oid, row) : GetRowDirect(oid, row);
}

HRESULT ObjectClassBase::GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  // A null reference means the shapes are not projected.
  return GetRowsProjected(oids, recycling, nullptr, cursor);
}

HRESULT ObjectClassBase::UpdateSearchedRows(IRowFilter* filter, IRowValues* buffer) {
  // The direct road opens its cursor with Update, so the edit session check is made there and not
  // repeated here.
  return UpdateSearchedRowsDirect(filter, buffer);
}

HRESULT ObjectClassBase::DeleteSearchedRows(IRowFilter* filter) { return DeleteSearchedRowsDirect(filter); }

HRESULT ObjectClassBase::RowCount(IRowFilter* filter, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  // Outside cached mode storage can count by itself. In cached mode the count comes from the row
  // write handler or from a search, which flushes waiting rows first.
  if (!cachedMode) return StorageRowCount(filter, count);
  if (rowWriteHandler && !filter) {
    // A handler that keeps no count (an edit session) leaves the count to the search.
    auto handlerTable = InterfacePtr<IRowTable>::ConstructQuery(rowWriteHandler);
    // Only E_NOTIMPL, also used when the handler is no table, passes on to the search. Another
    // failure is the final answer and is not hidden by a second attempt.
    if (const HRESULT hr = handlerTable ? handlerTable->RowCount(nullptr, count) : E_NOTIMPL; hr != E_NOTIMPL)
      return hr;
  }
  return CountBySearch(filter, count);
}

HRESULT ObjectClassBase::Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  InterfacePtr<IRowFilter> used;
  // The filter is completed before the road is chosen, so the spatial cache and storage are asked
  // with the same one.
  if (HRESULT hr = FullRowFilter(filter, recycling, used); FAILED(hr)) return hr;
  // The spatial cache is used only when it can answer the whole search; otherwise storage answers
  // all of it. Results of the two are not mixed.
  if (SpatialCacheAnswers(used.Get())) return SearchSpatialCache(used.Get(), cursor);
  return SearchStorage(used.Get(), recycling, cursor);
}

HRESULT ObjectClassBase::Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (HRESULT hr = RefuseWriteOutsideSession(); FAILED(hr)) return hr;
  InterfacePtr<IRowFilter> used;
  if (HRESULT hr = FullRowFilter(filter, recycling, used); FAILED(hr)) return hr;
  bool objectCursor = false;
  if (HRESULT hr = UsesObjectCursors(objectCursor); FAILED(hr)) return hr;
  // An object cursor takes no recycling flag; here `recycling` has only influenced how the filter
  // was completed.
  if (objectCursor) return NewObjectCursor(VARIANT_TRUE, used.Get(), cursor);
  return NotifiedUpdateCursor(used.Get(), recycling, cursor);
}

HRESULT ObjectClassBase::Insert(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (HRESULT hr = RefuseWriteOutsideSession(); FAILED(hr)) return hr;
  bool objectCursor = false;
  if (HRESULT hr = UsesObjectCursors(objectCursor); FAILED(hr)) return hr;
  // The buffering wish reaches only the notified cursor; an object cursor is made without it, and
  // without a filter.
  if (objectCursor) return NewObjectCursor(VARIANT_FALSE, nullptr, cursor);
  return NotifiedInsertCursor(useBuffering, cursor);
}

HRESULT ObjectClassBase::Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                                IObjectIdSelection** selection) {
  if (!selection) return E_POINTER;
  *selection = nullptr;
  InterfacePtr<IObjectIdSelection> made;
  InterfacePtr<ISelectionSetControl> setup;
  // `made` and `setup` are two interfaces of one object. The selection is handed out only once it
  // has been initialised, and failures of either step are reported as E_FAIL.
  if (FAILED(NewSelection(made, setup)) ||
      FAILED(setup->InitFromFilter(static_cast<IRowTable*>(this), filter, selectionType, option, workspace)))
    return E_FAIL;
  *selection = made.Detach();
  return S_OK;
}

// IRowsById

HRESULT ObjectClassBase::GetRowProjected(LONG oid, ISpatialReference* outputReference, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  InterfacePtr<IStoredRow> found;
  if (HRESULT hr = GetRow(oid, found.Reset()); FAILED(hr)) return hr;
  auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(found);
  // Without a reference, or for a row that is no feature, the row goes back as fetched. When
  // projection is wanted, a feature without a shape fails with E_FAIL, and the row is handed out
  // only after the projection succeeded.
  if (outputReference && feature) {
    InterfacePtr<IImportedGeometry> shape;
    HRESULT hr = feature->Shape(shape.Reset());
    if (SUCCEEDED(hr)) hr = shape ? shape->Project(outputReference) : E_FAIL;
    if (FAILED(hr)) return hr;
  }
  *row = found.Detach();
  return S_OK;
}

HRESULT ObjectClassBase::GetRowsProjected(VARIANT oids, VARIANT_BOOL recycling, ISpatialReference* outputReference,
                                          IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  // The elements are later read as LONG through a raw pointer, so an array of another type has to
  // be refused first.
  if (FAILED(TypedArray::CheckType(oids, VT_I4))) return E_INVALIDARG;
  *cursor = nullptr;
  // The write cache counts as well as cached mode, since in both the class may hold row objects
  // for these IDs.
  if (cachedMode || writeCacheOn) {
    const HRESULT hr = RowsFromObjectCache(oids, recycling, outputReference, cursor);
    // S_FALSE means that the cache could not serve the whole list, and only then is storage asked.
    // A real failure is returned and not retried.
    if (hr != S_FALSE) return hr;
  }
  return RowsByIdList(oids, recycling, outputReference, cursor);
}

HRESULT ObjectClassBase::RowsByIdList(VARIANT oids, VARIANT_BOOL recycling, ISpatialReference* outputReference,
                                      IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  if (FAILED(TypedArray::CheckType(oids, VT_I4))) return E_INVALIDARG;
  *cursor = nullptr;
  TypedArray array(oids);
  const int32_t count = array.Count();
  const auto* ids = static_cast<const LONG*>(array.Data());
  // The limit itself still takes the clause: 30 IDs go into one "IN" list, 31 go through a
  // selection.
  const HRESULT hr = count > kIdListClauseLimit ? RowsBySelection(count, ids, recycling, outputReference, cursor)
                                                : RowsByIdClause(count, ids, recycling, outputReference, cursor);
  // `ids` points into the array's own data, so access ends only after the cursor has been made,
  // and on failure too.
  array.Unaccess();
  return hr;
}

// IClassRowIO: the default storage road

HRESULT ObjectClassBase::DerivedClassReference(IUnknown** reference) {
  if (!reference) return E_POINTER;
  *reference = derivedClassReference.Get();
  // The caller gets a reference of its own and must release it; a class without such a reference
  // answers S_OK with null.
  if (*reference) (*reference)->AddRef();
  return S_OK;
}

HRESULT ObjectClassBase::SetDerivedClassReference(IUnknown* reference) {
  derivedClassReference.Assign(reference);
  return S_OK;
}

HRESULT ObjectClassBase::CreateRowDirect(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> inserter;
  Variant newId;
  // A new row is made by inserting a fresh buffer through an unbuffered insert cursor, then
  // reading the row back by the ID the insert returned. The caller thus gets the row as storage
  // holds it.
  if (FAILED(CreateRowBuffer(buffer.Reset())) || !buffer || FAILED(StorageInsert(VARIANT_FALSE, inserter.Reset())) ||
      !inserter)
    return E_FAIL;
  const HRESULT hr = inserter->InsertRow(buffer.Get(), &newId);
  if (FAILED(hr) || newId.vt != VT_I4) return FlattenedFailure(hr);
  // `lVal` may be read because the type was found to be VT_I4 just before.
  return GetRowDirect(newId.lVal, row);
}

HRESULT ObjectClassBase::GetRowDirect(LONG oid, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  InterfacePtr<IRowFilter> filter;
  if (HRESULT hr = NewQueryFilter(filter); FAILED(hr)) return hr;
  // For ID 5 and an ID field OBJECTID the clause reads OBJECTID = 5, with the name delimited as
  // the dialect wants it. The guard turns a failed allocation into a result.
  HRESULT hr = GuardOutOfMemory(IID_IClassRowIO, [&] {
    String number;
    number.Format(u" = %d", oid);
    const String clause = QuotedOidFieldName() + number;
    return filter->SetWhereClause(BString(clause));
  });
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowCursor> found;
  // This asks the default storage road directly, not Search, so it neither flushes waiting rows
  // nor consults a cache. GetRow does that beforehand in cached mode.
  if (FAILED(hr = StorageSearch(filter.Get(), VARIANT_FALSE, found.Reset()))) return hr;
  // An empty result and a failed read are both reported as kRowNotFound.
  if (!found || found->NextRow(row) != S_OK || !*row) {
    // A row that came along with another result than S_OK is released here, so a failure always
    // leaves the caller with null and nothing to free.
    if (*row) (*row)->Release();
    *row = nullptr;
    return kRowNotFound;
  }
  return S_OK;
}

HRESULT ObjectClassBase::UpdateSearchedRowsDirect(IRowFilter* filter, IRowValues* buffer) {
  if (!buffer) return E_POINTER;
  // Opening the cursor and writing all rows happen inside one transaction, with the result of the
  // work returned to it. The buffer is checked earlier, so a bad call starts none.
  return InOneTransaction([&] {
    InterfacePtr<IRowCursor> cursor;
    // Update makes the edit session check. With recycling on, FullRowFilter leaves the caller's
    // sub-fields as they are.
    const HRESULT hr = Update(filter, VARIANT_TRUE, cursor.Reset());
    if (FAILED(hr)) return hr;
    return GuardOutOfMemory(IID_IRowTable, [&] { return WriteToEachRow(cursor.Get(), buffer, IID_IRowTable); });
  });
}

HRESULT ObjectClassBase::DeleteSearchedRowsDirect(IRowFilter* filter) {
  // The walk stands in a method of its own so that each of its early returns ends inside the
  // transaction.
  return InOneTransaction([&] { return DeleteEachSearchedRow(filter); });
}

HRESULT ObjectClassBase::DeleteEachSearchedRow(IRowFilter* filter) {
  InterfacePtr<IRowCursor> cursor;
  // A recycling cursor is enough, as each row is needed only until the cursor has deleted it.
  if (HRESULT hr = Update(filter, VARIANT_TRUE, cursor.Reset()); FAILED(hr)) return hr;
  InterfacePtr<IStoredRow> row;
  HRESULT hr = S_OK;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK)
    if (HRESULT deleted = cursor->DeleteRow(); FAILED(deleted)) return deleted;
  // The walk normally ends with a success code other than S_OK, which is turned into S_OK for the
  // caller.
  return FAILED(hr) ? hr : S_OK;
}

// IClassSearchImpl

HRESULT ObjectClassBase::SearchStorage(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  // Rows still waiting are written first, or storage would answer with their earlier state. A
  // failed flush ends the search before cached rows are dropped.
  if (HRESULT hr = FlushWaitingRows(); FAILED(hr)) return hr;
  DropUnreferencedCachedRows();
  // The edit session's delegate, when there is one, takes the place of the default road.
  return storageDelegate ? storageDelegate->Search(filter, recycling, cursor)
                         : StorageSearch(filter, recycling, cursor);
}

HRESULT ObjectClassBase::SpatialCacheFilled(VARIANT_BOOL* filled) {
  if (!filled) return E_POINTER;
  *filled = VARIANT_FALSE;
  // A class without a spatial cache answers "not filled" and S_OK, not a failure.
  return spatialCache ? spatialCache->IsFilled(filled) : S_OK;
}

HRESULT ObjectClassBase::LoadFeaturesIntoCache(VARIANT oids) {
  InterfacePtr<IRowCursor> cursor;
  // Not recycling, because the features are put into the cache and each needs a row object of its
  // own.
  if (HRESULT hr = GetRows(oids, VARIANT_FALSE, cursor.Reset()); FAILED(hr)) return hr;
  InterfacePtr<IStoredRow> row;
  HRESULT hr = S_OK;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row);
    // Tested for each row, so a list that yields no rows succeeds even without a cache.
    if (!spatialCache) return E_FAIL;
    // The first row that is no feature, or that the cache refuses, ends the loading; features
    // added before it are not taken out again.
    if (HRESULT added = feature ? spatialCache->AddFeature(feature.Get()) : E_NOINTERFACE; FAILED(added))
      return added;
  }
  return FAILED(hr) ? hr : S_OK;
}

// ISpatialCacheLink

HRESULT ObjectClassBase::RefillSpatialCache(IImportedShape* extent) {
  // S_FALSE tells the caller that there is no cache to refill; being a success code, it passes a
  // FAILED test.
  if (!spatialCache) return S_FALSE;
  // The order matters: old features go before the extent changes, and filling comes last because
  // it depends on the new extent. If the extent is refused, the cache is not filled again.
  spatialCache->Empty();
  if (HRESULT hr = spatialCache->SetExtent(extent); FAILED(hr)) return hr;
  return spatialCache->Fill();
}

HRESULT ObjectClassBase::EmptySpatialCache() { return spatialCache ? spatialCache->Empty() : S_FALSE; }

// Helpers of the row roads

HRESULT ObjectClassBase::ReportEditSessionRequired() noexcept {
  return ReportError(kEditSessionRequired, &IID_IObjectClassSchema, name.c_str());
}

HRESULT ObjectClassBase::RefuseWriteOutsideSession() noexcept {
  // Cached mode passes first, whatever the other settings. After it, editsNeedEditSession refuses
  // outright, while the status kEditSessionRequired refuses only if the workspace is being edited
  // at the moment. A workspace that cannot be read lets the write through.
  if (cachedMode) return S_OK;
  if (editsNeedEditSession) return ReportEditSessionRequired();
  if (editSessionStatus != kEditSessionRequired) return S_OK;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(Workspace(workspace.Reset())) || !WorkspaceIsBeingEdited(workspace.Get())) return S_OK;
  return ReportEditSessionRequired();
}

String ObjectClassBase::QuotedOidFieldName() {
  BString oidName;
  OIDFieldName(&oidName);
  // GetRowDirect, CountBySearch and RowsByIdClause call this inside GuardOutOfMemory, because
  // building the text allocates. A new caller needs the same guard.
  return SqlNameQuoter::ForDataset(static_cast<IDataset*>(this)).Identifier(std::u16string_view(oidName));
}

HRESULT ObjectClassBase::FlushWaitingRows() noexcept {
  const HRESULT hr = FlushPendingRows();
  // Success codes other than S_OK are folded into S_OK, so callers see either S_OK or a failure.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT ObjectClassBase::FullRowFilter(IRowFilter* filter, VARIANT_BOOL recycling, InterfacePtr<IRowFilter>& used) {
  // Set first, so that the early return below already gives the caller's own filter, which may be
  // null.
  used.Assign(filter);
  // Rows that are not recycled can be held on to while the class caches row objects, so they are
  // fetched with all fields. For example, sub-fields "NAME" in cached mode without recycling
  // become "*"; with recycling they stay "NAME".
  if (recycling || !(cachedMode || writeCacheOn) || !NamesSubFields(filter)) return S_OK;
  InterfacePtr<IRowFilter> copy;
  if (HRESULT hr = CopyFilter(filter, copy); FAILED(hr)) return hr;
  if (HRESULT hr = copy->SetSubFields(BString(u"*")); FAILED(hr)) return hr;
  // The caller's filter is replaced only after the copy has accepted its sub-fields.
  used = std::move(copy);
  return S_OK;
}

bool ObjectClassBase::SpatialCacheAnswers(IRowFilter* filter) noexcept {
  // The cheap tests come first. A "no" or a failed question anywhere in this method only means
  // that the search goes to storage.
  if (!spatialCache || !KeepsDictionaryRecords() || !WhereClauseFitsSpatialCache(filter)) return false;
  VARIANT_BOOL filled = VARIANT_FALSE, inside = VARIANT_FALSE;
  auto spatialFilter = InterfacePtr<ISpatialRowFilter>::ConstructQuery(filter);
  // The cache holds just the features of its extent, so it must be filled and the filter must lie
  // inside that extent; otherwise features outside it would be missing from the result.
  return SUCCEEDED(spatialCache->IsFilled(&filled)) && filled &&
         SUCCEEDED(spatialCache->IsFilterInside(spatialFilter.Get(), &inside)) && inside;
}

bool ObjectClassBase::WhereClauseFitsSpatialCache(IRowFilter* filter) noexcept {
  // A filter without a spatial part is not bounded to an area, so the cache cannot answer it.
  if (!InterfacePtr<ISpatialRowFilter>::ConstructQuery(filter)) return false;
  const BString clause = WhereClauseOf(filter);
  if (clause.Length() == 0) return true;
  // Evaluating a clause in memory is allowed when either option is on; without a clause the
  // options do not matter.
  if (!inMemoryQueryOptionA && !inMemoryQueryOptionB) return false;
  // The guard passes an HRESULT through, so S_FALSE stands for "does not fit" here. Running out of
  // memory is also not S_OK and therefore sends the search to storage.
  return GuardOutOfMemory(IID_IClassSearchImpl, [&] {
           WhereClauseEvaluator evaluator{String(static_cast<BSTR>(clause))};
           if (evaluator.IsValid()) return S_OK;
           // This one error can be mended by supplying the column types; with another one the
           // clause is left to storage.
           if (evaluator.GetErrorCode() != kNeedsFieldTypes) return S_FALSE;
           return BindClauseFieldTypes(evaluator) ? S_OK : S_FALSE;
         }) == S_OK;
}

bool ObjectClassBase::BindClauseFieldTypes(WhereClauseEvaluator& evaluator) {
  StringArray names;
  if (!evaluator.GetFieldNames(names) || !fields) return false;
  auto dialect = InterfacePtr<ISqlDialect>::ConstructQuery(WorkspaceOfClass());
  BaseArray<int32_t> types;
  for (LONG i = 0; i < names.Count(); ++i) {
    BString database, owner, table, column;
    const BString fullName(names[i]);
    // The clause may name a column with its table, owner and database, while `fields` knows the
    // plain name. For a name such as owner.table.NAME only the column part is looked up.
    if (!dialect || FAILED(dialect->SplitColumnName(fullName, &database, &owner, &table, &column))) return false;
    LONG position = -1;
    InterfacePtr<IFieldDefinition> field;
    LONG type = 0;
    if (FAILED(fields->FindField(column, &position)) || position < 0 ||
        FAILED(fields->FieldAt(position, field.Reset())) || !field || FAILED(field->Type(&type)))
      return false;
    // The types are bound by position, so entry i must belong to names[i]. That is why one name
    // that cannot be resolved gives up the whole clause instead of being skipped.
    types.Add(type);
  }
  // The evaluator was not valid without the types, so it is asked again once they are bound.
  return evaluator.BindFieldTypes(types) && evaluator.IsValid();
}

InterfacePtr<IWorkspace> ObjectClassBase::WorkspaceOfClass() noexcept {
  InterfacePtr<IWorkspace> workspace;
  // The result is dropped: null stands for "no workspace", and callers test for it where they need
  // one.
  Workspace(workspace.Reset());
  return workspace;
}

HRESULT ObjectClassBase::SearchSpatialCache(IRowFilter* filter, IRowCursor** cursor) {
  // The same preparation as in SearchStorage, so both roads see the session's waiting rows
  // written.
  if (HRESULT hr = FlushWaitingRows(); FAILED(hr)) return hr;
  DropUnreferencedCachedRows();
  const VARIANT_BOOL evaluate = WhereClauseOf(filter).Length() != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  // Call this only after SpatialCacheAnswers said yes: the cache pointer is not tested again, and
  // the clause is known to be one that can be evaluated in memory.
  return spatialCache->Search(filter, evaluate, cursor);
}

HRESULT ObjectClassBase::CountBySearch(IRowFilter* filter, LONG* count) {
  InterfacePtr<IRowFilter> counting;
  if (FAILED(filter ? CopyFilter(filter, counting) : NewQueryFilter(counting))) return E_FAIL;
  // Counting needs no values, so only the ID field is fetched. The change is made on a copy or a
  // new filter, never on the caller's.
  HRESULT hr = GuardOutOfMemory(IID_IRowTable, [&] { return counting->SetSubFields(BString(QuotedOidFieldName())); });
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowCursor> cursor;
  // Going through Search lets the spatial cache answer when it can, and flushes waiting rows so
  // that they are counted.
  if (FAILED(hr = Search(counting.Get(), VARIANT_TRUE, cursor.Reset())) || !cursor) return FlattenedFailure(hr);
  InterfacePtr<IStoredRow> row;
  LONG found = 0;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) ++found;
  // A walk that breaks off gives no partial number: the count is written only after the last row
  // was read.
  if (FAILED(hr)) return FlattenedFailure(hr);
  *count = found;
  return S_OK;
}

HRESULT ObjectClassBase::UsesObjectCursors(bool& objectCursor) noexcept {
  // Outside an edit session a topology's member writes each row as a store does, which records
  // the row's dirty area with it; the session's own cursors tell the topology themselves.
  objectCursor = hasCustomBehaviour || (!cachedMode && IsTopologyMember());
  // Outside cached mode the decision is final here. Inside it, a class not already bound to object
  // cursors depends on the workspace's option.
  if (objectCursor || !cachedMode) return S_OK;
  InterfacePtr<IWorkspace> workspace;
  if (HRESULT hr = Workspace(workspace.Reset()); FAILED(hr)) return hr;
  auto options = InterfacePtr<IWorkspaceEditOptions>::ConstructQuery(workspace);
  VARIANT_BOOL inEditSessions = VARIANT_FALSE;
  // A workspace that lacks the option, or fails to tell it, gets the notified cursors.
  objectCursor = options && SUCCEEDED(options->ObjectCursorsInEditSessions(&inEditSessions)) && inEditSessions;
  return S_OK;
}

HRESULT ObjectClassBase::NewObjectCursor(VARIANT_BOOL readMode, IRowFilter* filter, IRowCursor** cursor) noexcept {
  InterfacePtr<IObjectCursorInit> made;
  if (HRESULT hr = made.CreateInstance(CLSID_ObjectCursor, nullptr, CLSCTX_INPROC_SERVER); FAILED(hr)) return hr;
  // The cursor is initialised with this class as its table before its IRowCursor interface goes
  // out, so callers do not receive an unprepared cursor.
  if (HRESULT hr = made->Init(static_cast<IRowTable*>(this), readMode, filter); FAILED(hr)) return hr;
  return made->QueryInterface(IID_IRowCursor, reinterpret_cast<void**>(cursor));
}

HRESULT ObjectClassBase::NewSelection(InterfacePtr<IObjectIdSelection>& selection,
                                      InterfacePtr<ISelectionSetControl>& setup) noexcept {
  // The two kinds are used through the same interfaces, so callers need not know which one they
  // got.
  const CLSID& kind = MakesMemorySelections() ? CLSID_Selection : CLSID_FileSelection;
  if (HRESULT hr = selection.CreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER); FAILED(hr)) return hr;
  return setup.QueryFrom(selection);
}

HRESULT ObjectClassBase::SearchIdSelection(IObjectIdSelection* selection, VARIANT_BOOL recycling,
                                           ISpatialReference* outputReference, IRowCursor** cursor) {
  InterfacePtr<IRowFilter> filter;
  // Without a reference the filter stays null and the selection is searched unfiltered; a filter
  // is made only to carry the projection.
  if (outputReference) {
    HRESULT hr = NewQueryFilter(filter);
    if (SUCCEEDED(hr)) hr = ProjectShapeField(filter.Get(), outputReference);
    if (FAILED(hr)) return hr;
  }
  return selection->Search(filter.Get(), recycling, cursor);
}

HRESULT ObjectClassBase::ProjectShapeField(IRowFilter* filter, ISpatialReference* outputReference) {
  // Returning before the field name is asked keeps tables without a shape field working when no
  // projection is wanted.
  if (!outputReference) return S_OK;
  BString shapeField;
  if (HRESULT hr = ShapeFieldName(&shapeField); FAILED(hr)) return hr;
  return filter->SetOutputSpatialReference(shapeField, outputReference);
}

HRESULT ObjectClassBase::RowsFromObjectCache(VARIANT oids, VARIANT_BOOL recycling,
                                             ISpatialReference* outputReference, IRowCursor** cursor) {
  InterfacePtr<IObjectIdSelection> selection;
  InterfacePtr<ISelectionSetControl> setup;
  // A selection that cannot be made is no failure of the fetch: S_FALSE sends the caller to
  // storage.
  if (FAILED(NewSelection(selection, setup)) ||
      FAILED(setup->InitFromFilter(static_cast<IRowTable*>(this), nullptr, kSelectionTypeRows, kSelectionOptionEmpty,
                                   nullptr)))
    return S_FALSE;
  TypedArray array(oids);
  const auto* ids = static_cast<const LONG*>(array.Data());
  HRESULT hr = S_OK;
  // The loop stops through `hr` and not through a return, so the array's access is ended below on
  // each way out.
  for (int32_t i = 0; i < array.Count() && hr == S_OK; ++i) {
    InterfacePtr<IUnknown> cached;
    auto row = FindCachedRow(ids[i], cached.Reset()) == S_OK ? InterfacePtr<IStoredRow>::ConstructQuery(cached)
                                                              : InterfacePtr<IStoredRow>();
    if (row && IsDeletedRow(row.Get())) continue;  // gone, as it is from storage
    // One live ID missing from the cache gives up the whole list: with IDs 4, 7 and 9 and only 7
    // not cached, all three are read from storage.
    if (!row) hr = S_FALSE;
    else if (FAILED(setup->AddRow(row.Get()))) hr = E_FAIL;
  }
  array.Unaccess();
  if (hr != S_OK) return hr;
  // Folded to S_OK or E_FAIL, so that S_FALSE keeps its single meaning for the caller: ask
  // storage.
  return SUCCEEDED(SearchIdSelection(selection.Get(), recycling, outputReference, cursor)) ? S_OK : E_FAIL;
}

HRESULT ObjectClassBase::RowsBySelection(int32_t count, const LONG* ids, VARIANT_BOOL recycling,
                                         ISpatialReference* outputReference, IRowCursor** cursor) {
  InterfacePtr<IObjectIdSelection> selection;
  // The selection starts empty and gets just the listed IDs, which avoids one very long where
  // clause.
  HRESULT hr = Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr, selection.Reset());
  if (SUCCEEDED(hr)) hr = selection->AddList(count, ids);
  if (SUCCEEDED(hr)) hr = SearchIdSelection(selection.Get(), recycling, outputReference, cursor);
  return hr;
}

HRESULT ObjectClassBase::RowsByIdClause(int32_t count, const LONG* ids, VARIANT_BOOL recycling,
                                        ISpatialReference* outputReference, IRowCursor** cursor) {
  InterfacePtr<IRowFilter> filter;
  if (HRESULT hr = NewQueryFilter(filter); FAILED(hr)) return hr;
  HRESULT hr = GuardOutOfMemory(IID_IRowTable, [&] {
    // "<oid> IN ( 1, 2 )", and "<oid> IN (  )" for no IDs.
    const String list = count ? SqlIdList({ids, size_t(count)}, u" ") : String(u" ");
    const String clause = QuotedOidFieldName() + String(u" IN (") + list + String(u" )");
    return filter->SetWhereClause(BString(clause));
  });
  // Added to the same filter, so the cursor delivers the shapes already projected.
  if (SUCCEEDED(hr)) hr = ProjectShapeField(filter.Get(), outputReference);
  if (FAILED(hr)) return hr;
  // The class's own Search is used, so waiting rows are flushed before the IDs are looked up.
  return Search(filter.Get(), recycling, cursor);
}
