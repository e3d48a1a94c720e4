// The object-class base as a COM object: which interfaces a class answers by kind, feature type and
// dictionary flag, its identity, its reference counting alone and through an owning dataset, and
// its life from construction through reset to destruction. Over a table of the SQLite provider.
#include <gtest/gtest.h>

#include <vector>

#include "com/class_ids.h"
#include "com/object_base.h"
#include "interfaces/enumerators.h"
#include "interfaces/events.h"
#include "ole/connection_point.h"
#include "test_object_class.h"
#include "test_support/dataset_stubs.h"
#include "test_support/sqlite_fixture.h"

namespace classes_test {
namespace {

using sqlite_test::FieldSpec;
using sqlite_test::MakeFields;
using sqlite_test::Take;

// An owning dataset that counts the references the class hands it.
class CountingOwner final : public test_support::DatasetStubs<ComObject<IDataset>> {
 public:
  CountingOwner() : DatasetStubs(nullptr) {}
  LONG addRefs = 0;
  LONG releases = 0;
  ULONG AddRef() override {
    ++addRefs;
    return ComObjectOn::AddRef();
  }
  ULONG Release() override {
    ++releases;
    return ComObjectOn::Release();
  }
};

// A sink of the class's schema events that does nothing.
class SchemaSink final : public ComObject<IClassSchemaEvents> {
 public:
  SchemaSink() : ComObjectOn(nullptr) {}
  HRESULT OnFieldAdded(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT OnFieldDeleted(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT OnSchemaChanged() override { return ReturnNotImplemented(); }
};

// The interfaces of each condition of the class's list.
const std::vector<const IID*> kFeatureOnly = {
    &IID_ISpatialExtentSource,     &IID_IGeometryClass,       &IID_IFeatureFetch,          &IID_IClassMaintenance,
    &IID_IObjectIdSwitch,          &IID_IRelatedObjectHelperLink, &IID_IFeatureWriteCache, &IID_IFeatureSetOperations,
    &IID_ISpatialCacheLink,        &IID_ISpatialReferenceUpkeep, &IID_IClassExtentRefresh};
const std::vector<const IID*> kNetworkOnly = {&IID_INetworkFeatureClass, &IID_INetworkClassInfo};
const std::vector<const IID*> kSimpleFeatureOnly = {&IID_ITopologyMemberClass, &IID_ITopologyMemberSettings};
const std::vector<const IID*> kDictionaryOnly = {&IID_IClassSchemaChange, &IID_IClassSubtypes,
                                                 &IID_ISubtypeFieldDefaults, &IID_IClassValidation,
                                                 &IID_IClassRowValidation};
const std::vector<const IID*> kAlways = {
    &IID_IUnknown,           &IID_IDataset,              &IID_IEditSessionSink,      &IID_IClassCapabilityFlags,
    &IID_IClassOverrideInfo, &IID_IClassOverrideSetup,   &IID_IEditSessionState,     &IID_IRowTable,
    &IID_IObjectClassSchema, &IID_IClassBehaviourFlags,  &IID_IClassBehaviourFlagsEx, &IID_IClassRelationshipList,
    &IID_IModelName,         &IID_IClassWriteCache,      &IID_IObjectIdSupport,      &IID_IRowsById,
    &IID_IClassSetOperations, &IID_IClassRowIO,          &IID_IClassRowWriter,       &IID_IClassObjectCache,
    &IID_IClassRowNotify,    &IID_IClassEventFiring,     &IID_IClassSearchImpl,      &IID_ITopologyMemberForward,
    &IID_IOwnerDatasetLink,  &IID_IDeletableDataset,     &IID_ISupportErrorInfo,     &IID_IMetadataHolder,
    &IID_IDatasetCopyCheck,  &IID_ISchemaLockControl,    &IID_ISchemaLockImpl,       &IID_IDatasetNameQuery,
    &IID_IClassSnapshotSource, &IID_IClassAuxiliaryText, &IID_IExtraFieldInfo, &IID_IConnectionPointContainer};

class ObjectClassBaseTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}));
    ASSERT_TRUE(table_);
  }
  // A new class over the table, held by the test.
  InterfacePtr<IDataset> NewClass(bool featureClass, LONG featureType = 1, bool* destroyed = nullptr) {
    InterfacePtr<IDataset> held;
    held.Attach(TestObjectClass::Make(table_.Get(), workspace_.Get(), u"PARCELS", featureClass, featureType, destroyed));
    EXPECT_TRUE(held);
    return held;
  }
  static TestObjectClass& Of(const InterfacePtr<IDataset>& held) { return static_cast<TestObjectClass&>(*held.Get()); }
  // The reference count after one AddRef and Release pair: what AddRef answers, less one.
  static ULONG Count(IUnknown* object) {
    const ULONG count = object->AddRef();
    object->Release();
    return count - 1;
  }

  InterfacePtr<IRowTable> table_;
};

// Each case: the class's kind, feature type and dictionary flag, and which conditional groups it
// answers.
struct AnswerCase {
  const char* what;
  bool featureClass;
  LONG featureType;
  bool keepsRecords;
  bool feature, network, simpleFeature, dictionary;
};

TEST_F(ObjectClassBaseTest, AnswersItsInterfacesByKindFeatureTypeAndDictionaryFlag) {
  const AnswerCase cases[] = {
      {"table", false, 0, true, false, false, false, true},
      {"table of type 7 is no network class", false, 7, true, false, false, false, true},
      {"table without records", false, 0, false, false, false, false, false},
      {"simple feature class", true, 1, true, true, false, true, true},
      {"network edge class", true, 7, true, true, true, false, true},
      {"network class of type 10", true, 10, true, true, true, false, true},
      {"annotation-like class of type 11", true, 11, true, true, false, false, true},
      {"feature class of type 6", true, 6, true, true, false, false, true},
      {"simple feature class without records", true, 1, false, true, false, true, false},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    InterfacePtr<IDataset> held = NewClass(c.featureClass, c.featureType);
    Of(held).keepsRecords = c.keepsRecords;
    auto check = [&](const std::vector<const IID*>& group, bool answered) {
      for (const IID* iid : group) {
        IUnknown* out = reinterpret_cast<IUnknown*>(1);
        const HRESULT hr = held->QueryInterface(*iid, reinterpret_cast<void**>(&out));
        EXPECT_EQ(hr, answered ? S_OK : E_NOINTERFACE) << ole::GuidToUtf8(*iid);
        if (!answered) {
          EXPECT_EQ(out, nullptr);
        }
        if (out && answered) {
          // Every interface leads back to the one identity, the IDataset table.
          IUnknown* identity = nullptr;
          EXPECT_EQ(out->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
          EXPECT_EQ(identity, static_cast<IUnknown*>(held.Get()));
          identity->Release();
          out->Release();
        }
      }
    };
    check(kAlways, true);
    check(kFeatureOnly, c.feature);
    check(kNetworkOnly, c.network);
    check(kSimpleFeatureOnly, c.simpleFeature);
    check(kDictionaryOnly, c.dictionary);
    EXPECT_EQ(Count(held.Get()), 1u);  // every answer's reference went back
  }
}

TEST_F(ObjectClassBaseTest, SharedTablesAndTheAnswersThatFollowTheClassState) {
  InterfacePtr<IDataset> feature = NewClass(true, 7);
  auto objectClass = InterfacePtr<IObjectClassSchema>::ConstructQuery(feature);
  auto geometryClass = InterfacePtr<IGeometryClass>::ConstructQuery(feature);
  auto network = InterfacePtr<INetworkFeatureClass>::ConstructQuery(feature);
  ASSERT_TRUE(objectClass && geometryClass && network);
  // IObjectClassSchema and INetworkFeatureClass are IGeometryClass's table.
  EXPECT_EQ(static_cast<IObjectClassSchema*>(geometryClass.Get()), objectClass.Get());
  EXPECT_EQ(static_cast<IGeometryClass*>(network.Get()), geometryClass.Get());
  // IClassSchema, IClassSchemaChangeEx, IClassValidationEx, IEditSessionSinkCompat: the same IDs.
  EXPECT_EQ(uuidof<IClassSchema>(), IID_IRowTable);
  EXPECT_EQ(uuidof<IClassSchemaChangeEx>(), IID_IClassSchemaChange);
  EXPECT_EQ(uuidof<IClassValidationEx>(), IID_IClassValidation);
  EXPECT_EQ(uuidof<IEditSessionSinkCompat>(), IID_IEditSessionSink);

  // The conditions are read at every query: a new feature type or a class that stops being a
  // feature class changes the answers at once.
  Of(feature).SetFeatureType(1);
  EXPECT_FALSE(InterfacePtr<INetworkClassInfo>::ConstructQuery(feature));
  EXPECT_TRUE(InterfacePtr<ITopologyMemberClass>::ConstructQuery(feature));
  Of(feature).SetFeatureClass(false);
  EXPECT_FALSE(InterfacePtr<IGeometryClass>::ConstructQuery(feature));
  EXPECT_FALSE(InterfacePtr<ITopologyMemberClass>::ConstructQuery(feature));
  EXPECT_TRUE(InterfacePtr<IObjectClassSchema>::ConstructQuery(feature));

  // A feature class made with the default instance class is a simple feature class of Features.
  InterfacePtr<IDataset> simple = NewClass(true, 1);
  EXPECT_EQ(Of(simple).InstanceClsid(), CLSID_Feature);
  EXPECT_EQ(Of(NewClass(false)).InstanceClsid(), CLSID_Object);

  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(feature->QueryInterface(IID_IFieldList, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(feature->QueryInterface(IID_IDataset, nullptr), E_POINTER);
}

TEST_F(ObjectClassBaseTest, CountsItsOwnReferencesOrThoseOfItsOwner) {
  bool destroyed = false;
  InterfacePtr<IDataset> held = NewClass(true, 1, &destroyed);
  EXPECT_EQ(held->AddRef(), 2u);
  EXPECT_EQ(held->Release(), 1u);

  auto* owner = NewComObject<CountingOwner>();
  TestObjectClass& objectClass = Of(held);
  EXPECT_EQ(objectClass.SetOwnerDataset(owner), S_OK);  // no reference taken
  EXPECT_EQ(owner->addRefs, 0);
  // While the owner is set, the counting is the owner's: the class's own count stays where it was.
  EXPECT_EQ(held->AddRef(), 2u);  // the owner's count
  EXPECT_EQ(owner->addRefs, 1);
  EXPECT_EQ(held->Release(), 1u);
  EXPECT_EQ(owner->releases, 1);
  // A reference the class hands out while owned is the owner's too.
  auto link = InterfacePtr<IOwnerDatasetLink>::ConstructQuery(held);
  ASSERT_TRUE(link);
  EXPECT_EQ(owner->RefCount(), 2);
  IUnknown* answered = nullptr;
  EXPECT_EQ(link->OwnerDataset(&answered), S_OK);
  EXPECT_EQ(answered, static_cast<IDataset*>(owner));
  answered->Release();
  link.Release();
  EXPECT_EQ(owner->RefCount(), 1);
  EXPECT_FALSE(destroyed);

  // Once the owner goes, the class counts again from its own count (1, the test's).
  Of(held).SetOwnerDataset(nullptr);
  EXPECT_EQ(Count(held.Get()), 1u);
  owner->Release();
  held.Release();
  EXPECT_TRUE(destroyed);
}

TEST_F(ObjectClassBaseTest, ResetBringsTheClassBackToItsInitialState) {
  bool destroyed = false;
  InterfacePtr<IDataset> held = NewClass(true, 1, &destroyed);
  TestObjectClass& objectClass = Of(held);
  // The initial state: no extension, no ID, not cached, one object-cache level.
  EXPECT_EQ(objectClass.ExtensionClsid(), CLSID_Object);
  EXPECT_EQ(objectClass.ObjectClassIdField(), -1);
  EXPECT_EQ(objectClass.CacheLevelCount(), 1);

  // Change what reset brings back, and hold references reset releases.
  auto* owner = NewComObject<CountingOwner>();
  objectClass.SetOwnerDataset(owner);
  objectClass.SetObjectClassId(12);
  objectClass.SetEditSessionStatusField(0x80040354);
  objectClass.SetCachedMode(true);
  objectClass.SetInstanceClsid(CLSID_AttributedRelationship);
  EXPECT_TRUE(objectClass.AttributedRelationshipTable());
  auto fieldList = MakeFields({{u"A"}});
  objectClass.HoldFields(fieldList.Get());
  EXPECT_EQ(Count(fieldList.Get()), 2u);

  ASSERT_EQ(objectClass.ResetClassState(), S_OK);
  EXPECT_EQ(Count(fieldList.Get()), 1u);       // released
  EXPECT_EQ(objectClass.AddRef(), 2u);          // counted by the class again, from 1
  EXPECT_EQ(owner->addRefs, 0);
  objectClass.Release();
  owner->Release();
  EXPECT_EQ(objectClass.ObjectClassIdField(), -1);
  EXPECT_EQ(objectClass.InstanceClsid(), CLSID_Object);
  EXPECT_FALSE(objectClass.AttributedRelationshipTable());
  EXPECT_EQ(objectClass.CacheLevelCount(), 2);  // a further level pushed; both released at the end
  VARIANT_BOOL cached = VARIANT_TRUE;
  LONG status = -1;
  EXPECT_EQ(objectClass.EditSessionInfo(&cached, &status), S_OK);
  EXPECT_EQ(cached, VARIANT_FALSE);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Take([&] {
              BSTR name = nullptr;
              EXPECT_EQ(held->Name(&name), S_OK);
              return name;
            }()),
            u"PARCELS");  // the name is kept
  EXPECT_FALSE(destroyed);
}

TEST_F(ObjectClassBaseTest, KeepsItsFourConnectionPointsAndReleasesItsSinksWhenItGoes) {
  bool destroyed = false;
  InterfacePtr<IDataset> held = NewClass(false, 0, &destroyed);
  auto container = InterfacePtr<IConnectionPointContainer>::ConstructQuery(held);
  ASSERT_TRUE(container);
  InterfacePtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(points.Reset()), S_OK);
  std::vector<IID> outgoing;
  IConnectionPoint* point = nullptr;
  ULONG fetched = 0;
  while (points->Next(1, &point, &fetched) == S_OK) {
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    outgoing.push_back(iid);
    point->Release();
  }
  EXPECT_EQ(outgoing, (std::vector<IID>{IID_IObjectEventsSink, IID_IClassSchemaEvents, IID_IRowStoreEventsSink,
                                        IID_ITopologyEditListener}));
  points.Release();

  // A sink advised on a point is held by the class until the class goes.
  auto* sink = NewComObject<SchemaSink>();
  InterfacePtr<IConnectionPoint> schemaPoint;
  ASSERT_EQ(container->FindConnectionPoint(IID_IClassSchemaEvents, schemaPoint.Reset()), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(schemaPoint->Advise(static_cast<IClassSchemaEvents*>(sink), &cookie), S_OK);
  EXPECT_EQ(sink->RefCount(), 2);
  // The point's container is the class, whose identity is its IDataset table.
  InterfacePtr<IConnectionPointContainer> back;
  EXPECT_EQ(schemaPoint->GetConnectionPointContainer(back.Reset()), S_OK);
  EXPECT_EQ(InterfacePtr<IUnknown>::ConstructQuery(back).Get(), static_cast<IUnknown*>(held.Get()));
  back.Release();
  container.Release();
  held.Release();
  EXPECT_TRUE(destroyed);
  // A point a client still holds outlives the class, without a container; the sink is released.
  EXPECT_EQ(schemaPoint->GetConnectionPointContainer(back.Reset()), E_UNEXPECTED);
  schemaPoint.Release();
  EXPECT_EQ(sink->RefCount(), 1);
  sink->InnerUnknown()->Release();
}

TEST_F(ObjectClassBaseTest, AnswersItsOwnFlagsAndNames) {
  InterfacePtr<IDataset> table = NewClass(false);
  InterfacePtr<IDataset> feature = NewClass(true, 1);
  LONG type = 0;
  EXPECT_EQ(table->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeTable);
  EXPECT_EQ(feature->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeFeatureClass);
  EXPECT_EQ(table->Type(nullptr), E_POINTER);

  Of(table).SetBehaviour(true, true);
  auto flags = InterfacePtr<IClassBehaviourFlagsEx>::ConstructQuery(table);
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(flags->HasNoCustomBehaviour(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(flags->CanWriteOutsideEditSession(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  auto capability = InterfacePtr<IClassCapabilityFlags>::ConstructQuery(table);
  EXPECT_EQ(capability->SupportsEditing(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);

  // The status word is set only while it is 0.
  auto setup = InterfacePtr<IClassOverrideSetup>::ConstructQuery(table);
  EXPECT_EQ(setup->SetEditSessionStatus(0x80040205), S_OK);
  EXPECT_EQ(setup->SetEditSessionStatus(0x80040354), S_OK);
  LONG status = 0;
  EXPECT_EQ(Of(table).EditSessionInfo(&flag, &status), S_OK);
  EXPECT_EQ(status, static_cast<LONG>(0x80040205));

  LONG index = 0;
  auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(table);
  EXPECT_EQ(subtypes->SubtypeFieldIndex(&index), S_FALSE);
  EXPECT_EQ(index, -1);
  Of(table).SetAuxiliaryText(u"note");
  BSTR text = nullptr;
  EXPECT_EQ(Of(table).AuxiliaryText(&text), S_OK);
  EXPECT_EQ(Take(text), u"note");
  // The validation entries reach the library's validator, made on first need.
  auto validation = InterfacePtr<IClassValidation>::ConstructQuery(table);
  InterfacePtr<IEnumValidationRule> rules;
  EXPECT_EQ(validation->Rules(rules.Reset()), S_OK);
}

}  // namespace
}  // namespace classes_test
