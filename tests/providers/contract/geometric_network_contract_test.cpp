// A geometric network kept in a geodatabase, on each provider: built in a feature dataset over a
// junction class and an edge class with a default junction rule, read back through a fresh
// workspace, and edited in an edit session (features stored, an edge split, a junction moved with its
// edges, a junction deleted, features validated against the rules, the edits saved); a save or an
// undo the network's tables refuse changes no feature.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "geometry/affine_transformation.h"
#include "geometry/curves.h"
#include "geometry/points.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/network.h"
#include "interfaces/network_features.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "interfaces/workspace_services.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/repair_connectivity_tool.h"
#include "system/text.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::FieldSpec;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Take;
using test_support::ProviderTest;

class GeometricNetworkContractTest : public ProviderTest {
 protected:
  // The dataset Drains with the junction class Manholes and the edge class Sewers, each with the
  // field Enabled, made members of the utility network DrainNet with the rule "a sewer ends at a
  // manhole, at most 4 sewers to one, the default junction of sewers".
  void BuildDrainNet() {
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
    InterfacePtr<IFeatureDataset> drains;
    ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"Drains", reference.Get(), &drains), S_OK)
        << Utf16ToUtf8(PendingError());
    auto manholes = MakeClass(drains.Get(), u"Manholes", CLSID_SimpleJunctionFeature, 7, kGeometryPoint);
    auto sewers = MakeClass(drains.Get(), u"Sewers", CLSID_SimpleEdgeFeature, 8, kGeometryPolyline);
    ASSERT_TRUE(manholes && sewers);
    InterfacePtr<IGeometricNetworkAccess> network;
    ASSERT_EQ(As<IDatasetGeometricNetworks>(drains)->CreateNetworkInDataset(BString(u"DrainNet"), 1, 0, nullptr, 0,
                                                                            network.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    for (IGeometryClass* member : {manholes.Get(), sewers.Get()})
      ASSERT_EQ(network->AddNetworkClass(member, BString(u"Enabled"), 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
    auto rule = Create<IJunctionConnectRuleDefault>(CLSID_JunctionConnectivityRule);
    rule->SetEdgeClassID(ClassIdOf(sewers.Get()));
    rule->SetEdgeSubtype(0);
    rule->SetJunctionClassID(ClassIdOf(manholes.Get()));
    rule->SetJunctionSubtype(0);
    rule->SetEdgeMaxCard(4);
    rule->SetIsDefault(VARIANT_TRUE);
    ASSERT_EQ(network->AddConnectivityRule(As<IValidationRule>(rule).Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  static InterfacePtr<IGeometryClass> MakeClass(IFeatureDataset* dataset, const char16_t* name, REFCLSID instanceClass,
                                                LONG featureType, LONG geometryType) {
    const FieldSpec shape{.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = geometryType};
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, shape, {u"Enabled", kFieldTypeSmallInteger}});
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(dataset->CreateFeatureClassInDataset(BString(name), As<IFieldListEdit>(fields).Get(), &instanceClass,
                                                   nullptr, featureType, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  static LONG ClassIdOf(IGeometryClass* featureClass) {
    LONG id = -1;
    EXPECT_EQ(featureClass->ObjectClassID(&id), S_OK);
    return id;
  }

  // The dataset Drains of `workspace`.
  static InterfacePtr<IFeatureDataset> OpenDrains(const InterfacePtr<IWorkspace>& workspace) {
    InterfacePtr<IFeatureDataset> drains;
    EXPECT_EQ(Tables(workspace)->OpenFeatureDataset(BString(u"Drains"), drains.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return drains;
  }

  // DrainNet opened through Drains of `workspace`.
  static InterfacePtr<IGeometricNetworkAccess> OpenDrainNet(const InterfacePtr<IWorkspace>& workspace) {
    InterfacePtr<IFeatureDataset> drains = OpenDrains(workspace);
    InterfacePtr<IGeometricNetworkAccess> network;
    if (!drains) return network;
    EXPECT_EQ(As<IDatasetGeometricNetworks>(drains)->NetworkByName(BString(u"DrainNet"), network.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return network;
  }

  // The dataset name of each member class of `network` with its feature type, as "Name:type".
  static std::vector<std::u16string> Members(IGeometricNetworkAccess* network) {
    InterfacePtr<IEnumDatasetClasses> classes;
    EXPECT_EQ(As<IClassContainer>(network)->Classes(classes.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    std::vector<std::u16string> members;
    InterfacePtr<IGeometryClass> member;
    while (classes && classes->Next(member.Reset()) == S_OK && member) {
      LONG featureType = 0;
      BSTR name = nullptr;
      EXPECT_EQ(member->FeatureType(&featureType), S_OK);
      EXPECT_EQ(As<IDataset>(member)->Name(&name), S_OK);
      members.push_back(Take(name) + u":" + Utf8ToUtf16(std::to_string(featureType)));
    }
    return members;
  }

  // Manholes and Sewers opened straight from `workspace`, and the network Manholes is bound to.
  struct Opened {
    InterfacePtr<IGeometryClass> manholes, sewers;
    InterfacePtr<IGeometricNetworkAccess> network;
  };
  static Opened OpenMembers(const InterfacePtr<IWorkspace>& workspace) {
    Opened opened;
    EXPECT_EQ(Tables(workspace)->OpenFeatureClass(BString(u"Manholes"), opened.manholes.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Tables(workspace)->OpenFeatureClass(BString(u"Sewers"), opened.sewers.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    auto bound = As<INetworkFeatureClass>(opened.manholes);
    InterfacePtr<IUnknown> network;
    EXPECT_TRUE(bound) << "Manholes opened from the workspace is no network class";
    if (bound) {
      EXPECT_EQ(bound->GeometricNetwork(network.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    }
    opened.network = As<IGeometricNetworkAccess>(network);
    return opened;
  }

  // A new feature of `featureClass` with `shape`, stored (the network adds its elements); its object ID.
  static LONG Store(IGeometryClass* featureClass, IImportedGeometry* shape) {
    InterfacePtr<IFeatureRow> feature;
    LONG oid = -1;
    EXPECT_EQ(featureClass->CreateFeature(feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (!feature) return oid;
    EXPECT_EQ(feature->SetShape(shape), S_OK);
    EXPECT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(feature->OID(&oid), S_OK);
    return oid;
  }

  static InterfacePtr<IImportedGeometry> Line(double x1, double y1, double x2, double y2) {
    auto line = Create<IPointSequence>(CLSID_LineGeometry);
    EXPECT_EQ(line->AddPoint(As<IPointCoords>(sqlite_test::Point(x1, y1)).Get()), S_OK);
    EXPECT_EQ(line->AddPoint(As<IPointCoords>(sqlite_test::Point(x2, y2)).Get()), S_OK);
    return As<IImportedGeometry>(line);
  }

  // A manhole at (x, y) and a sewer from it to (x, y + 100), stored (an orphan junction at its far end).
  static void StoreManholeAndSewer(const Opened& drains, double x, double y) {
    Store(drains.manholes.Get(), sqlite_test::Point(x, y).Get());
    Store(drains.sewers.Get(), Line(x, y, x, y + 100).Get());
  }

  // The object IDs of the edges at manhole `oid`.
  static std::vector<LONG> SewersAt(IGeometryClass* manholes, LONG oid) {
    InterfacePtr<IFeatureRow> manhole;
    EXPECT_EQ(manholes->GetFeature(oid, manhole.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    auto junction = As<ISimpleJunctionAccess>(manhole);
    std::vector<LONG> sewers;
    LONG count = 0;
    if (!junction || FAILED(junction->ConnectedEdgeCount(&count))) return sewers;
    for (LONG index = 0; index < count; ++index) {
      InterfacePtr<IEdgeFeatureAccess> edge;
      LONG edgeOid = -1;
      EXPECT_EQ(junction->ConnectedEdge(index, edge.Reset()), S_OK);
      if (edge) {
        EXPECT_EQ(As<IFeatureRow>(edge)->OID(&edgeOid), S_OK);
      }
      sewers.push_back(edgeOid);
    }
    return sewers;
  }

  // The junction and edge elements that exist in `network`'s logical network.
  static std::pair<LONG, LONG> ElementCounts(IGeometricNetworkAccess* network) {
    InterfacePtr<IUnknown> logical;
    EXPECT_EQ(network->GetLogicalNetwork(logical.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    auto elements = As<ILogicalNetwork>(logical);
    LONG counts[2] = {-1, -1};
    for (LONG type : {1, 2}) {
      InterfacePtr<IEnumNetworkEID> listed;
      if (elements && SUCCEEDED(elements->EnumerateElements(type, listed.Reset())) && listed) {
        EXPECT_EQ(listed->Count(&counts[type - 1]), S_OK);
      }
    }
    return {counts[0], counts[1]};
  }

  // Whether sewer `oid` keeps to the network's rules.
  static bool Valid(IGeometricNetworkAccess* network, IGeometryClass* sewers, LONG oid) {
    InterfacePtr<IFeatureRow> sewer;
    BSTR message = nullptr;
    VARIANT_BOOL valid = VARIANT_FALSE;
    EXPECT_EQ(sewers->GetFeature(oid, sewer.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(As<INetworkRuleValidation>(network)->ValidateNetworkFeature(sewer.Get(), &message, &valid), S_OK)
        << Utf16ToUtf8(PendingError());
    Take(message);
    return valid == VARIANT_TRUE;
  }

  // The "x y" of the two ends of sewer `oid`.
  static std::vector<double> Ends(IGeometryClass* sewers, LONG oid) {
    InterfacePtr<IFeatureRow> sewer;
    InterfacePtr<IImportedGeometry> shape;
    InterfacePtr<IPointCoords> from, to;
    EXPECT_EQ(sewers->GetFeature(oid, sewer.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (sewer) {
      EXPECT_EQ(sewer->Shape(shape.Reset()), S_OK);
    }
    auto curve = As<ICurveShape>(shape);
    std::vector<double> ends(4, 0.0);
    if (!curve || FAILED(curve->FromPoint(from.Reset())) || FAILED(curve->ToPoint(to.Reset()))) return ends;
    from->QueryCoords(&ends[0], &ends[1]);
    to->QueryCoords(&ends[2], &ends[3]);
    return ends;
  }

  // The object IDs of the features of `featureClass`.
  static std::vector<LONG> Features(IGeometryClass* featureClass) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(As<IRowTable>(featureClass)->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    std::vector<LONG> oids;
    InterfacePtr<IStoredRow> row;
    while (cursor && cursor->NextRow(row.Reset()) == S_OK) {
      LONG oid = -1;
      EXPECT_EQ(row->OID(&oid), S_OK);
      oids.push_back(oid);
    }
    std::sort(oids.begin(), oids.end());
    return oids;
  }

  // Each feature of the network's member classes as (class ID, object ID), and the owner of each
  // existing element of its logical network: equal when every element belongs to a stored feature
  // and every stored feature has its elements.
  using Owners = std::set<std::pair<LONG, LONG>>;
  static Owners FeatureOwners(IGeometricNetworkAccess* network) {
    Owners owners;
    InterfacePtr<IEnumDatasetClasses> classes;
    EXPECT_EQ(As<IClassContainer>(network)->Classes(classes.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IGeometryClass> member;
    while (classes && classes->Next(member.Reset()) == S_OK && member)
      for (LONG oid : Features(member.Get())) owners.emplace(ClassIdOf(member.Get()), oid);
    return owners;
  }
  static Owners ElementOwners(IGeometricNetworkAccess* network) {
    Owners owners;
    InterfacePtr<IUnknown> logical;
    EXPECT_EQ(network->GetLogicalNetwork(logical.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    auto elements = As<ILogicalNetwork>(logical);
    for (LONG type : {1, 2}) {
      InterfacePtr<IEnumNetworkEID> listed;
      if (!elements || FAILED(elements->EnumerateElements(type, listed.Reset())) || !listed) continue;
      LONG eid = 0, classId = 0, userId = 0, subId = 0;
      while (listed->Next(&eid) == S_OK) {
        EXPECT_EQ(elements->ElementOwner(eid, type, &classId, &userId, &subId), S_OK);
        owners.emplace(classId, userId);
      }
    }
    return owners;
  }

  // DrainNet read through a fresh workspace: `counts` junction and edge elements, each owned by a
  // stored feature, each stored feature with its elements, and a check finds nothing wrong.
  void ExpectSavedNetwork(std::pair<LONG, LONG> counts) {
    auto reader = SecondWorkspace();
    ASSERT_TRUE(reader);
    Opened saved = OpenMembers(reader);
    ASSERT_TRUE(saved.network);
    EXPECT_EQ(ElementCounts(saved.network.Get()), counts);
    EXPECT_EQ(ElementOwners(saved.network.Get()), FeatureOwners(saved.network.Get()));
    EXPECT_TRUE(CheckFindsNothingWrong(saved.network.Get()));
  }

  // Whether a check of the whole network's connectivity finds no class in error and nothing stale.
  bool CheckFindsNothingWrong(IGeometricNetworkAccess* network) {
    InterfacePtr<IObjectSet> errors;
    VARIANT_BOOL stale = VARIANT_TRUE;
    const std::string log = folder_.path() + "/check.log";
    EXPECT_EQ(As<INetworkConnectivityTools>(network)->RepairConnectivityWithLog(
                  VARIANT_TRUE, BString(Utf8ToUtf16(log).c_str()), errors.Reset(), &stale, nullptr),
              S_OK)
        << Utf16ToUtf8(PendingError());
    LONG classesInError = -1;
    if (errors) errors->Count(&classesInError);
    return classesInError == 0 && stale == VARIANT_FALSE;
  }
};

TEST_P(GeometricNetworkContractTest, ANetworkBuiltInADatasetReadsBackThroughAFreshWorkspace) {
  BuildDrainNet();
  if (HasFatalFailure()) return;
  auto fresh = SecondWorkspace();
  ASSERT_TRUE(fresh);
  auto network = OpenDrainNet(fresh);
  ASSERT_TRUE(network);
  EXPECT_EQ(Members(network.Get()),
            (std::vector<std::u16string>{u"Manholes:7", u"Sewers:8", u"DrainNet_Junctions:7"}));
  InterfacePtr<IRuleEnumerator> rules;
  ASSERT_EQ(network->EnumConnectivityRules(rules.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IValidationRule> rule;
  ASSERT_EQ(rules->Next(rule.Reset()), S_OK);
  auto junctionRule = As<IJunctionConnectRuleDefault>(rule);
  ASSERT_TRUE(junctionRule);
  LONG maxEdges = 0;
  VARIANT_BOOL isDefault = VARIANT_FALSE;
  EXPECT_EQ(junctionRule->EdgeMaxCard(&maxEdges), S_OK);
  EXPECT_EQ(junctionRule->IsDefault(&isDefault), S_OK);
  EXPECT_EQ(maxEdges, 4);
  EXPECT_EQ(isDefault, VARIANT_TRUE);
  EXPECT_EQ(rules->Next(rule.Reset()), S_FALSE);
}

// Members opened straight from a fresh workspace come bound to their network; in an edit session
// two manholes and two sewers are stored, a third manhole splits the first sewer, is moved with its
// sewers, and the second manhole is deleted (an orphan junction takes its sewers); the saved edits
// read back through another workspace.
TEST_P(GeometricNetworkContractTest, MembersOpenedFromTheWorkspaceAreEditedInTheirNetworkAndSaved) {
  BuildDrainNet();
  if (HasFatalFailure()) return;
  auto editor = SecondWorkspace();
  ASSERT_TRUE(editor);
  Opened drains = OpenMembers(editor);
  ASSERT_TRUE(drains.manholes && drains.sewers && drains.network);
  ASSERT_EQ(As<IWorkspaceEditing>(editor)->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  IGeometryClass* manholes = drains.manholes.Get();
  IGeometryClass* sewers = drains.sewers.Get();
  const LONG upper = Store(manholes, sqlite_test::Point(1000, 1000).Get());
  const LONG lower = Store(manholes, sqlite_test::Point(1100, 1000).Get());
  const LONG first = Store(sewers, Line(1000, 1000, 1100, 1000).Get());
  const LONG second = Store(sewers, Line(1100, 1000, 1100, 900).Get());
  EXPECT_EQ(SewersAt(manholes, lower), (std::vector<LONG>{first, second}));
  EXPECT_EQ(Features(manholes).size(), 3u) << "the free end of the second sewer takes the default junction";
  const LONG middle = Store(manholes, sqlite_test::Point(1050, 1000).Get());
  const std::vector<LONG> halves = SewersAt(manholes, middle);
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(Features(sewers), (std::vector<LONG>{second, halves[0], halves[1]}));

  InterfacePtr<IFeatureRow> moving;
  ASSERT_EQ(manholes->GetFeature(middle, moving.Reset()), S_OK);
  auto moved = Create<IObjectSet>(CLSID_ObjectSet);
  auto shift = Create<IAffineTransformation>(CLSID_ImportedGeometryHelper);
  ASSERT_EQ(moved->Add(moving.Get()), S_OK);
  ASSERT_EQ(shift->Translate(0, 20), S_OK);
  ASSERT_EQ(drains.network->MoveFeatures(moved.Get(), 1, shift.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Ends(sewers, halves[0]), (std::vector<double>{1000, 1000, 1050, 1020}));
  EXPECT_EQ(Ends(sewers, halves[1]), (std::vector<double>{1050, 1020, 1100, 1000}));

  EXPECT_EQ(ElementCounts(drains.network.Get()), std::make_pair(4, 3));
  EXPECT_FALSE(Valid(drains.network.Get(), sewers, second)) << "two sewers meet at a manhole";
  InterfacePtr<IFeatureRow> deleted;
  ASSERT_EQ(manholes->GetFeature(lower, deleted.Reset()), S_OK);
  ASSERT_EQ(deleted->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  deleted = nullptr;
  moving = nullptr;
  EXPECT_EQ(ElementCounts(drains.network.Get()), std::make_pair(4, 3)) << "an orphan junction took its place";
  ASSERT_EQ(As<IWorkspaceEditing>(editor)->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());

  drains = Opened{};
  editor = nullptr;
  auto reader = SecondWorkspace();
  ASSERT_TRUE(reader);
  Opened saved = OpenMembers(reader);
  ASSERT_TRUE(saved.network);
  EXPECT_EQ(Features(saved.manholes.Get()), (std::vector<LONG>{upper, 3, middle}));
  EXPECT_EQ(Features(saved.sewers.Get()), (std::vector<LONG>{second, halves[0], halves[1]}));
  EXPECT_EQ(SewersAt(saved.manholes.Get(), middle), halves);
  EXPECT_EQ(ElementCounts(saved.network.Get()), std::make_pair(4, 3));
}

// The network lists the shared schema locks on its members that every workspace holds (here two,
// each with its own connection), each naming the member as the member names itself.
TEST_P(GeometricNetworkContractTest, ItsSchemaLocksNameItsMembersAsTheyNameThemselves) {
  BuildDrainNet();
  if (HasFatalFailure()) return;
  auto held = OpenDrainNet(workspace_);
  auto fresh = SecondWorkspace();
  ASSERT_TRUE(held && fresh);
  auto network = OpenDrainNet(fresh);
  ASSERT_TRUE(network);
  InterfacePtr<IEnumSchemaLockInfo> locks;
  ASSERT_EQ(As<ISchemaLockControl>(network)->CurrentSchemaLocks(locks.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  std::set<std::u16string> named;
  InterfacePtr<ISchemaLockInfo> lock;
  while (locks->Next(lock.Reset()) == S_OK && lock) {
    LONG type = 0;
    BSTR name = nullptr;
    EXPECT_EQ(lock->LockType(&type), S_OK);
    EXPECT_EQ(lock->FirstText(&name), S_OK);
    EXPECT_EQ(type, 1);
    named.insert(Take(name));
  }
  EXPECT_EQ(named, (std::set<std::u16string>{u"DrainNet_Junctions", u"Manholes", u"Sewers"}));
}

// A member's deletion is refused while it belongs to the network, by its own Delete or by name;
// an exclusive lock its caller raised before stays exclusive after the refusal, so another
// workspace still cannot take the class.
TEST_P(GeometricNetworkContractTest, ARefusedDeletionLeavesTheCallersExclusiveLockExclusive) {
  BuildDrainNet();
  if (HasFatalFailure()) return;
  auto other = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(other);
  enum class Road { kOwnDelete, kByName };
  for (const Road road : {Road::kOwnDelete, Road::kByName}) {
    SCOPED_TRACE(road == Road::kOwnDelete ? "its own Delete" : "by name");
    InterfacePtr<IGeometryClass> manholes;
    ASSERT_EQ(Tables(workspace_)->OpenFeatureClass(BString(u"Manholes"), manholes.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<ISchemaLockControl>(manholes)->ChangeSchemaLock(kSchemaLockExclusive), S_OK)
        << Utf16ToUtf8(PendingError());
    const HRESULT refused =
        road == Road::kOwnDelete
            ? As<IDataset>(manholes)->Delete()
            : As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(u"Manholes"), kDatasetTypeFeatureClass);
    EXPECT_TRUE(FAILED(refused)) << std::hex << refused;
    EXPECT_FALSE(PendingError().empty()) << std::hex << refused;
    EXPECT_EQ(other->AcquireSchemaLock(BString(u"Manholes"), kSchemaLockShared), kSchemaLockConflict)
        << "the caller's lock was lowered under it";
    PendingError();
    EXPECT_TRUE(SUCCEEDED(As<ISchemaLockControl>(manholes)->ChangeSchemaLock(kSchemaLockShared)));
    EXPECT_EQ(other->AcquireSchemaLock(BString(u"Manholes"), kSchemaLockShared), S_FALSE);
    EXPECT_EQ(other->ReleaseSchemaLock(BString(u"Manholes")), S_OK);
  }
}

// A network-wide exclusive request that another workspace's hold on its last member refuses lowers
// only the locks it raised: its first member, which the caller locked exclusively by itself, stays
// exclusive (a third workspace cannot take it), and the logical network's lock goes back to shared.
// The request comes from the network's own ChangeSchemaLock and, on a multi-user server, from the
// repair tool's direct changes.
TEST_P(GeometricNetworkContractTest, ARefusedExclusiveRequestKeepsAMembersOwnExclusiveLock) {
  BuildDrainNet();
  if (HasFatalFailure()) return;
  auto network = OpenDrainNet(workspace_);
  ASSERT_TRUE(network);
  const std::vector<std::u16string> members = Members(network.Get());
  ASSERT_GE(members.size(), 2u);
  const auto nameOf = [](const std::u16string& member) { return member.substr(0, member.find(u':')); };
  const std::u16string first = nameOf(members.front()), last = nameOf(members.back());
  auto holder = As<IClassSchemaLocks>(SecondWorkspace());
  auto third = As<IClassSchemaLocks>(SecondWorkspace());
  ASSERT_TRUE(holder && third);
  const auto acquire = [](IClassSchemaLocks* locks, const std::u16string& name) {
    const HRESULT hr = locks->AcquireSchemaLock(BString(name.c_str()), kSchemaLockShared);
    SetErrorInfo(0, nullptr);
    return hr;
  };
  enum class Request { kNetwork, kRepairTool };
  for (const Request request : {Request::kNetwork, Request::kRepairTool}) {
    if (request == Request::kRepairTool && !traits_.multiUser) continue;  // the tool opens a session there
    SCOPED_TRACE(request == Request::kNetwork ? "the network's request" : "the repair tool's");
    InterfacePtr<IGeometryClass> own;
    ASSERT_EQ(As<IClassContainer>(network)->ClassByName(BString(first.c_str()), own.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<ISchemaLockControl>(own)->ChangeSchemaLock(kSchemaLockExclusive), S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_TRUE(SUCCEEDED(acquire(holder.Get(), last)));
    if (request == Request::kNetwork) {
      EXPECT_TRUE(FAILED(As<ISchemaLockControl>(network)->ChangeSchemaLock(kSchemaLockExclusive)));
    } else {
      RepairConnectivityTool tool;
      ASSERT_EQ(tool.AttachRepairNetwork(network.Get()), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_TRUE(FAILED(tool.StartRepairEditOperation(VARIANT_TRUE, VARIANT_FALSE)));
    }
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(acquire(third.Get(), first), kSchemaLockConflict) << "the caller's lock was lowered under it";
    EXPECT_TRUE(SUCCEEDED(acquire(third.Get(), u"DrainNet"))) << "the request's own raise given back";
    EXPECT_EQ(third->ReleaseSchemaLock(BString(u"DrainNet")), S_OK);
    EXPECT_EQ(holder->ReleaseSchemaLock(BString(last.c_str())), S_OK);
    EXPECT_TRUE(SUCCEEDED(As<ISchemaLockControl>(own)->ChangeSchemaLock(kSchemaLockShared)));
    EXPECT_TRUE(SUCCEEDED(acquire(third.Get(), first)));
    EXPECT_EQ(third->ReleaseSchemaLock(BString(first.c_str())), S_OK);
  }
}

// A rebuild of the connectivity over the network's extent, saved, keeps the elements the saved
// features had, and a check of the connectivity afterwards finds nothing wrong and nothing stale.
TEST_P(GeometricNetworkContractTest, ARebuildKeepsTheSavedConnectivityAndACheckFindsItSound) {
  BuildDrainNet();
  if (HasFatalFailure()) return;
  auto editor = SecondWorkspace();
  ASSERT_TRUE(editor);
  Opened drains = OpenMembers(editor);
  ASSERT_TRUE(drains.network);
  auto editing = As<IWorkspaceEditing>(editor);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  const LONG manhole = Store(drains.manholes.Get(), sqlite_test::Point(1000, 1000).Get());
  const LONG sewer = Store(drains.sewers.Get(), Line(1000, 1000, 1000, 1100).Get());
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());

  InterfacePtr<IImportedShape> extent;
  ASSERT_EQ(As<ISpatialExtentSource>(drains.network)->Extent(extent.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  auto tools = As<INetworkConnectivityTools>(drains.network);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(tools->RebuildConnectivity(extent.Get()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IObjectSet> errors;
  VARIANT_BOOL stale = VARIANT_TRUE;
  const std::string log = folder_.path() + "/check.log";
  ASSERT_EQ(tools->RepairConnectivityWithLog(VARIANT_TRUE, BString(Utf8ToUtf16(log).c_str()), errors.Reset(), &stale,
                                             nullptr),
            S_OK)
      << Utf16ToUtf8(PendingError());
  LONG classesInError = -1;
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors->Count(&classesInError), S_OK);
  EXPECT_EQ(classesInError, 0);
  EXPECT_EQ(stale, VARIANT_FALSE);

  drains = Opened{};
  tools = nullptr;
  editing = nullptr;
  editor = nullptr;
  auto reader = SecondWorkspace();
  ASSERT_TRUE(reader);
  Opened saved = OpenMembers(reader);
  ASSERT_TRUE(saved.network);
  EXPECT_EQ(SewersAt(saved.manholes.Get(), manhole), std::vector<LONG>{sewer});
  EXPECT_EQ(ElementCounts(saved.network.Get()), std::make_pair(2, 1)) << "the manhole and the sewer's free end";
}

// A complex edge laid over two junctions, the second on its middle vertex: the network gives it one
// element to an orphan junction at its free end, two once it attaches its interior junctions, and
// the saved chain reads back through another workspace.
TEST_P(GeometricNetworkContractTest, AComplexEdgeAttachesItsInteriorJunctionsAndKeepsItsChain) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
  InterfacePtr<IFeatureDataset> supply;
  ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"Supply", reference.Get(), &supply), S_OK)
      << Utf16ToUtf8(PendingError());
  InterfacePtr<IGeometricNetworkAccess> network;
  ASSERT_EQ(As<IDatasetGeometricNetworks>(supply)->CreateNetworkInDataset(BString(u"SupplyNet"), 1, 0, nullptr, 0,
                                                                          network.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto valves = MakeClass(supply.Get(), u"Valves", CLSID_SimpleJunctionFeature, 7, kGeometryPoint);
  auto mains = MakeClass(supply.Get(), u"Mains", CLSID_ComplexEdgeFeature, 10, kGeometryPolyline);
  ASSERT_TRUE(valves && mains);
  for (IGeometryClass* member : {valves.Get(), mains.Get()})
    ASSERT_EQ(network->AddNetworkClass(member, BString(u"Enabled"), 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  const LONG mainsId = ClassIdOf(mains.Get());
  // The main's edge elements in chain order.
  const auto chainOf = [mainsId](IGeometricNetworkAccess* owner, IGeometryClass* mainClass, LONG oid) {
    InterfacePtr<IUnknown> logical;
    InterfacePtr<IFeatureRow> main;
    InterfacePtr<IEnumNetworkEID> ordered;
    EXPECT_EQ(owner->GetLogicalNetwork(logical.Reset()), S_OK);
    EXPECT_EQ(mainClass->GetFeature(oid, main.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    auto chain = As<IEdgeElementMaintenance>(main);
    LONG count = -1;
    if (chain && SUCCEEDED(chain->EdgeElementsFor(As<ILogicalNetworkSubElements>(logical).Get(), mainsId, oid,
                                                   ordered.Reset()))) {
      EXPECT_EQ(ordered->Count(&count), S_OK);
    }
    return count;
  };

  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  Store(valves.Get(), sqlite_test::Point(3000, 1000).Get());
  Store(valves.Get(), sqlite_test::Point(3100, 1000).Get());
  auto line = Create<IPointSequence>(CLSID_LineGeometry);
  for (double x : {3000.0, 3100.0, 3200.0})
    ASSERT_EQ(line->AddPoint(As<IPointCoords>(sqlite_test::Point(x, 1000)).Get()), S_OK);
  const LONG main = Store(mains.Get(), As<IImportedGeometry>(line).Get());
  EXPECT_EQ(chainOf(network.Get(), mains.Get(), main), 1);
  InterfacePtr<IFeatureRow> laid;
  ASSERT_EQ(mains->GetFeature(main, laid.Reset()), S_OK);
  ASSERT_EQ(As<IComplexEdgeAccess>(laid)->AttachInteriorJunctionsAndStore(), S_OK) << Utf16ToUtf8(PendingError());
  laid = nullptr;
  EXPECT_EQ(chainOf(network.Get(), mains.Get(), main), 2);
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());

  auto reader = SecondWorkspace();
  ASSERT_TRUE(reader);
  InterfacePtr<IGeometryClass> savedMains;
  ASSERT_EQ(Tables(reader)->OpenFeatureClass(BString(u"Mains"), savedMains.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IUnknown> savedNetwork;
  ASSERT_EQ(As<INetworkFeatureClass>(savedMains)->GeometricNetwork(savedNetwork.Reset()), S_OK);
  EXPECT_EQ(chainOf(As<IGeometricNetworkAccess>(savedNetwork).Get(), savedMains.Get(), main), 2);
}

// A program that ends inside its edit session (another process stores a manhole and a sewer in an
// edit operation and exits without stopping) leaves the network as it was last saved: the elements
// are those of the stored features, and a check of the connectivity finds nothing wrong.
TEST_P(GeometricNetworkContractTest, AProgramEndingInsideItsSessionLeavesTheNetworkAsSaved) {
  BuildDrainNet();
  if (HasFatalFailure()) return;
  {
    Opened drains = OpenMembers(workspace_);
    ASSERT_TRUE(drains.network);
    auto editing = As<IWorkspaceEditing>(workspace_);
    ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    StoreManholeAndSewer(drains, 1000, 1000);
    ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  }
  ASSERT_EQ(InAnotherProcess([](IWorkspace* raw) -> std::string {
              const InterfacePtr<IWorkspace> workspace(raw);
              Opened drains = OpenMembers(workspace);
              auto editing = As<IWorkspaceEditing>(workspace);
              if (!drains.network || editing->StartEditing(VARIANT_TRUE) != S_OK ||
                  editing->StartEditOperation() != S_OK)
                return Utf16ToUtf8(PendingError());
              const LONG manhole = Store(drains.manholes.Get(), sqlite_test::Point(2000, 1000).Get());
              const LONG sewer = Store(drains.sewers.Get(), Line(2000, 1000, 2100, 1000).Get());
              if (editing->StopEditOperation() != S_OK) return Utf16ToUtf8(PendingError());
              const auto counts = ElementCounts(drains.network.Get());
              return std::to_string(manhole > 0 && sewer > 0) + " " + std::to_string(counts.first) + " " +
                     std::to_string(counts.second);
            }),
            "1 4 2");

  ExpectSavedNetwork(std::make_pair(2, 1));
}

// A save is all or nothing across a dataset's classes and its network: when the network's table
// refuses the session's elements at the save (a trigger of the database's own), no feature is saved
// either, and the session keeps its features and elements; once the cause is gone it saves both.
TEST_P(GeometricNetworkContractTest, ASaveTheNetworkRefusesSavesNoneOfItsFeatures) {
  BuildDrainNet();
  if (HasFatalFailure()) return;
  Opened drains = OpenMembers(workspace_);
  ASSERT_TRUE(drains.network);
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  StoreManholeAndSewer(drains, 1000, 1000);
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  RunPastTheProvider("CREATE TRIGGER Refuse BEFORE INSERT ON N_1_EDesc "
                     "BEGIN SELECT RAISE(ABORT, 'refused by the database'); END",
                     "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                     "$$ BEGIN RAISE EXCEPTION 'refused by the database'; END $$; "
                     "CREATE TRIGGER refuse BEFORE INSERT ON n_1_edesc FOR EACH ROW EXECUTE FUNCTION refuse()");

  EXPECT_TRUE(FAILED(editing->StopEditing(VARIANT_TRUE)));
  {
    auto reader = SecondWorkspace();
    ASSERT_TRUE(reader);
    Opened saved = OpenMembers(reader);
    EXPECT_EQ(Features(saved.manholes.Get()), std::vector<LONG>{}) << "no feature without its elements";
    EXPECT_EQ(Features(saved.sewers.Get()), std::vector<LONG>{});
  }
  ExpectSavedNetwork(std::make_pair(0, 0));
  EXPECT_EQ(ElementCounts(drains.network.Get()), std::make_pair(2, 1)) << "the session keeps its elements";
  EXPECT_EQ(ElementOwners(drains.network.Get()), FeatureOwners(drains.network.Get()));

  RunPastTheProvider("DROP TRIGGER Refuse", "DROP TRIGGER refuse ON n_1_edesc");
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ExpectSavedNetwork(std::make_pair(2, 1));
}

// An undo or redo through the dataset is all or nothing across its classes and its network: when
// the network's table refuses the rows its step reads the network with (a trigger of the database's
// own), after both classes wrote theirs, no feature and no element steps; once the cause is gone the
// same step goes through, once.
TEST_P(GeometricNetworkContractTest, AnUndoOrRedoTheNetworkRefusesStepsNoFeature) {
  BuildDrainNet();
  if (HasFatalFailure()) return;
  Opened drains = OpenMembers(workspace_);
  ASSERT_TRUE(drains.network);
  auto dataset = OpenDrains(workspace_);
  ASSERT_TRUE(dataset);
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  for (const double x : {1000.0, 2000.0}) {
    ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    StoreManholeAndSewer(drains, x, 1000);
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  }
  // The manholes and sewers the session holds, and the network's junctions and edges.
  const auto stand = [&] {
    EXPECT_EQ(ElementOwners(drains.network.Get()), FeatureOwners(drains.network.Get()));
    return std::vector<size_t>{Features(drains.manholes.Get()).size(), Features(drains.sewers.Get()).size(),
                               size_t(ElementCounts(drains.network.Get()).first),
                               size_t(ElementCounts(drains.network.Get()).second)};
  };
  // Each pair is two manholes (the sewer's far end takes the default junction) and a sewer.
  const std::vector<size_t> both{4, 2, 4, 2}, first{2, 1, 2, 1};
  auto session = As<IEditSessionSink>(dataset);
  for (const bool redo : {false, true}) {
    SCOPED_TRACE(redo ? "redo" : "undo");
    const auto step = [&] { return redo ? session->Redo() : session->Undo(); };
    // Either step reads the network with the first pair's sewer written.
    RunPastTheProvider("CREATE TRIGGER Refuse BEFORE INSERT ON N_1_EDesc "
                       "BEGIN SELECT RAISE(ABORT, 'refused by the database'); END",
                       "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN RAISE EXCEPTION 'refused by the database'; END $$; "
                       "CREATE TRIGGER refuse BEFORE INSERT ON n_1_edesc FOR EACH ROW EXECUTE FUNCTION refuse()");
    EXPECT_TRUE(FAILED(step()));
    PendingError();
    EXPECT_EQ(stand(), redo ? first : both);
    RunPastTheProvider("DROP TRIGGER Refuse", "DROP TRIGGER refuse ON n_1_edesc");
    ASSERT_EQ(step(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(stand(), redo ? both : first);
  }
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ExpectSavedNetwork(std::make_pair(4, 2));
}

// A session's elements stay its own until it saves: another workspace reads the saved network
// meanwhile; an aborted operation and a discarded session leave nothing, an undo and a redo through
// the dataset take the elements with their features; saved elements read back through a fresh
// workspace with the features that own them.
TEST_P(GeometricNetworkContractTest, ASessionsElementsReachTheNetworkOnlyWhenItSaves) {
  BuildDrainNet();
  if (HasFatalFailure()) return;
  Opened drains = OpenMembers(workspace_);
  ASSERT_TRUE(drains.network);
  auto dataset = OpenDrains(workspace_);
  ASSERT_TRUE(dataset);
  auto editing = As<IWorkspaceEditing>(workspace_);
  const auto storePair = [&](double x) {
    ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    Store(drains.manholes.Get(), sqlite_test::Point(x, 1000).Get());
    Store(drains.sewers.Get(), Line(x, 1000, x, 1100).Get());
  };
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "saved" : "discarded");
    ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    storePair(1000);
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    storePair(2000);
    EXPECT_EQ(ElementCounts(drains.network.Get()), std::make_pair(4, 2));
    ASSERT_EQ(editing->AbortEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(ElementCounts(drains.network.Get()), std::make_pair(2, 1));
    auto undoing = As<IEditSessionSink>(dataset);
    ASSERT_EQ(undoing->Undo(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(ElementCounts(drains.network.Get()), std::make_pair(0, 0));
    EXPECT_EQ(ElementOwners(drains.network.Get()), FeatureOwners(drains.network.Get()));
    ASSERT_EQ(undoing->Redo(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(ElementCounts(drains.network.Get()), std::make_pair(2, 1));
    EXPECT_EQ(ElementOwners(drains.network.Get()), FeatureOwners(drains.network.Get()));
    {
      auto other = SecondWorkspace();
      ASSERT_TRUE(other);
      Opened outside = OpenMembers(other);
      ASSERT_TRUE(outside.network);
      EXPECT_EQ(ElementCounts(outside.network.Get()), std::make_pair(0, 0)) << "another workspace";
    }
    ASSERT_EQ(editing->StopEditing(save ? VARIANT_TRUE : VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(ElementCounts(drains.network.Get()), save ? std::make_pair(2, 1) : std::make_pair(0, 0));
    EXPECT_EQ(ElementOwners(drains.network.Get()), FeatureOwners(drains.network.Get()));
  }
  ExpectSavedNetwork(std::make_pair(2, 1));
}

// A repair asked to work in an edit session: on a file it opens one; on a multi-user server, whose
// network is not registered as versioned, it changes the network without a session under an
// exclusive schema lock, which keeps another workspace out until the network's lock is shared
// again. A member class another workspace holds then refuses that lock, and the repair stops with
// the refusal as its one logged error, where a file's repair runs in its session.
TEST_P(GeometricNetworkContractTest, ARepairOnAMultiUserServerLocksTheNetworkInsteadOfOpeningASession) {
  BuildDrainNet();
  if (HasFatalFailure()) return;
  auto network = OpenDrainNet(workspace_);
  ASSERT_TRUE(network);
  auto other = SecondWorkspace();
  ASSERT_TRUE(other);
  auto otherLocks = As<IClassSchemaLocks>(other);
  {
    RepairConnectivityTool tool;
    ASSERT_EQ(tool.AttachRepairNetwork(network.Get()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(tool.StartRepairEditOperation(VARIANT_TRUE, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    VARIANT_BOOL edited = VARIANT_FALSE;
    ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->IsBeingEdited(&edited), S_OK);
    EXPECT_EQ(edited == VARIANT_TRUE, !traits_.multiUser);
    EXPECT_EQ(tool.EditSessionOpened(), !traits_.multiUser);
    const HRESULT shared = otherLocks->AcquireSchemaLock(BString(u"DrainNet"), 1);
    EXPECT_EQ(FAILED(shared), traits_.multiUser) << "another workspace's shared lock";
    if (SUCCEEDED(shared)) {
      EXPECT_EQ(otherLocks->ReleaseSchemaLock(BString(u"DrainNet")), S_OK);
    }
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(tool.StopRepairEditOperation(false), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<ISchemaLockControl>(network)->ChangeSchemaLock(1), S_OK);
  }

  Opened held = OpenMembers(other);
  ASSERT_TRUE(held.sewers);
  InterfacePtr<IObjectSet> errors;
  VARIANT_BOOL stale = VARIANT_TRUE;
  const std::string log = folder_.path() + "/repair.log";
  const HRESULT repaired = As<INetworkConnectivityTools>(network)->RepairConnectivityWithLog(
      VARIANT_FALSE, BString(Utf8ToUtf16(log).c_str()), errors.Reset(), &stale, nullptr);
  std::ifstream written(log, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  if (traits_.multiUser) {
    EXPECT_TRUE(FAILED(repaired));
    EXPECT_EQ(text, "Error(Opening DrainNet): Cannot open an Edit Operation. Operation Aborted !\r\n");
  } else {
    EXPECT_EQ(repaired, S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_NE(text.find("Control Stopping at "), std::string::npos) << text;
  }
  SetErrorInfo(0, nullptr);
  // A check opens no edit context and runs on both.
  EXPECT_EQ(As<INetworkConnectivityTools>(network)->RepairConnectivityWithLog(
                VARIANT_TRUE, BString(Utf8ToUtf16(log).c_str()), errors.Reset(), &stale, nullptr),
            S_OK)
      << Utf16ToUtf8(PendingError());
}

KESTRUM_FOR_EACH_PROVIDER(GeometricNetworkContractTest);

}  // namespace
