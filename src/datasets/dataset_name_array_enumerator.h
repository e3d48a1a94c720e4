// DatasetNameArrayEnumerator: one enumerator over the dataset names several name enumerators hand
// out, all of the first, then all of the next, and so on. It has one face, chosen when it is made:
// the names themselves (IDatasetMonikerEnumerator), or the datasets they open (IEnumDataset; a name
// whose dataset cannot be opened is passed over). A feature dataset's name hands one out for the
// names of its members. Not creatable by class ID: its maker builds it with Create and hands it out;
// it holds one reference to each enumerator. One thread at a time.
#pragma once

#include <span>

#include "com/object_base.h"
#include "datasets/enumerator_chain.h"
#include "interfaces/names.h"
#include "interfaces/workspace.h"

class DatasetNameArrayEnumerator final
    : public ComObject<Gated<1, IDatasetMonikerEnumerator>, Gated<2, IEnumDataset>> {
 public:
  // A new enumerator over the non-null `enumerators`, in order, in *out with one reference for the
  // caller: CreateNames answers the names, CreateDatasets the opened datasets (and not the other
  // interface). S_OK; E_POINTER for a null out-pointer; E_OUTOFMEMORY (*out null).
  static HRESULT CreateNames(std::span<IDatasetMonikerEnumerator* const> enumerators,
                             IDatasetMonikerEnumerator** out) noexcept;
  static HRESULT CreateDatasets(std::span<IDatasetMonikerEnumerator* const> enumerators, IEnumDataset** out) noexcept;

  // The protocol of interfaces/enumerators.h, one position for both. Next: each enumerator in turn,
  // moving on when one answers anything but S_OK (a failure too); S_FALSE after the last. The
  // dataset Next opens each name (NextOpenedDataset, datasets/dataset_face.h). Reset: resets the
  // enumerators read so far; E_FAIL when one fails.
  HRESULT Next(IDatasetMoniker** name) override;
  HRESULT Next(IDataset** dataset) override;
  HRESULT Reset() override;

  // Gate 1 (names) is open for CreateNames' enumerators, gate 2 (datasets) for CreateDatasets'.
  bool InterfaceGateOpen(int gate) const noexcept override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  DatasetNameArrayEnumerator(std::span<IDatasetMonikerEnumerator* const> enumerators, bool namesFace);
  ~DatasetNameArrayEnumerator() override = default;

  static constexpr int kNamesGate = 1;
  static constexpr int kDatasetsGate = 2;

  EnumeratorChain<IDatasetMonikerEnumerator> chain_;
  const bool namesFace_;
};
