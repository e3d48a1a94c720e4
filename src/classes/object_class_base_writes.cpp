// Writing rows through ObjectClassBase: single rows and sets routed to the edit session's handler,
// the write cache's three pending lists or the direct path over the derived class's cursors; the
// flush of the pending lists; the write cache; the topology edit notices around notified writes;
// and the update and insert cursors handed out for writing. The object-ID and field names go into
// where clauses and sub-fields delimited by the provider's dialect.
#include <type_traits>
#include <unordered_set>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_transaction.h"
#include "interfaces/events.h"
#include "interfaces/filters.h"
#include "schema/fields_by_name.h"
#include "schema/indexed_id_sets.h"
#include "schema/sql_text.h"
#include "system/memory.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"
#include "wendle/variant.h"

namespace {

// A pending list holding this many rows is flushed.
constexpr int32_t kFlushThreshold = 1000;
// Every this many writes handed to the edit session's handler, the object cache is cleaned up.
constexpr LONG kHandlerWritesPerCleanUp = 1000;
// The direct store of a set writes at most this many rows through one cursor.
constexpr size_t kDirectSetBatch = 1000;

// Runs `write` between the topology notices `notify` sends with phase 0 and phase 1, unless
// `refusal` refused it; the first failure is answered, else the second notice's answer.
template <class Notify, class Write>
HRESULT BetweenNotices(HRESULT refusal, Notify&& notify, Write&& write) {
  // The refusal arrives already worked out, so a refused write sends no notice at all. A failed
  // write skips the phase 1 notice, so a listener that got phase 0 must not count on a second
  // call.
  if (FAILED(refusal)) return refusal;
  if (HRESULT hr = notify(0); FAILED(hr)) return hr;
  if (HRESULT hr = write(); FAILED(hr)) return hr;
  return notify(1);
}

// Walks the members of `rows` from its start, calling `each` with every member that answers
// IStoredRow until it fails. S_OK; E_FAIL when the set cannot be reset; the first failure.
template <class Each>
HRESULT ForEachStoredRow(IObjectSet* rows, Each&& each) {
  if (FAILED(rows->Reset())) return E_FAIL;
  InterfacePtr<IUnknown> member;
  // Anything but S_OK from Next ends the walk, and the walk then answers S_OK.
  while (rows->Next(member.Reset()) == S_OK) {
    auto row = InterfacePtr<IStoredRow>::ConstructQuery(member);
    // A member of another kind is passed over and does not fail the walk.
    if (!row) continue;
    if (HRESULT hr = each(row.Get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

// A new QueryFilter with `subFields` (empty: all fields) and `where`. S_OK; the filter's failure.
HRESULT NewFilter(const String& subFields, const String& where, InterfacePtr<IRowFilter>& filter) {
  HRESULT hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER);
  // Each step runs only while hr is a success, so the first failure is the one answered and the
  // later setters are not called on a filter that failed.
  if (SUCCEEDED(hr) && subFields.Length() != 0) hr = filter->SetSubFields(BString(subFields));
  if (SUCCEEDED(hr)) hr = filter->SetWhereClause(BString(where));
  return hr;
}

}  // namespace

// Routing single rows and sets.

template <class Target, class ToPending, class ToDirect>
HRESULT ObjectClassBase::RouteWrite(Target* target, bool refusable, HRESULT (IClassSetOperations::*toHandler)(Target*),
                                    ToPending toPending, ToDirect toDirect) {
  // The order of the tests picks the route: a session with a handler first, then a session without
  // one, then the write cache, then the direct path. Exactly one of the three targets gets the
  // write. The refusal test comes after both session routes, so it can only stop writes made
  // outside a session.
  if (cachedMode && rowWriteHandler) {
    HRESULT hr;
    // The branch is chosen at compile time: a set goes through WriteSetThroughSession, a single
    // row straight to the handler's method.
    if constexpr (std::is_same_v<Target, IObjectSet>) {
      hr = WriteSetThroughSession(rowWriteHandler.Get(), target, toHandler);
    } else {
      hr = (rowWriteHandler.Get()->*toHandler)(target);
    }
    // Failed writes count too, and the answer of the clean-up is dropped so that the caller gets
    // the write's own.
    CountHandlerWrite();
    return hr;
  }
  if (cachedMode) return WrittenAtOnce((this->*toPending)(target));
  // WriteSet is the caller that passes false for refusable; single rows and both deletes pass
  // true.
  if (HRESULT hr = refusable ? RefuseWriteOutsideSession() : S_OK; FAILED(hr)) return hr;
  // The write cache alone is not enough: a class that does not keep dictionary records writes
  // directly even while the cache is on.
  if (writeCacheOn && KeepsDictionaryRecords()) return (this->*toPending)(target);
  return (this->*toDirect)(target);
}

// Takes the answer of queueing a write and turns it into the answer of the whole write. If
// queueing already failed, no flush is tried, and that failure is the one reported.
HRESULT ObjectClassBase::WrittenAtOnce(HRESULT queued) noexcept {
  // In an edit session a write is not left waiting for the next read or the end of the operation:
  // a write the session refuses then fails its own call, and the lists never hold a row that would
  // fail later calls. The lists still gather the write (the spatial cache, the marked fields and
  // the rows being stored follow them as outside a session); a flush running already writes it.
  const HRESULT hr = FAILED(queued) ? queued : FlushPendingRows();
  // Any success code is answered as plain S_OK.
  if (SUCCEEDED(hr)) return S_OK;
  // The refused rows are not written later: the caller's rows keep their changes to store again.
  if (!flushingPendingRows) DiscardPendingRows();
  return ReportError(hr, &IID_IClassRowWriter, name.c_str());
}

HRESULT ObjectClassBase::WriteStoredRow(IStoredRow* row) noexcept {
  if (!row) return E_POINTER;
  // All three targets take the same row, so the choice made in RouteWrite does not change what the
  // caller must pass or hold.
  const HRESULT hr = RouteWrite(row, true, &IClassSetOperations::NotifiedStoreRow,
                                &ObjectClassBase::AddPendingChangedRow, &ObjectClassBase::StoreRowDirect);
  // The extent grows only after the write succeeded; a refused row must not widen it.
  if (SUCCEEDED(hr)) GrowExtentByFeature(row);
  return hr;
}

HRESULT ObjectClassBase::WriteNewRow(IStoredRow* row) noexcept {
  if (!row) return E_POINTER;
  if (HRESULT hr = RefuseWriteOutsideSession(); FAILED(hr)) return hr;
  // A new row does not pass through RouteWrite. It joins the pending list in every mode, with no
  // handler call and no flush of its own, and is written by a later flush or by the one that a
  // full list starts.
  const HRESULT hr = AddPendingNewRow(row);
  if (SUCCEEDED(hr)) GrowExtentByFeature(row);
  return hr;
}

HRESULT ObjectClassBase::WriteRow(IStoredRow* row) { return WriteStoredRow(row); }

HRESULT ObjectClassBase::WriteSet(IObjectSet* rows) {
  if (!rows) return E_POINTER;
  // A set that cannot be rewound fails here, before any route has started on it.
  if (FAILED(rows->Reset())) return E_FAIL;
  const HRESULT hr = RouteWrite(rows, false, &IClassSetOperations::NotifiedStoreSet,
                                &ObjectClassBase::AddPendingChangedRows, &ObjectClassBase::StoreSetDirect);
  if (SUCCEEDED(hr)) GrowExtentByCursor(rows);
  return hr;
}

HRESULT ObjectClassBase::WriteDeleteRow(IStoredRow* row) {
  if (!row) return E_POINTER;
  // Unlike the two stores, a delete leaves the extent as it is, so the extent may stay larger than
  // the remaining rows need.
  return RouteWrite(row, true, &IClassSetOperations::NotifiedDeleteRow, &ObjectClassBase::AddPendingDeletedRow,
                    &ObjectClassBase::DeleteRowDirect);
}

HRESULT ObjectClassBase::WriteDeleteSet(IObjectSet* rows) {
  if (!rows) return E_POINTER;
  if (FAILED(rows->Reset())) return E_FAIL;
  return RouteWrite(rows, true, &IClassSetOperations::NotifiedDeleteSet, &ObjectClassBase::AddPendingDeletedRows,
                    &ObjectClassBase::DeleteSetDirect);
}

HRESULT ObjectClassBase::WriteUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  // Pending rows go to storage first, because the cursor reads storage and would otherwise miss
  // them. If they cannot be written, no cursor is handed out and *cursor stays null.
  if (HRESULT hr = FlushPendingRows(); FAILED(hr)) return hr;
  DropUnreferencedCachedRows();
  // A storage delegate, when there is one, makes the cursor in place of the class's own storage.
  return storageDelegate ? storageDelegate->Update(filter, recycling, cursor) : StorageUpdate(filter, recycling, cursor);
}

HRESULT ObjectClassBase::WriteInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  // The same order as in WriteUpdateCursor: rows queued earlier reach storage before any row
  // inserted through the new cursor.
  if (HRESULT hr = FlushPendingRows(); FAILED(hr)) return hr;
  DropUnreferencedCachedRows();
  return storageDelegate ? storageDelegate->Insert(useBuffering, cursor) : StorageInsert(useBuffering, cursor);
}

// The direct path.

HRESULT ObjectClassBase::StoreRowDirect(IStoredRow* row) {
  // Stores by copying: the stored row is opened through an update cursor limited to the fields the
  // caller's row carries, the values are put into it, and the cursor writes it back. The caller's
  // row itself is never handed to the cursor.
  if (!row) return E_POINTER;
  if (oidFieldIndex == -1) return E_FAIL;
  return GuardOutOfMemory(IID_IClassRowIO, [&]() -> HRESULT {
    std::vector<std::pair<LONG, LONG>> present;
    String subFields;
    // A row that carries none of the class's fields is a success with nothing to write, so storage
    // is not even opened.
    if (HRESULT hr = PresentFields(row, present, subFields); FAILED(hr) || present.empty()) return hr;
    LONG oid = -1;
    if (HRESULT hr = row->OID(&oid); FAILED(hr)) return hr;
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IStoredRow> stored;
    // The cursor must outlive the loop: UpdateRow below works on the row this cursor stands on.
    if (HRESULT hr = OpenStoredCopy(oid, subFields, cursor, stored); FAILED(hr)) return hr;
    auto direct = InterfacePtr<IRowDirectValues>::ConstructQuery(stored);
    if (!direct) return E_NOINTERFACE;
    auto baseline = InterfacePtr<IBaselineValueControl>::ConstructQuery(stored);
    auto changes = InterfacePtr<IValueChangeInfo>::ConstructQuery(row);
    // The two numbers of a pair count in different layouts. If a field before it was deleted from
    // the class, a value at 3 in the row may belong at 2 in the class: the pair (3, 2) reads
    // GetValue(3) and writes SetValueDirect(2).
    for (const auto& [field, column] : present) {
      // The object ID found the stored row and is not itself written.
      if (column == oidFieldIndex) continue;
      Variant value;
      HRESULT hr = row->GetValue(field, &value);
      if (SUCCEEDED(hr)) hr = direct->SetValueDirect(column, value);
      if (FAILED(hr)) return hr;
      // A field counts as changed unless the row can tell and says otherwise. KeepBaselineValue is
      // therefore called only when both interfaces are there, ValueChanged succeeded and its
      // answer was false.
      VARIANT_BOOL changed = VARIANT_TRUE;
      if (baseline && changes && SUCCEEDED(changes->ValueChanged(field, &changed)) && !changed)
        baseline->KeepBaselineValue(column, VARIANT_FALSE);
    }
    return cursor->UpdateRow(stored.Get());
  });
}

HRESULT ObjectClassBase::DeleteRowDirect(IStoredRow* row) {
  if (!row) return E_POINTER;
  LONG oid = -1;
  if (HRESULT hr = row->OID(&oid); FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IClassRowIO, [&]() -> HRESULT {
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IStoredRow> stored;
    // Only the object-ID field is asked for, since a delete needs the cursor's position and none
    // of the values.
    if (HRESULT hr = OpenStoredCopy(oid, QuotedOidFieldName(), cursor, stored); FAILED(hr)) return hr;
    return cursor->DeleteRow();
  });
}

HRESULT ObjectClassBase::StoreSetDirect(IObjectSet* rows) {
  if (!rows) return E_POINTER;
  // One transaction spans all the batches, not one for each batch.
  return InOneTransaction([&] {
    return GuardOutOfMemory(IID_IClassRowIO, [&]() -> HRESULT {
      // The walk lets go of each member when it moves to the next, and batch holds bare pointers.
      // The references in held keep those rows alive until their batch is written.
      std::vector<InterfacePtr<IStoredRow>> held;
      std::vector<IStoredRow*> batch;
      auto writeBatch = [&]() -> HRESULT {
        // The batch can be empty at the last call: 2000 rows are written as two batches of 1000 in
        // the walk, and nothing is left for the call after it.
        const HRESULT hr = batch.empty() ? S_OK : WriteRowsById(batch.data(), LONG(batch.size()), false);
        batch.clear();
        held.clear();
        return FAILED(hr) ? FlattenedFailure(hr) : S_OK;
      };
      HRESULT hr = ForEachStoredRow(rows, [&](IStoredRow* row) {
        held.emplace_back(row);
        batch.push_back(row);
        // A full batch is written during the walk, and its failure ends the walk. 2500 rows give
        // writes of 1000, 1000 and, after the walk, 500.
        return batch.size() < kDirectSetBatch ? S_OK : writeBatch();
      });
      return FAILED(hr) ? hr : writeBatch();
    });
  });
}

// Gathers the whole set before writing, where StoreSetDirect works in batches, so all the rows are
// held at once. An empty set still reaches WriteRowsById, with a count of 0.
HRESULT ObjectClassBase::DeleteSetDirect(IObjectSet* rows) {
  if (!rows) return E_POINTER;
  return GuardOutOfMemory(IID_IClassRowIO, [&]() -> HRESULT {
    std::vector<InterfacePtr<IStoredRow>> held;
    std::vector<IStoredRow*> all;
    HRESULT hr = ForEachStoredRow(rows, [&](IStoredRow* row) {
      held.emplace_back(row);
      all.push_back(row);
      return S_OK;
    });
    if (FAILED(hr)) return hr;
    // The transaction opens only after the walk succeeded; a set that cannot be read starts none.
    hr = InOneTransaction([&] { return WriteRowsById(all.data(), LONG(all.size()), true); });
    return FAILED(hr) ? FlattenedFailure(hr) : S_OK;
  });
}

HRESULT ObjectClassBase::OpenStoredCopy(LONG oid, const String& subFields, InterfacePtr<IRowCursor>& cursor,
                                        InterfacePtr<IStoredRow>& stored) {
  // For object ID 57 this becomes " = 57", which follows the quoted field name in the where
  // clause.
  String where;
  where.Format(u" = %d", oid);
  InterfacePtr<IRowFilter> filter;
  if (HRESULT hr = NewFilter(subFields, QuotedOidFieldName() + where, filter); FAILED(hr)) return hr;
  // StorageUpdate is called directly and not through WriteUpdateCursor, so opening the copy
  // neither flushes the pending lists nor goes to the storage delegate. The cursor may recycle its
  // row object because a single row is taken from it.
  if (HRESULT hr = StorageUpdate(filter.Get(), VARIANT_TRUE, cursor.Reset()); FAILED(hr)) return hr;
  // No row with this object ID is a failure, not an empty success: both callers need a row to work
  // on.
  return cursor && cursor->NextRow(stored.Reset()) == S_OK && stored ? S_OK : E_FAIL;
}

// Fills present with pairs of row field and class column, and subFields with the quoted names of
// the same fields in the same order. Both must be empty on entry, since they are only appended to.
HRESULT ObjectClassBase::PresentFields(IStoredRow* row, std::vector<std::pair<LONG, LONG>>& present,
                                       String& subFields) {
  auto setup = InterfacePtr<IRowSetup>::ConstructQuery(row);
  if (!setup) return E_NOINTERFACE;
  InterfacePtr<IFieldList> rowFields;
  if (HRESULT hr = setup->GetBoundFields(rowFields.Reset()); FAILED(hr)) return hr;
  auto presence = InterfacePtr<IFieldPresenceMap>::ConstructQuery(rowFields);
  LONG* map = nullptr;
  LONG count = 0;
  if (!presence) return E_NOINTERFACE;
  if (HRESULT hr = presence->FieldIndexMap(&map); FAILED(hr)) return hr;
  if (HRESULT hr = rowFields->FieldCount(&count); FAILED(hr)) return hr;
  // The row may have been made before a field of the class was added or deleted: its values go by
  // name.
  FieldsByName byName;
  if (!fields) return E_FAIL;
  if (HRESULT hr = byName.Follow(rowFields.Get(), fields.Get()); FAILED(hr)) return hr;
  const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(static_cast<IDataset*>(this));
  // Without a map the loop does not run, and the row counts as having no fields present.
  for (LONG field = 0; map && field < count; ++field) {
    // An entry of -1 marks a field the row does not carry; writing it would replace a stored value
    // with one that was never read.
    if (map[field] == -1) continue;
    const LONG column = byName.Column(field);
    // The class has no column for this field any more. The value cannot be written, so
    // CheckDropped is given it to judge, and a failure there stops the store before anything is
    // changed.
    if (column < 0) {
      Variant value;
      HRESULT hr = row->GetValue(field, &value);
      if (SUCCEEDED(hr)) hr = byName.CheckDropped(row, field, value, IID_IStoredRow);
      if (FAILED(hr)) return hr;
      continue;
    }
    InterfacePtr<IFieldDefinition> definition;
    BString fieldName;
    if (HRESULT hr = rowFields->FieldAt(field, definition.Reset()); FAILED(hr)) return hr;
    if (HRESULT hr = definition->Name(&fieldName); FAILED(hr)) return hr;
    // The separator goes before every name but the first, and present tells which is first, so
    // this line must stay ahead of the emplace_back.
    if (!present.empty()) subFields += u", ";
    subFields += quoter.Identifier(std::u16string_view(fieldName));
    present.emplace_back(field, column);
  }
  return S_OK;
}

// The pending lists.

BaseArray<IStoredRow*>& ObjectClassBase::PendingRows(PendingList list) noexcept {
  return list == PendingList::New ? pendingNewRows : list == PendingList::Changed ? pendingChangedRows : pendingDeletedRows;
}

// Queues one row: counts it if it holds this class, records its marked fields, adds it to the
// list, takes a reference, then updates the spatial cache. No flush happens here; the callers
// decide on that.
HRESULT ObjectClassBase::AppendPendingRow(PendingList list, IStoredRow* row) noexcept {
  IUnknown* const holder = RowHoldsClass(row) ? com_detail::Identity(row) : nullptr;
  const HRESULT hr = GuardOutOfMemory(IID_IClassRowWriter, [&] {
    if (holder) {
      // Entries are counted by object, because one row may be queued several times. A row changed
      // twice and then deleted has entries == 3 but raises pendingRowsCached by just 1. The cached
      // flag is kept so that ForgetPendingEntry takes back exactly what was added, even if the row
      // has left the object cache since.
      PendingRowHold& hold = pendingRowsHoldingClass[holder];
      if (hold.entries++ == 0 && IsCachedRow(row)) {
        hold.cached = true;
        ++pendingRowsCached;
      }
    }
    // From here on the entry is already counted. If recording the marks or growing the list
    // throws, the count is taken back so that it keeps matching the lists.
    try {
      if (list != PendingList::Deleted) RecordMarkedFields(row);
      PendingRows(list).Add(row);
    } catch (...) {
      ForgetPendingEntry(row);
      throw;
    }
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  // Each list entry owns one reference, taken only once the entry is in the list.
  // ReleasePendingList and DropDeletedFromChangedRows give it back.
  row->AddRef();
  VARIANT_BOOL filled = VARIANT_FALSE;
  // The row is queued by now, so trouble with the spatial cache no longer fails the call. A cache
  // that is not filled has nothing to keep in step.
  if (!spatialCache || FAILED(spatialCache->IsFilled(&filled)) || !filled) return S_OK;
  if (auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row))
    list == PendingList::Deleted ? spatialCache->RemoveFeature(feature.Get()) : spatialCache->UpdateFeature(feature.Get());
  return S_OK;
}

HRESULT ObjectClassBase::AddPendingRow(PendingList list, IStoredRow* row) noexcept {
  if (!row) return E_POINTER;
  // A failure from here means the row was not queued, while a failure from FlushIfMany below
  // leaves it in its list with its reference.
  if (HRESULT hr = AppendPendingRow(list, row); FAILED(hr)) return hr;
  return FlushIfMany(list);
}

HRESULT ObjectClassBase::AddPendingRows(PendingList list, IObjectSet* rows) noexcept {
  if (!rows) return E_POINTER;
  const HRESULT hr = ForEachStoredRow(rows, [&](IStoredRow* row) {
    const HRESULT appended = AppendPendingRow(list, row);
    if (SUCCEEDED(appended)) FlushIfMany(list);  // its answer is not the set's
    return appended;
  });
  // A flush that failed during the walk is not lost: if the list still holds 1000 rows or more, it
  // is tried again here and this time the answer counts.
  return FAILED(hr) ? hr : FlushIfMany(list);
}

HRESULT ObjectClassBase::FlushIfMany(PendingList list) noexcept {
  // A flush that is running writes the rows added meanwhile itself.
  if (flushingPendingRows || PendingRows(list).count < kFlushThreshold) return S_OK;
  // The limit is tested for one list, but the flush writes all three. With 999 new, 999 changed
  // and 999 deleted rows nothing is flushed yet; one more changed row sends all of them.
  const HRESULT hr = FlushPendingRows();
  DropUnreferencedCachedRows();
  return hr;
}

HRESULT ObjectClassBase::AddPendingNewRow(IStoredRow* row) noexcept { return AddPendingRow(PendingList::New, row); }
HRESULT ObjectClassBase::AddPendingChangedRow(IStoredRow* row) noexcept {
  return AddPendingRow(PendingList::Changed, row);
}
HRESULT ObjectClassBase::AddPendingDeletedRow(IStoredRow* row) noexcept {
  return AddPendingRow(PendingList::Deleted, row);
}
HRESULT ObjectClassBase::AddPendingChangedRows(IObjectSet* rows) noexcept {
  return AddPendingRows(PendingList::Changed, rows);
}
HRESULT ObjectClassBase::AddPendingDeletedRows(IObjectSet* rows) noexcept {
  return AddPendingRows(PendingList::Deleted, rows);
}
HRESULT ObjectClassBase::FlushIfManyNewRows() noexcept { return FlushIfMany(PendingList::New); }
HRESULT ObjectClassBase::FlushIfManyChangedRows() noexcept { return FlushIfMany(PendingList::Changed); }
HRESULT ObjectClassBase::FlushIfManyDeletedRows() noexcept { return FlushIfMany(PendingList::Deleted); }

HRESULT ObjectClassBase::CountHandlerWrite() noexcept {
  // The count itself is the answer, and as a positive HRESULT it reads as success. Starting from
  // 0, calls 1 to 999 answer 1 to 999; the call after that sets the count back to 0 and cleans up.
  if (handlerWriteCount < kHandlerWritesPerCleanUp - 1) return ++handlerWriteCount;
  handlerWriteCount = 0;
  return DropUnreferencedCachedRows();
}

// True when the row's table is this very object. Interface pointers of one COM object may differ,
// so both sides are compared by their IUnknown identity. A row that cannot name its table counts
// as not holding the class.
bool ObjectClassBase::RowHoldsClass(IStoredRow* row) noexcept {
  InterfacePtr<IRowTable> table;
  return SUCCEEDED(row->Table(table.Reset())) && table &&
         com_detail::Identity(table.Get()) == static_cast<IUnknown*>(static_cast<IDataset*>(this));
}

// Undoes one count made by AppendPendingRow. It asks the row for its identity, so it must run
// before the row's reference is released. Rows that were never counted are ignored.
void ObjectClassBase::ForgetPendingEntry(IStoredRow* row) noexcept {
  if (pendingRowsHoldingClass.empty() || !row) return;
  const auto entry = pendingRowsHoldingClass.find(com_detail::Identity(row));
  if (entry == pendingRowsHoldingClass.end() || --entry->second.entries != 0) return;
  if (entry->second.cached) --pendingRowsCached;
  pendingRowsHoldingClass.erase(entry);
}

void ObjectClassBase::ReleasePendingList(BaseArray<IStoredRow*>& list) noexcept {
  // A row let go here may be the last holder of the class: Release must not start the last
  // release's step on a list being emptied.
  const bool releasing = releasingPendingRows;
  // The earlier value is put back at the end instead of false, because
  // WritePendingRowsOnLastRelease has already set the flag and needs it to stay set after this
  // call.
  releasingPendingRows = true;
  for (IStoredRow* row : list) {
    ForgetPendingEntry(row);
    if (!pendingMarkedFields.empty()) pendingMarkedFields.erase(com_detail::Identity(row));
  }
  // The references go only after the loop, which needs live rows to look up their identities.
  ReleaseAll(list);
  releasingPendingRows = releasing;
}

// The last chance to write what is still queued. No caller is left to take an answer, so a failure
// is only reported, and the rows are let go either way. The flag set first covers the whole
// method, as releasing rows could otherwise start it again.
void ObjectClassBase::WritePendingRowsOnLastRelease() noexcept {
  releasingPendingRows = true;
  if (const HRESULT hr = FlushPendingRows(); FAILED(hr)) ReportError(hr, &IID_IClassWriteCache, name.c_str());
  DiscardPendingRows();
  // While edited the object cache keeps the written rows, each holding the class: those nobody
  // else holds go too, so that the class can be held by its edit session alone.
  DropUnreferencedCachedRows();
  // Switched off only after the flush: with the cache off and no session, FlushPendingRows would
  // write nothing.
  writeCacheOn = false;
  releasingPendingRows = false;
}

// Takes rows that are also to be deleted out of the changed list, so that they are not updated
// just before they are deleted. The set of identities is complete before the list is touched, so
// running out of memory while building it leaves both lists whole.
HRESULT ObjectClassBase::DropDeletedFromChangedRows() noexcept {
  if (!pendingChangedRows.count || !pendingDeletedRows.count) return S_OK;
  return GuardOutOfMemory(IID_IClassRowWriter, [&] {
    std::unordered_set<IUnknown*> deleted;
    for (IStoredRow* row : pendingDeletedRows) deleted.insert(com_detail::Identity(row));
    // The deleted list still holds every row released here.
    int32_t kept = 0;
    for (IStoredRow* row : pendingChangedRows) {
      if (deleted.count(com_detail::Identity(row))) {
        // The row's marked fields are not erased here; they go when the deleted list, which has
        // the same row, is released.
        ForgetPendingEntry(row);
        row->Release();
      } else {
        // Kept rows move down in place. Of A, B, C, D, E with B deleted, the others end in slots 0
        // to 3 and kept is 4, so RemoveAt cuts one slot from index 4. Its pointer was already
        // moved down and must not be released.
        pendingChangedRows.data[kept++] = row;
      }
    }
    pendingChangedRows.RemoveAt(pendingChangedRows.count - kept, kept);
    return S_OK;
  });
}

HRESULT ObjectClassBase::FlushPendingRows() noexcept {
  if (!cachedMode && !writeCacheOn) return S_FALSE;
  // Writing rows can lead back here. The inner call answers S_OK and leaves the lists to the flush
  // that is running, which must not have them changed under it.
  if (flushingPendingRows) return S_OK;
  flushingPendingRows = true;
  // The work sits in a method of its own so that its early returns cannot skip clearing the flag.
  const HRESULT hr = WritePendingRows();
  flushingPendingRows = false;
  return hr;
}

// New rows go first so that a change or delete of a row just made finds it in storage, and deletes
// go last. Each list is let go only after its batch succeeded: after a failure that list and the
// later ones stay queued, while those already written are not sent twice.
HRESULT ObjectClassBase::WritePendingRows() noexcept {
  if (pendingNewRows.count) {
    if (HRESULT hr = InsertRowsBatch(pendingNewRows); FAILED(hr)) return hr;
    ReleasePendingList(pendingNewRows);
  }
  if (HRESULT hr = DropDeletedFromChangedRows(); FAILED(hr)) return hr;
  if (HRESULT hr = WritePendingChangedRows(); FAILED(hr)) return hr;
  // Runs once the changed list has been written and emptied, and refills it with rows still being
  // stored that have marked fields. The second WritePendingChangedRows writes these, and does
  // nothing when none were added.
  if (HRESULT hr = AddMarkedRowsBeingStored(); FAILED(hr)) return hr;
  if (HRESULT hr = WritePendingChangedRows(); FAILED(hr)) return hr;
  if (pendingDeletedRows.count) {
    if (HRESULT hr = StoreRowsBatch(pendingDeletedRows, true); FAILED(hr)) return hr;
    ReleasePendingList(pendingDeletedRows);
  }
  return S_OK;
}

HRESULT ObjectClassBase::WritePendingChangedRows() noexcept {
  if (!pendingChangedRows.count) return S_OK;
  if (HRESULT hr = StoreRowsBatch(pendingChangedRows, false); FAILED(hr)) return hr;
  ReleasePendingList(pendingChangedRows);
  return S_OK;
}

HRESULT ObjectClassBase::AddMarkedRowsBeingStored() noexcept {
  if (!rowsBeingStored) return S_OK;
  BaseArray<IUnknown*> beingStored;
  // Works on a copy of the set, so the set may change while rows are queued. The cast requires
  // that rowsBeingStored only ever holds an IndexedObjectSet.
  HRESULT hr = static_cast<IndexedObjectSet*>(rowsBeingStored.Get())->CopyObjects(beingStored);
  for (int32_t i = 0; SUCCEEDED(hr) && i < beingStored.count; ++i) {
    auto marks = InterfacePtr<IFieldChangeMarks>::ConstructQuery(beingStored[i]);
    auto row = InterfacePtr<IStoredRow>::ConstructQuery(beingStored[i]);
    // The marks of the row's own fields (its layout may be from before a field of the class was
    // added or deleted); the write maps the marked values by name.
    InterfacePtr<IFieldList> own;
    LONG mark = 0, fieldCount = 0;
    // An object that lacks one of the interfaces or cannot give its fields is skipped; it does not
    // fail the flush.
    if (!marks || !row || FAILED(row->Fields(own.Reset())) || !own || FAILED(own->FieldCount(&fieldCount))) continue;
    for (LONG field = 0; field < fieldCount; ++field) {
      if (SUCCEEDED(marks->GetChangeMark(field, &mark)) && mark == 1) {
        // One marked field is enough to queue the row, and the break keeps it from being queued
        // once for each mark. No flush starts from here, because the one that called this method
        // is still running.
        hr = AddPendingChangedRow(row.Get());
        break;
      }
    }
  }
  // Reached after a failure as well, since the loop ends through its condition, so the copied
  // references are given back on both paths.
  ReleaseAll(beingStored);
  return hr;
}

HRESULT ObjectClassBase::DiscardPendingRows() noexcept {
  ReleasePendingList(pendingNewRows);
  ReleasePendingList(pendingChangedRows);
  ReleasePendingList(pendingDeletedRows);
  return S_OK;
}

// A comparison in the form qsort expects: each argument points to an array slot holding a row
// pointer. A null row or one without a readable ID counts as -1 and sorts before IDs from 0 up.
// The IDs are compared, not subtracted, since 2147483647 minus -1 does not fit a LONG.
int ObjectClassBase::CompareRowsByObjectId(const void* first, const void* second) noexcept {
  LONG firstId = -1, secondId = -1;
  if (IStoredRow* row = *static_cast<IStoredRow* const*>(first); !row || FAILED(row->OID(&firstId))) firstId = -1;
  if (IStoredRow* row = *static_cast<IStoredRow* const*>(second); !row || FAILED(row->OID(&secondId))) secondId = -1;
  return firstId < secondId ? -1 : firstId > secondId ? 1 : 0;
}

// The write cache.

HRESULT ObjectClassBase::BeginWriteCache() {
  writeCacheOn = true;
  // Levels left from before are cleared, so the cache starts with the single level pushed next.
  ClearCacheLevels();
  return PushCacheLevel();
}

HRESULT ObjectClassBase::IsWriteCaching(VARIANT_BOOL* caching) {
  if (!caching) return E_POINTER;
  *caching = writeCacheOn ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ObjectClassBase::FlushWriteCache() {
  // The S_FALSE of a flush that had nothing switched on passes this test and is answered as S_OK.
  if (HRESULT hr = FlushPendingRows(); FAILED(hr)) return hr;
  DropUnreferencedCachedRows();
  return S_OK;
}

HRESULT ObjectClassBase::EndWriteCache() {
  // The flush has to come before writeCacheOn is cleared, because outside a session that flag is
  // what lets it write.
  const HRESULT hr = FlushWriteCache();
  if (FAILED(hr)) {
    // After a failed flush the unwritten rows are dropped, not kept for another try, and the cache
    // ends all the same. The caller gets the flush's failure.
    ResetClassCaches();
    DiscardPendingRows();
    writeCacheOn = false;
    return hr;
  }
  // Clears the thread's COM error object, so that an error left from earlier is not read as
  // belonging to this success.
  SetErrorInfo(0, nullptr);
  ClearCacheLevels();
  PushCacheLevel();
  writeCacheOn = false;
  return S_OK;
}

// Topology notices and the notified writes.

HRESULT ObjectClassBase::NotifyTopology(TopologyNotice notice, LONG phase, IStoredRow* row) noexcept {
  // The registered sinks are told first and the first failure among them ends the firing. The
  // linked topology is told only if none failed, and then its answer is the one returned.
  const HRESULT result = FireToSinks<ITopologyEditListener>(
      SinkFailures::kEndFiring, [&](ITopologyEditListener* sink) { return (sink->*notice)(phase, row); });
  if (FAILED(result) || !topologyLink) return result;
  auto listener = InterfacePtr<ITopologyEditListener>::ConstructQuery(LinkedTopology());
  return listener ? (listener.Get()->*notice)(phase, row) : result;
}

HRESULT ObjectClassBase::NotifyTopologyOfSet(TopologyNotice notice, LONG phase, IObjectSet* rows) noexcept {
  if (!rows) return E_POINTER;
  if (FAILED(rows->Reset())) return E_FAIL;
  HRESULT hr = S_OK;
  InterfacePtr<IUnknown> member;
  while (SUCCEEDED(hr) && rows->Next(member.Reset()) == S_OK)
    hr = NotifyTopology(notice, phase, InterfacePtr<IStoredRow>::ConstructQuery(member).Get());
  // Rewound for whoever walks the set next: the write and the phase 1 notice use the same set
  // after this.
  rows->Reset();
  return hr;
}

HRESULT ObjectClassBase::NotifyTopologyOfArray(TopologyNotice notice, LONG phase,
                                               const BaseArray<IStoredRow*>& rows) noexcept {
  for (IStoredRow* entry : rows) {
    // A reference of its own keeps the row alive during the notice, whatever the listener lets go
    // of.
    const InterfacePtr<IStoredRow> held(entry);
    if (HRESULT hr = NotifyTopology(notice, phase, held.Get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT ObjectClassBase::NotifyTopologyCreated(LONG phase, IStoredRow* row) noexcept {
  return NotifyTopology(&ITopologyEditListener::OnObjectCreated, phase, row);
}
HRESULT ObjectClassBase::NotifyTopologyDeleted(LONG phase, IStoredRow* row) noexcept {
  return NotifyTopology(&ITopologyEditListener::OnObjectDeleted, phase, row);
}
HRESULT ObjectClassBase::NotifyTopologyChanged(LONG phase, IStoredRow* row) noexcept {
  return NotifyTopology(&ITopologyEditListener::OnObjectChanged, phase, row);
}
HRESULT ObjectClassBase::NotifyTopologyDeletedSet(LONG phase, IObjectSet* rows) noexcept {
  return NotifyTopologyOfSet(&ITopologyEditListener::OnObjectDeleted, phase, rows);
}
HRESULT ObjectClassBase::NotifyTopologyChangedSet(LONG phase, IObjectSet* rows) noexcept {
  return NotifyTopologyOfSet(&ITopologyEditListener::OnObjectChanged, phase, rows);
}
HRESULT ObjectClassBase::NotifyTopologyDeletedArray(LONG phase, const BaseArray<IStoredRow*>& rows) noexcept {
  return NotifyTopologyOfArray(&ITopologyEditListener::OnObjectDeleted, phase, rows);
}
HRESULT ObjectClassBase::NotifyTopologyChangedArray(LONG phase, const BaseArray<IStoredRow*>& rows) noexcept {
  return NotifyTopologyOfArray(&ITopologyEditListener::OnObjectChanged, phase, rows);
}

HRESULT ObjectClassBase::RefuseTopologyEditsOutsideSession() noexcept {
  // Refuses only when all three hold: the class is linked to a topology, its edits need a session,
  // and no session is on.
  if (!topologyLink || !editsNeedEditSession || cachedMode) return S_OK;
  return ReportError(kTopologyEditSessionRequired, &IID_IClassSetOperations, name.c_str());
}

HRESULT ObjectClassBase::WithTopologyRecord(const std::function<HRESULT()>& write) noexcept {
  // Without a topology, or inside a session, the write runs as it is. Otherwise it runs within
  // WriteAllOrNothing, which puts the row's write and both notices into one unit.
  if (!topologyLink || cachedMode) return write();
  InterfacePtr<IWorkspace> workspace;
  const HRESULT hr = Workspace(workspace.Reset());
  return FAILED(hr) ? hr : WriteAllOrNothing(workspace.Get(), write);
}

HRESULT ObjectClassBase::NotifiedStoreRow(IStoredRow* row) {
  // The refusal test, both notices and the write all run inside the record. The lambdas capture by
  // reference, which holds because they are run before this method returns.
  return WithTopologyRecord([&] {
    return BetweenNotices(
        RefuseTopologyEditsOutsideSession(), [&](LONG phase) { return NotifyTopologyChanged(phase, row); },
        [&] { return WriteRow(row); });
  });
}

HRESULT ObjectClassBase::NotifiedStoreSet(IObjectSet* rows) {
  return WithTopologyRecord([&] {
    // The set is walked once for each notice and again by the write, so it must be one that can be
    // rewound.
    return BetweenNotices(
        RefuseTopologyEditsOutsideSession(), [&](LONG phase) { return NotifyTopologyChangedSet(phase, rows); },
        [&] { return WriteSet(rows); });
  });
}

HRESULT ObjectClassBase::NotifiedDeleteRow(IStoredRow* row) {
  return WithTopologyRecord([&] {
    // The phase 1 notice still passes the row after its delete, so the caller's reference has to
    // last for the whole call.
    return BetweenNotices(
        RefuseTopologyEditsOutsideSession(), [&](LONG phase) { return NotifyTopologyDeleted(phase, row); },
        [&] { return WriteDeleteRow(row); });
  });
}

HRESULT ObjectClassBase::NotifiedDeleteSet(IObjectSet* rows) {
  return WithTopologyRecord([&] {
    return BetweenNotices(
        RefuseTopologyEditsOutsideSession(), [&](LONG phase) { return NotifyTopologyDeletedSet(phase, rows); },
        [&] { return WriteDeleteSet(rows); });
  });
}

// No notice is sent here and no record is opened, since the writes come later through the cursor.
// PrepareWriteCursor switches the notifications on in the cursor itself.
HRESULT ObjectClassBase::NotifiedUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (HRESULT hr = RefuseTopologyEditsOutsideSession(); FAILED(hr)) return hr;
  if (HRESULT hr = WriteUpdateCursor(filter, recycling, cursor); FAILED(hr)) return hr;
  return PrepareWriteCursor(cursor);
}

HRESULT ObjectClassBase::NotifiedInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  if (HRESULT hr = RefuseTopologyEditsOutsideSession(); FAILED(hr)) return hr;
  // WriteInsertCursor flushes the pending rows, so the refusal above has to come first: a refused
  // call then writes nothing.
  if (HRESULT hr = WriteInsertCursor(useBuffering, cursor); FAILED(hr)) return hr;
  return PrepareWriteCursor(cursor);
}

HRESULT ObjectClassBase::PrepareWriteCursor(IRowCursor** cursor) noexcept {
  auto control = InterfacePtr<ICursorNotifyControl>::ConstructQuery(*cursor);
  // A cursor without this interface is handed out as it is, with no notifications started.
  if (!control) return S_OK;
  const HRESULT hr = control->StartClassNotifications();
  // The cursor is released and the pointer cleared, so that a failing call never leaves the caller
  // a reference to free.
  if (FAILED(hr)) {
    (*cursor)->Release();
    *cursor = nullptr;
  }
  return hr;
}
