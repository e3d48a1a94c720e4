// GeometricNetwork: a network feature entering the logical network (AddFeature and the junction
// path), orphan junctions and the merging of one junction into another.
//
// A new simple junction placed on an orphan junction absorbs it: each edge element at the orphan is
// re-created on the junction (with a sub ID above every one its feature had) and its feature
// stored, then the orphan is deleted through the network's DeleteFeatures. An orphan placed on a
// junction is refused (0x80041707). Two ordinary junctions may share a place. A junction alone at
// its place splits the first simple edge passing through it that it is not yet connected to; else
// every complex edge passing through it gets it as a mid-span junction (none once one of them
// merely ends there); an orphan among no edges is folded into the complex junction there (its edges
// moved onto the complex junction's element, then deleted: a new orphan folded on its way in writes
// no row).
#include <algorithm>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "wendle/object_set.h"

namespace geometric_network_feature_adding_local {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;

// A feature's (class ID, object ID).
struct UserIds {
  LONG classId = 0;
  LONG oid = -1;
};

HRESULT IdsOf(IFeatureRow* feature, UserIds* ids) {
  InterfacePtr<IObjectClassSchema> schema;
  HRESULT hr = feature->Class(schema.Reset());
  if (FAILED(hr)) return hr;
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(schema.Get());
  if (!featureClass) return E_NOINTERFACE;
  hr = featureClass->ObjectClassID(&ids->classId);
  if (FAILED(hr)) return hr;
  return feature->OID(&ids->oid);
}

// The edges at junction element `junction`, in the logical network's order.
HRESULT EdgesAt(ILogicalNetworkEdit* edit, LONG junction, std::vector<LONG>* edges) {
  LONG count = 0;
  HRESULT hr = edit->JunctionEdgeCount(junction, &count);
  if (FAILED(hr)) return hr;
  if (count < 0) return ReportError(kInconsistentElements, &IID_IGeometricNetworkAccess, nullptr);
  edges->assign(count, 0);
  if (count == 0) return S_OK;
  std::vector<SHORT> ends(count);
  return edit->JunctionEdges(junction, count, edges->data(), ends.data());
}

HRESULT NotOnExistingJunction() {
  return ReportError(kOrphanOnExistingJunction, &IID_IFeatureRow, nullptr);
}

}  // namespace geometric_network_feature_adding_local

namespace adding_local = geometric_network_feature_adding_local;

// The complex junction path: the orphan junctions at its connection points are absorbed
// (geometric_network_complex_junctions.cpp).
HRESULT GeometricNetwork::AddComplexJunctionFeature(IFeatureRow* feature, IEnumNetworkEID*) {
  return ConnectComplexJunction(feature);
}

HRESULT GeometricNetwork::AddFeature(IFeatureRow* feature) {
  if (!feature) return E_POINTER;
  InvalidateMoveTrace();
  auto access = InterfacePtr<INetworkFeatureAccess>::ConstructQuery(feature);
  if (!access) return E_NOINTERFACE;
  if (InterfacePtr<IComplexJunctionAccess>::ConstructQuery(feature)) {
    if (auto hooks = InterfacePtr<IRowSplitHooks>::ConstructQuery(feature)) hooks->OnSplitHook1();
  }
  InterfacePtr<IEnumNetworkEID> elements;
  HRESULT hr = access->CreateElements(elements.Reset());
  if (FAILED(hr)) return hr;
  LONG featureType = 0;
  hr = feature->FeatureType(&featureType);
  if (FAILED(hr)) return hr;
  switch (featureType) {
    case 7: hr = AddSimpleJunction(feature, elements.Get()); break;
    case 8:
    case 10: hr = AddEdgeFeature(feature, elements.Get()); break;
    case 9: hr = AddComplexJunctionFeature(feature, elements.Get()); break;
    default: return S_OK;
  }
  if (FAILED(hr)) RemoveCreatedElements(elements.Get(), featureType == 8 || featureType == 10 ? 2 : 1);
  return hr;
}

// A feature refused on its way in leaves no element behind: the row is not written either. The
// removal's own failure is passed over (the path's failure is the answer, its error information kept).
void GeometricNetwork::RemoveCreatedElements(IEnumNetworkEID* elements, LONG elementType) {
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logicalNetwork.Get());
  if (!edit || FAILED(elements->Reset())) return;
  edit->DeleteElementList(elements, elementType);
}

HRESULT GeometricNetwork::AddSimpleJunction(IFeatureRow* feature, IEnumNetworkEID* elements) {
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = feature->Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  LONG element = 0;
  hr = elements->Reset();
  if (SUCCEEDED(hr)) hr = elements->Next(&element);
  if (FAILED(hr)) return hr;
  auto junction = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(feature);
  if (!junction) return E_NOINTERFACE;
  return ConnectJunctionCore(junction.Get(), element, shape.Get(), true, true);
}

HRESULT GeometricNetwork::ConnectJunction(ISimpleJunctionAccess* junction, LONG element, IImportedGeometry* shape,
                                          VARIANT_BOOL connectEdges) {
  if (!junction || !shape) return E_POINTER;
  return ConnectJunctionCore(junction, element, shape, connectEdges != VARIANT_FALSE, false);
}

// The junction path: a junction at the place of another takes over the orphan there (or, as an
// orphan, is taken over); a junction alone is connected to the edges that pass through it.
HRESULT GeometricNetwork::ConnectJunctionCore(ISimpleJunctionAccess* junction, LONG element,
                                              IImportedGeometry* shape, bool connectEdges,
                                              bool refuseOrphanOnJunction) {
  auto support = InterfacePtr<IFeatureSupport>::ConstructQuery(junction);
  auto row = InterfacePtr<IFeatureRow>::ConstructQuery(junction);
  if (!support || !row) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  HRESULT hr = support->SpatialReferenceMatches(shape, &matches);
  if (FAILED(hr)) return hr;
  if (!matches) return ReportError(kSpatialReferencesMismatch, &IID_IGeometricNetworkAccess, nullptr);
  LONG orphanClassId = 0;
  adding_local::UserIds own;
  hr = OrphanClassId(&orphanClassId);
  if (SUCCEEDED(hr)) hr = adding_local::IdsOf(row.Get(), &own);
  if (FAILED(hr)) return hr;
  const bool isOrphan = own.classId == orphanClassId;
  bool coincident = false;
  hr = MergeCoincidentJunction(junction, element, shape, own.classId, own.oid, orphanClassId, refuseOrphanOnJunction,
                               &coincident);
  if (FAILED(hr) || coincident) return hr;
  if (!connectEdges && !isOrphan) return S_OK;
  return ConnectJunctionToEdges(junction, element, shape, isOrphan);
}

// Steps through the other simple junctions at `shape`: the first orphan involved is merged (the
// new junction absorbs the orphan there, or the new orphan is absorbed by the junction there), and
// *coincident tells the caller that the junction is placed on another and is done.
HRESULT GeometricNetwork::MergeCoincidentJunction(ISimpleJunctionAccess* junction, LONG element,
                                                  IImportedGeometry* shape, LONG ownClassId, LONG ownOid,
                                                  LONG orphanClassId, bool refuseOrphanOnJunction,
                                                  bool* coincident) {
  *coincident = false;
  const bool isOrphan = ownClassId == orphanClassId;
  InterfacePtr<IFeatureEnumerator> found;
  HRESULT hr = FindNetworkFeaturesAt(shape, 7, found.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRow> other;
  while ((hr = found->Next(other.Reset())) == S_OK && other) {
    adding_local::UserIds ids;
    hr = adding_local::IdsOf(other.Get(), &ids);
    if (FAILED(hr)) return hr;
    if (ids.classId == ownClassId && ids.oid == ownOid) continue;
    *coincident = true;
    // A junction of the same move leaves this place before the move ends: nothing merges with it.
    if (std::find(movingJunctions.begin(), movingJunctions.end(), std::make_pair(ids.classId, ids.oid)) !=
        movingJunctions.end())
      continue;
    if (refuseOrphanOnJunction && isOrphan) return adding_local::NotOnExistingJunction();
    if (!isOrphan && ids.classId != orphanClassId) continue;
    auto otherJunction = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(other.Get());
    if (!otherJunction) return E_NOINTERFACE;
    LONG otherElement = 0;
    hr = otherJunction->JunctionEID(&otherElement);
    if (FAILED(hr)) return hr;
    LONG noSharedEdge = 0;
    hr = JunctionsShareEdgeFeature(element, otherElement, &noSharedEdge);
    if (FAILED(hr)) return hr;
    if (noSharedEdge == 0) return ReportError(kInvalidGeometry, &IID_IFeatureRow, nullptr);
    if (!isOrphan) return AbsorbJunction(junction, element, other.Get());
    return AbsorbJunction(otherJunction.Get(), otherElement, junction);
  }
  return FAILED(hr) ? hr : S_OK;
}

// 1 when no edge feature has elements at both junctions, 0 when one has (the name's sense inverted,
// kept as the callers read it).
HRESULT GeometricNetwork::JunctionsShareEdgeFeature(LONG first, LONG second, LONG* noSharedEdge) {
  *noSharedEdge = 1;
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logicalNetwork.Get());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork.Get());
  if (!edit || !elements) return E_FAIL;
  std::vector<LONG> atFirst, atSecond;
  HRESULT hr = adding_local::EdgesAt(edit.Get(), first, &atFirst);
  if (SUCCEEDED(hr)) hr = adding_local::EdgesAt(edit.Get(), second, &atSecond);
  if (FAILED(hr)) return hr;
  std::vector<adding_local::UserIds> owners;
  for (LONG edge : atFirst) {
    adding_local::UserIds ids;
    LONG subId = 0;
    hr = elements->ElementOwner(edge, adding_local::kEdgeElement, &ids.classId, &ids.oid, &subId);
    if (FAILED(hr)) return hr;
    owners.push_back(ids);
  }
  for (LONG edge : atSecond) {
    adding_local::UserIds ids;
    LONG subId = 0;
    hr = elements->ElementOwner(edge, adding_local::kEdgeElement, &ids.classId, &ids.oid, &subId);
    if (FAILED(hr)) return hr;
    for (const auto& owner : owners) {
      if (owner.classId == ids.classId && owner.oid == ids.oid) {
        *noSharedEdge = 0;
        return S_OK;
      }
    }
  }
  return S_OK;
}

HRESULT GeometricNetwork::AbsorbJunction(ISimpleJunctionAccess*, LONG keeperElement, IUnknown* absorbed) {
  auto junction = InterfacePtr<IFeatureRow>::ConstructQuery(absorbed);
  if (!junction) return E_NOINTERFACE;
  return MoveJunctionEdges(keeperElement, junction.Get(), -1);
}

// Every edge element at the junction's element is re-created on the keeper's element (a new sub ID
// above every one its feature had), its feature stored with its attributes pushed again. A simple
// junction, told which junction replaced it, is then deleted; a complex junction keeps its own
// internal edges and stays.
HRESULT GeometricNetwork::MoveJunctionEdges(LONG keeperElement, IFeatureRow* junction, LONG connectionIndex) {
  auto simple = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(junction);
  LONG absorbedElement = 0;
  HRESULT hr = S_OK;
  if (!simple) {
    LONG classId = 0, oid = -1;
    hr = ConnectionPointAt(junction, connectionIndex, nullptr, &absorbedElement);
    if (SUCCEEDED(hr)) hr = GetFeatureUserIds(junction, &classId, &oid);
    return FAILED(hr) ? hr : ReattachJunctionEdges(absorbedElement, keeperElement, classId, oid);
  }
  hr = simple->JunctionEID(&absorbedElement);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = ReattachJunctionEdges(absorbedElement, keeperElement))) return hr;
  if (auto replacement = InterfacePtr<IPendingJunctionEID>::ConstructQuery(junction)) {
    hr = replacement->SetPendingJunctionEID(keeperElement);
    if (FAILED(hr)) return hr;
  }
  return DeleteFreedJunction(junction);
}

// Moving a junction's edges: every edge's owner and highest sub ID read first, then each edge
// re-created on the keeper (its sub ID counts its place in the list, kept edges included).
HRESULT GeometricNetwork::ReattachJunctionEdges(LONG absorbed, LONG keeper, LONG keptClassId, LONG keptOid) {
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logicalNetwork.Get());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork.Get());
  auto subElements = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logicalNetwork.Get());
  if (!edit || !elements || !subElements) return E_FAIL;
  std::vector<LONG> edges;
  HRESULT hr = adding_local::EdgesAt(edit.Get(), absorbed, &edges);
  if (FAILED(hr)) return hr;
  struct EdgeOwner {
    adding_local::UserIds ids;
    LONG subId = 0;
    LONG subIdBase = 0;
  };
  std::vector<EdgeOwner> owners(edges.size());
  for (size_t k = 0; k < edges.size(); ++k) {
    EdgeOwner& owner = owners[k];
    hr = elements->ElementOwner(edges[k], adding_local::kEdgeElement, &owner.ids.classId, &owner.ids.oid,
                                &owner.subId);
    if (SUCCEEDED(hr)) hr = subElements->SubIdBase(edges[k], owner.ids.classId, owner.ids.oid, &owner.subIdBase);
    if (FAILED(hr)) return hr;
  }
  for (size_t k = 0; k < edges.size(); ++k) {
    if (owners[k].ids.classId == keptClassId && owners[k].ids.oid == keptOid) continue;
    hr = ReattachEdge(edit.Get(), edges[k], owners[k].ids.classId, owners[k].ids.oid,
                      owners[k].subIdBase + static_cast<LONG>(k) + 1, absorbed, keeper);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// A junction freed of its edges leaves the network through the network's feature deletion, which
// deletes its row and its element. A junction the network does not take as its own is not deleted:
// E_FAIL.
HRESULT GeometricNetwork::DeleteFreedJunction(IFeatureRow* junction) {
  InterfacePtr<IObjectSet> freed;
  HRESULT hr = freed.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_ALL);
  if (SUCCEEDED(hr)) hr = freed->Add(junction);
  if (SUCCEEDED(hr)) hr = DeleteFeatures(freed.Get());
  LONG left = 0;
  if (SUCCEEDED(hr)) hr = freed->Count(&left);
  if (FAILED(hr)) return hr;
  return left == 0 ? S_OK : E_FAIL;
}

// Edge element `edge` of feature (classId, oid) deleted and added again with `subId`, its end on
// `from` moved onto `to`; the edge feature stored with its attributes pending.
HRESULT GeometricNetwork::ReattachEdge(ILogicalNetworkEdit* edit, LONG edge, LONG classId, LONG oid, LONG subId,
                                       LONG from, LONG to) {
  LONG fromJunction = 0, toJunction = 0;
  HRESULT hr = edit->EdgeJunctions(edge, &fromJunction, &toJunction);
  if (SUCCEEDED(hr)) hr = edit->DeleteElement(edge, adding_local::kEdgeElement);
  if (FAILED(hr)) return hr;
  auto descriptor = InterfacePtr<INetworkElementDescriptor>::ConstructQuery(elementDescriptor.Get());
  auto ids = InterfacePtr<INetworkElementUserIds>::ConstructQuery(elementDescriptor.Get());
  if (!descriptor || !ids) return E_FAIL;
  descriptor->SetUserClassID(classId);
  descriptor->SetUserID(oid);
  descriptor->SetUserSubID(subId);
  descriptor->SetElementType(adding_local::kEdgeElement);
  LONG added = 0;
  hr = fromJunction == from ? edit->AddEdge(ids.Get(), to, toJunction, &added)
                            : edit->AddEdge(ids.Get(), fromJunction, to, &added);
  if (FAILED(hr)) return hr;
  InterfacePtr<IGeometryClass> edgeClass;
  InterfacePtr<IFeatureRow> edgeFeature;
  hr = ClassByID(classId, edgeClass.Reset());
  if (SUCCEEDED(hr)) hr = edgeClass->GetFeature(oid, edgeFeature.Reset());
  if (FAILED(hr)) return hr;
  if (auto sync = InterfacePtr<INetworkAttributeSync>::ConstructQuery(edgeFeature.Get()))
    sync->MarkNetworkAttributesPending();
  auto storage = InterfacePtr<IRowStorage>::ConstructQuery(edgeFeature.Get());
  return storage ? storage->StoreExistingRow() : E_NOINTERFACE;
}

HRESULT GeometricNetwork::OrphanClassId(LONG* classId) {
  InterfacePtr<IGeometryClass> orphans;
  const HRESULT hr = GetOrphanJunctionClass(orphans.Reset());
  return FAILED(hr) ? hr : orphans->ObjectClassID(classId);
}

HRESULT GeometricNetwork::AddOrphanJunctionElement(LONG oid, LONG classId, LONG* element) {
  auto descriptor = InterfacePtr<INetworkElementDescriptor>::ConstructQuery(elementDescriptor.Get());
  auto ids = InterfacePtr<INetworkElementUserIds>::ConstructQuery(elementDescriptor.Get());
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logicalNetwork.Get());
  if (!descriptor || !ids || !edit) return E_FAIL;
  descriptor->SetUserClassID(classId);
  descriptor->SetUserID(oid);
  descriptor->SetUserSubID(0);
  descriptor->SetElementType(adding_local::kJunctionElement);
  return edit->AddJunction(ids.Get(), element);
}

HRESULT GeometricNetwork::CreateOrphanJunction(IImportedGeometry* location, LONG* element,
                                               ISimpleJunctionAccess** junction) {
  if (!element) return E_POINTER;
  *element = -1;
  if (junction) *junction = nullptr;
  InterfacePtr<IGeometryClass> orphans;
  HRESULT hr = GetOrphanJunctionClass(orphans.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRow> orphan;
  hr = orphans->CreateFeature(orphan.Reset());
  if (FAILED(hr)) return hr;
  if (junction) orphan->QueryInterface(IID_ISimpleJunctionAccess, reinterpret_cast<void**>(junction));
  hr = orphan->SetShape(location);
  if (FAILED(hr)) return hr;
  LONG classId = 0, oid = -1;
  hr = orphans->ObjectClassID(&classId);
  if (SUCCEEDED(hr)) hr = orphan->OID(&oid);
  if (SUCCEEDED(hr)) hr = AddOrphanJunctionElement(oid, classId, element);
  if (FAILED(hr)) return hr;
  auto subtyped = InterfacePtr<ISubtypedRow>::ConstructQuery(orphan.Get());
  if (!subtyped) return E_NOINTERFACE;
  if (auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(orphans.Get())) {
    VARIANT_BOOL has = VARIANT_FALSE;
    LONG code = 0;
    if (SUCCEEDED(subtypes->HasSubtype(&has)) && has && SUCCEEDED(subtypes->DefaultSubtypeCode(&code)))
      subtyped->SetSubtypeCode(code);
  }
  hr = subtyped->InitDefaultValues();
  if (FAILED(hr)) return hr;
  if (auto sync = InterfacePtr<INetworkAttributeSync>::ConstructQuery(orphan.Get())) sync->MarkNetworkAttributesPending();
  auto storage = InterfacePtr<IRowStorage>::ConstructQuery(orphan.Get());
  return storage ? storage->StoreNewRow() : E_NOINTERFACE;
}
