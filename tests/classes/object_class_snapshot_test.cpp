// Snapshots of the provider's object classes (a snapshot double registered under both snapshot
// class IDs, recording what the class puts in), classes restored from a snapshot and its failures,
// the stored extent refreshed from the data, classes found by their dictionary ID, and the subtype
// and weighted field checks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/object_base.h"
#include "dictionary/class_double_registration.h"
#include "ole/hand_out.h"
#include "ole/object_creation.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/uid.h"

namespace sqlite_test {
namespace {

using dictionary_test::ClassDoubleRegistration;

// What a snapshot double holds and what the test makes it answer.
struct SnapshotScript {
  std::vector<std::string> log;  // the setters called, in order, with their values
  LONG classId = -1, subtypeIndex = -1, featureType = 1, networkId = -1, graphId = -1;
  std::u16string alias, model, subtypeName;
  GUID instance{}, extension{};
  bool hasExtension = false;
  std::vector<std::u16string> origins, destinations;
  bool feature = false;          // answers the feature-class interface IDs
  HRESULT aliasFailure = S_OK;   // answered by AliasName
  std::string made;              // the class ID it was made by
};

std::string Text(BSTR text) { return Utf16ToUtf8(text ? std::u16string(text) : std::u16string()); }
std::string Entry(const char* what, LONG index, BSTR name) { return std::string(what) + " " + std::to_string(index) + " " + Text(name); }

template <class I>
HRESULT HandOut(I* object, I** out) {
  if (!out) return E_POINTER;
  *out = object;
  if (object) object->AddRef();
  return S_OK;
}

using SnapshotBase = ComObject<IFeatureClassSnapshotRead, IFeatureClassSnapshotSetup,
                               Via<IClassSnapshotRead, IFeatureClassSnapshotRead>,
                               Via<IClassSnapshotSetup, IFeatureClassSnapshotSetup>>;

// The script of the test that runs (the doubles are made by class ID, default-constructed).
SnapshotScript* currentScript = nullptr;

// A snapshot as made by the feature-class snapshot's class ID (`Feature`) or the table's.
template <bool Feature>
class SnapshotDouble final : public SnapshotBase {
 public:
  SnapshotDouble() : SnapshotBase(nullptr), s_(*currentScript) {
    s_.feature = Feature;
    s_.made = Feature ? "feature" : "table";
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!s_.feature && (iid == IID_IFeatureClassSnapshotRead || iid == IID_IFeatureClassSnapshotSetup)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return SnapshotBase::QueryInterface(iid, out);
  }

  // Reading.
  HRESULT ClassID(LONG* id) override { return HandOutValue(s_.classId, id); }
  HRESULT Name(BSTR* name) override { return HandOutText(u"ignored", name); }
  HRESULT AliasName(BSTR* name) override { return FAILED(s_.aliasFailure) ? s_.aliasFailure : HandOutText(s_.alias, name); }
  HRESULT ModelName(BSTR* name) override { return HandOutText(s_.model, name); }
  HRESULT InstanceClassID(IUID** id) override { return MakeUid(s_.instance, id); }
  HRESULT ExtensionClassID(IUID** id) override {
    if (!s_.hasExtension) return HandOut<IUID>(nullptr, id);
    return MakeUid(s_.extension, id);
  }
  HRESULT ExtensionProperties(IPropertyCollection** properties) override { return HandOut<IPropertyCollection>(nullptr, properties); }
  HRESULT SubtypeField(LONG* index, BSTR* name) override {
    *index = s_.subtypeIndex;
    return HandOutText(s_.subtypeName, name);
  }
  HRESULT OidField(LONG*, BSTR*) override { return E_NOTIMPL; }
  HRESULT Fields(IFieldList**) override { return E_NOTIMPL; }
  HRESULT QueryDefinition(IUnknown**) override { return E_NOTIMPL; }
  HRESULT OriginNameCount(LONG* count) override { return HandOutValue(LONG(s_.origins.size()), count); }
  HRESULT OriginName(LONG index, BSTR* name) override { return HandOutText(s_.origins.at(index), name); }
  HRESULT DestinationNameCount(LONG* count) override { return HandOutValue(LONG(s_.destinations.size()), count); }
  HRESULT DestinationName(LONG index, BSTR* name) override { return HandOutText(s_.destinations.at(index), name); }
  HRESULT FeatureType(LONG* type) override { return HandOutValue(s_.featureType, type); }
  HRESULT ShapeType(LONG*) override { return E_NOTIMPL; }
  HRESULT ShapeField(LONG*, BSTR*) override { return E_NOTIMPL; }
  HRESULT AreaField(LONG*, BSTR*) override { return E_NOTIMPL; }
  HRESULT LengthField(LONG*, BSTR*) override { return E_NOTIMPL; }
  HRESULT NetworkID(LONG* id) override { return HandOutValue(s_.networkId, id); }
  HRESULT GraphID(LONG* id) override { return HandOutValue(s_.graphId, id); }

  // Setting: noted.
  HRESULT SetClassID(LONG id) override { return Note("class " + std::to_string(id)); }
  HRESULT SetName(BSTR name) override { return Note("name " + Text(name)); }
  HRESULT SetAliasName(BSTR name) override { return Note("alias " + Text(name)); }
  HRESULT SetModelName(BSTR name) override { return Note("model " + Text(name)); }
  HRESULT SetInstanceClassID(IUID* id) override { return Note("instance " + GuidText(id)); }
  HRESULT SetExtensionClassID(IUID* id) override { return Note("extension " + GuidText(id)); }
  HRESULT SetExtensionProperties(IPropertyCollection* p) override { return Note(p ? "properties" : "no properties"); }
  HRESULT SetSubtypeField(LONG index, BSTR name) override { return Note(Entry("subtype", index, name)); }
  HRESULT SetOidField(LONG index, BSTR name) override { return Note(Entry("oid", index, name)); }
  HRESULT SetFields(IFieldList* fields) override { return Note(fields ? "fields" : "no fields"); }
  HRESULT SetQueryDefinition(IUnknown* d) override { return Note(d ? "row io" : "no row io"); }
  HRESULT AddOriginName(BSTR name) override { return Note("origin " + Text(name)); }
  HRESULT AddDestinationName(BSTR name) override { return Note("destination " + Text(name)); }
  HRESULT SetFeatureType(LONG type) override { return Note("feature type " + std::to_string(type)); }
  HRESULT SetShapeType(LONG type) override { return Note("shape type " + std::to_string(type)); }
  HRESULT SetShapeField(LONG index, BSTR name) override { return Note(Entry("shape", index, name)); }
  HRESULT SetAreaField(LONG index, BSTR name) override { return Note(Entry("area", index, name)); }
  HRESULT SetLengthField(LONG index, BSTR name) override { return Note(Entry("length", index, name)); }
  HRESULT SetNetworkID(LONG id) override { return Note("network " + std::to_string(id)); }
  HRESULT SetGraphID(LONG id) override { return Note("graph " + std::to_string(id)); }

 private:
  HRESULT Note(std::string entry) {
    s_.log.push_back(std::move(entry));
    return S_OK;
  }
  static HRESULT MakeUid(REFGUID guid, IUID** out) {
    InterfacePtr<IUID> made;
    HRESULT hr = made.CreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER);
    if (SUCCEEDED(hr)) hr = made->SetGuid(guid, 0);
    *out = made.Detach();
    return hr;
  }
  static std::string GuidText(IUID* id) {
    GUID guid{};
    OLECHAR text[kGuidTextLength + 1] = {};
    if (!id || FAILED(id->Guid(&guid))) return "null";
    StringFromGUID2(guid, text, kGuidTextLength + 1);
    return Utf16ToUtf8(text);
  }
  SnapshotScript& s_;
};

class ObjectClassSnapshotTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    InterfacePtr<IGeometryClass> made;
    ASSERT_EQ(Access()->CreateFeatureClass(
                  BString(u"POLES"),
                  MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}, {u"KIND", kFieldTypeInteger}}).Get(),
                  nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    CreateTable(u"OWNERS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"KIND", kFieldTypeInteger}}));
  }

  InterfacePtr<IObjectClassSchema> Opened(const char16_t* name) {
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(Access()->OpenClassByName(BString(name), opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return opened;
  }
  static ObjectClassBase* Base(const InterfacePtr<IObjectClassSchema>& opened) {
    return static_cast<ObjectClassBase*>(As<IDataset>(opened).Get());
  }
  static LONG ClassId(ObjectClassBase* base) {
    LONG id = -2;
    EXPECT_EQ(base->ObjectClassID(&id), S_OK);
    return id;
  }
  static std::string Alias(ObjectClassBase* base) {
    BString alias;
    EXPECT_EQ(base->AliasName(&alias), S_OK);
    return Text(alias);
  }
  InterfacePtr<IFieldDefinition> Field(ObjectClassBase* base, const char16_t* name) {
    LONG position = -1;
    InterfacePtr<IFieldList> fields;
    EXPECT_EQ(base->Fields(fields.Reset()), S_OK);
    EXPECT_EQ(fields->FindField(BString(name), &position), S_OK);
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(fields->FieldAt(position, field.Reset()), S_OK);
    return field;
  }

  SnapshotScript script_;
  bool scriptSet_ = (currentScript = &script_) != nullptr;
  ClassDoubleRegistration<SnapshotDouble<false>> tables_{CLSID_ObjectClassSnapshot};
  std::optional<ClassDoubleRegistration<SnapshotDouble<true>>> features_{std::in_place, CLSID_FeatureClassSnapshot};
};

std::string GuidOf(REFCLSID classId) {
  OLECHAR text[kGuidTextLength + 1] = {};
  StringFromGUID2(classId, text, kGuidTextLength + 1);
  return Utf16ToUtf8(text);
}

TEST_F(ObjectClassSnapshotTest, ASnapshotCarriesTheClassDefinitionInOrder) {
  auto poles = Opened(u"POLES");
  ObjectClassBase* base = Base(poles);
  InterfacePtr<IClassSnapshotRead> snapshot;
  EXPECT_EQ(base->MakeSnapshot(nullptr), E_POINTER);
  ASSERT_EQ(As<IClassSnapshotSource>(poles)->MakeSnapshot(snapshot.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(script_.made, "feature");
  const std::string id = std::to_string(ClassId(base));
  const std::vector<std::string> expected{
      "class " + id, "name POLES", "alias ", "model ", "instance " + GuidOf(CLSID_Feature),
      "extension " + GuidOf(CLSID_Object), "no properties", "subtype -1 ", "oid 0 OBJECTID", "fields", "row io",
      "feature type 1", "shape type 1", "shape 1 SHAPE", "network -1", "graph -1"};
  EXPECT_EQ(script_.log, expected);

  // A table's snapshot is made by the table's class ID and carries no feature-class values.
  script_.log.clear();
  ASSERT_EQ(As<IClassSnapshotSource>(Opened(u"OWNERS"))->MakeSnapshot(snapshot.Reset()), S_OK);
  EXPECT_EQ(script_.made, "table");
  ASSERT_EQ(script_.log.size(), 11u);
  EXPECT_EQ(script_.log[1], "name OWNERS");
  EXPECT_EQ(script_.log.back(), "row io");  // the provider's table-name list

  // Without a snapshot class nothing is handed out.
  features_.reset();
  EXPECT_TRUE(FAILED(As<IClassSnapshotSource>(poles)->MakeSnapshot(snapshot.Reset())));
  EXPECT_FALSE(snapshot);
}

TEST_F(ObjectClassSnapshotTest, AClassIsRestoredFromASnapshotKeepingItsName) {
  auto owners = Opened(u"OWNERS");
  ObjectClassBase* base = Base(owners);
  const LONG id = ClassId(base);
  script_.classId = id;
  script_.alias = u"Owners of poles";
  script_.model = u"OwnerModel";
  script_.instance = CLSID_Object;
  InterfacePtr<IClassSnapshotRead> snapshot;
  snapshot.CreateInstance(CLSID_ObjectClassSnapshot, nullptr, CLSCTX_INPROC_SERVER);
  ASSERT_EQ(base->RestoreFromSnapshot(snapshot.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Alias(base), "Owners of poles");
  BString name;
  EXPECT_EQ(base->Name(&name), S_OK);
  EXPECT_EQ(Text(name), "OWNERS");
  EXPECT_EQ(ClassId(base), id);

  // Failures leave the class as it was: a read, a relationship class that cannot be opened, none.
  script_.alias = u"Changed";
  script_.aliasFailure = E_UNEXPECTED;
  EXPECT_EQ(base->RestoreFromSnapshot(snapshot.Get()), E_UNEXPECTED);
  script_.aliasFailure = S_OK;
  script_.origins = {u"NO_SUCH_RELATIONSHIP"};
  EXPECT_TRUE(FAILED(base->RestoreFromSnapshot(snapshot.Get())));
  EXPECT_EQ(Alias(base), "Owners of poles");
  EXPECT_EQ(base->RestoreFromSnapshot(nullptr), E_POINTER);

  // The subtype field the snapshot names is the class's now (ID -1: the field information is not
  // loaded again).
  script_.origins.clear();
  script_.classId = -1;
  script_.subtypeIndex = 1;
  script_.subtypeName = u"KIND";
  ASSERT_EQ(base->RestoreFromSnapshot(snapshot.Get()), S_OK) << Utf16ToUtf8(PendingError());
  VARIANT_BOOL is = VARIANT_FALSE;
  EXPECT_EQ(base->IsSubtypeField(Field(base, u"KIND").Get(), &is), S_OK);
  EXPECT_EQ(is, VARIANT_TRUE);
  EXPECT_EQ(base->IsSubtypeField(Field(base, u"OBJECTID").Get(), &is), S_OK);
  EXPECT_EQ(is, VARIANT_FALSE);
}

TEST_F(ObjectClassSnapshotTest, AFeatureClassSnapshotRestoresTheFeatureValues) {
  auto poles = Opened(u"POLES");
  ObjectClassBase* base = Base(poles);
  script_.classId = ClassId(base);
  script_.instance = CLSID_Feature;
  script_.featureType = 1;
  script_.networkId = 7;
  script_.graphId = 0;
  InterfacePtr<IClassSnapshotRead> snapshot;
  snapshot.CreateInstance(CLSID_FeatureClassSnapshot, nullptr, CLSCTX_INPROC_SERVER);
  ASSERT_EQ(base->RestoreFromSnapshot(snapshot.Get()), S_OK) << Utf16ToUtf8(PendingError());
  LONG network = -1;
  EXPECT_EQ(base->GeomNetworkID(&network), S_OK);
  EXPECT_EQ(network, 7);
  // The graph ID goes into a snapshot when it is 0 even if object IDs are not usable.
  script_.log.clear();
  ASSERT_EQ(base->MakeSnapshot(snapshot.Reset()), S_OK);
  EXPECT_EQ(script_.log.back(), "graph 0");
}

TEST_F(ObjectClassSnapshotTest, TheStoredExtentIsRefreshedFromTheData) {
  auto poles = Opened(u"POLES");
  auto table = As<IRowTable>(poles);
  Insert(table.Get(), {Variant(), Variant(As<IUnknown>(Point(2, 3)).Get())});
  Insert(table.Get(), {Variant(), Variant(As<IUnknown>(Point(12, -4)).Get())});
  ObjectClassBase* base = Base(poles);
  ASSERT_EQ(As<IClassExtentRefresh>(poles)->RefreshStoredExtent(), S_OK) << Utf16ToUtf8(PendingError());
  auto envelope = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  ASSERT_EQ(base->FillEnvelopeWithExtent(envelope.Get()), S_OK);
  WKSEnvelope bounds{};
  envelope->QueryWKSEnvelope(&bounds);
  EXPECT_EQ(bounds.XMin, 2);
  EXPECT_EQ(bounds.YMin, -4);
  EXPECT_EQ(bounds.XMax, 12);
  EXPECT_EQ(bounds.YMax, 3);
}

TEST_F(ObjectClassSnapshotTest, ClassesAreFoundByTheirDictionaryId) {
  auto polesClass = Opened(u"POLES"), ownersClass = Opened(u"OWNERS");
  ObjectClassBase* poles = Base(polesClass);
  const LONG polesId = ClassId(poles);
  const LONG ownersId = ClassId(Base(ownersClass));
  for (auto [id, expected] : {std::pair{polesId, "POLES"}, std::pair{ownersId, "OWNERS"}}) {
    InterfacePtr<IObjectClassSchema> found;
    ASSERT_EQ(poles->OpenObjectClassById(id, found.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    BString name;
    EXPECT_EQ(As<IDataset>(found)->Name(&name), S_OK);
    EXPECT_EQ(Text(name), expected);
  }
  InterfacePtr<IObjectClassSchema> found;
  EXPECT_EQ(poles->OpenObjectClassById(9999, found.Reset()), E_FAIL);
  EXPECT_FALSE(found);
  EXPECT_EQ(poles->OpenObjectClassById(polesId, nullptr), E_POINTER);
}

TEST_F(ObjectClassSnapshotTest, FieldChecksOfAClassWithoutSubtypesOrWeights) {
  auto polesClass = Opened(u"POLES"), ownersClass = Opened(u"OWNERS");
  ObjectClassBase* poles = Base(polesClass);
  ObjectClassBase* owners = Base(ownersClass);
  VARIANT_BOOL is = VARIANT_TRUE;
  EXPECT_EQ(poles->IsSubtypeField(Field(poles, u"KIND").Get(), &is), S_OK);
  EXPECT_EQ(is, VARIANT_FALSE);
  is = VARIANT_TRUE;
  EXPECT_EQ(poles->IsWeightedField(Field(poles, u"KIND").Get(), &is), S_OK);
  EXPECT_EQ(is, VARIANT_FALSE);
  // A field of another class that this one lacks is neither.
  auto foreign = MakeFields({{u"ELSEWHERE", kFieldTypeInteger}});
  InterfacePtr<IFieldDefinition> elsewhere;
  ASSERT_EQ(foreign->FieldAt(0, elsewhere.Reset()), S_OK);
  is = VARIANT_TRUE;
  EXPECT_EQ(owners->IsSubtypeField(elsewhere.Get(), &is), S_OK);
  EXPECT_EQ(is, VARIANT_FALSE);
  EXPECT_EQ(owners->IsSubtypeField(nullptr, &is), E_POINTER);
  EXPECT_EQ(owners->IsWeightedField(elsewhere.Get(), nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
