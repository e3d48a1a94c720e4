// RelQueryTable: single rows, ID lists, row buffers, counts, searches and selection sets.
#include <cstring>

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "com/typed_array.h"
#include "interfaces/editing.h"
#include "interfaces/rows.h"
#include "querytables/rel_query_id_list_cursor.h"
#include "querytables/rel_query_join_cursor.h"
#include "querytables/rel_query_table.h"
#include "ole/task_memory.h"
#include "querytables/rel_query_table_helpers.h"
#include "querytables/scratch_workspace.h"
#include "wendle/bstring.h"
#include "wendle/delimited_list.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/object_set.h"

namespace {

// The first object of `set` as a stored row: S_OK with it, the set's own answer otherwise.
HRESULT FirstRowOf(IObjectSet* set, InterfacePtr<IStoredRow>* row) {
  InterfacePtr<IUnknown> first;
  const HRESULT hr = set->Next(first.Reset());
  // The end of the set leaves *row as it was. The answer is the set's own, so an object that is no
  // stored row still comes with S_OK; for the source half JoinRow tests the pointer too.
  if (hr == S_OK) row->QueryFrom(first);
  return hr;
}

// The filter's sub-fields unless they are empty or "*".
String ChosenSubFields(IRowFilter* filter) {
  // A null filter, or one that cannot tell its sub-fields, counts as having chosen none. Spaces
  // are trimmed first, so that " * " is recognised too. RowCount and SearchDatabaseJoin take the
  // empty answer as the sign that the caller's filter can be used unchanged.
  BString subFields;
  if (!filter || FAILED(filter->SubFields(&subFields))) return String();
  String text = TextOf(subFields);
  text.TrimLeft();
  text.TrimRight();
  return text == u"*" ? String() : text;
}

}  // namespace

// ---- Single rows.

HRESULT RelQueryTable::GetRow(LONG oid, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (!IsTrue(hasOid_)) return E_FAIL;
  InterfacePtr<IStoredRow> source;
  const HRESULT hr = sourceTable_->GetRow(oid, source.Reset());
  if (FAILED(hr)) return hr;
  return JoinRow(source.Get(), row);
}

// Builds the joined row from a row of either member: the other half is looked up and a new
// RelQueryRow is set up over both. Callers must test *joined as well as the code, since S_FALSE is
// no failure code.
HRESULT RelQueryTable::JoinRow(IStoredRow* row, IStoredRow** joined) {
  if (!joined) return E_POINTER;
  *joined = nullptr;
  if (!row) return E_FAIL;
  InterfacePtr<IRowTable> table;
  row->Table(table.Reset());
  InterfacePtr<IStoredRow> source, related;
  // COM identity tells which member the row comes from. Whatever is not a row of the source table,
  // including a row that gives no table, is treated as a destination row.
  if (table && table.EqualIdentity(sourceTable_)) {
    source.Assign(row);
    HRESULT hr = FindRelatedByIndex(row, &related);
    // The index is a shortcut: when it is absent or fails, the relationship class is asked for the
    // related objects and the first one is taken. An S_FALSE from the index counts as an answer
    // and does not bring on this search.
    if (FAILED(hr)) {
      InterfacePtr<IObjectSet> set;
      hr = relationshipClass_->RelatedObjectsOf(InterfacePtr<IObjectRow>::ConstructQuery(row).Get(), set.Reset());
      if (FAILED(hr)) return hr;
      if (!set) return IsTrue(keepUnmatched_) ? S_OK : S_FALSE;
      if (FAILED(FirstRowOf(set.Get(), &related)) && !IsTrue(keepUnmatched_)) return S_FALSE;
    }
  } else {
    related.Assign(row);
    InterfacePtr<IObjectSet> set;
    const HRESULT hr =
        relationshipClass_->RelatedObjectsOf(InterfacePtr<IObjectRow>::ConstructQuery(row).Get(), set.Reset());
    if (FAILED(hr)) return hr;
    // Coming from the destination, a source row is required, because the join's object IDs are the
    // source's; keepUnmatched_ is not consulted here.
    if (!set || FirstRowOf(set.Get(), &source) != S_OK || !source) return S_FALSE;
  }
  InterfacePtr<IRelQueryRowSetup> made;
  InterfacePtr<IFieldList> destinationFields;
  HRESULT hr = made.CreateInstance(CLSID_RelQueryRow, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (FAILED(hr)) return hr;
  destinationTable_->Fields(destinationFields.Reset());
  hr = made->Init(source.Get(), related.Get(), VARIANT_TRUE, joinedFields_.Get(), destinationFields.Get(), hasOid_,
                  fieldMap_.data(), LONG(fieldMap_.size()), static_cast<IRowTable*>(this));
  if (hr == S_OK) made->QueryInterface(IID_IStoredRow, reinterpret_cast<void**>(joined));
  return hr;
}

// Answers from keyIndex_ in one of two ways, depending on the interface it offers: the related row
// directly, or its object ID, which is then read from the destination table. E_FAIL means that the
// index cannot serve, and sends JoinRow to the relationship class.
HRESULT RelQueryTable::FindRelatedByIndex(IStoredRow* row, InterfacePtr<IStoredRow>* related) {
  LONG oid = -1;
  if (!keyIndex_ || FAILED(row->OID(&oid)) || oid == -1) return E_FAIL;
  if (auto rows = InterfacePtr<IJoinKeyRowLookup>::ConstructQuery(keyIndex_)) return rows->RelatedRow(oid, related->Reset());
  auto ids = InterfacePtr<IJoinKeyIdLookup>::ConstructQuery(keyIndex_);
  auto source = InterfacePtr<IRelatedRowSource>::ConstructQuery(destinationTable_);
  // The reader is opened again for every look-up.
  if (!ids || !source || FAILED(source->OpenRowReader(BString(u""), VARIANT_FALSE, relatedRowReader_.Reset())) ||
      !relatedRowReader_)
    return E_FAIL;
  LONG relatedOid = -1;
  HRESULT hr = ids->RelatedObjectID(oid, &relatedOid);
  if (FAILED(hr)) return hr;
  return relatedOid == -1 ? S_FALSE : relatedRowReader_->ReadRow(relatedOid, related->Reset());
}

// ---- ID lists.

HRESULT RelQueryTable::GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  if (FAILED(TypedArray::CheckType(oids, VT_I4))) return E_INVALIDARG;
  *cursor = nullptr;
  InterfacePtr<IObjectIdSelection> selection;
  // A selection of the listed IDs is the first choice. Select starts it empty and AddList fills
  // it; once it exists, a failure of AddList is returned and the cursors below are not tried.
  if (SUCCEEDED(Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr, selection.Reset()))) {
    TypedArray ids(oids);
    HRESULT hr = selection->AddList(ids.Count(), static_cast<const LONG*>(ids.Data()));
    ids.Unaccess();
    return FAILED(hr) ? hr : selection->Search(nullptr, recycling, cursor);
  }
  BString oidField;
  // The name itself is not used: the call stops a join without object IDs, whose rows cannot be
  // looked up by number.
  HRESULT hr = OIDFieldName(&oidField);
  if (FAILED(hr)) return hr;
  // A limit of 399 goes to OpenCursor with the list, one of 400 to the ID list cursor, which is
  // given batchLimit_.
  if (GetInListLimit(sourceTable_.Get()) < 400) return OpenCursor(nullptr, oids, recycling, cursor);
  return OpenIdListCursor(oids, recycling, cursor);
}

// ---- Row buffers.

HRESULT RelQueryTable::CreateRowBuffer(IRowValues** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = nullptr;
  LONG count = 0;
  if (!joinedFields_ || FAILED(joinedFields_->FieldCount(&count))) return E_FAIL;
  // One cell per joined field. A join of no fields still asks for one byte, so that a null pointer
  // below means that memory ran out.
  const size_t bytes = size_t(count) * sizeof(ValueCell);
  auto* cells = static_cast<ValueCell*>(CoTaskMemAlloc(bytes ? bytes : 1));
  if (!cells) return E_OUTOFMEMORY;
  std::memset(cells, 0, bytes);
  // Zeroed cells would read as VT_EMPTY; a fresh buffer holds VT_NULL in each field until a value
  // is set.
  for (LONG i = 0; i < count; ++i) cells[i].value.vt = VT_NULL;
  InterfacePtr<IStoredRow> row;
  InterfacePtr<IRowSetup> setup;
  InterfacePtr<IMemoryBlobStream> carrier;
  row.CreateInstance(rowClassId_, nullptr, CLSCTX_SERVER_CONTEXTS);
  setup.QueryFrom(row);
  carrier.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER);
  // The stream only carries the block to the row, which owns the cells once bound.
  if (!setup || !carrier || FAILED(carrier->AttachBuffer(cells, uint32_t(bytes), 0)) ||
      FAILED(setup->BindRow(static_cast<IRowTable*>(this), -1, carrier.Get(), joinedFields_.Get()))) {
    // Until BindRow succeeds the block still belongs to this method, so it is freed here. The
    // later return for a failed shape binding must not free it, as the row owns it by then and it
    // would be released twice.
    CoTaskMemFree(cells);
    return E_FAIL;
  }
  // A feature buffer has its shape field bound; its feature face (IRowEditState) is reached from the
  // row values by QueryInterface.
  auto binding = InterfacePtr<IRowShapeBinding>::ConstructQuery(row);
  if (hasShape_ && (!binding || FAILED(binding->BindShapeField(shapeFieldIndex_, 0)))) return E_FAIL;
  return row->QueryInterface(IID_IRowValues, reinterpret_cast<void**>(buffer));
}

// ---- Counts and searches.

HRESULT RelQueryTable::RowCount(IRowFilter* filter, LONG* count) {
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    BString where;
    if (filter) filter->WhereClause(&where);
    // With several related rows per source row, or a where clause that may name joined fields, the
    // source's count can differ from the number of joined rows, so the cursor is run to its end.
    // If Search gives three rows for one source row, the count is 3, where the source table would
    // say 1.
    if (manyRelated_ || where.Length()) {
      if (!count) return E_POINTER;
      *count = 0;
      InterfacePtr<IRowCursor> cursor;
      HRESULT hr = Search(filter, VARIANT_TRUE, cursor.Reset());
      if (FAILED(hr)) return hr;
      InterfacePtr<IStoredRow> row;
      while (cursor && cursor->NextRow(row.Reset()) == S_OK && row) ++*count;
      return S_OK;
    }
    // The source counts: the joined sub-fields mean nothing to it.
    InterfacePtr<IRowFilter> sourceFilter(filter);
    // The sub-fields are cleared on a copy, as the filter itself still belongs to the caller.
    if (!ChosenSubFields(filter).IsEmpty()) {
      if (SUCCEEDED(CloneRowFilter(filter, &sourceFilter))) sourceFilter->SetSubFields(BString(u""));
    }
    return sourceTable_->RowCount(sourceFilter.Get(), count);
  });
}

HRESULT RelQueryTable::Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  VARIANT none;
  none.vt = VT_NULL;
  return OpenCursor(filter, none, recycling, cursor);
}

// Search and the short-limit path of GetRows meet here. The path is chosen anew at every call, so
// the same join may use the database join for one search and read in memory for the next, once
// editing of the source's workspace has begun.
HRESULT RelQueryTable::OpenCursor(IRowFilter* filter, const VARIANT& oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  return GuardOutOfMemory(IID_IRowTable, [&] {
    return UsesDatabaseJoin() ? SearchDatabaseJoin(filter, recycling, cursor)
                              : SearchInMemory(filter, oids, recycling, cursor);
  });
}

bool RelQueryTable::UsesDatabaseJoin() const {
  if (!databaseJoinTable_) return false;
  auto workspace = WorkspaceOfTable(sourceTable_.Get());
  // A workspace that cannot tell is taken as not being edited.
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  VARIANT_BOOL edited = VARIANT_FALSE;
  return !editing || FAILED(editing->IsBeingEdited(&edited)) || !edited;
}

HRESULT RelQueryTable::SearchDatabaseJoin(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  // Sub-fields the database join table lacks are dropped.
  InterfacePtr<IRowFilter> searched(filter);
  const String chosen = ChosenSubFields(filter);
  if (!chosen.IsEmpty()) {
    const DelimitedList names(chosen, u',', TRUE);
    String kept;
    bool dropped = false;
    for (LONG i = 0; i < names.Count(); ++i) {
      LONG position = -1;
      // With "A.X,B.Y,C.Z" and no B.Y in the join table, kept becomes "A.X,C.Z"; dropped then
      // makes the search use a copy, so the caller's filter keeps its list.
      if (FAILED(databaseJoinTable_->FindField(BString(names.Item(i)), &position)) || position < 0) {
        dropped = true;
        continue;
      }
      if (!kept.IsEmpty()) kept += u",";
      kept += names.Item(i);
    }
    if (dropped && SUCCEEDED(CloneRowFilter(filter, &searched))) searched->SetSubFields(BString(kept));
  }
  InterfacePtr<IRowFilter> combined;
  HRESULT hr = CombineFilters(searched.Get(), sourceFilter_.Get(), combined.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowCursor> inner;
  hr = databaseJoinTable_->Search(combined.Get(), recycling, inner.Reset());
  if (hr != S_OK) return hr;
  return WrapDatabaseCursor(inner.Get(), cursor);
}

// ---- Selection sets.

HRESULT RelQueryTable::Select(IRowFilter* filter, LONG selectionType, LONG option, IWorkspace* workspace,
                              IObjectIdSelection** selection) {
  if (!selection) return E_POINTER;
  *selection = nullptr;
  // A join numbers no rows of a workspace: without the caller's workspace its selection is kept in
  // the scratch workspace, as a query table's is.
  InterfacePtr<IWorkspace> store;
  SelectionStore(workspace, store.Reset());  // without one, the selection's own refusal answers
  InterfacePtr<ISelectionSetControl> setup;
  // A failure to make or fill the selection becomes E_FAIL; GetRows relies on a failure code here
  // to change over to its cursors.
  if (FAILED(setup.CreateInstance(selectionClassId_, nullptr, CLSCTX_SERVER_CONTEXTS)) ||
      FAILED(setup->InitFromFilter(static_cast<IRowTable*>(this), filter, selectionType, option, store.Get())))
    return E_FAIL;
  return setup->QueryInterface(IID_IObjectIdSelection, reinterpret_cast<void**>(selection));
}

// ---- The cursors of the database join and of ID lists.

HRESULT RelQueryTable::WrapDatabaseCursor(IRowCursor* inner, IRowCursor** cursor) {
  return RelQueryJoinCursor::Create(inner, static_cast<IRowTable*>(this), cursor);
}

// The set-up's own code, also when it fails (the cursor is then not handed out).
HRESULT RelQueryTable::OpenIdListCursor(const VARIANT& oids, VARIANT_BOOL recycling, IRowCursor** cursor) {
  return RelQueryIdListCursor::Create(oids, static_cast<IRowTable*>(this), batchLimit_, recycling, cursor);
}
