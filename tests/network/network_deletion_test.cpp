// A network's records and its deletion: the network type read from its GDB_GeomNetworks row, and a
// deletion that leaves nothing of the network in the file (record, metadata row, rules, orphan
// junction class, build-error table, logical network) while its member classes become simple
// feature classes again, in the file and in memory. Refusals (a logical network that will not be
// deleted, a network of another owner, a deleted network) change nothing; inside a caller's
// transaction the deletion leaves the transaction to the caller.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/provider.h"
#include "network_fixture.h"
#include "wendle/uid.h"

namespace network_test {
namespace {

using sqlite_test::PlainConnection;

// The fixture's network with more members, made as the fixture makes its own (a class of the
// dataset, GeomNetworkID by SQL, registered with the logical network): its orphan junction class
// "WaterNet_Junctions" and "Hydrants", both with an Enabled field (spelled "ENABLED" in Hydrants:
// the field's records are matched ignoring case), Hydrants also with an AncillaryRole field, each
// recorded in GDB_FieldInfo as required and subtype-fixed. Beside it lie the network's metadata
// row, two connectivity rules (an edge rule and a junction rule), the build-error table
// "WaterNet_BUILDERR", and records of other datasets that the deletion must leave: a junction rule
// of network 99 and the metadata row of a feature class.
class NetworkDeletionTest : public NetworkTest {
 protected:
  static constexpr const char16_t* kOrphanClassName = u"WaterNet_Junctions";
  static constexpr const char16_t* kHydrantsName = u"Hydrants";
  static constexpr const char16_t* kBuildErrorName = u"WaterNet_BUILDERR";

  void SetUp() override {
    NetworkTest::SetUp();
    if (HasFatalFailure()) return;
    orphansId_ = AddMember(kOrphanClassName, u"Enabled", false);
    hydrantsId_ = AddMember(kHydrantsName, u"ENABLED", true);
    CreateTable(kBuildErrorName, MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"CODE"}}));
    const std::u16string net = Wide(std::to_string(networkId_));
    const std::u16string valves = Wide(std::to_string(valvesId_));
    const std::u16string mains = Wide(std::to_string(mainsId_));
    for (const std::u16string& sql : std::vector<std::u16string>{
             u"INSERT INTO GDB_UserMetadata (Name, DatasetType) VALUES ('WaterNet', 7)",
             u"INSERT INTO GDB_UserMetadata (Name, DatasetType) VALUES ('Mains', 5)",
             u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory) VALUES (501, 2, " + net + u", 0)",
             u"INSERT INTO GDB_EdgeConnRules (RuleID, FromClassID, FromSubtype, ToClassID, ToSubtype, Junctions) "
             u"VALUES (501, " + mains + u", 0, " + mains + u", 0, X'00000000" + u"FFFFFFFF" + u"00000000')",
             u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory) VALUES (502, 3, " + net + u", 0)",
             u"INSERT INTO GDB_JnConnRules (RuleID, EdgeClassID, EdgeSubtype, EdgeMinCard, EdgeMaxCard, "
             u"JunctionClassID, JunctionSubtype, JunctionMinCard, JunctionMaxCard, IsDefault) VALUES (502, " +
                 mains + u", 0, -1, -1, " + valves + u", 0, -1, -1, 1)",
             u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory) VALUES (601, 3, 99, 0)",
             u"INSERT INTO GDB_JnConnRules (RuleID, EdgeClassID, EdgeSubtype, EdgeMinCard, EdgeMaxCard, "
             u"JunctionClassID, JunctionSubtype, JunctionMinCard, JunctionMaxCard, IsDefault) VALUES (601, " +
                 mains + u", 0, -1, -1, " + valves + u", 0, -1, -1, 0)"})
      ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(sql) << ": " << Utf16ToUtf8(PendingError());
    logicalId_ = LogicalNetworkId();
    ReopenNetwork();
  }

  // A new member junction class `name` with a required, subtype-fixed Enabled field named
  // `enabledName` (and AncillaryRole field when `ancillary`); its class ID.
  LONG AddMember(const char16_t* name, const char16_t* enabledName, bool ancillary) {
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint},
                              {.name = enabledName, .type = kFieldTypeSmallInteger, .nullable = false}});
    if (ancillary) {
      auto role = Create<IFieldDefinitionEdit>(CLSID_Field);
      EXPECT_EQ(role->SetName(BString(u"AncillaryRole")), S_OK);
      EXPECT_EQ(role->SetType(kFieldTypeSmallInteger), S_OK);
      EXPECT_EQ(As<IFieldListEdit>(fields)->AddField(role.Get()), S_OK);
    }
    for (const char16_t* field : {enabledName, u"AncillaryRole"}) {
      LONG index = -1;
      InterfacePtr<IFieldDefinition> definition;
      if (fields->FindField(BString(field), &index) != S_OK || index < 0) continue;
      EXPECT_EQ(fields->FieldAt(index, definition.Reset()), S_OK);
      EXPECT_EQ(As<IFieldDefinitionEdit>(definition)->SetIsRequired(VARIANT_TRUE), S_OK);
      EXPECT_EQ(As<IFieldDefinitionEdit>(definition)->SetIsSubtypeFixed(VARIANT_TRUE), S_OK);
    }
    const CLSID instanceClass = CLSID_SimpleJunctionFeature;
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(dataset_->CreateFeatureClassInDataset(BString(name), As<IFieldListEdit>(fields).Get(), &instanceClass,
                                                    nullptr, 7, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    if (!made) return -1;
    const LONG id = ClassIdOf(made.Get());
    const std::u16string sql = u"UPDATE GDB_FeatureClasses SET GeomNetworkID = " + Wide(std::to_string(networkId_)) +
                               u" WHERE ObjectClassID = " + Wide(std::to_string(id));
    EXPECT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Network().RegisterClassWithLogicalNetwork(made.Get(), Logical<IUnknown>().Get()), S_OK)
        << Utf16ToUtf8(PendingError());
    return id;
  }

  LONG LogicalNetworkId() {
    LONG id = -1;
    EXPECT_EQ(Logical<IDeletableDataset>()->DatasetID(&id), S_OK);
    return id;
  }

  // Releases the network, its dataset and the workspace, and opens the file in a fresh workspace.
  void ReleaseAndReopen() {
    network_ = nullptr;
    dataset_ = nullptr;
    Reopen();
  }

  // The file as another program reads it.
  std::vector<std::string> Stored(const std::string& sql) {
    PlainConnection file(path_);
    return file.Rows(sql);
  }

  // Everything the network keeps in the file, one text per record kind, ordered: the same texts
  // before a refused deletion and after it.
  std::vector<std::string> NetworkRecords() {
    const std::string net = std::to_string(networkId_);
    const std::string logical = std::to_string(logicalId_);
    std::vector<std::string> all;
    for (const std::string& sql : std::vector<std::string>{
             "SELECT ID, NetworkType FROM GDB_GeomNetworks", "SELECT ID FROM GDB_Networks",
          "SELECT ObjectClassID, FeatureType, GeomNetworkID FROM GDB_FeatureClasses ORDER BY ObjectClassID",
          "SELECT ID, CLSID FROM GDB_ObjectClasses ORDER BY ID",
          "SELECT ClassID, FieldName, IsRequired, IsSubtypeFixed FROM GDB_FieldInfo "
          "WHERE UPPER(FieldName) IN ('ENABLED', 'ANCILLARYROLE') ORDER BY ClassID, FieldName",
          "SELECT Name, DatasetType FROM GDB_UserMetadata ORDER BY Name",
          "SELECT ID, ClassID FROM GDB_ValidRules ORDER BY ID", "SELECT RuleID FROM GDB_EdgeConnRules",
          "SELECT RuleID FROM GDB_JnConnRules ORDER BY RuleID",
          "SELECT name FROM sqlite_master WHERE type = 'table' AND (name LIKE 'N\\_" + logical +
              "\\_%' ESCAPE '\\' OR name LIKE 'WaterNet%') ORDER BY name"}) {
      std::string joined;
      for (const std::string& row : Stored(sql)) joined += row + ";";
      all.push_back(joined);
    }
    return all;
  }

  // The field `name` of `featureClass` in memory: whether it is required and subtype-fixed.
  static std::pair<VARIANT_BOOL, VARIANT_BOOL> FieldFlags(IGeometryClass* featureClass, const char16_t* name) {
    LONG index = -1;
    InterfacePtr<IFieldList> fields;
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(featureClass->Fields(fields.Reset()), S_OK);
    EXPECT_EQ(fields->FindField(BString(name), &index), S_OK);
    EXPECT_EQ(fields->FieldAt(index, field.Reset()), S_OK);
    VARIANT_BOOL required = VARIANT_FALSE, fixed = VARIANT_FALSE;
    if (field) {
      EXPECT_EQ(field->IsRequired(&required), S_OK);
      EXPECT_EQ(field->IsSubtypeFixed(&fixed), S_OK);
    }
    return {required, fixed};
  }

  LONG orphansId_ = -1;
  LONG hydrantsId_ = -1;
  LONG logicalId_ = -1;
};

TEST_F(NetworkDeletionTest, DeletionLeavesNothingOfTheNetworkAndMakesItsMembersSimpleFeatureClasses) {
  auto hydrants = Member(hydrantsId_);
  ASSERT_TRUE(hydrants);
  EXPECT_EQ(FieldFlags(hydrants.Get(), u"AncillaryRole"), std::make_pair(VARIANT_TRUE, VARIANT_TRUE));
  VARIANT_BOOL can = VARIANT_FALSE;
  ASSERT_EQ(As<IDataset>(network_)->CanDelete(&can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);

  ASSERT_EQ(As<IDataset>(network_)->Delete(), S_OK) << Utf16ToUtf8(PendingError());

  VARIANT_BOOL deleted = VARIANT_FALSE;
  ASSERT_EQ(As<IDeletableDataset>(network_)->IsDeleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_TRUE);
  // In memory: the members that remain are simple feature classes without the network.
  for (LONG id : {valvesId_, mainsId_, hydrantsId_}) {
    auto member = Member(id);
    ASSERT_TRUE(member);
    LONG featureType = 0;
    EXPECT_EQ(member->FeatureType(&featureType), S_OK);
    EXPECT_EQ(featureType, 1) << id;
    InterfacePtr<IUID> instanceClass;
    ASSERT_EQ(member->ClassID(instanceClass.Reset()), S_OK);
    GUID guid{};
    EXPECT_EQ(instanceClass->Guid(&guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, CLSID_Feature)) << id;
    EXPECT_FALSE(InterfacePtr<INetworkFeatureClass>::ConstructQuery(member)) << id;  // no network class any more
  }
  EXPECT_EQ(FieldFlags(hydrants.Get(), u"Enabled"), std::make_pair(VARIANT_FALSE, VARIANT_FALSE));
  EXPECT_EQ(FieldFlags(hydrants.Get(), u"AncillaryRole"), std::make_pair(VARIANT_FALSE, VARIANT_FALSE));
  hydrants = nullptr;

  // In the file, read apart from the workspace that deleted it.
  ReleaseAndReopen();
  const std::string feature = "{F92B7C5D-3952-404C-9151-6D0F3238CC54}";
  const auto simple = [](LONG id) { return std::to_string(id) + "|1|NULL;"; };
  const std::string hydrantsText = std::to_string(hydrantsId_);
  EXPECT_EQ(NetworkRecords(),
            (std::vector<std::string>{
                "", "", simple(valvesId_) + simple(mainsId_) + simple(hydrantsId_),
                std::to_string(valvesId_) + "|" + feature + ";" + std::to_string(mainsId_) + "|" + feature + ";" +
                    hydrantsText + "|" + feature + ";",
                hydrantsText + "|AncillaryRole|0|0;" + hydrantsText + "|ENABLED|0|0;", "Mains|5;", "601|99;", "",
                "601;", ""}));
  // The orphan junction class and the build-error table took their records with them.
  EXPECT_EQ(Stored("SELECT Name FROM GDB_ObjectClasses WHERE Name LIKE 'WaterNet%'"), std::vector<std::string>{});
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM GDB_FeatureClasses WHERE ObjectClassID = " + std::to_string(orphansId_)),
            std::vector<std::string>{"0"});
}

// Network classes write only in an edit session; once their network is deleted, the members are
// simple feature classes of no custom behaviour that write outside one, in the same workspace as
// in a fresh one.
TEST_F(NetworkDeletionTest, TheFormerMembersOfADeletedNetworkWriteOutsideAnEditSession) {
  const auto writesOutsideSession = [](IGeometryClass* featureClass, IImportedGeometry* shape) {
    VARIANT_BOOL can = VARIANT_FALSE, plain = VARIANT_FALSE;
    EXPECT_EQ(As<IClassBehaviourFlagsEx>(featureClass)->CanWriteOutsideEditSession(&can), S_OK);
    EXPECT_EQ(As<IClassBehaviourFlagsEx>(featureClass)->HasNoCustomBehaviour(&plain), S_OK);
    InterfacePtr<IFeatureRow> feature;
    const HRESULT created = featureClass->CreateFeature(feature.Reset());
    const HRESULT stored = feature ? (feature->SetShape(shape), feature->Store()) : created;
    return can == VARIANT_TRUE && plain == VARIANT_TRUE && stored == S_OK;
  };
  EXPECT_FALSE(writesOutsideSession(Valves().Get(), sqlite_test::Point(1, 1).Get()));
  SetErrorInfo(0, nullptr);
  auto valves = Valves();
  auto mains = Mains();
  ASSERT_EQ(As<IDataset>(network_)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(writesOutsideSession(valves.Get(), sqlite_test::Point(1, 1).Get())) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(writesOutsideSession(mains.Get(), Line({{0, 0}, {5, 5}}).Get())) << Utf16ToUtf8(PendingError());
  valves = mains = nullptr;
  ReleaseAndReopen();
  dataset_ = OpenDataset(kDatasetName);
  ASSERT_TRUE(dataset_);
  InterfacePtr<IGeometryClass> reopened;
  ASSERT_EQ(As<IClassContainer>(dataset_)->ClassByName(BString(kJunctionClassName), reopened.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(writesOutsideSession(reopened.Get(), sqlite_test::Point(2, 2).Get())) << Utf16ToUtf8(PendingError());
}

// A feature dataset's deletion takes its network with it, rules and metadata row included.
TEST_F(NetworkDeletionTest, FeatureDatasetDeletionLeavesNothingOfItsNetwork) {
  network_ = nullptr;
  ASSERT_EQ(As<IDataset>(dataset_)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  ReleaseAndReopen();
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM GDB_GeomNetworks"), std::vector<std::string>{"0"});
  EXPECT_EQ(Stored("SELECT COUNT(*) FROM GDB_Networks"), std::vector<std::string>{"0"});
  EXPECT_EQ(Stored("SELECT ID, ClassID FROM GDB_ValidRules"), std::vector<std::string>{"601|99"});
  EXPECT_EQ(Stored("SELECT RuleID FROM GDB_EdgeConnRules"), std::vector<std::string>{});
  EXPECT_EQ(Stored("SELECT RuleID FROM GDB_JnConnRules"), std::vector<std::string>{"601"});
  EXPECT_EQ(Stored("SELECT Name FROM GDB_UserMetadata WHERE DatasetType = 7"), std::vector<std::string>{});
  EXPECT_EQ(Stored("SELECT name FROM sqlite_master WHERE name LIKE 'N\\_%' ESCAPE '\\' OR name LIKE 'WaterNet%'"),
            std::vector<std::string>{});
}

// A deletion whose last record step fails (the logical network cannot delete its rows: one of its
// system tables is gone) leaves every record it had removed before: they go in one transaction.
TEST_F(NetworkDeletionTest, DeletionFailingAtItsLastRecordStepLeavesEveryRecord) {
  const std::vector<std::string> before = NetworkRecords();
  {
    PlainConnection file(path_);
    ASSERT_EQ(file.Rows("DROP TABLE GDB_NetWeightAsocs"), std::vector<std::string>{});
  }
  EXPECT_TRUE(FAILED(As<IDataset>(network_)->Delete()));
  EXPECT_NE(Utf16ToUtf8(PendingError()).find("GDB_NetWeightAsocs"), std::string::npos);
  VARIANT_BOOL deleted = VARIANT_TRUE;
  EXPECT_EQ(As<IDeletableDataset>(network_)->IsDeleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_FALSE);
  ReleaseAndReopen();
  EXPECT_EQ(NetworkRecords(), before);
}

// A logical network that refuses its own deletion refuses the network's: nothing changes, in memory
// or in the file.
TEST_F(NetworkDeletionTest, RefusedDeletionChangesNothing) {
  const std::vector<std::string> before = NetworkRecords();
  ASSERT_EQ(Logical<IDeletableDataset>()->MarkDeleted(), S_OK);  // the logical network now refuses

  VARIANT_BOOL can = VARIANT_TRUE;
  EXPECT_EQ(As<IDataset>(network_)->CanDelete(&can), S_OK);
  EXPECT_EQ(can, VARIANT_FALSE);
  EXPECT_EQ(As<IDataset>(network_)->Delete(), E_FAIL);
  // Asked for its records alone (as a feature dataset's deletion asks), it refuses before any change.
  EXPECT_EQ(As<IDeletableDataset>(network_)->DeleteClassRecords(), kObjectDeleted);
  VARIANT_BOOL deleted = VARIANT_TRUE;
  EXPECT_EQ(As<IDeletableDataset>(network_)->IsDeleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_FALSE);
  LONG featureType = 0;
  EXPECT_EQ(Valves()->FeatureType(&featureType), S_OK);
  EXPECT_EQ(featureType, 7);
  ReleaseAndReopen();
  EXPECT_EQ(NetworkRecords(), before);
}

TEST_F(NetworkDeletionTest, NetworkOfAnotherOwnerIsNotDeletable) {
  const std::vector<std::string> before = NetworkRecords();
  // A name whose owner part is not the connected user (a geodatabase file has no users: only an
  // absent owner is the connected user's).
  ASSERT_EQ(As<IDataset>(network_)->SetBrowseName(BString(u"someone.WaterNet")), S_OK);

  VARIANT_BOOL can = VARIANT_TRUE;
  EXPECT_EQ(As<IDataset>(network_)->CanDelete(&can), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(can, VARIANT_FALSE);
  VARIANT_BOOL logicalCan = VARIANT_FALSE;
  EXPECT_EQ(Logical<IDataset>()->CanDelete(&logicalCan), S_OK);
  EXPECT_EQ(logicalCan, VARIANT_TRUE);  // the logical network alone would allow it
  EXPECT_EQ(As<IDataset>(network_)->Delete(), E_FAIL);
  ReleaseAndReopen();
  EXPECT_EQ(NetworkRecords(), before);
}

// Inside a caller's transaction the deletion neither commits nor aborts it: the caller's abort
// brings every record and table back.
TEST_F(NetworkDeletionTest, DeletionInsideCallersTransactionIsLeftToTheCaller) {
  const std::vector<std::string> before = NetworkRecords();
  auto transactions = As<ITransactionControl>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);

  ASSERT_EQ(As<IDataset>(network_)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  VARIANT_BOOL open = VARIANT_FALSE;
  EXPECT_EQ(transactions->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE);

  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  transactions = nullptr;
  ReleaseAndReopen();
  EXPECT_EQ(NetworkRecords(), before);
}

// A deleted network (here one without orphan junction class, build-error table, rules or metadata)
// refuses every deletion step with 0x8004020A; one marked deleted is let go of its logical network
// without a change to the file.
TEST_F(NetworkTest, DeletedNetworkRefusesDeletionSteps) {
  auto deletable = As<IDeletableDataset>(network_);
  ASSERT_EQ(As<IDataset>(network_)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(As<IDataset>(network_)->Delete(), kObjectDeleted);
  EXPECT_EQ(deletable->DeleteClassRecords(), kObjectDeleted);
  EXPECT_EQ(deletable->DropDataset(), kObjectDeleted);
  EXPECT_EQ(deletable->MarkDeleted(), kObjectDeleted);
  EXPECT_FALSE(PendingError().empty());
}

TEST_F(NetworkDeletionTest, MarkedDeletedNetworkKeepsItsRecords) {
  const std::vector<std::string> before = NetworkRecords();
  auto deletable = As<IDeletableDataset>(network_);
  ASSERT_EQ(deletable->MarkDeleted(), S_OK);
  VARIANT_BOOL deleted = VARIANT_FALSE;
  EXPECT_EQ(deletable->IsDeleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_TRUE);
  VARIANT_BOOL can = VARIANT_TRUE;
  EXPECT_EQ(As<IDataset>(network_)->CanDelete(&can), E_FAIL);  // no logical network held any more
  EXPECT_EQ(can, VARIANT_FALSE);
  EXPECT_EQ(deletable->DiscardCachedRows(), E_FAIL);
  EXPECT_EQ(deletable->MarkDeleted(), kObjectDeleted);
  deletable = nullptr;
  ReleaseAndReopen();
  EXPECT_EQ(NetworkRecords(), before);
}

// The network type is NetworkType of the network's record: 0 or 1; any other value, or one that is
// no integer, is refused, and so is opening the network.
TEST_F(NetworkTest, NetworkTypeIsReadFromTheRecord) {
  const struct {
    const char16_t* stored;
    HRESULT answer;
    LONG type;
  } cases[] = {{u"0", S_OK, 0}, {u"1", S_OK, 1}, {u"2", E_FAIL, -5}, {u"-1", E_FAIL, -5}, {u"NULL", E_FAIL, -5}};
  for (const auto& row : cases) {
    const std::u16string sql = u"UPDATE GDB_GeomNetworks SET NetworkType = " + std::u16string(row.stored);
    ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    LONG type = -5;
    EXPECT_EQ(Network().ReadNetworkType(workspace_.Get(), &type), row.answer) << Utf16ToUtf8(row.stored);
    EXPECT_EQ(type, row.type) << Utf16ToUtf8(row.stored);
  }
  // A stored 2 refuses the network's opening through its feature dataset.
  network_ = nullptr;
  dataset_ = nullptr;
  ASSERT_EQ(Execute(u"UPDATE GDB_GeomNetworks SET NetworkType = 2"), S_OK);
  Reopen();
  dataset_ = OpenDataset(kDatasetName);
  ASSERT_TRUE(dataset_);
  InterfacePtr<IGeometricNetworkAccess> refused;
  EXPECT_EQ(As<IDatasetGeometricNetworks>(dataset_)->NetworkByName(BString(kNetworkName), refused.Reset()), E_FAIL);
  EXPECT_FALSE(refused);
}

}  // namespace
}  // namespace network_test
