/*
 * Reads a whole system table into memory and answers enumerations and look-ups from those copies.
 * A load binds the column positions, copies each row through the cursor, then lets the derived
 * cache build its hashes, which borrow the row pointers that the row array owns. Rows, positions
 * and hashes are therefore dropped together, and a borrowed pointer is good only until the next
 * load, refresh or destruction. Enumerators take references of their own, so they go on working
 * after that. Names are found in two steps: the caller's spelling is matched to a stored key, and
 * that key then gives the row.
 */
#include "workspace/system_table_row_array.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "com/method_bodies.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"

namespace {

// The value at `position` of `row`; VT_EMPTY when the row cannot give it.
Variant ValueAt(IRowValues* row, LONG position) {
  Variant value;
  // The result is not looked at: SystemTableRowCopy::GetValue leaves VT_EMPTY for a position
  // outside the row, so a column still unbound at -1 reads as empty.
  row->GetValue(position, &value);
  return value;
}

// The text of a value, or null when it is not text.
BSTR TextOrNull(const VARIANT& value) noexcept { return value.vt == VT_BSTR ? value.bstrVal : nullptr; }

// Takes a copy of every row of `rows` with a reference of its own into `copy`.
void CopyWithReferences(const BaseArray<IRowValues*>& rows, BaseArray<IRowValues*>& copy) {
  // The pointers are copied before any reference is added, so if the copying runs out of memory
  // there is no reference to give back.
  copy.Assign(rows.data, rows.count, false);
  for (IRowValues* row : copy) row->AddRef();
}

// Fills `table`, an empty chained hash (chains in ascending hash), with `entries` (key, row) in
// cursor order, giving what setting them one by one gives: one entry per key, holding the later
// row. Setting in cursor order walks each chain to the key's place, which costs the square of the
// table's size over the bucket count; here each distinct key is set in descending order of hash,
// so that it is linked at the head of its chain. Keys that share a hash would then be chained in
// another order than one by one; where that order is walked (`keepTies`) and two distinct keys do
// share a hash, the keys are set one by one in the order they first came.
template <class Key, class Table, class HashOf, class SetOne>
void FillHash(Table& table, const std::vector<std::pair<Key, IRowValues*>>& entries, bool keepTies, HashOf hashOf,
              SetOne setOne) {
  // The key pointer points into `entries`, which must stay unchanged until the last setOne call.
  struct Distinct {
    const Key* key;
    IRowValues* row;
    uint32_t hash;
  };
  std::unordered_map<Key, size_t> index;
  index.reserve(entries.size());
  std::vector<Distinct> distinct;
  distinct.reserve(entries.size());
  for (const auto& [key, row] : entries) {
    // A repeated key keeps its first place but takes the later row: (5, A), (7, B), (5, C) becomes
    // 5 with C, then 7 with B.
    const auto [at, added] = index.try_emplace(key, distinct.size());
    if (added) distinct.push_back({&key, row, hashOf(key)});
    else distinct[at->second].row = row;
  }
  std::vector<size_t> order(distinct.size());
  std::iota(order.begin(), order.end(), size_t(0));
  // Sorts indices, not entries: hashes 3, 9, 5 give the order 1, 2, 0, so each key goes in ahead
  // of those already in its chain.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return distinct[a].hash > distinct[b].hash; });
  // After the sort, equal hashes stand side by side, so comparing neighbours finds every tie.
  const bool ties = std::adjacent_find(order.begin(), order.end(), [&](size_t a, size_t b) {
                      return distinct[a].hash == distinct[b].hash;
                    }) != order.end();
  // Goes back to first-come order for the whole table, not just the tied keys; the result is then
  // right by construction, at the cost of the chain walks.
  if (keepTies && ties) std::iota(order.begin(), order.end(), size_t(0));
  for (const size_t i : order) setOne(table, *distinct[i].key, distinct[i].row);
}

}  // namespace

// SystemTableRowArray

SystemTableRowArray::SystemTableRowArray(BSTR table, std::span<const BSTR> columns)
    : ComObjectOn(nullptr), tableName_(table), columns_(columns), positions_(columns.size(), -1) {}

// A derived class's members are already gone here, so this clears only what the base itself holds;
// the name hash goes with its own class.
SystemTableRowArray::~SystemTableRowArray() { ReleaseRows(); }

HRESULT SystemTableRowArray::Load(IUnknown* workspace) {
  std::shared_ptr<SystemTableWorkspaceLink> link;
  try {
    link = std::make_shared<SystemTableWorkspaceLink>(workspace);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return Load(std::move(link));
}

HRESULT SystemTableRowArray::Load(std::shared_ptr<SystemTableWorkspaceLink> link) {
  // The old rows and field list go before the new link is stored. The link is kept even when the
  // load fails, so that Refresh can try again with it.
  ReleaseRows();
  fields_.Release();
  link_ = std::move(link);
  return LoadRows();
}

// Asks the link anew on each call instead of keeping the interface; callers must test the result
// for null, which is what a missing link or workspace comes to.
InterfacePtr<ISystemTableNaming> SystemTableRowArray::Naming() const {
  return InterfacePtr<ISystemTableNaming>::ConstructQuery(link_ ? link_->Workspace() : nullptr);
}

HRESULT SystemTableRowArray::LoadRows() {
  // The workspace, its table and the provider's rows are held only while the rows are read.
  auto naming = Naming();
  if (!naming) return E_POINTER;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(naming);
  if (!access) return E_POINTER;
  BString qualified;
  HRESULT hr = naming->QualifySystemTableName(tableName_, &qualified);
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowTable> table;
  hr = access->OpenTable(qualified, table.Reset());
  if (FAILED(hr)) return hr;
  if (!table) return E_FAIL;
  InterfacePtr<IFieldList> fields;
  hr = table->Fields(fields.Reset());
  if (FAILED(hr)) return hr;
  LONG fieldCount = 0;
  // When the field list is null the count is not asked for and `hr` still holds the success of
  // Fields, hence the separate E_FAIL.
  if (!fields || FAILED(hr = fields->FieldCount(&fieldCount))) return FAILED(hr) ? hr : E_FAIL;
  fields_ = fields;
  InterfacePtr<IRowCursor> cursor;
  hr = table->Search(nullptr, VARIANT_FALSE, cursor.Reset());
  if (FAILED(hr)) return hr;
  if (!cursor) return E_FAIL;
  // Binding comes before fetching, so a table that lacks a wanted column is refused before any row
  // is copied.
  hr = BindColumns(cursor.Get());
  if (FAILED(hr)) return hr;
  try {
    hr = FetchRows(cursor.Get(), fieldCount);
    // Runs only once all rows are in the array and the columns are bound, because the hash
    // builders read both.
    if (SUCCEEDED(hr)) hr = OnRowsLoaded();
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (char*) {  // a container template found its storage exhausted
    hr = E_OUTOFMEMORY;
  }
  // A cache never answers from part of its table: a failed fetch or hash leaves it empty.
  if (FAILED(hr)) ReleaseRows();
  return hr;
}

HRESULT SystemTableRowArray::FetchRows(IRowCursor* cursor, LONG fieldCount) {
  for (;;) {
    InterfacePtr<IStoredRow> row;
    HRESULT hr = cursor->NextRow(row.Reset());
    if (FAILED(hr)) return hr;
    // The end of the table is any success code other than S_OK, or a null row; both count as a
    // complete fetch.
    if (hr != S_OK || !row) return S_OK;
    InterfacePtr<IRowValues> copy;
    hr = SystemTableRowCopy::Create(row.Get(), fieldCount, fields_.Get(), copy.Reset());
    if (FAILED(hr)) return hr;
    // The array stores the bare pointer, and Detach then passes the copy's reference to it. In
    // this order a failing Insert still leaves `copy` to release the row.
    rows_.Insert(copy.Get());
    copy.Detach();
  }
}

void SystemTableRowArray::ReleaseRows() {
  // The hashes hold the same pointers without references, so they must be cleared along with the
  // rows or they would dangle.
  ReleaseAll(rows_);
  ResetColumns();
}

HRESULT SystemTableRowArray::Refresh() {
  if (!link_) return E_FAIL;
  // The rows are dropped before the workspace is checked: a refresh that fails leaves an empty
  // cache, not the old rows.
  ReleaseRows();
  if (!link_->Workspace()) return E_FAIL;
  return LoadRows();
}

HRESULT SystemTableRowArray::EnumRows(IEnumSystemTableRow** rows) {
  if (!rows) return E_POINTER;
  *rows = nullptr;
  // A negative position means no filter, and the ID of 0 is then not read.
  return EnumRowsWhere(-1, 0, rows);
}

HRESULT SystemTableRowArray::EnumRowsWhere(LONG position, LONG id, IEnumSystemTableRow** rows) {
  if (!rows) return E_POINTER;
  *rows = nullptr;
  if (!fields_) return E_FAIL;
  try {
    // Holds borrowed pointers for the length of this call; the enumerator adds its own references
    // when it copies the array.
    BaseArray<IRowValues*> taken;
    for (IRowValues* row : rows_) {
      if (position < 0) {
        taken.Insert(row);
        continue;
      }
      const Variant key = ValueAt(row, position);
      // Matches by type as well as value: an ID of 7 stored as VT_I2 or VT_R8 is not taken for 7.
      if (key.vt == VT_I4 && key.lVal == id) taken.Insert(row);
    }
    return SystemTableRowEnumerator::Create(taken, fields_.Get(), rows);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (char*) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SystemTableRowArray::BindColumns(IRowCursor* cursor) {
  // positions_[i] belongs to columns_[i], so the readers' position indices depend on the order of
  // the column list given to the constructor.
  for (size_t i = 0; i < columns_.size(); ++i) {
    LONG position = -1;
    cursor->FindField(columns_[i], &position);  // only the position counts
    if (position == -1) return kFieldNotFound;
    positions_[i] = position;
  }
  return S_OK;
}

void SystemTableRowArray::ResetColumns() {
  std::fill(positions_.begin(), positions_.end(), -1);
  idHash_.Clear();
}

// Keys go through IntegerAt, so an ID need not be stored as VT_I4 to be found. With IDs 4, 9, 4
// the hash has two entries, and 4 gives the third row. Memory failures are left to LoadRows to
// catch.
void SystemTableRowArray::BuildIDHash(LONG position) {
  std::vector<std::pair<LONG, IRowValues*>> entries;
  entries.reserve(size_t(rows_.count));
  for (IRowValues* row : rows_) entries.emplace_back(IntegerAt(row, position), row);
  // Look-ups by ID never walk the hash: the order of keys sharing a hash does not matter.
  FillHash(idHash_, entries, false, [](LONG key) { return IntHashKeys<int32_t>::Hash(key); },
           [](IntHash<IRowValues*>& table, LONG key, IRowValues* row) { table.Set(key, row); });
}

// The row is lent without a reference; a caller that keeps it beyond the next load must add one.
IRowValues* SystemTableRowArray::RowOfID(LONG id) const {
  IRowValues* const* row = idHash_.Find(id);
  return row ? *row : nullptr;
}

LONG SystemTableRowArray::IntegerAt(IRowValues* row, LONG position) { return StoredInteger(ValueAt(row, position)); }

void SystemTableRowArray::ReadInteger(IRowValues* row, LONG position, LONG* out) {
  if (out) *out = IntegerAt(row, position);
}

void SystemTableRowArray::ReadIdOrNone(IRowValues* row, LONG position, LONG* out) {
  if (!out) return;
  // No conversion is tried: a NULL, or a number of another type, gives -1, whereas ReadInteger
  // would convert it.
  const Variant value = ValueAt(row, position);
  *out = value.vt == VT_I4 ? value.lVal : -1;
}

void SystemTableRowArray::ReadTextOrNull(IRowValues* row, LONG position, BSTR* out) {
  if (!out) return;
  *out = nullptr;
  ReadTextIfText(row, position, out);
}

// Leaves *out untouched when the value is not text, so the caller must have set it beforehand;
// ReadTextOrNull does so with null.
void SystemTableRowArray::ReadTextIfText(IRowValues* row, LONG position, BSTR* out) {
  if (!out) return;
  // GetValue has already made a copy, so its string can pass to the caller as it is; the variant
  // is then marked empty so that it no longer claims the string.
  Variant value = ValueAt(row, position);
  if (value.vt != VT_BSTR) return;
  *out = std::exchange(value.bstrVal, nullptr);
  value.vt = VT_EMPTY;
}

void SystemTableRowArray::ReadAsStored(IRowValues* row, LONG position, VARIANT* out) {
  if (out) row->GetValue(position, out);
}

// Differs from ReadFlagOne for values other than 0 and 1: a stored 2 or -1 is true here and false
// there.
void SystemTableRowArray::ReadFlagNonZero(IRowValues* row, LONG position, VARIANT_BOOL* out) {
  if (out) *out = IntegerAt(row, position) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
}

void SystemTableRowArray::ReadFlagOne(IRowValues* row, LONG position, VARIANT_BOOL* out) {
  if (out) *out = IntegerAt(row, position) == 1 ? VARIANT_TRUE : VARIANT_FALSE;
}

void SystemTableRowArray::ReadDouble(IRowValues* row, LONG position, double* out) {
  if (out) *out = StoredDouble(ValueAt(row, position));
}

// QualifiedNameRowBase

QualifiedNameRowBase::QualifiedNameRowBase(BSTR table, std::span<const BSTR> columns, BSTR idColumn,
                                           BSTR databaseColumn, BSTR ownerColumn, BSTR nameColumn)
    : SystemTableRowArray(table, columns), nameColumns_{idColumn, databaseColumn, ownerColumn, nameColumn} {}

QualifiedNameRowBase::~QualifiedNameRowBase() = default;

HRESULT QualifiedNameRowBase::BindColumns(IRowCursor* cursor) {
  HRESULT hr = SystemTableRowArray::BindColumns(cursor);
  if (FAILED(hr)) return hr;
  // The order is fixed by the constructor: 0 is the ID, 1 the database, 2 the owner, 3 the name.
  // BuildNameHash relies on it.
  for (size_t i = 0; i < std::size(nameColumns_); ++i) {
    LONG position = -1;
    cursor->FindField(nameColumns_[i], &position);  // only the position counts
    if (position == -1) return kFieldNotFound;
    namePositions_[i] = position;
  }
  return S_OK;
}

void QualifiedNameRowBase::ResetColumns() {
  SystemTableRowArray::ResetColumns();
  nameHash_.Clear();
  std::fill(std::begin(namePositions_), std::end(namePositions_), -1);
}

HRESULT QualifiedNameRowBase::BuildNameHash() {
  // Needs the workspace still reachable; a failure here makes LoadRows drop the rows it has just
  // read.
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(Naming());
  if (!rules) return E_NOINTERFACE;
  std::vector<BString> keys;  // the texts the entries view
  std::vector<std::pair<std::u16string_view, IRowValues*>> entries;
  keys.reserve(size_t(Rows().count));
  entries.reserve(size_t(Rows().count));
  for (IRowValues* row : Rows()) {
    const Variant database = ValueAt(row, namePositions_[1]);
    const Variant owner = ValueAt(row, namePositions_[2]);
    const Variant name = ValueAt(row, namePositions_[3]);
    BString key;
    // A part that is not text is passed as null. Rows whose name cannot be built share the empty
    // key, so only the last of them stays in the hash.
    if (FAILED(rules->BuildQualifiedName(TextOrNull(database), TextOrNull(owner), TextOrNull(name), &key)))
      key = BString();
    keys.push_back(std::move(key));
    const BSTR text = keys.back();
    entries.emplace_back(text ? std::u16string_view(text, keys.back().Length()) : std::u16string_view(u""), row);
  }
  // The stored-name look-ups walk the hash: keys sharing a hash keep the order one by one gives.
  // Each view ends where its NUL-terminated text (a BSTR, or the empty literal) does.
  FillHash(nameHash_, entries, true, [](std::u16string_view key) { return HashProc(key); },
           [](StringHash<IRowValues*>& table, std::u16string_view key, IRowValues* row) {
             table.Set(key.data(), row);
           });
  return S_OK;
}

IRowValues* QualifiedNameRowBase::RowOfStoredName(BSTR stored) const {
  IRowValues* const* row = nameHash_.Find(stored);
  return row ? *row : nullptr;
}

// Turns the caller's spelling into the key's own by walking the hash and comparing without case.
// If several keys differ only in case, the first in the walk wins, which is why BuildNameHash
// keeps the order of ties.
HRESULT QualifiedNameRowBase::ResolveStoredName(BSTR name, BSTR* stored) {
  if (!stored) return E_POINTER;
  *stored = nullptr;
  const auto naming = Naming();
  if (!naming) return E_FAIL;
  BString normalised;
  // A name that cannot be qualified is not an error here: it is sought as empty text and can match
  // only an empty key.
  if (FAILED(naming->QualifyDatasetName(name, &normalised))) normalised = BString();
  const BSTR text = normalised;
  const std::u16string_view wanted = text ? std::u16string_view(text, normalised.Length()) : std::u16string_view();
  for (const auto& entry : nameHash_) {
    if (entry.key.CompareNoCase(wanted) == 0) return HandOutText(entry.key, stored);
  }
  return S_FALSE;
}

HRESULT QualifiedNameRowBase::GetNameByID(LONG id, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (!WasLoaded()) return E_FAIL;
  // Walks the name hash, not the rows, so a row displaced by a later one with the same name is not
  // found.
  for (const auto& entry : nameHash_) {
    if (IntegerAt(entry.value, IdPosition()) == id) return HandOutText(entry.key, name);
  }
  return S_FALSE;
}

// `row` must not be null. The row comes back without a reference, and a name that is not stored
// becomes E_FAIL, so success means there is a row.
HRESULT QualifiedNameRowBase::RowOfName(BSTR name, IRowValues** row) {
  *row = nullptr;
  BString stored;
  const HRESULT hr = ResolveStoredName(name, &stored);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return E_FAIL;
  *row = RowOfStoredName(stored);
  return *row ? S_OK : E_FAIL;
}

const StringHash<IRowValues*>::Node* QualifiedNameRowBase::EntryOfConvertedID(LONG id) const {
  for (const auto& entry : nameHash_) {
    const Variant value = ValueAt(entry.value, IdPosition());
    Variant converted;
    // An ID that cannot be converted is passed over, so a NULL matches no ID, not even 0, while
    // the text "12" matches 12.
    if (value.vt != VT_I4 && FAILED(VariantChangeType(&converted, &value, 0, VT_I4))) continue;
    if ((value.vt == VT_I4 ? value.lVal : converted.lVal) == id) return &entry;
  }
  return nullptr;
}

// SystemTableRowCopy

SystemTableRowCopy::SystemTableRowCopy(IRowValues* row, LONG fieldCount, IFieldList* fields)
    : ComObjectOn(nullptr), fields_(fields) {
  // A negative count is raised to 0 first, since as a size_t it would ask for a huge reservation.
  values_.reserve(size_t(std::max<LONG>(fieldCount, 0)));
  // A value that cannot be read still takes its place as VT_EMPTY, so indices stay equal to field
  // positions.
  for (LONG position = 0; position < fieldCount; ++position) values_.push_back(ValueAt(row, position));
}

HRESULT SystemTableRowCopy::Create(IRowValues* row, LONG fieldCount, IFieldList* fields, IRowValues** out) noexcept {
  *out = NewComObject<SystemTableRowCopy>(row, fieldCount, fields);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT SystemTableRowCopy::GetValue(LONG position, VARIANT* value) {
  if (!value) return E_POINTER;
  // Overwrites without freeing, so the caller must pass a variant that owns nothing. With 5
  // fields, positions 0 to 4 are valid; 5 gives E_FAIL and VT_EMPTY.
  VariantInit(value);
  if (position < 0 || size_t(position) >= values_.size()) return E_FAIL;
  return VariantCopy(value, &values_[size_t(position)]);
}

HRESULT SystemTableRowCopy::PutValue(LONG position, VARIANT value) { return ReturnNotImplemented(position, value); }

HRESULT SystemTableRowCopy::Fields(IFieldList** fields) {
  if (!fields) return E_POINTER;
  *fields = fields_.Get();
  if (!*fields) return E_FAIL;
  (*fields)->AddRef();
  return S_OK;
}

// SystemTableRowEnumerator

SystemTableRowEnumerator::SystemTableRowEnumerator(const BaseArray<IRowValues*>& rows, IFieldList* fields)
    : ComObjectOn(nullptr), fields_(fields) {
  CopyWithReferences(rows, rows_);
}

SystemTableRowEnumerator::~SystemTableRowEnumerator() { ReleaseAll(rows_); }

HRESULT SystemTableRowEnumerator::Create(const BaseArray<IRowValues*>& rows, IFieldList* fields,
                                         IEnumSystemTableRow** out) noexcept {
  *out = NewComObject<SystemTableRowEnumerator>(rows, fields);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Uses the field list without a test; EnumRowsWhere refuses to create an enumerator while the
// cache has none.
HRESULT SystemTableRowEnumerator::FindField(BSTR name, LONG* position) { return fields_->FindField(name, position); }

HRESULT SystemTableRowEnumerator::Next(IRowValues** row) {
  if (!row) return E_POINTER;
  // At the end *row is left as it was, so callers must go by the S_FALSE and not by a null
  // pointer.
  if (position_ >= rows_.count) return S_FALSE;
  *row = rows_[position_++];
  (*row)->AddRef();
  return S_OK;
}

HRESULT SystemTableRowEnumerator::Reset() {
  // Rewinds over the same set of rows; later changes to the cache do not show.
  position_ = 0;
  return S_OK;
}

// RelClassReference

RelClassReference::RelClassReference(BSTR name, LONG originClassId, LONG destClassId)
    : ComObjectOn(nullptr), name_(TextOf(name)), originClassId_(originClassId), destClassId_(destClassId) {}

// The class IDs are copied in and no row is held, so the object does not depend on the cache's
// rows staying loaded.
HRESULT RelClassReference::Create(BSTR name, LONG originClassId, LONG destClassId, IRelClassReference** out) noexcept {
  *out = NewComObject<RelClassReference>(name, originClassId, destClassId);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT RelClassReference::GetName(BSTR* name) { return HandOutText(name_, name); }
HRESULT RelClassReference::GetOriginClassID(LONG* id) { return HandOutValue(originClassId_, id); }
HRESULT RelClassReference::GetDestClassID(LONG* id) { return HandOutValue(destClassId_, id); }
