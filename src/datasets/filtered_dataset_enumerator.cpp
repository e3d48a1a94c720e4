/*
 * Walks an object class's relationship list by index, from zero up to the count taken at
 * construction, and leaves out deleted classes. The dataset face runs through the
 * relationship-class Next, so the deletion check and position_ serve both.
 */
#include "datasets/filtered_dataset_enumerator.h"

#include "datasets/dataset_face.h"
#include "interfaces/datasets.h"
#include "interfaces/relationships.h"

namespace {

// Whether `relationshipClass` says it is deleted; one without IDeletableDataset, or whose flag
// cannot be read, is not.
bool IsDeleted(IRelationshipClassAccess* relationshipClass) noexcept {
  auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(relationshipClass);
  VARIANT_BOOL deleted = VARIANT_FALSE;
  return deletable && SUCCEEDED(deletable->IsDeleted(&deleted)) && deleted != VARIANT_FALSE;
}

}  // namespace

FilteredDatasetEnumerator::FilteredDatasetEnumerator(IUnknown* objectClass, LONG role) noexcept
    : ComObjectOn(nullptr), role_(role), list_(InterfacePtr<IClassRelationshipList>::ConstructQuery(objectClass)) {
  // The result is not checked: count_ starts at 0, so a Count that fails without writing leaves an
  // empty enumerator.
  if (list_) list_->Count(role_, &count_);
}

HRESULT FilteredDatasetEnumerator::Create(IUnknown* objectClass, LONG role,
                                          IRelationshipClassEnumerator** out) noexcept {
  if (!out) return E_POINTER;
  *out = NewComObject<FilteredDatasetEnumerator>(objectClass, role);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT FilteredDatasetEnumerator::Next(IRelationshipClassAccess** relationshipClass) {
  if (!relationshipClass) return E_POINTER;
  *relationshipClass = nullptr;
  if (!list_) return E_FAIL;
  // With count_ 3 and the class at index 1 deleted, the first call hands out index 0, the second
  // passes over 1 and hands out 2, and the third answers S_FALSE.
  while (position_ < count_) {
    InterfacePtr<IRelationshipClassAccess> item;
    if (FAILED(list_->Item(role_, position_++, item.Reset()))) return S_FALSE;
    if (!IsDeleted(item.Get())) {
      *relationshipClass = item.Detach();
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT FilteredDatasetEnumerator::Next(IDataset** dataset) {
  return NextAsDataset<IRelationshipClassAccess>(
      [this](InterfacePtr<IRelationshipClassAccess>* item) { return Next(item->Reset()); }, dataset);
}

HRESULT FilteredDatasetEnumerator::Reset() {
  // Only the position goes back; count_ keeps its value from construction.
  position_ = 0;
  return S_OK;
}
