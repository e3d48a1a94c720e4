// DatasetArrayEnumerator: one enumerator over the relationship classes two relationship-class
// enumerators hand out, all of the first, then all of the second. An object class hands one out for
// its relationship classes in any role: the origin ones, then the destination ones (two
// FilteredDatasetEnumerators). Not creatable by class ID: its maker builds it with Create and hands
// it out; it holds one reference to each enumerator. One thread at a time.
#pragma once

#include "com/object_base.h"
#include "datasets/enumerator_chain.h"
#include "interfaces/enumerators.h"

class DatasetArrayEnumerator final : public ComObject<IRelationshipClassEnumerator> {
 public:
  // A new enumerator over `first` and then `second` (a null one counts as empty) in *out, with one
  // reference for the caller. S_OK; E_POINTER for a null out-pointer; E_OUTOFMEMORY (*out null).
  static HRESULT Create(IRelationshipClassEnumerator* first, IRelationshipClassEnumerator* second,
                        IRelationshipClassEnumerator** out) noexcept;

  // The protocol of interfaces/enumerators.h. Next: each sub-enumerator in turn, moving on when one
  // answers anything but S_OK (a failure too); S_FALSE after both. Reset: resets the sub-enumerators
  // read so far; E_FAIL when one fails.
  HRESULT Next(IRelationshipClassAccess** relationshipClass) override;
  HRESULT Reset() override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  DatasetArrayEnumerator(IRelationshipClassEnumerator* first, IRelationshipClassEnumerator* second);
  ~DatasetArrayEnumerator() override = default;

  EnumeratorChain<IRelationshipClassEnumerator> chain_;
};
