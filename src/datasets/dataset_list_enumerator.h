// DatasetListEnumerator: one enumerator over the datasets several dataset enumerators hand out, all
// of the first, then all of the second, and so on: a feature dataset's subsets (its classes,
// relationship classes, networks and topologies). Not creatable by class ID: its maker builds it
// with Create and hands it out; it holds one reference to each non-null enumerator given. One
// thread at a time.
#pragma once

#include <span>

#include "com/object_base.h"
#include "datasets/enumerator_chain.h"
#include "interfaces/workspace.h"

class DatasetListEnumerator final : public ComObject<IEnumDataset> {
 public:
  // A new enumerator over the non-null `enumerators`, in order, in *out with one reference for the
  // caller. S_OK; E_POINTER for a null out-pointer; E_OUTOFMEMORY (*out null).
  static HRESULT Create(std::span<IEnumDataset* const> enumerators, IEnumDataset** out) noexcept;

  // The protocol of interfaces/enumerators.h. Next: each sub-enumerator in turn, moving on when one
  // answers anything but S_OK; after the last it answers what the last one asked answered (S_FALSE
  // or its failure), S_FALSE when none was asked. Reset: resets the sub-enumerators read so far;
  // E_FAIL when one fails.
  HRESULT Next(IDataset** dataset) override;
  HRESULT Reset() override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  explicit DatasetListEnumerator(std::span<IEnumDataset* const> enumerators);
  ~DatasetListEnumerator() override = default;

  EnumeratorChain<IEnumDataset> chain_;
};
