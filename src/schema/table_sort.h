// TableSort: sorts the rows of a table, of a selection set over a table or of an open cursor by a
// list of fields, and hands the result out as object IDs in sorted order (SortedIdEnumerator) or as
// rows in sorted order (SortedRowCursor). Clients create it by class ID (IRowSorter). A sort reads
// every row once, packs the sort keys and the object ID of each row into a fixed-size byte record,
// sorts the records in memory and keeps only the sorted IDs; rows handed out later are fetched back
// from the table in batches of IDs. Per field the caller chooses the direction, case sensitivity
// and how many characters of a text count; a caller's comparer may take over any key.
//
// The sorter holds the table, selection set, cursor, filter and comparer it is given, and its last
// result. The enumerators and cursors it hands out hold the sorter and read its result as they go,
// so a later sort shows through them (up to the count of the result they were made over). One
// thread at a time; sorts of different sorters may run at the same time.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "com/string_hash.h"
#include "interfaces/idsets.h"
#include "interfaces/rows.h"
#include "interfaces/selections.h"
#include "interfaces/sorting.h"
#include "interfaces/tables.h"
#include "schema/table_cursor_base.h"
#include "wendle/string.h"

struct SortRecordLayout;  // table_sort.cpp

class TableSort final : public ComObject<IRowSorter> {
 public:
  explicit TableSort(IUnknown* outer) : ComObjectOn(outer) {}

  // IRowSorter (interfaces/sorting.h). The setters keep what they are given.
  HRESULT SetTable(IRowTable* table) override;
  HRESULT SetSelectionSet(IObjectIdSelection* selection) override;
  HRESULT SetCursor(IRowCursor* cursor) override;
  HRESULT SetQueryFilter(IRowFilter* filter) override;
  HRESULT GetQueryFilter(IRowFilter** filter) override;
  HRESULT SetSortFields(BSTR fields) override;
  HRESULT SetAscending(BSTR field, VARIANT_BOOL ascending) override;
  HRESULT SetSortCharacters(BSTR field, LONG characters) override;
  HRESULT SetCaseSensitive(BSTR field, VARIANT_BOOL caseSensitive) override;
  HRESULT SetComparer(IRowValueComparer* comparer) override;
  HRESULT GetSortedIds(IObjectIdEnumerator** ids) override;
  HRESULT GetSortedRows(IRowCursor** rows) override;
  // Any number of keys, a field named more than once included. A text key compares by code unit
  // when case sensitive, else ignoring case; a null or empty value sorts as 0, false or "". A
  // caller's comparer must answer the same for the same pair of values.
  HRESULT Sort(ICancelTracker* tracker) override;
  HRESULT GetIdByIndex(LONG index, LONG* id) override;
  HRESULT GetTable(IRowTable** table) override;
  HRESULT GetSelectionSet(IObjectIdSelection** selection) override;

  // The number of IDs in the current result.
  LONG SortedCount() const noexcept { return LONG(sortedIds_.size()); }

 private:
  // Keeps `table` when it has an object-ID field; else releases it and answers E_FAIL (reported).
  HRESULT AdoptTable(IRowTable* table);
  // The body of Sort, once the previous result is gone.
  HRESULT SortRows(ICancelTracker* tracker);
  // The keys in sort order, the object-ID key last unless the caller placed it; sized by the keys.
  HRESULT LayOutRecord(const String& oidFieldName, SortRecordLayout* layout) const;
  // The filter the rows are read with: a copy of the stored filter (or a new one) whose sub-fields
  // are the sort fields and the object-ID field.
  HRESULT MakeReadFilter(const SortRecordLayout& layout, const String& oidFieldName, IRowFilter** filter) const;
  // The rows to sort: the selection's search, the cursor, or the table's search.
  HRESULT OpenRows(IRowFilter* filter, IRowCursor** rows) const;

  InterfacePtr<IRowValueComparer> comparer_;
  InterfacePtr<IRowTable> table_;
  InterfacePtr<IObjectIdSelection> selection_;
  InterfacePtr<IRowCursor> cursor_;
  InterfacePtr<IRowFilter> filter_;
  String sortFields_;
  std::vector<LONG> sortedIds_;
  StringHash<bool> ascendingByField_{17};
  StringHash<LONG> sortCharactersByField_{17};
  StringHash<bool> caseSensitiveByField_{17};
};

// SortedIdEnumerator: the IDs of a sorter's result, in order (GetSortedIds).
class SortedIdEnumerator final : public ComObject<IObjectIdEnumerator> {
 public:
  // Walks the first `count` IDs of `sorter`'s result.
  SortedIdEnumerator(IRowSorter* sorter, LONG count) noexcept;

  // -1 and S_FALSE after `count` IDs; else the sorter's GetIdByIndex at the position (E_FAIL with -1
  // when a later sort left fewer IDs), and the position advances. E_POINTER.
  HRESULT Next(LONG* id) override;
  // Back to the first ID. S_OK.
  HRESULT Reset() override;

 private:
  InterfacePtr<IRowSorter> sorter_;
  LONG count_;
  LONG position_ = 0;
};

// SortedRowCursor: the rows of a sorter's result, in order (GetSortedRows). It fetches the rows from
// the table in batches of at most 100 IDs, until 50 rows are held, and holds them until handed out;
// an ID whose row is gone (deleted since the sort) is passed over. It answers IFeatureRowCursor only
// when the table is a feature class (TableCursorBase). Read-only: UpdateRow and DeleteRow answer E_FAIL.
class SortedRowCursor final : public TableCursorBase {
 public:
  // Walks the first `count` IDs of `sorter`'s result, reading the rows from `table`.
  SortedRowCursor(IRowSorter* sorter, LONG count, IRowTable* table);

  // *row null first; S_OK with the next row still present, S_FALSE at the end; a failing fetch.
  HRESULT NextRow(IStoredRow** row) override;
  HRESULT UpdateRow(IStoredRow* row) override;
  HRESULT DeleteRow() override;

 private:
  // Reads rows for the IDs from the fetch position on, in batches, until 50 rows are held in this
  // call or the IDs run out. S_OK; the table's failure.
  HRESULT Fetch();
  // Reads the rows of `ids` into the held rows.
  HRESULT FetchBatch(const std::vector<LONG>& ids);
  // A cursor over the rows of `ids`: GetRows, or a search with an IN list.
  HRESULT OpenBatch(const std::vector<LONG>& ids, IRowCursor** rows);

  InterfacePtr<IRowSorter> sorter_;
  LONG count_;
  LONG handOutPosition_ = 0;
  LONG fetchPosition_ = 0;
  IntHash<InterfacePtr<IStoredRow>> heldRows_{17};  // object ID -> fetched row not yet handed out
};

// The object map's creation function: a new TableSort with one reference; null when memory runs out.
ComObjectBase* CreateTableSort(IUnknown* outer);
