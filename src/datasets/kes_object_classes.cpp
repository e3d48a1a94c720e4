/*
 * Walks a feature dataset's object classes with a count read at construction and one position. The
 * IDataset Next goes through the other Next, so both faces share the position, whereas a Copy
 * moves on independently.
 */
#include "datasets/kes_object_classes.h"

#include "datasets/dataset_face.h"
#include "datasets/indexed_walk.h"
#include "interfaces/classes.h"

KesObjectClasses::KesObjectClasses(IFeatureDataset* dataset) noexcept
    : ComObjectOn(nullptr), container_(InterfacePtr<IObjectClassContainer>::ConstructQuery(dataset)) {
  // A failed count becomes 0, so Next then answers S_FALSE rather than the E_FAIL of a missing
  // container.
  if (container_ && FAILED(container_->ObjectClassCount(&count_))) count_ = 0;
}

KesObjectClasses::KesObjectClasses(const KesObjectClasses& other) noexcept
    : ComObjectOn(nullptr), container_(other.container_), position_(other.position_), count_(other.count_) {}

HRESULT KesObjectClasses::Create(IFeatureDataset* dataset, IEnumObjectClass** out) noexcept {
  if (!out) return E_POINTER;
  *out = NewComObject<KesObjectClasses>(dataset);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT KesObjectClasses::Copy(IEnumObjectClass** out) noexcept {
  if (!out) return E_POINTER;
  *out = NewComObject<KesObjectClasses>(*this);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The count the container gives includes its topology tables, which have no position: the walk
// ends where the positions do.
HRESULT KesObjectClasses::Next(IObjectClassSchema** objectClass) {
  const HRESULT hr = NextByPosition(
      bool(container_), count_, &position_,
      [this](LONG position, IObjectClassSchema** out) {
        auto byIndex = InterfacePtr<IObjectClassByIndex>::ConstructQuery(container_);
        return byIndex ? byIndex->ObjectClassAt(position, out) : E_NOINTERFACE;
      },
      objectClass);
  // E_INVALIDARG marks a position the container lacks. With a count of 5 but positions 0 to 2, the
  // fourth call ends the walk and moves position_ from 4 to 5, so later calls skip the container.
  if (hr != E_INVALIDARG) return hr;
  position_ = count_;
  return S_FALSE;
}

HRESULT KesObjectClasses::Next(IDataset** dataset) {
  return NextAsDataset<IObjectClassSchema>(
      [this](InterfacePtr<IObjectClassSchema>* item) { return Next(item->Reset()); }, dataset);
}

HRESULT KesObjectClasses::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT KesObjectClasses::InterfaceSupportsErrorInfo(REFIID) { return S_OK; }
