// A detached snapshot of an object class's definition, the class restored from one, and the stored
// extent refreshed from the data.
#include <vector>

#include "classes/class_id_hand_out.h"
#include "classes/object_class_base.h"
#include "classes/object_class_snapshot.h"
#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "dictionary/answer_out_of_memory.h"
#include "wendle/bstring.h"

namespace {

// The dataset name of each relationship class of `list`, in order, added through `add`: S_OK or
// the first failure.
HRESULT AddRelationshipNames(const BaseArray<IRelationshipClassAccess*>& list, IClassSnapshotSetup* setup,
                             HRESULT (IClassSnapshotSetup::*add)(BSTR)) {
  // The member pointer lets one loop fill either the origin or the destination names. Names added
  // before a failure stay in the setup, which the caller then abandons.
  for (IRelationshipClassAccess* relationshipClass : list) {
    InterfacePtr<IDataset> dataset;
    HRESULT hr = dataset.QueryFrom(relationshipClass);
    BString name;
    if (SUCCEEDED(hr)) hr = dataset->Name(&name);
    if (SUCCEEDED(hr)) hr = (setup->*add)(name);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// `classId` given to `setup` through `set` as a new class-ID object: S_OK or the first failure.
HRESULT SetClassIdObject(IClassSnapshotSetup* setup, HRESULT (IClassSnapshotSetup::*set)(IUID*), REFCLSID classId) {
  InterfacePtr<IUID> made;
  const HRESULT hr = HandOutClassId(classId, made.Reset());
  return FAILED(hr) ? hr : (setup->*set)(made.Get());
}

// The name of `field`, or an empty text without a field: S_OK or the failure of reading it.
HRESULT FieldName(IFieldDefinition* field, BString& name) {
  // Without a field the text is left untouched, so it is empty because the callers pass a new one.
  return field ? field->Name(&name) : S_OK;
}

// The GUID of the snapshot's extension class-ID object into *classId, Object's when it is null.
HRESULT ReadExtensionClassId(IUID* object, CLSID* classId) {
  if (!object) {
    *classId = CLSID_Object;
    return S_OK;
  }
  return object->Guid(classId);
}

// The relationship classes the snapshot names through `count` and `at`, opened by `access`, appended
// to `opened`: S_OK; the first failure of a read or of opening one; E_NOINTERFACE for an object that
// is no relationship class.
HRESULT OpenRelationshipClasses(IClassSnapshotRead* snapshot, HRESULT (IClassSnapshotRead::*count)(LONG*),
                                HRESULT (IClassSnapshotRead::*at)(LONG, BSTR*), IWorkspaceTableAccess* access,
                                std::vector<InterfacePtr<IRelationshipClassAccess>>& opened) {
  // Starts at zero, and the loop also tests hr, so a failed count opens nothing.
  LONG names = 0;
  HRESULT hr = (snapshot->*count)(&names);
  for (LONG i = 0; SUCCEEDED(hr) && i < names; ++i) {
    BString name;
    InterfacePtr<IUnknown> object;
    InterfacePtr<IRelationshipClassAccess> relationshipClass;
    // The steps depend on each other: the name opens the object, and the object must then answer
    // as a relationship class. It joins the list after all three succeed, and the vector holds its
    // own reference, so a later failure releases what was opened.
    if (SUCCEEDED(hr = (snapshot->*at)(i, &name)) && SUCCEEDED(hr = access->OpenRelationshipClass(name, object.Reset())) &&
        SUCCEEDED(hr = relationshipClass.QueryFrom(object.Get())))
      opened.push_back(relationshipClass);
  }
  return hr;
}

// Appends `opened` to `list`, one reference each: S_OK; E_OUTOFMEMORY with nothing appended.
HRESULT AppendRelationshipClasses(BaseArray<IRelationshipClassAccess*>& list,
                                  const std::vector<InterfacePtr<IRelationshipClassAccess>>& opened) {
  // Remembered so that a failure part way can be undone. With 3 entries before and 2 added when
  // the heap runs out, count is 5 and RemoveAt takes 2 entries from position 3.
  const int32_t before = list.count;
  try {
    for (const auto& relationshipClass : opened) list.Add(relationshipClass.Get());
  } catch (char*) {  // the list found the heap exhausted: take the new entries out again
    list.RemoveAt(list.count - before, before);
    return E_OUTOFMEMORY;
  }
  // References are taken after the last Add has succeeded. Until then the list holds bare
  // pointers, which is why the undo above removes entries without releasing them.
  for (const auto& relationshipClass : opened) relationshipClass->AddRef();
  return S_OK;
}

// What RestoreFromSnapshot reads before it changes the class.
struct SnapshotValues {
  // The feature values keep these defaults for a snapshot without a feature part; featurePart
  // tells the caller not to use them.
  LONG classId = -1, subtypeIndex = -1, featureType = 0, networkId = -1, graphId = -1;
  CLSID instanceClsid{}, extensionClsid{};
  InterfacePtr<IPropertyCollection> extensionProperties;
  BString subtypeName, aliasName, modelName;
  bool featurePart = false;

  HRESULT Read(IClassSnapshotRead* snapshot) {
    InterfacePtr<IUID> instance, extension;
    HRESULT hr = snapshot->ClassID(&classId);
    if (SUCCEEDED(hr)) hr = snapshot->InstanceClassID(instance.Reset());
    // The instance class ID is required, so a missing object is a failure. A missing extension is
    // allowed and becomes Object's class ID below.
    if (SUCCEEDED(hr)) hr = instance ? instance->Guid(&instanceClsid) : E_FAIL;
    if (SUCCEEDED(hr)) hr = snapshot->ExtensionClassID(extension.Reset());
    if (SUCCEEDED(hr)) hr = ReadExtensionClassId(extension.Get(), &extensionClsid);
    if (SUCCEEDED(hr)) hr = snapshot->ExtensionProperties(extensionProperties.Reset());
    if (SUCCEEDED(hr)) hr = snapshot->SubtypeField(&subtypeIndex, &subtypeName);
    if (SUCCEEDED(hr)) hr = snapshot->AliasName(&aliasName);
    if (SUCCEEDED(hr)) hr = snapshot->ModelName(&modelName);
    if (FAILED(hr)) return hr;
    InterfacePtr<IFeatureClassSnapshotRead> feature;
    // Not answering the feature interface is no failure: it marks the snapshot of a plain object
    // class, and reading ends there.
    featurePart = SUCCEEDED(feature.QueryFrom(snapshot));
    if (!featurePart) return S_OK;
    hr = feature->FeatureType(&featureType);
    if (SUCCEEDED(hr)) hr = feature->NetworkID(&networkId);
    if (SUCCEEDED(hr)) hr = feature->GraphID(&graphId);
    return hr;
  }
};

}  // namespace

// IClassSnapshotSource

HRESULT ObjectClassBase::MakeSnapshot(IClassSnapshotRead** snapshot) {
  if (!snapshot) return E_POINTER;
  *snapshot = nullptr;
  // Copying names allocates, and an exception must not leave a COM method, so running out of
  // memory is turned into a result here.
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IClassSnapshotSetup> setup;
    // The flag decides whether the snapshot has a feature part, which FillFeatureSnapshot later
    // asks for. Both must go by the same isFeatureClass.
    HRESULT hr = ObjectClassSnapshot::Create(isFeatureClass, setup.Reset());
    if (FAILED(hr)) return hr;
    InterfacePtr<IUnknown> rowIO;
    // One chain that stops at the first failure and leaves it in hr. The closing isFeatureClass is
    // no step: for a plain class it makes the condition false while hr is still a success, so the
    // feature part is skipped and the snapshot is handed out all the same.
    if (SUCCEEDED(hr = setup->SetClassID(objectClassId)) && SUCCEEDED(hr = setup->SetName(BString(name))) &&
        SUCCEEDED(hr = setup->SetAliasName(BString(aliasName))) &&
        SUCCEEDED(hr = setup->SetModelName(BString(modelName))) &&
        SUCCEEDED(hr = SetClassIdObject(setup.Get(), &IClassSnapshotSetup::SetInstanceClassID, instanceClsid)) &&
        SUCCEEDED(hr = SetClassIdObject(setup.Get(), &IClassSnapshotSetup::SetExtensionClassID, extensionClsid)) &&
        SUCCEEDED(hr = setup->SetExtensionProperties(extensionProperties.Get())) &&
        SUCCEEDED(hr = setup->SetSubtypeField(subtypeFieldIndex, BString(subtypeFieldName))) &&
        SUCCEEDED(hr = setup->SetOidField(oidFieldIndex, BString(oidFieldName))) &&
        SUCCEEDED(hr = setup->SetFields(fields.Get())) && SUCCEEDED(hr = DerivedClassReference(rowIO.Reset())) &&
        SUCCEEDED(hr = setup->SetQueryDefinition(rowIO.Get())) &&
        SUCCEEDED(hr = AddRelationshipNames(originRelationshipClasses, setup.Get(), &IClassSnapshotSetup::AddOriginName)) &&
        SUCCEEDED(hr = AddRelationshipNames(destinationRelationshipClasses, setup.Get(),
                                            &IClassSnapshotSetup::AddDestinationName)) &&
        isFeatureClass)
      hr = FillFeatureSnapshot(setup.Get());
    // The caller's pointer is filled as the last step, so after an earlier failure it stays null
    // and the half-filled setup is released.
    if (SUCCEEDED(hr)) hr = setup->QueryInterface(IID_IClassSnapshotRead, reinterpret_cast<void**>(snapshot));
    return hr;
  });
}

HRESULT ObjectClassBase::FillFeatureSnapshot(IClassSnapshotSetup* snapshot) {
  InterfacePtr<IFeatureClassSnapshotSetup> setup;
  HRESULT hr = setup.QueryFrom(snapshot);
  BString areaName, lengthName;
  // Both names are read before the first setter is called; a field that is absent gives an empty
  // text.
  if (SUCCEEDED(hr)) hr = FieldName(areaField.Get(), areaName);
  if (SUCCEEDED(hr)) hr = FieldName(lengthField.Get(), lengthName);
  if (SUCCEEDED(hr)) hr = setup->SetFeatureType(featureType);
  if (SUCCEEDED(hr)) hr = setup->SetShapeType(shapeType);
  // Area and length are optional. Without the field the setter is not called, and the snapshot
  // keeps what it was created with.
  if (SUCCEEDED(hr) && areaField) hr = setup->SetAreaField(areaFieldIndex, areaName);
  if (SUCCEEDED(hr) && lengthField) hr = setup->SetLengthField(lengthFieldIndex, lengthName);
  if (SUCCEEDED(hr)) hr = setup->SetShapeField(shapeFieldIndex, BString(shapeFieldName));
  if (SUCCEEDED(hr)) hr = setup->SetNetworkID(geomNetworkId);
  // A graph ID other than 0 is recorded when objectIdsUsable is set. With graphId 12 and the flag
  // clear, the ID is left out and the snapshot still succeeds.
  if (SUCCEEDED(hr) && (graphId == 0 || objectIdsUsable)) hr = setup->SetGraphID(graphId);
  return hr;
}

// Main-table operations.

HRESULT ObjectClassBase::RestoreFromSnapshot(IClassSnapshotRead* snapshot) {
  if (!snapshot) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    // Everything that can be read from the snapshot is read before the class is touched, so an
    // incomplete snapshot leaves the class as it was.
    SnapshotValues values;
    HRESULT hr = values.Read(snapshot);
    InterfacePtr<IWorkspace> workspace;
    if (SUCCEEDED(hr)) hr = Workspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
    // Without a workspace the query also gives null, so the two cases are told apart here.
    if (!access) return workspace ? E_NOINTERFACE : E_FAIL;
    std::vector<InterfacePtr<IRelationshipClassAccess>> origins, destinations;
    // Both lists are opened in full before either is appended, so a relationship class that cannot
    // be opened changes nothing.
    if (FAILED(hr = OpenRelationshipClasses(snapshot, &IClassSnapshotRead::OriginNameCount,
                                            &IClassSnapshotRead::OriginName, access.Get(), origins)) ||
        FAILED(hr = OpenRelationshipClasses(snapshot, &IClassSnapshotRead::DestinationNameCount,
                                            &IClassSnapshotRead::DestinationName, access.Get(), destinations)))
      return hr;
    // These conversions may run out of memory, so they are made while the class is still
    // unchanged. Later the texts are moved in.
    String subtypeName(values.subtypeName), alias(values.aliasName), model(values.modelName);
    // The opened classes are added behind those already in the list; existing entries are not
    // replaced.
    if (FAILED(hr = AppendRelationshipClasses(originRelationshipClasses, origins))) return hr;
    if (FAILED(hr = AppendRelationshipClasses(destinationRelationshipClasses, destinations))) {
      // The new origins sit at the end of the list. With 2 entries before and 3 added, count is 5,
      // so 3 are removed from position 2. The references taken by AppendRelationshipClasses are
      // then given back, while the vector's own keep the objects alive until it goes.
      originRelationshipClasses.RemoveAt(LONG(origins.size()), originRelationshipClasses.count - LONG(origins.size()));
      for (const auto& relationshipClass : origins) relationshipClass->Release();
      return hr;
    }
    // From here to the last line there are plain assignments and moves, so the definition changes
    // as a whole.
    objectClassId = values.classId;
    instanceClsid = values.instanceClsid;
    extensionClsid = values.extensionClsid;
    extensionProperties = std::move(values.extensionProperties);
    subtypeFieldIndex = values.subtypeIndex;
    subtypeFieldName = std::move(subtypeName);
    aliasName = std::move(alias);
    modelName = std::move(model);
    // A snapshot without a feature part leaves the class's feature type, network and graph as they
    // are.
    if (values.featurePart) {
      featureType = values.featureType;
      geomNetworkId = values.networkId;
      graphId = values.graphId;
    }
    // A class ID of -1 ends the restore without loading field information; with another ID the
    // result is that of LoadFieldInfo, which runs after the new values are in place.
    return objectClassId == -1 ? S_OK : LoadFieldInfo();
  });
}

// IClassExtentRefresh

HRESULT ObjectClassBase::RefreshStoredExtent() {
  InterfacePtr<IImportedShape> envelope;
  HRESULT hr = ComputeStoredExtent(envelope.Reset());
  if (FAILED(hr)) return hr;
  // Success without an envelope is treated as a failure, since there would be nothing to store.
  if (!envelope) return E_FAIL;
  WKSEnvelope bounds{};
  // The order is Z minimum, Z maximum, M minimum, M maximum, and extentRanges keeps the same
  // order.
  double ranges[4]{};
  if (FAILED(hr = envelope->QueryWKSEnvelope(&bounds)) || FAILED(hr = envelope->ZMin(&ranges[0])) ||
      FAILED(hr = envelope->ZMax(&ranges[1])) || FAILED(hr = envelope->MMin(&ranges[2])) ||
      FAILED(hr = envelope->MMax(&ranges[3])))
    return hr;
  // Stored after all five reads have succeeded, so a failed read leaves the former extent and
  // ranges together and not a mix of old and new.
  extent = bounds;
  for (int i = 0; i < 4; ++i) extentRanges[i] = ranges[i];
  return S_OK;
}
