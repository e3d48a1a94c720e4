// Name lists of the name-enumerator tests: a list of given names (the library's ArrayEnumerator, as
// a provider hands its lists out) and a list whose Next and Reset answer given failures.
#pragma once

#include <initializer_list>

#include "com/array_enumerator.h"
#include "interfaces/names.h"

namespace names_test {

// An enumerator over `names` (each held with a reference of the enumerator's).
inline InterfacePtr<IDatasetMonikerEnumerator> NameList(std::initializer_list<IDatasetMoniker*> names) {
  BaseArray<IDatasetMoniker*> items;
  for (IDatasetMoniker* name : names) items.Add(name);
  InterfacePtr<IDatasetMonikerEnumerator> list;
  ArrayEnumerator<IDatasetMonikerEnumerator>::Create(nullptr, items, true, list.Reset());
  return list;
}

// A list whose Next answers `next` (no name) and Reset `reset`; it counts its resets.
class FailingNameList final : public ComObject<IDatasetMonikerEnumerator> {
 public:
  FailingNameList(HRESULT next, HRESULT reset) : ComObjectOn(nullptr), next_(next), reset_(reset) {}

  int resets = 0;

  HRESULT Next(IDatasetMoniker** name) override {
    *name = nullptr;
    return next_;
  }
  HRESULT Reset() override {
    ++resets;
    return reset_;
  }

 private:
  const HRESULT next_;
  const HRESULT reset_;
};

}  // namespace names_test
