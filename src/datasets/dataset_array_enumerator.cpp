/*
 * Presents two relationship-class enumerators as one by forwarding Next and Reset to chain_, which
 * holds the state of the walk.
 */
#include "datasets/dataset_array_enumerator.h"

#include "interfaces/relationships.h"

DatasetArrayEnumerator::DatasetArrayEnumerator(IRelationshipClassEnumerator* first,
                                               IRelationshipClassEnumerator* second)
    : ComObjectOn(nullptr), chain_({first, second}) {}

HRESULT DatasetArrayEnumerator::Create(IRelationshipClassEnumerator* first, IRelationshipClassEnumerator* second,
                                       IRelationshipClassEnumerator** out) noexcept {
  if (!out) return E_POINTER;
  *out = NewComObject<DatasetArrayEnumerator>(first, second);
  // A null *out is the only sign of a failed creation, so it is turned into E_OUTOFMEMORY here.
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT DatasetArrayEnumerator::Next(IRelationshipClassAccess** relationshipClass) {
  if (!relationshipClass) return E_POINTER;
  // Filled by the chain but not used: the caller sees only the chain's return value.
  HRESULT lastAnswer;
  return chain_.Next(relationshipClass, &lastAnswer);
}

HRESULT DatasetArrayEnumerator::Reset() { return chain_.Reset(); }
