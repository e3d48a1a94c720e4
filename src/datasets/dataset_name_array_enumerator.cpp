/*
 * Chains several name enumerators and shows the result through one of two interfaces, as names or
 * as the datasets they open. Both faces read the same chain and share its position, as the dataset
 * Next draws its names from the name Next.
 */
#include "datasets/dataset_name_array_enumerator.h"

#include "datasets/dataset_face.h"

DatasetNameArrayEnumerator::DatasetNameArrayEnumerator(std::span<IDatasetMonikerEnumerator* const> enumerators,
                                                       bool namesFace)
    : ComObjectOn(nullptr), chain_(enumerators), namesFace_(namesFace) {}

HRESULT DatasetNameArrayEnumerator::CreateNames(std::span<IDatasetMonikerEnumerator* const> enumerators,
                                                IDatasetMonikerEnumerator** out) noexcept {
  if (!out) return E_POINTER;
  *out = NewComObject<DatasetNameArrayEnumerator>(enumerators, true);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT DatasetNameArrayEnumerator::CreateDatasets(std::span<IDatasetMonikerEnumerator* const> enumerators,
                                                   IEnumDataset** out) noexcept {
  if (!out) return E_POINTER;
  *out = NewComObject<DatasetNameArrayEnumerator>(enumerators, false);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT DatasetNameArrayEnumerator::Next(IDatasetMoniker** name) {
  if (!name) return E_POINTER;
  HRESULT lastAnswer;
  // The chain's own answer is returned and lastAnswer dropped, so a failing last enumerator ends
  // the walk with S_FALSE.
  return chain_.Next(name, &lastAnswer);
}

HRESULT DatasetNameArrayEnumerator::Next(IDataset** dataset) {
  // One call may use up several names, because those that fail to open are skipped.
  return NextOpenedDataset([this](IDatasetMoniker** name) { return Next(name); }, dataset);
}

HRESULT DatasetNameArrayEnumerator::Reset() { return chain_.Reset(); }

bool DatasetNameArrayEnumerator::InterfaceGateOpen(int gate) const noexcept {
  // The gate numbers must match the Gated arguments in the class's base list.
  if (gate == kNamesGate) return namesFace_;
  if (gate == kDatasetsGate) return !namesFace_;
  return ComObjectOn::InterfaceGateOpen(gate);
}
