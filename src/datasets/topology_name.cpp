/*
 * Implements a name for a topology that can open it, name its tables and write itself to a stream.
 * The held feature-dataset name is the centre of its state: Open goes through it, and the
 * workspace name is taken from it and replaced along with it. The table names also need the
 * topology ID, which the stream does not carry, so the ID must be set again on a newly loaded name
 * before they are asked for.
 */
#include "datasets/topology_name.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "geometry/geometry.h"
#include "interfaces/datasets.h"
#include "interfaces/topology.h"
#include "schema/persisted_classes.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"
#include "workspace/topology_maintenance.h"

namespace {

// Save writes this number first, and Load refuses anything higher. A change to the stream layout
// needs a higher number and a Load that still reads the old layout.
constexpr SHORT kTopologyNameVersion = 1;

// The suffix of the error table of `geometryType` (1 point, 3 polyline, 4 polygon); null for any
// other type.
const OLECHAR* ErrorTableSuffix(LONG geometryType) noexcept {
  // The literals live as long as the program, so callers never free them. Type 4 gives
  // "PolyErrors"; null makes ErrorClassName answer E_INVALIDARG.
  switch (geometryType) {
    case kGeometryPoint:
      return u"PointErrors";
    case kGeometryPolyline:
      return u"LineErrors";
    case kGeometryPolygon:
      return u"PolyErrors";
    default:
      return nullptr;
  }
}

}  // namespace

ComObjectBase* CreateTopologyName(IUnknown* outer) { return CreateComObject<TopologyName>(outer); }

TopologyName::TopologyName(IUnknown* outer) noexcept
    : ComObjectOn(outer, kDatasetTypeTopology, kTopologyNameVersion) {}

HRESULT TopologyName::PutMonikerText(BSTR text) { return SetName(text); }

HRESULT TopologyName::MonikerText(BSTR* text) { return Name(text); }

HRESULT TopologyName::Open(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Without a feature-dataset name there is nothing to query, and the null result ends in E_FAIL
  // below.
  auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(featureDatasetName_);
  if (!moniker) return E_FAIL;
  InterfacePtr<IUnknown> opened;
  HRESULT hr = moniker->Open(opened.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureDataset> dataset;
  if (FAILED(hr = dataset.QueryFrom(opened))) return hr;
  auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(dataset);
  if (!topologies) return E_NOINTERFACE;
  InterfacePtr<ITopologyDataset> topology;
  // Building the BString can run out of memory, so the lookup by name runs inside the guard.
  hr = GuardOutOfMemory(IID_INameMoniker,
                        [&] { return topologies->GetTopologyByName(BString(DatasetName()), topology.Reset()); });
  if (FAILED(hr)) return hr;
  // Asking for IUnknown gives the object's COM identity pointer with a reference of its own for
  // the caller; the one in `topology` is dropped on return.
  return topology->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT TopologyName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_TopologyName, clsid); }

WorkspaceDelegatedMoniker::DelegationAnswers TopologyName::Answers() const noexcept {
  return {.keepsOpenFailure = true};
}

// The held feature-dataset name is dereferenced without a test, so callers must have checked it.
// With ID 12 and the suffix "DirtyAreas" the class is named "T_12_DirtyAreas".
HRESULT TopologyName::TableClassName(const OLECHAR* suffix, INameMoniker** name) const {
  InterfacePtr<IWorkspaceName> workspaceName;
  // If no workspace name comes back, null goes to SetWorkspaceName below, and its answer decides.
  featureDatasetName_->WorkspaceName(workspaceName.Reset());  // its answer is not looked at
  InterfacePtr<IDatasetMoniker> made;
  HRESULT hr = made.CreateInstance(CLSID_FeatureClassName, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = made->SetWorkspaceName(workspaceName.Get()))) return hr;
  hr = GuardOutOfMemory(IID_ITopologyMoniker,
                        [&] { return made->SetName(BString(TopologyTableName(topologyId_, suffix))); });
  if (FAILED(hr)) return hr;
  return made->QueryInterface(IID_INameMoniker, reinterpret_cast<void**>(name));
}

HRESULT TopologyName::DirtyAreaClassName(INameMoniker** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  // Must come before TableClassName, which would otherwise dereference null.
  if (!featureDatasetName_) return E_UNEXPECTED;
  return TableClassName(u"DirtyAreas", name);
}

HRESULT TopologyName::ErrorClassName(LONG geometryType, INameMoniker** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  // Tested before the geometry type: type 7 gives E_UNEXPECTED while no feature-dataset name is
  // held, and E_INVALIDARG once one is.
  if (!featureDatasetName_) return E_UNEXPECTED;
  const OLECHAR* suffix = ErrorTableSuffix(geometryType);
  return suffix ? TableClassName(suffix, name) : E_INVALIDARG;
}

HRESULT TopologyName::FeatureDatasetName(IDatasetMoniker** name) {
  return HandOutHeldName(featureDatasetName_, name);
}

HRESULT TopologyName::SetFeatureDatasetName(IDatasetMoniker* name) {
  return HoldFeatureDatasetName(name, featureDatasetName_);
}

// Affects only table names asked for afterwards; a feature-class name already handed out keeps the
// text built from the earlier ID.
HRESULT TopologyName::SetTopologyID(LONG id) {
  topologyId_ = id;
  return S_OK;
}

HRESULT TopologyName::TopologyID(LONG* id) { return HandOutValue(topologyId_, id); }

HRESULT TopologyName::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  return GuardOutOfMemory(IID_IPersistStream, [&] {
    SHORT version = 0;
    // A refused version leaves the name untouched: a stream of version 2 stops here with Name,
    // Category and feature-dataset name as they were.
    if (FAILED(ReadValue(stream, &version)) || version > kTopologyNameVersion) return E_FAIL;
    // The order must match Save, as the stream has no field markers.
    for (String* text : {&NameField(), &CategoryField()})
      if (FAILED(text->Read(stream))) return E_FAIL;
    // The workspace name goes with the feature-dataset name it came from, so that a failing load
    // leaves neither without the other.
    featureDatasetName_ = nullptr;
    SetWorkspaceName(nullptr);
    if (FAILED(LoadObject(reinterpret_cast<void**>(featureDatasetName_.Reset()), IID_IDatasetMoniker, stream, nullptr,
                          FeatureDatasetNameClasses())))
      return E_FAIL;
    // Save writes a name without a feature-dataset name with a null object there: it loads back as
    // such a name, without a workspace name.
    if (!featureDatasetName_) return S_OK;
    InterfacePtr<IWorkspaceName> workspaceName;
    // The workspace name is not in the stream, so it is asked of the loaded feature-dataset name.
    // A failure here becomes Load's answer, yet the loaded name stays held.
    const HRESULT hr = featureDatasetName_->WorkspaceName(workspaceName.Reset());
    SetWorkspaceName(workspaceName.Get());
    return hr;
  });
}

HRESULT TopologyName::Save(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  // The order of the writes is the stream format: version, Name, Category, feature-dataset name.
  // Load has to change together with it.
  if (FAILED(WriteValue(stream, kTopologyNameVersion))) return E_FAIL;
  for (const String* text : {&NameField(), &CategoryField()})
    if (FAILED(text->Write(stream))) return E_FAIL;
  return SaveObject(featureDatasetName_.Get(), stream, clearDirty);
}

HRESULT TopologyName::GetSizeMax(ULARGE_INTEGER* size) {
  // The size is found by saving, so it depends on the current texts and feature-dataset name and
  // has to be asked again after a change.
  return MeasureSavedName(static_cast<ITopologyMoniker*>(this), size);
}

bool TopologyName::InterfaceGateOpen(int gate) const noexcept {
  return gate == kNameServicesGate ? false : ComObjectOn::InterfaceGateOpen(gate);
}
