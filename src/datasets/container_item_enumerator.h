// ContainerItemEnumerator: the feature classes of a class container (IClassContainer), by index: a
// feature dataset hands one out over itself for its IClassContainer's enumerator. It holds one
// reference to the container and reads its class count once, when it is made. It answers
// IEnumDataset (the same classes as IDataset), IEnumDatasetClasses and ISupportErrorInfo (S_OK for
// every interface), with one position for all faces. Not creatable by class ID. One thread at a
// time.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/workspace.h"
#include "ole/error_info.h"

class ContainerItemEnumerator final : public ComObject<IEnumDataset, IEnumDatasetClasses, ISupportErrorInfo> {
 public:
  // A new enumerator over the classes of `container` (any interface of it; null, or one without
  // IClassContainer, gives an enumerator whose Next answers E_FAIL) in *out, with one reference for
  // the caller. A container whose count fails has none. S_OK; E_POINTER; E_OUTOFMEMORY (*out null).
  static HRESULT Create(IUnknown* container, IEnumDatasetClasses** out) noexcept;

  // The protocol of interfaces/enumerators.h. Next: E_FAIL without a container; the class at the
  // position (ClassAt), the position moving on first; a failing fetch is answered.
  HRESULT Next(IDataset** dataset) override;
  HRESULT Next(IGeometryClass** featureClass) override;
  HRESULT Reset() override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  explicit ContainerItemEnumerator(IUnknown* container) noexcept;
  ~ContainerItemEnumerator() override = default;

  InterfacePtr<IClassContainer> container_;
  LONG position_ = 0;
  LONG count_ = 0;
};
