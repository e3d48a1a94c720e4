/*
 * Sorts the rows of a table, selection or cursor in memory and hands the order out as object IDs.
 * Sort lays out one fixed-size record per row, reads the key values into the records, orders the
 * records' addresses and keeps just the IDs in sortedIds_. The ID enumerator and the row cursor
 * read those IDs back from the sorter by index, and the row cursor fetches the rows again in
 * batches. Source, sort fields and per-field settings must be in place before Sort, and Sort must
 * succeed before either hand-out is made.
 */
#include "schema/table_sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "com/error_manager.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "com/typed_array.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/filters.h"
#include "wendle/hand_out.h"
#include "schema/id_set_where_clause.h"
#include "schema/workspace_fetch_property.h"
#include "system/memory.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/cancel_tracker.h"
#include "wendle/delimited_list.h"
#include "wendle/variant.h"

// One sort key: where its value comes from, where it lies in the record and how it compares.
struct SortKey {
  LONG fieldIndex = -1;  // position of the field in the rows read
  LONG length = 0;       // text: characters compared; else the field length
  LONG size = 0;         // bytes of the key's slot
  LONG offset = 0;       // bytes from the start of the record
  bool ascending = true;
  bool caseSensitive = false;
  VARTYPE varType = VT_EMPTY;
  LONG fieldType = 0;
};

// The keys of one sort and the record they make.
struct SortRecordLayout {
  std::vector<String> sortFields;  // the caller's entries, trimmed
  std::vector<SortKey> keys;       // the entries' keys, then the object ID's unless named
  LONG recordSize = 0;
  LONG oidOffset = 0;
};

namespace {

// A record holds its keys in at most this many bytes: a longer text key needs fewer sort characters.
constexpr int64_t kMaxRecordSize = 64 * 1024;
// Rows are fetched back in batches of at most this many IDs, until this many rows are held.
constexpr LONG kFetchBatch = 100;
constexpr LONG kFetchTarget = 50;

HRESULT SortFailure(const String& detail) { return ReportError(E_FAIL, &IID_IRowSorter, detail.c_str()); }

// The bytes and alignment of a key's slot: fixed for numbers, two per character for text, one byte
// for VT_UI1; nothing for the types that are not compared.
LONG SlotSize(const SortKey& key) {
  // A type that gets no bytes still stays in the key list: WriteKey writes nothing for it and
  // CompareSlots calls it equal, so later keys decide.
  switch (key.varType) {
    case VT_I2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_R4:
      return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_BSTR:
      // A text key of 10 characters takes 20 bytes, with no room for a terminator; the comparisons
      // are bounded by the key's length instead.
      return 2 * std::max<LONG>(key.length, 0);
    case VT_UI1:
      return 1;
    default:
      return 0;
  }
}
LONG SlotAlignment(const SortKey& key) {
  if (key.varType == VT_BSTR) return 2;
  // The lower bound of 1 matters for keys without bytes, because LayOutRecord divides by the
  // alignment.
  return std::clamp<LONG>(SlotSize(key), 1, 8);
}

template <class T>
T Load(const std::byte* slot) {
  // Copying the bytes avoids reading the slot through a pointer of another type, with its
  // alignment and aliasing rules.
  T value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

// The key of `value` (converted to the key's type when it has another) written into `slot`, which
// is zero-filled: a null, empty or unconvertible value leaves it zero.
void WriteKey(const SortKey& key, VARIANT& value, std::byte* slot) {
  // The slot's zeros then stand for the missing value, so a null number sorts together with 0,
  // between -1 and 1, and a null text sorts as an empty one.
  if (key.size == 0 || value.vt == VT_EMPTY || value.vt == VT_NULL) return;
  // The conversion overwrites the caller's value, so each key needs a VARIANT of its own. A failed
  // conversion is not an error; the row sorts as if the value were null.
  if (value.vt != key.varType && FAILED(VariantChangeType(&value, &value, 0, key.varType))) return;
  switch (key.varType) {
    case VT_I2:
    case VT_BOOL:
      std::memcpy(slot, &value.iVal, 2);
      break;
    case VT_I4:
      std::memcpy(slot, &value.lVal, 4);
      break;
    case VT_R4:
      std::memcpy(slot, &value.fltVal, 4);
      break;
    case VT_R8:
    case VT_DATE:
      std::memcpy(slot, &value.dblVal, 8);
      break;
    case VT_CY:
      std::memcpy(slot, &value.cyVal.int64, 8);
      break;
    case VT_UI1:
      std::memcpy(slot, &value.bVal, 1);
      break;
    case VT_BSTR: {
      // Longer text is cut to the compared characters; shorter text leaves zeros behind it, which
      // end the comparison.
      const size_t units = std::min<size_t>(SysStringLen(value.bstrVal), size_t(key.length));
      if (units > 0) std::memcpy(slot, value.bstrVal, units * sizeof(OLECHAR));
      break;
    }
    default:
      break;
  }
}

// The key in `slot` as a new VARIANT of the key's type (text: exactly the comparison length), for a
// caller's comparer. The caller clears it.
VARIANT KeyValue(const SortKey& key, const std::byte* slot) {
  VARIANT value;
  VariantInit(&value);
  value.vt = key.varType;
  // A text shorter than the key reaches the comparer with trailing null characters counted in its
  // length. Other types fill at most 8 bytes, which fit the VARIANT's value union, whose members
  // share one address.
  if (key.varType == VT_BSTR)
    value.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(slot), UINT(key.length));
  else
    std::memcpy(&value.llVal, slot, size_t(key.size));
  return value;
}

// Comparing instead of subtracting keeps the result right for values far apart, whose difference
// would overflow.
int Order(auto a, auto b) { return (a > b) - (a < b); }
// Numbers in ascending order, NaN after every number (so that the order stays total).
template <class F>
int OrderFloating(F a, F b) {
  const bool aNan = std::isnan(a), bNan = std::isnan(b);
  // Without this a NaN would compare equal to every number while the numbers differ among
  // themselves, which breaks the ordering std::stable_sort requires. A descending key turns the
  // sign, so NaN then comes first.
  if (aNan || bNan) return int(aNan) - int(bNan);
  return Order(a, b);
}

// The built-in comparison of one key's slots: <0, 0 or >0.
int CompareSlots(const SortKey& key, const std::byte* a, const std::byte* b) {
  switch (key.varType) {
    case VT_I2:
    // VARIANT_TRUE is -1, so in ascending order true comes before false.
    case VT_BOOL:
      return Order(Load<int16_t>(a), Load<int16_t>(b));
    case VT_I4:
      return Order(Load<int32_t>(a), Load<int32_t>(b));
    // Currency is an integer scaled by 10,000, so comparing the raw integers orders the amounts
    // exactly.
    case VT_CY:
      return Order(Load<int64_t>(a), Load<int64_t>(b));
    case VT_UI1:
      return Order(Load<uint8_t>(a), Load<uint8_t>(b));
    case VT_R4:
      return OrderFloating(Load<float>(a), Load<float>(b));
    case VT_R8:
    case VT_DATE:
      return OrderFloating(Load<double>(a), Load<double>(b));
    case VT_BSTR: {
      const auto* textA = reinterpret_cast<const char16_t*>(a);
      const auto* textB = reinterpret_cast<const char16_t*>(b);
      // Both functions stop at a null character or after the key's length, so a completely filled
      // slot needs no terminator. The case-sensitive order goes by character code, the other by
      // the current locale's collation.
      return key.caseSensitive ? wcsncmp(textA, textB, size_t(key.length))
                               : _wcsnicoll(textA, textB, size_t(key.length));
    }
    default:
      return 0;
  }
}

// The order of two records: key by key, the caller's comparer first when there is one; a
// descending key turns the sign.
class RecordOrder {
 public:
  // The layout is held by reference and the comparer without a reference count, so both must
  // outlive the sort.
  RecordOrder(const SortRecordLayout& layout, IRowValueComparer* comparer) noexcept
      : layout_(layout), comparer_(comparer) {}

  bool operator()(const std::byte* a, const std::byte* b) const { return Compare(a, b) < 0; }

  int Compare(const std::byte* a, const std::byte* b) const {
    for (size_t position = 0; position < layout_.keys.size(); ++position) {
      const SortKey& key = layout_.keys[position];
      // The value 2 means undecided: it comes from having no comparer, from a comparer that fails
      // or from one that answers 2, and it hands the key to the built-in comparison.
      LONG result = comparer_ ? CallerOrder(key, LONG(position), a + key.offset, b + key.offset) : 2;
      if (result == 2) result = CompareSlots(key, a + key.offset, b + key.offset);
      // Any nonzero result is reduced to -1 or 1. A result of -5 gives -1 on an ascending key and
      // 1 on a descending one.
      if (result != 0) return (result < 0) == key.ascending ? -1 : 1;
    }
    return 0;
  }

 private:
  LONG CallerOrder(const SortKey& key, LONG position, const std::byte* a, const std::byte* b) const {
    VARIANT first = KeyValue(key, a);
    VARIANT second = KeyValue(key, b);
    LONG result = 2;
    // The result is set again because a failing comparer may already have written to it.
    if (FAILED(comparer_->Compare(first, second, key.fieldIndex, position, &result))) result = 2;
    VariantClear(&first);
    VariantClear(&second);
    return result;
  }

  const SortRecordLayout& layout_;
  IRowValueComparer* comparer_;  // the sorter's, held by it for the sort's length
};

// The records of one sort, in chunks of whole memory pages (at least 50 pages and 500 records), so
// that growth never copies a record; and the records' addresses, which the sort orders.
class SortRecords {
 public:
  // Rounds the chunk up to whole pages, then counts the records that fit. With 4096-byte pages and
  // 1000-byte records, 500,000 bytes are wanted, 123 pages or 503,808 bytes are taken, and 503
  // records fit. The record size must not be zero; the object-ID key guarantees that.
  explicit SortRecords(LONG recordSize) : recordSize_(size_t(recordSize)) {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const size_t page = std::max<size_t>(system.dwPageSize, 1);
    const size_t wanted = std::max(50 * page, 500 * recordSize_);
    chunkRecords_ = (wanted + page - 1) / page * page / recordSize_;
  }

  // A new zero-filled record at the end. Throws std::bad_alloc.
  std::byte* Append() {
    // The count is a multiple of chunkRecords_ when there is no chunk yet or the last one is full.
    // Growing chunks_ moves the owning pointers but not the memory, so addresses already in
    // records_ stay valid.
    if (records_.size() % chunkRecords_ == 0)
      chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(chunkRecords_ * recordSize_));
    std::byte* record = chunks_.back().get() + records_.size() % chunkRecords_ * recordSize_;
    // Chunks are allocated uninitialized, and WriteKey relies on zeros for missing values and for
    // the rest of short texts.
    std::memset(record, 0, recordSize_);
    records_.push_back(record);
    return record;
  }

  // Orders the records. The ID key makes records of different rows differ, so the order is unique.
  void Sort(const RecordOrder& order) { std::stable_sort(records_.begin(), records_.end(), order); }
  const std::vector<const std::byte*>& Records() const noexcept { return records_; }

 private:
  size_t recordSize_;
  size_t chunkRecords_ = 1;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::vector<const std::byte*> records_;
};

// Sets a tracker's step-progress range to the table's row count / 100 for the reading of the rows,
// and puts the previous range back afterwards.
class ProgressRange {
 public:
  ProgressRange(ICancelTracker* tracker, IRowTable* table) noexcept {
    InterfacePtr<IUnknown> progress;
    if (!tracker || FAILED(tracker->Progress(progress.Reset())) || FAILED(progress_.QueryFrom(progress))) return;
    // A range that cannot be read could not be put back, so the progress is dropped and left
    // untouched.
    if (FAILED(progress_->Range(&savedMinimum_, &savedMaximum_))) {
      progress_ = nullptr;
      return;
    }
    LONG rows = 0;
    if (FAILED(table->RowCount(nullptr, &rows))) rows = 0;
    // A table of 25,000 rows gives the range 0 to 250. The count is the whole table's, even when
    // the rows come from a selection or a cursor.
    progress_->SetRange(0, rows / 100);
  }
  ~ProgressRange() {
    if (progress_) progress_->SetRange(savedMinimum_, savedMaximum_);
  }
  ProgressRange(const ProgressRange&) = delete;
  ProgressRange& operator=(const ProgressRange&) = delete;

 private:
  InterfacePtr<IStepProgress> progress_;
  LONG savedMinimum_ = 0;
  LONG savedMaximum_ = 0;
};

// Reads every row of `rows` into a record. S_OK; E_ABORT when the tracker stops it; the failure of
// the cursor or of reading a value.
HRESULT ReadRecords(IRowCursor* rows, const SortRecordLayout& layout, ICancelTracker* tracker, SortRecords* records) {
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  // The loop ends on S_FALSE, the normal end of the rows, or on a failure; the return below turns
  // the former into S_OK.
  while ((hr = rows->NextRow(row.Reset())) == S_OK) {
    if (!row) return SortFailure(u"the cursor gave no row");
    std::byte* record = records->Append();
    for (const SortKey& key : layout.keys) {
      // A fresh Variant for each key, since WriteKey may convert it in place.
      Variant value;
      hr = row->GetValue(key.fieldIndex, &value);
      if (FAILED(hr)) return hr;
      WriteKey(key, value, record + key.offset);
    }
    // The tracker is asked after every row, and any answer other than S_OK stops the reading.
    if (tracker && tracker->Continue() != S_OK) return E_ABORT;
  }
  return FAILED(hr) ? hr : S_OK;
}

// The entry's setting in `hash`, or `otherwise`.
template <class V>
V Setting(const StringHash<V>& hash, const String& name, V otherwise) {
  const V* found = hash.Find(name.c_str());
  return found ? *found : otherwise;
}

// The name of `table`'s object-ID field; E_FAIL (reported) when it has none.
HRESULT ObjectIdFieldName(IRowTable* table, String* name) {
  VARIANT_BOOL hasOid = VARIANT_FALSE;
  BString oidName;
  if (FAILED(table->HasOID(&hasOid)) || !hasOid || FAILED(table->OIDFieldName(&oidName)) || oidName.Length() == 0)
    return SortFailure(u"the table has no object-ID field");
  *name = TextOf(oidName);
  return S_OK;
}

}  // namespace

ComObjectBase* CreateTableSort(IUnknown* outer) { return NewComObject<TableSort>(outer); }

// Clearing first means that a table without an object-ID field is refused and leaves no table set,
// rather than the previous one.
HRESULT TableSort::AdoptTable(IRowTable* table) {
  table_ = nullptr;
  if (!table) return S_OK;
  String name;
  const HRESULT hr = ObjectIdFieldName(table, &name);
  if (SUCCEEDED(hr)) table_.Assign(table);
  return hr;
}

HRESULT TableSort::SetTable(IRowTable* table) {
  return GuardOutOfMemory(IID_IRowSorter, [&] {
    // A table replaces the selection as the source. Null falls back to the selection's table when
    // there is a selection, and otherwise leaves no table set.
    if (table) {
      selection_ = nullptr;
      return AdoptTable(table);
    }
    InterfacePtr<IRowTable> target;
    if (selection_) selection_->Table(target.Reset());
    return AdoptTable(target.Get());
  });
}

HRESULT TableSort::SetSelectionSet(IObjectIdSelection* selection) {
  selection_.Assign(selection);
  if (!selection) return S_OK;
  return GuardOutOfMemory(IID_IRowSorter, [&] {
    // Selection and cursor exclude each other: SetCursor clears the selection in turn, so OpenRows
    // finds at most one of them.
    cursor_ = nullptr;
    table_ = nullptr;
    InterfacePtr<IRowTable> target;
    HRESULT hr = selection->Table(target.Reset());
    if (FAILED(hr) || !target) hr = SortFailure(u"the selection set has no table");
    if (SUCCEEDED(hr)) hr = AdoptTable(target.Get());
    // After a failure neither selection, cursor nor table is left set.
    if (FAILED(hr)) selection_ = nullptr;
    return hr;
  });
}

HRESULT TableSort::SetCursor(IRowCursor* cursor) {
  cursor_.Assign(cursor);
  // The table is kept, because Sort takes the object-ID field name from it and the row cursor
  // fetches rows from it; a cursor alone is not enough to sort.
  if (cursor) selection_ = nullptr;
  return S_OK;
}

HRESULT TableSort::SetQueryFilter(IRowFilter* filter) {
  filter_.Assign(filter);
  return S_OK;
}

// No filter is a valid answer here: null with S_OK, whereas GetTable and GetSelectionSet report a
// failure for null. The caller receives a reference of its own.
HRESULT TableSort::GetQueryFilter(IRowFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = InterfacePtr<IRowFilter>(filter_).Detach();
  return S_OK;
}

HRESULT TableSort::SetSortFields(BSTR fields) {
  return GuardOutOfMemory(IID_IRowSorter, [&] {
    // The text is only stored; an entry that is not a field is found out by Sort.
    sortFields_ = TextOf(fields);
    return S_OK;
  });
}

HRESULT TableSort::SetAscending(BSTR field, VARIANT_BOOL ascending) {
  return GuardOutOfMemory(IID_IRowSorter, [&] {
    ascendingByField_.Set(TextOf(field).c_str(), IsTrue(ascending));
    return S_OK;
  });
}

HRESULT TableSort::SetSortCharacters(BSTR field, LONG characters) {
  return GuardOutOfMemory(IID_IRowSorter, [&] {
    // A number that is zero, negative or not below the field's length leaves the whole field
    // compared.
    sortCharactersByField_.Set(TextOf(field).c_str(), characters);
    return S_OK;
  });
}

HRESULT TableSort::SetCaseSensitive(BSTR field, VARIANT_BOOL caseSensitive) {
  return GuardOutOfMemory(IID_IRowSorter, [&] {
    caseSensitiveByField_.Set(TextOf(field).c_str(), IsTrue(caseSensitive));
    return S_OK;
  });
}

HRESULT TableSort::SetComparer(IRowValueComparer* comparer) {
  comparer_.Assign(comparer);
  return S_OK;
}

// The enumerator takes the count now but reads the IDs from the sorter later, so a new Sort
// changes what an existing enumerator returns.
HRESULT TableSort::GetSortedIds(IObjectIdEnumerator** ids) {
  if (!ids) return E_POINTER;
  *ids = NewComObject<SortedIdEnumerator>(static_cast<IRowSorter*>(this), SortedCount());
  return *ids ? S_OK : SortFailure(u"the ID enumerator cannot be made");
}

HRESULT TableSort::GetSortedRows(IRowCursor** rows) {
  if (!rows) return E_POINTER;
  *rows = nullptr;
  // The row cursor needs the table to fetch the rows again, even when the sort read them from a
  // caller's cursor.
  if (!table_) return SortFailure(u"no table is set");
  *rows = NewComObject<SortedRowCursor>(static_cast<IRowSorter*>(this), SortedCount(), table_.Get());
  return *rows ? S_OK : SortFailure(u"the row cursor cannot be made");
}

HRESULT TableSort::Sort(ICancelTracker* tracker) {
  // The old IDs go before anything can fail, so a failed or cancelled sort leaves no IDs rather
  // than outdated ones.
  sortedIds_ = std::vector<LONG>();
  return GuardOutOfMemory(IID_IRowSorter, [&] { return SortRows(tracker); });
}

HRESULT TableSort::SortRows(ICancelTracker* tracker) {
  if (!table_) return SortFailure(u"no table is set");
  String oidName;
  HRESULT hr = ObjectIdFieldName(table_.Get(), &oidName);
  if (FAILED(hr)) return hr;
  SortRecordLayout layout;
  hr = LayOutRecord(oidName, &layout);
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowFilter> filter;
  // A caller's cursor is already open, so no filter can narrow it and none is made.
  if (!cursor_) {
    hr = MakeReadFilter(layout, oidName, filter.Reset());
    if (FAILED(hr)) return hr;
  }
  InterfacePtr<IRowCursor> rows;
  hr = OpenRows(filter.Get(), rows.Reset());
  if (FAILED(hr)) return hr;
  if (!rows) return SortFailure(u"no rows to sort");
  SortRecords records(layout.recordSize);
  {
    // The scope puts the previous progress range back before the ordering starts and on every way
    // out of the reading.
    ProgressRange progress(tracker, table_.Get());
    hr = ReadRecords(rows.Get(), layout, tracker, &records);
  }
  if (hr == E_ABORT) return ReportError(E_ABORT, &IID_IRowSorter, u"the sort was cancelled");
  if (FAILED(hr)) return hr;
  records.Sort(RecordOrder(layout, comparer_.Get()));
  // The list is built aside and moved in at the end, so running out of memory midway leaves
  // sortedIds_ empty.
  std::vector<LONG> ids;
  ids.reserve(records.Records().size());
  for (const std::byte* record : records.Records()) ids.push_back(Load<int32_t>(record + layout.oidOffset));
  sortedIds_ = std::move(ids);
  return S_OK;
}

HRESULT TableSort::LayOutRecord(const String& oidFieldName, SortRecordLayout* layout) const {
  InterfacePtr<IFieldList> fields;
  // Key positions must match the rows that will be read, so they come from the cursor when there
  // is one. Otherwise they are the table's, and rows read through the narrowed filter must keep
  // those positions.
  HRESULT hr = cursor_ ? cursor_->Fields(fields.Reset()) : table_->Fields(fields.Reset());
  if (FAILED(hr) || !fields) return SortFailure(u"the fields of the rows cannot be read");
  auto findField = [&](const String& name, LONG* index) {
    *index = -1;
    return SUCCEEDED(fields->FindField(BString(name), index)) && *index >= 0;
  };
  const DelimitedList entries(sortFields_, u',', TRUE);
  for (LONG i = 0; i < entries.Count(); ++i) {
    const String& entry = entries.Item(i);
    SortKey key;
    if (!findField(entry, &key.fieldIndex))
      return SortFailure(String(u"the sort field is not a field of the rows: ") + entry);
    // Direction is looked up by the entry as written in the sort fields; sort characters and case,
    // further down, go by the field's own name.
    key.ascending = Setting(ascendingByField_, entry, true);
    layout->keys.push_back(key);
    layout->sortFields.push_back(entry);
  }
  LONG oidIndex = -1;
  if (!findField(oidFieldName, &oidIndex)) return SortFailure(u"the object-ID field is not a field of the rows");
  // The object ID breaks ties between equal keys and gives SortRows the ID to return. When the
  // caller names it, it keeps its place in the list and no second key is added.
  if (std::none_of(layout->keys.begin(), layout->keys.end(),
                   [&](const SortKey& k) { return k.fieldIndex == oidIndex; }))
    layout->keys.push_back(SortKey{.fieldIndex = oidIndex});

  int64_t offset = 0;
  // Each slot starts at a multiple of its alignment. A VT_I2, a VT_R8 and the object ID lie at 0,
  // 8 and 16 and end at 20, so the record takes 24 bytes.
  for (SortKey& key : layout->keys) {
    InterfacePtr<IFieldDefinition> field;
    LONG varType = VT_EMPTY;
    BString name;
    if (FAILED(fields->FieldAt(key.fieldIndex, field.Reset())) || !field || FAILED(field->Length(&key.length)) ||
        FAILED(field->VarType(&varType)) || FAILED(field->Type(&key.fieldType)) || FAILED(field->Name(&name)))
      return SortFailure(u"a sort field cannot be read");
    // The object-ID key is always four bytes whatever type the field reports, because SortRows
    // loads it as a 32-bit integer.
    key.varType = key.fieldIndex == oidIndex ? VARTYPE(VT_I4) : VARTYPE(varType);
    if (key.varType == VT_BSTR) {
      const String fieldName = TextOf(name);
      const LONG characters = Setting(sortCharactersByField_, fieldName, LONG(0));
      // The setting can only shorten the key: for a field of 50 characters, 10 gives 10 and 80
      // leaves 50.
      if (characters > 0 && characters < key.length) key.length = characters;
      key.caseSensitive = Setting(caseSensitiveByField_, fieldName, false);
    }
    key.size = SlotSize(key);
    const LONG alignment = SlotAlignment(key);
    offset = (offset + alignment - 1) / alignment * alignment;
    key.offset = LONG(std::min(offset, kMaxRecordSize));
    offset += key.size;
    if (key.fieldIndex == oidIndex) layout->oidOffset = key.offset;
    // Checked after each key, with the object ID counted too. A text key of 32,768 characters
    // fills 65,536 bytes and passes, but the four bytes of the ID after it exceed the limit;
    // 32,766 characters still fit.
    if (offset > kMaxRecordSize) return SortFailure(u"the sort keys are too long: set fewer sort characters");
  }
  // Rounding to 8 keeps 8-byte keys aligned in each record of a chunk, not just in the first.
  layout->recordSize = LONG((offset + 7) / 8 * 8);
  return S_OK;
}

HRESULT TableSort::MakeReadFilter(const SortRecordLayout& layout, const String& oidFieldName,
                                  IRowFilter** filter) const {
  String subFields;
  for (const String& name : layout.sortFields) {
    if (!subFields.IsEmpty()) subFields += u", ";
    subFields += name;
  }
  // The object ID must be among the fields read even if the caller does not sort by it, since it
  // is a key of every record. Sorting by NAME reads NAME, then the ID field.
  if (std::none_of(layout.sortFields.begin(), layout.sortFields.end(),
                   [&](const String& name) { return name.Compare(oidFieldName.View()) == 0; })) {
    if (!subFields.IsEmpty()) subFields += u", ";
    subFields += oidFieldName;
  }
  // The subfields are set on a copy, so the caller's filter keeps its own list, which the row
  // cursor later uses to fetch the rows.
  InterfacePtr<IRowFilter> copy;
  HRESULT hr = CopyQueryFilter(filter_.Get(), copy.Reset());
  if (FAILED(hr)) return SortFailure(u"the query filter cannot be copied");
  hr = copy->SetSubFields(BString(subFields));
  if (FAILED(hr)) return hr;
  *filter = copy.Detach();
  return S_OK;
}

HRESULT TableSort::OpenRows(IRowFilter* filter, IRowCursor** rows) const {
  if (selection_) return selection_->Search(filter, VARIANT_TRUE, rows);
  // Sort reads the caller's cursor to its end and nothing here rewinds it, so another Sort needs a
  // new cursor.
  if (cursor_) {
    *rows = InterfacePtr<IRowCursor>(cursor_).Detach();
    return S_OK;
  }
  return table_->Search(filter, VARIANT_TRUE, rows);
}

HRESULT TableSort::GetIdByIndex(LONG index, LONG* id) {
  if (!id) return E_POINTER;
  // An index out of range gives -1 and a reported failure, so callers can tell it from an ID by
  // the result code.
  if (index < 0 || index >= SortedCount()) {
    *id = -1;
    return SortFailure(u"no sorted ID at that index");
  }
  *id = sortedIds_[size_t(index)];
  return S_OK;
}

HRESULT TableSort::GetTable(IRowTable** table) {
  if (!table) return E_POINTER;
  *table = InterfacePtr<IRowTable>(table_).Detach();
  return *table ? S_OK : SortFailure(u"no table is set");
}

HRESULT TableSort::GetSelectionSet(IObjectIdSelection** selection) {
  if (!selection) return E_POINTER;
  *selection = InterfacePtr<IObjectIdSelection>(selection_).Detach();
  return *selection ? S_OK : SortFailure(u"no selection set is set");
}

// SortedIdEnumerator.

SortedIdEnumerator::SortedIdEnumerator(IRowSorter* sorter, LONG count) noexcept
    : ComObjectOn(nullptr), sorter_(sorter), count_(count) {}

HRESULT SortedIdEnumerator::Next(LONG* id) {
  if (!id) return E_POINTER;
  *id = -1;
  if (position_ >= count_) return S_FALSE;
  // The position advances even when the lookup fails, so a further call moves on to the next ID.
  return sorter_->GetIdByIndex(position_++, id);
}

HRESULT SortedIdEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

// SortedRowCursor.

SortedRowCursor::SortedRowCursor(IRowSorter* sorter, LONG count, IRowTable* table) : sorter_(sorter), count_(count) {
  BindTable(table);
}

HRESULT SortedRowCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  return GuardOutOfMemory(IID_IRowCursor, [&] {
    // Walks the sorted IDs and hands out the row held for each. An ID whose row did not come back,
    // for instance because it was deleted after the sort, is passed over without an error.
    while (handOutPosition_ < count_) {
      if (heldRows_.Count() == 0) {
        const HRESULT hr = Fetch();
        if (FAILED(hr)) return hr;
        // Fetch returns without rows only once it has gone through the remaining IDs, so the
        // cursor is finished; moving the position to the end makes later calls return S_FALSE at
        // once.
        if (heldRows_.Count() == 0) {
          handOutPosition_ = count_;
          break;
        }
      }
      LONG id = -1;
      sorter_->GetIdByIndex(handOutPosition_++, &id);
      if (InterfacePtr<IStoredRow>* held = heldRows_.Find(id)) {
        *row = held->Detach();
        // The reference has passed to the caller, and removing the emptied entry lets the count
        // fall to zero, which triggers the next Fetch.
        heldRows_.Remove(id);
        return S_OK;
      }
    }
    return S_FALSE;
  });
}

HRESULT SortedRowCursor::Fetch() {
  const LONG heldBefore = heldRows_.Count();
  // Batches repeat until enough rows are held: if 100 IDs bring back 30 rows, another batch
  // follows; if they bring back 100, one is enough.
  while (heldRows_.Count() - heldBefore < kFetchTarget && fetchPosition_ < count_) {
    std::vector<LONG> ids;
    for (; fetchPosition_ < count_ && LONG(ids.size()) < kFetchBatch; ++fetchPosition_) {
      LONG id = -1;
      if (SUCCEEDED(sorter_->GetIdByIndex(fetchPosition_, &id))) ids.push_back(id);
    }
    const HRESULT hr = FetchBatch(ids);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT SortedRowCursor::FetchBatch(const std::vector<LONG>& ids) {
  if (ids.empty()) return S_OK;
  InterfacePtr<IRowCursor> rows;
  HRESULT hr = OpenBatch(ids, rows.Reset());
  if (FAILED(hr)) return hr;
  // A missing cursor counts as a batch without rows, and Fetch goes on with the next IDs.
  if (!rows) return S_OK;
  InterfacePtr<IStoredRow> row;
  while ((hr = rows->NextRow(row.Reset())) == S_OK) {
    LONG id = -1;
    // Rows may arrive in any order; storing them by ID lets NextRow restore the sorted one. Rows
    // without a readable ID are dropped.
    if (row && SUCCEEDED(row->OID(&id))) heldRows_.Set(id, std::move(row));
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT SortedRowCursor::OpenBatch(const std::vector<LONG>& ids, IRowCursor** rows) {
  const std::optional<LONG> property = WorkspaceFetchProperty(table_.Get());
  // With a property that is present and not negative the rows are requested directly by an array
  // of IDs; otherwise a query with an ID-list where clause finds them.
  if (property && *property >= 0) {
    Variant array;
    const HRESULT hr = TypedArray(VT_I4, ids.data(), int32_t(ids.size())).ToVariant(&array);
    if (FAILED(hr)) return hr;
    return table_->GetRows(array, VARIANT_FALSE, rows);
  }
  InterfacePtr<IRowFilter> sorterFilter;
  sorter_->GetQueryFilter(sorterFilter.Reset());
  InterfacePtr<IRowFilter> filter;
  HRESULT hr = CopyQueryFilter(sorterFilter.Get(), filter.Reset());
  if (FAILED(hr)) return hr;
  String clause;
  hr = BuildIdListClause(table_.Get(), LONG(ids.size()), ids.data(), VARIANT_FALSE, &clause);
  // The ID list replaces the where clause on the copy alone. The sorter's filter stays as it is
  // for the next batch.
  if (SUCCEEDED(hr)) hr = filter->SetWhereClause(BString(clause));
  if (FAILED(hr)) return hr;
  return table_->Search(filter.Get(), VARIANT_FALSE, rows);
}

// The rows are handed out for reading, so changes through this cursor are refused.
HRESULT SortedRowCursor::UpdateRow(IStoredRow* row) { return ReturnFailure(row); }
HRESULT SortedRowCursor::DeleteRow() { return ReturnFailureNoArguments(); }
