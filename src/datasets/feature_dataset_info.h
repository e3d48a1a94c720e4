// FeatureDatasetInfo: the detached description of one feature dataset (interfaces/datasets.h): its
// dataset ID, its spatial reference with the SRID, its name, and the IDs and names of its member
// classes and geometric networks in the dataset's list order. A feature dataset makes one with
// Create, fills it through IFeatureDatasetInfoSetup and hands out IFeatureDatasetInfo; a feature
// dataset can also be initialised from one. It holds only values: the spatial reference is its own
// copy, never the caller's object, so it can be read after the dataset is gone. Not creatable by
// class ID; no ISupportErrorInfo. One thread at a time.
//
// A new info holds dataset ID -1, SRID -1 without a spatial reference, an empty name and no classes
// or networks. Scalar setters overwrite; AddClass and AddNetwork append an ID and a name together.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "geometry/spatial_reference.h"
#include "interfaces/datasets.h"
#include "wendle/duplicable.h"
#include "wendle/string.h"

class FeatureDatasetInfo final
    : public ComObject<IFeatureDatasetInfo, IFeatureDatasetInfoSetup, IDuplicable> {
 public:
  // A new empty info in *info with one reference, the caller's. S_OK; E_POINTER; E_OUTOFMEMORY
  // (*info null).
  static HRESULT Create(IFeatureDatasetInfoSetup** info) noexcept;

  // IFeatureDatasetInfo (contracts in interfaces/datasets.h); texts that cannot be copied answer
  // E_OUTOFMEMORY.
  HRESULT DatasetID(LONG* id) override;
  HRESULT SpatialReference(LONG* srid, ISpatialReference** reference) override;
  HRESULT Name(BSTR* name) override;
  HRESULT ClassCount(LONG* count) override;
  HRESULT ClassAt(LONG index, LONG* id, BSTR* name) override;
  HRESULT NetworkCount(LONG* count) override;
  HRESULT NetworkAt(LONG index, LONG* id, BSTR* name) override;

  // IFeatureDatasetInfoSetup (contracts in interfaces/datasets.h). SetName and the adds answer
  // E_OUTOFMEMORY with nothing changed when the text cannot be copied.
  HRESULT SetDatasetID(LONG id) override;
  HRESULT SetSpatialReference(LONG srid, IUnknown* reference) override;
  HRESULT SetName(BSTR name) override;
  HRESULT AddClass(LONG id, BSTR name) override;
  HRESULT AddNetwork(LONG id, BSTR name) override;

  // IDuplicable. Duplicate: a new info holding this one's values (its own copy of the spatial
  // reference). S_OK; E_POINTER; E_OUTOFMEMORY or CopyFrom's failure (*copy null).
  // CopyFrom: writes the values of `source` (any object answering IFeatureDatasetInfo, read through
  // it) into this info as its setters would: dataset ID, spatial reference (copied; one that cannot
  // be copied leaves none), name, then the source's classes and networks appended after this
  // info's own. S_OK (also for this info itself, unchanged); E_POINTER for null; E_NOINTERFACE
  // without IFeatureDatasetInfo; a failing read or E_OUTOFMEMORY, with this info unchanged.
  // ContentEquals: E_NOTIMPL. SameInstance: S_OK and VARIANT_TRUE only for this info's own
  // IDuplicable pointer, else S_FALSE and VARIANT_FALSE; E_POINTER when either argument is null.
  HRESULT Duplicate(IUnknown** copy) override;
  HRESULT CopyFrom(IUnknown* source) override;
  HRESULT ContentEquals(IUnknown* other, VARIANT_BOOL* equal) override;
  HRESULT SameInstance(IUnknown* other, VARIANT_BOOL* same) override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  // A member class or network.
  struct Member {
    LONG id;
    String name;
  };
  // Everything the info holds.
  struct Content {
    LONG datasetId = -1;
    LONG srid = -1;  // -1 whenever no spatial reference is held
    InterfacePtr<ISpatialReference> spatialReference;
    String name;
    std::vector<Member> classes, networks;
  };

  FeatureDatasetInfo() : ComObjectOn(nullptr) {}
  ~FeatureDatasetInfo() override = default;

  // Holds a copy of `reference` (when it can be copied) with `srid`, else nothing and SRID -1.
  static void HoldSpatialReference(Content& content, LONG srid, IUnknown* reference) noexcept;
  // Appends (id, name) to `members`. S_OK; E_INVALIDARG for an ID below 0 or a null name;
  // E_OUTOFMEMORY (nothing added).
  static HRESULT AddMember(std::vector<Member>& members, LONG id, BSTR name) noexcept;
  // The member at `index` into the out values (both zeroed first). S_OK; E_POINTER; DISP_E_BADINDEX.
  static HRESULT MemberAt(const std::vector<Member>& members, LONG index, LONG* id, BSTR* name) noexcept;
  // The values of `source` written into `content` as CopyFrom describes. S_OK; the first failing
  // read. Throws std::bad_alloc.
  static HRESULT ReadInto(IFeatureDatasetInfo* source, Content& content);

  Content content_;
};
