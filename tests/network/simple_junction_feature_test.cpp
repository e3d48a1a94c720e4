// The simple junction feature through the SQLite provider: its interface table under aggregation,
// the store of a new junction (element added, attributes pushed, then the row; nothing stored when a
// step fails), the enabled state, and a new junction taking over the orphan junction at its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "com/error_codes.h"
#include "geometry/curves.h"
#include "geometry/points.h"
#include "interfaces/network_features.h"
#include "logicalnet/logical_network.h"
#include "network_fixture.h"
#include "ole/error_info.h"
#include "simple_edge_fixture.h"

namespace network_test {
namespace {

Variant Short(SHORT value) {
  VARIANT made;
  VariantInit(&made);
  made.vt = VT_I2;
  made.iVal = value;
  return Variant(made);
}

class SimpleJunctionFeatureTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
    featureDoubles_.UseRealJunctions();
    RegisteredNetworkTest::SetUp();
    if (!HasFatalFailure()) LinkMembersToNetwork();
  }

  // Opening the network does not link its member classes to it: the test links them, as the open of a
  // member class is to do.
  void Reopen() {
    ReopenNetwork();
    LinkMembersToNetwork();
  }

  // A new, unstored feature of `featureClass` with `shape` (none when null).
  static InterfacePtr<IFeatureRow> NewFeature(IGeometryClass* featureClass, IImportedGeometry* shape) {
    InterfacePtr<IFeatureRow> feature;
    EXPECT_EQ(featureClass->CreateFeature(feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (feature && shape) {
      EXPECT_EQ(feature->SetShape(shape), S_OK) << Utf16ToUtf8(PendingError());
    }
    return feature;
  }

  // The junction element of feature `oid` of class `classId` (0: none).
  LONG JunctionOf(LONG classId, LONG oid) {
    LONG eid = -1;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->ElementEID(classId, oid, 0, 1, &eid)));
    return eid;
  }

  LONG EnabledFieldIndex() {
    LONG index = -1;
    BString name;
    EXPECT_EQ(As<INetworkClassInfo>(Valves())->EnabledField(&index, &name), S_OK);
    return index;
  }

  // A feature whose store failed leaves no row (the one its creation wrote goes with the failure)
  // and no element.
  void ExpectUnwritten(IGeometryClass* featureClass, LONG classId, LONG oid) {
    const auto stored = StoredIds(featureClass);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), oid), 0) << oid;
    EXPECT_EQ(JunctionOf(classId, oid), 0);
  }

  std::vector<LONG> StoredIds(IGeometryClass* featureClass) {
    return sqlite_test::Ids(As<IRowTable>(featureClass).Get(), sqlite_test::Filter(u"").Get());
  }

  // The integer field PRESSURE added to Valves, and the network's weight "Pressure" on it.
  void AddPressureWeight(LONG* pressure, LONG* weight) {
    auto fields = MakeFields({{u"PRESSURE", kFieldTypeInteger}});
    InterfacePtr<IFieldDefinition> field;
    ASSERT_EQ(fields->FieldAt(0, field.Reset()), S_OK);
    ASSERT_EQ(Valves()->AddField(field.Get()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(Valves()->FindField(BString(u"PRESSURE"), pressure), S_OK);
    auto schema = Logical<ILogicalNetworkSchemaEdit>();
    ASSERT_EQ(schema->AddWeight(BString(u"Pressure"), 2, 0, weight), S_OK);
    ASSERT_EQ(schema->AddWeightAssociation(*weight, BString(kJunctionClassName), BString(u"PRESSURE")), S_OK);
    ASSERT_EQ(As<INetworkMaintenance>(network_)->AttachNetworkClass(Valves().Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }

  // The weight `weight` of junction element `eid`.
  Variant WeightOf(LONG eid, LONG weight) {
    Variant value;
    EXPECT_EQ(Logical<INetworkElementAttributes>()->GetWeightValue(eid, 1, weight, &value), S_OK);
    return value;
  }
};

TEST_F(SimpleJunctionFeatureTest, AnswersItsOwnInnerAndJunctionInterfacesUnderOneIdentity) {
  StartEditing();
  auto junction = NewFeature(Valves().Get(), nullptr);
  ASSERT_TRUE(junction);
  auto identity = As<IUnknown>(junction);
  // The feature-row table serves the row interfaces it derives from; the inner feature's answers
  // come back under the junction's identity.
  EXPECT_EQ(static_cast<void*>(As<IStoredRow>(junction).Get()), static_cast<void*>(junction.Get()));
  EXPECT_EQ(static_cast<void*>(As<IRowValues>(junction).Get()), static_cast<void*>(junction.Get()));
  for (auto* inner : {As<IUnknown>(As<IFieldChangeMarks>(junction)).Get(), As<IUnknown>(As<ISubtypedRow>(junction)).Get(),
                      As<IUnknown>(As<IShapeChangeInfo>(junction)).Get()})
    EXPECT_EQ(inner, identity.Get());
  EXPECT_TRUE(As<IRowEditState>(junction) && As<ISimpleNetworkFeature>(junction) && As<ISimpleJunctionAccess>(junction) &&
              As<IPendingJunctionEID>(junction) && As<IJunctionFeatureAccess>(junction) &&
              As<IRowComparison>(junction) && As<INetworkFeatureGuard>(junction) &&
              As<INetworkAttributeSync>(junction) && As<ISupportErrorInfo>(junction));
  for (const IID* refused : {&IID_IEdgeFeatureAccess, &IID_ISimpleEdgeAccess, &IID_IComplexJunctionAccess}) {
    InterfacePtr<IUnknown> answered;
    EXPECT_EQ(junction->QueryInterface(*refused, reinterpret_cast<void**>(answered.Reset())), E_NOINTERFACE);
  }
  LONG type = 0;
  EXPECT_EQ(junction->FeatureType(&type), S_OK);
  EXPECT_EQ(type, 7);
  EXPECT_EQ(junction->FeatureType(nullptr), E_POINTER);

  InterfacePtr<IObjectSet> pieces;
  EXPECT_EQ(As<IFeatureEditActions>(junction)->Split(sqlite_test::Point(1, 1).Get(), pieces.Reset()),
            kJunctionSplitNotAllowed);
  EXPECT_FALSE(pieces);
  InterfacePtr<IImportedGeometry> geometry;
  EXPECT_EQ(As<IJunctionFeatureAccess>(junction)->JunctionGeometry(1, geometry.Reset()), E_INVALIDARG);
  EXPECT_FALSE(geometry);
  // Made alone by its class ID, the inner feature counts on the junction, not the other way round.
  IFeatureRow* alone = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_SimpleJunctionFeature, nullptr, CLSCTX_INPROC_SERVER, IID_IFeatureRow,
                             reinterpret_cast<void**>(&alone)),
            S_OK);
  IFieldChangeMarks* innerMarks = nullptr;
  ASSERT_EQ(alone->QueryInterface(IID_IFieldChangeMarks, reinterpret_cast<void**>(&innerMarks)), S_OK);
  EXPECT_EQ(innerMarks->Release(), 1u);
  EXPECT_EQ(alone->Release(), 0u);

  LONG pending = -1;
  EXPECT_EQ(As<IPendingJunctionEID>(junction)->SetPendingJunctionEID(42), S_OK);
  EXPECT_EQ(As<IPendingJunctionEID>(junction)->PendingJunctionEID(&pending), S_OK);
  EXPECT_EQ(pending, 42);
}

TEST_F(SimpleJunctionFeatureTest, StoringANewJunctionAddsItsElementAndWritesTheRow) {
  StartEditing();
  auto junction = NewFeature(Valves().Get(), sqlite_test::Point(5, 5).Get());
  ASSERT_EQ(junction->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG oid = -1;
  ASSERT_EQ(junction->OID(&oid), S_OK);
  junction = nullptr;
  StopEditing(true);
  Reopen();

  EXPECT_EQ(StoredIds(Valves().Get()), std::vector<LONG>{oid});
  const LONG eid = JunctionOf(valvesId_, oid);
  ASSERT_GT(eid, 0);
  LONG classId = 0, userId = 0, subId = -1;
  ASSERT_EQ(Logical<ILogicalNetwork>()->ElementOwner(eid, 1, &classId, &userId, &subId), S_OK);
  EXPECT_EQ(std::make_tuple(classId, userId, subId), std::make_tuple(valvesId_, oid, 0));
  InterfacePtr<IFeatureRow> stored;
  ASSERT_EQ(Valves()->GetFeature(oid, stored.Reset()), S_OK);
  LONG answered = -1;
  EXPECT_EQ(As<ISimpleJunctionAccess>(stored)->JunctionEID(&answered), S_OK);
  EXPECT_EQ(answered, eid);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(As<INetworkFeatureAccess>(stored)->Enabled(&enabled), S_OK);  // a NULL enabled value
  EXPECT_EQ(enabled, VARIANT_TRUE);
  LONG edges = -1;
  EXPECT_EQ(As<ISimpleJunctionAccess>(stored)->ConnectedEdgeCount(&edges), S_OK);
  EXPECT_EQ(edges, 0);
  // Connecting a junction alone re-places its element and finds nothing to join.
  StartEditing();
  EXPECT_EQ(As<INetworkFeatureAccess>(stored)->Connect(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(JunctionOf(valvesId_, oid), eid);
}

TEST_F(SimpleJunctionFeatureTest, AJunctionThatCannotMakeItsElementLeavesNothingStored) {
  auto empty = Create<IImportedGeometry>(CLSID_PointGeometry);
  const struct {
    const char* name;
    IImportedGeometry* shape;
    HRESULT expected;
  } cases[] = {{"no shape", nullptr, kFeatureWithoutGeometry}, {"empty shape", empty.Get(), kFeatureEmptyGeometry}};
  StartEditing();
  std::vector<LONG> oids;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto junction = NewFeature(Valves().Get(), c.shape);
    EXPECT_EQ(junction->Store(), c.expected);
    oids.push_back(-1);
    EXPECT_EQ(junction->OID(&oids.back()), S_OK);
  }
  StopEditing(true);
  Reopen();
  for (LONG oid : oids) ExpectUnwritten(Valves().Get(), valvesId_, oid);
}

TEST_F(SimpleJunctionFeatureTest, TheEnabledFieldDecidesTheElementsDisabledState) {
  const LONG field = EnabledFieldIndex();
  ASSERT_GE(field, 0);
  StartEditing();
  auto unstored = NewFeature(Valves().Get(), sqlite_test::Point(7, 7).Get());
  // Without an element yet, the put keeps the value and answers S_FALSE with no error pending.
  EXPECT_EQ(unstored->PutValue(field, Short(0)), S_FALSE);
  IErrorInfo* pending = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &pending), S_FALSE);
  EXPECT_EQ(pending, nullptr);

  auto junction = NewFeature(Valves().Get(), sqlite_test::Point(5, 5).Get());
  ASSERT_EQ(junction->Store(), S_OK) << Utf16ToUtf8(PendingError());
  Variant null;
  null.vt = VT_NULL;
  const struct {
    const char* name;
    Variant value;
    VARIANT_BOOL enabled;
  } cases[] = {{"NULL", null, VARIANT_TRUE},           {"16-bit 1", Short(1), VARIANT_TRUE},
               {"16-bit 0", Short(0), VARIANT_FALSE}, {"16-bit 2", Short(2), VARIANT_FALSE},
               {"32-bit 1", Variant(int32_t{1}), VARIANT_TRUE},  {"-1", Short(-1), VARIANT_FALSE}};
  auto access = As<INetworkFeatureAccess>(junction);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(junction->PutValue(field, c.value), S_OK) << Utf16ToUtf8(PendingError());
    VARIANT_BOOL enabled = 0;
    ASSERT_EQ(access->Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, c.enabled);
  }
  // The put form writes the field as well.
  ASSERT_EQ(access->SetEnabled(VARIANT_FALSE), S_OK);
  const Variant written = sqlite_test::ValueOf(junction.Get(), field);
  EXPECT_TRUE(written.vt == VT_I2 && written.iVal == 0);
  ASSERT_EQ(junction->Store(), S_OK);
  LONG oid = -1;
  ASSERT_EQ(junction->OID(&oid), S_OK);
  junction = nullptr;
  unstored = nullptr;
  access = nullptr;
  StopEditing(true);
  Reopen();
  VARIANT_BOOL disabled = VARIANT_FALSE;
  EXPECT_EQ(Logical<INetworkElementAttributes>()->GetDisabled(JunctionOf(valvesId_, oid), 1, &disabled), S_OK);
  EXPECT_EQ(disabled, VARIANT_TRUE);
}

TEST_F(SimpleJunctionFeatureTest, ANewJunctionTakesOverTheOrphanAtItsPlace) {
  StartEditing();
  LONG orphanA = 0, orphanB = 0;
  ASSERT_EQ(network_->CreateOrphanJunction(sqlite_test::Point(0, 0).Get(), &orphanA, nullptr), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(network_->CreateOrphanJunction(sqlite_test::Point(10, 0).Get(), &orphanB, nullptr), S_OK);
  ASSERT_EQ(StoredIds(Orphans().Get()).size(), 2u);
  const LONG edgeOid = AddFeature(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
  AddEdge(mainsId_, edgeOid, orphanA, orphanB);

  auto valve = NewFeature(Valves().Get(), sqlite_test::Point(0, 0).Get());
  ASSERT_EQ(valve->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG valveOid = -1;
  ASSERT_EQ(valve->OID(&valveOid), S_OK);
  valve = nullptr;
  StopEditing(true);
  Reopen();

  const LONG valveEid = JunctionOf(valvesId_, valveOid);
  ASSERT_GT(valveEid, 0);
  EXPECT_EQ(StoredIds(Orphans().Get()).size(), 1u);
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(Logical<ILogicalNetwork>()->ElementExists(orphanA, 1, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  auto edit = Logical<ILogicalNetworkEdit>();
  LONG count = 0, edge = 0;
  SHORT end = 0;
  ASSERT_EQ(edit->JunctionEdgeCount(valveEid, &count), S_OK);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(edit->JunctionEdges(valveEid, 1, &edge, &end), S_OK);
  LONG from = 0, to = 0;
  ASSERT_EQ(edit->EdgeJunctions(edge, &from, &to), S_OK);
  EXPECT_EQ(std::make_pair(from, to), std::make_pair(valveEid, orphanB));
  LONG classId = 0, userId = 0, subId = 0;
  ASSERT_EQ(Logical<ILogicalNetwork>()->ElementOwner(edge, 2, &classId, &userId, &subId), S_OK);
  EXPECT_EQ(std::make_pair(classId, userId), std::make_pair(mainsId_, edgeOid));
  EXPECT_GT(subId, 0);  // re-created above every sub ID the edge had
  InterfacePtr<IFeatureRow> stored;
  ASSERT_EQ(Valves()->GetFeature(valveOid, stored.Reset()), S_OK);
  auto junction = As<ISimpleJunctionAccess>(stored);
  LONG connected = -1;
  EXPECT_EQ(junction->ConnectedEdgeCount(&connected), S_OK);
  EXPECT_EQ(connected, 1);
  InterfacePtr<IEdgeFeatureAccess> beyond;
  EXPECT_EQ(junction->ConnectedEdge(1, beyond.Reset()), E_INVALIDARG);
  EXPECT_TRUE(NetworkIsConsistent());
}

TEST_F(SimpleJunctionFeatureTest, AnOrphanIsRefusedOnAnExistingJunctionAndTwoJunctionsShareAPlace) {
  StartEditing();
  auto first = NewFeature(Valves().Get(), sqlite_test::Point(3, 3).Get());
  ASSERT_EQ(first->Store(), S_OK) << Utf16ToUtf8(PendingError());
  auto orphan = NewFeature(Orphans().Get(), sqlite_test::Point(3, 3).Get());
  EXPECT_EQ(orphan->Store(), kOrphanOnExistingJunction);
  LONG orphanOid = -1;
  ASSERT_EQ(orphan->OID(&orphanOid), S_OK);
  auto second = NewFeature(Valves().Get(), sqlite_test::Point(3, 3).Get());
  EXPECT_EQ(second->Store(), S_OK) << Utf16ToUtf8(PendingError());
  first = nullptr;
  orphan = nullptr;
  second = nullptr;
  StopEditing(true);
  Reopen();
  ExpectUnwritten(Orphans().Get(), orphanId_, orphanOid);  // its element, made first, taken out again
  const auto valves = StoredIds(Valves().Get());
  ASSERT_EQ(valves.size(), 2u);
  for (LONG oid : valves) EXPECT_GT(JunctionOf(valvesId_, oid), 0);
}

// A weight pushes on a put only when its field's mark is exactly 1 (or everything is pending, as after
// the element was made); NULL goes in as 0.
TEST_F(SimpleJunctionFeatureTest, AWeightIsPushedByItsMarkOrWhilePending) {
  LONG pressure = -1, weight = -1;
  AddPressureWeight(&pressure, &weight);

  StartEditing();
  auto junction = NewFeature(Valves().Get(), sqlite_test::Point(5, 5).Get());
  ASSERT_EQ(junction->PutValue(pressure, Variant(int32_t{7})), S_OK);
  ASSERT_EQ(junction->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG oid = -1;
  ASSERT_EQ(junction->OID(&oid), S_OK);
  const LONG eid = JunctionOf(valvesId_, oid);
  auto attributes = Logical<INetworkElementAttributes>();
  auto weightNow = [&] { return WeightOf(eid, weight); };
  EXPECT_EQ(weightNow(), Variant(int32_t{7}));  // pushed while pending, without a mark

  // A put marks its field (1) and pushes at once.
  ASSERT_EQ(junction->PutValue(pressure, Variant(int32_t{9})), S_OK);
  EXPECT_EQ(weightNow(), Variant(int32_t{9}));

  // Then the push rules by mark, through the attribute sync a store runs: the network's value is
  // reset to -5 before each push.
  Variant null;
  null.vt = VT_NULL;
  const struct {
    const char* name;
    LONG mark;
    bool pending;
    Variant value;
    int32_t expected;
  } cases[] = {{"no mark", 0, false, Variant(int32_t{11}), -5},
               {"mark 2", 2, false, Variant(int32_t{11}), -5},
               {"mark 1", 1, false, Variant(int32_t{13}), 13},
               {"pending without a mark", 0, true, Variant(int32_t{15}), 15},
               {"NULL", 1, false, null, 0}};
  auto marks = As<IFieldChangeMarks>(junction);
  auto sync = As<INetworkAttributeSync>(junction);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(junction->PutValue(pressure, c.value), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(attributes->SetWeightValue(eid, 1, weight, Variant(int32_t{-5})), S_OK);
    ASSERT_EQ(marks->SetChangeMark(pressure, c.mark), S_OK);
    if (c.pending) {
      ASSERT_EQ(sync->MarkNetworkAttributesPending(), S_OK);
    }
    ASSERT_EQ(sync->SyncNetworkAttributes(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(weightNow(), Variant(c.expected));
    ASSERT_EQ(As<IRowStorage>(junction)->ResetRow(), S_OK);  // clears the pending flag again
  }
}

// A successful store clears the feature's change marks: a second store with nothing changed pushes
// no weight (the network's value, set aside by hand, stays), while a later change is pushed and
// written. The first store is of a new feature, the second round of the feature read back.
TEST_F(SimpleJunctionFeatureTest, AStoreClearsTheMarksSoAnUnchangedStorePushesNothing) {
  LONG pressure = -1, weight = -1;
  AddPressureWeight(&pressure, &weight);
  StartEditing();
  auto junction = NewFeature(Valves().Get(), sqlite_test::Point(5, 5).Get());
  ASSERT_EQ(junction->PutValue(pressure, Variant(int32_t{7})), S_OK);
  ASSERT_EQ(junction->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG oid = -1;
  ASSERT_EQ(junction->OID(&oid), S_OK);
  const LONG eid = JunctionOf(valvesId_, oid);
  auto attributes = Logical<INetworkElementAttributes>();
  auto storeTwice = [&](IFeatureRow* feature, int32_t changed) {
    LONG mark = -1;
    ASSERT_EQ(As<IFieldChangeMarks>(feature)->GetChangeMark(pressure, &mark), S_OK);
    EXPECT_EQ(mark, 0);
    ASSERT_EQ(attributes->SetWeightValue(eid, 1, weight, Variant(int32_t{-5})), S_OK);
    ASSERT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(WeightOf(eid, weight), Variant(int32_t{-5}));
    ASSERT_EQ(feature->PutValue(pressure, Variant(changed)), S_OK);
    ASSERT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(WeightOf(eid, weight), Variant(changed));
  };
  {
    SCOPED_TRACE("new feature");
    storeTwice(junction.Get(), 9);
  }
  junction = nullptr;
  InterfacePtr<IFeatureRow> fetched;
  ASSERT_EQ(Valves()->GetFeature(oid, fetched.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(fetched->PutValue(pressure, Variant(int32_t{10})), S_OK);
  ASSERT_EQ(fetched->Store(), S_OK) << Utf16ToUtf8(PendingError());
  {
    SCOPED_TRACE("fetched feature");
    storeTwice(fetched.Get(), 11);
  }
  fetched = nullptr;
  StopEditing(true);
  Reopen();

  InterfacePtr<IFeatureRow> stored;
  ASSERT_EQ(Valves()->GetFeature(oid, stored.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  Variant value;
  ASSERT_EQ(stored->GetValue(pressure, &value), S_OK);
  EXPECT_EQ(value, Variant(int32_t{11}));
  EXPECT_EQ(WeightOf(JunctionOf(valvesId_, oid), weight), Variant(int32_t{11}));
}

}  // namespace
}  // namespace network_test

namespace network_test {
namespace {

// The role is read from and written to the field the logical network names for the class: none
// gives 0 and refuses a put, a role outside 0..2 is refused first, a missing field and a stored value
// outside 0..2 fail.
TEST_F(SimpleJunctionFeatureTest, TheAncillaryRoleLivesInTheClassesRoleField) {
  auto fields = MakeFields({{u"AncillaryRole", kFieldTypeSmallInteger}});
  InterfacePtr<IFieldDefinition> field;
  ASSERT_EQ(fields->FieldAt(0, field.Reset()), S_OK);
  ASSERT_EQ(Valves()->AddField(field.Get()), S_OK) << Utf16ToUtf8(PendingError());
  StartEditing();
  auto junction = NewFeature(Valves().Get(), sqlite_test::Point(5, 5).Get());
  ASSERT_EQ(junction->Store(), S_OK) << Utf16ToUtf8(PendingError());
  auto access = As<IJunctionFeatureAccess>(junction);
  LONG role = -1;
  EXPECT_EQ(access->AncillaryRole(&role), S_OK);
  EXPECT_EQ(role, 0);
  EXPECT_EQ(access->SetAncillaryRole(3), kInvalidAncillaryRole);
  EXPECT_EQ(access->SetAncillaryRole(1), kJunctionWithoutAncillaryRole);

  auto schema = Logical<ILogicalNetworkSchemaEdit>();
  ASSERT_EQ(schema->SetAncillaryRole(valvesId_, 1, BString(u"AncillaryRole")), S_OK);
  EXPECT_EQ(access->SetAncillaryRole(-1), kInvalidAncillaryRole);
  ASSERT_EQ(access->SetAncillaryRole(2), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(access->AncillaryRole(&role), S_OK);
  EXPECT_EQ(role, 2);
  LONG position = -1;
  ASSERT_EQ(Valves()->FindField(BString(u"AncillaryRole"), &position), S_OK);
  ASSERT_EQ(junction->PutValue(position, Short(5)), S_OK);
  EXPECT_EQ(access->AncillaryRole(&role), E_FAIL);
  ASSERT_EQ(access->SetAncillaryRole(1), S_OK);
  ASSERT_EQ(junction->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG oid = -1;
  ASSERT_EQ(junction->OID(&oid), S_OK);
  // A role field the class does not have.
  ASSERT_EQ(schema->SetAncillaryRole(valvesId_, 1, BString(u"Missing")), S_OK);
  EXPECT_EQ(access->SetAncillaryRole(1), kFieldNotFound);
  EXPECT_EQ(access->AncillaryRole(&role), kFieldNotFound);
  ASSERT_EQ(schema->SetAncillaryRole(valvesId_, 1, BString(u"AncillaryRole")), S_OK);
  junction = nullptr;
  access = nullptr;
  schema = nullptr;
  StopEditing(true);
  Reopen();
  InterfacePtr<IFeatureRow> stored;
  ASSERT_EQ(Valves()->GetFeature(oid, stored.Reset()), S_OK);
  EXPECT_EQ(As<IJunctionFeatureAccess>(stored)->AncillaryRole(&role), S_OK);
  EXPECT_EQ(role, 1);
}

// A stored junction given a new point re-places its element there when it is stored (moved onto an
// orphan, it takes the orphan's place); without edges nothing else moves. Disconnecting a junction
// without edges makes no orphan.
TEST_F(SimpleJunctionFeatureTest, AMovedJunctionIsStoredAtItsNewPlace) {
  StartEditing();
  LONG orphan = 0;
  ASSERT_EQ(network_->CreateOrphanJunction(sqlite_test::Point(20, 0).Get(), &orphan, nullptr), S_OK);
  auto junction = NewFeature(Valves().Get(), sqlite_test::Point(0, 0).Get());
  ASSERT_EQ(junction->Store(), S_OK) << Utf16ToUtf8(PendingError());
  LONG oid = -1;
  ASSERT_EQ(junction->OID(&oid), S_OK);
  const LONG eid = JunctionOf(valvesId_, oid);
  junction = nullptr;
  InterfacePtr<IFeatureRow> fetched;
  ASSERT_EQ(Valves()->GetFeature(oid, fetched.Reset()), S_OK);
  EXPECT_EQ(As<INetworkFeatureAccess>(fetched)->Disconnect(), S_OK);
  EXPECT_EQ(StoredIds(Orphans().Get()).size(), 1u);
  ASSERT_EQ(fetched->SetShape(sqlite_test::Point(20, 0).Get()), S_OK);
  ASSERT_EQ(fetched->Store(), S_OK) << Utf16ToUtf8(PendingError());
  fetched = nullptr;
  StopEditing(true);
  Reopen();
  EXPECT_EQ(JunctionOf(valvesId_, oid), eid);
  EXPECT_TRUE(StoredIds(Orphans().Get()).empty());  // absorbed by the moved junction
  InterfacePtr<IFeatureRow> stored;
  ASSERT_EQ(Valves()->GetFeature(oid, stored.Reset()), S_OK);
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(stored->Shape(shape.Reset()), S_OK);
  double x = 0, y = 0;
  ASSERT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(20.0, 0.0));
  EXPECT_TRUE(NetworkIsConsistent());
}

// A network feature's row observer becomes its network's change observer too.
// The provider's classes keep no observer of their own, so the row refuses one; the network then
// keeps the observer it had (none, or an earlier one), as a refused call changes nothing.
TEST_F(SimpleJunctionFeatureTest, ARowsRefusedShapeObserverLeavesTheNetworksChangeObserver) {
  StartEditing();
  auto junction = NewFeature(Valves().Get(), sqlite_test::Point(5, 5).Get());
  auto earlier = Create<IUnknown>(CLSID_ObjectSet);
  for (IUnknown* kept : {static_cast<IUnknown*>(nullptr), earlier.Get()}) {
    ASSERT_EQ(network_->SetChangeObserver(kept), S_OK);
    auto observer = Create<IUnknown>(CLSID_ObjectSet);  // any object: the network keeps it as given
    EXPECT_EQ(As<IRowAuxiliary>(junction)->SetShapeObserver(observer.Get()), E_FAIL);
    InterfacePtr<IUnknown> held;
    EXPECT_EQ(network_->GetChangeObserver(held.Reset()), kept ? S_OK : S_FALSE);
    EXPECT_EQ(held.Get(), kept);
  }
  EXPECT_EQ(network_->SetChangeObserver(nullptr), S_OK);
}

}  // namespace
}  // namespace network_test


namespace network_test {
namespace {

using JunctionWithEdgesTest = SimpleEdgeTest;

// Disconnecting hands the junction's edges to a new orphan at its place: the edge starting there
// has only its from end replaced, the edge ending there only its to end.
TEST_F(JunctionWithEdgesTest, DisconnectHandsTheEdgesToAnOrphan) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG leaving = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG arriving = AddEdgeBetween({{0, 10}, {0, 0}});
  const EdgeView leavingBefore = ViewOf(leaving), arrivingBefore = ViewOf(arriving);
  ASSERT_EQ(As<INetworkFeatureAccess>(Junction(valve))->Disconnect(), S_OK) << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();
  const LONG orphan = OrphanAt(0, 0);
  ASSERT_GT(orphan, 0);
  const EdgeView leavingAfter = ViewOf(leaving), arrivingAfter = ViewOf(arriving);
  EXPECT_EQ(leavingAfter.from, (ElementOwnerIds{orphanId_, orphan, 0}));
  EXPECT_EQ(leavingAfter.toEid, leavingBefore.toEid);
  EXPECT_EQ(arrivingAfter.to, (ElementOwnerIds{orphanId_, orphan, 0}));
  EXPECT_EQ(arrivingAfter.fromEid, arrivingBefore.fromEid);
  LONG count = -1;
  EXPECT_EQ(As<ISimpleJunctionAccess>(Junction(valve))->ConnectedEdgeCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(NetworkIsConsistent());
}

// A junction moved and stored carries the ends of its edges with it; the edges are stored through
// the transform group, the far ends stay.
TEST_F(JunctionWithEdgesTest, AMovedJunctionCarriesItsEdges) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG east = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG north = AddEdgeBetween({{0, 10}, {0, 0}});
  auto junction = Junction(valve);
  ASSERT_EQ(junction->SetShape(sqlite_test::Point(1, 1).Get()), S_OK);
  ASSERT_EQ(junction->Store(), S_OK) << Utf16ToUtf8(PendingError());
  junction = nullptr;
  StopEditing(true);
  Reopen();
  auto ends = [&](LONG oid) {
    InterfacePtr<IImportedGeometry> shape;
    EXPECT_EQ(Edge(oid)->Shape(shape.Reset()), S_OK);
    InterfacePtr<IPointCoords> from, to;
    EXPECT_EQ(As<ICurveShape>(shape)->FromPoint(from.Reset()), S_OK);
    EXPECT_EQ(As<ICurveShape>(shape)->ToPoint(to.Reset()), S_OK);
    double fx = 0, fy = 0, tx = 0, ty = 0;
    EXPECT_EQ(from->QueryCoords(&fx, &fy), S_OK);
    EXPECT_EQ(to->QueryCoords(&tx, &ty), S_OK);
    return std::make_tuple(fx, fy, tx, ty);
  };
  EXPECT_EQ(ends(east), std::make_tuple(1.0, 1.0, 10.0, 0.0));
  EXPECT_EQ(ends(north), std::make_tuple(0.0, 10.0, 1.0, 1.0));
  EXPECT_EQ(ViewOf(east).from, (ElementOwnerIds{valvesId_, valve, 0}));
  EXPECT_TRUE(NetworkIsConsistent());
}

}  // namespace
}  // namespace network_test
