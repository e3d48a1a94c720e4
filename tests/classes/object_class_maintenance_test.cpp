// Class maintenance over tables of the SQLite provider: the relationship-class lists by role and
// their release, the behaviour flags a relationship class brings, the related-object helper, the
// extent grown by stored features, the spatial reference adopted by the class and by its stored
// table, the change of row class and feature type in the dictionary (and its failures, which leave
// class and dictionary as they were), and the value cells of a new row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "dictionary/feature_class_records.h"
#include "dictionary/object_class_records.h"
#include "geometry/envelope.h"
#include "interfaces/class_extensions.h"
#include "interfaces/enumerators.h"
#include "interfaces/events.h"
#include "ole/task_memory.h"
#include "class_over_tables_fixture.h"
#include "test_support/relationship_class_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/duplicable.h"
#include "wendle/guid.h"
#include "wendle/hand_out.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/object_set.h"
#include "wendle/uid.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;

#define KES_UNFILLED(signature, ...) \
  HRESULT signature override { return ReturnNotImplemented(__VA_ARGS__); }

// A class whose state the test reads and sets, and whose stored table's spatial reference change
// runs a step the test gives.
class MaintenanceClass final : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;

  std::function<HRESULT(ISpatialReference*)> changeStored = [](ISpatialReference*) { return S_OK; };
  std::vector<InterfacePtr<ISpatialReference>> storedReferences;

  HRESULT ChangeStoredSpatialReference(ISpatialReference* reference) override {
    storedReferences.emplace_back(reference);
    return changeStored(reference);
  }

  bool CustomBehaviour() const { return hasCustomBehaviour; }
  bool NeedsEditSession() const { return editsNeedEditSession; }
  LONG FeatureTypeField() const { return featureType; }
  const WKSEnvelope& ExtentField() const { return extent; }
  ISpatialReference* SpatialReferenceField() const { return spatialReference.Get(); }
  IUnknown* ExtensionHelperField() const { return extensionHelper.Get(); }
  void SetOidFieldIndex(LONG index) { oidFieldIndex = index; }
  void SetSpatialReferenceField(ISpatialReference* reference) {
    spatialReference = InterfacePtr<ISpatialReference>(reference);
  }
  void SetExtension(REFCLSID classId, IUnknown* helper) {
    extensionClsid = classId;
    extensionHelper = InterfacePtr<IUnknown>(helper);
  }
};

// A relationship class with an ID, a composite flag and a notification setting; when `notified`,
// it hears that its end classes go away (written into a log shared by the doubles of a test).
class LoggingRelationship final
    : public test_support::RelationshipClassStubs<ComObject<IRelationshipClassAccess, IRelClassEndpointNotify>> {
 public:
  LoggingRelationship(LONG id, bool composite, LONG notification, std::vector<std::string>* log)
      : RelationshipClassStubs(nullptr), id_(id), composite_(composite), notification_(notification), log_(log) {}
  bool notified = true;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IRelClassEndpointNotify && !notified) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return RelationshipClassStubs::QueryInterface(iid, out);
  }
  HRESULT RelClassID(LONG* id) override { return HandOutValue(id_, id); }
  HRESULT IsComposite(VARIANT_BOOL* composite) override {
    return HandOutValue(composite_ ? VARIANT_TRUE : VARIANT_FALSE, composite);
  }
  HRESULT Notification(LONG* notification) override { return HandOutValue(notification_, notification); }
  HRESULT ForgetOriginClass() override { return Note("origin"); }
  HRESULT ForgetDestinationClass() override { return Note("destination"); }
  KES_UNFILLED(MoveToFeatureDataset(BSTR n, LONG i), n, i)
  KES_UNFILLED(RowKeys(IRowValues* r, BSTR* o, BSTR* d), r, o, d)
  KES_UNFILLED(OriginObjectOf(IRelationshipPair* r, BSTR k, IObjectRow** o), r, k, o)
  KES_UNFILLED(DestinationObjectOf(IRelationshipPair* r, BSTR k, IObjectRow** o), r, k, o)
  KES_UNFILLED(RelationshipRowsForObject(IObjectRow* o, IRowCursor** r), o, r)
  KES_UNFILLED(RelationshipRowsForObjectSet(IObjectSet* o, IRowCursor** r), o, r)
  KES_UNFILLED(SetOriginClassName(BSTR n), n)
  KES_UNFILLED(SetDestinationClassName(BSTR n), n)

 private:
  HRESULT Note(const char* end) {
    log_->push_back(std::to_string(id_) + " " + end);
    return S_OK;
  }
  LONG id_;
  bool composite_;
  LONG notification_;
  std::vector<std::string>* log_;
};

// An extension's helper that records its shutdown.
class HelperDouble final : public ComObject<IHelperClassSetup> {
 public:
  HelperDouble() : ComObjectOn(nullptr) {}
  int shutdowns = 0;
  HRESULT Shutdown() override {
    ++shutdowns;
    return S_OK;
  }
  KES_UNFILLED(Initialize(IRowTable* c, IExtensionComponent* e, IPropertyCollection* p), c, e, p)
  KES_UNFILLED(Extension(IExtensionComponent** e), e)
};

// A schema-events sink counting schema changes and answering `answer`.
class AnsweringSchemaSink final : public ComObject<IClassSchemaEvents> {
 public:
  explicit AnsweringSchemaSink(HRESULT answer) : ComObjectOn(nullptr), answer_(answer) {}
  int changes = 0;
  HRESULT OnSchemaChanged() override {
    ++changes;
    return answer_;
  }
  KES_UNFILLED(OnFieldAdded(BSTR n), n)
  KES_UNFILLED(OnFieldDeleted(BSTR n), n)

 private:
  HRESULT answer_;
};

// A new row: what it was bound to, and the cells it then owns (freed when it goes). BindRow answers
// `bindAnswer`, taking nothing when it fails.
class RowSetupDouble final : public ComObject<IRowSetup> {
 public:
  RowSetupDouble() : ComObjectOn(nullptr) {}
  ~RowSetupDouble() override {
    for (LONG i = 0; i < cellCount; ++i) VariantClear(&cells[i].value);
    CoTaskMemFree(cells);
  }
  HRESULT bindAnswer = S_OK;
  InterfacePtr<IRowTable> table;
  LONG oidFieldIndex = -2;
  InterfacePtr<IFieldList> fields;
  ValueCell* cells = nullptr;
  LONG cellCount = 0;
  uint32_t bytes = 0;

  HRESULT BindRow(IRowTable* boundTable, LONG oidIndex, IMemoryBlobStream* cellSource, IFieldList* list) override {
    if (FAILED(bindAnswer)) return bindAnswer;
    table = InterfacePtr<IRowTable>(boundTable);
    oidFieldIndex = oidIndex;
    fields = InterfacePtr<IFieldList>(list);
    void* block = nullptr;
    EXPECT_EQ(cellSource->GetBuffer(&block, &bytes), S_OK);
    cells = static_cast<ValueCell*>(block);
    cellCount = LONG(bytes / sizeof(ValueCell));
    return S_OK;
  }
  KES_UNFILLED(ReleaseCellValues(), )
  KES_UNFILLED(GetBoundFields(IFieldList** f), f)
  KES_UNFILLED(AttachCells(IMemoryBlobStream* b), b)
  KES_UNFILLED(IsDeleted(VARIANT_BOOL* d), d)
  KES_UNFILLED(SetNewRow(VARIANT_BOOL n), n)
};
#undef KES_UNFILLED

class ObjectClassMaintenanceTest : public ClassOverTablesTest<MaintenanceClass> {
 protected:
  LoggingRelationship* NewRelationship(LONG id, bool composite = false, LONG notification = 1) {
    auto* made = NewComObject<LoggingRelationship>(id, composite, notification, &log_);
    relationships_.emplace_back().Attach(made);
    return made;
  }
  static std::vector<LONG> IdsOf(IObjectClassSchema* schema, LONG role) {
    InterfacePtr<IRelationshipClassEnumerator> enumerator;
    EXPECT_EQ(schema->RelationshipClasses(role, enumerator.Reset()), S_OK);
    std::vector<LONG> ids;
    InterfacePtr<IRelationshipClassAccess> next;
    while (enumerator && enumerator->Next(next.Reset()) == S_OK) {
      LONG id = 0;
      next->RelClassID(&id);
      ids.push_back(id);
    }
    return ids;
  }
  static InterfacePtr<ISpatialReference> NewReference(const char16_t* definition, double falseX, double units) {
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(reference->SetDefinition(BString(definition)), S_OK);
    EXPECT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(falseX, falseX, units), S_OK);
    return reference;
  }
  std::vector<std::string> Rows(const std::string& sql) { return sqlite_test::PlainConnection(path_).Rows(sql); }

  std::vector<InterfacePtr<IRelationshipClassAccess>> relationships_;
  std::vector<std::string> log_;
};

// The lists by role: origin, destination, both (origin ones first), with one class in both lists.
TEST_F(ObjectClassMaintenanceTest, RelationshipClassListsByRole) {
  MaintenanceClass* table = NewClass(false);
  auto list = Face<IClassRelationshipList>(table);
  LoggingRelationship* a = NewRelationship(1);
  LoggingRelationship* b = NewRelationship(2);
  EXPECT_EQ(list->Add(1, a), E_INVALIDARG);
  EXPECT_EQ(list->Add(2, nullptr), E_POINTER);
  EXPECT_EQ(list->Add(2, a), S_OK);
  EXPECT_EQ(list->Add(3, b), S_OK);
  EXPECT_EQ(list->Add(3, a), S_OK);  // related to itself: in both lists
  EXPECT_EQ(list->Add(4, b), S_OK);  // no list of that role

  const std::vector<std::pair<LONG, LONG>> counts = {{1, 3}, {2, 1}, {3, 2}, {4, 77}};
  for (const auto& [role, expected] : counts) {
    LONG count = 77;
    EXPECT_EQ(list->Count(role, &count), S_OK);
    EXPECT_EQ(count, expected) << "role " << role;
  }
  EXPECT_EQ(list->Count(1, nullptr), E_POINTER);

  struct Item {
    LONG role, index;
    HRESULT answer;
    LoggingRelationship* expected;
  } items[] = {{1, 0, S_OK, a},  {1, 1, S_OK, b},    {1, 2, S_OK, a},    {1, 3, E_FAIL, nullptr},
               {1, -1, E_FAIL, nullptr}, {2, 0, S_OK, a}, {2, 1, E_FAIL, nullptr}, {3, 1, S_OK, a},
               {3, 2, E_FAIL, nullptr}, {4, 0, S_OK, nullptr}};
  for (const Item& item : items) {
    InterfacePtr<IRelationshipClassAccess> found;
    EXPECT_EQ(list->Item(item.role, item.index, found.Reset()), item.answer) << item.role << "," << item.index;
    EXPECT_EQ(found.Get(), static_cast<IRelationshipClassAccess*>(item.expected)) << item.role << "," << item.index;
  }
  EXPECT_EQ(list->Item(1, 0, nullptr), E_POINTER);

  auto schema = Face<IObjectClassSchema>(table);
  EXPECT_EQ(IdsOf(schema.Get(), 1), (std::vector<LONG>{1, 2, 1}));
  EXPECT_EQ(IdsOf(schema.Get(), 2), (std::vector<LONG>{1}));
  EXPECT_EQ(IdsOf(schema.Get(), 3), (std::vector<LONG>{2, 1}));
}

// A relationship class added in a role sets both behaviour flags when it makes edits of the class
// reach other objects; other settings leave them as they were.
TEST_F(ObjectClassMaintenanceTest, AddedRelationshipClassesSetTheBehaviourFlags) {
  struct Case {
    LONG role;
    bool composite;
    LONG notification;
    bool sets;
  } cases[] = {{2, true, 1, true},  {2, false, 2, true},  {2, false, 4, true},  {2, false, 3, false},
               {2, false, 1, false}, {3, false, 3, true},  {3, false, 4, true},  {3, false, 2, false},
               {3, true, 1, false},  {4, true, 4, false}};
  for (const Case& c : cases) {
    MaintenanceClass* table = NewClass(false);
    EXPECT_EQ(Face<IClassRelationshipList>(table)->Add(c.role, NewRelationship(1, c.composite, c.notification)), S_OK);
    EXPECT_EQ(table->CustomBehaviour(), c.sets) << c.role << "," << c.composite << "," << c.notification;
    EXPECT_EQ(table->NeedsEditSession(), c.sets) << c.role << "," << c.composite << "," << c.notification;
  }
  MaintenanceClass* flagged = NewClass(false);
  flagged->SetBehaviour(true, true);  // flags already set stay set
  EXPECT_EQ(Face<IClassRelationshipList>(flagged)->Add(2, NewRelationship(1)), S_OK);
  EXPECT_TRUE(flagged->CustomBehaviour() && flagged->NeedsEditSession());
}

// Released relationship classes hear that their end class goes away (origin ones first, each in
// order), are let go and leave both lists empty; a second release finds nothing; the class's own
// end does the same.
TEST_F(ObjectClassMaintenanceTest, ReleasedRelationshipClassesHearTheirEndClassGoAway) {
  MaintenanceClass* table = NewClass(false);
  auto list = Face<IClassRelationshipList>(table);
  LoggingRelationship* silent = NewRelationship(4);
  silent->notified = false;
  for (auto [role, relationship] : {std::pair{2, NewRelationship(1)}, {3, NewRelationship(2)}, {2, NewRelationship(3)},
                                    {3, silent}})
    ASSERT_EQ(list->Add(role, relationship), S_OK);
  table->ReleaseRelationshipClasses();
  EXPECT_EQ(log_, (std::vector<std::string>{"1 origin", "3 origin", "2 destination"}));
  for (const auto& relationship : relationships_) {
    relationship->AddRef();  // only the test holds them again
    EXPECT_EQ(relationship->Release(), 1u);
  }
  LONG count = -1;
  EXPECT_EQ(list->Count(1, &count), S_OK);
  EXPECT_EQ(count, 0);
  log_.clear();
  table->ReleaseRelationshipClasses();
  EXPECT_TRUE(log_.empty());

  ASSERT_EQ(list->Add(3, NewRelationship(5)), S_OK);  // the lists grow again
  list = nullptr;
  held_.clear();  // the class goes
  EXPECT_EQ(log_, (std::vector<std::string>{"5 destination"}));
}

// The related-object helper of a feature class: held, handed out, replaced and cleared.
TEST_F(ObjectClassMaintenanceTest, RelatedObjectHelperIsHeldUntilCleared) {
  MaintenanceClass* feature = NewClass(true);
  auto link = Face<IRelatedObjectHelperLink>(feature);
  InterfacePtr<IUnknown> helper;
  EXPECT_EQ(link->RelatedObjectHelper(helper.Reset()), E_FAIL);
  EXPECT_FALSE(helper);
  auto first = Create<IUnknown>(CLSID_ObjectSet), second = Create<IUnknown>(CLSID_ObjectSet);
  EXPECT_EQ(link->SetRelatedObjectHelper(first.Get()), S_OK);
  EXPECT_EQ(link->SetRelatedObjectHelper(second.Get()), S_OK);
  EXPECT_EQ(link->RelatedObjectHelper(helper.Reset()), S_OK);
  EXPECT_EQ(helper.Get(), second.Get());
  EXPECT_EQ(link->SetRelatedObjectHelper(nullptr), S_OK);
  EXPECT_EQ(link->RelatedObjectHelper(helper.Reset()), E_FAIL);
  EXPECT_EQ(link->RelatedObjectHelper(nullptr), E_POINTER);
  first->AddRef();
  EXPECT_EQ(first->Release(), 1u);  // the class let both go
  second->AddRef();
  EXPECT_EQ(second->Release(), 1u);
  EXPECT_FALSE(InterfacePtr<IRelatedObjectHelperLink>::ConstructQuery(static_cast<IDataset*>(NewClass(false))));
}

// Stored features grow the extent by their shapes' envelopes; null and empty shapes change nothing.
TEST_F(ObjectClassMaintenanceTest, StoredFeaturesGrowTheExtent) {
  MaintenanceClass* feature = NewClass(true);
  auto maintenance = Face<IClassMaintenance>(feature);
  auto empty = Create<IImportedGeometry>(CLSID_PolygonGeometry);
  EXPECT_EQ(maintenance->UnionExtentWithShape(nullptr), S_OK);
  EXPECT_EQ(maintenance->UnionExtentWithShape(empty.Get()), S_OK);
  EXPECT_TRUE(feature->ExtentField().IsEmpty());

  sqlite_test::Insert(poles_.Get(), {Variant(), Variant(sqlite_test::Point(1, 2).Get())});
  sqlite_test::Insert(poles_.Get(), {Variant(), Variant(sqlite_test::Box(4, -3, 6, 5).Get())});
  sqlite_test::Insert(poles_.Get(), {Variant()});  // no shape
  EXPECT_EQ(feature->GrowExtentByCursor(StoredRows(poles_.Get()).Get()), S_OK);
  const WKSEnvelope& grown = feature->ExtentField();
  EXPECT_EQ(std::vector<double>({grown.XMin, grown.YMin, grown.XMax, grown.YMax}),
            (std::vector<double>{1, -3, 6, 5}));
  EXPECT_EQ(maintenance->UnionExtentWithShape(empty.Get()), S_OK);
  EXPECT_EQ(feature->ExtentField().XMax, 6);
}

// A spatial reference assigned to the class also goes into its first geometry field's definition,
// not into a later one's.
TEST_F(ObjectClassMaintenanceTest, AssignedSpatialReferenceReachesTheFirstGeometryField) {
  MaintenanceClass* feature = NewClass(true);
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}, {u"LABEL", kFieldTypeGeometry}});
  feature->HoldFields(fields.Get());
  auto reference = NewReference(u"EPSG:4326", 0, 1000);
  EXPECT_EQ(Face<IClassMaintenance>(feature)->AssignSpatialReference(reference.Get()), S_OK);
  EXPECT_EQ(feature->SpatialReferenceField(), reference.Get());
  auto referenceOf = [&](LONG index) {
    InterfacePtr<IFieldDefinition> field;
    InterfacePtr<IGeometryDefinition> definition;
    InterfacePtr<ISpatialReference> held;
    EXPECT_EQ(fields->FieldAt(index, field.Reset()), S_OK);
    EXPECT_EQ(field->GeometryDefinition(definition.Reset()), S_OK);
    definition->SpatialReference(held.Reset());
    return held;
  };
  EXPECT_EQ(referenceOf(1).Get(), reference.Get());
  EXPECT_FALSE(referenceOf(2));
  EXPECT_EQ(Face<IClassMaintenance>(feature)->AssignSpatialReference(nullptr), S_OK);
  EXPECT_FALSE(feature->SpatialReferenceField());
  EXPECT_FALSE(referenceOf(1));
}

// A new spatial reference reaches the stored table as a copy holding the class's precision grid,
// in a schema transaction, and then the class; an equal one does nothing; a refusal of the stored
// table rolls its writes back and leaves the class as it was.
TEST_F(ObjectClassMaintenanceTest, AlteredSpatialReferenceKeepsTheStoredPrecision) {
  MaintenanceClass* feature = NewClass(true);
  auto upkeep = Face<ISpatialReferenceUpkeep>(feature);
  auto current = NewReference(u"", 0, 1000);
  feature->SetSpatialReferenceField(current.Get());
  EXPECT_EQ(upkeep->AlterSpatialReference(NewReference(u"", 0, 1000).Get()), S_OK);  // equal: nothing done
  EXPECT_TRUE(feature->storedReferences.empty());
  EXPECT_EQ(feature->SpatialReferenceField(), current.Get());
  EXPECT_EQ(upkeep->AlterSpatialReference(nullptr), E_POINTER);

  // The stored table's change writes a row before it answers: kept on success, rolled back on failure.
  HRESULT storedAnswer = E_ACCESSDENIED;
  feature->changeStored = [&](ISpatialReference*) {
    sqlite_test::Insert(parcels_.Get(), {Variant(), Variant(u"written")});
    return storedAnswer;
  };
  auto geographic = NewReference(u"EPSG:4326", -400, 1e7);
  EXPECT_EQ(upkeep->AlterSpatialReference(geographic.Get()), E_ACCESSDENIED);
  EXPECT_EQ(feature->SpatialReferenceField(), current.Get());
  LONG rows = -1;
  EXPECT_EQ(parcels_->RowCount(nullptr, &rows), S_OK);
  EXPECT_EQ(rows, 0);

  storedAnswer = S_OK;
  EXPECT_EQ(upkeep->AlterSpatialReference(geographic.Get()), S_OK);
  EXPECT_EQ(parcels_->RowCount(nullptr, &rows), S_OK);
  EXPECT_EQ(rows, 1);
  VARIANT_BOOL open = VARIANT_TRUE;
  EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_FALSE);
  ASSERT_EQ(feature->storedReferences.size(), 2u);
  ISpatialReference* adopted = feature->SpatialReferenceField();
  EXPECT_EQ(adopted, feature->storedReferences.back().Get());
  EXPECT_NE(adopted, geographic.Get());  // a copy
  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_EQ(adopted->IsSameSystem(geographic.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  double falseX = 0, falseY = 0, units = 0;
  EXPECT_EQ(As<ISpatialReferencePrecision>(adopted)->XYOriginAndUnits(&falseX, &falseY, &units), S_OK);
  EXPECT_EQ(std::vector<double>({falseX, falseY, units}), (std::vector<double>{0, 0, 1000}));

  // A class without a spatial reference takes a plain copy.
  MaintenanceClass* bare = NewClass(true);
  EXPECT_EQ(Face<ISpatialReferenceUpkeep>(bare)->AlterSpatialReference(geographic.Get()), S_OK);
  ASSERT_TRUE(bare->SpatialReferenceField());
  EXPECT_EQ(As<ISpatialReferencePrecision>(bare->SpatialReferenceField())->XYOriginAndUnits(&falseX, &falseY, &units),
            S_OK);
  EXPECT_EQ(std::vector<double>({falseX, units}), (std::vector<double>{-400, 1e7}));
}

// The change of row class and feature type, on the class's records in the file.
class ClassTypeChangeTest : public ObjectClassMaintenanceTest {
 protected:
  void SetUp() override {
    ObjectClassMaintenanceTest::SetUp();
    auto extensionProperties = Create<IUnknown>(CLSID_PropertySet);
    ASSERT_EQ(InsertObjectClassRecord(workspace_.Get(), BString(u"POLES"), Uid(CLSID_SimpleJunctionFeature).Get(),
                                      Uid(CLSID_UID).Get(), extensionProperties.Get(), -1, &classId_),
              S_OK);
    ASSERT_EQ(InsertFeatureClassRecord(workspace_.Get(), classId_, 7, kGeometryPoint, BString(u"SHAPE"), 3, 4), S_OK);
    feature_ = NewClass(true, 7);
    feature_->SetObjectClassId(classId_);
    feature_->SetInstanceClsid(CLSID_SimpleJunctionFeature);
    helper_.Attach(NewComObject<HelperDouble>());
    feature_->SetExtension(CLSID_UID, static_cast<IHelperClassSetup*>(helper_.Get()));
    auto container = Face<IConnectionPointContainer>(feature_);
    InterfacePtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_IClassSchemaEvents, point.Reset()), S_OK);
    for (HRESULT answer : {E_FAIL, S_OK}) {
      sinks_.emplace_back().Attach(NewComObject<AnsweringSchemaSink>(answer));
      DWORD cookie = 0;
      ASSERT_EQ(point->Advise(static_cast<IClassSchemaEvents*>(sinks_.back().Get()), &cookie), S_OK);
    }
  }
  static InterfacePtr<IUID> Uid(REFCLSID classId) {
    auto uid = Create<IUID>(CLSID_UID);
    EXPECT_EQ(uid->SetGuid(classId, 0), S_OK);
    return uid;
  }
  // The class's records: CLSID|EXTCLSID|EXTPROPS present and FeatureType|GeomNetworkID|GraphID.
  std::vector<std::string> Records() {
    auto records = Rows("SELECT CLSID, EXTCLSID, EXTPROPS IS NOT NULL FROM GDB_ObjectClasses WHERE ID = " +
                        std::to_string(classId_));
    for (const std::string& row :
         Rows("SELECT FeatureType, GeomNetworkID, GraphID FROM GDB_FeatureClasses WHERE ObjectClassID = " +
              std::to_string(classId_)))
      records.push_back(row);
    return records;
  }
  static std::string Text(REFCLSID classId) { return Utf16ToUtf8(Guid(classId).Text()); }
  std::vector<int> SchemaChanges() const { return {sinks_[0]->changes, sinks_[1]->changes}; }

  LONG classId_ = -1;
  MaintenanceClass* feature_ = nullptr;
  InterfacePtr<HelperDouble> helper_;
  std::vector<InterfacePtr<AnsweringSchemaSink>> sinks_;
};

// A network class made simple: its records take the new class ID without an extension, type 1 and no
// network or topology; the class follows, shuts its extension down and tells every sink.
TEST_F(ClassTypeChangeTest, ChangedClassTypeReachesRecordsThenTheClass) {
  auto maintenance = Face<IClassMaintenance>(feature_);
  EXPECT_EQ(maintenance->ChangeClsidAndFeatureType(Uid(CLSID_Feature).Get(), 1), S_OK);
  EXPECT_EQ(Records(), (std::vector<std::string>{Text(CLSID_Feature) + "|NULL|1", "1|NULL|NULL"}));
  EXPECT_EQ(feature_->InstanceClsid(), CLSID_Feature);
  EXPECT_EQ(feature_->ExtensionClsid(), CLSID_Object);
  EXPECT_FALSE(feature_->ExtensionHelperField());
  EXPECT_EQ(helper_->shutdowns, 1);
  EXPECT_EQ(feature_->FeatureTypeField(), 1);
  EXPECT_EQ(SchemaChanges(), (std::vector<int>{1, 1}));  // the first sink's failure stops nobody
  EXPECT_FALSE(InterfacePtr<INetworkClassInfo>::ConstructQuery(maintenance.Get()));
  EXPECT_TRUE(InterfacePtr<ITopologyMemberSettings>::ConstructQuery(maintenance.Get()));

  // Another type keeps the network columns.
  ASSERT_EQ(Rows("UPDATE GDB_FeatureClasses SET GeomNetworkID = 3"), std::vector<std::string>{});
  EXPECT_EQ(maintenance->ChangeClsidAndFeatureType(Uid(CLSID_SimpleEdgeFeature).Get(), 8), S_OK);
  EXPECT_EQ(Records(), (std::vector<std::string>{Text(CLSID_SimpleEdgeFeature) + "|NULL|1", "8|3|NULL"}));
  EXPECT_EQ(feature_->FeatureTypeField(), 8);
  EXPECT_EQ(SchemaChanges(), (std::vector<int>{2, 2}));
}

// Either statement refused, or no workspace: the file and the class stay as they were.
TEST_F(ClassTypeChangeTest, RefusedChangeLeavesClassAndRecordsUnchanged) {
  const std::vector<std::string> before = {Text(CLSID_SimpleJunctionFeature) + "|" + Text(CLSID_UID) + "|1", "7|3|4"};
  ASSERT_EQ(Records(), before);
  auto maintenance = Face<IClassMaintenance>(feature_);
  for (const char* table : {"GDB_ObjectClasses", "GDB_FeatureClasses"}) {
    const std::string trigger = std::string("refuse_") + table;
    ASSERT_EQ(Rows("CREATE TRIGGER " + trigger + " BEFORE UPDATE ON " + table + " BEGIN SELECT RAISE(ABORT, 'no'); END"),
              std::vector<std::string>{});
    EXPECT_TRUE(FAILED(maintenance->ChangeClsidAndFeatureType(Uid(CLSID_Feature).Get(), 1))) << table;
    SetErrorInfo(0, nullptr);
    ASSERT_EQ(Rows("DROP TRIGGER " + trigger), std::vector<std::string>{});
    EXPECT_EQ(Records(), before) << table;
    VARIANT_BOOL open = VARIANT_TRUE;
    EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open), S_OK);
    EXPECT_EQ(open, VARIANT_FALSE) << table;
  }
  feature_->workspaceFailure = E_ACCESSDENIED;
  EXPECT_EQ(maintenance->ChangeClsidAndFeatureType(Uid(CLSID_Feature).Get(), 1), E_ACCESSDENIED);
  EXPECT_EQ(maintenance->ChangeClsidAndFeatureType(nullptr, 1), E_POINTER);
  EXPECT_EQ(feature_->InstanceClsid(), CLSID_SimpleJunctionFeature);
  EXPECT_EQ(feature_->ExtensionClsid(), CLSID_UID);
  EXPECT_EQ(helper_->shutdowns, 0);
  EXPECT_EQ(feature_->FeatureTypeField(), 7);
  EXPECT_EQ(SchemaChanges(), (std::vector<int>{0, 0}));
}

// A new row's cells: VT_NULL where the field may be NULL, else the empty value of its type; the
// row owns them once bound, and they are freed when the binding fails.
TEST_F(ObjectClassMaintenanceTest, NewRowValueCellsHoldTheEmptyValues) {
  MaintenanceClass* table = NewClass(false);
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                            {u"SMALL", kFieldTypeSmallInteger, 0, false},
                            {u"WHOLE", kFieldTypeInteger, 0, false},
                            {u"SINGLE", kFieldTypeSingle, 0, false},
                            {u"REAL", kFieldTypeDouble, 0, false},
                            {u"LABEL", kFieldTypeString, 10, false},
                            {u"WHEN", kFieldTypeDate, 0, false},
                            {u"SHAPE", kFieldTypeGeometry, 0, false},
                            {u"NOTE", kFieldTypeString, 10, true},
                            {u"COUNT", kFieldTypeInteger, 0, true}});
  table->HoldFields(fields.Get());
  table->SetOidFieldIndex(0);
  InterfacePtr<RowSetupDouble> row;
  row.Attach(NewComObject<RowSetupDouble>());
  ASSERT_EQ(table->InitRowValueCells(static_cast<IRowSetup*>(row.Get())), S_OK);
  EXPECT_EQ(row->table.Get(), Face<IRowTable>(table).Get());
  EXPECT_EQ(row->oidFieldIndex, 0);
  EXPECT_EQ(row->fields.Get(), fields.Get());
  EXPECT_EQ(row->bytes, 10 * sizeof(ValueCell));
  ASSERT_EQ(row->cellCount, 10);
  const std::vector<VARTYPE> types = {VT_I4, VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_DATE, VT_NULL, VT_NULL, VT_NULL};
  for (LONG i = 0; i < 10; ++i) {
    const ValueCell& cell = row->cells[i];
    EXPECT_EQ(cell.value.vt, types[i]) << i;
    EXPECT_EQ(cell.aux, i == 5 ? 1 : 0) << i;
    EXPECT_EQ(cell.changeMark, 0) << i;
  }
  EXPECT_EQ(row->cells[0].value.lVal, -1);
  EXPECT_EQ(row->cells[1].value.iVal, 0);
  EXPECT_EQ(row->cells[4].value.dblVal, 0.0);
  EXPECT_EQ(std::u16string(row->cells[5].value.bstrVal), u" ");

  InterfacePtr<RowSetupDouble> refusing;
  refusing.Attach(NewComObject<RowSetupDouble>());
  refusing->bindAnswer = E_ACCESSDENIED;
  EXPECT_EQ(table->InitRowValueCells(static_cast<IRowSetup*>(refusing.Get())), E_ACCESSDENIED);
  EXPECT_EQ(table->InitRowValueCells(Create<IUnknown>(CLSID_ObjectSet).Get()), E_NOINTERFACE);
  EXPECT_EQ(table->InitRowValueCells(nullptr), E_POINTER);
  table->HoldFields(nullptr);
  EXPECT_EQ(table->InitRowValueCells(static_cast<IRowSetup*>(refusing.Get())), E_FAIL);
}

}  // namespace
}  // namespace classes_test
