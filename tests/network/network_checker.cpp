/*
 * Walks a geometric network in two directions and gathers the mismatches into one gtest result.
 * Going from features to elements, it opens each member class, records its rows in a shared set
 * and checks the elements the logical network holds for them, following a simple edge on to the
 * junctions at its two ends. Going back from elements to features, it looks up the owner of each
 * listed element in that set, so this pass has to come second. Checks report through a common
 * fault stream and return early only for their own subject, so one run can list several unrelated
 * faults.
 */
#include "network_checker.h"

#include <cmath>
#include <set>
#include <sstream>
#include <vector>

#include "com/interface_ptr.h"
#include "geometry/curves.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "logicalnet/logical_network.h"
#include "test_support/sqlite_fixture.h"

namespace network_test {
namespace network_checker_local {

// Element types as the logical network counts them, distinct from the feature types 7 to 10 that
// CheckClass switches on.
constexpr LONG kJunction = 1;
constexpr LONG kEdge = 2;

// The zeros matter: an owner lookup that writes nothing leaves 0/0/0, which the fault texts then
// print.
struct Owner {
  LONG classId = 0;
  LONG oid = 0;
  LONG subId = 0;
};

// The walk's state: the network's interfaces and the faults found so far.
class Checker {
 public:
  explicit Checker(IGeometricNetworkAccess* network) : network_(network) {}

  testing::AssertionResult Run() {
    // The later steps call through all four interfaces without null checks, so nothing else may
    // run when one is missing.
    if (!Open()) return Result();
    LONG count = 0;
    if (FAILED(container_->ClassCount(&count))) Fault() << "the network counts no member classes";
    for (LONG index = 0; index < count; ++index) {
      InterfacePtr<IGeometryClass> member;
      if (FAILED(container_->ClassAt(index, member.Reset()))) {
        Fault() << "member class " << index << " does not open";
        continue;
      }
      CheckClass(member.Get());
    }
    // Needs stored_ complete, hence after the class loop; run earlier, it would report elements of
    // sound features.
    CheckEveryElementOwned(kJunction);
    CheckEveryElementOwned(kEdge);
    return Result();
  }

 private:
  bool Open() {
    container_ = InterfacePtr<IClassContainer>::ConstructQuery(network_);
    maintenance_ = InterfacePtr<INetworkMaintenance>::ConstructQuery(network_);
    InterfacePtr<IUnknown> logical;
    if (network_) network_->GetLogicalNetwork(logical.Reset());
    elements_ = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
    edit_ = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical.Get());
    if (!container_ || !maintenance_ || !elements_ || !edit_) Fault() << "the network or its logical network is missing";
    return container_ && maintenance_ && elements_ && edit_;
  }

  // Counts a fault and starts its line; the caller streams the text. Call it only once a fault is
  // certain, since the call alone makes the result a failure.
  std::ostream& Fault() {
    ++faults_;
    return report_ << "\n  - ";
  }

  testing::AssertionResult Result() {
    if (faults_ == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << faults_ << " fault(s) in the network:" << report_.str();
  }

  void CheckClass(IGeometryClass* member) {
    LONG classId = 0, featureType = 0;
    if (FAILED(member->ObjectClassID(&classId)) || FAILED(member->FeatureType(&featureType))) {
      Fault() << "a member class gives no class ID or feature type";
      return;
    }
    auto table = InterfacePtr<IRowTable>::ConstructQuery(member);
    // A class without a row table is passed over silently, but its features are then missing from
    // stored_, so elements naming them as owner are reported later.
    if (!table) return;
    for (LONG oid : sqlite_test::Ids(table.Get(), sqlite_test::Filter(u"").Get())) {
      // Recorded before the feature is opened, so one that fails to open is not reported a second
      // time through its elements.
      stored_.insert({classId, oid});
      InterfacePtr<IFeatureRow> feature;
      if (FAILED(member->GetFeature(oid, feature.Reset()))) {
        Fault() << "feature " << classId << "/" << oid << " does not open";
        continue;
      }
      // Types 7 and 8 must have a single element, 9 and 10 one or more. Features of other types
      // are asked for no elements but still count as stored owners.
      switch (featureType) {
        case 7: CheckSimpleJunction(classId, oid); break;
        case 8: CheckSimpleEdge(classId, oid, feature.Get()); break;
        case 9: CheckOwnedElements(classId, oid, kJunction); break;
        case 10: CheckOwnedElements(classId, oid, kEdge); break;
        default: break;
      }
    }
  }

  void CheckSimpleJunction(LONG classId, LONG oid) {
    LONG eid = 0;
    // A success code that is not S_OK passes FAILED, so the ID itself must be positive too.
    if (FAILED(elements_->ElementEID(classId, oid, 0, kJunction, &eid)) || eid <= 0) {
      Fault() << "junction " << classId << "/" << oid << " has no junction element";
      return;
    }
    CheckOwner(eid, kJunction, classId, oid, true);
  }

  // The feature's elements of `type`, each owned by the feature; at least one.
  std::vector<LONG> CheckOwnedElements(LONG classId, LONG oid, LONG type) {
    std::vector<LONG> eids;
    InterfacePtr<IEnumNetworkEID> list;
    if (FAILED(elements_->FeatureElements(classId, oid, type, list.Reset())) || !list) {
      Fault() << "feature " << classId << "/" << oid << " lists no elements of type " << type;
      return eids;
    }
    LONG eid = 0;
    list->Reset();
    while (list->Next(&eid) == S_OK) eids.push_back(eid);
    if (eids.empty()) Fault() << "feature " << classId << "/" << oid << " has no element of type " << type;
    for (LONG each : eids) CheckOwner(each, type, classId, oid, false);
    return eids;
  }

  void CheckOwner(LONG eid, LONG type, LONG classId, LONG oid, bool subIdZero) {
    Owner owner;
    // Compared with S_OK, so S_FALSE counts as having no owner. Feature 3/12 whose element answers
    // nothing is reported as owned by 0/0/0.
    if (elements_->ElementOwner(eid, type, &owner.classId, &owner.oid, &owner.subId) != S_OK ||
        owner.classId != classId || owner.oid != oid || (subIdZero && owner.subId != 0)) {
      Fault() << "element " << eid << " of type " << type << " of feature " << classId << "/" << oid
              << " is owned by " << owner.classId << "/" << owner.oid << "/" << owner.subId;
    }
  }

  void CheckSimpleEdge(LONG classId, LONG oid, IFeatureRow* feature) {
    const std::vector<LONG> eids = CheckOwnedElements(classId, oid, kEdge);
    if (eids.size() != 1) {
      // An empty list was already reported by CheckOwnedElements; only a surplus is new here.
      if (!eids.empty()) Fault() << "simple edge " << classId << "/" << oid << " has " << eids.size() << " elements";
      return;
    }
    LONG from = 0, to = 0;
    if (FAILED(edit_->EdgeJunctions(eids[0], &from, &to))) {
      Fault() << "the ends of edge element " << eids[0] << " cannot be read";
      return;
    }
    InterfacePtr<IImportedGeometry> shape;
    // A shape that cannot be read becomes an empty curve, so the test below covers both that and a
    // shape that is no curve.
    auto curve = SUCCEEDED(feature->Shape(shape.Reset())) ? InterfacePtr<ICurveShape>::ConstructQuery(shape.Get())
                                                          : InterfacePtr<ICurveShape>();
    InterfacePtr<IPointCoords> fromPoint, toPoint;
    if (!curve || FAILED(curve->FromPoint(fromPoint.Reset())) || FAILED(curve->ToPoint(toPoint.Reset()))) {
      Fault() << "simple edge " << classId << "/" << oid << " has no line shape";
      return;
    }
    // From is matched with from and to with to, so an element running against its shape's
    // direction fails unless both ends lie within tolerance.
    CheckEnd(classId, oid, "from", from, fromPoint.Get());
    CheckEnd(classId, oid, "to", to, toPoint.Get());
  }

  // Junction element `junction` belongs to a junction feature whose point lies on `end`.
  void CheckEnd(LONG classId, LONG oid, const char* side, LONG junction, IPointCoords* end) {
    Owner owner;
    if (junction <= 0 || elements_->ElementOwner(junction, kJunction, &owner.classId, &owner.oid, &owner.subId) != S_OK) {
      Fault() << "the " << side << " end of edge " << classId << "/" << oid << " is no junction (" << junction << ")";
      return;
    }
    InterfacePtr<IGeometryClass> junctionClass;
    InterfacePtr<IFeatureRow> junctionFeature;
    InterfacePtr<IImportedGeometry> point;
    // Each call uses what the one before it fetched; the chain stops at the first failure.
    if (FAILED(container_->ClassByID(owner.classId, junctionClass.Reset())) ||
        FAILED(junctionClass->GetFeature(owner.oid, junctionFeature.Reset())) ||
        FAILED(JunctionPlace(junctionFeature.Get(), owner.subId, &point)) || !point) {
      Fault() << "the " << side << " junction " << owner.classId << "/" << owner.oid << " of edge " << classId << "/"
              << oid << " is no stored feature";
      return;
    }
    auto coords = InterfacePtr<IPointCoords>::ConstructQuery(point.Get());
    double x = NAN, y = NAN, ex = NAN, ey = NAN, tolerance = 0;
    // Written as a negated <= so that a NaN distance is a fault. An end at (5, 5) with its
    // junction at (5, 8) is 3 apart and fails for any tolerance below 3.
    if (!coords || FAILED(coords->QueryCoords(&x, &y)) || FAILED(end->QueryCoords(&ex, &ey)) ||
        FAILED(maintenance_->ToleranceAtPoint(end, &tolerance)) || !(std::hypot(x - ex, y - ey) <= tolerance)) {
      Fault() << "the " << side << " end (" << ex << ", " << ey << ") of edge " << classId << "/" << oid
              << " is on junction " << owner.classId << "/" << owner.oid << " at (" << x << ", " << y << ")";
    }
  }

  // Where a junction element of `junction` lies: a complex junction's connection point `subId`,
  // else the feature's point.
  static HRESULT JunctionPlace(IFeatureRow* junction, LONG subId, InterfacePtr<IImportedGeometry>* place) {
    auto complex = InterfacePtr<IJunctionFeatureAccess>::ConstructQuery(junction);
    // Both interfaces are required; a junction offering only the first is placed by its own shape.
    if (complex && InterfacePtr<IComplexJunctionAccess>::ConstructQuery(junction))
      return complex->JunctionGeometry(subId, place->Reset());
    return junction->Shape(place->Reset());
  }

  void CheckEveryElementOwned(LONG type) {
    InterfacePtr<IEnumNetworkEID> all;
    if (FAILED(elements_->EnumerateElements(type, all.Reset())) || !all) {
      Fault() << "the elements of type " << type << " cannot be listed";
      return;
    }
    LONG eid = 0;
    all->Reset();
    while (all->Next(&eid) == S_OK) {
      // Made anew for each element, so a failed lookup cannot pass with the previous element's
      // owner.
      Owner owner;
      elements_->ElementOwner(eid, type, &owner.classId, &owner.oid, &owner.subId);
      if (!stored_.count({owner.classId, owner.oid}))
        Fault() << "element " << eid << " of type " << type << " belongs to " << owner.classId << "/" << owner.oid
                << ", which is no stored feature of the network";
    }
  }

  // Held without a reference; the caller keeps the network alive during the check.
  IGeometricNetworkAccess* network_;
  InterfacePtr<IClassContainer> container_;
  InterfacePtr<INetworkMaintenance> maintenance_;
  InterfacePtr<ILogicalNetwork> elements_;
  InterfacePtr<ILogicalNetworkEdit> edit_;
  // Class ID and object ID together, since two classes may use the same object ID.
  std::set<std::pair<LONG, LONG>> stored_;
  std::ostringstream report_;
  int faults_ = 0;
};

}  // namespace network_checker_local

// Each call builds a new Checker, so neither faults nor stored rows carry over between checks.
testing::AssertionResult CheckNetwork(IGeometricNetworkAccess* network) {
  return network_checker_local::Checker(network).Run();
}

}  // namespace network_test
