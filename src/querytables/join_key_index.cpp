/*
 * Joins the rows of a source table to the rows of a related table by key, and answers from memory
 * which related row belongs to a source object ID. keys_ leads from a key text to an entry, ids_
 * from a related object ID to its key, and map_ from a source object ID to an entry. An entry is a
 * position in cache_, or the related object ID itself in the tracked kind. Initialize loads the
 * related keys before it maps the source rows, then connects the event sinks. Later row events and
 * edit session replays keep the maps in step.
 */
#include "querytables/join_key_index.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "com/class_ids.h"
#include "com/events_helper.h"
#include "com/out_of_memory_guard.h"
#include "com/typed_array.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "relationships/key_clauses.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"

namespace {

// Dispatch has no case for kChanged: its default branch takes it.
enum Event { kCreated, kDeleted, kChanged };

// The map grows in blocks of this many entries (8 KiB of 32-bit entries).
constexpr int32_t kMapStep = 2048;
// The row count assumed for a table whose workspace says counting is not worth it.
constexpr LONG kAssumedRowCount = 5000;

// The map size for `count` entries: whole steps, one spare.
int32_t MapEntriesFor(int64_t count) { return int32_t((count + kMapStep - 1) / kMapStep + 1) * kMapStep; }

// Hash buckets for `rowCount` rows: about one per fourteen rows, at least 17.
int32_t BucketsFor(LONG rowCount) { return std::max<int32_t>(17, int32_t(double(rowCount) / 0.7 * 0.05)); }

// True when `text` is a plain decimal number (sign, digits, a fraction, an exponent): the only key
// text written bare into a where clause.
bool IsPlainNumber(std::u16string_view text) {
  // A cursor shared with the lambda, which moves it past a run of digits and tells whether there
  // was at least one. "-12.5e+3" is consumed whole and passes.
  size_t i = 0;
  auto digits = [&] {
    const size_t start = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
    return i > start;
  };
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  if (!digits()) return false;
  // The comma steps over the point before digits are asked for, so "5." fails here, while ".5" has
  // already failed for want of a leading digit.
  if (i < text.size() && text[i] == u'.' && (++i, !digits())) return false;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
    if (!digits()) return false;
  }
  // Characters left over make the text no number: "12abc" stops at position 2 of 5 and is refused.
  return i == text.size();
}

// A key text as it was read: the stored form doubles a text value's apostrophes.
String UndoubledQuotes(const String& key) {
  std::u16string text(key.View());
  // The search resumes behind the apostrophe that was kept, so each pair gives one: O''Brien
  // becomes O'Brien, and four in a row become two.
  for (size_t at = text.find(u"''"); at != std::u16string::npos; at = text.find(u"''", at + 1)) text.erase(at, 1);
  return String(text.c_str(), LONG(text.size()));
}

// True when the workspace of `table` says its row count is not worth asking.
bool RowCountIsAssumed(IRowTable* table) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(table);
  InterfacePtr<IWorkspace> workspace;
  // Each answer of false makes RowCountOf ask the table for its real count, so doubt costs a count
  // and nothing else.
  if (!dataset || FAILED(dataset->Workspace(workspace.Reset())) || !workspace) return false;
  // An inner join is assumed only when it has a key index and a database join definition;
  // otherwise its rows are counted.
  if (auto join = InterfacePtr<IRelQueryTableInfo>::ConstructQuery(table)) {
    LONG inner = 0;
    if (SUCCEEDED(join->GetIsInnerJoin(&inner)) && inner == 1) {
      VARIANT_BOOL hasIndex = VARIANT_FALSE;
      InterfacePtr<IQueryDefinition> definition;
      if (FAILED(join->GetHasKeyIndex(&hasIndex)) || !hasIndex) return false;
      if (FAILED(join->GetDatabaseJoinDefinition(definition.Reset())) || !definition) return false;
    }
  }
  auto properties = InterfacePtr<IWorkspaceProperties>::ConstructQuery(workspace);
  if (!properties) {
    LONG type = 0;
    return SUCCEEDED(workspace->WorkspaceType(&type)) && type != 0;
  }
  InterfacePtr<IWorkspaceProperty> item;
  Variant value;
  if (FAILED(properties->Property(2, 1, item.Reset())) || !item || FAILED(item->Value(&value))) return false;
  // The conversion reports failure by throwing; it is caught here so that a value of an unsuitable
  // type just means the rows are counted.
  try {
    if (value.vt != VT_I2) value.ChangeType(VT_I2);
  } catch (const VariantConversionError&) {
    return false;
  }
  return value.iVal == -1;
}

// The name of field `index` of `table`, or an empty text.
String FieldName(IRowTable* table, LONG index, LONG* type = nullptr) {
  // A field that cannot be reached gives an empty name and leaves *type as the caller set it, so
  // callers test the name first. A type that cannot be read becomes -1.
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFieldDefinition> field;
  BString name;
  if (FAILED(table->Fields(fields.Reset())) || FAILED(fields->FieldAt(index, field.Reset())) || !field ||
      FAILED(field->Name(&name)))
    return String();
  if (type && FAILED(field->Type(type))) *type = -1;
  return String(static_cast<BSTR>(name), LONG(name.Length()));
}

}  // namespace

// The tracked flag settles what an entry is: the related row's object ID when set, a position in
// cache_ when not. Maps filled under one meaning cannot be read under the other.
JoinKeyIndexBase::JoinKeyIndexBase(IUnknown* outer, bool tracked) noexcept : ComObjectOn(outer), tracked_(tracked) {}

// Undoes BeginHints and ConnectNotifications. Each helper is disconnected from the same table or
// workspace it was connected to, so those pointers must still be held at this point.
void JoinKeyIndexBase::FinalRelease() noexcept {
  if (sourceHint_) sourceHint_->End();
  if (relatedHint_) relatedHint_->End();
  DisconnectEventsHelper(relatedEvents_, relatedTable_.Get());
  DisconnectEventsHelper(sourceEvents_, sourceTable_.Get());
  DisconnectEventsHelper(originEvents_, originWorkspace_.Get());
  DisconnectEventsHelper(destinationEvents_, destinationWorkspace_.Get());
}

// ---- Set-up ----

HRESULT JoinKeyIndexBase::Initialize(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward,
                                     IRowFilter* relatedFilter) {
  // One attempt per object: initialised_ is set before the set-up runs, so a call after a failed
  // one is refused too.
  if (initialised_) return E_FAIL;
  if (!relationshipClass) return E_POINTER;
  return GuardOutOfMemory(IID_IJoinKeyIndexSetup, [&]() -> HRESULT {
    relatedFilter_.Assign(relatedFilter);
    // While busy_ is set, RelatedRowAdded does not query the source table for each key it enters.
    // That query needs sourceFilter_, which BuildSourceMap has yet to create, and BuildSourceMap
    // maps all source rows in one pass anyway.
    initialised_ = busy_ = true;
    relationshipClass_.Assign(relationshipClass);
    forward_ = forward;
    HRESULT hr = SetUpSides();
    if (FAILED(hr)) return hr;
    if (!CreateHashTables()) return E_FAIL;
    // The related keys must be in place first, because mapping a source row means looking its key
    // up in keys_.
    hr = LoadRelatedKeys(relatedFilter_.Get());
    if (hr == S_OK) hr = BuildSourceMap();
    if (FAILED(hr)) return hr;
    // Connected last, so that row events do not reach maps that are half built.
    ConnectNotifications();
    busy_ = false;
    return S_OK;
  });
}

// Finds the tables and key fields of both sides. The origin's primary key matches the
// destination's foreign key; forward makes the origin the source, and backward swaps tables and
// key fields together.
HRESULT JoinKeyIndexBase::SetUpSides() {
  InterfacePtr<IObjectClassSchema> origin, destination;
  BString primaryKey, foreignKey;
  relationshipClass_->OpenOriginClass(origin.Reset());
  relationshipClass_->OpenDestClass(destination.Reset());
  // The results of the two open calls are not looked at; a class that did not open shows as a null
  // pointer here.
  if (!origin || !destination || FAILED(relationshipClass_->OriginPrimaryKey(&primaryKey)) ||
      FAILED(relationshipClass_->OriginForeignKey(&foreignKey)))
    return E_FAIL;
  auto originTable = InterfacePtr<IRowTable>::ConstructQuery(origin);
  auto destinationTable = InterfacePtr<IRowTable>::ConstructQuery(destination);
  LONG primaryIndex = -1, foreignIndex = -1;
  if (!originTable || !destinationTable || FAILED(originTable->FindField(primaryKey, &primaryIndex)) ||
      FAILED(destinationTable->FindField(foreignKey, &foreignIndex)) || primaryIndex < 0 || foreignIndex < 0)
    return E_FAIL;
  const bool forward = forward_ != VARIANT_FALSE;
  sourceTable_ = forward ? originTable : destinationTable;
  relatedTable_ = forward ? destinationTable : originTable;
  sourceKeyField_ = forward ? primaryIndex : foreignIndex;
  relatedKeyField_ = forward ? foreignIndex : primaryIndex;
  // map_ is indexed by source object ID. The untracked kind checks for IDs here, before hints
  // begin; the tracked kind is checked in BuildSourceMap, after the row count.
  if (!tracked_ && !SourceHasOids()) return E_FAIL;
  BeginHints();
  auto originDataset = InterfacePtr<IDataset>::ConstructQuery(origin);
  auto destinationDataset = InterfacePtr<IDataset>::ConstructQuery(destination);
  if (originDataset) originDataset->Workspace(originWorkspace_.Reset());
  if (destinationDataset) destinationDataset->Workspace(destinationWorkspace_.Reset());
  LONG type = -1;
  if (!originWorkspace_ || FAILED(originWorkspace_->WorkspaceType(&type)) || type != 0) return E_FAIL;
  return S_OK;
}

// A call that fails counts as having no object IDs.
bool JoinKeyIndexBase::SourceHasOids() const {
  VARIANT_BOOL has = VARIANT_FALSE;
  return SUCCEEDED(sourceTable_->HasOID(&has)) && has != VARIANT_FALSE;
}

// Hints are optional: a table without the interface leaves its pointer empty, and FinalRelease
// ends only those that were obtained.
void JoinKeyIndexBase::BeginHints() {
  if (sourceHint_.QueryFrom(sourceTable_) == S_OK) sourceHint_->Begin(3);
  if (relatedHint_.QueryFrom(relatedTable_) == S_OK) relatedHint_->Begin(3);
}

void JoinKeyIndexBase::ConnectNotifications() {
  // One sink serves both tables; Dispatch tells them apart by the table of the row.
  auto* objectSink = static_cast<IObjectEventsSink*>(this);
  auto* workspaceSink = static_cast<IWorkspaceChangeSink*>(this);
  relatedEvents_ = ConnectedEventsHelper(CLSID_ObjectClassEventsHelper, objectSink, IID_IObjectEventsSink,
                                         relatedTable_.Get());
  sourceEvents_ = ConnectedEventsHelper(CLSID_ObjectClassEventsHelper, objectSink, IID_IObjectEventsSink,
                                        sourceTable_.Get());
  originEvents_ = ConnectedEventsHelper(CLSID_WorkspaceEditEventsHelper, workspaceSink, IID_IWorkspaceChangeSink,
                                        originWorkspace_.Get());
  // When both classes share a workspace it is connected once, otherwise each of its events would
  // be handled twice.
  if (destinationWorkspace_.NotEqualIdentity(originWorkspace_))
    destinationEvents_ = ConnectedEventsHelper(CLSID_WorkspaceEditEventsHelper, workspaceSink,
                                               IID_IWorkspaceChangeSink, destinationWorkspace_.Get());
}

// The count only sizes the hash tables, so an assumed 5000, or 0 after a failure, affects speed
// and not results.
LONG JoinKeyIndexBase::RowCountOf(IRowTable* table, bool mayAssume) {
  if (mayAssume && RowCountIsAssumed(table)) return kAssumedRowCount;
  LONG count = 0;
  return SUCCEEDED(table->RowCount(nullptr, &count)) ? count : 0;
}

// Creates both tables or neither, since the other methods use them as a pair and take a non-null
// keys_ as the sign that they exist.
bool JoinKeyIndexBase::CreateHashTables() {
  keys_.reset();
  ids_.reset();
  try {
    const LONG sourceCount = RowCountOf(sourceTable_.Get(), true);
    const LONG relatedCount = RowCountOf(relatedTable_.Get(), tracked_);
    // For 5000 rows this is 5000 / 0.7 * 0.05, cut to 357 buckets; a small table gets the minimum
    // of 17.
    keys_ = std::make_unique<StringHash<LONG>>(BucketsFor(relatedCount));
    ids_ = std::make_unique<IntHash<String>>(BucketsFor(sourceCount));
    return true;
  } catch (const std::bad_alloc&) {
  } catch (char*) {
  }
  keys_.reset();
  ids_.reset();
  return false;
}

// ---- The object-ID map ----

HRESULT JoinKeyIndexBase::GrowObjectIdMap() {
  LONG count = 0;
  const HRESULT hr = sourceTable_->RowCount(nullptr, &count);
  if (FAILED(hr)) return hr;
  // Leaves room for 100 more rows. With 5000 rows it becomes 5100, which needs 3 steps of 2048 and
  // one spare: 8192 entries. MapSourceRow counts it up for each source row added.
  expectedCount_ = count + 100;
  return GrowTo(MapEntriesFor(expectedCount_));
}

HRESULT JoinKeyIndexBase::GrowTo(int32_t entries) {
  // The map never shrinks, so object IDs already mapped stay in range.
  if (entries <= int32_t(map_.size())) return S_OK;
  try {
    // New slots hold -1 for "no related row"; 0 would not do, being the first position in cache_.
    map_.resize(size_t(entries), -1);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Object IDs can run far beyond the row count, so the map grows to fit the ID: 10000 needs 10001
// entries, 5 steps and one spare, hence 12288. A negative ID is passed over with S_FALSE, which
// callers take as success.
HRESULT JoinKeyIndexBase::SetEntry(LONG sourceOid, LONG entry) {
  if (sourceOid < 0) return S_FALSE;
  if (sourceOid >= int32_t(map_.size())) {
    const HRESULT hr = GrowTo(MapEntriesFor(int64_t(sourceOid) + 1));
    if (FAILED(hr)) return hr;
  }
  map_[size_t(sourceOid)] = entry;
  return S_OK;
}

// Scans the whole map, because many source rows may share one related row and nothing leads back
// from an entry to them.
void JoinKeyIndexBase::UnmapEntry(LONG entry) noexcept { std::replace(map_.begin(), map_.end(), entry, -1); }

// An ID beyond the map reads the same as an unjoined row.
LONG JoinKeyIndexBase::EntryOf(LONG sourceOid) const noexcept {
  return sourceOid >= 0 && sourceOid < int32_t(map_.size()) ? map_[size_t(sourceOid)] : -1;
}

// A null key arrives as a success code other than S_OK and joins nothing, even if its text is
// empty.
LONG JoinKeyIndexBase::EntryForKey(HRESULT keyResult, const String& key) const noexcept {
  if (keyResult != S_OK) return -1;
  const LONG* entry = keys_->Find(key.c_str());
  return entry ? *entry : -1;
}

HRESULT JoinKeyIndexBase::BuildSourceMap() {
  if (!tracked_ && !SourceHasOids()) return E_FAIL;
  HRESULT hr = GrowObjectIdMap();
  if (FAILED(hr)) return hr;
  if (tracked_ && !SourceHasOids()) return E_FAIL;
  // Built once and kept for later passes. It fetches just the object ID and the key, and names the
  // field once when the key is the object ID itself.
  if (!sourceFilter_) {
    BString oidName;
    if (FAILED(hr = sourceTable_->OIDFieldName(&oidName))) return hr;
    const String keyName = FieldName(sourceTable_.Get(), sourceKeyField_);
    const String oid(static_cast<BSTR>(oidName), LONG(oidName.Length()));
    String subFields = oid;
    if (!(keyName == oid)) subFields.Format(u"%s, %s", oid, keyName);
    InterfacePtr<IRowFilter> filter;
    if (FAILED(hr = filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_SERVER_CONTEXTS))) return hr;
    if (FAILED(hr = filter->SetSubFields(BString(subFields.c_str())))) return hr;
    sourceFilter_ = std::move(filter);
  }
  return MapSourceRows();
}

HRESULT JoinKeyIndexBase::MapSourceRows() {
  InterfacePtr<IRowCursor> cursor;
  // A recycling cursor is enough here: each row's ID and key are read before the next row is
  // fetched, and no row is kept.
  HRESULT hr = sourceTable_->Search(sourceFilter_.Get(), VARIANT_TRUE, cursor.Reset());
  if (FAILED(hr)) return hr;
  // Cleared only after the search has succeeded, so a failed search leaves the former mapping
  // standing.
  std::fill(map_.begin(), map_.end(), -1);
  return MapRowsOf(cursor.Get(), nullptr);
}

// With an entry given, each row is mapped to it unread, the query having already chosen rows by
// key; without one, each row's key is read and looked up.
HRESULT JoinKeyIndexBase::MapRowsOf(IRowCursor* cursor, const LONG* entry) {
  InterfacePtr<IStoredRow> row;
  HRESULT hr;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    LONG oid = -1;
    if (FAILED(row->OID(&oid))) continue;
    LONG mapped = -1;
    if (entry) {
      mapped = *entry;
    } else {
      String key;
      const HRESULT keyResult = ReadKey(row.Get(), kSource, &key);
      if (FAILED(keyResult)) return S_FALSE;  // the build stops at a key that cannot be read
      mapped = EntryForKey(keyResult, key);
    }
    if (FAILED(hr = SetEntry(oid, mapped))) return hr;
  }
  // The cursor's end is a success code other than S_OK, reported as S_OK; real failures pass
  // through.
  return SUCCEEDED(hr) ? S_OK : hr;
}

// Gives the source rows holding a key their entry when that key appears after the load. They may
// have been mapped to -1 while no related row had it.
HRESULT JoinKeyIndexBase::MapSourceRowsWithKey(const String& key, LONG entry) {
  LONG type = -1;
  const String field = FieldName(sourceTable_.Get(), sourceKeyField_, &type);
  String literal;
  if (field.IsEmpty()) return S_OK;
  if (type == kFieldTypeString) {
    // The key is stored with apostrophes doubled, so it is turned back first; otherwise the
    // literal would be made from the doubled text and miss the row.
    literal = SqlTextLiteral(UndoubledQuotes(key).View());
  } else if ((type >= kFieldTypeSmallInteger && type <= kFieldTypeDouble) || type == kFieldTypeOID) {
    if (!IsPlainNumber(key.View())) return S_OK;  // no row of a numeric key can hold this text
    literal = key;
  } else {
    return S_OK;  // no literal form is written for keys of other types: the next full rebuild maps them
  }
  // The where clause goes on a duplicate, because MapSourceRows reuses sourceFilter_ for the whole
  // table.
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(sourceFilter_);
  InterfacePtr<IUnknown> copy;
  HRESULT hr = duplicable ? duplicable->Duplicate(copy.Reset()) : E_FAIL;
  auto filter = InterfacePtr<IRowFilter>::ConstructQuery(copy);
  if (FAILED(hr) || !filter) return FAILED(hr) ? hr : E_FAIL;
  const String where = SqlNameQuoter::ForDataset(sourceTable_.Get()).Identifier(field.View()) + u" = " + literal;
  if (FAILED(hr = filter->SetWhereClause(BString(where.c_str())))) return hr;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = sourceTable_->Search(filter.Get(), VARIANT_TRUE, cursor.Reset()))) return hr;
  return MapRowsOf(cursor.Get(), &entry);
}

// ---- The related side ----

HRESULT JoinKeyIndexBase::LoadRelatedKeys(IRowFilter* filter) {
  InterfacePtr<IRowCursor> cursor;
  // Not recycling, since cache_ may keep each row beyond the next fetch.
  HRESULT hr = relatedTable_->Search(filter, VARIANT_FALSE, cursor.Reset());
  if (FAILED(hr)) return hr;
  // Positions in cache_ start again from 0, so keys_ must be emptied with it. map_ still holds the
  // old entries until the source rows are mapped again, which callers do next.
  cache_.clear();
  keys_->Clear();
  ids_->Clear();  // a row gone from the table leaves no ID a later delete could match
  InterfacePtr<IStoredRow> row;
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) RelatedRowAdded(row.Get());
  return SUCCEEDED(hr) ? S_OK : hr;
}

// S_OK means a key was read, another success code a null key. Failures become E_FAIL, except out
// of memory, which callers pass on.
HRESULT JoinKeyIndexBase::ReadKey(IStoredRow* row, Side side, String* key) const {
  const HRESULT hr = KeyMapText(row, side == kSource ? sourceKeyField_ : relatedKeyField_, key);
  return hr == E_OUTOFMEMORY ? hr : (FAILED(hr) ? E_FAIL : hr);
}

LONG JoinKeyIndexBase::Enter(IStoredRow* row, LONG oid, const String& key) {
  LONG entry = oid;
  if (!tracked_) {
    // With three rows cached the new one gets entry 3. Positions must stay fixed afterwards, as
    // keys_ and map_ refer to them.
    entry = LONG(cache_.size());
    cache_.emplace_back(row);
  }
  keys_->Set(key.c_str(), entry);
  // A row without an object ID can still be joined, but has no way in for a later change or
  // delete.
  if (oid != -1) ids_->Set(oid, key);
  return entry;
}

HRESULT JoinKeyIndexBase::RemoveRelated(LONG oid) {
  const String* key = ids_->Find(oid);
  const LONG* entry = key ? keys_->Find(key->c_str()) : nullptr;
  if (!entry) return S_FALSE;
  // Copied by value, because the pointer leads into keys_, whose item is removed below.
  const LONG removed = *entry;
  UnmapEntry(removed);
  // The slot is emptied, not erased: erasing would shift all later positions.
  if (!tracked_ && removed >= 0 && size_t(removed) < cache_.size()) cache_[size_t(removed)] = nullptr;
  // The key text belongs to ids_, so keys_ must be done with it before the ID is removed.
  keys_->Remove(key->c_str());
  ids_->Remove(oid);
  return S_OK;
}

void JoinKeyIndexBase::ReplaceCachedRow(LONG entry, IStoredRow* row) {
  if (!tracked_ && entry >= 0 && size_t(entry) < cache_.size()) cache_[size_t(entry)].Assign(row);
}

// The pointer is borrowed from the cache. Entry -1 and emptied slots both give null.
IStoredRow* JoinKeyIndexBase::CachedRow(LONG entry) const noexcept {
  return entry >= 0 && size_t(entry) < cache_.size() ? cache_[size_t(entry)].Get() : nullptr;
}

// ---- Row operations ----

HRESULT JoinKeyIndexBase::SourceRowAdded(IStoredRow* row) { return MapSourceRow(row, true); }

HRESULT JoinKeyIndexBase::SourceRowChanged(IStoredRow* row) { return MapSourceRow(row, false); }

HRESULT JoinKeyIndexBase::MapSourceRow(IStoredRow* row, bool added) {
  String key;
  const HRESULT keyResult = ReadKey(row, kSource, &key);
  if (FAILED(keyResult)) return keyResult == E_OUTOFMEMORY ? keyResult : S_FALSE;
  // Once the counted rows outgrow the map, the source is counted and mapped afresh, which also
  // resets expectedCount_.
  if (added && ++expectedCount_ > int32_t(map_.size())) {
    const HRESULT hr = BuildSourceMap();
    if (FAILED(hr)) return hr;
  }
  LONG oid = -1;
  row->OID(&oid);
  // SetEntry fails only when memory runs out; a negative ID counts as done.
  return SUCCEEDED(SetEntry(oid, EntryForKey(keyResult, key))) ? S_OK : E_OUTOFMEMORY;
}

// The slot of a deleted source row is left alone until the next full mapping resets it.
HRESULT JoinKeyIndexBase::SourceRowDeleted(IStoredRow*) { return S_OK; }

HRESULT JoinKeyIndexBase::RelatedRowAdded(IStoredRow* row) {
  String key;
  const HRESULT keyResult = ReadKey(row, kRelated, &key);
  if (FAILED(keyResult)) return keyResult == E_OUTOFMEMORY ? keyResult : S_FALSE;
  LONG oid = -1;
  row->OID(&oid);
  // An object ID of -1 as an entry could not be told from "no related row".
  if (tracked_ && oid == -1) return E_FAIL;
  if (keyResult != S_OK) return tracked_ ? S_OK : S_FALSE;  // a null key joins nothing
  if (keys_->Find(key.c_str())) return S_OK;                // the first row with a key keeps it
  const LONG entry = Enter(row, oid, key);
  if (!busy_) MapSourceRowsWithKey(key, entry);
  return S_OK;
}

HRESULT JoinKeyIndexBase::RelatedRowChanged(IStoredRow* row) {
  String key;
  const HRESULT keyResult = ReadKey(row, kRelated, &key);
  if (FAILED(keyResult)) return keyResult == E_OUTOFMEMORY ? keyResult : S_FALSE;
  LONG oid = -1;
  row->OID(&oid);
  if (oid == -1) return tracked_ ? E_FAIL : S_FALSE;
  const String* oldKey = ids_->Find(oid);
  if (!oldKey) return RelatedRowAdded(row);  // a row not entered before may take a free key now
  // With the key unchanged, the mapping holds and only the cached row object is renewed.
  if (keyResult == S_OK && *oldKey == key) {
    if (const LONG* entry = keys_->Find(key.c_str())) ReplaceCachedRow(*entry, row);
    return S_OK;
  }
  const LONG* held = keys_->Find(oldKey->c_str());
  if (!held) return E_FAIL;
  const LONG entry = *held;
  if (keyResult != S_OK || keys_->Find(key.c_str())) return RemoveRelated(oid);  // a null key, or one taken
  // The entry moves to the new key. If row 7 goes from "A" to "B" with entry 2, slots holding 2
  // become -1, "B" leads to 2, and source rows with "B" are set to 2. oldKey points into ids_, so
  // it is used before the Set on ids_ replaces it.
  keys_->Remove(oldKey->c_str());
  UnmapEntry(entry);
  ReplaceCachedRow(entry, row);
  ids_->Set(oid, key);
  keys_->Set(key.c_str(), entry);
  MapSourceRowsWithKey(key, entry);
  return S_OK;
}

HRESULT JoinKeyIndexBase::RelatedRowDeleted(IStoredRow* row) {
  String key;
  // The key must still be readable from the row. If rows 4 and 9 both have "A" and 4 was entered
  // first, deleting 9 changes nothing, because ids_ has no key for it.
  if (ReadKey(row, kRelated, &key) != S_OK || !keys_->Find(key.c_str())) return S_FALSE;
  LONG oid = -1;
  row->OID(&oid);
  const String* entered = ids_->Find(oid);
  if (!entered || *entered != key) return S_FALSE;  // not the row that holds the key
  return RemoveRelated(oid);
}

// ---- Edit sessions ----

HRESULT JoinKeyIndexBase::ReplayDeletedRows(IEditSessionState* state) { return ReplayRows(state, true); }

HRESULT JoinKeyIndexBase::ReplayChangedRows(IEditSessionState* state) { return ReplayRows(state, false); }

HRESULT JoinKeyIndexBase::ReplayRows(IEditSessionState* state, bool deleted) {
  LONG count = 0;
  HRESULT hr = deleted ? state->RemovedIdCount(&count) : state->ChangedIdCount(&count);
  if (FAILED(hr)) return hr;
  if (count <= 0) return S_FALSE;
  std::vector<LONG> ids(size_t(count), -1);
  if (FAILED(hr = deleted ? state->RemovedIds(count, ids.data()) : state->ChangedIds(count, ids.data())))
    return hr;
  auto table = InterfacePtr<IRowTable>::ConstructQuery(state);
  if (!table) return E_NOINTERFACE;
  // The state object is also the table, so its identity tells which side is replayed.
  const bool related = relatedTable_.EqualIdentity(table);
  if (deleted) {
    // Rows an undo left deleted can no longer be read: the related ones leave through their IDs.
    if (related)
      for (LONG id : ids)
        if (RemoveRelated(id) == S_OK) relatedChanged_ = true;
    return S_OK;
  }
  Variant array;
  if (FAILED(hr = TypedArray(VT_I4, ids.data(), count).ToVariant(&array))) return hr;
  InterfacePtr<IRowCursor> cursor;
  // Only the untracked kind keeps related rows in cache_, so only there must each fetched row be
  // an object of its own.
  const VARIANT_BOOL recycling = related && !tracked_ ? VARIANT_FALSE : VARIANT_TRUE;
  if (FAILED(hr = table->GetRows(array, recycling, cursor.Reset()))) return hr;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) {
    // Goes through the event sink, so a replayed row is handled and marked just as a live change
    // is.
    if (auto object = InterfacePtr<IObjectRow>::ConstructQuery(row)) OnObjectChanged(object.Get());
  }
  return S_OK;
}

HRESULT JoinKeyIndexBase::ReplayEditSession() {
  auto sourceState = InterfacePtr<IEditSessionState>::ConstructQuery(sourceTable_);
  auto relatedState = InterfacePtr<IEditSessionState>::ConstructQuery(relatedTable_);
  VARIANT_BOOL sourceActive = VARIANT_FALSE, relatedActive = VARIANT_FALSE;
  // Replay needs an active state on both tables; failing that, the marked sides are read again in
  // full.
  if (!sourceState || !relatedState || FAILED(sourceState->IsActive(&sourceActive)) ||
      FAILED(relatedState->IsActive(&relatedActive)) || !sourceActive || !relatedActive)
    return RefreshMarkedSides();
  // Results are ignored, so one failed replay does not hold up the rest. Related deletions come
  // before related changes, because they free keys that a changed row may then take.
  ReplayDeletedRows(sourceState.Get());
  ReplayChangedRows(sourceState.Get());
  ReplayDeletedRows(relatedState.Get());
  ReplayChangedRows(relatedState.Get());
  return S_OK;
}

HRESULT JoinKeyIndexBase::RefreshMarkedSides() {
  // The related side goes first: reloading renumbers the cache positions, so the source must be
  // mapped again even if only the related side is marked. The marks themselves are left set.
  if (relatedChanged_) {
    busy_ = true;
    LoadRelatedKeys(relatedFilter_.Get());
    busy_ = false;
  }
  if (sourceChanged_ || relatedChanged_) MapSourceRows();
  return S_OK;
}

// ---- Sinks ----

HRESULT JoinKeyIndexBase::Dispatch(IObjectRow* object, int event) {
  // Without hash tables there is nothing to keep in step.
  if (!keys_) return S_OK;
  auto row = InterfacePtr<IStoredRow>::ConstructQuery(object);
  if (!row) return S_OK;
  return GuardOutOfMemory(IID_IObjectEventsSink, [&]() -> HRESULT {
    InterfacePtr<IRowTable> table;
    row->Table(table.Reset());
    // A table that is not the source is treated as related; if both sides were the same table, its
    // rows would count as source.
    const bool source = sourceTable_.EqualIdentity(table);
    HRESULT hr;
    switch (event) {
      case kCreated:
        hr = source ? SourceRowAdded(row.Get()) : RelatedRowAdded(row.Get());
        break;
      case kDeleted:
        hr = source ? SourceRowDeleted(row.Get()) : RelatedRowDeleted(row.Get());
        break;
      default:
        hr = source ? SourceRowChanged(row.Get()) : RelatedRowChanged(row.Get());
        break;
    }
    // S_FALSE also marks the side, so a refresh may follow an event that altered nothing. A
    // deleted source row does not mark, as it changes no other row's mapping.
    if (SUCCEEDED(hr) && !(source && event == kDeleted)) (source ? sourceChanged_ : relatedChanged_) = true;
    return hr;
  });
}

HRESULT JoinKeyIndexBase::OnObjectCreated(IObjectRow* object) { return Dispatch(object, kCreated); }
HRESULT JoinKeyIndexBase::OnObjectDeleted(IObjectRow* object) { return Dispatch(object, kDeleted); }
HRESULT JoinKeyIndexBase::OnObjectChanged(IObjectRow* object) { return Dispatch(object, kChanged); }

HRESULT JoinKeyIndexBase::WorkspaceChange1(LONG) {
  // Marks gather from here until the next call, and tell RefreshMarkedSides what to read again.
  sourceChanged_ = relatedChanged_ = false;
  return S_OK;
}
HRESULT JoinKeyIndexBase::WorkspaceChange2(LONG) {
  // The refresh result is dropped; WorkspaceChange6 returns its own.
  if (initialised_ && keys_) GuardOutOfMemory(IID_IWorkspaceChangeSink, [&] { return RefreshMarkedSides(); });
  return S_OK;
}
HRESULT JoinKeyIndexBase::WorkspaceChange3() { return S_OK; }
HRESULT JoinKeyIndexBase::WorkspaceChange4() { return S_OK; }
HRESULT JoinKeyIndexBase::WorkspaceChange5() { return S_OK; }
HRESULT JoinKeyIndexBase::WorkspaceChange6() {
  if (!initialised_ || !keys_) return S_OK;
  return GuardOutOfMemory(IID_IWorkspaceChangeSink, [&] { return ReplayEditSession(); });
}
HRESULT JoinKeyIndexBase::WorkspaceChange7() { return WorkspaceChange6(); }

// ---- The two kinds ----

HRESULT JoinKeyIndex::Create(IJoinKeyIndexSetup** index) {
  if (!index) return E_POINTER;
  *index = NewComObject<JoinKeyIndex>(nullptr);
  return *index ? S_OK : E_OUTOFMEMORY;
}

// Gives the cached row with a reference the caller must release. S_FALSE with a null row means the
// source row has no match; a negative ID is an error.
HRESULT JoinKeyIndex::RelatedRow(LONG sourceOid, IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (sourceOid < 0) return E_FAIL;
  IStoredRow* cached = CachedRow(EntryOf(sourceOid));
  if (!cached) return S_FALSE;
  (*row = cached)->AddRef();
  return S_OK;
}

HRESULT TrackedJoinKeyIndex::Create(IJoinKeyIndexSetup** index) {
  if (!index) return E_POINTER;
  *index = NewComObject<TrackedJoinKeyIndex>(nullptr);
  return *index ? S_OK : E_OUTOFMEMORY;
}

// Here a missing match is S_OK with -1, unlike JoinKeyIndex::RelatedRow, so callers must test the
// value. A negative source ID leaves *relatedOid untouched.
HRESULT TrackedJoinKeyIndex::RelatedObjectID(LONG sourceOid, LONG* relatedOid) {
  if (!relatedOid) return E_POINTER;
  if (sourceOid < 0) return E_FAIL;
  *relatedOid = EntryOf(sourceOid);
  return S_OK;
}
