/*
 * Presents several dataset enumerators as one; the chain keeps the walk and its position.
 */
#include "datasets/dataset_list_enumerator.h"

DatasetListEnumerator::DatasetListEnumerator(std::span<IEnumDataset* const> enumerators)
    : ComObjectOn(nullptr), chain_(enumerators) {}

HRESULT DatasetListEnumerator::Create(std::span<IEnumDataset* const> enumerators, IEnumDataset** out) noexcept {
  if (!out) return E_POINTER;
  *out = NewComObject<DatasetListEnumerator>(enumerators);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT DatasetListEnumerator::Next(IDataset** dataset) {
  if (!dataset) return E_POINTER;
  HRESULT lastAnswer;
  // A failure of the last enumerator asked is answered once; the next call asks none and gives
  // S_FALSE.
  return chain_.Next(dataset, &lastAnswer) == S_OK ? S_OK : lastAnswer;
}

HRESULT DatasetListEnumerator::Reset() { return chain_.Reset(); }
