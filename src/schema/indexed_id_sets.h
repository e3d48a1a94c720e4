// The indexed ID sets: three small classes that map 32-bit integer keys to values through an IntHash
// of 17 buckets, created through the object map or, for IndexedObjectSet, directly by the
// object-class code that keeps its row caches in them.
//   IndexedFIDSets    object-class ID -> ID set (IIdSetsByClass, IEnumIdSetsByClass); holds the sets
//   IndexedIDMapping  ID -> ID (IIdMapping, IEnumIdMapping)
//   IndexedObjectSet  object ID -> object (IObjectSetByClass); holds the objects and can drop those
//                     that nobody else references
// Each owns its entries and one reference to every interface value; a value replaced by Add, or
// removed, is released after its entry has left the table. Enumeration walks bucket by bucket (not
// in key order), starts finished until Reset, and stays valid when the entry it would return next
// is removed. Apartment-bound; PurgeUnreferenced, TakeOver and CopyObjects use the set's own
// enumeration position, so they must not run while a client enumerates the same set.
#pragma once

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "com/string_hash.h"
#include "interfaces/idsets.h"

// The table and enumeration position shared by the three classes. V is LONG or an InterfacePtr.
// Operations that add entries throw the IntHash exhaustion exception (char*).
template <class V>
class IndexedTable {
 public:
  using Table = IntHash<V>;
  using Node = typename Table::Node;

  IndexedTable() = default;
  IndexedTable(const IndexedTable&) = delete;
  IndexedTable& operator=(const IndexedTable&) = delete;
  ~IndexedTable() { RemoveAll(); }

  // S_OK for a new key; E_FAIL when the key was present and its value was replaced.
  HRESULT Add(LONG key, V value) { return table_.Set(key, std::move(value)) ? E_FAIL : S_OK; }
  // S_OK when the key's entry was removed (its value released afterwards); S_FALSE when absent.
  HRESULT Remove(LONG key) {
    V* slot = table_.Find(key);
    if (!slot) return S_FALSE;
    if (position_ != table_.end() && position_->key == key) ++position_;  // step off it first
    [[maybe_unused]] V released = std::move(*slot);  // released once the entry is gone
    table_.Remove(key);
    return S_OK;
  }
  // The key's value, or null when absent. Valid until the entry is removed.
  V* Find(LONG key) { return table_.Find(key); }
  LONG Count() const { return table_.Count(); }
  // Removes every entry, each released after it left the table; the enumeration is finished.
  void RemoveAll() {
    position_ = table_.end();
    while (table_.Count() > 0) {
      const LONG key = table_.begin()->key;
      [[maybe_unused]] V released = std::move(table_.begin()->value);
      table_.Remove(key);
    }
  }

  // The next Next answers the first entry.
  void Reset() { position_ = table_.begin(); }
  // The entry at the position, which moves on; null when finished.
  Node* Next() {
    if (position_ == table_.end()) return nullptr;
    Node* entry = &*position_;
    ++position_;
    return entry;
  }
  void Finish() { position_ = table_.end(); }

 private:
  Table table_{17};
  typename Table::Iterator position_ = table_.end();
};

class IndexedFIDSets final : public ComObject<IIdSetsByClass, IEnumIdSetsByClass> {
 public:
  explicit IndexedFIDSets(IUnknown* outer) : ComObjectOn(outer) {}

  // IIdSetsByClass
  // S_OK for a new class; E_FAIL when it had a set, now replaced by `set`. E_OUTOFMEMORY.
  HRESULT Add(LONG classId, IObjectIdSet* set) override;
  // S_OK; S_FALSE when absent.
  HRESULT Remove(LONG classId) override;
  // S_OK with the class's set (new reference); S_FALSE, *set untouched, when absent. E_POINTER.
  HRESULT Find(LONG classId, IObjectIdSet** set) override;
  HRESULT Count(LONG* count) override;
  HRESULT RemoveAll() override;

  // IEnumIdSetsByClass
  // 0 and null first; S_OK with the next class and its set (new reference); S_FALSE when finished.
  HRESULT Next(LONG* classId, IObjectIdSet** set) override;
  HRESULT Reset() override;

 private:
  IndexedTable<InterfacePtr<IObjectIdSet>> sets_;
};

class IndexedIDMapping final : public ComObject<IIdMapping, IEnumIdMapping> {
 public:
  explicit IndexedIDMapping(IUnknown* outer) : ComObjectOn(outer) {}

  // IIdMapping
  // S_OK for a new ID; E_FAIL when it was mapped (now to `mappedId`). E_OUTOFMEMORY.
  HRESULT Add(LONG id, LONG mappedId) override;
  HRESULT Remove(LONG id) override;
  // S_OK with the mapped ID; S_FALSE, untouched, when absent. E_POINTER.
  HRESULT Find(LONG id, LONG* mappedId) override;
  HRESULT Count(LONG* count) override;

  // IEnumIdMapping
  // 0 and 0 first; S_OK with the next ID and its mapped ID; S_FALSE when finished. E_POINTER.
  HRESULT Next(LONG* id, LONG* mappedId) override;
  HRESULT Reset() override;

 private:
  IndexedTable<LONG> ids_;
};

class IndexedObjectSet final : public ComObject<IObjectSetByClass> {
 public:
  explicit IndexedObjectSet(IUnknown* outer) : ComObjectOn(outer) {}

  // IObjectSetByClass
  // S_OK for a new key; E_FAIL when the key had an object, now replaced by `object`. E_OUTOFMEMORY.
  HRESULT Add(LONG key, IUnknown* object) override;
  // S_OK; S_FALSE when absent. `object` is not used.
  HRESULT Remove(LONG key, IUnknown* object) override;
  // S_OK with the key's object (new reference); S_FALSE, *object untouched, when absent. E_POINTER.
  HRESULT Find(LONG key, IUnknown** object) override;
  HRESULT Count(LONG* count) override;
  // Drops every object that only this set references (the release destroys it); S_OK with how many.
  // E_POINTER; E_OUTOFMEMORY with nothing dropped.
  HRESULT PurgeUnreferenced(LONG* purged) override;
  HRESULT RemoveAll() override;

  // Moves every entry of `other` here (a key present in both takes the other's object) after
  // purging `other`, and empties `other`. S_OK; E_OUTOFMEMORY with `other` keeping its entries.
  HRESULT TakeOver(IndexedObjectSet& other);
  // Appends every stored object, each with a new reference, to `objects`. S_OK; E_OUTOFMEMORY
  // (the objects appended so far stay, with their references).
  HRESULT CopyObjects(BaseArray<IUnknown*>& objects);

 private:
  IndexedTable<UnknownRef> objects_;
};

// The object map's creation functions.
ComObjectBase* CreateIndexedFIDSets(IUnknown* outer);
ComObjectBase* CreateIndexedIDMapping(IUnknown* outer);
ComObjectBase* CreateIndexedObjectSet(IUnknown* outer);
