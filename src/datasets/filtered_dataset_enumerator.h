// FilteredDatasetEnumerator: the relationship classes an object class takes part in with one role
// (2 origin, 3 destination; 1 both, origin ones first), read through the class's
// IClassRelationshipList by position and skipping those that are deleted. It answers
// IRelationshipClassEnumerator and IEnumDataset, with one position for both faces. The object class
// (or a provider) builds it with Create and hands it out. It holds one reference to the class's
// list and reads the count once, when it is made: relationship classes added later are not seen.
// Not creatable by class ID. One thread at a time.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/workspace.h"

class FilteredDatasetEnumerator final : public ComObject<IRelationshipClassEnumerator, IEnumDataset> {
 public:
  // A new enumerator over the relationship classes of `objectClass` (any interface of it; null or
  // one without IClassRelationshipList makes an enumerator whose Next answers E_FAIL) in `role`, in
  // *out with one reference for the caller. A role the list does not know gives an empty
  // enumerator. S_OK; E_POINTER for a null out-pointer; E_OUTOFMEMORY (*out null).
  static HRESULT Create(IUnknown* objectClass, LONG role, IRelationshipClassEnumerator** out) noexcept;

  // The protocol of interfaces/enumerators.h. Next: E_FAIL without a list. The class at each
  // position in turn (the position moves on before the fetch); one whose IDeletableDataset says it
  // is deleted is passed over; a failing fetch ends the call with S_FALSE (the position already
  // moved on). The IEnumDataset Next hands the same classes out as IDataset (null for one without).
  HRESULT Next(IRelationshipClassAccess** relationshipClass) override;
  HRESULT Next(IDataset** dataset) override;
  HRESULT Reset() override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  FilteredDatasetEnumerator(IUnknown* objectClass, LONG role) noexcept;
  ~FilteredDatasetEnumerator() override = default;

  const LONG role_;
  InterfacePtr<IClassRelationshipList> list_;
  LONG position_ = 0;
  LONG count_ = 0;
};
