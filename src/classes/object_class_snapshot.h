// ObjectClassSnapshot: the detached copy of one object class's definition (interfaces/class_snapshot.h).
// An object class makes one (ObjectClassBase::MakeSnapshot) for a table or, with its feature-class
// flag, for a feature class, fills it through IClassSnapshotSetup and hands out its
// IClassSnapshotRead; clients cannot create one by class ID. It only holds values and reads no
// storage: the objects handed in are copied (class IDs into new UID objects, the rest through
// IDuplicable), so it shares nothing with the class, and copies of it share nothing with it. A
// snapshot made with the flag also answers the feature-class interface IDs. One thread at a time.
//
// IDuplicable: Duplicate gives a new snapshot with the same flag and the same values; CopyFrom makes
// this snapshot equal to another snapshot (any object answering IClassSnapshotRead), all or nothing;
// ContentEquals is not implemented (E_NOTIMPL); SameInstance answers S_OK whatever it finds.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/class_snapshot.h"
#include "interfaces/fields.h"
#include "interfaces/properties.h"
#include "interfaces/tables.h"
#include "wendle/duplicable.h"
#include "wendle/string.h"
#include "wendle/uid.h"

// The condition of the feature-class entries of the snapshot's QueryInterface list.
inline constexpr int kGateFeatureClassSnapshot = 1;

class ObjectClassSnapshot final
    : public ComObject<Via<IClassSnapshotRead, IFeatureClassSnapshotReadEx>,
                       Gated<kGateFeatureClassSnapshot, Via<IFeatureClassSnapshotRead, IFeatureClassSnapshotReadEx>>,
                       Gated<kGateFeatureClassSnapshot, IFeatureClassSnapshotReadEx>,
                       Via<IClassSnapshotSetup, IFeatureClassSnapshotSetupEx>,
                       Gated<kGateFeatureClassSnapshot, Via<IFeatureClassSnapshotSetup, IFeatureClassSnapshotSetupEx>>,
                       Gated<kGateFeatureClassSnapshot, IFeatureClassSnapshotSetupEx>, IDuplicable> {
 public:
  // A new empty snapshot (class ID -1, feature type 1, shape type 0, every index -1, empty texts and
  // lists, no objects), of a feature class when `featureClass`. S_OK; E_POINTER; E_OUTOFMEMORY
  // (*snapshot null).
  static HRESULT Create(bool featureClass, IClassSnapshotSetup** snapshot) noexcept;

  ObjectClassSnapshot(IUnknown* outer, bool featureClass) noexcept : ComObjectOn(outer), featureClass_(featureClass) {}

  // IClassSnapshotRead (and its feature-class IDs): the values as set. Index and name pairs need
  // both out-pointers. Every getter answers E_POINTER for a null out-pointer; E_OUTOFMEMORY for a text.
  HRESULT ClassID(LONG* classId) override;
  HRESULT Name(BSTR* name) override;
  HRESULT AliasName(BSTR* name) override;
  HRESULT ModelName(BSTR* name) override;
  HRESULT InstanceClassID(IUID** classId) override;
  HRESULT ExtensionClassID(IUID** classId) override;
  HRESULT ExtensionProperties(IPropertyCollection** properties) override;
  HRESULT SubtypeField(LONG* index, BSTR* name) override;
  HRESULT OidField(LONG* index, BSTR* name) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT QueryDefinition(IQueryDefinition** definition) override;
  HRESULT OriginNameCount(LONG* count) override;
  // *name null first; DISP_E_BADINDEX outside 0..count-1.
  HRESULT OriginName(LONG index, BSTR* name) override;
  HRESULT DestinationNameCount(LONG* count) override;
  HRESULT DestinationName(LONG index, BSTR* name) override;
  HRESULT FeatureType(LONG* type) override;
  HRESULT ShapeType(LONG* type) override;
  HRESULT ShapeField(LONG* index, BSTR* name) override;
  HRESULT AreaField(LONG* index, BSTR* name) override;
  HRESULT LengthField(LONG* index, BSTR* name) override;
  HRESULT NetworkID(LONG* id) override;
  HRESULT GraphID(LONG* id) override;

  // IClassSnapshotSetup (and its feature-class IDs), as the interface says; texts: S_OK or
  // E_OUTOFMEMORY (unchanged).
  HRESULT SetClassID(LONG classId) override;
  HRESULT SetName(BSTR name) override;
  HRESULT SetAliasName(BSTR name) override;
  HRESULT SetModelName(BSTR name) override;
  HRESULT SetInstanceClassID(IUID* classId) override;
  HRESULT SetExtensionClassID(IUID* classId) override;
  HRESULT SetExtensionProperties(IPropertyCollection* properties) override;
  HRESULT SetSubtypeField(LONG index, BSTR name) override;
  HRESULT SetOidField(LONG index, BSTR name) override;
  HRESULT SetFields(IFieldList* fields) override;
  HRESULT SetQueryDefinition(IUnknown* definition) override;
  HRESULT AddOriginName(BSTR name) override;
  HRESULT AddDestinationName(BSTR name) override;
  HRESULT SetFeatureType(LONG type) override;
  HRESULT SetShapeType(LONG type) override;
  HRESULT SetShapeField(LONG index, BSTR name) override;
  HRESULT SetAreaField(LONG index, BSTR name) override;
  HRESULT SetLengthField(LONG index, BSTR name) override;
  HRESULT SetNetworkID(LONG id) override;
  HRESULT SetGraphID(LONG id) override;

  // IDuplicable. Duplicate: S_OK; E_POINTER; CopyFrom's failure (*copy null). CopyFrom: S_OK (also
  // for this snapshot itself, unchanged); E_POINTER for null; E_NOINTERFACE when `source` answers no
  // IClassSnapshotRead; E_FAIL when `source` is a feature-class snapshot and this one is not; a
  // read's failure. On failure this snapshot is unchanged. The feature-class part is taken only by a
  // feature-class snapshot, from any source (a table's snapshot gives its defaults). The name lists
  // become the source's. ContentEquals: E_NOTIMPL. SameInstance: S_OK, VARIANT_TRUE only for this
  // snapshot's own IDuplicable pointer; E_POINTER for a null argument.
  HRESULT Duplicate(IUnknown** copy) override;
  HRESULT CopyFrom(IUnknown* source) override;
  HRESULT ContentEquals(IUnknown* other, VARIANT_BOOL* equal) override;
  HRESULT SameInstance(IUnknown* other, VARIANT_BOOL* same) override;

 protected:
  bool InterfaceGateOpen(int gate) const noexcept override;

 private:
  // A field's index with its name.
  struct IndexedName {
    LONG index = -1;
    String name;
  };
  // Everything the snapshot holds but its flag.
  struct Content {
    LONG classId = -1;
    String name, aliasName, modelName;
    IndexedName oidField, subtypeField;
    InterfacePtr<IUID> instanceClassId, extensionClassId;
    InterfacePtr<IPropertyCollection> extensionProperties;
    InterfacePtr<IFieldList> fields;
    InterfacePtr<IQueryDefinition> queryDefinition;
    std::vector<String> originNames, destinationNames;
    LONG featureType = 1, shapeType = 0;
    IndexedName shapeField, areaField, lengthField;
    LONG networkId = -1, graphId = -1;
  };

  // The values of `source` written through this snapshot's setters, the feature-class part only
  // with the flag. S_OK; the first failure.
  HRESULT TakeValuesFrom(IClassSnapshotRead* source);
  HRESULT TakeFeatureValuesFrom(IClassSnapshotRead* source);

  const bool featureClass_;
  Content content_;
};
