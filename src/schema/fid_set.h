// FIDSet: the general set of object IDs, an ordered set of distinct 32-bit signed IDs enumerated in
// ascending order. Clients create it through the object map (class FIDSet); filters, selections,
// indexed ID sets and the editing, network and topology code use it through IObjectIdSet, and copy
// and compare it through IDuplicable. It owns its members, kept in an IdSkipList whose nodes come in
// blocks of 32 and are recycled: storage only grows while the set lives. Apartment-bound; CopyFrom
// and ContentEquals move the enumeration cursors of the sets they walk.
//
// Enumeration: a new set is finished (Next answers S_FALSE) until Reset. Removing the ID the walk
// stands on, or RemoveAll, keeps the walk valid: the next Next answers the first member greater
// than the last ID returned.
#pragma once

#include "com/id_skip_list.h"
#include "com/object_base.h"
#include "interfaces/idsets.h"
#include "wendle/duplicable.h"

class FIDSet final : public ComObject<IObjectIdSet, IDuplicable> {
 public:
  explicit FIDSet(IUnknown* outer) noexcept;

  // IObjectIdSet
  // S_OK when added; S_FALSE when already a member. E_OUTOFMEMORY (set unchanged).
  HRESULT Add(LONG id) override;
  // S_OK when removed; S_FALSE when not a member.
  HRESULT Remove(LONG id) override;
  // S_OK with *found -1 or 0. E_POINTER.
  HRESULT Find(LONG id, VARIANT_BOOL* found) override;
  // Finished: S_FALSE, *id untouched. Else S_OK with the next ID, or at the end 0, S_FALSE and
  // finished. E_POINTER.
  HRESULT Next(LONG* id) override;
  // Starts a walk from the smallest ID. S_OK.
  HRESULT Reset() override;
  // S_OK with the number of members. E_POINTER.
  HRESULT Count(LONG* count) override;
  // Empties the set, keeping its storage for reuse. S_OK.
  HRESULT RemoveAll() override;

  // IDuplicable
  // A new FIDSet holding the same IDs (this set's walk ends finished, the copy's starts finished).
  // S_OK; E_POINTER; E_OUTOFMEMORY; a failure of the copy. *copy is null on failure.
  HRESULT Duplicate(IUnknown** copy) override;
  // Makes this set hold exactly the IDs of any IObjectIdSet (walked with its Reset and Next). S_OK;
  // E_POINTER for null; E_INVALIDARG when `source` lacks IObjectIdSet; a failure of the source's
  // Reset or Next with this set unchanged; E_OUTOFMEMORY (this set may hold part of the source).
  HRESULT CopyFrom(IUnknown* source) override;
  // S_OK with *equal -1 when `other` is an IObjectIdSet with the same members, else S_OK with 0 (also
  // without IObjectIdSet). E_POINTER when either pointer is null; a failure of the other's calls.
  HRESULT ContentEquals(IUnknown* other, VARIANT_BOOL* equal) override;
  // S_OK and -1 when `other` is this set's IDuplicable pointer; else S_FALSE and 0. E_POINTER.
  HRESULT SameInstance(IUnknown* other, VARIANT_BOOL* same) override;

  // Writes CLSID_FIDSet. S_OK; E_POINTER.
  HRESULT GetOwnClassId(GUID* classId) const noexcept;

 private:
  static int CompareIds(const void* key, const void* value, IdSkipList::Iterator* position);
  // The cursor's next node after the member it stood on was removed: the first member greater than
  // the last ID returned. Its value pointer, or null at the end.
  void* StepPastRemoved();
  // True while the cursor stands on a member that Next returned.
  bool CursorOnMember() const;

  IdSkipList ids_;
  IdSkipList::Iterator cursor_;
  VARIANT_BOOL enumerationFinished_ = -1;
  bool cursorDetached_ = false;  // the member under the cursor was removed; lastReturned_ locates it
  LONG lastReturned_ = 0;
};

// The object map's creation function.
ComObjectBase* CreateFIDSet(IUnknown* outer);
