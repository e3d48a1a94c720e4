// Sets of object IDs and the keyed tables built on them. Declarations only.
//
// IObjectIdSet is what every consumer of an ID set uses: filters restricted to IDs, selections,
// cursors over saved selections, and the relationship, editing, network and topology code that
// collect IDs. FIDSet (an ordered set of any IDs) and RecordNumberSet (one bit per record number of
// a contiguous range, with set algebra through IRecordNumberList) answer it. IObjectIdEnumerator is
// the plain enumerator of IDs that record-number sets and selections hand out. The indexed sets key
// values by a 32-bit integer: IIdSetsByClass (class ID -> ID set), IIdMapping (ID -> ID) and
// IObjectSetByClass (object ID -> object).
//
// IDs are 32-bit signed; VARIANT_BOOL true is -1. Objects answering these interfaces belong to the
// thread that created them.
#pragma once

#include "ole/unknown.h"

KES_INTERFACE(IObjectIdSet, "507c2cfe-0cde-400b-8972-e83ade54e271");
struct IObjectIdSet : IUnknown {
  // Makes `id` a member. S_OK when added; S_FALSE when it was one already (a FIDSet; a
  // RecordNumberSet answers S_OK). A RecordNumberSet answers E_FAIL below its minimum.
  virtual HRESULT Add(LONG id) = 0;
  // Takes `id` out. S_OK when removed; S_FALSE when it was not a member.
  virtual HRESULT Remove(LONG id) = 0;
  // S_OK with *found -1 when `id` is a member, else 0. E_POINTER for a null out-pointer.
  virtual HRESULT Find(LONG id, VARIANT_BOOL* found) = 0;
  // The next member in ascending order: S_OK with *id; S_FALSE at the end. E_POINTER for a null
  // out-pointer. Each class says where a walk starts and what it writes at the end.
  virtual HRESULT Next(LONG* id) = 0;
  // The next Next answers the smallest member. S_OK.
  virtual HRESULT Reset() = 0;
  // S_OK with the number of members. E_POINTER for a null out-pointer. Also called GetCount.
  virtual HRESULT Count(LONG* count) = 0;
  // Empties the set. S_OK.
  virtual HRESULT RemoveAll() = 0;
};

// The enumerator of object IDs that record-number sets and the selections hand out.
KES_INTERFACE(IObjectIdEnumerator, "aa4aff31-eee3-4679-a413-9dafddf6d8f7");
struct IObjectIdEnumerator : IUnknown {
  // Writes -1 first; S_OK with the next ID; S_FALSE (with -1) when there is none. E_POINTER for a
  // null out-pointer.
  virtual HRESULT Next(LONG* id) = 0;
  // The walk starts again at the first ID. S_OK.
  virtual HRESULT Reset() = 0;
};

// Range set-up, bulk setting and set algebra of a record-number set. The algebra needs both
// operands to be record-number sets with the same minimum; it grows the smaller maximum of the two
// operands to the larger one, and the result has that range.
KES_INTERFACE(IRecordNumberList, "5b8bd164-2e22-4a76-bc42-80f592ec0938");
struct IRecordNumberList : IUnknown {
  // Sets the range to minimum .. maximum with no member (any previous members go). S_OK;
  // E_INVALIDARG when maximum < minimum - 1; E_OUTOFMEMORY.
  virtual HRESULT Initialize(LONG minimum, LONG maximum) = 0;
  // The range. S_OK; E_POINTER for a null out-pointer.
  virtual HRESULT GetMinimum(LONG* minimum) = 0;
  virtual HRESULT GetMaximum(LONG* maximum) = 0;
  // As IObjectIdSet's Add and Remove.
  virtual HRESULT Add(LONG number) = 0;
  virtual HRESULT Remove(LONG number) = 0;
  // Makes from .. to members, growing the maximum to `to` first. S_OK; S_FALSE (nothing changed)
  // when from is below the minimum.
  virtual HRESULT SetRange(LONG from, LONG to) = 0;
  // Every number of the range a member; no number a member. S_OK.
  virtual HRESULT SetAll() = 0;
  virtual HRESULT ClearAll() = 0;
  // A new set: this ∩ other, this ∪ other, members of exactly one, members of this only. `other`
  // is any interface of another record-number set. S_OK; E_POINTER for a null out-pointer;
  // E_INVALIDARG when `other` is null or not a record-number set; E_FAIL (nothing changed) when the
  // minima differ; E_OUTOFMEMORY. *result is null on failure. And is also called Intersect.
  virtual HRESULT And(IUnknown* other, IRecordNumberList** result) = 0;
  virtual HRESULT Or(IUnknown* other, IRecordNumberList** result) = 0;
  virtual HRESULT XOr(IUnknown* other, IRecordNumberList** result) = 0;
  virtual HRESULT Difference(IUnknown* other, IRecordNumberList** result) = 0;
  // A new set with the same range holding exactly the numbers this set lacks. S_OK; E_POINTER.
  virtual HRESULT Not(IRecordNumberList** result) = 0;
  // A new enumerator over this set with a position of its own. S_OK; E_POINTER; E_OUTOFMEMORY with
  // *enumerator null.
  virtual HRESULT CreateEnumerator(IObjectIdEnumerator** enumerator) = 0;
};

// Between record-number sets: growing the range and reading the bits for a copy.
KES_INTERFACE(IRecordNumberBits, "3d03ead7-959a-46dc-af70-8ae6b4562c36");
struct IRecordNumberBits : IUnknown {
  // Grows the maximum to `number` with no new member. S_OK; S_FALSE when it would not grow;
  // E_OUTOFMEMORY.
  virtual HRESULT Extend(LONG number) = 0;
  // The bit storage in BitSet's export form (bit count, word count, capacity, bits per word, words);
  // the words stay the set's and are valid until it changes size. S_OK.
  virtual HRESULT Export(LONG* bitCount, LONG* wordCount, LONG* capacity, LONG* bitsPerWord,
                         const uint64_t** words) = 0;
};

// Object-class ID -> ID set; the table holds one reference to each set. Also called IIndexedIdSets.
KES_INTERFACE(IIdSetsByClass, "b28dce9b-af73-4ca7-ba9b-0d17188177e6");
struct IIdSetsByClass : IUnknown {
  // Stores `set` under `classId` with a reference. S_OK for a new key; E_FAIL when the key was
  // present, after its set was replaced by `set` (the old one released).
  virtual HRESULT Add(LONG classId, IObjectIdSet* set) = 0;
  // Drops the key and releases its set. S_OK; S_FALSE when absent.
  virtual HRESULT Remove(LONG classId) = 0;
  // S_OK with the key's set and a new reference; S_FALSE (out untouched) when absent. E_POINTER.
  virtual HRESULT Find(LONG classId, IObjectIdSet** set) = 0;
  // S_OK with the number of keys. E_POINTER.
  virtual HRESULT Count(LONG* count) = 0;
  // Releases every set and drops every key; the enumeration is finished. S_OK.
  virtual HRESULT RemoveAll() = 0;
};
using IIndexedIdSets = IIdSetsByClass;

// The walk of an IIdSetsByClass table, in table order (not key order). Also called IIndexedIdSetsEnum.
KES_INTERFACE(IEnumIdSetsByClass, "774c0bfa-2159-4357-b0e9-d670bdf8df09");
struct IEnumIdSetsByClass : IUnknown {
  // Writes 0 and null first; S_OK with the next key and its set (a new reference); S_FALSE at the
  // end and before the first Reset. E_POINTER when either out-pointer is null.
  virtual HRESULT Next(LONG* classId, IObjectIdSet** set) = 0;
  // The next Next answers the first entry. S_OK.
  virtual HRESULT Reset() = 0;
};
using IIndexedIdSetsEnum = IEnumIdSetsByClass;

// ID -> ID, a plain integer map.
KES_INTERFACE(IIdMapping, "60f58d04-0aa0-4932-b71c-c01ac2e7b2c3");
struct IIdMapping : IUnknown {
  // Maps `id` to `mappedId`. S_OK for a new key; E_FAIL when the key was present (its value replaced).
  virtual HRESULT Add(LONG id, LONG mappedId) = 0;
  // S_OK; S_FALSE when absent.
  virtual HRESULT Remove(LONG id) = 0;
  // S_OK with the mapped ID; S_FALSE (out untouched) when absent. E_POINTER.
  virtual HRESULT Find(LONG id, LONG* mappedId) = 0;
  // S_OK with the number of keys. E_POINTER.
  virtual HRESULT Count(LONG* count) = 0;
};

// The walk of an IIdMapping table, as IEnumIdSetsByClass walks its table.
KES_INTERFACE(IEnumIdMapping, "d7df062d-314a-4be0-82f0-1626a88d612d");
struct IEnumIdMapping : IUnknown {
  virtual HRESULT Next(LONG* id, LONG* mappedId) = 0;
  virtual HRESULT Reset() = 0;
};

// Object ID -> object (normally a row object); the table holds one reference to each object.
KES_INTERFACE(IObjectSetByClass, "d8344d2c-247a-46e2-896e-34adc4876d9e");
struct IObjectSetByClass : IUnknown {
  // Stores `object` under `key` with a reference. S_OK for a new key; E_FAIL when the key was
  // present, after its object was replaced by `object` (the old one released).
  virtual HRESULT Add(LONG key, IUnknown* object) = 0;
  // Drops the key and releases its object; `object` is not used. S_OK; S_FALSE when absent.
  virtual HRESULT Remove(LONG key, IUnknown* object) = 0;
  // S_OK with the key's object and a new reference; S_FALSE (out untouched) when absent. E_POINTER.
  virtual HRESULT Find(LONG key, IUnknown** object) = 0;
  // S_OK with the number of keys. E_POINTER.
  virtual HRESULT Count(LONG* count) = 0;
  // Drops every object that only this table still references; S_OK with how many. E_POINTER.
  virtual HRESULT PurgeUnreferenced(LONG* purged) = 0;
  // Releases every object and drops every key. S_OK.
  virtual HRESULT RemoveAll() = 0;
};
