/*
 * Checks the map that ties class IDs to class factories, first on a small map of test classes and
 * then on the map of the module itself. Requests enter by class ID, either through the map or
 * DllGetClassObject or through CoGetClassObject, and both ways must end at the same factory
 * pointer. The module's object count is shared by the tests, so those that judge unloading call
 * SettleModule first to start from zero. An unload query does more than answer: when no client is
 * left, it also releases the idle shared instances.
 */
#include "com/object_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "com/module.h"
#include "com_test_objects.h"
#include "module/module_entry.h"
#include "module/object_map_rows.h"
#include "ole/error_info.h"
#include "ole/task_memory.h"

namespace {

class ObjectMapTest : public TestMapTest {};

// Pointer equality is the point here: the class table must hold the map's own factory, not a
// second one made for the same class.
TEST_F(ObjectMapTest, HandsOutEachRowsFactoryAsItIsInTheClassTable) {
  for (const ObjectMapRow& row : TestRows()) {
    IClassFactory* fromMap = nullptr;
    IClassFactory* fromTable = nullptr;
    ASSERT_EQ(testMap_.map.GetClassObject(*row.classId, IID_IClassFactory, reinterpret_cast<void**>(&fromMap)), S_OK);
    ASSERT_EQ(CoGetClassObject(*row.classId, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&fromTable)),
              S_OK);
    EXPECT_EQ(fromMap, fromTable);
    // ISingletonRelease tells the two sorts of factory apart: a Singleton row's factory answers
    // it, and the other kinds must refuse with E_NOINTERFACE. `release` stays null on refusal, so
    // the extra reference is dropped only where one was given.
    void* release = nullptr;
    EXPECT_EQ(fromMap->QueryInterface(IID_ISingletonRelease, &release),
              row.kind == FactoryKind::Singleton ? S_OK : E_NOINTERFACE);
    if (release) static_cast<IUnknown*>(release)->Release();
    fromMap->Release();
    fromTable->Release();
  }
  // A non-null start value proves that a failed lookup writes null to the caller's pointer rather
  // than leaving it alone. CLSID_Field has no row in this map, whereas CLSID_TestPlain below has
  // one, so its failure comes from the interface asked for.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(testMap_.map.GetClassObject(CLSID_Field, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(testMap_.map.GetClassObject(CLSID_TestPlain, IID_ITestAlpha, &out), E_NOINTERFACE);
  EXPECT_EQ(testMap_.map.GetClassObject(CLSID_TestPlain, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ObjectMapTest, EntriesCarryWhatRegistrationReads) {
  const auto entries = testMap_.map.Entries();
  ASSERT_EQ(entries.size(), TestRows().size());
  // Entries stand in row order, so entry i is compared with row i; the size check above keeps the
  // index inside both.
  for (size_t i = 0; i < entries.size(); ++i) {
    const ObjectMapRow& row = TestRows()[i];
    EXPECT_EQ(entries[i].ClassId, row.classId);
    EXPECT_EQ(std::u16string(entries[i].ClassName), row.className);
    // The row's single category goes into slot 0, as null when the row has none, and the remaining
    // slots must be null.
    EXPECT_EQ(entries[i].Categories[0], row.category);
    EXPECT_TRUE(std::all_of(entries[i].Categories + 1, std::end(entries[i].Categories), [](auto c) { return !c; }));
    EXPECT_EQ(entries[i].Singleton, row.kind == FactoryKind::Singleton);
    EXPECT_EQ(entries[i].ExtendedErrorsId, nullptr);
    EXPECT_EQ(entries[i].ThreadingModel, 0);
  }
}

TEST_F(ObjectMapTest, ClassTableKnowsTheProgIdsUntilTheMapIsCleared) {
  LPOLESTR progId = nullptr;
  // The class table answers with the versioned ID, ending in ".1", while the lookup below goes in
  // with the name without a version. The text returned is allocated for the caller, who frees it
  // with CoTaskMemFree.
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestPlainTwin, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"vornCore.TestPlainTwin.1");
  CoTaskMemFree(progId);
  CLSID found{};
  EXPECT_EQ(CLSIDFromProgID(u"vornCore.TestPlainTwin", &found), S_OK);
  EXPECT_EQ(found, CLSID_TestPlainTwin);

  // Clear takes the classes out of the class table as well as emptying the map, so creating an
  // object afterwards fails as for a class that was never registered.
  testMap_.map.Clear();
  UnknownRef object;
  EXPECT_EQ(object.CreateInstance(CLSID_TestPlain, nullptr, CLSCTX_INPROC_SERVER), REGDB_E_CLASSNOTREG);
  EXPECT_TRUE(testMap_.map.Entries().empty());
}

// Leaves no object of the library alive that a test did not make: the thread's pending error object
// is dropped and the module's idle shared instances are released.
void SettleModule() {
  SetErrorInfo(0, nullptr);
  // The result is ignored because the call is made for its effect on idle shared instances; the
  // count below decides.
  DllCanUnloadNow();
  // A fatal assertion leaves just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop as well.
  ASSERT_EQ(ModuleObjectCount(), 0) << "another test left an object alive";
}

TEST_F(ObjectMapTest, CanUnloadReleasesTheIdleSharedInstanceOnly) {
  ASSERT_NO_FATAL_FAILURE(SettleModule());
  UnknownRef client;
  ASSERT_EQ(client.CreateInstance(CLSID_TestShared, nullptr, 7), S_OK);
  // With `client` holding the shared instance, the query must refuse and destroy nothing. After
  // the release below, the next query destroys the instance, and `destroyed` goes from 0 to 1.
  EXPECT_EQ(testMap_.map.CanUnload(), S_FALSE);
  EXPECT_EQ(Counts().destroyed, 0);
  client.Release();
  EXPECT_EQ(testMap_.map.CanUnload(), S_OK);
  EXPECT_EQ(Counts().destroyed, 1);

  InterfacePtr<IClassFactory> factory;
  ASSERT_EQ(testMap_.map.GetClassObject(CLSID_TestRow, IID_IClassFactory, reinterpret_cast<void**>(factory.Reset())), S_OK);
  // The lock is what blocks unloading, not the reference to the factory: after LockServer(FALSE)
  // the answer is S_OK although `factory` still holds its pointer.
  factory->LockServer(TRUE);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a server lock keeps the module";
  factory->LockServer(FALSE);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// The module's rows are the classes built so far, in the order of the complete table, with the
// factory kind and category their class calls for.
TEST(ModuleObjectMapTest, RowsFollowTheTableOrderWithTheirKindsAndCategories) {
  // Lists just the classes that differ from the default of a Plain factory without a category. A
  // name listed here that has no row in the module is not an error, because the loop goes through
  // the rows.
  const std::map<std::u16string, std::pair<FactoryKind, const CATID*>> special = {
      {u"Feature", {FactoryKind::RowObject, &CATID_GeoObjects}},
      {u"Object", {FactoryKind::RowObject, &CATID_GeoObjects}},
      {u"Row", {FactoryKind::RowObject, nullptr}},
      {u"SimpleJunctionFeature", {FactoryKind::Plain, &CATID_GeoObjects}},
      {u"SimpleEdgeFeature", {FactoryKind::Plain, &CATID_GeoObjects}},
      {u"ComplexJunctionFeature", {FactoryKind::Plain, &CATID_GeoObjects}},
      {u"ComplexEdgeFeature", {FactoryKind::Plain, &CATID_GeoObjects}},
      {u"ObjectClassDescription", {FactoryKind::Plain, &CATID_GeoObjectClassDescriptions}},
      {u"FeatureClassDescription", {FactoryKind::Plain, &CATID_GeoObjectClassDescriptions}},
      {u"SimpleJunctionClassDescription", {FactoryKind::Plain, &CATID_GeoObjectClassDescriptions}},
      {u"SimpleEdgeClassDescription", {FactoryKind::Plain, &CATID_GeoObjectClassDescriptions}},
      {u"ComplexEdgeClassDescription", {FactoryKind::Plain, &CATID_GeoObjectClassDescriptions}},
      {u"FGDCSynchronizer", {FactoryKind::Plain, &CATID_MetadataSynchronizers}},
      {u"VxtErrorManager", {FactoryKind::Singleton, nullptr}},
      {u"MetadataSynchronizer", {FactoryKind::Singleton, nullptr}},
      {u"MemoryRelationshipClassFactory", {FactoryKind::Singleton, nullptr}},
      {u"RelQueryTableFactory", {FactoryKind::Singleton, nullptr}},
      {u"QueryTableFactory", {FactoryKind::Singleton, nullptr}},
  };
  const auto order = ObjectMapOrder();
  size_t next = 0;
  for (const ObjectMapRow& row : ObjectMapRows()) {
    const std::u16string name = row.className;
    // The search starts one past the previous match, so the rows must be a subsequence of the
    // order. With an order A, B, C, the rows A, C pass (A at 0, then C at 2), but C, A fails
    // because the search for A starts at 3. A repeated row fails in the same way.
    const auto place = std::find(order.begin() + next, order.end(), name);
    ASSERT_NE(place, order.end()) << "row out of table order: " << std::string(name.begin(), name.end());
    next = size_t(place - order.begin()) + 1;
    const auto it = special.find(name);
    // The cast gives the fallback pair the same type as the map's values.
    const auto expected = it != special.end() ? it->second : std::make_pair(FactoryKind::Plain, (const CATID*)nullptr);
    EXPECT_EQ(row.kind, expected.first) << std::string(name.begin(), name.end());
    // Compares addresses, so a row must point at the very CATID object named in the table, not at
    // an equal copy.
    EXPECT_EQ(row.category, expected.second) << std::string(name.begin(), name.end());
  }
}

TEST(ModuleObjectMapTest, SharedInstancesSurviveDllCanUnloadNowWhileAClientHoldsThem) {
  for (const ObjectMapEntry& entry : ModuleObjectMap().Entries()) {
    if (!entry.Singleton) continue;
    // Settling again for each singleton keeps one class's leftovers from blurring the unload
    // answers for the next.
    ASSERT_NO_FATAL_FAILURE(SettleModule());
    UnknownRef client, again;
    ASSERT_EQ(CoCreateInstance(*entry.ClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(client.Reset())),
              S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    ASSERT_EQ(CoCreateInstance(*entry.ClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(again.Reset())),
              S_OK);
    // Two separate creations must lead to one object, and COM identity is judged by its IUnknown.
    EXPECT_TRUE(client.EqualIdentity(again)) << "the same shared instance";
    client.Release();
    again.Release();
    // With both clients gone, this one call must release the module's own hold on the instance and
    // report S_OK; the count of zero confirms that the object is gone.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    EXPECT_EQ(ModuleObjectCount(), 0);
  }
}

TEST(ModuleObjectMapTest, EveryRowIsReachableThroughTheClassTableAndDllGetClassObject) {
  for (const ObjectMapEntry& entry : ModuleObjectMap().Entries()) {
    // Declared inside the loop so that both factory references are dropped before the next entry.
    InterfacePtr<IClassFactory> fromTable, fromModule;
    EXPECT_EQ(CoGetClassObject(*entry.ClassId, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(fromTable.Reset())),
              S_OK);
    EXPECT_EQ(DllGetClassObject(*entry.ClassId, IID_IClassFactory, reinterpret_cast<void**>(fromModule.Reset())), S_OK);
    EXPECT_EQ(fromTable.Get(), fromModule.Get());
  }
  void* out = reinterpret_cast<void*>(1);
  // The test classes belong to the fixture's map, so the module's entry point must not know them,
  // and it must null the caller's pointer.
  EXPECT_EQ(DllGetClassObject(CLSID_TestPlain, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
