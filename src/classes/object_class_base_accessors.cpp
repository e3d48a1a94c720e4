// The read side of a class's schema: the schema slots of IRowTable and IObjectClassSchema the base
// answers, the class methods of IGeometryClass and INetworkFeatureClass, the extent and spatial
// reference, the field indexes of IClassMaintenance, the network-class information of network
// feature classes, and the helpers that grow the extent by stored features, take class IDs from
// class-ID objects and hand network attributes to the logical network. Everything here answers from
// the class's fields; nothing touches the dictionary.
#include <new>

#include "classes/class_id_hand_out.h"
#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "datasets/dataset_array_enumerator.h"
#include "datasets/filtered_dataset_enumerator.h"
#include "geometry/envelope.h"
#include "interfaces/datasets.h"
#include "interfaces/network.h"
#include "logicalnet/logical_network.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/object_set.h"

namespace {

// *out = `held` with a new reference (null when none). S_OK; E_POINTER.
template <class I, class Out>
HRESULT HandOutHeld(I* held, Out** out) noexcept {
  if (!out) return E_POINTER;
  *out = held;
  if (held) held->AddRef();
  return S_OK;
}

// *out = `index`: S_OK, or S_FALSE when it is -1. E_POINTER.
HRESULT HandOutFieldIndex(LONG index, LONG* out) noexcept {
  if (!out) return E_POINTER;
  *out = index;
  // S_FALSE passes SUCCEEDED, so a caller that needs a real field compares with S_OK or looks at
  // the index: 3 gives S_OK, while -1 is still written to *out and gives S_FALSE.
  return index == -1 ? S_FALSE : S_OK;
}

// The logical network of a network class's geometric network (not held by the class): its
// IGeometricNetworkAccess GetLogicalNetwork. E_FAIL without a network; the network's failures.
HRESULT LogicalNetworkOf(IUnknown* geometricNetwork, InterfacePtr<IUnknown>& logicalNetwork) noexcept {
  if (!geometricNetwork) return E_FAIL;
  InterfacePtr<IGeometricNetworkAccess> network;
  HRESULT hr = network.QueryFrom(geometricNetwork);
  if (FAILED(hr)) return hr;
  hr = network->GetLogicalNetwork(logicalNetwork.Reset());
  // A call that succeeds but yields no object becomes E_FAIL, so after a success the callers use
  // logicalNetwork without a null check of their own.
  return SUCCEEDED(hr) && !logicalNetwork ? E_FAIL : hr;
}

// The logical network's class information, as LogicalNetworkOf and then its ILogicalNetworkClassInfo.
HRESULT NetworkClassInfoOf(IUnknown* geometricNetwork, InterfacePtr<IUnknown>& logicalNetwork,
                           InterfacePtr<ILogicalNetworkClassInfo>& classInfo) noexcept {
  const HRESULT hr = LogicalNetworkOf(geometricNetwork, logicalNetwork);
  return FAILED(hr) ? hr : classInfo.QueryFrom(logicalNetwork);
}

// A network field that the class loads on first need: E_POINTER for a null out; `load` unless
// `loaded` (its failure returned); then the index and the name, read after the load.
template <class Load>
HRESULT HandOutLoadedField(bool loaded, Load load, const LONG& index, const String& fieldName, LONG* indexOut,
                           BSTR* nameOut) noexcept {
  if (!indexOut || !nameOut) return E_POINTER;
  // `index` and `fieldName` are references to the very members that `load` fills. Taken by value,
  // they would hand out on the first call what the members held before the load.
  if (!loaded) {
    const HRESULT hr = load();
    if (FAILED(hr)) return hr;
  }
  *indexOut = index;
  return HandOutText(fieldName, nameOut);
}

// Reads a class-ID object's GUID into `target`; all zeros becomes `zeroReplacement` when one is
// given. S_OK; E_POINTER; the object's failure (target unchanged).
HRESULT ReadClassIdObject(IUID* classId, CLSID& target, const CLSID* zeroReplacement) noexcept {
  if (!classId) return E_POINTER;
  GUID guid = GUID_NULL;
  const HRESULT hr = classId->Guid(&guid);
  if (FAILED(hr)) return hr;
  target = zeroReplacement && guid == GUID_NULL ? *zeroReplacement : guid;
  return S_OK;
}

}  // namespace

// IRowTable and IObjectClassSchema: the schema slots.

HRESULT ObjectClassBase::FindField(BSTR fieldName, LONG* position) {
  // A class without a field list fails here, which is a different answer from a name that is not
  // in the list: AddWeightedField and PushNetworkAttributes check for a success with position -1
  // and report that as field not found.
  if (!fields) return E_FAIL;
  return fields->FindField(fieldName, position);
}

HRESULT ObjectClassBase::Fields(IFieldList** list) { return HandOutHeld(fields.Get(), list); }

HRESULT ObjectClassBase::HasOID(VARIANT_BOOL* has) { return HandOutFlag(oidFieldIndex != -1, has); }

HRESULT ObjectClassBase::OIDFieldName(BSTR* fieldName) { return HandOutText(oidFieldName, fieldName); }

HRESULT ObjectClassBase::ClassID(IUID** classId) { return HandOutClassId(instanceClsid, classId); }

HRESULT ObjectClassBase::ExtensionClassID(IUID** classId) {
  if (!classId) return E_POINTER;
  *classId = nullptr;
  // CLSID_Object answers as no class ID: the caller gets S_OK with a null pointer, so success
  // alone does not mean there is an object to use. SetExtensionClsidFromObject stores this value
  // in place of an all-zero GUID.
  return extensionClsid == CLSID_Object ? S_OK : HandOutClassId(extensionClsid, classId);
}

// IObjectIdSupport and IObjectIdSwitch.

HRESULT ObjectClassBase::HasUsableObjectIds(VARIANT_BOOL* usable) {
  // An object ID field alone is not enough; the switch kept by SetObjectIdsUsable must be on as
  // well. The test is against VARIANT_FALSE, so both VARIANT_TRUE (-1) and a plain 1 count as on.
  return HandOutFlag(oidFieldIndex != -1 && objectIdsUsable != VARIANT_FALSE, usable);
}

HRESULT ObjectClassBase::ObjectIdsUsable(VARIANT_BOOL* usable) { return HandOutValue(objectIdsUsable, usable); }

HRESULT ObjectClassBase::SetObjectIdsUsable(VARIANT_BOOL usable) {
  objectIdsUsable = usable;
  return S_OK;
}

// IObjectClassSchema, IGeometryClass and INetworkFeatureClass: the class methods.

HRESULT ObjectClassBase::ObjectClassID(LONG* classId) { return HandOutValue(objectClassId, classId); }

// A single role needs one filtered enumerator over the class's own relationship list. For any
// role, an origin and a destination enumerator are made and joined in that order; if either cannot
// be made, the caller's pointer stays null and the smart pointers release what was made.
HRESULT ObjectClassBase::RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  IUnknown* const list = static_cast<IClassRelationshipList*>(this);
  if (role != kRelationshipRoleAny) return FilteredDatasetEnumerator::Create(list, role, enumerator);
  InterfacePtr<IRelationshipClassEnumerator> origin, destination;
  HRESULT hr = FilteredDatasetEnumerator::Create(list, kRelationshipRoleOrigin, origin.Reset());
  if (SUCCEEDED(hr)) hr = FilteredDatasetEnumerator::Create(list, kRelationshipRoleDestination, destination.Reset());
  return FAILED(hr) ? hr : DatasetArrayEnumerator::Create(origin.Get(), destination.Get(), enumerator);
}

// The alias falls back to the class name, so a class that was given no alias still shows its name.
HRESULT ObjectClassBase::AliasName(BSTR* alias) { return HandOutText(aliasName.IsEmpty() ? name : aliasName, alias); }

HRESULT ObjectClassBase::ShapeType(LONG* type) { return HandOutValue(shapeType, type); }

HRESULT ObjectClassBase::FeatureType(LONG* type) { return HandOutValue(featureType, type); }

HRESULT ObjectClassBase::ShapeFieldName(BSTR* fieldName) { return HandOutText(shapeFieldName, fieldName); }

HRESULT ObjectClassBase::AreaField(IFieldDefinition** field) {
  const HRESULT hr = HandOutHeld(areaField.Get(), field);
  // Success without a field turns into S_FALSE with a null pointer. Testing for S_OK first lets
  // the E_POINTER of a null `field` through unchanged.
  return hr == S_OK && !areaField ? S_FALSE : hr;
}

HRESULT ObjectClassBase::LengthField(IFieldDefinition** field) {
  const HRESULT hr = HandOutHeld(lengthField.Get(), field);
  return hr == S_OK && !lengthField ? S_FALSE : hr;
}

HRESULT ObjectClassBase::FeatureDataset(IUnknown** dataset) {
  if (!dataset) return E_POINTER;
  *dataset = nullptr;
  // The owner that does not answer IFeatureDataset is handed out as none.
  if (ownerDataset) ownerDataset->QueryInterface(IID_IFeatureDataset, reinterpret_cast<void**>(dataset));
  // A refused query is still S_OK: COM has QueryInterface null the pointer when it fails, so the
  // caller tells the cases apart by the pointer and not by the result.
  return S_OK;
}

HRESULT ObjectClassBase::FeatureClassID(LONG* classId) { return HandOutValue(objectClassId, classId); }

HRESULT ObjectClassBase::GeometricNetwork(IUnknown** network) { return HandOutHeld(geometricNetwork, network); }

// Searches the two parallel arrays that AddWeightedField fills. With field indexes {4, 7} and
// weight IDs {10, 11}, field 7 answers 11, and field 5 answers -1 with S_FALSE. The first match
// wins, so a field added twice answers with its earlier weight.
HRESULT ObjectClassBase::WeightIdOfField(LONG fieldIndex, LONG* weightId) {
  if (!weightId) return E_POINTER;
  *weightId = -1;
  for (int32_t i = 0; i < weightFieldIndexes.count; ++i) {
    if (weightFieldIndexes[i] != fieldIndex) continue;
    *weightId = weightIds[i];
    return S_OK;
  }
  return S_FALSE;
}

HRESULT ObjectClassBase::AncillaryRole(LONG* role) {
  if (!role) return E_POINTER;
  // The first request asks the logical network, so a class without a geometric network fails here
  // with E_FAIL and leaves *role unwritten. A failed load does not set the flag, and the next call
  // tries again.
  if (!ancillaryRoleLoaded) {
    const HRESULT hr = LoadAncillaryRoleField();
    if (FAILED(hr)) return hr;
  }
  *role = ancillaryRole;
  return S_OK;
}

// ISpatialExtentSource.

HRESULT ObjectClassBase::SpatialReference(ISpatialReference** reference) {
  return HandOutHeld(spatialReference.Get(), reference);
}

HRESULT ObjectClassBase::Extent(IImportedShape** envelope) {
  if (!envelope) return E_POINTER;
  *envelope = nullptr;
  InterfacePtr<IImportedShape> made;
  if (FAILED(made.CreateInstance(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER)) || !made) return E_FAIL;
  // The qualified name bypasses virtual dispatch, so an override of FillEnvelopeWithExtent in a
  // derived class is not used here.
  const HRESULT hr = ObjectClassBase::FillEnvelopeWithExtent(made.Get());
  // Detach passes the only reference on to the caller. On failure `made` releases the envelope and
  // the caller keeps null.
  if (SUCCEEDED(hr)) *envelope = made.Detach();
  return hr;
}

HRESULT ObjectClassBase::FillEnvelopeWithExtent(IImportedShape* envelope) {
  if (!envelope) return E_POINTER;
  // An empty extent sets no Z or M range. Otherwise extentRanges is read in the fixed order Z min,
  // Z max, M min, M max, which code that fills it has to keep. The spatial reference is set in
  // both cases.
  if (extent.IsEmpty()) {
    envelope->SetEmpty();
  } else {
    envelope->PutWKSEnvelope(extent);
    envelope->SetZMin(extentRanges[0]);
    envelope->SetZMax(extentRanges[1]);
    envelope->SetMMin(extentRanges[2]);
    envelope->SetMMax(extentRanges[3]);
  }
  return envelope->SetSpatialReference(spatialReference.Get());
}

// IClassMaintenance: the field indexes.

HRESULT ObjectClassBase::ShapeFieldIndex(LONG* index) { return HandOutValue(shapeFieldIndex, index); }
HRESULT ObjectClassBase::AreaFieldIndex(LONG* index) { return HandOutFieldIndex(areaFieldIndex, index); }
HRESULT ObjectClassBase::LengthFieldIndex(LONG* index) { return HandOutFieldIndex(lengthFieldIndex, index); }

// INetworkClassInfo.

HRESULT ObjectClassBase::AddWeightedField(LONG weightId, BSTR fieldName) {
  LONG index = -1;
  const HRESULT hr = FindField(fieldName, &index);
  if (FAILED(hr)) return hr;
  // FindField can succeed without finding the name, so -1 needs its own check; stored, it would
  // put a weight on a field that does not exist.
  if (index == -1) return ReportError(kFieldNotFound, &IID_INetworkClassInfo, nullptr);
  try {
    weightFieldIndexes.Add(index);
  } catch (char*) {
    return E_OUTOFMEMORY;
  }
  try {
    weightIds.Add(weightId);
  } catch (char*) {
    // Entry i of one array belongs to entry i of the other. If the weight ID cannot be added, the
    // index goes out again; left in, it would make WeightIdOfField read past the end of weightIds.
    weightFieldIndexes.RemoveAt();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The class takes the network's ID with it, as its record does when the network registers it; a
// class let go of (null) answers none again.
HRESULT ObjectClassBase::SetGeometricNetwork(IUnknown* network) {
  // The pointer is kept without a reference, so the network must stay alive while the class may
  // use it, or be cleared first by a call with null.
  geometricNetwork = network;
  LONG networkId = -1;
  if (!network) geomNetworkId = -1;
  if (auto dataset = InterfacePtr<IDeletableDataset>::ConstructQuery(network);
      dataset && SUCCEEDED(dataset->DatasetID(&networkId)) && networkId > 0)
    geomNetworkId = networkId;
  return S_OK;
}

HRESULT ObjectClassBase::SetAncillaryRole(LONG role) {
  ancillaryRole = role;
  return S_OK;
}

HRESULT ObjectClassBase::BuildWeightedFieldList(LONG* count) {
  if (!count) return E_POINTER;
  *count = -1;
  // The list is built once and then reused, so weighted fields count only if AddWeightedField ran
  // before the first build.
  if (!weightedFieldsBuilt) {
    LONG fieldCount = 0;
    if (fields) fields->FieldCount(&fieldCount);
    HRESULT hr = S_OK;
    try {
      for (LONG index = 0; index < fieldCount && SUCCEEDED(hr); ++index) {
        LONG weightId = -1;
        hr = WeightIdOfField(index, &weightId);
        // S_FALSE means a field without a weight and is skipped; a failure also gets here, and the
        // loop condition then ends the loop. The pairs come out in field order, not in the order
        // added: weights added for fields 4 and then 2 are listed as 2, 4.
        if (hr != S_OK) continue;
        weightedFieldIndexes.Add(index);
        weightedFieldWeightIds.Add(weightId);
      }
    } catch (char*) {
      hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
      // The list is built whole or not at all.
      weightedFieldIndexes.Reset();
      weightedFieldWeightIds.Reset();
      return hr;
    }
    weightedFieldsBuilt = true;
  }
  *count = weightedFieldIndexes.count;
  return S_OK;
}

HRESULT ObjectClassBase::AncillaryRoleField(LONG* index, BSTR* fieldName) {
  return HandOutLoadedField(
      ancillaryRoleLoaded, [this] { return LoadAncillaryRoleField(); }, ancillaryRoleFieldIndex,
      ancillaryRoleFieldName, index, fieldName);
}

HRESULT ObjectClassBase::EnabledField(LONG* index, BSTR* fieldName) {
  return HandOutLoadedField(
      enabledFieldLoaded, [this] { return LoadEnabledField(); }, enabledFieldIndex, enabledFieldName, index,
      fieldName);
}

HRESULT ObjectClassBase::WeightedField(LONG position, LONG* fieldIndex, LONG* weightId) {
  // BuildWeightedFieldList has to succeed first; its count gives the valid positions, 0 to count -
  // 1.
  if (!weightedFieldsBuilt) return E_FAIL;
  if (!fieldIndex || !weightId) return E_POINTER;
  *fieldIndex = *weightId = -1;
  if (position < 0 || position >= weightedFieldIndexes.count) return E_INVALIDARG;
  *fieldIndex = weightedFieldIndexes[position];
  *weightId = weightedFieldWeightIds[position];
  return S_OK;
}

HRESULT ObjectClassBase::GeomNetworkID(LONG* id) { return HandOutValue(geomNetworkId, id); }

// The helpers called on the class itself.

HRESULT ObjectClassBase::GrowExtentByFeature(IUnknown* row) noexcept {
  // Rows that are not features are passed over with S_OK, so a mixed set does not stop
  // GrowExtentByCursor.
  auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row);
  if (!feature) return S_OK;
  if (auto change = InterfacePtr<IShapeChangeInfo>::ConstructQuery(feature)) {
    // Starts as changed, so only a clear VARIANT_FALSE skips the row. A row that cannot tell
    // whether its shape changed is still counted into the extent.
    VARIANT_BOOL changed = VARIANT_TRUE;
    if (SUCCEEDED(change->ShapeChanged(&changed)) && changed == VARIANT_FALSE) return S_OK;
  }
  InterfacePtr<IImportedGeometry> shape;
  if (SUCCEEDED(feature->Shape(shape.Reset())) && shape) UnionExtentWithShape(shape.Get());
  return S_OK;
}

HRESULT ObjectClassBase::GrowExtentByCursor(IObjectSet* rows) noexcept {
  if (!rows) return E_POINTER;
  // Rewinds the set, since an earlier reader may have left it partway and the rows before that
  // point would be missed.
  if (FAILED(rows->Reset())) return E_FAIL;
  InterfacePtr<IUnknown> row;
  while (rows->Next(row.Reset()) == S_OK) GrowExtentByFeature(row.Get());
  return S_OK;
}

HRESULT ObjectClassBase::SetInstanceClsidFromObject(IUID* classId) noexcept {
  return ReadClassIdObject(classId, instanceClsid, nullptr);
}

HRESULT ObjectClassBase::SetExtensionClsidFromObject(IUID* classId) noexcept {
  return ReadClassIdObject(classId, extensionClsid, &CLSID_Object);
}

HRESULT ObjectClassBase::LoadAncillaryRoleField() noexcept {
  InterfacePtr<IUnknown> logicalNetwork;
  InterfacePtr<ILogicalNetworkClassInfo> classInfo;
  HRESULT hr = NetworkClassInfoOf(geometricNetwork, logicalNetwork, classInfo);
  if (FAILED(hr)) return hr;
  // The present role goes in as the starting value and remains if the network succeeds without
  // writing one.
  LONG role = ancillaryRole;
  BString roleFieldName;
  const HRESULT found = classInfo->AncillaryRoleField(objectClassId, &role, &roleFieldName);
  if (FAILED(found)) return found;
  LONG index = -1;
  // Without an S_OK answer or with role 0 there is no field to look up. The index stays -1, and
  // the load still counts as done.
  if (found == S_OK && role != 0) {
    hr = FindField(roleFieldName, &index);
    if (FAILED(hr)) return hr;
  }
  try {
    ancillaryRoleFieldName = TextOf(roleFieldName);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Everything that can fail is behind this point, so role, index and flag change together, with
  // the flag last.
  ancillaryRole = role;
  ancillaryRoleFieldIndex = index;
  ancillaryRoleLoaded = true;
  return S_OK;
}

HRESULT ObjectClassBase::LoadEnabledField() noexcept {
  InterfacePtr<IUnknown> logicalNetwork;
  InterfacePtr<ILogicalNetworkClassInfo> classInfo;
  HRESULT hr = NetworkClassInfoOf(geometricNetwork, logicalNetwork, classInfo);
  if (FAILED(hr)) return hr;
  BString fieldName;
  hr = classInfo->EnabledFieldName(objectClassId, &fieldName);
  if (FAILED(hr)) return hr;
  LONG index = -1;
  // Only a failed lookup is an error here. A success with -1 is stored as the index, unlike in
  // PushNetworkAttributes, which refuses it.
  if (FAILED(FindField(fieldName, &index))) return ReportError(kFieldNotFound, &IID_IStoredRow, nullptr);
  try {
    enabledFieldName = TextOf(fieldName);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  enabledFieldIndex = index;
  enabledFieldLoaded = true;
  return S_OK;
}

HRESULT ObjectClassBase::PushNetworkAttributes(IFeatureRowCursor* features) noexcept {
  if (!features) return E_POINTER;
  InterfacePtr<IUnknown> logicalNetwork;
  HRESULT hr = LogicalNetworkOf(geometricNetwork, logicalNetwork);
  if (FAILED(hr)) return hr;
  LONG weightedCount = 0;
  // Must come before the loop, which reads the weighted field arrays directly by position up to
  // this count.
  hr = BuildWeightedFieldList(&weightedCount);
  if (FAILED(hr)) return hr;
  LONG classId = -1, lengthIndex = -1;
  ObjectClassID(&classId);
  // The result is not checked: a class without a length field gives -1, and SyncWeight receives
  // that value as it is.
  LengthFieldIndex(&lengthIndex);
  InterfacePtr<ILogicalNetworkClassInfo> classInfo;
  hr = classInfo.QueryFrom(logicalNetwork);
  if (FAILED(hr)) return hr;
  BString enabledName;
  hr = classInfo->EnabledFieldName(classId, &enabledName);
  if (FAILED(hr)) return hr;
  LONG enabledIndex = -1;
  hr = FindField(enabledName, &enabledIndex);
  if (FAILED(hr)) return hr;
  if (enabledIndex == -1) return ReportError(kFieldNotFound, &IID_IStoredRow, nullptr);
  InterfacePtr<IFeatureRow> feature;
  // Each feature gets its enabled state first and then one SyncWeight per weighted field, so two
  // weights make three calls. The first failure, including a feature without INetworkFeatureEdit,
  // ends the run; features before it have already been handed over, and nothing here takes them
  // back.
  while (features->NextFeature(feature.Reset()) == S_OK) {
    InterfacePtr<INetworkFeatureEdit> edit;
    hr = edit.QueryFrom(feature);
    if (SUCCEEDED(hr)) hr = edit->SyncEnabledState(logicalNetwork.Get(), enabledIndex);
    for (LONG i = 0; i < weightedCount && SUCCEEDED(hr); ++i)
      hr = edit->SyncWeight(logicalNetwork.Get(), classId, lengthIndex, weightedFieldIndexes[i],
                            weightedFieldWeightIds[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
