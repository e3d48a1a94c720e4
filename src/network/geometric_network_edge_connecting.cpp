// GeometricNetwork: a new edge connected at its ends (AddFeature's edge path). Each end junction of
// the edge splits the simple edge passing through it, or becomes a mid-span junction of the complex
// edge passing through it; an orphan end junction may then, or when the end meets nothing, be
// replaced by the default junction the connectivity rules name.
//
// A new edge (AddFeature's edge path) gathers once the edges near its two end points, simple edges
// before complex ones, then works on its from end and then its to end. An end whose junction is
// complex or already has other edges is left alone. Otherwise the first other simple edge there
// (not deleted) is split at the end junction, and at the from end the halves near the to end join
// the to end's list, so that the to end sees them rather than the deleted edge; else the first
// other complex edge there gets the junction mid-span and is stored again; else the edge class's
// default junction (a junction rule marked default) replaces the orphan end. After a split or a
// mid-span connection, an orphan end is replaced by the default junction of the first edge rule
// between the two edges' classes and subtypes (either way round); a rule naming no default junction
// (-1) replaces nothing. A replacing junction is a new feature of the rule's class and subtype at
// the orphan's place, which takes over its edges; the orphan is deleted.
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/curves.h"
#include "geometry/envelope.h"
#include "geometry/points.h"
#include "geometry/proximity.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "wendle/object_set.h"

namespace geometric_network_edge_connecting_local {

constexpr LONG kFromEnd = 1;
constexpr LONG kToEnd = 0;

HRESULT SubtypeOf(IUnknown* row, LONG* subtype) {
  auto subtyped = InterfacePtr<ISubtypedRow>::ConstructQuery(row);
  return subtyped ? subtyped->GetSubtypeCode(subtype) : E_NOINTERFACE;
}

HRESULT ClassIdOf(IFeatureRow* feature, LONG* classId) {
  InterfacePtr<IObjectClassSchema> schema;
  const HRESULT hr = feature->Class(schema.Reset());
  if (FAILED(hr)) return hr;
  return schema ? schema->ObjectClassID(classId) : E_FAIL;
}

// Whether `junction` is a feature of the orphan junction class `orphanClassId`.
HRESULT IsOrphan(IFeatureRow* junction, LONG orphanClassId, bool* orphan) {
  LONG classId = 0;
  const HRESULT hr = ClassIdOf(junction, &classId);
  *orphan = SUCCEEDED(hr) && classId == orphanClassId;
  return hr;
}

bool IsDeleted(IUnknown* row) {
  auto setup = InterfacePtr<IRowSetup>::ConstructQuery(row);
  VARIANT_BOOL deleted = VARIANT_FALSE;
  return setup && SUCCEEDED(setup->IsDeleted(&deleted)) && deleted;
}

// Whether edge connectivity rule `rule` joins the pairs (classA, subtypeA) and (classB, subtypeB),
// either way round.
HRESULT RuleJoins(IEdgeConnectionRule* rule, LONG classA, LONG subtypeA, LONG classB, LONG subtypeB, bool* joins) {
  LONG fromClass = 0, fromSubtype = 0, toClass = 0, toSubtype = 0;
  HRESULT hr = rule->FromEdgeClassID(&fromClass);
  if (SUCCEEDED(hr)) hr = rule->FromEdgeSubtype(&fromSubtype);
  if (SUCCEEDED(hr)) hr = rule->ToEdgeClassID(&toClass);
  if (SUCCEEDED(hr)) hr = rule->ToEdgeSubtype(&toSubtype);
  const auto is = [](LONG c, LONG s, LONG classId, LONG subtype) { return c == classId && s == subtype; };
  *joins = SUCCEEDED(hr) && ((is(fromClass, fromSubtype, classA, subtypeA) && is(toClass, toSubtype, classB, subtypeB)) ||
                             (is(toClass, toSubtype, classA, subtypeA) && is(fromClass, fromSubtype, classB, subtypeB)));
  return hr;
}

}  // namespace geometric_network_edge_connecting_local

namespace connecting_local = geometric_network_edge_connecting_local;

// One end of the new edge: its junction feature and element, its point and the edges found there.
struct GeometricNetwork::EdgeEnd {
  LONG side = 0;
  InterfacePtr<IFeatureRow> junction;
  LONG element = 0;
  InterfacePtr<IPointCoords> point;
  FeatureList edges;
};

HRESULT GeometricNetwork::AddEdgeFeature(IFeatureRow* feature, IEnumNetworkEID*) {
  auto edge = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(feature);
  return edge ? ConnectEdgeEnds(edge.Get()) : E_NOINTERFACE;
}

HRESULT GeometricNetwork::ConnectEdgeEnds(IEdgeFeatureAccess* edge) {
  auto row = InterfacePtr<IFeatureRow>::ConstructQuery(edge);
  auto ends = InterfacePtr<IEdgeElementMaintenance>::ConstructQuery(edge);
  if (!row || !ends) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = row->Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  auto curve = InterfacePtr<ICurveShape>::ConstructQuery(shape.Get());
  if (!curve) return E_NOINTERFACE;
  EdgeEnd from, to;
  from.side = connecting_local::kFromEnd;
  to.side = connecting_local::kToEnd;
  if (FAILED(hr = curve->FromPoint(from.point.Reset())) || FAILED(hr = curve->ToPoint(to.point.Reset()))) return hr;
  for (EdgeEnd* end : {&from, &to}) {
    InterfacePtr<IJunctionFeatureAccess> junction;
    if (FAILED(hr = ends->EndJunction(end->side, junction.Reset(), &end->element))) return hr;
    end->junction = InterfacePtr<IFeatureRow>::ConstructQuery(junction.Get());
    if (!end->junction) return E_NOINTERFACE;
  }
  // The edges at both ends are gathered once, when the first end that can use them gets there: an
  // end left alone changes nothing, so the lists are the same as gathered before either end.
  bool collected = false;
  if (FAILED(hr = ConnectEdgeEnd(row.Get(), from, to, &collected))) return hr;
  return ConnectEdgeEnd(row.Get(), to, from, &collected);
}

// One end: left alone when its junction is complex or already has other edges; else the first
// simple edge there is split, else the first complex edge there gets the junction mid-span, else an
// orphan junction may be replaced by the edge class's default junction. At the from end the halves of an
// edge split there join the to end's list.
HRESULT GeometricNetwork::ConnectEdgeEnd(IFeatureRow* newEdge, EdgeEnd& end, EdgeEnd& otherEnd, bool* collected) {
  auto support = InterfacePtr<IFeatureSupport>::ConstructQuery(end.junction.Get());
  if (!support) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  HRESULT hr = support->ShapeSpatialReferenceMatches(&matches);
  if (FAILED(hr)) return hr;
  if (!matches) return ReportError(kSpatialReferencesMismatch, &IID_IGeometricNetworkAccess, nullptr);
  if (InterfacePtr<IComplexJunctionAccess>::ConstructQuery(end.junction.Get())) return S_OK;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logicalNetwork.Get());
  if (!topology) return E_FAIL;
  LONG count = 0;
  if (FAILED(hr = topology->JunctionEdgeCount(end.element, &count))) return hr;
  if (count < 0) return ReportError(kInconsistentElements, &IID_IGeometricNetworkAccess, nullptr);
  if (count > 1) return S_OK;  // already connected
  EdgeEnd& from = end.side == connecting_local::kFromEnd ? end : otherEnd;
  EdgeEnd& to = end.side == connecting_local::kFromEnd ? otherEnd : end;
  if (!*collected && FAILED(hr = CollectEdgesAtEnds(from.point.Get(), to.point.Get(), &from.edges, &to.edges)))
    return hr;
  *collected = true;
  EdgeEnd* toEnd = end.side == connecting_local::kFromEnd ? &otherEnd : nullptr;

  LONG classId = 0, oid = -1;
  if (FAILED(hr = FeatureUserIds(newEdge, &classId, &oid))) return hr;
  const auto isOther = [&](IFeatureRow* candidate) {
    LONG otherClass = 0, otherOid = -1;
    if (FAILED(FeatureUserIds(candidate, &otherClass, &otherOid))) return false;
    return !(otherClass == classId && otherOid == oid);
  };
  FeatureList candidates;
  FilterEdgesByKind(8, end.edges, &candidates);
  for (const auto& other : candidates)
    if (isOther(other.Get()) && !connecting_local::IsDeleted(other.Get()))
      return SplitEdgeAtEnd(newEdge, end, toEnd, other.Get());
  FilterEdgesByKind(10, end.edges, &candidates);
  for (const auto& other : candidates)
    if (isOther(other.Get())) return ConnectComplexEdgeAtEnd(newEdge, end, other.Get());

  // Only an orphan end takes the default junction: a junction the user placed stays.
  LONG subtype = 0, junctionClass = -1, junctionSubtype = -1, position = -1, orphanClassId = 0;
  bool orphan = false;
  if (FAILED(hr = OrphanClassId(&orphanClassId)) ||
      FAILED(hr = connecting_local::IsOrphan(end.junction.Get(), orphanClassId, &orphan)))
    return hr;
  if (!orphan) return S_OK;
  if (FAILED(hr = connecting_local::SubtypeOf(newEdge, &subtype)) ||
      FAILED(hr = FindDefaultJunction(classId, subtype, &junctionClass, &junctionSubtype, &position)))
    return hr;
  return position == -1 ? S_OK : ReplaceWithDefaultJunction(end.junction.Get(), junctionClass, junctionSubtype);
}

HRESULT GeometricNetwork::SplitEdgeAtEnd(IFeatureRow* newEdge, EdgeEnd& end, EdgeEnd* toEnd, IFeatureRow* other) {
  auto access = InterfacePtr<IEdgeFeatureAccess>::ConstructQuery(other);
  auto point = InterfacePtr<IImportedGeometry>::ConstructQuery(end.point.Get());
  if (!access || !point) return E_NOINTERFACE;
  LONG subtype = 0;
  InterfacePtr<IObjectSet> halves;
  HRESULT hr = connecting_local::SubtypeOf(other, &subtype);
  if (SUCCEEDED(hr)) hr = SplitEdgeAtJunction(end.element, point.Get(), access.Get(), halves.Reset());
  if (FAILED(hr)) return hr;
  if (toEnd && halves) {
    halves->Reset();
    InterfacePtr<IUnknown> made;
    while (halves->Next(made.Reset()) == S_OK && made) {
      auto half = InterfacePtr<IFeatureRow>::ConstructQuery(made.Get());
      if (!half) return E_FAIL;
      if (IsFeatureNearPoint(half.Get(), toEnd->point.Get())) toEnd->edges.push_back(half);
    }
  }
  bool replaced = false;
  return ApplyEdgeRuleDefaultJunction(end.junction.Get(), newEdge, other, subtype, &replaced);
}

HRESULT GeometricNetwork::ConnectComplexEdgeAtEnd(IFeatureRow* newEdge, EdgeEnd& end, IFeatureRow* other) {
  auto support = InterfacePtr<IFeatureSupport>::ConstructQuery(other);
  auto complex = InterfacePtr<IComplexEdgeAccess>::ConstructQuery(other);
  auto storage = InterfacePtr<IRowStorage>::ConstructQuery(other);
  auto point = InterfacePtr<IImportedGeometry>::ConstructQuery(end.point.Get());
  if (!support || !complex || !storage || !point) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  HRESULT hr = support->ShapeSpatialReferenceMatches(&matches);
  if (FAILED(hr)) return hr;
  if (!matches) return ReportError(kSpatialReferencesMismatch, &IID_IGeometricNetworkAccess, nullptr);
  InterfacePtr<IImportedGeometry> shape;
  if (FAILED(hr = other->Shape(shape.Reset()))) return hr;
  TellChangeObserver(shape.Get());
  LONG subtype = 0;
  bool replaced = false;
  if (FAILED(hr = complex->InsertJunctionAtPoint(point.Get(), end.element)) ||
      FAILED(hr = connecting_local::SubtypeOf(other, &subtype)) ||
      FAILED(hr = ApplyEdgeRuleDefaultJunction(end.junction.Get(), newEdge, other, subtype, &replaced)))
    return hr;
  return replaced ? S_OK : storage->StoreExistingRow();
}

HRESULT GeometricNetwork::CollectEdgesAtEnds(IPointCoords* from, IPointCoords* to, FeatureList* fromList,
                                             FeatureList* toList) {
  auto fromGeometry = InterfacePtr<IImportedGeometry>::ConstructQuery(from);
  auto toGeometry = InterfacePtr<IImportedGeometry>::ConstructQuery(to);
  if (!fromGeometry || !toGeometry) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> searched;
  double x = 0, y = 0;
  HRESULT hr = TwoPointGeometry(fromGeometry.Get(), toGeometry.Get(), searched.Reset());
  if (SUCCEEDED(hr)) hr = from->QueryCoords(&x, &y);
  if (FAILED(hr)) return hr;
  auto envelope = InterfacePtr<IImportedShape>::ConstructQuery(searched.Get());
  if (!envelope) return E_NOINTERFACE;
  const double tolerance = PointToleranceAt(x, y);
  for (LONG featureType : {8L, 10L}) {
    InterfacePtr<IFeatureEnumerator> found;
    if (FAILED(hr = FeaturesInExtent(envelope.Get(), nullptr, tolerance, featureType, found.Reset()))) return hr;
    InterfacePtr<IFeatureRow> feature;
    while ((hr = found->Next(feature.Reset())) == S_OK && feature) {
      InterfacePtr<IImportedGeometry> shape;
      if (FAILED(hr = feature->Shape(shape.Reset()))) return hr;
      auto proximity = InterfacePtr<IShapeProximity>::ConstructQuery(shape.Get());
      if (!proximity) return E_NOINTERFACE;
      double toFrom = 0, toTo = 0;
      if (FAILED(hr = proximity->DistanceTo(fromGeometry.Get(), &toFrom)) ||
          FAILED(hr = proximity->DistanceTo(toGeometry.Get(), &toTo)))
        return hr;
      if (toFrom <= tolerance) fromList->push_back(feature);
      if (toTo <= tolerance) toList->push_back(feature);
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void GeometricNetwork::FilterEdgesByKind(LONG featureType, const FeatureList& source, FeatureList* target) {
  target->clear();
  if (featureType != 8 && featureType != 10) return;
  for (const auto& feature : source) {
    const bool complex = static_cast<bool>(InterfacePtr<IComplexEdgeAccess>::ConstructQuery(feature.Get()));
    if (complex == (featureType == 10)) target->push_back(feature);
  }
}

bool GeometricNetwork::IsFeatureNearPoint(IFeatureRow* feature, IPointCoords* point) {
  InterfacePtr<IImportedGeometry> shape;
  double x = 0, y = 0, distance = 0;
  auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(point);
  if (!geometry || FAILED(point->QueryCoords(&x, &y)) || FAILED(feature->Shape(shape.Reset()))) return false;
  auto proximity = InterfacePtr<IShapeProximity>::ConstructQuery(shape.Get());
  return proximity && SUCCEEDED(proximity->DistanceTo(geometry.Get(), &distance)) && distance <= PointToleranceAt(x, y);
}

HRESULT GeometricNetwork::ApplyEdgeRuleDefaultJunction(IFeatureRow* endJunction, IFeatureRow* newEdge,
                                                       IFeatureRow* otherEdge, LONG otherSubtype, bool* replaced) {
  *replaced = false;
  LONG orphanClassId = 0;
  bool orphan = false;
  HRESULT hr = OrphanClassId(&orphanClassId);
  if (SUCCEEDED(hr)) hr = connecting_local::IsOrphan(endJunction, orphanClassId, &orphan);
  if (FAILED(hr) || !orphan) return hr;
  LONG subtype = 0, classId = 0, otherClassId = 0;
  InterfacePtr<IObjectClassSchema> edgeClass;
  if (FAILED(hr = connecting_local::SubtypeOf(newEdge, &subtype)) || FAILED(hr = newEdge->Class(edgeClass.Reset())) ||
      FAILED(hr = edgeClass->ObjectClassID(&classId)) ||
      FAILED(hr = connecting_local::ClassIdOf(otherEdge, &otherClassId)))
    return hr;
  auto validation = InterfacePtr<IClassValidation>::ConstructQuery(edgeClass.Get());
  if (!validation) return E_NOINTERFACE;
  InterfacePtr<IRuleEnumerator> rules;
  if (FAILED(hr = validation->RulesBySubtype(subtype, rules.Reset()))) return hr;
  InterfacePtr<IValidationRule> rule;
  while (rules && (hr = rules->Next(rule.Reset())) == S_OK && rule) {
    LONG type = 0;
    if (FAILED(hr = rule->RuleType(&type))) return hr;
    auto edgeRule = InterfacePtr<IEdgeConnectionRule>::ConstructQuery(rule.Get());
    if (type != kRuleTypeEdgeConnectivity || !edgeRule) continue;
    bool joins = false;
    if (FAILED(hr = connecting_local::RuleJoins(edgeRule.Get(), classId, subtype, otherClassId, otherSubtype, &joins)))
      return hr;
    if (!joins) continue;
    LONG defaultClass = -1, defaultSubtype = -1;
    if (FAILED(hr = edgeRule->DefaultJunctionClassID(&defaultClass)) ||
        FAILED(hr = edgeRule->DefaultJunctionSubtype(&defaultSubtype)))
      return hr;
    if (defaultClass == -1) return S_OK;  // the rule names no default junction: nothing to replace
    *replaced = true;
    return ReplaceWithDefaultJunction(endJunction, defaultClass, defaultSubtype);
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT GeometricNetwork::ReplaceWithDefaultJunction(IFeatureRow* oldJunction, LONG classId, LONG subtype) {
  InterfacePtr<IGeometryClass> junctionClass;
  InterfacePtr<IFeatureRow> junction;
  HRESULT hr = ClassByID(classId, junctionClass.Reset());
  if (SUCCEEDED(hr)) hr = junctionClass->CreateFeature(junction.Reset());
  if (FAILED(hr)) return hr;
  auto subtyped = InterfacePtr<ISubtypedRow>::ConstructQuery(junction.Get());
  auto storage = InterfacePtr<IRowStorage>::ConstructQuery(junction.Get());
  if (!subtyped || !storage) return E_NOINTERFACE;
  InterfacePtr<IImportedGeometry> place;
  LONG oid = -1, element = 0;
  if (FAILED(hr = subtyped->SetSubtypeCode(subtype)) || FAILED(hr = subtyped->InitDefaultValues()) ||
      FAILED(hr = oldJunction->ShapeCopy(place.Reset())) || FAILED(hr = junction->SetShape(place.Get())) ||
      FAILED(hr = junction->OID(&oid)) || FAILED(hr = AddOrphanJunctionElement(oid, classId, &element)) ||
      FAILED(hr = AbsorbJunction(nullptr, element, oldJunction)))
    return hr;
  if (auto sync = InterfacePtr<INetworkAttributeSync>::ConstructQuery(junction.Get())) sync->MarkNetworkAttributesPending();
  return storage->StoreNewRow();
}

void GeometricNetwork::TellChangeObserver(IImportedGeometry* shape) {
  if (auto observer = InterfacePtr<IShapeObserver>::ConstructQuery(changeObserver.Get())) observer->ObserveShape(shape);
}
