// The member lists of a feature dataset through the SQLite provider: loaded from the system tables
// without opening a class, each member opened on first use (once, and owned by the dataset), the
// lookups by position, ID and name with their refusals, deleted members skipped, the extent of the
// member classes, the spatial frame answering a member that cannot be opened, a network member
// binding its network, and the enumerator protocol on every face of the containers' enumerators
// and of the dataset list.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../dictionary/class_double_registration.h"
#include "com/error_codes.h"
#include "datasets/container_item_enumerator.h"
#include "datasets/dataset_list_enumerator.h"
#include "datasets/kes_object_classes.h"
#include "network_double.h"
#include "sqlite/sqlite_feature_dataset.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/hand_out.h"

namespace sqlite_test {
namespace {

class FeatureDatasetMembersTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    parcelsId_ = CreateFeatureDataset(u"Parcels");
    CreateClassInDataset(parcelsId_, u"Roads", PointFields());
    CreateClassInDataset(parcelsId_, u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    CreateClassInDataset(parcelsId_, u"T_Wells", PointFields());  // "T_" yet no topology's table
    CreateTable(u"Outside", PointFields());
  }
  static InterfacePtr<IFieldList> PointFields() {
    return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}});
  }
  // The dataset with its lists loaded, initialised to the end.
  InterfacePtr<IFeatureDataset> Dataset() { return OpenDataset(u"Parcels"); }
  bool IsOpen(const char16_t* className) {
    InterfacePtr<IUnknown> entry;
    return As<IOpenClassLookup>(workspace_)->FindOpenClass(BString(u"Parcels"), BString(className), entry.Reset()) ==
           S_OK;
  }
  LONG ClassId(const char16_t* name) {
    LONG id = -1;
    EXPECT_EQ(As<IObjectClassSchema>(OpenTable(name))->ObjectClassID(&id), S_OK);
    return id;
  }
  // The network "Lines" (ID 7) recorded in Parcels and its edge class Mains made there: listed by
  // the dataset, opened by nobody yet.
  void RecordMainsInNetworkLines() {
    ASSERT_EQ(Execute((u"INSERT INTO GDB_GeomNetworks (ID, Name, NetworkType, DatasetID) VALUES (7, 'Lines', 1, " +
                       Wide(std::to_string(parcelsId_)) + u")")
                          .c_str()),
              S_OK);
    CreateClassInDataset(parcelsId_, u"Mains", PointFields());
    ASSERT_EQ(Execute((u"UPDATE GDB_FeatureClasses SET FeatureType = 8, GeomNetworkID = 7 WHERE ObjectClassID = " +
                       Wide(std::to_string(ClassId(u"Mains"))))
                          .c_str()),
              S_OK);
  }
  static std::u16string NameOf(IUnknown* dataset) {
    BSTR name = nullptr;
    if (!dataset || FAILED(As<IDataset>(InterfacePtr<IUnknown>(dataset))->Name(&name))) return u"<none>";
    return Take(name);
  }

  LONG parcelsId_ = -1;
};

TEST_F(FeatureDatasetMembersTest, MembersAreListedWithoutOpeningAndOpenedOnFirstUse) {
  auto dataset = Dataset();
  LONG count = 0;
  EXPECT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  for (const char16_t* name : {u"Roads", u"Notes", u"T_Wells"}) EXPECT_FALSE(IsOpen(name)) << Utf16ToUtf8(name);

  // The first lookup opens the class; later ones hand out the same object, which the dataset owns.
  InterfacePtr<IGeometryClass> roads;
  ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"ROADS"), roads.Reset()), S_OK);
  EXPECT_TRUE(IsOpen(u"Roads"));
  EXPECT_FALSE(IsOpen(u"T_Wells"));
  InterfacePtr<IGeometryClass> again;
  ASSERT_EQ(As<IClassContainer>(dataset)->ClassByID(ClassId(u"Roads"), again.Reset()), S_OK);
  EXPECT_EQ(again.Get(), roads.Get());
  InterfacePtr<IUnknown> owner;
  ASSERT_EQ(As<IOwnerDatasetLink>(roads)->OwnerDataset(owner.Reset()), S_OK);
  EXPECT_EQ(com_detail::Identity(owner.Get()), com_detail::Identity(dataset.Get()));
  // Held through the class, the dataset outlives the caller's own reference to it.
  dataset = nullptr;
  EXPECT_EQ(NameOf(roads.Get()), u"Roads");
}

TEST_F(FeatureDatasetMembersTest, ClassHeldElsewhereIsSharedNotOwned) {
  auto outsideHeld = OpenTable(u"Roads");  // open before the dataset opens it
  auto dataset = Dataset();
  InterfacePtr<IGeometryClass> roads;
  ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"Roads"), roads.Reset()), S_OK);
  EXPECT_EQ(com_detail::Identity(roads.Get()), com_detail::Identity(outsideHeld.Get()));
  InterfacePtr<IUnknown> owner;
  ASSERT_EQ(As<IOwnerDatasetLink>(roads)->OwnerDataset(owner.Reset()), S_OK);
  EXPECT_FALSE(owner);  // its other holders' references stay its own
  dataset = nullptr;
  outsideHeld = nullptr;
  EXPECT_EQ(NameOf(roads.Get()), u"Roads");
}

TEST_F(FeatureDatasetMembersTest, LookupsAndTheirRefusals) {
  auto dataset = Dataset();
  auto classes = As<IClassContainer>(dataset);
  auto objects = As<IObjectClassContainer>(dataset);
  auto byIndex = As<IObjectClassByIndex>(dataset);
  auto unfiltered = As<IUnfilteredClassLookup>(dataset);
  const LONG roadsId = ClassId(u"Roads");
  const LONG notesId = ClassId(u"Notes");
  const LONG outsideId = ClassId(u"Outside");
  // The feature classes are counted by opening each: the table among them fails the count.
  LONG unopenedCount = -1;
  EXPECT_EQ(classes->ClassCount(&unopenedCount), kOperationNotSupported);
  SetErrorInfo(0, nullptr);
  struct Case {
    const char* what;
    std::function<HRESULT(IUnknown**)> ask;
    HRESULT expected;
    const char16_t* found;
  };
  const std::vector<Case> cases = {
      {"class by name", [&](IUnknown** o) { return classes->ClassByName(BString(u"Roads"), (IGeometryClass**)o); }, S_OK, u"Roads"},
      {"class by name, a T_ class of no topology", [&](IUnknown** o) { return classes->ClassByName(BString(u"t_wells"), (IGeometryClass**)o); }, S_OK, u"T_Wells"},
      {"class by name, a table", [&](IUnknown** o) { return classes->ClassByName(BString(u"Notes"), (IGeometryClass**)o); }, kOperationNotSupported, nullptr},
      {"class by name, not a member", [&](IUnknown** o) { return classes->ClassByName(BString(u"Outside"), (IGeometryClass**)o); }, E_FAIL, nullptr},
      {"class by ID", [&](IUnknown** o) { return classes->ClassByID(roadsId, (IGeometryClass**)o); }, S_OK, u"Roads"},
      {"class by ID, not a member", [&](IUnknown** o) { return classes->ClassByID(outsideId, (IGeometryClass**)o); }, E_FAIL, nullptr},
      {"class at 0", [&](IUnknown** o) { return classes->ClassAt(0, (IGeometryClass**)o); }, S_OK, u"Roads"},
      {"class at 1, a table", [&](IUnknown** o) { return classes->ClassAt(1, (IGeometryClass**)o); }, kOperationNotSupported, nullptr},
      {"class at 3", [&](IUnknown** o) { return classes->ClassAt(3, (IGeometryClass**)o); }, E_INVALIDARG, nullptr},
      {"class at -1", [&](IUnknown** o) { return classes->ClassAt(-1, (IGeometryClass**)o); }, E_INVALIDARG, nullptr},
      {"unfiltered by name", [&](IUnknown** o) { return unfiltered->UnfilteredClassByName(BString(u"T_Wells"), (IGeometryClass**)o); }, S_OK, u"T_Wells"},
      {"unfiltered by ID", [&](IUnknown** o) { return unfiltered->UnfilteredClassByID(roadsId, (IGeometryClass**)o); }, S_OK, u"Roads"},
      {"object class by ID, a table", [&](IUnknown** o) { return objects->ObjectClassByID(notesId, (IObjectClassSchema**)o); }, S_OK, u"Notes"},
      {"object class by ID, not a member", [&](IUnknown** o) { return objects->ObjectClassByID(outsideId, (IObjectClassSchema**)o); }, E_FAIL, nullptr},
      {"object class by name, a table", [&](IUnknown** o) { return objects->ObjectClassByName(BString(u"notes"), (IObjectClassSchema**)o); }, S_OK, u"Notes"},
      {"object class by name, not a member", [&](IUnknown** o) { return objects->ObjectClassByName(BString(u"Outside"), (IObjectClassSchema**)o); }, E_FAIL, nullptr},
      {"object class at 2", [&](IUnknown** o) { return byIndex->ObjectClassAt(2, (IObjectClassSchema**)o); }, S_OK, u"T_Wells"},
      {"object class at 3", [&](IUnknown** o) { return byIndex->ObjectClassAt(3, (IObjectClassSchema**)o); }, E_INVALIDARG, nullptr},
  };
  for (const Case& c : cases) {
    IUnknown* found = reinterpret_cast<IUnknown*>(&found);
    EXPECT_EQ(c.ask(&found), c.expected) << c.what;
    if (c.found) {
      EXPECT_EQ(NameOf(found), c.found) << c.what;
    } else {
      EXPECT_EQ(found, nullptr) << c.what;
    }
    if (found) found->Release();
    SetErrorInfo(0, nullptr);
  }
  // Once opened, the table is passed over by the count.
  LONG count = -1;
  EXPECT_EQ(classes->ClassCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(classes->ClassByName(BString(u"Roads"), nullptr), E_POINTER);
  EXPECT_EQ(byIndex->ObjectClassAt(0, nullptr), E_POINTER);
  // No geometric network is listed: none counted, none found.
  auto networks = As<IDatasetGeometricNetworks>(dataset);
  EXPECT_EQ(networks->NetworkCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  InterfacePtr<IGeometricNetworkAccess> network;
  EXPECT_EQ(networks->NetworkByIndex(0, network.Reset()), E_INVALIDARG);
  EXPECT_EQ(networks->NetworkByName(BString(u"Lines"), network.Reset()), kGeometricNetworkNotFound);
  EXPECT_FALSE(network);
}

using datasets_test::NetworkDouble;

// A member of a geometric network binds the dataset's network on its first opening: the network
// made by class ID, opened with the dataset, its ID and name, and holding a shared lock; the dataset
// hands that network out afterwards.
TEST_F(FeatureDatasetMembersTest, NetworkMemberOpensItsNetwork) {
  dictionary_test::ClassDoubleRegistration<NetworkDouble> networkClass(CLSID_GeometricNetwork);
  RecordMainsInNetworkLines();
  auto dataset = Dataset();
  ASSERT_EQ(NetworkDouble::last, nullptr);  // listed, not opened

  InterfacePtr<IGeometryClass> mains;
  ASSERT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"Mains"), mains.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  NetworkDouble* network = NetworkDouble::last;
  ASSERT_NE(network, nullptr);
  EXPECT_EQ(com_detail::Identity(network->dataset), com_detail::Identity(dataset.Get()));
  EXPECT_EQ(network->id, 7);
  EXPECT_EQ(network->name, u"Lines");
  EXPECT_EQ(network->locks, std::vector<LONG>{kSchemaLockShared});
  EXPECT_EQ(network->attachedClasses, 1);  // the class opened is handed to its network
  InterfacePtr<IGeometricNetworkAccess> handed;
  ASSERT_EQ(As<IDatasetGeometricNetworks>(dataset)->NetworkByName(BString(u"lines"), handed.Reset()), S_OK);
  EXPECT_EQ(com_detail::Identity(handed.Get()), com_detail::Identity(network->InnerUnknown()));
  EXPECT_EQ(network->locks.size(), 1u);  // opened once
}

// A network that refuses the class it is handed fails the class's opening with its answer.
TEST_F(FeatureDatasetMembersTest, NetworkRefusingItsMemberFailsTheOpening) {
  dictionary_test::ClassDoubleRegistration<NetworkDouble> networkClass(CLSID_GeometricNetwork);
  RecordMainsInNetworkLines();
  auto dataset = Dataset();
  NetworkDouble::attachAnswer = E_ACCESSDENIED;
  InterfacePtr<IGeometryClass> mains;
  EXPECT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(u"Mains"), mains.Reset()), E_ACCESSDENIED);
  NetworkDouble::attachAnswer = S_OK;
  EXPECT_FALSE(mains);
  ASSERT_NE(NetworkDouble::last, nullptr);
  EXPECT_EQ(NetworkDouble::last->attachedClasses, 1);
  SetErrorInfo(0, nullptr);
}

TEST_F(FeatureDatasetMembersTest, DeletedMembersAreSkipped) {
  auto dataset = Dataset();
  auto classes = As<IClassContainer>(dataset);
  InterfacePtr<IGeometryClass> roads;
  ASSERT_EQ(classes->ClassByName(BString(u"Roads"), roads.Reset()), S_OK);
  ASSERT_EQ(As<IDeletableDataset>(roads)->MarkDeleted(), S_OK);
  InterfacePtr<IGeometryClass> found;
  EXPECT_EQ(classes->ClassByName(BString(u"Roads"), found.Reset()), E_FAIL);
  EXPECT_EQ(classes->ClassByID(ClassId(u"Roads"), found.Reset()), E_FAIL);
  InterfacePtr<IObjectClassSchema> first;
  ASSERT_EQ(As<IObjectClassByIndex>(dataset)->ObjectClassAt(0, first.Reset()), S_OK);  // positions close up
  EXPECT_EQ(NameOf(first.Get()), u"Notes");
  ASSERT_EQ(classes->ClassAt(1, found.Reset()), S_OK);
  EXPECT_EQ(NameOf(found.Get()), u"T_Wells");
  LONG count = 0;
  EXPECT_EQ(As<IObjectClassContainer>(dataset)->ObjectClassCount(&count), S_OK);
  EXPECT_EQ(count, 2);
}

TEST_F(FeatureDatasetMembersTest, ExtentCoversTheMemberShapesWithoutOpeningThem) {
  auto roads = OpenTable(u"Roads");
  Insert(roads.Get(), {Variant(), Variant(Point(1, 2).Get())});
  Insert(OpenTable(u"T_Wells").Get(), {Variant(), Variant(Point(-3, 7).Get())});
  Insert(OpenTable(u"Outside").Get(), {Variant(), Variant(Point(100, 100).Get())});
  roads = nullptr;
  // A member whose table is gone counts as empty; one whose record names its table in other case counts.
  ASSERT_EQ(Execute(u"DROP TABLE Notes"), S_OK);
  ASSERT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET Name = 'T_WELLS' WHERE Name = 'T_Wells'"), S_OK);
  auto dataset = Dataset();
  InterfacePtr<IImportedShape> extent;
  ASSERT_EQ(As<ISpatialExtentSource>(dataset)->Extent(extent.Reset()), S_OK);
  WKSEnvelope bounds{};
  ASSERT_EQ(As<IImportedGeometry>(extent)->QueryWKSEnvelope(&bounds), S_OK);
  EXPECT_EQ(bounds.XMin, -3);
  EXPECT_EQ(bounds.YMin, 2);
  EXPECT_EQ(bounds.XMax, 1);
  EXPECT_EQ(bounds.YMax, 7);
  EXPECT_FALSE(IsOpen(u"Roads"));
}

TEST_F(FeatureDatasetMembersTest, SpatialFrameAnswersAFirstMemberThatCannotOpen) {
  ASSERT_EQ(Execute(u"DROP TABLE Roads"), S_OK);  // its record stays
  auto dataset = Dataset();
  InterfacePtr<ISpatialReference> reference;
  EXPECT_EQ(As<ISpatialExtentSource>(dataset)->SpatialReference(reference.Reset()), kTableNotFound);
  EXPECT_FALSE(reference);
}

// The enumerator protocol on every face: each item once, S_FALSE at the end and again after it,
// Reset starting over without reading the source again, one position for all faces.
TEST_F(FeatureDatasetMembersTest, ObjectClassEnumeratorFaces) {
  auto dataset = Dataset();
  InterfacePtr<IEnumObjectClass> classes;
  ASSERT_EQ(As<IObjectClassContainer>(dataset)->NewObjectClassEnumerator(classes.Reset()), S_OK);
  auto datasets = As<IEnumDataset>(classes);
  InterfacePtr<IObjectClassSchema> objectClass;
  InterfacePtr<IDataset> member;
  ASSERT_EQ(datasets->Next(member.Reset()), S_OK);
  EXPECT_EQ(NameOf(member.Get()), u"Roads");
  ASSERT_EQ(classes->Next(objectClass.Reset()), S_OK);
  EXPECT_EQ(NameOf(objectClass.Get()), u"Notes");
  // A copy goes on from the same position, on its own.
  InterfacePtr<IEnumObjectClass> copy;
  ASSERT_EQ(static_cast<KesObjectClasses*>(classes.Get())->Copy(copy.Reset()), S_OK);
  ASSERT_EQ(classes->Next(objectClass.Reset()), S_OK);
  EXPECT_EQ(NameOf(objectClass.Get()), u"T_Wells");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(classes->Next(objectClass.Reset()), S_FALSE);
    EXPECT_FALSE(objectClass);
    EXPECT_EQ(datasets->Next(member.Reset()), S_FALSE);
    EXPECT_FALSE(member);
  }
  ASSERT_EQ(copy->Next(objectClass.Reset()), S_OK);
  EXPECT_EQ(NameOf(objectClass.Get()), u"T_Wells");
  EXPECT_EQ(classes->Reset(), S_OK);
  ASSERT_EQ(classes->Next(objectClass.Reset()), S_OK);
  EXPECT_EQ(NameOf(objectClass.Get()), u"Roads");
  EXPECT_EQ(classes->Next(nullptr), E_POINTER);
  EXPECT_EQ(datasets->Next(nullptr), E_POINTER);
  InterfacePtr<ISupportErrorInfo> support = As<ISupportErrorInfo>(classes);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IEnumObjectClass), S_OK);

  // Without a container: E_FAIL on both faces.
  InterfacePtr<IEnumObjectClass> empty;
  ASSERT_EQ(KesObjectClasses::Create(nullptr, empty.Reset()), S_OK);
  EXPECT_EQ(empty->Next(objectClass.Reset()), E_FAIL);
  EXPECT_EQ(As<IEnumDataset>(empty)->Next(member.Reset()), E_FAIL);
}

TEST_F(FeatureDatasetMembersTest, ClassEnumeratorAndDatasetListFaces) {
  ASSERT_EQ(Execute(u"DELETE FROM GDB_ObjectClasses WHERE Name = 'Notes'"), S_OK);  // feature classes only
  auto dataset = Dataset();
  InterfacePtr<IEnumDatasetClasses> classes;
  ASSERT_EQ(As<IClassContainer>(dataset)->Classes(classes.Reset()), S_OK);
  InterfacePtr<IGeometryClass> featureClass;
  std::vector<std::u16string> names;
  while (classes->Next(featureClass.Reset()) == S_OK) names.push_back(NameOf(featureClass.Get()));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Roads", u"T_Wells"}));
  EXPECT_EQ(classes->Next(featureClass.Reset()), S_FALSE);
  EXPECT_EQ(classes->Reset(), S_OK);
  InterfacePtr<IDataset> member;
  ASSERT_EQ(As<IEnumDataset>(classes)->Next(member.Reset()), S_OK);
  EXPECT_EQ(NameOf(member.Get()), u"Roads");
  ASSERT_EQ(classes->Next(featureClass.Reset()), S_OK);
  EXPECT_EQ(NameOf(featureClass.Get()), u"T_Wells");

  // The dataset list: the non-null enumerators in turn, the empty ones passed over.
  InterfacePtr<IEnumDatasetClasses> first;
  InterfacePtr<IEnumDatasetClasses> second;
  ASSERT_EQ(ContainerItemEnumerator::Create(dataset.Get(), first.Reset()), S_OK);
  ASSERT_EQ(ContainerItemEnumerator::Create(dataset.Get(), second.Reset()), S_OK);
  InterfacePtr<IEnumDatasetClasses> none;
  ASSERT_EQ(ContainerItemEnumerator::Create(workspace_.Get(), none.Reset()), S_OK);  // no container
  IEnumDataset* parts[] = {nullptr, As<IEnumDataset>(first).Get(), nullptr, As<IEnumDataset>(second).Get()};
  InterfacePtr<IEnumDataset> list;
  ASSERT_EQ(DatasetListEnumerator::Create(parts, list.Reset()), S_OK);
  names.clear();
  HRESULT hr;
  while ((hr = list->Next(member.Reset())) == S_OK) names.push_back(NameOf(member.Get()));
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Roads", u"T_Wells", u"Roads", u"T_Wells"}));
  EXPECT_EQ(list->Next(member.Reset()), S_FALSE);
  EXPECT_EQ(list->Reset(), S_OK);
  ASSERT_EQ(list->Next(member.Reset()), S_OK);
  EXPECT_EQ(NameOf(member.Get()), u"Roads");
  // A failing last part is answered; an empty list answers S_FALSE and resets.
  IEnumDataset* failing[] = {As<IEnumDataset>(none).Get()};
  ASSERT_EQ(DatasetListEnumerator::Create(failing, list.Reset()), S_OK);
  EXPECT_EQ(list->Next(member.Reset()), E_FAIL);
  EXPECT_EQ(list->Next(member.Reset()), S_FALSE);
  ASSERT_EQ(DatasetListEnumerator::Create({}, list.Reset()), S_OK);
  EXPECT_EQ(list->Next(member.Reset()), S_FALSE);
  EXPECT_EQ(list->Reset(), S_OK);
}

}  // namespace
}  // namespace sqlite_test
