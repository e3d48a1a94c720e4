// Helpers of the ID-set tests: reading a whole set, an object that is not an ID set, and an ID set
// whose walk fails part-way.
#pragma once

#include <vector>

#include "com/object_base.h"
#include "interfaces/idsets.h"

// Every member of `set`, walked from Reset until Next stops answering S_OK.
inline std::vector<LONG> ReadIds(IObjectIdSet* set) {
  std::vector<LONG> ids;
  set->Reset();
  LONG id = 0;
  while (set->Next(&id) == S_OK) ids.push_back(id);
  return ids;
}

// An object answering only IObjectIdEnumerator (empty).
class NonIdSet final : public ComObject<IObjectIdEnumerator> {
 public:
  NonIdSet() : ComObjectOn(nullptr) {}
  HRESULT Next(LONG* id) override { return *id = -1, S_FALSE; }
  HRESULT Reset() override { return S_OK; }
};
inline IObjectIdEnumerator* NewNonIdSet() { return new NonIdSet(); }

// An ID set whose Next answers the IDs 0 .. goodIds - 1 and then E_UNEXPECTED.
class FailingIdSet final : public ComObject<IObjectIdSet> {
 public:
  explicit FailingIdSet(LONG goodIds) : ComObjectOn(nullptr), goodIds_(goodIds) {}
  HRESULT Add(LONG) override { return E_NOTIMPL; }
  HRESULT Remove(LONG) override { return E_NOTIMPL; }
  HRESULT Find(LONG id, VARIANT_BOOL* found) override { return *found = id < goodIds_ ? -1 : 0, S_OK; }
  HRESULT Next(LONG* id) override { return next_ < goodIds_ ? (*id = next_++, S_OK) : E_UNEXPECTED; }
  HRESULT Reset() override { return next_ = 0, S_OK; }
  HRESULT Count(LONG* count) override { return *count = goodIds_, S_OK; }
  HRESULT RemoveAll() override { return E_NOTIMPL; }

 private:
  LONG goodIds_;
  LONG next_ = 0;
};
inline IObjectIdSet* NewFailingIdSet(LONG goodIds) { return new FailingIdSet(goodIds); }
