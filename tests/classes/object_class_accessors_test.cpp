// The read side of a class's schema over tables of the SQLite provider: the schema slots, the class
// methods, the extent and spatial reference, the field indexes, the relationship classes by role,
// the owning dataset, the network-class information (against network and logical-network doubles),
// the extent grown by stored features and the network attributes handed to the logical network.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/network.h"
#include "logicalnet/logical_network.h"
#include "class_over_tables_fixture.h"
#include "test_support/dataset_stubs.h"
#include "test_support/geometric_network_stubs.h"
#include "test_support/relationship_class_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/hand_out.h"
#include "wendle/object_set.h"
#include "wendle/uid.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::FieldSpec;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Take;

// A signature's own commas sit inside its parentheses, so the preprocessor takes the signature as
// one argument; what follows are the parameter names passed on to ReturnNotImplemented. A slot
// without parameters is written with a trailing comma, which leaves that second part empty. The
// macro adds `override`, so it fits only slots that a base declares.
#define KES_UNFILLED(signature, ...) \
  HRESULT signature override { return ReturnNotImplemented(__VA_ARGS__); }

// A class that lets the test set the base's fields, lists relationship classes by role and records
// the shapes that would grow its extent.
class AccessorClass final : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;

  // Filled directly by the tests and read through Of(), which maps role 2 to `origin` and role 3
  // to `destination`.
  std::vector<InterfacePtr<IRelationshipClassAccess>> origin, destination;
  // Shapes in the order in which UnionExtentWithShape received them.
  std::vector<InterfacePtr<IImportedGeometry>> grownBy;

  // Like the other setters here, this writes the base's fields directly and checks nothing, so
  // index and name must be given as a matching pair. A class without an OID field is made with -1
  // and an empty name.
  void SetOid(LONG index, const char16_t* fieldName) {
    oidFieldIndex = index;
    oidFieldName = fieldName;
  }
  void SetAlias(const char16_t* alias) { aliasName = alias; }
  void SetShapeField(LONG index, const char16_t* fieldName) {
    shapeFieldIndex = index;
    shapeFieldName = fieldName;
  }
  // The index and the field object are separate answers of the class (AreaFieldIndex and
  // AreaField), so both are set together to keep them in step.
  void SetAreaField(LONG index, IFieldDefinition* field) {
    areaFieldIndex = index;
    areaField = InterfacePtr<IFieldDefinition>(field);
  }
  // Writes only slots 0 and 1 of the ranges. The later slots keep their NaN, which is why MMin
  // still reads as NaN after this call in the extent test.
  void SetExtent(const WKSEnvelope& envelope, double zMin, double zMax) {
    extent = envelope;
    extentRanges[0] = zMin;
    extentRanges[1] = zMax;
  }
  void SetSpatialReferenceField(ISpatialReference* reference) {
    spatialReference = InterfacePtr<ISpatialReference>(reference);
  }
  void SetLengthFieldIndex(LONG index) { lengthFieldIndex = index; }
  // The index is not checked, so it must lie inside the base's range array.
  double ExtentRange(int i) const { return extentRanges[i]; }

  // Any role other than 2 or 3 counts 0, role 1 included. A caller that wants both sides has to
  // ask for 2 and for 3 in turn.
  HRESULT Count(LONG role, LONG* count) override {
    if (!count) return E_POINTER;
    *count = LONG(Of(role).size());
    return S_OK;
  }
  // The out-pointer is cleared first, so an index out of range leaves null behind together with
  // E_FAIL. On success the caller receives its own reference and must release it.
  HRESULT Item(LONG role, LONG index, IRelationshipClassAccess** relationshipClass) override {
    *relationshipClass = nullptr;
    const auto& list = Of(role);
    // With two entries the valid indexes are 0 and 1; -1 and 2 both end here.
    if (index < 0 || index >= LONG(list.size())) return E_FAIL;
    *relationshipClass = list[index].Get();
    (*relationshipClass)->AddRef();
    return S_OK;
  }
  // Replaces the base's union, so the extent itself is not changed. A test therefore sees which
  // shapes were offered, and in what order, instead of one merged box.
  HRESULT UnionExtentWithShape(IImportedGeometry* shape) override {
    grownBy.emplace_back(shape);
    return S_OK;
  }

 private:
  const std::vector<InterfacePtr<IRelationshipClassAccess>>& Of(LONG role) const {
    // Of() returns a reference, so the empty list for other roles has to outlive the call; a local
    // one would dangle.
    static const std::vector<InterfacePtr<IRelationshipClassAccess>> none;
    return role == 2 ? origin : role == 3 ? destination : none;
  }
};

// A relationship class that knows its ID.
class RelationshipWithId final : public test_support::RelationshipClassStubs<ComObject<IRelationshipClassAccess>> {
 public:
  explicit RelationshipWithId(LONG id) : RelationshipClassStubs(nullptr), id_(id) {}
  HRESULT RelClassID(LONG* id) override { return HandOutValue(id_, id); }

 private:
  LONG id_;
};

// A logical network's class information: the answers the test sets, the class IDs it was asked for.
class LogicalNetworkDouble final : public ComObject<ILogicalNetworkClassInfo> {
 public:
  LogicalNetworkDouble() : ComObjectOn(nullptr) {}
  // Read on each call, so a test may change an answer between two calls on the same object.
  HRESULT roleAnswer = S_OK, enabledAnswer = S_OK;
  LONG role = 1;
  std::u16string roleField = u"ROLE", enabledField = u"ENABLED";
  // Both look-ups append here before they test their answer, so failed calls are counted too. A
  // list of exactly one ID proves that a value was fetched once and then remembered.
  std::vector<LONG> askedFor;

  HRESULT AncillaryRoleField(LONG classId, LONG* roleOut, BSTR* fieldName) override {
    askedFor.push_back(classId);
    // S_FALSE is a success code and passes this test, so the "no role" answer still fills in the
    // role and the field name. The class then has to tell S_FALSE from S_OK by the returned code,
    // not by the outputs.
    if (FAILED(roleAnswer)) return roleAnswer;
    *roleOut = role;
    *fieldName = SysAllocString(roleField.c_str());
    return roleAnswer;
  }
  HRESULT EnabledFieldName(LONG classId, BSTR* fieldName) override {
    askedFor.push_back(classId);
    if (FAILED(enabledAnswer)) return enabledAnswer;
    *fieldName = SysAllocString(enabledField.c_str());
    return S_OK;
  }
  KES_UNFILLED(ElementClassCount(LONG* c), c)
  KES_UNFILLED(ElementClassID(LONG i, LONG* c), i, c)
  KES_UNFILLED(ElementClassInfo(LONG i, LONG* r, BSTR* f, BSTR* e), i, r, f, e)
  KES_UNFILLED(WeightCount(LONG* c), c)
  KES_UNFILLED(WeightInfo(LONG i, BSTR* n, LONG* t, LONG* b), i, n, t, b)
  KES_UNFILLED(WeightFieldAssociations(LONG i, IUnknown** a), i, a)
  KES_UNFILLED(WeightAssociationsOfTable(BSTR t, IUnknown** a), t, a)
  KES_UNFILLED(ReservedOperation(), )
};

// A geometric network handing out its logical network, or failing to.
class NetworkDouble final : public test_support::GeometricNetworkStubs<ComObject<IGeometricNetworkAccess>> {
 public:
  // Attach takes over the reference that the new object comes with instead of adding another, so
  // `logical` is its owner from the start.
  NetworkDouble() : GeometricNetworkStubs(nullptr) { logical.Attach(NewComObject<LogicalNetworkDouble>()); }
  InterfacePtr<LogicalNetworkDouble> logical;
  HRESULT answer = S_OK;
  // The result is cleared before `answer` is looked at, so a failure never leaves an old pointer
  // with the caller. Tests switch `answer` between calls to make the same network fail and then
  // recover.
  HRESULT GetLogicalNetwork(IUnknown** network) override {
    *network = nullptr;
    if (FAILED(answer)) return answer;
    // The temporary pointer holds a reference of its own, and Detach passes that one to the
    // caller. `logical` keeps its reference, so the test can go on changing the double after the
    // class has released it.
    return HandOutValue(InterfacePtr<IUnknown>(static_cast<ILogicalNetworkClassInfo*>(logical.Get())).Detach(),
                        network);
  }
};

// A network feature: a shape, whether it says the shape changed, and the attribute pushes it gets
// (written into a log shared by the features of a test); `failing` fails its pushes.
class FeatureDouble final : public ComObject<IFeatureRow, IShapeChangeInfo, INetworkAttributeSync> {
 public:
  // Neither the shape nor the log is owned: both must outlive the feature. The ID serves only as
  // the prefix of this feature's log lines.
  FeatureDouble(IImportedGeometry* shape, VARIANT_BOOL changed, std::vector<std::string>* log, int id)
      : ComObjectOn(nullptr), shape_(shape), changed_(changed), log_(log), id_(id) {}
  // Affects only the two Sync calls that go through Note(); Shape and ShapeChanged answer as
  // usual.
  bool failing = false;

  // A feature made with a null shape hands out null and returns E_FAIL. The attribute-push test
  // makes its features that way, since only their pushes matter there.
  HRESULT Shape(IImportedGeometry** shape) override {
    *shape = InterfacePtr<IImportedGeometry>(shape_).Detach();
    return shape_ ? S_OK : E_FAIL;
  }
  HRESULT ShapeChanged(VARIANT_BOOL* changed) override { return HandOutValue(changed_, changed); }
  HRESULT SyncEnabledState(IUnknown*, LONG enabledFieldIndex) override {
    return Note("enabled " + std::to_string(enabledFieldIndex));
  }
  // The log line lists class ID, length field index, weighted field index and weight ID. "1:
  // weight 12,6,5,2" is thus feature 1 of class 12, with the length in field 6, COST in field 5
  // and weight 2.
  HRESULT SyncWeight(IUnknown*, LONG classId, LONG lengthIndex, LONG fieldIndex, LONG weightId) override {
    return Note("weight " + std::to_string(classId) + "," + std::to_string(lengthIndex) + "," +
                std::to_string(fieldIndex) + "," + std::to_string(weightId));
  }
  KES_UNFILLED(GetValue(LONG p, VARIANT* v), p, v)
  KES_UNFILLED(PutValue(LONG p, VARIANT v), p, v)
  KES_UNFILLED(Fields(IFieldList** f), f)
  KES_UNFILLED(HasOID(VARIANT_BOOL* h), h)
  KES_UNFILLED(OID(LONG* o), o)
  KES_UNFILLED(Table(IRowTable** t), t)
  KES_UNFILLED(Store(), )
  KES_UNFILLED(Delete(), )
  KES_UNFILLED(Class(IObjectClassSchema** c), c)
  KES_UNFILLED(ShapeCopy(IImportedGeometry** s), s)
  KES_UNFILLED(SetShape(IImportedGeometry* s), s)
  KES_UNFILLED(Extent(IImportedShape** e), e)
  KES_UNFILLED(FeatureType(LONG* t), t)
  KES_UNFILLED(GetBaselineShape(IImportedGeometry** s), s)
  KES_UNFILLED(SyncNetworkAttributes(), )
  KES_UNFILLED(MarkNetworkAttributesPending(), )

 private:
  // Logs before it fails, so a refused push still shows in the log and marks the point where the
  // walk stopped.
  HRESULT Note(const std::string& what) {
    log_->push_back(std::to_string(id_) + ": " + what);
    return failing ? E_ACCESSDENIED : S_OK;
  }
  IImportedGeometry* shape_;  // not held: the test keeps it
  VARIANT_BOOL changed_;
  std::vector<std::string>* log_;
  int id_;
};

// A feature cursor over the test's features.
class FeatureCursorDouble final : public ComObject<IFeatureRowCursor> {
 public:
  // Takes over the list; callers move it in, and the cursor then keeps the features alive.
  explicit FeatureCursorDouble(std::vector<InterfacePtr<IFeatureRow>> features)
      : ComObjectOn(nullptr), features_(std::move(features)) {}
  HRESULT NextFeature(IFeatureRow** feature) override {
    *feature = nullptr;
    // The end is S_FALSE with a null feature. The position never goes back, so a cursor serves one
    // walk and each further walk needs a new one.
    if (next_ == features_.size()) return S_FALSE;
    return HandOutValue(InterfacePtr<IFeatureRow>(features_[next_++]).Detach(), feature);
  }
  KES_UNFILLED(FindField(BSTR n, LONG* p), n, p)
  KES_UNFILLED(Fields(IFieldList** f), f)
  KES_UNFILLED(UpdateFeature(IFeatureRow* f), f)
  KES_UNFILLED(DeleteFeature(), )
  KES_UNFILLED(InsertFeature(IFeatureRow* b, VARIANT* i), b, i)
  KES_UNFILLED(Flush(), )

 private:
  std::vector<InterfacePtr<IFeatureRow>> features_;
  size_t next_ = 0;
};

// An owning dataset, with or without IFeatureDataset.
template <class... Interfaces>
class OwnerDouble final : public test_support::DatasetStubs<ComObject<Interfaces...>> {
 public:
  OwnerDouble() : test_support::DatasetStubs<ComObject<Interfaces...>>(nullptr) {}
  // Written out without `override`, and so without the macro, because the template is also used
  // with IDataset alone. With IFeatureDataset among the interfaces, a function of the same
  // signature overrides the slot even without the keyword.
  HRESULT CreateFeatureClassInDataset(BSTR n, IFieldListEdit* f, const GUID* c, const GUID* e, LONG t, BSTR s, BSTR k,
                                      IGeometryClass** o) {
    return ReturnNotImplemented(n, f, c, e, t, s, k, o);
  }
};
#undef KES_UNFILLED

// Field positions of the tables below.
constexpr LONG kOid = 0, kName = 1, kShape = 1, kArea = 2, kEnabled = 3, kRole = 4, kCost = 5, kLength = 6;

// Runs the fixture with AccessorClass as the class under test. PARCELS keeps its own fields, with
// NAME at position 1, while POLES gets the list below, with SHAPE at position 1; this is why kName
// and kShape are equal and each fits only its own table.
class ObjectClassAccessorsTest : public ClassOverTablesTest<AccessorClass> {
 protected:
  // The order must match the position constants above, because the tests compare field indexes
  // with them. COST is the sixth entry, hence kCost = 5; inserting a field earlier in the list
  // shifts every later constant.
  InterfacePtr<IFieldList> PoleFields() override {
    return MakeFields({{u"OBJECTID", kFieldTypeOID},
                       {u"SHAPE", kFieldTypeGeometry},
                       {u"AREA", kFieldTypeDouble},
                       {u"ENABLED", kFieldTypeSmallInteger},
                       {u"ROLE", kFieldTypeSmallInteger},
                       {u"COST", kFieldTypeDouble},
                       {u"LEN", kFieldTypeDouble}});
  }

  // A new class as the fixture makes it, with its OID field and, for POLES, the shape field.
  AccessorClass* NewClass(bool featureClass, LONG featureType = 1) {
    // This function hides the fixture's one of the same name. Without the qualifier the call would
    // go to itself and never end.
    AccessorClass* made = ClassOverTablesTest::NewClass(featureClass, featureType);
    made->SetOid(kOid, u"OBJECTID");
    // A plain table has no geometry column, so its shape field is left as the base sets it.
    if (featureClass) made->SetShapeField(kShape, u"SHAPE");
    return made;
  }
  // A network feature class (simple junction) on `network`, with class ID 12.
  AccessorClass* NewNetworkClass(NetworkDouble* network) {
    AccessorClass* made = NewClass(true, 7);
    // This ID is what the class passes to the logical network, so it comes back as 12 in
    // `askedFor` and in the logged weight pushes.
    made->SetObjectClassId(12);
    As<INetworkClassInfo>(static_cast<IDataset*>(made))->SetGeometricNetwork(static_cast<IGeometricNetworkAccess*>(network));
    return made;
  }
};

// The schema slots and class methods of a table and of a feature class.
TEST_F(ObjectClassAccessorsTest, SchemaSlotsAnswerFromTheClassFields) {
  AccessorClass* table = NewClass(false);
  auto schema = Face<IObjectClassSchema>(table);
  // Starts at a value that is neither a position nor the not-found answer -1, so an output left
  // unwritten cannot pass for a result.
  LONG position = -2;
  // The field is called NAME; finding it by "name" shows that the search ignores case.
  EXPECT_EQ(schema->FindField(BString(u"name"), &position), S_OK);
  EXPECT_EQ(position, kName);
  // An unknown name is no error here: the call succeeds and only the position, -1, tells.
  // AddWeightedField, by contrast, fails with kFieldNotFound for such a name.
  EXPECT_EQ(schema->FindField(BString(u"NOPE"), &position), S_OK);
  EXPECT_EQ(position, -1);
  InterfacePtr<IFieldList> fields, tableFields;
  EXPECT_EQ(schema->Fields(fields.Reset()), S_OK);
  EXPECT_EQ(parcels_->Fields(tableFields.Reset()), S_OK);
  // The class hands out the very field list of its table, not a copy.
  EXPECT_EQ(fields.Get(), tableFields.Get());
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(schema->HasOID(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  BSTR text = nullptr;
  EXPECT_EQ(schema->OIDFieldName(&text), S_OK);
  EXPECT_EQ(Take(text), u"OBJECTID");
  EXPECT_EQ(schema->AliasName(&text), S_OK);
  EXPECT_EQ(Take(text), u"PARCELS");  // no alias: the name
  table->SetAlias(u"Land parcels");
  EXPECT_EQ(schema->AliasName(&text), S_OK);
  EXPECT_EQ(Take(text), u"Land parcels");
  table->SetObjectClassId(41);
  LONG id = 0;
  EXPECT_EQ(schema->ObjectClassID(&id), S_OK);
  EXPECT_EQ(id, 41);

  AccessorClass* feature = NewClass(true);
  auto geometry = Face<IGeometryClass>(feature);
  feature->SetShapeType(kGeometryPoint);
  // Differs from the object class ID 41 used above, so a getter that read the wrong one of the two
  // IDs would show.
  feature->SetFeatureClassId(42);
  LONG value = 0;
  EXPECT_EQ(geometry->ShapeType(&value), S_OK);
  EXPECT_EQ(value, kGeometryPoint);
  EXPECT_EQ(geometry->FeatureType(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(geometry->FeatureClassID(&value), S_OK);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(geometry->ShapeFieldName(&text), S_OK);
  EXPECT_EQ(Take(text), u"SHAPE");
  auto maintenance = Face<IClassMaintenance>(feature);
  EXPECT_EQ(maintenance->ShapeFieldIndex(&value), S_OK);
  EXPECT_EQ(value, kShape);
}

// Area and length fields: S_FALSE and nothing without them; the field and its index with one.
TEST_F(ObjectClassAccessorsTest, AreaAndLengthFieldsAnswerSFalseWhenAbsent) {
  AccessorClass* feature = NewClass(true);
  auto geometry = Face<IGeometryClass>(feature);
  auto maintenance = Face<IClassMaintenance>(feature);
  InterfacePtr<IFieldDefinition> field;
  // Starts at 0, a valid position, so the -1 expected below must have been written by the call
  // even though it returns S_FALSE.
  LONG index = 0;
  // S_FALSE counts as success for FAILED(), so callers have to test the field or compare with S_OK
  // to notice that there is none.
  EXPECT_EQ(geometry->AreaField(field.Reset()), S_FALSE);
  EXPECT_FALSE(field);
  EXPECT_EQ(geometry->LengthField(field.Reset()), S_FALSE);
  EXPECT_FALSE(field);
  EXPECT_EQ(maintenance->AreaFieldIndex(&index), S_FALSE);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(maintenance->LengthFieldIndex(&index), S_FALSE);
  EXPECT_EQ(index, -1);

  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(poles_->Fields(fields.Reset()), S_OK);
  InterfacePtr<IFieldDefinition> area;
  ASSERT_EQ(fields->FieldAt(kArea, area.Reset()), S_OK);
  feature->SetAreaField(kArea, area.Get());
  EXPECT_EQ(geometry->AreaField(field.Reset()), S_OK);
  // Compares pointers: the class returns the field object it was given, not an equal one.
  EXPECT_EQ(field.Get(), area.Get());
  EXPECT_EQ(maintenance->AreaFieldIndex(&index), S_OK);
  EXPECT_EQ(index, kArea);
}

// Every getter refuses a null out-pointer.
TEST_F(ObjectClassAccessorsTest, GettersRefuseANullOutPointer) {
  // The tests that ask for a network interface make their class with feature type 7, 8 or 9, not
  // with the default 1.
  AccessorClass* feature = NewClass(true, 8);
  auto geometry = Face<INetworkFeatureClass>(feature);
  auto extent = Face<ISpatialExtentSource>(feature);
  auto maintenance = Face<IClassMaintenance>(feature);
  auto network = Face<INetworkClassInfo>(feature);
  LONG index = 0;
  // All calls run while this list is built; the loop afterwards reports each wrong answer by name.
  // The class has no network, where EnabledField otherwise returns E_FAIL, so E_POINTER there
  // shows that the pointers are checked before the network is asked.
  const std::vector<std::pair<const char*, HRESULT>> answers = {
      {"Fields", geometry->Fields(nullptr)},
      {"HasOID", geometry->HasOID(nullptr)},
      {"OIDFieldName", geometry->OIDFieldName(nullptr)},
      {"ClassID", geometry->ClassID(nullptr)},
      {"ExtensionClassID", geometry->ExtensionClassID(nullptr)},
      {"ObjectClassID", geometry->ObjectClassID(nullptr)},
      {"RelationshipClasses", geometry->RelationshipClasses(1, nullptr)},
      {"AliasName", geometry->AliasName(nullptr)},
      {"ShapeType", geometry->ShapeType(nullptr)},
      {"FeatureType", geometry->FeatureType(nullptr)},
      {"ShapeFieldName", geometry->ShapeFieldName(nullptr)},
      {"AreaField", geometry->AreaField(nullptr)},
      {"LengthField", geometry->LengthField(nullptr)},
      {"FeatureDataset", geometry->FeatureDataset(nullptr)},
      {"FeatureClassID", geometry->FeatureClassID(nullptr)},
      {"GeometricNetwork", geometry->GeometricNetwork(nullptr)},
      {"WeightIdOfField", geometry->WeightIdOfField(1, nullptr)},
      {"AncillaryRole", geometry->AncillaryRole(nullptr)},
      {"HasUsableObjectIds", Face<IObjectIdSupport>(feature)->HasUsableObjectIds(nullptr)},
      {"ObjectIdsUsable", Face<IObjectIdSwitch>(feature)->ObjectIdsUsable(nullptr)},
      {"SpatialReference", extent->SpatialReference(nullptr)},
      {"Extent", extent->Extent(nullptr)},
      {"ShapeFieldIndex", maintenance->ShapeFieldIndex(nullptr)},
      {"AreaFieldIndex", maintenance->AreaFieldIndex(nullptr)},
      {"LengthFieldIndex", maintenance->LengthFieldIndex(nullptr)},
      {"BuildWeightedFieldList", network->BuildWeightedFieldList(nullptr)},
      {"AncillaryRoleField", network->AncillaryRoleField(&index, nullptr)},
      {"EnabledField", network->EnabledField(nullptr, nullptr)},
      {"GeomNetworkID", network->GeomNetworkID(nullptr)},
  };
  for (const auto& [what, answer] : answers) EXPECT_EQ(answer, E_POINTER) << what;
}

// Instance and extension class IDs, handed out as class-ID objects and taken from them.
TEST_F(ObjectClassAccessorsTest, ClassIdsGoOutAndComeInAsClassIdObjects) {
  AccessorClass* feature = NewClass(true);
  auto schema = Face<IObjectClassSchema>(feature);
  InterfacePtr<IUID> classId;
  GUID guid = GUID_NULL;
  ASSERT_EQ(schema->ClassID(classId.Reset()), S_OK);
  EXPECT_EQ(classId->Guid(&guid), S_OK);
  // A feature class starts out with CLSID_Feature as its instance class, before any ID has been
  // set.
  EXPECT_EQ(guid, CLSID_Feature);
  EXPECT_EQ(schema->ExtensionClassID(classId.Reset()), S_OK);  // no extension: none
  EXPECT_FALSE(classId);

  auto given = Create<IUID>(CLSID_UID);
  // Any non-zero ID that differs from the defaults would do; it is only stored and read back, and
  // no object set is created through the class.
  ASSERT_EQ(given->SetGuid(CLSID_ObjectSet, 0), S_OK);
  EXPECT_EQ(feature->SetExtensionClsidFromObject(given.Get()), S_OK);
  EXPECT_EQ(feature->SetInstanceClsidFromObject(given.Get()), S_OK);
  ASSERT_EQ(schema->ExtensionClassID(classId.Reset()), S_OK);
  ASSERT_TRUE(classId);
  EXPECT_EQ(classId->Guid(&guid), S_OK);
  EXPECT_EQ(guid, CLSID_ObjectSet);
  EXPECT_EQ(feature->InstanceClsid(), CLSID_ObjectSet);

  ASSERT_EQ(given->SetGuid(GUID_NULL, 0), S_OK);  // all zeros: no extension
  EXPECT_EQ(feature->SetExtensionClsidFromObject(given.Get()), S_OK);
  // "No extension" is kept as CLSID_Object, not as zeros. The getter turns that value into S_OK
  // with a null object, so code that reads the field directly has to compare with CLSID_Object.
  EXPECT_EQ(feature->ExtensionClsid(), CLSID_Object);
  EXPECT_EQ(schema->ExtensionClassID(classId.Reset()), S_OK);
  EXPECT_FALSE(classId);
  EXPECT_EQ(feature->SetInstanceClsidFromObject(nullptr), E_POINTER);
  EXPECT_EQ(feature->SetExtensionClsidFromObject(nullptr), E_POINTER);
  // The refused null left the earlier ID in place.
  EXPECT_EQ(feature->InstanceClsid(), CLSID_ObjectSet);
}

// Object IDs are usable only with an OID field and while the switch is on.
TEST_F(ObjectClassAccessorsTest, ObjectIdsAreUsableWithAnOidFieldWhileSwitchedOn) {
  AccessorClass* feature = NewClass(true);
  auto support = Face<IObjectIdSupport>(feature);
  auto toggle = Face<IObjectIdSwitch>(feature);
  VARIANT_BOOL usable = VARIANT_FALSE;
  EXPECT_EQ(support->HasUsableObjectIds(&usable), S_OK);
  EXPECT_EQ(usable, VARIANT_TRUE);
  // From here on the OID field is still present, so the VARIANT_FALSE from HasUsableObjectIds
  // comes from the switch alone.
  EXPECT_EQ(toggle->SetObjectIdsUsable(VARIANT_FALSE), S_OK);
  EXPECT_EQ(toggle->ObjectIdsUsable(&usable), S_OK);
  EXPECT_EQ(usable, VARIANT_FALSE);
  EXPECT_EQ(support->HasUsableObjectIds(&usable), S_OK);
  EXPECT_EQ(usable, VARIANT_FALSE);

  AccessorClass* table = NewClass(false);
  // The opposite case: the switch is not touched, and the absent OID field alone makes the IDs
  // unusable.
  table->SetOid(-1, u"");
  EXPECT_EQ(Face<IObjectIdSupport>(table)->HasUsableObjectIds(&usable), S_OK);
  EXPECT_EQ(usable, VARIANT_FALSE);
  EXPECT_EQ(Face<IRowTable>(table)->HasOID(&usable), S_OK);
  EXPECT_EQ(usable, VARIANT_FALSE);
}

// The extent envelope: empty with the spatial reference; else the extent with its Z and M ranges,
// which are NaN (the no-value mark) until set.
TEST_F(ObjectClassAccessorsTest, ExtentEnvelopeCarriesTheRangesAndTheSpatialReference) {
  AccessorClass* feature = NewClass(true);
  auto source = Face<ISpatialExtentSource>(feature);
  // Compared as bits because NaN is unequal to everything, itself included, so EXPECT_EQ on the
  // doubles would fail. The bits also pin down this particular NaN, which std::isnan cannot tell
  // from others.
  EXPECT_EQ(std::bit_cast<uint64_t>(feature->ExtentRange(3)), 0x7FF8000000000001ull);
  InterfacePtr<ISpatialReference> reference;
  EXPECT_EQ(source->SpatialReference(reference.Reset()), S_OK);
  EXPECT_FALSE(reference);
  auto given = Create<ISpatialReference>(CLSID_SpatialReference);
  feature->SetSpatialReferenceField(given.Get());
  EXPECT_EQ(source->SpatialReference(reference.Reset()), S_OK);
  EXPECT_EQ(reference.Get(), given.Get());

  InterfacePtr<IImportedShape> envelope;
  ASSERT_EQ(source->Extent(envelope.Reset()), S_OK);
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(envelope->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
  EXPECT_EQ(envelope->SpatialReference(reference.Reset()), S_OK);
  EXPECT_EQ(reference.Get(), given.Get());

  // Six different numbers, so an edge or a range end written to the wrong place shows in the
  // checks below.
  feature->SetExtent(WKSEnvelope{1, 2, 3, 4}, 5, 6);
  ASSERT_EQ(source->Extent(envelope.Reset()), S_OK);
  WKSEnvelope read{};
  EXPECT_EQ(envelope->QueryWKSEnvelope(&read), S_OK);
  EXPECT_EQ(read.XMin, 1);
  EXPECT_EQ(read.YMin, 2);
  EXPECT_EQ(read.XMax, 3);
  EXPECT_EQ(read.YMax, 4);
  double value = 0;
  EXPECT_EQ(envelope->ZMin(&value), S_OK);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(envelope->ZMax(&value), S_OK);
  EXPECT_EQ(value, 6);
  // Only Z was set, so M still carries its no-value mark although the envelope is no longer empty.
  EXPECT_EQ(envelope->MMin(&value), S_OK);
  EXPECT_TRUE(std::isnan(value));
  EXPECT_EQ(envelope->SpatialReference(reference.Reset()), S_OK);
  EXPECT_EQ(reference.Get(), given.Get());
}

// The owning dataset goes out as IFeatureDataset, or as none.
TEST_F(ObjectClassAccessorsTest, FeatureDatasetIsTheOwnerAsFeatureDataset) {
  AccessorClass* feature = NewClass(true);
  auto geometry = Face<IGeometryClass>(feature);
  InterfacePtr<IUnknown> dataset;
  EXPECT_EQ(geometry->FeatureDataset(dataset.Reset()), S_OK);
  EXPECT_FALSE(dataset);

  InterfacePtr<IFeatureDataset> owner;
  owner.Attach(NewComObject<OwnerDouble<IFeatureDataset, Via<IDataset, IFeatureDataset>>>());
  InterfacePtr<IDataset> plainOwner;
  plainOwner.Attach(NewComObject<OwnerDouble<IDataset>>());
  // The plain owner has no IFeatureDataset. The getter still returns S_OK for it, with null, just
  // as it does without an owner.
  struct Case {
    IUnknown* owner;
    IUnknown* expected;
  } cases[] = {{owner.Get(), owner.Get()}, {plainOwner.Get(), nullptr}};
  for (const Case& c : cases) {
    // Called on the object: while an owner is set, references go to the owner.
    feature->SetOwnerDataset(c.owner);
    EXPECT_EQ(geometry->FeatureDataset(dataset.Reset()), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(dataset.Get()), c.expected);
    // Released while the owner is still set, before the class stops using it.
    dataset = nullptr;
    // `geometry` took its reference before an owner was set, so the owner must be cleared again
    // before that pointer is released; otherwise the release would go to the owner instead of the
    // class.
    feature->SetOwnerDataset(nullptr);
  }
}

// Relationship classes by role: origin ones, destination ones, or both with the origin ones first.
TEST_F(ObjectClassAccessorsTest, RelationshipClassesByRole) {
  AccessorClass* table = NewClass(false);
  // IDs 1 and 2 are origin classes and 3 is a destination class, so the ID sequence read back
  // shows both the choice of list and the order.
  for (LONG id : {1, 2}) table->origin.emplace_back().Attach(NewComObject<RelationshipWithId>(id));
  table->destination.emplace_back().Attach(NewComObject<RelationshipWithId>(3));
  auto schema = Face<IObjectClassSchema>(table);
  // The first number is the role asked for. An unknown role such as 4 is no error: it gives an
  // enumerator that ends at once.
  const std::vector<std::pair<LONG, std::vector<LONG>>> cases = {{1, {1, 2, 3}}, {2, {1, 2}}, {3, {3}}, {4, {}}};
  for (const auto& [role, expected] : cases) {
    InterfacePtr<IRelationshipClassEnumerator> enumerator;
    ASSERT_EQ(schema->RelationshipClasses(role, enumerator.Reset()), S_OK) << role;
    std::vector<LONG> ids;
    InterfacePtr<IRelationshipClassAccess> next;
    while (enumerator->Next(next.Reset()) == S_OK) {
      LONG id = 0;
      next->RelClassID(&id);
      ids.push_back(id);
    }
    EXPECT_EQ(ids, expected) << "role " << role;
  }
}

// Weight associations: the lookup by field index, the weighted-field list built once in field
// order, and the refusals.
TEST_F(ObjectClassAccessorsTest, WeightedFieldsAreLookedUpAndListedOnceInFieldOrder) {
  NetworkDouble* network = NewComObject<NetworkDouble>();
  // Holds the network for the whole test; the raw `network` pointer is valid only as long as this
  // one is.
  InterfacePtr<IGeometricNetworkAccess> heldNetwork;
  heldNetwork.Attach(network);
  AccessorClass* feature = NewNetworkClass(network);
  auto info = Face<INetworkClassInfo>(feature);
  auto geometry = Face<INetworkFeatureClass>(feature);
  LONG weightId = 0, fieldIndex = 0, count = 0;
  EXPECT_EQ(geometry->WeightIdOfField(kCost, &weightId), S_FALSE);  // no associations yet
  EXPECT_EQ(weightId, -1);
  // Before BuildWeightedFieldList has run, the answer is E_FAIL for any position; afterwards a bad
  // position gives E_INVALIDARG. Callers must build the list first.
  EXPECT_EQ(info->WeightedField(0, &fieldIndex, &weightId), E_FAIL);  // not built yet

  // LEN (field 6) is added before COST (field 5), so the list expected below, COST first, can only
  // come from ordering by field index. The lower-case "cost" shows that this search ignores case
  // as well.
  EXPECT_EQ(info->AddWeightedField(4, BString(u"LEN")), S_OK);
  EXPECT_EQ(info->AddWeightedField(2, BString(u"cost")), S_OK);
  // Clears the thread's error object, so the text found below must come from the failing call.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(info->AddWeightedField(3, BString(u"MISSING")), kFieldNotFound);
  EXPECT_NE(PendingError().find(u"An expected Field was not found"), std::u16string::npos);
  EXPECT_EQ(geometry->WeightIdOfField(kCost, &weightId), S_OK);
  EXPECT_EQ(weightId, 2);
  // AREA is a real field but has no weight, which gives the same S_FALSE and -1 as having no
  // associations at all.
  EXPECT_EQ(geometry->WeightIdOfField(kArea, &weightId), S_FALSE);
  EXPECT_EQ(weightId, -1);

  EXPECT_EQ(info->BuildWeightedFieldList(&count), S_OK);
  EXPECT_EQ(count, 2);
  const std::vector<std::pair<LONG, LONG>> expected = {{kCost, 2}, {kLength, 4}};
  for (LONG position = 0; position < count; ++position) {
    EXPECT_EQ(info->WeightedField(position, &fieldIndex, &weightId), S_OK);
    EXPECT_EQ(std::make_pair(fieldIndex, weightId), expected[position]);
  }
  // With two entries the positions tried are -1 and 2, one step outside at either end. Both
  // outputs are set to -1 on refusal, so old values do not survive.
  for (LONG outside : {LONG(-1), count}) {
    EXPECT_EQ(info->WeightedField(outside, &fieldIndex, &weightId), E_INVALIDARG);
    EXPECT_EQ(std::make_pair(fieldIndex, weightId), (std::pair<LONG, LONG>(-1, -1)));
  }
  // The call succeeds, yet the count below stays 2. Associations must therefore be added before
  // the first BuildWeightedFieldList to appear in the list.
  EXPECT_EQ(info->AddWeightedField(7, BString(u"AREA")), S_OK);  // the list is not built again
  EXPECT_EQ(info->BuildWeightedFieldList(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(info->WeightedField(0, &fieldIndex, nullptr), E_POINTER);

  InterfacePtr<IUnknown> handed;
  EXPECT_EQ(geometry->GeometricNetwork(handed.Reset()), S_OK);
  // Compares COM identity, since the two pointers are of different interface types and may differ
  // in address for the same object.
  EXPECT_TRUE(handed.EqualIdentity(heldNetwork.Get()));
  EXPECT_EQ(info->GeomNetworkID(&count), S_OK);
  EXPECT_EQ(count, -1);
}

// The ancillary role and its field, loaded from the logical network on the first ask.
TEST_F(ObjectClassAccessorsTest, AncillaryRoleIsLoadedOnceFromTheLogicalNetwork) {
  // The role and its field name are kept in all three cases; what changes is the index. It is
  // looked up only for S_OK with a role other than 0, and is -1 otherwise.
  struct Case {
    const char* what;
    HRESULT answer;
    LONG role;
    LONG expectedIndex;
  } cases[] = {
      {"a role with a field", S_OK, 1, kRole},
      {"role 0", S_OK, 0, -1},
      {"no role", S_FALSE, 1, -1},
  };
  for (const Case& c : cases) {
    NetworkDouble* network = NewComObject<NetworkDouble>();
    InterfacePtr<IGeometricNetworkAccess> heldNetwork;
    heldNetwork.Attach(network);
    network->logical->roleAnswer = c.answer;
    network->logical->role = c.role;
    AccessorClass* feature = NewNetworkClass(network);
    LONG index = -2, role = -2;
    BSTR name = nullptr;
    EXPECT_EQ(Face<INetworkClassInfo>(feature)->AncillaryRoleField(&index, &name), S_OK) << c.what;
    EXPECT_EQ(Take(name), u"ROLE") << c.what;
    EXPECT_EQ(index, c.expectedIndex) << c.what;
    EXPECT_EQ(Face<INetworkFeatureClass>(feature)->AncillaryRole(&role), S_OK) << c.what;
    EXPECT_EQ(role, c.role) << c.what;
    // AncillaryRoleField and AncillaryRole were both called, yet the network saw one question: the
    // first call loads role, name and index together and the second reads what was kept.
    EXPECT_EQ(network->logical->askedFor, std::vector<LONG>{12}) << c.what;  // asked once, for its class ID
  }
}

// A failing network, logical network or look-up is returned and the value is asked again later.
TEST_F(ObjectClassAccessorsTest, NetworkLoadFailuresAreReturnedAndRetried) {
  NetworkDouble* network = NewComObject<NetworkDouble>();
  InterfacePtr<IGeometricNetworkAccess> heldNetwork;
  heldNetwork.Attach(network);
  AccessorClass* feature = NewNetworkClass(network);
  auto info = Face<INetworkClassInfo>(feature);
  LONG index = 0, role = 0;
  BSTR name = nullptr;
  // The failures are set up from the outside in: first the geometric network refuses, then the
  // logical network it hands out fails the look-up.
  network->answer = E_ACCESSDENIED;
  EXPECT_EQ(info->AncillaryRoleField(&index, &name), E_ACCESSDENIED);
  EXPECT_EQ(info->EnabledField(&index, &name), E_ACCESSDENIED);
  network->answer = S_OK;
  network->logical->roleAnswer = E_UNEXPECTED;
  EXPECT_EQ(Face<INetworkFeatureClass>(feature)->AncillaryRole(&role), E_UNEXPECTED);
  network->logical->roleAnswer = S_OK;
  EXPECT_EQ(Face<INetworkFeatureClass>(feature)->AncillaryRole(&role), S_OK);
  EXPECT_EQ(role, 1);

  // This look-up was refused above with E_ACCESSDENIED. That it works now shows that a failure is
  // not remembered as an answer.
  EXPECT_EQ(info->EnabledField(&index, &name), S_OK);
  EXPECT_EQ(Take(name), u"ENABLED");
  EXPECT_EQ(index, kEnabled);

  // Without a network, and with a field list that cannot be searched.
  AccessorClass* alone = NewClass(true, 9);
  // A class that was never given a network fails with E_FAIL.
  EXPECT_EQ(Face<INetworkClassInfo>(alone)->EnabledField(&index, &name), E_FAIL);
  AccessorClass* fieldless = NewNetworkClass(network);
  // The logical network still answers ENABLED, but there is no field list to find it in. The
  // result is the same code as for a name that is not in the list.
  fieldless->HoldFields(nullptr);
  EXPECT_EQ(Face<INetworkClassInfo>(fieldless)->EnabledField(&index, &name), kFieldNotFound);
}

// Each feature of the cursor hands its enabled value, then its weights in field order, to the
// logical network; the first failure ends the walk.
TEST_F(ObjectClassAccessorsTest, PushNetworkAttributesWalksEveryFeature) {
  NetworkDouble* network = NewComObject<NetworkDouble>();
  InterfacePtr<IGeometricNetworkAccess> heldNetwork;
  heldNetwork.Attach(network);
  AccessorClass* feature = NewNetworkClass(network);
  // This index goes along with every weight push, whichever field is weighted, and is the 6 in
  // each "12,6,..." line of the log.
  feature->SetLengthFieldIndex(kLength);
  auto info = Face<INetworkClassInfo>(feature);
  ASSERT_EQ(info->AddWeightedField(4, BString(u"LEN")), S_OK);
  ASSERT_EQ(info->AddWeightedField(2, BString(u"COST")), S_OK);

  std::vector<std::string> log;
  // Builds new features and a new cursor for each walk, since a cursor can be read only once. The
  // features write to the shared `log`, which the test clears between walks.
  auto cursorOver = [&](bool secondFails) {
    std::vector<InterfacePtr<IFeatureRow>> features;
    for (int id : {1, 2, 3}) {
      auto* made = NewComObject<FeatureDouble>(nullptr, VARIANT_TRUE, &log, id);
      // Only the middle feature fails, so the log can show that the one before it was finished and
      // the one after it was not reached.
      made->failing = secondFails && id == 2;
      features.emplace_back().Attach(made);
    }
    InterfacePtr<IFeatureRowCursor> cursor;
    cursor.Attach(NewComObject<FeatureCursorDouble>(std::move(features)));
    return cursor;
  };
  EXPECT_EQ(feature->PushNetworkAttributes(cursorOver(false).Get()), S_OK);
  // The weights were added as LEN, then COST, but each feature gets COST (field 5, weight 2)
  // before LEN (field 6, weight 4). The enabled value always comes first.
  const std::vector<std::string> expected = {"1: enabled 3", "1: weight 12,6,5,2", "1: weight 12,6,6,4",
                                             "2: enabled 3", "2: weight 12,6,5,2", "2: weight 12,6,6,4",
                                             "3: enabled 3", "3: weight 12,6,5,2", "3: weight 12,6,6,4"};
  EXPECT_EQ(log, expected);
  log.clear();
  // Feature 2 fails on its enabled push, so its weights are not tried and feature 3 is never read.
  // What feature 1 has already pushed is not taken back.
  EXPECT_EQ(feature->PushNetworkAttributes(cursorOver(true).Get()), E_ACCESSDENIED);
  EXPECT_EQ(log, (std::vector<std::string>{"1: enabled 3", "1: weight 12,6,5,2", "1: weight 12,6,6,4",
                                           "2: enabled 3"}));

  log.clear();
  // The same class has just pushed with ENABLED. That the new name takes effect shows that each
  // walk asks the logical network again instead of keeping the field from before.
  network->logical->enabledField = u"GONE";
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(feature->PushNetworkAttributes(cursorOver(false).Get()), kFieldNotFound);
  EXPECT_FALSE(PendingError().empty());
  network->answer = E_ACCESSDENIED;
  EXPECT_EQ(feature->PushNetworkAttributes(cursorOver(false).Get()), E_ACCESSDENIED);
  // Both failures come before the first push: the network and the enabled field are settled before
  // any feature is touched.
  EXPECT_TRUE(log.empty());
}

// Stored features grow the extent by their shapes, unless they say the shape did not change; rows
// that are not features and features without a shape grow nothing.
TEST_F(ObjectClassAccessorsTest, StoredFeaturesGrowTheExtentByTheirShapes) {
  AccessorClass* feature = NewClass(true);
  // Real features of the file: they do not tell whether their shape changed.
  for (double at : {1.0, 5.0}) sqlite_test::Insert(poles_.Get(), {Variant(), Variant(sqlite_test::Point(at, at).Get())});
  sqlite_test::Insert(poles_.Get(), {Variant()});  // no shape
  auto rows = StoredRows(poles_.Get());
  rows->Add(Create<IUnknown>(CLSID_UID).Get());  // not a feature
  std::vector<std::string> log;
  auto point = sqlite_test::Point(9, 9);
  InterfacePtr<IFeatureRow> unchanged, changed;
  // Has the same shape as `changed`. Had it been counted, 9 would appear twice in the result.
  unchanged.Attach(NewComObject<FeatureDouble>(point.Get(), VARIANT_FALSE, &log, 1));
  changed.Attach(NewComObject<FeatureDouble>(point.Get(), VARIANT_TRUE, &log, 2));
  rows->Add(unchanged.Get());
  rows->Add(changed.Get());
  IUnknown* first = nullptr;
  rows->Next(&first);  // the walk starts from the first member whatever was read before
  // Next hands out a reference that the test does not need, so it is given back at once.
  first->Release();

  EXPECT_EQ(feature->GrowExtentByCursor(rows.Get()), S_OK);
  std::vector<double> xs;
  for (const auto& shape : feature->grownBy) {
    WKSEnvelope box{};
    shape->QueryWKSEnvelope(&box);
    xs.push_back(box.XMin);
  }
  // Of the six members, the stored points give 1 and 5 and `changed` gives 9. The row without a
  // shape, the UID object and `unchanged` add nothing, and none of them stops the walk.
  EXPECT_EQ(xs, (std::vector<double>{1, 5, 9}));
  EXPECT_EQ(feature->grownBy.back().Get(), point.Get());  // the feature's own shape
  // A null feature is simply nothing to grow by, while a null cursor is a caller's mistake and is
  // refused.
  EXPECT_EQ(feature->GrowExtentByFeature(nullptr), S_OK);
  EXPECT_EQ(feature->GrowExtentByCursor(nullptr), E_POINTER);
}

}  // namespace
}  // namespace classes_test
