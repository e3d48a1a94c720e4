// GeometricNetwork: network features leaving the logical network (DeleteFeatures: the network's own
// features taken from the caller's set, orphan cascades, mid-span merges, junctions replaced by
// orphans), the change observer that hears the shapes deleted, and a feature's element lists for
// the network features.
//
// DeleteFeatures takes the network's own features out of the caller's set (other networks' features
// and plain features stay) and deletes them: edges and orphan junctions as whole features with all
// their elements; the edge features ending at a deleted orphan junction with it, except a feature
// with exactly two elements there that is not being deleted (a complex edge passing through), whose
// two elements become one with the next free sub ID; a simple junction with edges hands them to a
// new orphan junction at its place and goes; one without edges or element goes alone. Features are
// deleted with one delete-set call per class (IClassSetOperations::DeleteSetWithParts), elements
// with one delete call per element type and phase (each element once). The change observer
// (SetChangeObserver, an IShapeObserver) hears the shape of every feature deleted as it is, and is
// let go after the call. Nothing is rolled back on a failure.
#include <algorithm>
#include <set>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/typed_array.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "network/junction_edges.h"
#include "wendle/object_set.h"

namespace geometric_network_feature_deleting_local {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;
constexpr LONG kSimpleJunction = 7;
constexpr LONG kComplexJunction = 9;
// An entry of the cascade lists already collected, and an edge-list entry already merged.
constexpr LONG kCollected = -2;
constexpr LONG kMerged = -1;

// An element's owner.
struct Owner {
  LONG classId = 0;
  LONG oid = 0;
  LONG subId = 0;
};

HRESULT NewObjectSet(InterfacePtr<IObjectSet>* set) {
  return set->CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_ALL);
}

// Appends the EIDs of `list` (null: none) to `eids`.
HRESULT AppendAll(IEnumNetworkEID* list, std::vector<LONG>* eids) {
  if (!list) return S_OK;
  HRESULT hr = list->Reset();
  LONG eid = 0;
  while (SUCCEEDED(hr) && (hr = list->Next(&eid)) == S_OK) eids->push_back(eid);
  return FAILED(hr) ? hr : S_OK;
}

// `eids` without repeats, in their first order.
std::vector<LONG> Distinct(const std::vector<LONG>& eids) {
  std::vector<LONG> distinct;
  std::set<LONG> seen;
  for (LONG eid : eids)
    if (seen.insert(eid).second) distinct.push_back(eid);
  return distinct;
}

// The feature's class as IGeometryClass.
HRESULT GeometryClassOf(IFeatureRow* feature, InterfacePtr<IGeometryClass>* featureClass) {
  InterfacePtr<IObjectClassSchema> schema;
  const HRESULT hr = feature->Class(schema.Reset());
  if (FAILED(hr)) return hr;
  return featureClass->QueryFrom(schema.Get());
}

// The identity of the table that owns `row` (null when it has none).
InterfacePtr<IUnknown> OwningTable(IUnknown* row) {
  auto stored = InterfacePtr<IStoredRow>::ConstructQuery(row);
  InterfacePtr<IRowTable> table;
  if (!stored || FAILED(stored->Table(table.Reset())) || !table) return {};
  return InterfacePtr<IUnknown>::ConstructQuery(table.Get());
}

}  // namespace geometric_network_feature_deleting_local

namespace deleting_local = geometric_network_feature_deleting_local;

// The deletion set (edges and orphan junctions deleted as they are, with the edges their deletion
// takes along), the replacement set (other simple junctions), the elements to delete and the cascade
// lists (entry i of both names one edge feature taken along by a deleted orphan junction).
struct GeometricNetwork::FeatureDeletion {
  InterfacePtr<IObjectSet> deleted;
  InterfacePtr<IObjectSet> replaced;
  std::vector<LONG> junctionElements;
  std::vector<LONG> edgeElements;
  std::vector<LONG> cascadeClassIds;
  std::vector<LONG> cascadeOids;
  LONG orphanClassId = 0;
  InterfacePtr<ILogicalNetwork> elements;
  InterfacePtr<ILogicalNetworkEdit> edit;
  InterfacePtr<ILogicalNetworkSubElements> subElements;
};

HRESULT GeometricNetwork::DeleteFeatures(IObjectSet* features) {
  if (!features) return E_POINTER;
  InvalidateMoveTrace();
  FeatureDeletion deletion;
  deletion.elements.QueryFrom(logicalNetwork.Get());
  deletion.edit.QueryFrom(logicalNetwork.Get());
  deletion.subElements.QueryFrom(logicalNetwork.Get());
  if (!deletion.elements || !deletion.edit || !deletion.subElements) return E_FAIL;
  HRESULT hr = deleting_local::NewObjectSet(&deletion.deleted);
  if (SUCCEEDED(hr)) hr = deleting_local::NewObjectSet(&deletion.replaced);
  if (SUCCEEDED(hr)) hr = OrphanClassId(&deletion.orphanClassId);
  if (SUCCEEDED(hr)) hr = TakeOwnFeatures(features, deletion);
  if (SUCCEEDED(hr)) hr = CollectCascade(deletion);
  if (FAILED(hr)) return hr;
  TellChangeObserver(deletion.deleted.Get());
  changeObserver.Reset();  // it serves one call
  hr = DeleteFeaturesByClass(deletion.deleted.Get());
  if (SUCCEEDED(hr)) hr = DeleteCollectedElements(deletion);
  if (SUCCEEDED(hr)) hr = ReplaceJunctions(deletion);
  if (SUCCEEDED(hr)) hr = DeleteCollectedElements(deletion);
  return FAILED(hr) ? hr : S_OK;
}

// Walks the caller's set and takes out each feature of this network. A merge test of the set
// (IsFeatureInSet) starts the walk again; the features taken are out of the set by then.
HRESULT GeometricNetwork::TakeOwnFeatures(IObjectSet* features, FeatureDeletion& deletion) {
  HRESULT hr = features->Reset();
  InterfacePtr<IUnknown> member;
  while (SUCCEEDED(hr) && (hr = features->Next(member.Reset())) == S_OK && member) {
    if (!IsOwnNetworkFeature(member.Get())) continue;
    auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(member.Get());
    if (!feature) continue;
    hr = features->Remove(feature.Get());
    if (SUCCEEDED(hr)) hr = TakeOwnFeature(feature.Get(), features, deletion);
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT GeometricNetwork::TakeOwnFeature(IFeatureRow* feature, IObjectSet* features, FeatureDeletion& deletion) {
  LONG classId = 0, oid = -1, featureType = 0;
  InterfacePtr<IGeometryClass> featureClass;
  HRESULT hr = GetFeatureUserIds(feature, &classId, &oid);
  if (SUCCEEDED(hr)) hr = deleting_local::GeometryClassOf(feature, &featureClass);
  if (SUCCEEDED(hr)) hr = featureClass->FeatureType(&featureType);
  if (FAILED(hr)) return hr;
  if (featureType == deleting_local::kSimpleJunction && classId == deletion.orphanClassId) {
    hr = deletion.deleted->Add(feature);
    LONG eid = 0;
    if (SUCCEEDED(hr)) hr = deletion.elements->ElementEID(classId, oid, 0, deleting_local::kJunctionElement, &eid);
    if (FAILED(hr) || eid < 1) return FAILED(hr) ? hr : S_OK;
    deletion.junctionElements.push_back(eid);
    return DeleteOrphanJunctionElement(classId, oid, eid, features, deletion);
  }
  if (featureType == deleting_local::kSimpleJunction || featureType == deleting_local::kComplexJunction)
    return deletion.replaced->Add(feature);
  hr = deletion.deleted->Add(feature);
  InterfacePtr<IEnumNetworkEID> edges;
  if (SUCCEEDED(hr)) hr = deletion.elements->FeatureElements(classId, oid, deleting_local::kEdgeElement, edges.Reset());
  if (FAILED(hr)) return hr;
  return deleting_local::AppendAll(edges.Get(), &deletion.edgeElements);
}

// The edges at a deleted orphan junction: an edge feature with exactly two elements there (a
// complex edge passing through) that is not being deleted has them merged into one; every other
// edge feature is taken along, its elements to be deleted with it.
HRESULT GeometricNetwork::DeleteOrphanJunctionElement(LONG classId, LONG oid, LONG junction, IObjectSet* features,
                                                      FeatureDeletion& deletion) {
  std::vector<LONG> edges;
  HRESULT hr = JunctionEdgesOf(deletion.edit.Get(), junction, IID_IGeometricNetworkAccess, &edges);
  if (FAILED(hr)) return hr;
  std::vector<deleting_local::Owner> owners(edges.size());
  for (size_t k = 0; k < edges.size(); ++k) {
    auto& owner = owners[k];
    hr = deletion.elements->ElementOwner(edges[k], deleting_local::kEdgeElement, &owner.classId, &owner.oid,
                                         &owner.subId);
    if (FAILED(hr)) return hr;
  }
  for (size_t k = 0; k < edges.size(); ++k) {
    const auto& owner = owners[k];
    if (edges[k] == deleting_local::kMerged || (owner.classId == classId && owner.oid == oid)) continue;
    size_t partners = 0, partner = 0;
    for (size_t j = k + 1; j < edges.size(); ++j) {
      if (edges[j] == deleting_local::kMerged || owners[j].classId != owner.classId || owners[j].oid != owner.oid)
        continue;
      ++partners;
      partner = j;
    }
    bool inCallerSet = false, beingDeleted = false;
    if (partners == 1) {
      hr = IsFeatureInSet(owner.classId, owner.oid, features, &inCallerSet);
      if (SUCCEEDED(hr)) hr = IsFeatureInSet(owner.classId, owner.oid, deletion.deleted.Get(), &beingDeleted);
      if (FAILED(hr)) return hr;
    }
    if (partners == 1 && !inCallerSet && !beingDeleted) {
      hr = MergeEdgeElements(edges[k], edges[partner], junction, deletion);
      if (FAILED(hr)) return hr;
      edges[k] = edges[partner] = deleting_local::kMerged;
      continue;
    }
    InterfacePtr<IEnumNetworkEID> all;
    hr = deletion.elements->FeatureElements(owner.classId, owner.oid, deleting_local::kEdgeElement, all.Reset());
    if (SUCCEEDED(hr)) hr = deleting_local::AppendAll(all.Get(), &deletion.edgeElements);
    if (FAILED(hr)) return hr;
    deletion.cascadeOids.push_back(owner.oid);
    deletion.cascadeClassIds.push_back(owner.classId);
  }
  return S_OK;
}

// Edge elements `first` and `second` of one feature meet at `junction`: both go, and one new element
// of that feature (the next free sub ID) spans their far ends; the feature is stored with its
// attributes pushed again.
HRESULT GeometricNetwork::MergeEdgeElements(LONG first, LONG second, LONG junction, FeatureDeletion& deletion) {
  LONG ends[2][2] = {};
  for (int k = 0; k < 2; ++k) {
    if (FAILED(deletion.edit->EdgeJunctions(k == 0 ? first : second, &ends[k][0], &ends[k][1])))
      return ReportError(kInconsistentElements, &IID_IStoredRow, nullptr);
  }
  const LONG farFirst = ends[0][0] == junction ? ends[0][1] : ends[0][0];
  const LONG farSecond = ends[1][0] == junction ? ends[1][1] : ends[1][0];
  InterfacePtr<IFeatureRow> feature;
  LONG classId = 0, oid = -1, subIdBase = 0;
  HRESULT hr = GetElementFeature(first, deleting_local::kEdgeElement, feature.Reset());
  if (SUCCEEDED(hr)) hr = GetFeatureUserIds(feature.Get(), &classId, &oid);
  if (SUCCEEDED(hr)) hr = deletion.subElements->SubIdBase(first, classId, oid, &subIdBase);
  const LONG merged[] = {first, second};
  if (SUCCEEDED(hr)) hr = deletion.edit->DeleteElements(deleting_local::kEdgeElement, 2, merged);
  if (FAILED(hr)) return hr;
  auto descriptor = InterfacePtr<INetworkElementDescriptor>::ConstructQuery(elementDescriptor.Get());
  auto ids = InterfacePtr<INetworkElementUserIds>::ConstructQuery(elementDescriptor.Get());
  if (!descriptor || !ids) return E_FAIL;
  descriptor->SetUserClassID(classId);
  descriptor->SetUserID(oid);
  descriptor->SetUserSubID(subIdBase + 1);
  descriptor->SetElementType(deleting_local::kEdgeElement);
  LONG added = 0;
  hr = deletion.edit->AddEdge(ids.Get(), farFirst, farSecond, &added);
  if (FAILED(hr)) return hr;
  if (auto sync = InterfacePtr<INetworkAttributeSync>::ConstructQuery(feature.Get())) sync->MarkNetworkAttributesPending();
  auto storage = InterfacePtr<IRowStorage>::ConstructQuery(feature.Get());
  return storage ? storage->StoreExistingRow() : E_NOINTERFACE;
}

// The edge features taken along by deleted orphan junctions join the deletion set, fetched with one
// get-by-IDs call per class (each feature once, none already in the set).
HRESULT GeometricNetwork::CollectCascade(FeatureDeletion& deletion) {
  auto& classIds = deletion.cascadeClassIds;
  auto& oids = deletion.cascadeOids;
  for (size_t first = 0; first < oids.size(); ++first) {
    if (oids[first] == deleting_local::kCollected) continue;
    const LONG classId = classIds[first];
    std::vector<LONG> ofClass;
    for (size_t k = first; k < oids.size(); ++k) {
      if (oids[k] == deleting_local::kCollected || classIds[k] != classId) continue;
      ofClass.push_back(oids[k]);
      oids[k] = deleting_local::kCollected;
    }
    ofClass = deleting_local::Distinct(ofClass);
    InterfacePtr<IFeatureRowCursor> cursor;
    HRESULT hr = GetFeaturesByOids(classId, static_cast<LONG>(ofClass.size()), ofClass.data(), cursor.Reset());
    if (FAILED(hr)) return hr;
    InterfacePtr<IFeatureRow> feature;
    while ((hr = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
      LONG oid = -1;
      bool listed = false;
      hr = feature->OID(&oid);
      if (SUCCEEDED(hr)) hr = IsFeatureInSet(classId, oid, deletion.deleted.Get(), &listed);
      if (SUCCEEDED(hr) && !listed) hr = deletion.deleted->Add(feature.Get());
      if (FAILED(hr)) return hr;
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The observer sees each deleted feature's shape (features without one are passed over; the
// observer's answer is not looked at).
void GeometricNetwork::TellChangeObserver(IObjectSet* deleted) {
  auto observer = InterfacePtr<IShapeObserver>::ConstructQuery(changeObserver.Get());
  if (!observer || FAILED(deleted->Reset())) return;
  InterfacePtr<IUnknown> member;
  while (deleted->Next(member.Reset()) == S_OK && member) {
    auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(member.Get());
    InterfacePtr<IImportedGeometry> shape;
    if (feature && SUCCEEDED(feature->Shape(shape.Reset())) && shape) observer->ObserveShape(shape.Get());
  }
  deleted->Reset();
}

HRESULT GeometricNetwork::DeleteFeaturesByClass(IObjectSet* features) {
  LONG count = 0;
  HRESULT hr = features->Count(&count);
  while (SUCCEEDED(hr) && count > 0) {
    InterfacePtr<IUnknown> first;
    hr = features->Reset();
    if (SUCCEEDED(hr)) hr = features->Next(first.Reset());
    if (FAILED(hr) || !first) return FAILED(hr) ? hr : E_FAIL;
    const InterfacePtr<IUnknown> table = deleting_local::OwningTable(first.Get());
    auto operations = InterfacePtr<IClassSetOperations>::ConstructQuery(table.Get());
    InterfacePtr<IObjectSet> batch;
    hr = deleting_local::NewObjectSet(&batch);
    if (FAILED(hr)) return hr;
    InterfacePtr<IUnknown> member = first;
    do {
      if (deleting_local::OwningTable(member.Get()).Get() != table.Get()) continue;
      hr = batch->Add(member.Get());
      if (SUCCEEDED(hr)) hr = features->Remove(member.Get());
      if (FAILED(hr)) return hr;
    } while ((hr = features->Next(member.Reset())) == S_OK && member);
    if (FAILED(hr)) return hr;
    if (!operations || FAILED(operations->DeleteSetWithParts(batch.Get()))) return E_FAIL;
    hr = features->Count(&count);
  }
  return FAILED(hr) ? hr : S_OK;
}

// One delete call for the junction elements, one for the edge elements; both lists emptied.
HRESULT GeometricNetwork::DeleteCollectedElements(FeatureDeletion& deletion) {
  const std::vector<LONG> junctions = deleting_local::Distinct(deletion.junctionElements);
  const std::vector<LONG> edges = deleting_local::Distinct(deletion.edgeElements);
  deletion.junctionElements.clear();
  deletion.edgeElements.clear();
  HRESULT hr = S_OK;
  if (!junctions.empty())
    hr = deletion.edit->DeleteElements(deleting_local::kJunctionElement, static_cast<LONG>(junctions.size()),
                                       junctions.data());
  if (SUCCEEDED(hr) && !edges.empty())
    hr = deletion.edit->DeleteElements(deleting_local::kEdgeElement, static_cast<LONG>(edges.size()), edges.data());
  return hr;
}

// A simple junction with edges hands them to a new orphan junction at its place, which deletes it;
// one without edges (or without element) is deleted alone, its element with the others. A complex
// junction hands over the edges at each of its connection points and goes with all its elements.
HRESULT GeometricNetwork::ReplaceJunctions(FeatureDeletion& deletion) {
  HRESULT hr = deletion.replaced->Reset();
  InterfacePtr<IUnknown> member;
  while (SUCCEEDED(hr) && (hr = deletion.replaced->Next(member.Reset())) == S_OK && member) {
    auto junction = InterfacePtr<IFeatureRow>::ConstructQuery(member.Get());
    if (!junction) return E_NOINTERFACE;
    if (!InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(junction.Get())) {
      hr = ReplaceComplexJunction(junction.Get(), &deletion.junctionElements, &deletion.edgeElements);
      continue;
    }
    LONG classId = 0, oid = -1, eid = 0;
    hr = GetFeatureUserIds(junction.Get(), &classId, &oid);
    if (SUCCEEDED(hr)) hr = deletion.elements->ElementEID(classId, oid, 0, deleting_local::kJunctionElement, &eid);
    std::vector<LONG> edges;
    if (SUCCEEDED(hr) && eid > 0) hr = JunctionEdgesOf(deletion.edit.Get(), eid, IID_IGeometricNetworkAccess, &edges);
    if (FAILED(hr)) return hr;
    if (eid >= 1 && !edges.empty()) {
      hr = ReplaceJunctionByOrphan(junction.Get(), -1);
      continue;
    }
    InterfacePtr<IObjectSet> alone;
    hr = deleting_local::NewObjectSet(&alone);
    if (SUCCEEDED(hr)) hr = alone->Add(junction.Get());
    if (SUCCEEDED(hr)) hr = DeleteFeaturesByClass(alone.Get());
    if (SUCCEEDED(hr) && eid > 0) deletion.junctionElements.push_back(eid);
  }
  return FAILED(hr) ? hr : S_OK;
}

// A new orphan junction at the junction's place takes over its edges; a simple junction is deleted
// by the hand-over (MoveJunctionEdges).
HRESULT GeometricNetwork::ReplaceJunctionByOrphan(IFeatureRow* junction, LONG connectionIndex) {
  InterfacePtr<IImportedGeometry> place;
  HRESULT hr = connectionIndex < 0 ? junction->ShapeCopy(place.Reset())
                                   : ConnectionPointAt(junction, connectionIndex, &place, nullptr);
  if (FAILED(hr)) return hr;
  LONG orphanElement = -1;
  hr = CreateOrphanJunction(place.Get(), &orphanElement, nullptr);
  if (FAILED(hr)) return hr;
  return MoveJunctionEdges(orphanElement, junction, connectionIndex);
}

// ---- The internal look-ups.

bool GeometricNetwork::IsOwnNetworkFeature(IUnknown* feature) {
  auto access = InterfacePtr<INetworkFeatureAccess>::ConstructQuery(feature);
  InterfacePtr<IGeometricNetworkAccess> network;
  if (!access || FAILED(access->GeometricNetwork(network.Reset())) || !network) return false;
  const auto own = InterfacePtr<IUnknown>::ConstructQuery(static_cast<IGeometricNetworkAccess*>(this));
  return InterfacePtr<IUnknown>::ConstructQuery(network.Get()).Get() == own.Get();
}

HRESULT GeometricNetwork::GetFeatureUserIds(IFeatureRow* feature, LONG* classId, LONG* oid) {
  InterfacePtr<IGeometryClass> featureClass;
  HRESULT hr = deleting_local::GeometryClassOf(feature, &featureClass);
  if (SUCCEEDED(hr)) hr = featureClass->ObjectClassID(classId);
  return FAILED(hr) ? hr : feature->OID(oid);
}

HRESULT GeometricNetwork::IsFeatureInSet(LONG classId, LONG oid, IObjectSet* set, bool* found) {
  *found = false;
  HRESULT hr = set->Reset();
  InterfacePtr<IUnknown> member;
  while (SUCCEEDED(hr) && !*found && (hr = set->Next(member.Reset())) == S_OK && member) {
    auto row = InterfacePtr<IFeatureRow>::ConstructQuery(member.Get());
    LONG memberOid = -1, memberClassId = 0;
    if (!row || FAILED(row->OID(&memberOid)) || memberOid != oid) continue;
    InterfacePtr<IGeometryClass> featureClass;
    hr = deleting_local::GeometryClassOf(row.Get(), &featureClass);
    if (SUCCEEDED(hr)) hr = featureClass->ObjectClassID(&memberClassId);
    *found = SUCCEEDED(hr) && memberClassId == classId;
  }
  const HRESULT reset = set->Reset();
  return FAILED(hr) ? hr : reset;
}

HRESULT GeometricNetwork::GetFeaturesByOids(LONG classId, LONG count, const LONG* oids, IFeatureRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  auto classes = InterfacePtr<IClassContainer>::ConstructQuery(ownerDataset);
  if (!classes) return E_FAIL;
  InterfacePtr<IGeometryClass> featureClass;
  HRESULT hr = classes->ClassByID(classId, featureClass.Reset());
  if (FAILED(hr)) return hr;
  VARIANT ids;
  VariantInit(&ids);
  hr = TypedArray(VT_I4, oids, count).ToVariant(&ids);
  if (FAILED(hr)) return hr;
  hr = featureClass->GetFeatures(ids, VARIANT_FALSE, cursor);
  VariantClear(&ids);
  return hr;
}

HRESULT GeometricNetwork::GetElementFeature(LONG eid, LONG elementType, IFeatureRow** feature) {
  if (!feature) return E_POINTER;
  *feature = nullptr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork.Get());
  if (!elements) return E_FAIL;
  deleting_local::Owner owner;
  HRESULT hr = elements->ElementOwner(eid, elementType, &owner.classId, &owner.oid, &owner.subId);
  if (FAILED(hr)) return hr;
  InterfacePtr<IGeometryClass> featureClass;
  hr = ClassByID(owner.classId, featureClass.Reset());
  return FAILED(hr) ? hr : featureClass->GetFeature(owner.oid, feature);
}

// ---- The change observer.

HRESULT GeometricNetwork::GetChangeObserver(IUnknown** observer) {
  InvalidateMoveTrace();
  if (!observer) return E_POINTER;
  *observer = changeObserver.Get();
  if (!*observer) return S_FALSE;
  (*observer)->AddRef();
  return S_OK;
}

HRESULT GeometricNetwork::SetChangeObserver(IUnknown* observer) {
  if (observer != changeObserver.Get()) changeObserver = InterfacePtr<IUnknown>(observer);
  return S_OK;
}

// ---- The network features' services.

HRESULT GeometricNetwork::ElementsOfFeature(LONG userClassId, LONG userId, IEnumNetworkEID** edges,
                                            IEnumNetworkEID** junctions) {
  if (!edges || !junctions) return E_POINTER;
  *edges = *junctions = nullptr;
  auto subElements = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logicalNetwork.Get());
  if (!subElements) return E_FAIL;
  InterfacePtr<IEnumNetworkEID> edgeList, junctionChain;
  HRESULT hr = EdgeElementsOfFeature(subElements.Get(), nullptr, userClassId, userId, edgeList.Reset());
  LONG unused = 0;
  if (SUCCEEDED(hr)) hr = subElements->OrderedJunctions(userClassId, userId, junctionChain.Reset(), &unused);
  if (FAILED(hr)) return hr;
  *edges = edgeList.Detach();
  *junctions = junctionChain.Detach();
  return hr;
}
