/*
 * Walks a container's classes by index, up to the count taken at construction. The dataset face
 * fetches through the class face, so both advance the same position and one Reset rewinds both.
 */
#include "datasets/container_item_enumerator.h"

#include "datasets/dataset_face.h"
#include "datasets/indexed_walk.h"
#include "interfaces/classes.h"

ContainerItemEnumerator::ContainerItemEnumerator(IUnknown* container) noexcept
    : ComObjectOn(nullptr), container_(InterfacePtr<IClassContainer>::ConstructQuery(container)) {
  // A failing ClassCount may have written to count_, so it is put back to 0.
  if (container_ && FAILED(container_->ClassCount(&count_))) count_ = 0;
}

HRESULT ContainerItemEnumerator::Create(IUnknown* container, IEnumDatasetClasses** out) noexcept {
  if (!out) return E_POINTER;
  *out = NewComObject<ContainerItemEnumerator>(container);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ContainerItemEnumerator::Next(IGeometryClass** featureClass) {
  // The container test is passed separately because count_ is 0 both for a missing container and
  // for an empty one.
  return NextByPosition(
      bool(container_), count_, &position_,
      [this](LONG position, IGeometryClass** out) { return container_->ClassAt(position, out); }, featureClass);
}

HRESULT ContainerItemEnumerator::Next(IDataset** dataset) {
  return NextAsDataset<IGeometryClass>([this](InterfacePtr<IGeometryClass>* item) { return Next(item->Reset()); },
                                       dataset);
}

HRESULT ContainerItemEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT ContainerItemEnumerator::InterfaceSupportsErrorInfo(REFIID) { return S_OK; }
