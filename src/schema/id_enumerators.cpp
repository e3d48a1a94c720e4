/*
 * Walks the members of a selection, as rows or as object IDs. The creating functions go through
 * CreateWalker, which runs Initialize before handing out an interface, so the other methods can
 * rely on what Initialize set up. For a selection held in memory, the walkers count a position up
 * to a fixed row count and ask the selection for each row. For a stored one they get its table and
 * key from ReadStore; then either a cursor on that table supplies the IDs, or a sub-query leaves
 * the matching to the database. The batched cursor alternates between reading IDs and opening a
 * row cursor over them.
 */
#include "schema/id_enumerators.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "com/typed_array.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/workspace.h"
#include "schema/id_set_where_clause.h"
#include "schema/sql_text.h"
#include "schema/workspace_fetch_property.h"
#include "system/memory.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

// The columns of the SelectedObjects table: the selection's key and the member's object ID.
constexpr const OLECHAR* kSelectionIdColumn = u"SelectionID";
constexpr const OLECHAR* kObjectIdColumn = u"ObjectID";
// Below this value of the workspace's fetch property, stored selections are fetched by ID arrays.
constexpr LONG kFetchByIdArrayBelow = 400;

// Makes a walker, runs its Initialize with `args` and hands out its interface `Out`: S_OK; E_FAIL
// (nothing handed out) when it cannot be made or gives up; E_POINTER for a null out-pointer.
template <class Walker, class Out, class... Args>
HRESULT CreateWalker(Out** out, Args... args) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  Walker* walker = NewComObject<Walker>();
  if (!walker) return E_FAIL;
  const ObjectRef creation(walker);
  // This function is noexcept, so memory running out inside Initialize has to be caught here. It
  // ends as E_FAIL like the other failures.
  if (FAILED(GuardOutOfMemory(uuidof<Out>(), [&] { return walker->Initialize(args...); }))) {
    _fpreset();
    return E_FAIL;
  }
  return walker->InnerUnknown()->QueryInterface(uuidof<Out>(), reinterpret_cast<void**>(out));
}

// The selection's store: its SelectedObjects table and its key there. S_OK; E_FAIL.
HRESULT ReadStore(IObjectIdSelection* selection, IRowTable** idTable, LONG* selectionId) {
  auto control = InterfacePtr<ISelectionSetControl>::ConstructQuery(selection);
  InterfacePtr<IRowTable> table;
  if (!control || FAILED(control->SelectedObjectsTable(table.Reset())) || !table ||
      FAILED(control->SelectionId(selectionId)))
    return E_FAIL;
  *idTable = table.Detach();
  return S_OK;
}

// A cursor over the object IDs of the selection `selectionId` in its SelectedObjects table, with
// the position of their column. S_OK; E_FAIL.
HRESULT OpenIdCursor(IRowTable* idTable, LONG selectionId, IRowCursor** cursor, LONG* idColumn) {
  InterfacePtr<IRowFilter> filter;
  if (FAILED(CopyQueryFilter(nullptr, filter.Reset()))) return E_FAIL;
  // For selection 7 the text is SelectionID = 7, with the column name delimited for the table's
  // provider. The filter is new, so this clause is its whole restriction.
  String where;
  where.Format(u"%s = %d", SqlNameQuoter::ForDataset(idTable).Identifier(kSelectionIdColumn), selectionId);
  InterfacePtr<IRowCursor> ids;
  if (FAILED(filter->SetSubFields(BString(kObjectIdColumn))) || FAILED(filter->SetWhereClause(BString(where))) ||
      FAILED(idTable->Search(filter.Get(), VARIANT_TRUE, ids.Reset())) || !ids)
    return E_FAIL;
  if (FAILED(ids->FindField(BString(kObjectIdColumn), idColumn)) || *idColumn < 0) return E_FAIL;
  *cursor = ids.Detach();
  return S_OK;
}

// The value at `position` of `row` as a 32-bit ID. S_OK; E_FAIL.
HRESULT IdValue(IRowValues* row, LONG position, LONG* id) {
  Variant value;
  if (!row || FAILED(row->GetValue(position, &value))) return E_FAIL;
  // A column of another numeric type is converted in place, so a double 12.0 gives 12; a database
  // null cannot be converted and ends in E_FAIL.
  if (value.vt != VT_I4 && FAILED(VariantChangeType(&value, &value, 0, VT_I4))) return E_FAIL;
  *id = value.lVal;
  return S_OK;
}

// True when `filter` selects every row it is given: none, or one without a where clause or ID set
// that is not spatial. Only then may rows be fetched by ID arrays, which apply no filter.
bool SelectsEveryRow(IRowFilter* filter) {
  if (!filter) return true;
  BString where;
  // Doubt counts as a restriction: a clause that cannot be read gives false. A wrong false only
  // costs a query with an IN list, while a wrong true would let GetRows return rows the filter
  // excludes.
  if (FAILED(filter->WhereClause(&where)) || where.Length() > 0) return false;
  auto restricted = InterfacePtr<IQueryFilterIdSet>::ConstructQuery(filter);
  InterfacePtr<IObjectIdSet> ids;
  if (restricted && (FAILED(restricted->IdSet(ids.Reset())) || ids)) return false;
  return !InterfacePtr<ISpatialRowFilter>::ConstructQuery(filter);
}

}  // namespace

// Creating functions.

HRESULT CreateIdListCursor(IObjectIdSelection* selection, IRowFilter* filter, LONG rowCount, VARIANT_BOOL recycling,
                           VARIANT_BOOL update, VARIANT_BOOL classUpdate, IRowCursor** cursor) {
  return CreateWalker<IdListCursor>(cursor, selection, filter, rowCount, recycling, update, classUpdate);
}

HRESULT CreateStoredSelectionCursor(IObjectIdSelection* selection, IRowFilter* filter, VARIANT_BOOL recycling,
                                    VARIANT_BOOL update, VARIANT_BOOL classUpdate, IRowCursor** cursor) {
  return CreateWalker<StoredSelectionCursor>(cursor, selection, filter, recycling, update, classUpdate);
}

HRESULT CreateSelectionSubqueryCursor(IObjectIdSelection* selection, IRowFilter* filter, VARIANT_BOOL recycling,
                                      VARIANT_BOOL update, VARIANT_BOOL classUpdate, IRowCursor** cursor) {
  return CreateWalker<SelectionSubqueryCursor>(cursor, selection, filter, recycling, update, classUpdate);
}

HRESULT CreateIdListEnumerator(IObjectIdSelection* selection, LONG rowCount, IObjectIdEnumerator** ids) {
  return CreateWalker<IdListEnumerator>(ids, selection, rowCount);
}

HRESULT CreateStoredSelectionIdEnumerator(IObjectIdSelection* selection, IObjectIdEnumerator** ids) {
  return CreateWalker<StoredSelectionIdEnumerator>(ids, selection);
}

// IdSetCursorBase.

HRESULT IdSetCursorBase::InitializeBase(IObjectIdSelection* selection) {
  selection_.Assign(selection);
  InterfacePtr<IRowTable> table;
  if (!selection || FAILED(selection->Table(table.Reset())) || !table) return E_FAIL;
  BindTable(table.Get());
  return S_OK;
}

// StoredCursorBase.

HRESULT StoredCursorBase::InitializeStored(IObjectIdSelection* selection, VARIANT_BOOL recycling, VARIANT_BOOL update,
                                           VARIANT_BOOL classUpdate) {
  recycling_ = recycling;
  update_ = update;
  classUpdate_ = classUpdate;
  if (FAILED(InitializeBase(selection))) return E_FAIL;
  return ReadStore(selection, idTable_.Reset(), &selectionId_);
}

HRESULT StoredCursorBase::OpenTableCursor(IRowFilter* filter, IRowCursor** cursor) const {
  // classUpdate_ counts only together with update_; alone it still gives a plain search. A class
  // without IClassRowIO fails here instead of falling back to the table's own update cursor.
  if (update_ && classUpdate_) {
    auto rowIO = InterfacePtr<IClassRowIO>::ConstructQuery(table_);
    return rowIO ? rowIO->StorageUpdate(filter, recycling_, cursor) : E_FAIL;
  }
  return update_ ? table_->Update(filter, recycling_, cursor) : table_->Search(filter, recycling_, cursor);
}

// The write goes to whichever row cursor is open at the moment. In StoredSelectionCursor that is
// the current batch's; once NextRow has moved to a later batch, the earlier cursor can no longer
// be reached.
HRESULT StoredCursorBase::UpdateRow(IStoredRow* row) {
  return update_ && rowCursor_ ? rowCursor_->UpdateRow(row) : E_FAIL;
}
HRESULT StoredCursorBase::DeleteRow() { return update_ && rowCursor_ ? rowCursor_->DeleteRow() : E_FAIL; }

// IdListCursor.

HRESULT IdListCursor::Initialize(IObjectIdSelection* selection, IRowFilter* filter, LONG rowCount,
                                 VARIANT_BOOL recycling, VARIANT_BOOL update, VARIANT_BOOL classUpdate) {
  if (FAILED(InitializeBase(selection))) return E_FAIL;
  rowCount_ = rowCount;
  recycling_ = recycling;
  update_ = update;
  classUpdate_ = classUpdate;
  control_.QueryFrom(selection);
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(table_);
  BString shapeField;
  if (featureClass && SUCCEEDED(featureClass->ShapeFieldName(&shapeField)) &&
      FAILED(table_->FindField(shapeField, &shapeField_)))
    shapeField_ = -1;
  // A filter whose spatial side cannot be prepared tests nothing; the walk still gives the rows.
  relation_.Bind(filter, featureClass.Get());
  relation_.Prepare(filter, true);
  return S_OK;
}

HRESULT IdListCursor::ProjectShape(IFeatureRow* feature) {
  Variant value;
  if (shapeField_ < 0 || FAILED(feature->GetValue(shapeField_, &value)) || value.vt != VT_UNKNOWN || !value.punkVal)
    return S_OK;  // no shape: nothing to project, and the spatial test passes the feature over
  InterfacePtr<IImportedGeometry> shape, projected;
  if (FAILED(feature->Shape(shape.Reset())) || !shape) return E_FAIL;
  // A shape that names no spatial reference lies in the class's; it says so before it is projected.
  InterfacePtr<ISpatialReference> own;
  ISpatialReference* classReference = relation_.ClassSpatialReference();
  if (classReference && (FAILED(shape->SpatialReference(own.Reset())) || !own) &&
      FAILED(shape->SetSpatialReference(classReference)))
    return E_FAIL;
  // The returned geometry is dropped. The caller sees the result because the shape is projected in
  // place, which relies on Shape handing out the row's own geometry and not a copy.
  return GeometryInSpatialReference(shape.Get(), classReference, relation_.OutputSpatialReference(), true, &projected);
}

HRESULT IdListCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  while (position_ < rowCount_) {
    InterfacePtr<IStoredRow> held;
    if (!control_ || FAILED(control_->RowAt(position_, held.Reset())) || !held) return E_FAIL;
    // The position moves on before projection and test, so a row that fails either is not visited
    // again, whereas a failing RowAt leaves it and the next call asks for the same row. With three
    // held rows of which the second fails the test, the calls give row 0, row 2 and then S_FALSE.
    ++position_;
    auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(held);
    // Projection comes first, so the relation is tested on the shape as it will be handed out.
    if (feature && FAILED(ProjectShape(feature.Get()))) return E_FAIL;
    if (!relation_.NeedsTest() || relation_.TestFeature(feature.Get())) {
      // Taken before Detach empties held. UpdateRow and DeleteRow work on this reference, which
      // stays on the last row given out even after the walk has ended.
      if (update_) lastRow_ = held;
      *row = held.Detach();
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT IdListCursor::UpdateRow(IStoredRow*) { return update_ && lastRow_ ? lastRow_->Store() : E_FAIL; }
HRESULT IdListCursor::DeleteRow() { return update_ && lastRow_ ? lastRow_->Delete() : E_FAIL; }

// StoredSelectionCursor.

HRESULT StoredSelectionCursor::Initialize(IObjectIdSelection* selection, IRowFilter* filter, VARIANT_BOOL recycling,
                                          VARIANT_BOOL update, VARIANT_BOOL classUpdate) {
  filter_.Assign(filter);
  if (FAILED(InitializeStored(selection, recycling, update, classUpdate)) ||
      FAILED(OpenIdCursor(idTable_.Get(), selectionId_, idCursor_.Reset(), &idColumn_)))
    return E_FAIL;
  auto idSetSupport = InterfacePtr<ITableIdSetSupport>::ConstructQuery(table_);
  VARIANT_BOOL supported = VARIANT_FALSE;
  if (idSetSupport && SUCCEEDED(idSetSupport->SupportsIdSetFilter(&supported)) && supported) {
    if (FAILED(idSet_.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_SERVER_CONTEXTS))) return E_FAIL;
  } else {
    idBuffer_.resize(kBatchSize);
  }
  if (FAILED(ReadIdBatch())) return E_FAIL;
  // Worked out before OpenBatchCursor, because MakeBatchFilter gives up idSet_ and the test would
  // then read differently. A limit of 399 asks for ID arrays, 400 does not.
  const bool workspaceWantsIdArrays = !idSet_ && FetchByIdArrayLimit(table_.Get()) < kFetchByIdArrayBelow;
  // An empty selection succeeds without a row cursor, and NextRow then answers S_FALSE at once.
  // This comes before the update check, so an update walk over nothing does not fail.
  if (idCount_ == 0) return S_OK;
  if (workspaceWantsIdArrays && update_) return E_FAIL;  // GetRows gives no update cursor
  // GetRows applies no filter: it serves only a filter that selects every row.
  fetchByIdArray_ = workspaceWantsIdArrays && SelectsEveryRow(filter);
  return OpenBatchCursor();
}

// Fills the next batch and leaves its size in idCount_. With 95 IDs the batches are 40, 40 and 15,
// and the last sets exhausted_. With 80, the second batch fills exactly and leaves exhausted_
// false, so a third call is needed and finds none.
HRESULT StoredSelectionCursor::ReadIdBatch() {
  idCount_ = 0;
  if (!idSet_ && idBuffer_.empty()) return S_FALSE;  // the one batch of an ID set was read
  HRESULT hr;
  InterfacePtr<IStoredRow> row;
  while ((hr = idCursor_->NextRow(row.Reset())) == S_OK) {
    LONG id = -1;
    if (FAILED(IdValue(row.Get(), idColumn_, &id))) return E_FAIL;
    ++idCount_;
    if (idSet_) {
      if (FAILED(idSet_->Add(id))) return E_FAIL;
      continue;
    }
    idBuffer_[size_t(idCount_ - 1)] = id;
    if (idCount_ == kBatchSize) break;
  }
  if (FAILED(hr)) return E_FAIL;
  if (idSet_ || hr != S_OK) exhausted_ = true;
  return hr;
}

HRESULT StoredSelectionCursor::MakeBatchFilter(IRowFilter** filter) {
  InterfacePtr<IRowFilter> copy;
  // Each batch copies the caller's filter anew; adding to the previous copy would AND one batch's
  // ID list with the next.
  if (FAILED(CopyQueryFilter(filter_.Get(), copy.Reset()))) return E_FAIL;
  if (idSet_) {
    auto restricted = InterfacePtr<IQueryFilterIdSet>::ConstructQuery(copy);
    if (!restricted || FAILED(restricted->SetIdSet(idSet_.Get()))) return E_FAIL;
    idSet_ = nullptr;  // the filter holds the set now; later batches have none
  } else {
    String clause;
    if (FAILED(BuildIdListClause(table_.Get(), idCount_, idBuffer_.data(), VARIANT_FALSE, &clause)) ||
        FAILED(AppendWhereClause(copy.Get(), clause)))
      return E_FAIL;
  }
  *filter = copy.Detach();
  return S_OK;
}

HRESULT StoredSelectionCursor::OpenBatchCursor() {
  rowCursor_ = nullptr;
  HRESULT hr;
  if (fetchByIdArray_) {
    Variant ids;
    // Only the first idCount_ entries are passed: a last batch of 15 leaves 25 older IDs behind it
    // in the buffer.
    hr = TypedArray(VT_I4, idBuffer_.data(), idCount_).ToVariant(&ids);
    if (SUCCEEDED(hr)) hr = table_->GetRows(ids, recycling_, rowCursor_.Reset());
  } else {
    InterfacePtr<IRowFilter> filter;
    hr = MakeBatchFilter(filter.Reset());
    if (SUCCEEDED(hr)) hr = OpenTableCursor(filter.Get(), rowCursor_.Reset());
  }
  if (FAILED(hr) || !rowCursor_) {
    rowCursor_ = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT StoredSelectionCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (!rowCursor_) return S_FALSE;
  // Later batches build filter text and arrays, so memory can run out here, after CreateWalker's
  // own guard has ended.
  return GuardOutOfMemory(IID_IRowCursor, [&] {
    HRESULT hr = rowCursor_->NextRow(row);
    if (hr != S_FALSE || exhausted_) return hr;
    // A loop is needed because a batch may yield no row at all, for example when the caller's
    // filter excludes all 40 of its IDs; that must not look like the end of the walk.
    for (;;) {
      if (FAILED(ReadIdBatch())) return E_FAIL;
      if (idCount_ == 0) {
        rowCursor_ = nullptr;
        return S_FALSE;
      }
      if (FAILED(OpenBatchCursor())) return E_FAIL;
      hr = rowCursor_->NextRow(row);
      if (hr != S_FALSE) return hr;
    }
  });
}

// SelectionSubqueryCursor.

HRESULT SelectionSubqueryCursor::Initialize(IObjectIdSelection* selection, IRowFilter* filter, VARIANT_BOOL recycling,
                                            VARIANT_BOOL update, VARIANT_BOOL classUpdate) {
  if (FAILED(InitializeStored(selection, recycling, update, classUpdate))) return E_FAIL;
  InterfacePtr<IRowFilter> copy;
  String clause;
  // For selection 7 the added condition is the object-ID field IN ( SELECT ObjectID FROM the
  // store's table WHERE SelectionID = 7 ). The database matches the members itself, so no ID
  // cursor is opened.
  if (FAILED(CopyQueryFilter(filter, copy.Reset())) ||
      FAILED(BuildIdSubqueryClause(table_.Get(), InterfacePtr<IDataset>::ConstructQuery(idTable_).Get(),
                                   kObjectIdColumn, kSelectionIdColumn, selectionId_, VARIANT_FALSE, &clause)) ||
      FAILED(AppendWhereClause(copy.Get(), clause)))
    return E_FAIL;
  if (FAILED(OpenTableCursor(copy.Get(), rowCursor_.Reset())) || !rowCursor_) return E_FAIL;
  return S_OK;
}

// rowCursor_ needs no check: Initialize fails without one, CreateWalker then hands nothing out,
// and this class does not replace it later.
HRESULT SelectionSubqueryCursor::NextRow(IStoredRow** row) { return rowCursor_->NextRow(row); }

// IdListEnumerator.

HRESULT IdListEnumerator::Initialize(IObjectIdSelection* selection, LONG rowCount) {
  selection_.Assign(selection);
  control_.QueryFrom(selection);
  rowCount_ = rowCount;
  InterfacePtr<IRowTable> table;
  BString oidName;
  // The ID column's position is looked up once in the selection's table and then used for each
  // held row, so the rows must have the table's field order.
  if (!selection || FAILED(selection->Table(table.Reset())) || !table || FAILED(table->OIDFieldName(&oidName)) ||
      FAILED(table->FindField(oidName, &oidField_)) || oidField_ < 0)
    return E_FAIL;
  return S_OK;
}

HRESULT IdListEnumerator::Next(LONG* id) {
  if (!id) return E_POINTER;
  *id = -1;
  if (position_ >= rowCount_) return S_FALSE;
  InterfacePtr<IStoredRow> row;
  LONG value = -1;
  // A failure leaves position_ where it is, so the next call tries the same row again. The ID goes
  // through a local value, which keeps *id at -1 on failure.
  if (!control_ || FAILED(control_->RowAt(position_, row.Reset())) || FAILED(IdValue(row.Get(), oidField_, &value)))
    return E_FAIL;
  ++position_;
  *id = value;
  return S_OK;
}

HRESULT IdListEnumerator::Reset() {
  // The row count stays as given at creation; rows the selection gains later are not counted in.
  position_ = 0;
  return S_OK;
}

// StoredSelectionIdEnumerator.

HRESULT StoredSelectionIdEnumerator::Initialize(IObjectIdSelection* selection) {
  selection_.Assign(selection);
  if (FAILED(ReadStore(selection, idTable_.Reset(), &selectionId_))) return E_FAIL;
  return Reset();
}

HRESULT StoredSelectionIdEnumerator::Reset() {
  // Dropped first, so that after a failed query no old cursor remains and Next answers S_FALSE.
  idCursor_ = nullptr;
  // Reset can also be called after creation, where CreateWalker's guard does not apply, and
  // composing the where clause can run out of memory.
  return GuardOutOfMemory(IID_IObjectIdEnumerator, [&] {
    return idTable_ ? OpenIdCursor(idTable_.Get(), selectionId_, idCursor_.Reset(), &idColumn_) : E_FAIL;
  });
}

HRESULT StoredSelectionIdEnumerator::Next(LONG* id) {
  if (!id) return E_POINTER;
  *id = -1;
  if (!idCursor_) return S_FALSE;
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = idCursor_->NextRow(row.Reset());
  if (FAILED(hr)) return E_FAIL;
  if (hr != S_OK) return hr;
  return IdValue(row.Get(), idColumn_, id);
}
