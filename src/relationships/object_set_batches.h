// Object-set steps shared by the relationship classes' set-wide operations (related objects of a
// set, set-wide unrelating, in every kind of class): a new ObjectSet, a set walked a batch of
// kObjectsPerBatch objects at a time, and the rows of a cursor collected into a set. Free functions
// without state; the thread that owns the objects passed.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/tables.h"
#include "wendle/object_set.h"

// Sets of objects are searched this many objects at a time.
inline constexpr LONG kObjectsPerBatch = 200;

// A new, empty ObjectSet in *set. S_OK; E_FAIL.
HRESULT NewObjectSet(InterfacePtr<IObjectSet>* set);

// Every row of `rows` added to `set`, until the cursor answers anything but S_OK or no row;
// *walked (may be null) receives the cursor's last answer, so a caller decides whether a failing
// cursor fails it. S_OK; E_FAIL when a row cannot be added (the rows added before stay).
HRESULT AddRowsTo(IRowCursor* rows, IObjectSet* set, HRESULT* walked = nullptr);

// Walks `objects` from its start kObjectsPerBatch at a time, handing each batch (one ObjectSet,
// emptied and rewound for every batch) to `onBatch`, an HRESULT(IObjectSet*). S_OK (no call for an
// empty set); E_FAIL when the set cannot be counted or its walk ends before its count; the first
// failure of `onBatch`.
template <class OnBatch>
HRESULT ForEachBatch(IObjectSet* objects, OnBatch&& onBatch) {
  LONG count = 0;
  if (FAILED(objects->Reset()) || FAILED(objects->Count(&count))) return E_FAIL;
  InterfacePtr<IObjectSet> batch;
  if (count > 0 && FAILED(NewObjectSet(&batch))) return E_FAIL;
  for (LONG done = 0; done < count;) {
    if (FAILED(batch->RemoveAll()) || FAILED(batch->Reset())) return E_FAIL;
    for (LONG i = 0; i < kObjectsPerBatch && done < count; ++i, ++done) {
      InterfacePtr<IUnknown> member;
      if (objects->Next(member.Reset()) != S_OK || FAILED(batch->Add(member.Get()))) return E_FAIL;
    }
    if (HRESULT hr = onBatch(batch.Get()); FAILED(hr)) return hr;
  }
  return S_OK;
}
