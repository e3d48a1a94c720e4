// The registration of feature classes with a geometric network (AddNetworkClass) on networks made
// through their feature dataset in a geodatabase file: the orphan junction class made at the first
// registration, the records written (member IDs, GeomNetworkID, the logical network's classes, the
// fields' domains), the refusals that change nothing, the undo of a failure; and the grid size the
// orphan class is made with (SmallestGridSize).
#include <algorithm>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "geometry/spatial_reference.h"
#include "interfaces/logical_network.h"
#include "interfaces/network.h"
#include "logicalnet/logical_network.h"
#include "network_fixture.h"

#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "network/geometric_network.h"
#include "test_support/geometry_class_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/table_forwarder.h"

namespace network_registration_test {
namespace {

using namespace sqlite_test;
using network_test::RegisteredNetworkTest;

// A feature class over a real table whose field list is the test's: the provider keeps no
// spatial-index grid sizes, so a class with one is dressed here.
class GridClassDouble final : public test_support::GeometryClassStubs<
                                  test_support::TableForwarder<ComObject<IRowTable, IGeometryClass>>> {
 public:
  GridClassDouble(IRowTable* table, IFieldList* fields) : GeometryClassStubs(table), fields_(fields) {}

  HRESULT Fields(IFieldList** fields) override {
    fields_.AddRef();
    *fields = fields_.Get();
    return S_OK;
  }

 private:
  InterfacePtr<IFieldList> fields_;
};

// The classes of a container given by the test; ClassCount answers `count` (the number of classes
// unless set), so that a class can be missing.
class ClassListDouble final : public ComObject<IClassContainer> {
 public:
  ClassListDouble() : ComObjectOn(nullptr) {}

  std::vector<InterfacePtr<IGeometryClass>> classes;
  LONG count = -1;

  HRESULT ClassAt(LONG index, IGeometryClass** featureClass) override {
    *featureClass = nullptr;
    if (index < 0 || index >= LONG(classes.size())) return E_INVALIDARG;
    classes[size_t(index)].AddRef();
    *featureClass = classes[size_t(index)].Get();
    return S_OK;
  }
  HRESULT ClassByID(LONG classId, IGeometryClass** featureClass) override {
    return ReturnNotImplemented(classId, featureClass);
  }
  HRESULT ClassByName(BSTR name, IGeometryClass** featureClass) override {
    return ReturnNotImplemented(name, featureClass);
  }
  HRESULT ClassCount(LONG* answer) override {
    *answer = count < 0 ? LONG(classes.size()) : count;
    return S_OK;
  }
  HRESULT Classes(IEnumDatasetClasses** list) override { return ReturnNotImplemented(list); }
};

class SmallestGridSizeTest : public SqliteTest {
 protected:
  // A class whose first geometry field has one grid of `size` (none for a size of 0), after a
  // leading blob field; a second geometry field with a smaller grid does not count.
  InterfacePtr<IGeometryClass> ClassWithGrid(double size) {
    if (!table_) table_ = CreateTable(u"Plain", ShapeFields(kGeometryPoint));
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {u"NOTE", kFieldTypeBlob},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry},
                              {.name = u"OTHER", .type = kFieldTypeGeometry}});
    const auto setGrid = [&](LONG position, double grid) {
      InterfacePtr<IFieldDefinition> field;
      InterfacePtr<IGeometryDefinition> geometry;
      ASSERT_EQ(fields->FieldAt(position, field.Reset()), S_OK);
      ASSERT_EQ(field->GeometryDefinition(geometry.Reset()), S_OK);
      auto edit = As<IGeometryDefinitionEdit>(geometry);
      ASSERT_EQ(edit->SetGridCount(1), S_OK);
      ASSERT_EQ(edit->SetGridSize(0, grid), S_OK);
    };
    if (size > 0) setGrid(2, size);
    setGrid(3, 1.0);
    InterfacePtr<IGeometryClass> made;
    made.Attach(NewComObject<GridClassDouble>(table_.Get(), fields.Get()));
    return made;
  }

  InterfacePtr<IRowTable> table_;
};

// The first class's size, then each smaller one; classes without a grid passed over; 1000 when no
// class has a grid; E_FAIL without a container; a class the container cannot hand out fails the call.
TEST_F(SmallestGridSizeTest, TakesTheSmallestLevelZeroGridOrThousand) {
  struct Case {
    const char* name;
    std::vector<double> sizes;  // 0: a class without a grid
    double expected;
  } cases[] = {
      {"no classes", {}, 1000},
      {"one class", {750}, 750},
      {"smallest of three", {500, 200, 800}, 200},
      {"first is the smallest", {120, 300}, 120},
      {"classes without a grid passed over", {0, 300, 0}, 300},
      {"no class with a grid", {0, 0}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* list = NewComObject<ClassListDouble>();
    InterfacePtr<IClassContainer> container;
    container.Attach(list);
    for (double size : c.sizes) list->classes.push_back(ClassWithGrid(size));
    double size = -5;
    EXPECT_EQ(GeometricNetwork::SmallestGridSize(container.Get(), &size), S_OK);
    EXPECT_EQ(size, c.expected);
  }

  double size = -5;
  EXPECT_EQ(GeometricNetwork::SmallestGridSize(nullptr, &size), E_FAIL);
  auto* missing = NewComObject<ClassListDouble>();
  InterfacePtr<IClassContainer> container;
  container.Attach(missing);
  missing->classes.push_back(ClassWithGrid(100));
  missing->count = 2;
  EXPECT_EQ(GeometricNetwork::SmallestGridSize(container.Get(), &size), E_INVALIDARG);
  EXPECT_EQ(GeometricNetwork::SmallestGridSize(container.Get(), nullptr), E_POINTER);
}


constexpr LONG kJunction = 7, kEdge = 8;

class NetworkRegistrationTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
    CreateFeatureDataset(u"Water", reference.Get());
    dataset_ = OpenDataset(u"Water");
  }

  struct ClassSpec {
    const char16_t* name;
    LONG featureType = kJunction;
    bool hasZ = false;
    std::vector<const char16_t*> smallIntegers = {u"Enabled"};
  };

  // A network class of Water: OBJECTID, SHAPE (points for junctions, polylines for edges) and the
  // small-integer fields of the spec.
  InterfacePtr<IGeometryClass> CreateClass(const ClassSpec& spec) {
    auto fields = As<IFieldListEdit>(MakeFields(
        {{u"OBJECTID", kFieldTypeOID},
         {.name = u"SHAPE",
          .type = kFieldTypeGeometry,
          .geometryType = spec.featureType == kJunction ? kGeometryPoint : kGeometryPolyline}}));
    InterfacePtr<IFieldDefinition> shape;
    InterfacePtr<IGeometryDefinition> geometry;
    EXPECT_EQ(fields->FieldAt(1, shape.Reset()), S_OK);
    EXPECT_EQ(shape->GeometryDefinition(geometry.Reset()), S_OK);
    EXPECT_EQ(As<IGeometryDefinitionEdit>(geometry)->SetHasZ(spec.hasZ ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    for (const char16_t* name : spec.smallIntegers) {
      auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
      EXPECT_EQ(field->SetName(BString(name)), S_OK);
      EXPECT_EQ(field->SetType(kFieldTypeSmallInteger), S_OK);
      EXPECT_EQ(fields->AddField(field.Get()), S_OK);
    }
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(dataset_->CreateFeatureClassInDataset(BString(spec.name), fields.Get(), nullptr, nullptr,
                                                    spec.featureType, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  InterfacePtr<IGeometricNetworkAccess> CreateNetwork(const char16_t* name = u"Net") {
    InterfacePtr<IGeometricNetworkAccess> network;
    EXPECT_EQ(As<IDatasetGeometricNetworks>(dataset_)->CreateNetworkInDataset(BString(name), 1, 0, nullptr, 0,
                                                                             network.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return network;
  }

  // The network `name` of Water, opened in a fresh workspace (the test released what it held).
  InterfacePtr<IGeometricNetworkAccess> ReopenedNetwork(const char16_t* name = u"Net") {
    dataset_ = nullptr;
    Reopen();
    dataset_ = OpenDataset(u"Water");
    InterfacePtr<IGeometricNetworkAccess> network;
    EXPECT_EQ(As<IDatasetGeometricNetworks>(dataset_)->NetworkByName(BString(name), network.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return network;
  }

  static std::u16string NameOf(IUnknown* dataset) {
    BString name;
    EXPECT_EQ(As<IDataset>(InterfacePtr<IUnknown>(dataset))->Name(&name), S_OK);
    return std::u16string(name);
  }

  // The names of the network's member classes, in member order.
  static std::vector<std::u16string> MemberNames(IGeometricNetworkAccess* network) {
    auto members = As<IClassContainer>(InterfacePtr<IGeometricNetworkAccess>(network));
    LONG count = 0;
    EXPECT_EQ(members->ClassCount(&count), S_OK);
    std::vector<std::u16string> names;
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IGeometryClass> member;
      EXPECT_EQ(members->ClassAt(i, member.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      if (member) names.push_back(NameOf(member.Get()));
    }
    return names;
  }

  // The rows of `sql` on the file, read by a plain connection.
  std::vector<std::string> Rows(const std::string& sql) { return PlainConnection(path_).Rows(sql); }

  // "<class>|<GeomNetworkID>" of every class of the file that names a network, by class name.
  std::vector<std::string> NetworkMemberRows() {
    return Rows(
        "SELECT o.Name, f.GeomNetworkID FROM GDB_FeatureClasses f JOIN GDB_ObjectClasses o ON o.ID = f.ObjectClassID "
        "WHERE f.GeomNetworkID IS NOT NULL ORDER BY o.Name");
  }

  // "<class>|<EnabledField>|<AncillaryRole>|<AncillaryField>" of the logical network's classes.
  std::vector<std::string> LogicalClassRows() {
    return Rows(
        "SELECT o.Name, n.EnabledField, n.AncillaryRole, n.AncillaryField FROM GDB_NetClasses n "
        "JOIN GDB_ObjectClasses o ON o.ID = n.ClassID ORDER BY o.Name");
  }

  // "<class>|<field>|<domain>" of the GDB_FieldInfo rows that name a domain.
  std::vector<std::string> DomainRows() {
    return Rows(
        "SELECT o.Name, i.FieldName, i.DefaultDomainName FROM GDB_FieldInfo i JOIN GDB_ObjectClasses o "
        "ON o.ID = i.ClassID WHERE i.DefaultDomainName IS NOT NULL ORDER BY o.Name, i.FieldName");
  }

  // The network the class is linked to (null when none).
  static InterfacePtr<IUnknown> LinkedNetwork(IGeometryClass* featureClass) {
    InterfacePtr<IUnknown> network;
    EXPECT_EQ(As<INetworkFeatureClass>(InterfacePtr<IGeometryClass>(featureClass))->GeometricNetwork(network.Reset()),
              S_OK);
    return network;
  }

  InterfacePtr<IFeatureDataset> dataset_;
};

// The first registration makes the orphan junction class (the network's second member) and every
// registration records the class: member list, link, GeomNetworkID, the logical network's class with
// its enabled field, and "EnabledDomain" on the field; all of it read back in a fresh workspace.
TEST_F(NetworkRegistrationTest, FirstRegistrationMakesTheOrphanJunctionClassAndEachClassIsRecorded) {
  auto network = CreateNetwork();
  InterfacePtr<IGeometryClass> orphans;
  EXPECT_TRUE(FAILED(network->GetOrphanJunctionClass(orphans.Reset())));  // none made yet
  EXPECT_FALSE(orphans);
  EXPECT_EQ(network->GetOrphanJunctionClass(nullptr), E_POINTER);

  auto valves = CreateClass({u"Valves"});
  auto mains = CreateClass({u"Mains", kEdge, false, {u"IsOn"}});
  ASSERT_EQ(network->AddNetworkClass(valves.Get(), nullptr, 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(network->AddNetworkClass(mains.Get(), BString(u"IsOn"), 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(MemberNames(network.Get()), (std::vector<std::u16string>{u"Valves", u"Net_Junctions", u"Mains"}));
  EXPECT_TRUE(LinkedNetwork(valves.Get()).EqualIdentity(network));
  EXPECT_TRUE(LinkedNetwork(mains.Get()).EqualIdentity(network));
  // A member offered again is not counted twice.
  ASSERT_EQ(network->AddNetworkClass(valves.Get(), nullptr, 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(MemberNames(network.Get()), (std::vector<std::u16string>{u"Valves", u"Net_Junctions", u"Mains"}));

  const std::string id = Rows("SELECT ID FROM GDB_GeomNetworks WHERE Name = 'Net'").at(0);
  EXPECT_EQ(NetworkMemberRows(),
            (std::vector<std::string>{"Mains|" + id, "Net_Junctions|" + id, "Valves|" + id}));
  EXPECT_EQ(LogicalClassRows(),
            (std::vector<std::string>{"Mains|IsOn|0|NULL", "Net_Junctions|Enabled|0|NULL", "Valves|Enabled|0|NULL"}));
  EXPECT_EQ(DomainRows(), (std::vector<std::string>{"Mains|IsOn|EnabledDomain", "Net_Junctions|Enabled|EnabledDomain",
                                                    "Valves|Enabled|EnabledDomain"}));

  valves = mains = nullptr;
  network = nullptr;
  network = ReopenedNetwork();
  ASSERT_TRUE(network);
  auto reread = MemberNames(network.Get());
  std::sort(reread.begin(), reread.end());
  EXPECT_EQ(reread, (std::vector<std::u16string>{u"Mains", u"Net_Junctions", u"Valves"}));
  ASSERT_EQ(network->GetOrphanJunctionClass(orphans.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  LONG featureType = 0, shapeType = 0;
  EXPECT_EQ(orphans->FeatureType(&featureType), S_OK);
  EXPECT_EQ(orphans->ShapeType(&shapeType), S_OK);
  EXPECT_EQ(featureType, kJunction);
  EXPECT_EQ(shapeType, kGeometryPoint);
  EXPECT_EQ(FieldNames(As<IRowTable>(orphans).Get()), (std::vector<std::u16string>{u"OBJECTID", u"SHAPE", u"Enabled"}));
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFieldDefinition> enabled;
  LONG enabledType = -1;
  ASSERT_EQ(orphans->Fields(fields.Reset()), S_OK);
  ASSERT_EQ(fields->FieldAt(2, enabled.Reset()), S_OK);
  EXPECT_EQ(enabled->Type(&enabledType), S_OK);
  EXPECT_EQ(enabledType, kFieldTypeSmallInteger);
}

// The open class objects a registration records as members answer the network's ID at once, as
// the file does; before it they answer none.
TEST_F(NetworkRegistrationTest, RegisteredClassesAnswerTheNetworksIdWhileOpen) {
  auto network = CreateNetwork();
  auto valves = CreateClass({u"Valves"});
  LONG before = 0;
  ASSERT_EQ(As<INetworkClassInfo>(valves)->GeomNetworkID(&before), S_OK);
  EXPECT_EQ(before, -1);
  ASSERT_EQ(network->AddNetworkClass(valves.Get(), nullptr, 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IGeometryClass> orphans;
  ASSERT_EQ(network->GetOrphanJunctionClass(orphans.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  const LONG id = std::stoi(Rows("SELECT ID FROM GDB_GeomNetworks WHERE Name = 'Net'").at(0));
  for (IGeometryClass* member : {valves.Get(), orphans.Get()}) {
    LONG answered = 0;
    ASSERT_EQ(As<INetworkClassInfo>(member)->GeomNetworkID(&answered), S_OK);
    EXPECT_EQ(answered, id);
  }
}

// The orphan junction class has Z when the network's classes have it.
TEST_F(NetworkRegistrationTest, OrphanJunctionClassFollowsTheMembersZ) {
  auto network = CreateNetwork();
  ASSERT_EQ(network->AddNetworkClass(CreateClass({u"Valves", kJunction, true}).Get(), nullptr, 0, nullptr), S_OK)
      << Utf16ToUtf8(PendingError());
  network = nullptr;
  InterfacePtr<IGeometryClass> orphans;
  ASSERT_EQ(ReopenedNetwork()->GetOrphanJunctionClass(orphans.Reset()), S_OK);
  VARIANT_BOOL hasZ = VARIANT_FALSE;
  EXPECT_EQ(As<IClassMaintenance>(orphans)->ShapeHasZ(&hasZ), S_OK);
  EXPECT_TRUE(hasZ);
}

// Ancillary role kinds: 0 records none; any other kind records the kind and the field (named
// "AncillaryRole" when the name is null or empty); only kind 1 gives the field "AncillaryRoleDomain".
TEST_F(NetworkRegistrationTest, AncillaryRoleKindsAreRecordedAndOnlyKindOneGetsTheDomain) {
  auto network = CreateNetwork();
  struct Case {
    const char16_t* name;
    LONG kind;
    const char16_t* roleField;
  } cases[] = {{u"Hydrants", 0, nullptr}, {u"Pumps", 1, nullptr}, {u"Tanks", 2, u"Role"}, {u"Wells", 1, u""}};
  for (const Case& c : cases) {
    auto made = CreateClass({c.name, kJunction, false, {u"Enabled", u"AncillaryRole", u"Role"}});
    const BString roleField = c.roleField ? BString(c.roleField) : BString();
    ASSERT_EQ(network->AddNetworkClass(made.Get(), BString(u""), c.kind, roleField), S_OK)
        << Utf16ToUtf8(c.name) << ": " << Utf16ToUtf8(PendingError());
  }
  EXPECT_EQ(LogicalClassRows(),
            (std::vector<std::string>{"Hydrants|Enabled|0|NULL", "Net_Junctions|Enabled|0|NULL",
                                      "Pumps|Enabled|1|AncillaryRole", "Tanks|Enabled|2|Role",
                                      "Wells|Enabled|1|AncillaryRole"}));
  EXPECT_EQ(Rows("SELECT o.Name, i.FieldName FROM GDB_FieldInfo i JOIN GDB_ObjectClasses o ON o.ID = i.ClassID "
                 "WHERE i.DefaultDomainName = 'AncillaryRoleDomain' ORDER BY o.Name"),
            (std::vector<std::string>{"Pumps|AncillaryRole", "Wells|AncillaryRole"}));
}

// Classes that do not fit are refused before anything changes: Z unlike the members', the orphan
// junction class's name (the orphan class offered again: no other table can have its name), a simple
// edge of points; the member list, the file and the class's link stay as they were.
TEST_F(NetworkRegistrationTest, ClassesThatDoNotFitAreRefusedWithoutChange) {
  for (const ClassSpec& spec : {ClassSpec{u"PointEdges"}, ClassSpec{u"Risers", kJunction, true}, ClassSpec{u"Valves"}})
    CreateClass(spec);
  // A simple edge class of points: the feature dataset refuses to make one, so its record is changed.
  ASSERT_EQ(Execute(u"UPDATE GDB_FeatureClasses SET FeatureType = 8 WHERE ObjectClassID = "
                    u"(SELECT ID FROM GDB_ObjectClasses WHERE Name = 'PointEdges')"),
            S_OK);
  CreateNetwork();
  auto network = ReopenedNetwork();
  const auto member = [&](const char16_t* name) {
    InterfacePtr<IGeometryClass> found;
    EXPECT_EQ(As<IClassContainer>(dataset_)->ClassByName(BString(name), found.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return found;
  };
  ASSERT_EQ(network->AddNetworkClass(member(u"Valves").Get(), nullptr, 0, nullptr), S_OK)
      << Utf16ToUtf8(PendingError());
  const auto membersBefore = MemberNames(network.Get());
  const auto recordsBefore = NetworkMemberRows();
  const auto logicalBefore = LogicalClassRows();

  struct Case {
    const char16_t* name;
    HRESULT expected;
  } cases[] = {{u"Risers", kNetworkZAwarenessMismatch},
               {u"Net_Junctions", kInvalidFeatureClassName},
               {u"PointEdges", kNetworkClassGeometryTypeInvalid}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    auto refused = member(c.name);
    EXPECT_EQ(network->AddNetworkClass(refused.Get(), nullptr, 0, nullptr), c.expected);
    EXPECT_FALSE(PendingError().empty());
    EXPECT_EQ(MemberNames(network.Get()), membersBefore);
  }
  EXPECT_FALSE(LinkedNetwork(member(u"Risers").Get()));
  EXPECT_EQ(NetworkMemberRows(), recordsBefore);
  EXPECT_EQ(LogicalClassRows(), logicalBefore);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM GDB_FieldInfo WHERE DefaultDomainName IS NOT NULL"),
            std::vector<std::string>{"2"});
}

// At the first registration a table of the orphan junction class's name refuses the class with
// 0x8004050C before anything changes.
TEST_F(NetworkRegistrationTest, FirstRegistrationRefusedWhenTheOrphanClassNameIsTaken) {
  auto network = CreateNetwork();
  CreateTable(u"Net_Junctions", ShapeFields(kGeometryPoint));
  auto valves = CreateClass({u"Valves"});
  EXPECT_EQ(network->AddNetworkClass(valves.Get(), nullptr, 0, nullptr), kOrphanJunctionClassExists);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_TRUE(MemberNames(network.Get()).empty());
  EXPECT_TRUE(NetworkMemberRows().empty());
  EXPECT_TRUE(LogicalClassRows().empty());
  EXPECT_TRUE(DomainRows().empty());
}

// A class without its enabled field is refused with 0x80040653 once the logical network has recorded
// it; the registration is undone (member list, link, the logical network's class, its schema batch
// closed), and the network's Z stays open: a class of the other Z joins afterwards.
TEST_F(NetworkRegistrationTest, MissingEnabledFieldIsUndoneAfterTheLogicalNetworkRecordedIt) {
  auto network = CreateNetwork();
  auto bare = CreateClass({u"Bare", kJunction, true, {}});
  EXPECT_EQ(network->AddNetworkClass(bare.Get(), nullptr, 0, nullptr), kFieldNotFound);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_TRUE(MemberNames(network.Get()).empty());
  EXPECT_FALSE(LinkedNetwork(bare.Get()));
  EXPECT_TRUE(LogicalClassRows().empty());
  InterfacePtr<IUnknown> logical;
  ASSERT_EQ(As<ILogicalNetworkContainer>(workspace_)->OpenLogicalNetwork(BString(u"Net"), 1, 1, logical.Reset()), S_OK);
  EXPECT_EQ(As<ILogicalNetworkSchemaBatch>(logical)->End(), S_FALSE);  // no batch left open

  ASSERT_EQ(network->AddNetworkClass(CreateClass({u"Valves"}).Get(), nullptr, 0, nullptr), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(MemberNames(network.Get()), (std::vector<std::u16string>{u"Valves", u"Net_Junctions"}));
}


// A failure while the logical network records the class's fields (its GDB_NetClasses row refused by
// a trigger) is answered, the schema batch is closed all the same, and the class is taken out again.
TEST_F(NetworkRegistrationTest, FailedFieldRecordClosesTheSchemaBatchAndIsUndone) {
  auto network = CreateNetwork();
  auto valves = CreateClass({u"Valves"});
  EXPECT_EQ(Rows("CREATE TRIGGER RefuseEnabled BEFORE INSERT ON GDB_NetClasses WHEN NEW.EnabledField = 'Enabled' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            std::vector<std::string>{});
  EXPECT_TRUE(FAILED(network->AddNetworkClass(valves.Get(), nullptr, 0, nullptr)));
  EXPECT_FALSE(PendingError().empty());
  InterfacePtr<IUnknown> logical;
  ASSERT_EQ(As<ILogicalNetworkContainer>(workspace_)->OpenLogicalNetwork(BString(u"Net"), 1, 1, logical.Reset()), S_OK);
  EXPECT_EQ(As<ILogicalNetworkSchemaBatch>(logical)->End(), S_FALSE);  // no batch left open
  EXPECT_TRUE(MemberNames(network.Get()).empty());
  EXPECT_FALSE(LinkedNetwork(valves.Get()));
  EXPECT_TRUE(LogicalClassRows().empty());
  EXPECT_TRUE(NetworkMemberRows().empty());
}

// When the orphan junction class cannot be made a member (its GeomNetworkID refused by a trigger),
// the first registration fails and the class it made goes again: the next attempt makes it anew.
TEST_F(NetworkRegistrationTest, OrphanClassOfAFailedFirstRegistrationIsRemovedAgain) {
  auto network = CreateNetwork();
  auto valves = CreateClass({u"Valves"});
  const std::string trigger =
      "CREATE TRIGGER RefuseOrphans BEFORE UPDATE ON GDB_FeatureClasses WHEN NEW.GeomNetworkID IS NOT NULL AND "
      "(SELECT Name FROM GDB_ObjectClasses WHERE ID = NEW.ObjectClassID) = 'Net_Junctions' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END";
  EXPECT_EQ(Rows(trigger), std::vector<std::string>{});
  EXPECT_TRUE(FAILED(network->AddNetworkClass(valves.Get(), nullptr, 0, nullptr)));
  EXPECT_FALSE(PendingError().empty());
  EXPECT_TRUE(MemberNames(network.Get()).empty());
  EXPECT_TRUE(LogicalClassRows().empty());
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM GDB_ObjectClasses WHERE Name = 'Net_Junctions'"), std::vector<std::string>{"0"});
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Net_Junctions'"), std::vector<std::string>{"0"});

  EXPECT_EQ(Rows("DROP TRIGGER RefuseOrphans"), std::vector<std::string>{});
  ASSERT_EQ(network->AddNetworkClass(valves.Get(), nullptr, 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(MemberNames(network.Get()), (std::vector<std::u16string>{u"Valves", u"Net_Junctions"}));
}

// A registration inside the caller's transaction goes with the caller's abort, read in the
// caller's next transaction: the network has no members, the class answers no network and no ID,
// and the orphan junction class made with it is gone.
TEST_F(NetworkRegistrationTest, ACallersAbortTakesItsFirstRegistrationOutOfTheNetwork) {
  auto network = CreateNetwork();
  auto valves = CreateClass({u"Valves"});
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(network->AddNetworkClass(valves.Get(), nullptr, 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(MemberNames(network.Get()), (std::vector<std::u16string>{u"Valves", u"Net_Junctions"}));
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  EXPECT_TRUE(MemberNames(network.Get()).empty());
  LONG id = 0;
  ASSERT_EQ(As<INetworkClassInfo>(valves)->GeomNetworkID(&id), S_OK);
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(LinkedNetwork(valves.Get()));
  InterfacePtr<IGeometryClass> orphans;
  EXPECT_TRUE(FAILED(network->GetOrphanJunctionClass(orphans.Reset())));
  EXPECT_FALSE(orphans);
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  EXPECT_TRUE(NetworkMemberRows().empty());
}

// A first registration the caller aborts, made again outside any transaction, while a caller holds
// the logical network: the logical network knows no class after the abort, records each class
// again (the rollback took its rows away) and knows only those; the network reopened holds both.
TEST_F(NetworkRegistrationTest, ARegistrationTheCallerAbortedIsRecordedWhenMadeAgain) {
  auto network = CreateNetwork();
  auto valves = CreateClass({u"Valves"});
  InterfacePtr<IUnknown> logical;
  ASSERT_EQ(As<ILogicalNetworkContainer>(workspace_)->OpenLogicalNetwork(BString(u"Net"), 1, 1, logical.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  const auto classCount = [&] {
    LONG count = -1;
    EXPECT_EQ(As<ILogicalNetworkClassInfo>(logical)->ElementClassCount(&count), S_OK);
    return count;
  };
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(network->AddNetworkClass(valves.Get(), nullptr, 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(classCount(), 2);
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(classCount(), 0);
  ASSERT_EQ(network->AddNetworkClass(valves.Get(), nullptr, 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(LogicalClassRows(), (std::vector<std::string>{"Net_Junctions|Enabled|0|NULL", "Valves|Enabled|0|NULL"}));
  EXPECT_EQ(classCount(), 2);
  logical = nullptr;
  valves = nullptr;
  network = nullptr;
  transactions = nullptr;
  network = ReopenedNetwork();
  ASSERT_TRUE(network);
  auto members = MemberNames(network.Get());
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::u16string>{u"Net_Junctions", u"Valves"}));
}

// A later registration aborted by the caller leaves the committed members as they were, in their
// order, and its class unlinked; read after the abort.
TEST_F(NetworkRegistrationTest, ACallersAbortKeepsTheCommittedMembers) {
  auto network = CreateNetwork();
  auto valves = CreateClass({u"Valves"});
  auto mains = CreateClass({u"Mains", kEdge});
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(network->AddNetworkClass(valves.Get(), nullptr, 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(transactions->CommitTransaction(), S_OK);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(network->AddNetworkClass(mains.Get(), nullptr, 0, nullptr), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(MemberNames(network.Get()), (std::vector<std::u16string>{u"Valves", u"Net_Junctions"}));
  EXPECT_TRUE(LinkedNetwork(valves.Get()).EqualIdentity(network));
  EXPECT_FALSE(LinkedNetwork(mains.Get()));
  LONG id = 0;
  ASSERT_EQ(As<INetworkClassInfo>(mains)->GeomNetworkID(&id), S_OK);
  EXPECT_EQ(id, -1);
}

// The fixture's network built through AddNetworkClass, reopened: three members (the orphan junction
// class second), the orphan class found by the network, each member's enabled field bound to
// "EnabledDomain", and the features of a member stored and read back.
TEST_F(RegisteredNetworkTest, ReopenedNetworkHoldsTheRegisteredMembers) {
  LONG count = 0;
  ASSERT_EQ(As<IClassContainer>(network_)->ClassCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  InterfacePtr<IGeometryClass> orphans;
  ASSERT_EQ(network_->GetOrphanJunctionClass(orphans.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  BString name;
  ASSERT_EQ(As<IDataset>(orphans)->Name(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"WaterNet_Junctions");
  EXPECT_TRUE(orphans.EqualIdentity(Orphans()));
  for (const InterfacePtr<IGeometryClass>& member : {Valves(), Mains(), Orphans()}) {
    InterfacePtr<IFieldList> fields;
    LONG index = -1;
    ASSERT_EQ(member->Fields(fields.Reset()), S_OK);
    ASSERT_EQ(fields->FindField(BString(u"Enabled"), &index), S_OK);
    InterfacePtr<IFieldDefinition> enabled;
    InterfacePtr<IAttributeDomain> domain;
    ASSERT_EQ(fields->FieldAt(index, enabled.Reset()), S_OK);
    ASSERT_EQ(enabled->Domain(domain.Reset()), S_OK);
    BString domainName;
    ASSERT_EQ(domain->Name(&domainName), S_OK);
    EXPECT_EQ(std::u16string(domainName), u"EnabledDomain");
  }
  StartEditing();
  const LONG valve = AddFeature(Valves().Get(), Point(5, 5).Get());
  StopEditing(true);
  InterfacePtr<IFeatureRow> stored;
  EXPECT_EQ(Valves()->GetFeature(valve, stored.Reset()), S_OK) << Utf16ToUtf8(PendingError());
}

}  // namespace
}  // namespace network_registration_test
