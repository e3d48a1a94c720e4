// KesObjectClasses: the object classes (tables too) of a feature dataset, by position. The dataset's
// IObjectClassContainer hands one out over itself; providers may build one too. It holds one
// reference to the dataset's container and reads the class count once, when it is made, so classes
// added later are not seen; the walk ends where the positions do (the count includes topology
// tables, which have none, and classes removed since). It answers
// IEnumObjectClass, IEnumDataset (the same classes as IDataset) and ISupportErrorInfo (S_OK for
// every interface), with one position for both faces. Not creatable by class ID. One thread at a
// time.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/workspace.h"
#include "ole/error_info.h"

class KesObjectClasses final : public ComObject<IEnumDataset, IEnumObjectClass, ISupportErrorInfo> {
 public:
  // A new enumerator over the object classes of `dataset` (null, or one without
  // IObjectClassContainer, gives an enumerator whose Next answers E_FAIL) in *out, with one
  // reference for the caller. S_OK; E_POINTER for a null out-pointer; E_OUTOFMEMORY (*out null).
  static HRESULT Create(IFeatureDataset* dataset, IEnumObjectClass** out) noexcept;
  // A new enumerator with this one's container, count and position (its own object and count).
  // S_OK; E_POINTER; E_OUTOFMEMORY.
  HRESULT Copy(IEnumObjectClass** out) noexcept;

  // The protocol of interfaces/enumerators.h. Next: E_FAIL without a container; the class at the
  // position (IObjectClassByIndex), the position moving on first; a failing fetch is answered.
  // The IEnumDataset Next hands the same classes out as IDataset (null for one without).
  HRESULT Next(IObjectClassSchema** objectClass) override;
  HRESULT Next(IDataset** dataset) override;
  HRESULT Reset() override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  explicit KesObjectClasses(IFeatureDataset* dataset) noexcept;
  KesObjectClasses(const KesObjectClasses& other) noexcept;
  ~KesObjectClasses() override = default;

  InterfacePtr<IObjectClassContainer> container_;
  LONG position_ = 0;
  LONG count_ = 0;
};
