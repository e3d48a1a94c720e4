// The object cache of ObjectClassBase: levels of row objects by object ID (level 0 the class's own,
// further levels handed out to callers), cleaned by reference probing; and the field look-ups of
// IClassObjectCache.
#include <new>
#include <unordered_set>
#include <utility>

#include "classes/object_class_base.h"
#include "com/out_of_memory_guard.h"
#include "schema/indexed_id_sets.h"
#include "system/text.h"
#include "wendle/bstring.h"

namespace {

// Every level of the class is an IndexedObjectSet it made itself (PushCacheLevel, OpenCacheLevel).
IndexedObjectSet* AsIndexedSet(IObjectSetByClass* level) { return static_cast<IndexedObjectSet*>(level); }

// A new empty level, or null.
InterfacePtr<IObjectSetByClass> NewLevel() {
  InterfacePtr<IObjectSetByClass> level;
  level.Attach(NewComObject<IndexedObjectSet>(nullptr));
  return level;
}

// The column part of a (possibly qualified) column name split by `dialect`, and whether its owner
// part was present. false when the name cannot be split.
bool SplitColumn(ISqlNameRules* dialect, BSTR name, BString& column, bool& ownerPresent) {
  BString database, owner, table;
  if (FAILED(dialect->SplitColumnName(name, &database, &owner, &table, &column))) return false;
  ownerPresent = owner.Length() > 0;
  return true;
}

// The text of a BSTR as a view (empty for null).
std::u16string_view View(const BString& text) {
  const BSTR raw = text;
  return raw ? std::u16string_view(raw, text.Length()) : std::u16string_view();
}

}  // namespace

// The levels.

HRESULT ObjectClassBase::PushCacheLevel() noexcept {
  InterfacePtr<IObjectSetByClass> level = NewLevel();
  InterfacePtr<IObjectSetByClass> beingStored = NewLevel();
  if (!level || !beingStored) return E_OUTOFMEMORY;
  try {
    cacheLevels.Add(level.Get());
  } catch (char*) {
    return E_OUTOFMEMORY;
  }
  level.Detach();  // the array holds its reference
  cacheLevelCount = cacheLevels.count;
  rowsBeingStored = std::move(beingStored);
  return S_OK;
}

void ObjectClassBase::ClearCacheLevels() noexcept {
  const bool releasing = std::exchange(releasingPendingRows, true);  // a row let go may hold the class last
  UnmarkPendingRowsCached(nullptr);
  for (IObjectSetByClass* level : cacheLevels)
    if (level) level->RemoveAll();
  ReleaseAll(cacheLevels);
  if (rowsBeingStored) rowsBeingStored->RemoveAll();
  rowsBeingStored.Release();
  cacheLevelCount = 0;
  releasingPendingRows = releasing;
}

HRESULT ObjectClassBase::DropUnreferencedCachedRows() noexcept {
  if (!cachedMode && !writeCacheOn) return S_FALSE;
  const bool releasing = std::exchange(releasingPendingRows, true);  // a row let go may hold the class last
  HRESULT result = S_OK;
  bool closedLevels = false;
  // Probing may destroy rows that call back into the class; the array is read afresh each step.
  for (int32_t i = 0; i < cacheLevels.count; ++i) {
    IObjectSetByClass* level = cacheLevels[i];
    if (!level) {
      closedLevels = true;
      continue;
    }
    LONG dropped = 0;
    const HRESULT hr = level->PurgeUnreferenced(&dropped);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  if (closedLevels) {
    for (int32_t i = cacheLevels.count - 1; i >= 0; --i)
      if (!cacheLevels[i]) cacheLevels.RemoveAt(1, i);
    cacheLevelCount = cacheLevels.count;
  }
  releasingPendingRows = releasing;
  return result;
}

LONG ObjectClassBase::CachedRowCount() noexcept {
  if (!cachedMode && !writeCacheOn) return 0;
  LONG rows = 0;
  for (IObjectSetByClass* level : cacheLevels) {
    LONG count = 0;
    if (level && SUCCEEDED(level->Count(&count))) rows += count;
  }
  return rows;
}

LONG ObjectClassBase::CachedRowsHeldNowhereElse() noexcept {
  if (CachedRowCount() == 0) return 0;
  const LONG features = spatialCacheHoldings ? spatialCacheHoldings->HeldFeatureCount() : 0;
  BaseArray<IUnknown*> rows;
  for (IObjectSetByClass* level : cacheLevels)
    if (level) AsIndexedSet(level)->CopyObjects(rows);  // a level that cannot be copied counts none
  std::unordered_set<IUnknown*> counted;
  LONG references = 0;
  try {
    for (IUnknown* row : rows) {
      IUnknown* const identity = com_detail::Identity(row);
      if (pendingRowsHoldingClass.count(identity) || (features && spatialCacheHoldings->HoldsFeature(identity)))
        continue;
      if (counted.insert(identity).second) ++references;
    }
  } catch (const std::bad_alloc&) {
    references = 0;  // counted as none: the class is then held by more than its rows
  }
  ReleaseAll(rows);  // the levels still hold them
  return references;
}

bool ObjectClassBase::IsCachedRow(IStoredRow* row) noexcept {
  LONG oid = 0;
  InterfacePtr<IUnknown> cached;
  return SUCCEEDED(row->OID(&oid)) && FindCachedRow(oid, cached.Reset()) == S_OK &&
         com_detail::Identity(cached.Get()) == com_detail::Identity(row);
}

void ObjectClassBase::UnmarkPendingRowsCached(IUnknown* row) noexcept {
  if (pendingRowsCached == 0) return;
  if (!row) {
    for (auto& entry : pendingRowsHoldingClass) entry.second.cached = false;
    pendingRowsCached = 0;
    return;
  }
  const auto entry = pendingRowsHoldingClass.find(row);
  if (entry == pendingRowsHoldingClass.end() || !entry->second.cached) return;
  entry->second.cached = false;
  --pendingRowsCached;
}

// IClassObjectCache

HRESULT ObjectClassBase::OpenCacheLevel(IObjectSetByClass** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!cachedMode && !writeCacheOn) return S_OK;
  InterfacePtr<IObjectSetByClass> level = NewLevel();
  if (!level) return ReportError(E_OUTOFMEMORY, &IID_IClassObjectCache, nullptr);
  const HRESULT hr = GuardOutOfMemory(IID_IClassObjectCache, [&] {
    cacheLevels.Add(level.Get());
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  level->AddRef();  // the array's reference
  cacheLevelCount = cacheLevels.count;
  *out = level.Detach();
  return S_OK;
}

// Level 0 is the class's own and never handed out, so it is not closed here.
HRESULT ObjectClassBase::CloseCacheLevel(IObjectSetByClass* level) {
  if (cacheLevelCount == 0) return S_FALSE;
  int32_t position = 1;
  while (position < cacheLevels.count && (!level || cacheLevels[position] != level)) ++position;
  if (!level || position >= cacheLevels.count) return E_FAIL;
  IObjectSetByClass* levelZero = cacheLevels[0];
  const bool releasing = std::exchange(releasingPendingRows, true);  // a row let go may hold the class last
  const HRESULT hr = levelZero ? AsIndexedSet(levelZero)->TakeOver(*AsIndexedSet(level)) : S_OK;
  // A key in both levels keeps the closed level's row: the marks of the waiting rows are let go
  // rather than checked (they only make OwnRowBound tighter).
  UnmarkPendingRowsCached(nullptr);
  // Emptying may destroy rows that call back into the class: the entry is found again afterwards.
  if (SUCCEEDED(hr)) level->RemoveAll();
  releasingPendingRows = releasing;
  if (FAILED(hr)) return hr;
  for (IObjectSetByClass*& entry : cacheLevels)
    if (entry == level) {
      entry = nullptr;
      level->Release();
      break;
    }
  return S_OK;
}

HRESULT ObjectClassBase::AddCachedRow(LONG oid, IUnknown* row) {
  if (cacheLevels.count == 0 || !cacheLevels[0]) return E_UNEXPECTED;
  InterfacePtr<IUnknown> replaced;
  if (cacheLevels[0]->Find(oid, replaced.Reset()) == S_OK) UnmarkPendingRowsCached(com_detail::Identity(replaced.Get()));
  const HRESULT hr = cacheLevels[0]->Add(oid, row);
  const bool releasing = std::exchange(releasingPendingRows, true);  // the replaced row may hold the class last
  replaced.Release();
  releasingPendingRows = releasing;
  return hr;
}

HRESULT ObjectClassBase::RemoveCachedRow(LONG oid, IUnknown* row) {
  bool held = false;
  for (int32_t i = 0; i < cacheLevels.count; ++i) {
    if (!cacheLevels[i]) continue;
    InterfacePtr<IUnknown> removed;
    if (cacheLevels[i]->Find(oid, removed.Reset()) == S_OK) UnmarkPendingRowsCached(com_detail::Identity(removed.Get()));
    if (cacheLevels[i]->Remove(oid, row) == S_OK) held = true;
    const bool releasing = std::exchange(releasingPendingRows, true);  // the removed row may hold the class last
    removed.Release();
    releasingPendingRows = releasing;
  }
  return held ? S_OK : S_FALSE;
}

HRESULT ObjectClassBase::FindCachedRow(LONG oid, IUnknown** row) { return FindCachedRowElsewhere(nullptr, oid, row); }

HRESULT ObjectClassBase::FindCachedRowElsewhere(IObjectSetByClass* skippedLevel, LONG oid, IUnknown** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  for (IObjectSetByClass* level : cacheLevels)
    if (level && level != skippedLevel && level->Find(oid, row) == S_OK) return S_OK;
  return S_FALSE;
}

HRESULT ObjectClassBase::OidFieldIndex(LONG* index) {
  if (!index) return E_POINTER;
  *index = oidFieldIndex;
  return S_OK;
}

HRESULT ObjectClassBase::SetOidFieldName(BSTR fieldName) {
  if (!schemaLocksBypassed) return E_FAIL;
  LONG index = -1;
  if (FAILED(FindField(fieldName, &index)) || index == -1) return S_FALSE;
  return GuardOutOfMemory(IID_IClassObjectCache, [&] {
    oidFieldName = String(fieldName ? fieldName : u"");
    oidFieldIndex = index;
    return S_OK;
  });
}

HRESULT ObjectClassBase::FindFieldQualified(BSTR fieldName, LONG* index) {
  if (!index) return E_POINTER;
  if (SUCCEEDED(FindField(fieldName, index)) && *index != -1) return S_OK;
  *index = -1;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<ISqlNameRules> dialect;
  if (FAILED(hr = dialect.QueryFrom(workspace))) return hr;
  if (!fields) return E_FAIL;
  return fields->FindFieldByColumnName(dialect.Get(), fieldName, index);
}

HRESULT ObjectClassBase::FindFieldByColumnName(BSTR fieldName, LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<ISqlNameRules> dialect;
  if (FAILED(Workspace(workspace.Reset())) || !workspace || FAILED(dialect.QueryFrom(workspace)) || !fields)
    return S_OK;
  return GuardOutOfMemory(IID_IClassObjectCache, [&] {
    BString column;
    bool ownerGiven = false;
    if (!SplitColumn(dialect.Get(), fieldName, column, ownerGiven)) return S_OK;
    LONG area = -1, length = -1;
    if (FAILED(AreaFieldIndex(&area))) area = -1;
    if (FAILED(LengthFieldIndex(&length))) length = -1;
    LONG count = 0;
    fields->FieldCount(&count);
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IFieldDefinition> field;
      BString name;
      if (FAILED(fields->FieldAt(i, field.Reset())) || !field || FAILED(field->Name(&name))) continue;
      if (!ownerGiven) {
        // A name without an owner part: compared with the column part of each field's name,
        // leaving out the area and length fields.
        BString fieldColumn;
        bool fieldOwner = false;
        if (i == area || i == length || !SplitColumn(dialect.Get(), name, fieldColumn, fieldOwner)) continue;
        name = std::move(fieldColumn);
      }
      if (CompareNoCase(View(column), View(name)) == 0) {
        *index = i;
        break;
      }
    }
    return S_OK;
  });
}
