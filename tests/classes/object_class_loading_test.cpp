// Loading a class's definition from the dictionary of a real geodatabase file: the same definition
// from the workspace's row caches and by SQL, the name matched exactly and as a literal, the row's
// values applied or refused, the field information merged into the fields, the relationship classes
// opened by role, the extension created only from its category, started, refused and shut down, and
// the behaviour flags the write road consults. Records are written with the dictionary's inserts.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "classes/field_default_record.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "dictionary/feature_class_records.h"
#include "dictionary/field_info_records.h"
#include "dictionary/object_class_records.h"
#include "dictionary/relationship_class_records.h"
#include "interfaces/class_extensions.h"
#include "interfaces/domains.h"
#include "interfaces/properties.h"
#include "interfaces/system_table_access.h"
#include "ole/categories.h"
#include "ole/hand_out.h"
#include "ole/object_creation.h"
#include "test_object_class.h"
#include "test_support/relationship_class_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/persistence.h"
#include "wendle/uid.h"
#include "../com/error_info_reader.h"

namespace classes_test {
namespace {

using error_test::Uid;
using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::FieldSpec;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::Take;

// The test class with the field look-ups the loading steps call (over its held field list, as the
// class's schema accessors answer them) and the loaded state in view.
class LoadingClass final : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;

  // Builds a class ready for loading. The reset comes before the setters, so the name, kind and
  // field list given here are what a load starts from. The list is held, not copied, so a test
  // that keeps its own pointer to it sees what the load merges into the fields. Attach takes over
  // the reference the new object starts with.
  static InterfacePtr<LoadingClass> Make(IRowTable* table, IWorkspace* workspace, const char16_t* className,
                                         bool featureClass, IFieldList* fieldList) {
    InterfacePtr<LoadingClass> made;
    made.Attach(NewComObject<LoadingClass>(table, workspace, nullptr));
    EXPECT_EQ(made->ResetClassState(), S_OK);
    made->SetFeatureClass(featureClass);
    made->SetName(BString(className));
    made->SetDefaultInstanceClsid();
    made->HoldFields(fieldList);
    return made;
  }

  // Looks the name up in the list given to HoldFields without a null check, so a class made with a
  // null list must not reach the loading steps that find fields.
  HRESULT FindField(BSTR fieldName, LONG* position) override { return fields->FindField(fieldName, position); }
  // Hands out the held list itself with a reference added for the caller, so edits made through it
  // reach the class and the test alike.
  HRESULT Fields(IFieldList** out) override {
    *out = fields.Get();
    (*out)->AddRef();
    return S_OK;
  }
  // Tries the plain name first and falls back to a look-up by column name under the workspace's
  // name rules. With the fields of Parcels, "Name" is found at 1 by the first step, while
  // "Parcels.Name" is no field's own name and needs the second.
  HRESULT FindFieldQualified(BSTR fieldName, LONG* index) override {
    // A look-up can succeed and still answer -1 for a missing name, so both the result and the
    // index are checked.
    if (SUCCEEDED(FindField(fieldName, index)) && *index != -1) return S_OK;
    InterfacePtr<IWorkspace> workspace;
    Workspace(workspace.Reset());
    auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
    return fields->FindFieldByColumnName(rules.Get(), fieldName, index);
  }

  LONG Id() const { return objectClassId; }
  String Alias() const { return aliasName; }
  String Model() const { return modelName; }
  LONG Feature() const { return featureType; }
  LONG Network() const { return geomNetworkId; }
  LONG Graph() const { return graphId; }
  // Gives the class a graph without a dictionary record, for the test that derives the behaviour
  // flags from set values alone.
  void SetGraph(LONG id) { graphId = id; }
  LONG SubtypeIndex() const { return subtypeFieldIndex; }
  bool LoadFailed() const { return definitionLoadFailed; }
  bool ProjectsForeignShapes() const { return projectForeignShapes; }
  void SetExtensionClsid(REFCLSID classId) { extensionClsid = classId; }
  // A reference to the class's own array: it and the records read through it are to be used only
  // while the class lives.
  const BaseArray<FieldDefaultRecord*>& Records() const { return fieldDefaultRecords; }
  // Turns the negative question round: VARIANT_FALSE for "no custom behaviour" reads as true here.
  // The variable starts as VARIANT_TRUE, so a true result means that the call really wrote its
  // answer.
  bool Custom() {
    VARIANT_BOOL none = VARIANT_TRUE;
    EXPECT_EQ(HasNoCustomBehaviour(&none), S_OK);
    return none == VARIANT_FALSE;
  }
  // The same reversal for writing: a class that cannot write outside an edit session needs one.
  bool NeedsEditSession() {
    VARIANT_BOOL can = VARIANT_TRUE;
    EXPECT_EQ(CanWriteOutsideEditSession(&can), S_OK);
    return can == VARIANT_FALSE;
  }
};

// A relationship class that answers its notification and composite flag.
class RelationshipWithFlags final
    : public test_support::RelationshipClassStubs<ComObject<IRelationshipClassAccess>> {
 public:
  // Both answers are fixed for the object's life; calls other than the two overridden below fall
  // to the stubs, which get no class of their own.
  RelationshipWithFlags(LONG notification, bool composite)
      : RelationshipClassStubs(nullptr), notification_(notification), composite_(composite) {}
  // In the tests below a notification of 1 goes with a plain relationship, 2 with forward, 3 with
  // backward and 4 with both ways. The map or the list that takes the result holds its own
  // reference.
  static InterfacePtr<IRelationshipClassAccess> Make(LONG notification, bool composite = false) {
    InterfacePtr<IRelationshipClassAccess> made;
    made.Attach(NewComObject<RelationshipWithFlags>(notification, composite));
    return made;
  }
  HRESULT Notification(LONG* notification) override { return HandOutValue(notification_, notification); }
  HRESULT IsComposite(VARIANT_BOOL* composite) override { return HandOutFlag(composite_, composite); }

 private:
  LONG notification_;
  bool composite_;
};

// The SQLite workspace opening relationship classes by name from a table the test fills (the
// provider opens none yet); every other call and interface is the real workspace's. On the stack.
class RelationshipWorkspace final : public IWorkspace, public IWorkspaceTableAccess {
 public:
  // The inner workspace is kept as a plain pointer next to one counted interface of it. The
  // fixture's workspace has to outlive this object.
  explicit RelationshipWorkspace(IWorkspace* inner) : inner_(inner), access_(As<IWorkspaceTableAccess>(inner)) {}
  // Keyed by the exact name, case included. A test erases an entry to make the opening of that
  // relationship class fail while its dictionary record stays.
  std::map<std::u16string, InterfacePtr<IRelationshipClassAccess>> classes;

  // Only IUnknown, IWorkspace and the table access stay with this object. Any other interface,
  // such as the one for the system table caches, is the real workspace's, and a query from there
  // does not lead back here. No reference is added because the counts below are constants.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IWorkspace) *out = static_cast<IWorkspace*>(this);
    else if (iid == IID_IWorkspaceTableAccess) *out = static_cast<IWorkspaceTableAccess*>(this);
    else return inner_->QueryInterface(iid, out);
    return S_OK;
  }
  // The count is a constant since the object lives on the stack: no release may delete it. Every
  // class made over it must therefore be gone first, which holds when the test declares the
  // workspace before its classes.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT ConnectionProperties(IPropertyCollection** out) override { return inner_->ConnectionProperties(out); }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** out) override { return inner_->WorkspaceFactory(out); }
  HRESULT DatasetsOfType(LONG type, IEnumDataset** out) override { return inner_->DatasetsOfType(type, out); }
  HRESULT WorkspaceType(LONG* type) override { return inner_->WorkspaceType(type); }
  HRESULT PathName(BSTR* path) override { return inner_->PathName(path); }
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* out) override { return inner_->RequiresDatasetOwnership(out); }
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* out) override { return inner_->SkipsDictionaryLookups(out); }
  HRESULT Reserved8() override { return inner_->Reserved8(); }
  HRESULT ExecuteSQL(BSTR statement) override { return inner_->ExecuteSQL(statement); }

  HRESULT OpenTable(BSTR name, IRowTable** out) override { return access_->OpenTable(name, out); }
  HRESULT CreateTable(BSTR name, IFieldList* fields, IUID* instance, IUID* extension, BSTR keyword,
                      IRowTable** out) override {
    return access_->CreateTable(name, fields, instance, extension, keyword, out);
  }
  HRESULT OpenFeatureClass(BSTR name, IGeometryClass** out) override { return access_->OpenFeatureClass(name, out); }
  HRESULT OpenClassByName(BSTR name, IObjectClassSchema** out) override { return access_->OpenClassByName(name, out); }
  HRESULT OpenFeatureDataset(BSTR name, IFeatureDataset** out) override {
    return access_->OpenFeatureDataset(name, out);
  }
  HRESULT CreateFeatureClass(BSTR name, IFieldList* fields, IUID* instance, IUID* extension, LONG type, BSTR shape,
                             BSTR keyword, IGeometryClass** out) override {
    return access_->CreateFeatureClass(name, fields, instance, extension, type, shape, keyword, out);
  }
  HRESULT CreateQueryDefinition(IQueryDefinition** out) override { return access_->CreateQueryDefinition(out); }
  HRESULT OpenQueryDefinition(BSTR name, IQueryDefinition* query, IUnknown** out) override {
    return access_->OpenQueryDefinition(name, query, out);
  }
  // The out pointer is cleared first, so a name that is not in the map leaves null behind along
  // with kTableNotFound. That code is what a class load is expected to pass on to its caller.
  HRESULT OpenRelationshipClass(BSTR name, IUnknown** out) override {
    *out = nullptr;
    // The string is built from the length the BSTR carries, not by looking for a terminator.
    const auto found = classes.find(std::u16string(name, SysStringLen(name)));
    if (found == classes.end()) return kTableNotFound;
    // The query adds the caller's reference; the map keeps its own, so the same object can be
    // opened by one class after another.
    return found->second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
  }
  HRESULT CreateRelationshipClass(BSTR name, IUnknown* origin, IUnknown* destination, IPropertyCollection* settings,
                                  IUnknown** out) override {
    return access_->CreateRelationshipClass(name, origin, destination, settings, out);
  }

 private:
  IWorkspace* inner_;
  InterfacePtr<IWorkspaceTableAccess> access_;
};

// What the extension double answers and what it saw.
struct ExtensionScript {
  // A failing value makes Init refuse, but only after it has recorded what it was given.
  HRESULT initAnswer = S_OK;
  // While false, the double hides the interface although it implements it, so one type can play an
  // extension with or without it.
  bool answersFlags = false;             // IClassBehaviourFlagsEx
  VARIANT_BOOL noCustomBehaviour = VARIANT_TRUE;
  VARIANT_BOOL writesOutsideSession = VARIANT_TRUE;
  bool answersProjection = false;        // IExtensionShapeProjection
  VARIANT_BOOL projects = VARIANT_TRUE;
  // Totals over every double made from this script. Nothing resets them, so a later expectation
  // includes the earlier starts: two shutdowns in one test are one asked for and one from the
  // class's end.
  int created = 0, inits = 0, shutdowns = 0;
  // A counted reference to the class. Until the test releases it, the class cannot go, and neither
  // can the shutdown of its extension that comes with the class's end be seen.
  InterfacePtr<IRowTable> classAtInit;   // the class its helper served at Init
  InterfacePtr<IPropertyCollection> properties;
};

// The double keeps no state: it reads its answers from the script and writes what happens there,
// so the test can look at them after the extension is gone. The script is held by reference and
// has to outlive every double.
class ExtensionDouble final
    : public ComObject<IExtensionComponent, IClassBehaviourFlagsEx, IExtensionShapeProjection> {
 public:
  // Counting in the constructor lets a test prove that no object was made at all, not merely that
  // none was started.
  explicit ExtensionDouble(ExtensionScript& script) : ComObjectOn(nullptr), script_(script) { ++script_.created; }
  // Records the class and the properties before answering. A refused start therefore leaves
  // references in the script too, and the test must release them as after a good one.
  HRESULT Init(IHelperClassAccess* helper, IPropertyCollection* properties) override {
    ++script_.inits;
    helper->Class(script_.classAtInit.Reset());
    script_.properties.Assign(properties);
    return script_.initAnswer;
  }
  HRESULT Shutdown() override {
    ++script_.shutdowns;
    return S_OK;
  }
  HRESULT HasNoCustomBehaviour(VARIANT_BOOL* none) override { return HandOutValue(script_.noCustomBehaviour, none); }
  HRESULT CanWriteOutsideEditSession(VARIANT_BOOL* can) override {
    return HandOutValue(script_.writesOutsideSession, can);
  }
  HRESULT ProjectsForeignShapes(VARIANT_BOOL* projects) override { return HandOutValue(script_.projects, projects); }

 protected:
  // Switches the two optional interfaces off by script and leaves every other search to the base.
  // The flags are read at each query, so they have to be set before the class asks its extension
  // for these interfaces.
  void* FindInterface(REFIID iid) noexcept override {
    if (iid == IID_IClassBehaviourFlagsEx && !script_.answersFlags) return nullptr;
    if (iid == IID_IExtensionShapeProjection && !script_.answersProjection) return nullptr;
    return ComObjectOn::FindInterface(iid);
  }

 private:
  ExtensionScript& script_;
};

// The extension double's class while it lives: in the class table, and in the category of class
// extensions when `inCategory`.
class ExtensionClass final : public IClassFactory {
 public:
  // The class table and the category are separate registrations: with `inCategory` false the class
  // could be created by its ID, yet it is not listed as a class extension. That is how the test
  // tells a refusal by category from a missing class.
  ExtensionClass(const CLSID& classId, ExtensionScript& script, bool inCategory)
      : classId_(classId), script_(script), inCategory_(inCategory) {
    EXPECT_EQ(CoRegisterClassObject(classId_, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_), S_OK);
    if (inCategory_) {
      EXPECT_EQ(Categories()->RegisterClassImplCategories(classId_, 1, &CATID_GeoObjectClassExtensions), S_OK);
    }
  }
  // Undoes the registrations in reverse order. Revoking has to happen here, as the class table
  // holds a pointer to this stack object. Results are not checked, and the category is left alone
  // when the constructor did not register it.
  ~ExtensionClass() {
    if (inCategory_) Categories()->UnRegisterClassImplCategories(classId_, 1, &CATID_GeoObjectClassExtensions);
    CoRevokeClassObject(cookie_);
  }
  // A copy would carry the same cookie and revoke the registration a second time, and the class
  // table knows only the first object's address.
  ExtensionClass(const ExtensionClass&) = delete;
  ExtensionClass& operator=(const ExtensionClass&) = delete;

  // Unlike the double it makes, the factory has a single interface chain, so one pointer serves
  // both interface IDs; everything else gets null and E_NOINTERFACE.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // `made` holds the new double's first reference and the query adds the caller's, so a refused
  // interface ID destroys the double again. The cast picks one of its several interfaces, since
  // the conversion to IUnknown would otherwise be ambiguous. An outer object is ignored.
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    InterfacePtr<IUnknown> made;
    made.Attach(static_cast<IExtensionComponent*>(NewComObject<ExtensionDouble>(script_)));
    return made->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  // The category manager is created anew for each use, so nothing of it is held between the
  // constructor and the destructor.
  static InterfacePtr<ICatRegister> Categories() {
    return InterfacePtr<ICatRegister>::ConstructCreate(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER);
  }
  CLSID classId_;
  ExtensionScript& script_;
  bool inCategory_;
  DWORD cookie_ = 0;
};

// Can be created only while an ExtensionClass for it lives. Its ID can be stored in a class record
// without that, as the record holds just the ID.
constexpr CLSID kExtensionClass = MakeGuid("5d2c7a40-8f31-4e8b-9b0a-3c4e5f6a7b81");

class ClassLoadingTest : public sqlite_test::SqliteTest {
 protected:
  // The table exists in the store but not in the dictionary. Each test decides through Register
  // whether there are records to load, which also makes the case without records possible.
  void SetUp() override {
    SqliteTest::SetUp();
    table_ = CreateTableWithoutRecords(u"Parcels", Plain());
  }
  // Loaded row caches hold the workspace that holds them: dropped before it goes.
  void TearDown() override {
    if (workspace_) As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
  }

  // The fields of Parcels as the provider opens them: no alias, model name, default or flag.
  static InterfacePtr<IFieldList> Plain() {
    // The tests address these fields by position: 0 is OBJECTID, 1 is Name, 2 is Kind. Each call
    // makes a new list, so what one load merges into its fields cannot show up in the next.
    return MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"Name", kFieldTypeString, 20}, {u"Kind", kFieldTypeInteger}});
  }

  // Registers Parcels with the dictionary's inserts: its class record (the extension class and
  // properties when given), a feature-class record, and field information describing the fields.
  LONG Register(REFCLSID extension = CLSID_NULL, IUnknown* properties = nullptr) {
    // Starts as -1, the value that also marks a class without an ID, so a failed insert does not
    // pass for a registered class.
    LONG id = -1;
    // CLSID_NULL stands for no extension and is passed as a null pointer, so no extension class is
    // stored. Such a record loads as CLSID_Object, not as CLSID_NULL.
    EXPECT_EQ(InsertObjectClassRecord(workspace_.Get(), BString(u"Parcels"), Uid(CLSID_Feature).Get(),
                                      extension == CLSID_NULL ? nullptr : Uid(extension).Get(), properties, -1, &id),
              S_OK)
        << Utf16ToUtf8(PendingError());
    // The insert above takes neither alias nor model name, so they are set by SQL. There is no
    // WHERE clause: this relies on Parcels being the only class record.
    EXPECT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET AliasName = 'Land parcels', ModelName = 'Parcel'"), S_OK);
    // The values read back after loading are the feature type 1, the network ID -1 and the graph
    // ID 5.
    EXPECT_EQ(InsertFeatureClassRecord(workspace_.Get(), id, 1, 3, BString(u"Shape"), -1, 5), S_OK);
    // A list of its own, apart from the one the loaded class holds, so an alias or default found
    // there later can only have come through the dictionary. OBJECTID is not described, which
    // leaves two records, Name before Kind.
    auto described = MakeFields({{u"Name", kFieldTypeString, 20, false, u"Parcel name"}, {u"Kind", kFieldTypeInteger}});
    Describe(described.Get(), 0, u"NameModel", Variant(u"none"), VARIANT_TRUE);
    // The integer 7 comes back as the floating-point number 7.0, since the dictionary keeps
    // numeric defaults in one number column. The null model leaves the field's model name unset.
    Describe(described.Get(), 1, nullptr, Variant(int32_t(7)), VARIANT_FALSE);
    EXPECT_EQ(WriteFieldInfoRecords(workspace_.Get(), id, described.Get()), S_OK);
    return id;
  }

  // A failed ASSERT in here ends only this helper, not the test that called it, so the records
  // would still be written with what had been set up to then.
  static void Describe(IFieldList* list, LONG index, const char16_t* model, const Variant& value,
                       VARIANT_BOOL required) {
    InterfacePtr<IFieldDefinition> field;
    ASSERT_EQ(list->FieldAt(index, field.Reset()), S_OK);
    if (model) {
      ASSERT_EQ(As<IModelName>(field)->SetModelName(BString(model)), S_OK);
    }
    ASSERT_EQ(As<IFieldDefinitionEdit>(field)->SetDefaultValue(value), S_OK);
    ASSERT_EQ(As<IFieldDefinitionEdit>(field)->SetIsRequired(required), S_OK);
  }

  // True makes the following loads read from the row caches, false drops the caches and leaves
  // SQL. The tests call it after writing their records, so that the caches are built from rows
  // that are already there.
  void UseCaches(bool caches) {
    auto access = As<ISystemTableAccess>(workspace_);
    ASSERT_EQ(caches ? access->CreateAllSystemTableCaches() : access->DropAllSystemTableCaches(), S_OK);
  }

  // Replaces the fixture's field list each time, so Field() looks into the class made last. A null
  // workspace means the real one; the relationship test passes its wrapper instead.
  InterfacePtr<LoadingClass> NewClass(const char16_t* className = u"Parcels", bool featureClass = true,
                                      IWorkspace* workspace = nullptr) {
    fields_ = Plain();
    return LoadingClass::Make(table_.Get(), workspace ? workspace : workspace_.Get(), className, featureClass,
                              fields_.Get());
  }

  // Reads the very list the newest class holds, which is how the tests see the field information a
  // load has merged.
  InterfacePtr<IFieldDefinition> Field(LONG index) {
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(fields_->FieldAt(index, field.Reset()), S_OK);
    return field;
  }

  InterfacePtr<IRowTable> table_;
  // Shared with the class made last by NewClass, and null until the first one is made.
  InterfacePtr<IFieldList> fields_;
};

// One definition, read from the row caches or by SQL: the same class, feature class and fields.
class LoadingRoadTest : public ClassLoadingTest, public ::testing::WithParamInterface<bool> {};

// The object class is loaded first because it sets the class ID, and the feature-class and field
// records are stored under that ID. The expectations are the same for both parameter values, so
// the two ways of reading cannot drift apart.
TEST_P(LoadingRoadTest, ReadsTheSameDefinition) {
  const LONG id = Register();
  UseCaches(GetParam());
  auto loaded = NewClass();
  ASSERT_EQ(loaded->LoadObjectClassDefinition(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(loaded->LoadFeatureClassDefinition(), S_OK);
  ASSERT_EQ(loaded->LoadFieldInfo(), S_OK);

  EXPECT_EQ(loaded->Id(), id);
  EXPECT_EQ(loaded->Alias(), String(u"Land parcels"));
  EXPECT_EQ(loaded->Model(), String(u"Parcel"));
  EXPECT_EQ(loaded->InstanceClsid(), CLSID_Feature);
  // CLSID_Object is what a class without an extension reports; the same value returns after an
  // extension is shut down.
  EXPECT_EQ(loaded->ExtensionClsid(), CLSID_Object);
  EXPECT_EQ(loaded->SubtypeIndex(), -1);
  EXPECT_EQ(loaded->Feature(), 1);
  EXPECT_EQ(loaded->Network(), -1);
  EXPECT_EQ(loaded->Graph(), 5);

  BString text;
  ASSERT_EQ(Field(1)->AliasName(&text), S_OK);
  EXPECT_EQ(String(text), String(u"Parcel name"));
  ASSERT_EQ(As<IModelName>(Field(1))->ModelName(&text), S_OK);
  EXPECT_EQ(String(text), String(u"NameModel"));
  Variant value;
  ASSERT_EQ(Field(1)->DefaultValue(&value), S_OK);
  EXPECT_EQ(String(value.bstrVal), String(u"none"));
  // The variant holds the string from the previous call. It is cleared so that the next answer
  // does not overwrite a string nobody frees.
  value.Clear();
  ASSERT_EQ(Field(2)->DefaultValue(&value), S_OK);
  EXPECT_EQ(value.vt, VT_R8);  // stored as a number
  EXPECT_EQ(value.dblVal, 7.0);
  VARIANT_BOOL required = VARIANT_FALSE;
  ASSERT_EQ(Field(1)->IsRequired(&required), S_OK);
  EXPECT_EQ(required, VARIANT_TRUE);
  // The variable still holds VARIANT_TRUE from the field before, so VARIANT_FALSE can only come
  // from this call.
  ASSERT_EQ(Field(2)->IsRequired(&required), S_OK);
  EXPECT_EQ(required, VARIANT_FALSE);

  // One record for each described field, in the order they were written; OBJECTID, which was not
  // described, has none.
  ASSERT_EQ(loaded->Records().count, 2);
  const FieldDefaultRecord& name = *loaded->Records()[0];
  EXPECT_EQ(name.fieldName, String(u"Name"));
  EXPECT_TRUE(name.hasDefault);
  EXPECT_FALSE(name.isNumeric);
  EXPECT_EQ(name.defaultText, String(u"none"));
  const FieldDefaultRecord& kind = *loaded->Records()[1];
  EXPECT_EQ(kind.fieldName, String(u"Kind"));
  EXPECT_TRUE(kind.isNumeric);
  EXPECT_EQ(kind.defaultNumber, 7.0);
}

// Bool() supplies false and true: one run by SQL, one from the caches.
INSTANTIATE_TEST_SUITE_P(CachesAndSql, LoadingRoadTest, ::testing::Bool());

// If the quote ended the literal, the third name would turn the condition into Name = 'x' OR Name
// = 'Parcels' and find the record. S_FALSE shows that the whole text was compared as one name.
TEST_F(ClassLoadingTest, SqlMatchesTheNameExactlyAndAsALiteral) {
  Register();
  UseCaches(false);
  const struct {
    const char16_t* name;
    HRESULT expected;
  } cases[] = {
      {u"Parcels", S_OK},
      {u"PARCELS", S_FALSE},                     // exact case
      {u"x' OR Name = 'Parcels", S_FALSE},       // a quote stays inside the literal
      {u"Parcels' --", S_FALSE},
  };
  for (const auto& test : cases) {
    auto loaded = NewClass(test.name);
    EXPECT_EQ(loaded->LoadObjectClassDefinition(), test.expected) << Utf16ToUtf8(test.name);
    // The ID is set exactly when a row was found; otherwise it stays -1.
    EXPECT_EQ(loaded->Id() != -1, test.expected == S_OK);
  }
}

TEST_F(ClassLoadingTest, AClassWithoutRecordsIsNotInTheDictionary) {
  for (const bool caches : {true, false}) {
    UseCaches(caches);
    auto loaded = NewClass();
    // S_FALSE is a success code, so a caller that tests only for failure would take an
    // unregistered class for a loaded one.
    EXPECT_EQ(loaded->LoadObjectClassDefinition(), S_FALSE);
    EXPECT_EQ(loaded->LoadFeatureClassDefinition(), caches ? S_OK : S_FALSE);  // the cache's answer is not looked at
    EXPECT_EQ(loaded->LoadFieldInfo(), S_OK);
    EXPECT_EQ(loaded->Records().count, 0);
  }
}

// Feeds the row's values in directly, without a dictionary record, so each column can be wrong on
// its own. The stream holds a well-formed object of another class: its case fails because of the
// class, not because the bytes cannot be read.
TEST_F(ClassLoadingTest, ApplyingARowRefusesWhatItCannotUse) {
  auto stream = InterfacePtr<IStream>();
  stream.Attach(CreateMemoryStream());
  ASSERT_EQ(SaveObject(Create<IUnknown>(CLSID_QueryFilter).Get(), stream.Get(), TRUE), S_OK);
  const Variant null = [] {
    Variant value;
    value.vt = VT_NULL;
    return value;
  }();
  // A class ID is accepted as text in braces. The cases beside it show that a plain name and a
  // shortened ID are both refused.
  const Variant instance(u"{63401532-437d-410a-ad8f-7d6d3732bc38}");
  const struct {
    const char* what;
    Variant clsid, extClsid, extProps, subtypeField;
    HRESULT expected;
  } cases[] = {
      {"plain", instance, null, null, null, S_OK},
      {"no instance class", null, null, null, null, E_FAIL},
      {"unparsable instance class", Variant(u"Object"), null, null, null, E_FAIL},
      {"unparsable extension class", instance, Variant(u"{123}"), null, null, E_FAIL},
      {"properties that are no stream", instance, null, Variant(int32_t(3)), null, kExtensionPropertiesNotLoaded},
      {"properties of another class", instance, null, Variant(static_cast<IUnknown*>(stream.Get())), null,
       kExtensionPropertiesNotLoaded},
      {"a missing subtype field", instance, null, null, Variant(u"Zone"), kFieldNotFound},
      {"a subtype field", instance, null, null, Variant(u"kind"), S_OK},
  };
  for (const auto& test : cases) {
    auto loaded = NewClass();
    EXPECT_EQ(loaded->ApplyObjectClassRow(Variant(int32_t(12)), null, Variant(u"M"), test.clsid, test.extClsid,
                                          test.extProps, test.subtypeField, Variant(int32_t(4))),
              test.expected)
        << test.what;
    EXPECT_EQ(loaded->Id(), 12) << test.what;  // applied before anything can fail
    EXPECT_EQ(loaded->Model(), String(u"M"));
    // The message belongs to the extension properties alone. The other failures must not carry it,
    // nor may it linger from an earlier case.
    const bool reported = test.expected == kExtensionPropertiesNotLoaded;
    EXPECT_EQ(PendingError().find(u"Could not load the class extension property set.") != std::u16string::npos,
              reported)
        << test.what;
  }
  auto loaded = NewClass();
  ASSERT_EQ(loaded->ApplyObjectClassRow(Variant(int32_t(1)), null, null, instance, null, null, Variant(u"kind"), null),
            S_OK);
  // "kind" finds the field Kind at position 2: the subtype field is matched without regard to
  // case, unlike the class name in the SQL look-up.
  EXPECT_EQ(loaded->SubtypeIndex(), 2);
}

// Covers both directions: a property set survives the round trip through the dictionary, and any
// other stored object fails the load, raises the flag for a failed definition and leaves no
// properties behind.
TEST_F(ClassLoadingTest, ExtensionPropertiesLoadAsAPropertySetOnly) {
  auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
  ASSERT_EQ(properties->SetProperty(BString(u"Scale"), Variant(int32_t(500))), S_OK);
  Register(CLSID_NULL, properties.Get());
  for (const bool caches : {true, false}) {
    UseCaches(caches);
    for (int pass = 0; pass < 2; ++pass) {  // the cached blob is read from its start every time
      auto loaded = NewClass();
      ASSERT_EQ(loaded->LoadObjectClassDefinition(), S_OK);
      InterfacePtr<IPropertyCollection> read;
      ASSERT_EQ(loaded->ExtensionProperties(read.Reset()), S_OK);
      ASSERT_TRUE(read);
      Variant scale;
      ASSERT_EQ(read->GetProperty(BString(u"Scale"), &scale), S_OK);
      EXPECT_EQ(scale.lVal, 500);
    }
  }

  // A stored object of any other class is refused before it is made.
  ASSERT_EQ(Execute(u"DELETE FROM GDB_ObjectClasses"), S_OK);
  // Writing does not check the class of the object, so a query filter can be stored as properties;
  // the refusal comes only when the record is loaded.
  Register(CLSID_NULL, Create<IUnknown>(CLSID_QueryFilter).Get());
  UseCaches(false);
  auto loaded = NewClass();
  EXPECT_EQ(loaded->LoadObjectClassDefinition(), kExtensionPropertiesNotLoaded);
  EXPECT_EQ(PendingError(), u"Could not load the class extension property set. [Parcels]");
  EXPECT_TRUE(loaded->LoadFailed());
  InterfacePtr<IPropertyCollection> read;
  // The accessor itself still succeeds after the failed load and hands out null, so its result
  // alone does not tell whether there are properties.
  ASSERT_EQ(loaded->ExtensionProperties(read.Reset()), S_OK);
  EXPECT_FALSE(read);
}

TEST_F(ClassLoadingTest, FieldInformationOfAFieldFoundTwiceCountsOnlyByItsOwnName) {
  const LONG id = Register();
  auto objectId = MakeFields({{u"OBJECTID", kFieldTypeOID, 0, false, u"Identifier"}});
  ASSERT_EQ(WriteFieldInfoRecords(workspace_.Get(), id, objectId.Get()), S_OK);
  // The stored flag now claims that the object-ID field is editable, so the check below shows that
  // the merge overrides the record and does not merely repeat it.
  ASSERT_EQ(Execute(u"UPDATE GDB_FieldInfo SET IsEditable = 1 WHERE FieldName = 'OBJECTID'"), S_OK);
  // Rows for Name in turn: by its qualified name after its own row (passed over), then by its own
  // name again, stored anew after the qualified one (applied over it).
  const struct {
    const char16_t* rowName;
    const char16_t* alias;
    const char16_t* expected;
  } steps[] = {{u"Parcels.Name", u"Loose", u"Parcel name"}, {u"Name", u"Exact", u"Exact"}};
  // In the first step the DELETE finds nothing and the rows end up as Name, Parcels.Name: the
  // alias stays "Parcel name". In the second the row of Name is deleted and stored anew, giving
  // Parcels.Name, Name, and "Exact" wins. The last row alone would not explain both results.
  for (const auto& step : steps) {
    ASSERT_EQ(Execute((u"DELETE FROM GDB_FieldInfo WHERE FieldName = '" + std::u16string(step.rowName) + u"'").c_str()),
              S_OK);
    auto fields = MakeFields({{step.rowName, kFieldTypeString, 20, true, step.alias}});
    ASSERT_EQ(WriteFieldInfoRecords(workspace_.Get(), id, fields.Get()), S_OK);
    for (const bool caches : {true, false}) {
      UseCaches(caches);
      auto loaded = NewClass();
      ASSERT_EQ(loaded->LoadObjectClassDefinition(), S_OK);
      ASSERT_EQ(loaded->LoadFieldInfo(), S_OK);
      BString alias;
      ASSERT_EQ(Field(1)->AliasName(&alias), S_OK);
      EXPECT_EQ(std::u16string(alias), step.expected) << caches;
      ASSERT_EQ(Field(0)->AliasName(&alias), S_OK);
      EXPECT_EQ(std::u16string(alias), u"Identifier");
      // Starts as VARIANT_TRUE so that the expected VARIANT_FALSE has to be written by the call.
      VARIANT_BOOL editable = VARIANT_TRUE;
      ASSERT_EQ(Field(0)->IsEditable(&editable), S_OK);
      EXPECT_EQ(editable, VARIANT_FALSE);  // an object-ID field stays not editable
    }
  }
}

// A domain name the store does not know does not fail the load: the name is kept in the default
// record, at position 1 for Kind, and the field is left without a domain.
TEST_F(ClassLoadingTest, FieldInformationNamesAnUnknownDefaultDomain) {
  Register();
  ASSERT_EQ(Execute(u"UPDATE GDB_FieldInfo SET DefaultDomainName = 'Zones' WHERE FieldName = 'Kind'"), S_OK);
  auto loaded = NewClass();
  ASSERT_EQ(loaded->LoadObjectClassDefinition(), S_OK);
  ASSERT_EQ(loaded->LoadFieldInfo(), S_OK);
  ASSERT_EQ(loaded->Records().count, 2);
  EXPECT_EQ(loaded->Records()[1]->domainName, String(u"Zones"));
  InterfacePtr<IAttributeDomain> domain;
  // The result is not checked on purpose of the test's question: only the pointer matters here.
  Field(2)->Domain(domain.Reset());
  EXPECT_FALSE(domain);  // the store has none of that name
}

// The subtype field takes the stored default subtype code after the field rows are merged; a class
// whose code was never stored still loads (its field keeps its own default) and reports the missing
// code only when asked for it.
TEST_F(ClassLoadingTest, TheSubtypeFieldTakesTheDefaultSubtypeCodeAfterTheRows) {
  const LONG id = Register();
  ASSERT_EQ(Execute(u"UPDATE GDB_ObjectClasses SET SubtypeField = 'Kind'"), S_OK);
  // The case without a stored code has to run first, as the row inserted for the second one stays
  // in the dictionary.
  for (const bool stored : {false, true}) {
    if (stored) {
      String insert;
      // The default code is kept as a row of the default values for the subtype field with subtype
      // -1; its number, 4, is the code.
      insert.Format(u"INSERT INTO GDB_DefaultValues (ClassID, FieldName, Subtype, DefaultNumber) "
                    u"VALUES (%d, 'Kind', -1, 4)",
                    id);
      ASSERT_EQ(Execute(insert.c_str()), S_OK);
    }
    auto loaded = NewClass();
    ASSERT_EQ(loaded->LoadObjectClassDefinition(), S_OK);
    EXPECT_EQ(loaded->SubtypeIndex(), 2);
    ASSERT_EQ(loaded->LoadFieldInfo(), S_OK) << stored;
    BString alias;
    ASSERT_EQ(Field(1)->AliasName(&alias), S_OK);
    EXPECT_EQ(String(alias), String(u"Parcel name"));  // the rows are merged first
    LONG code = -1;
    EXPECT_EQ(loaded->DefaultSubtypeCode(&code), stored ? S_OK : kDefaultSubtypeCodeInvalid);
    if (stored) {
      EXPECT_EQ(code, 4);
      Variant value;
      ASSERT_EQ(Field(2)->DefaultValue(&value), S_OK);
      // The field row of Kind first merges its own default, 7, and the code 4 then replaces it.
      // The result is an integer variant, not the floating-point one that a merged row gives.
      EXPECT_EQ(value, Variant(int32_t(4)));
    }
  }
}

// ParcelSelf has the class at both ends and so belongs to both lists, while each of the other two
// belongs to one. The classes at the far ends, id + 100 and id + 200, do not exist; the load needs
// only the relationship records and their names.
TEST_F(ClassLoadingTest, RelationshipClassesAreOpenedByRole) {
  const LONG id = Register();
  RelationshipWorkspace workspace(workspace_.Get());
  const struct {
    const char16_t* name;
    LONG origin, destination;
  } relations[] = {{u"ParcelOwners", id, id + 100}, {u"ParcelSelf", id, id}, {u"ZoneParcels", id + 200, id}};
  for (const auto& relation : relations) {
    LONG relationId = -1;
    ASSERT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(relation.name), relation.origin,
                                            relation.destination, nullptr, nullptr, 2, 1, VARIANT_FALSE, VARIANT_FALSE,
                                            nullptr, nullptr, nullptr, nullptr, -1, &relationId),
              S_OK);
    // The record in the real dictionary and this entry share the name: the load finds the first
    // and opens the second by it.
    workspace.classes[relation.name] = RelationshipWithFlags::Make(1);
  }
  for (const bool caches : {true, false}) {
    UseCaches(caches);
    auto loaded = NewClass(u"Parcels", true, &workspace);
    ASSERT_EQ(loaded->LoadObjectClassDefinition(), S_OK);
    auto list = As<IClassRelationshipList>(static_cast<IDataset*>(loaded.Get()));
    LONG origin = 0, destination = 0, both = 0;
    // Role 2 counts the relationships with this class as origin, role 3 those with it as
    // destination, and role 1 both lists together. ParcelSelf is counted in each, so the sums are
    // 2, 2 and 4 for three relationship classes.
    ASSERT_EQ(list->Count(2, &origin), S_OK);
    ASSERT_EQ(list->Count(3, &destination), S_OK);
    ASSERT_EQ(list->Count(1, &both), S_OK);
    EXPECT_EQ(origin, 2);
    EXPECT_EQ(destination, 2);
    EXPECT_EQ(both, 4);
    // Each role's classes, and role 1 reading the origin list, then the destination list.
    std::map<IUnknown*, std::u16string> names;
    // Maps each object back to its name by pointer. An object that is not in the map would give an
    // empty name and make the comparison fail.
    for (const auto& [name, relationshipClass] : workspace.classes) names[relationshipClass.Get()] = name;
    const auto listed = [&](LONG role, LONG first, LONG count) {
      // A multiset ignores the order of opening but still notices a class that is listed twice.
      std::multiset<std::u16string> found;
      for (LONG i = first; i < first + count; ++i) {
        InterfacePtr<IRelationshipClassAccess> item;
        EXPECT_EQ(list->Item(role, i, item.Reset()), S_OK);
        found.insert(names[item.Get()]);
      }
      return found;
    };
    const std::multiset<std::u16string> asOrigin{u"ParcelOwners", u"ParcelSelf"};
    const std::multiset<std::u16string> asDestination{u"ParcelSelf", u"ZoneParcels"};
    EXPECT_EQ(listed(2, 0, origin), asOrigin);
    EXPECT_EQ(listed(3, 0, destination), asDestination);
    EXPECT_EQ(listed(1, 0, origin), asOrigin);
    // For role 1 the destination list starts where the origin list ends: positions 0 and 1 are
    // origins, 2 and 3 destinations.
    EXPECT_EQ(listed(1, origin, destination), asDestination);
    InterfacePtr<IRelationshipClassAccess> item;
    // The position after the last is refused: role 3 has 0 and 1, and role 1 has 0 to 3.
    EXPECT_EQ(list->Item(3, 2, item.Reset()), E_FAIL);
    EXPECT_EQ(list->Item(1, 4, item.Reset()), E_FAIL);
  }

  // A relationship class that cannot be opened ends the load with its failure.
  workspace.classes.erase(u"ZoneParcels");
  // The record of ZoneParcels is still in the dictionary, so the load finds its name and fails at
  // opening it; the workspace's own code comes back unchanged.
  auto loaded = NewClass(u"Parcels", true, &workspace);
  EXPECT_EQ(loaded->LoadObjectClassDefinition(), kTableNotFound);
}

TEST_F(ClassLoadingTest, AnExtensionStartsOnlyFromItsCategoryAndShutsDown) {
  auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
  Register(kExtensionClass, properties.Get());
  // Declared before the factories and the classes, so it is destroyed after them and the doubles
  // can still write their shutdown into it.
  ExtensionScript script;

  {  // Outside the category nothing is created.
    ExtensionClass registered(kExtensionClass, script, false);
    auto loaded = NewClass();
    ASSERT_EQ(loaded->LoadObjectClassDefinition(), S_OK);
    // The stored ID is loaded whether or not the class can be created; creating is left to
    // StartClassExtension.
    EXPECT_EQ(loaded->ExtensionClsid(), kExtensionClass);
    EXPECT_EQ(loaded->StartClassExtension(), kObjectClassExtensionNotCreated);
    const std::u16string error = PendingError();
    EXPECT_NE(error.find(u"Unable to create object class extension"), std::u16string::npos) << Utf16ToUtf8(error);
    EXPECT_EQ(script.created, 0);
  }
  {  // In the category but not in the class table: not created either.
    auto loaded = NewClass();
    ASSERT_EQ(loaded->LoadObjectClassDefinition(), S_OK);
    EXPECT_EQ(loaded->StartClassExtension(), kObjectClassExtensionNotCreated);
    PendingError();
  }

  ExtensionClass registered(kExtensionClass, script, true);
  {
    auto loaded = NewClass();
    ASSERT_EQ(loaded->LoadObjectClassDefinition(), S_OK);
    ASSERT_EQ(loaded->StartClassExtension(), S_OK);
    EXPECT_EQ(script.inits, 1);
    // Compares COM identity, as the helper may hand out another interface of the same object. The
    // cast picks one of the class's several bases.
    EXPECT_TRUE(script.classAtInit.EqualIdentity(static_cast<IDataset*>(loaded.Get())));
    // Without this the script would keep the class alive beyond the block, and the second shutdown
    // counted below would not come.
    script.classAtInit.Release();
    EXPECT_TRUE(script.properties);
    InterfacePtr<IUnknown> extension;
    ASSERT_EQ(loaded->Extension(extension.Reset()), S_OK);
    EXPECT_TRUE(extension);
    // The pointer is used again after the shutdown, so the test must not hold the extension
    // meanwhile.
    extension.Release();

    EXPECT_EQ(loaded->ShutdownClassExtension(), S_OK);
    EXPECT_EQ(script.shutdowns, 1);
    ASSERT_EQ(loaded->Extension(extension.Reset()), S_OK);
    EXPECT_FALSE(extension);
    EXPECT_EQ(loaded->ExtensionClsid(), CLSID_Object);
    // The shutdown has put CLSID_Object back as the extension's ID, and with that there is nothing
    // to start: S_FALSE, not a failure.
    EXPECT_EQ(loaded->StartClassExtension(), S_FALSE);  // no extension any more

    // Started again, it is shut down when the class goes.
    ASSERT_EQ(loaded->LoadObjectClassDefinition(), S_OK);
    // Loading the definition again brings the extension's ID back from the dictionary, which makes
    // a second start possible.
    ASSERT_EQ(loaded->StartClassExtension(), S_OK);
    script.classAtInit.Release();
    script.properties.Release();
  }
  // One shutdown was asked for and one came from the end of the class at the closing brace.
  EXPECT_EQ(script.shutdowns, 2);

  // A refused initialisation keeps neither the helper nor the extension.
  script.initAnswer = E_ACCESSDENIED;
  auto loaded = NewClass();
  ASSERT_EQ(loaded->LoadObjectClassDefinition(), S_OK);
  // The extension's own code, E_ACCESSDENIED, is replaced by the general one for a failed
  // initialisation.
  EXPECT_EQ(loaded->StartClassExtension(), kObjectClassExtensionNotInitialized);
  const std::u16string error = PendingError();
  EXPECT_NE(error.find(u"Unable to initialize object class extension"), std::u16string::npos) << Utf16ToUtf8(error);
  InterfacePtr<IUnknown> extension;
  ASSERT_EQ(loaded->Extension(extension.Reset()), S_OK);
  EXPECT_FALSE(extension);
  // The refused Init had already recorded the class and the properties, so the script still holds
  // both.
  script.classAtInit.Release();
  script.properties.Release();
}

// The behaviour flags from the class's kind, feature type, row class and topology membership.
TEST_F(ClassLoadingTest, BehaviourFlagsFollowTheKindOfClass) {
  // The two results are independent. Membership in a graph, with ID 3, asks for an edit session
  // without counting as custom behaviour; annotation is custom but needs no session; network
  // features are both.
  const struct {
    const char* what;
    bool featureClass;
    LONG featureType;
    CLSID instance;
    LONG graph;
    bool custom, needsSession;
  } cases[] = {
      {"a table of objects", false, 0, CLSID_Object, -1, false, false},
      {"a table of rows", false, 0, CLSID_Row, -1, false, false},
      {"a table of other objects", false, 0, CLSID_Feature, -1, true, false},
      {"simple features", true, 1, CLSID_Feature, -1, false, false},
      {"simple features in a topology", true, 1, CLSID_Feature, 3, false, true},
      {"simple features of another class", true, 1, CLSID_Object, -1, true, false},
      {"annotation", true, 11, CLSID_Feature, -1, true, false},
      {"network junctions", true, 7, CLSID_Feature, -1, true, true},
      {"network edges", true, 10, CLSID_Feature, -1, true, true},
  };
  for (const auto& test : cases) {
    auto loaded = NewClass(u"Parcels", test.featureClass);
    loaded->SetFeatureType(test.featureType);
    loaded->SetInstanceClsid(test.instance);
    loaded->SetGraph(test.graph);
    // All inputs are set before this call and the flags are read after it.
    EXPECT_FALSE(loaded->BindSpatialCache());
    EXPECT_EQ(loaded->Custom(), test.custom) << test.what;
    EXPECT_EQ(loaded->NeedsEditSession(), test.needsSession) << test.what;
    // Foreign shapes are projected for types outside 7 to 10: 1 and 11 are, the network types 7
    // and 10 are not.
    EXPECT_EQ(loaded->ProjectsForeignShapes(), test.featureType < 7 || test.featureType > 10) << test.what;
  }
}

// An extension that answers neither interface adds no custom behaviour and no need for a session,
// but it does stop the projection of foreign shapes. Projection has to be claimed through the
// interface, while the other two restrictions have to be asked for.
TEST_F(ClassLoadingTest, BehaviourFlagsFollowTheExtension) {
  ExtensionScript script;
  ExtensionClass registered(kExtensionClass, script, true);
  const struct {
    const char* what;
    bool answersFlags;
    VARIANT_BOOL noCustom, outside;
    bool answersProjection;
    VARIANT_BOOL projects;
    bool custom, needsSession, projectsShapes;
  } cases[] = {
      {"an extension asking nothing", false, VARIANT_TRUE, VARIANT_TRUE, false, VARIANT_TRUE, false, false, false},
      {"custom behaviour", true, VARIANT_FALSE, VARIANT_TRUE, true, VARIANT_TRUE, true, false, true},
      {"edits in an edit session", true, VARIANT_TRUE, VARIANT_FALSE, true, VARIANT_FALSE, false, true, false},
  };
  for (const auto& test : cases) {
    script.answersFlags = test.answersFlags;
    script.noCustomBehaviour = test.noCustom;
    script.writesOutsideSession = test.outside;
    script.answersProjection = test.answersProjection;
    script.projects = test.projects;
    auto loaded = NewClass();
    // The ID is set directly, so starting the extension needs no class record and no definition
    // load.
    loaded->SetExtensionClsid(kExtensionClass);
    ASSERT_EQ(loaded->StartClassExtension(), S_OK);
    EXPECT_FALSE(loaded->BindSpatialCache());
    EXPECT_EQ(loaded->Custom(), test.custom) << test.what;
    EXPECT_EQ(loaded->NeedsEditSession(), test.needsSession) << test.what;
    EXPECT_EQ(loaded->ProjectsForeignShapes(), test.projectsShapes) << test.what;
    // Drops the references to this pass's class, so it can go together with `loaded` before the
    // next one is made.
    script.classAtInit.Release();
    script.properties.Release();
  }
}

// Forward notification touches the origin and backward the destination; both ways touches either
// end. Being composite counts for the origin only, which is why a composite one seen from the
// destination with forward notification changes nothing. An affected class gets both flags.
TEST_F(ClassLoadingTest, BehaviourFlagsFollowTheRelationshipClasses) {
  const struct {
    const char* what;
    LONG role, notification;
    bool composite, affects;
  } cases[] = {
      {"origin of a plain one", 2, 1, false, false},
      {"origin of a composite one", 2, 1, true, true},
      {"origin notifying forward", 2, 2, false, true},
      {"origin notifying backward", 2, 3, false, false},
      {"origin notifying both ways", 2, 4, false, true},
      {"destination notifying forward", 3, 2, true, false},
      {"destination notifying backward", 3, 3, false, true},
      {"destination notifying both ways", 3, 4, false, true},
  };
  for (const auto& test : cases) {
    auto loaded = NewClass(u"Parcels", false);
    auto list = As<IClassRelationshipList>(static_cast<IDataset*>(loaded.Get()));
    // Added later, the list applies it at once; computed again, the class's enumerators find it.
    ASSERT_EQ(list->Add(test.role, RelationshipWithFlags::Make(test.notification, test.composite).Get()), S_OK);
    EXPECT_EQ(loaded->Custom(), test.affects) << test.what;
    EXPECT_EQ(loaded->NeedsEditSession(), test.affects) << test.what;
    // Computing the flags anew must give the same answers as Add did, so neither way may know a
    // rule that the other lacks.
    EXPECT_EQ(loaded->ComputeBehaviourFlags(), S_OK);
    EXPECT_EQ(loaded->Custom(), test.affects) << test.what;
    EXPECT_EQ(loaded->NeedsEditSession(), test.affects) << test.what;
  }
  auto loaded = NewClass(u"Parcels", false);
  auto list = As<IClassRelationshipList>(static_cast<IDataset*>(loaded.Get()));
  // Role 1 joins both lists for reading only. Adding needs one definite end, so it is refused.
  EXPECT_EQ(list->Add(1, RelationshipWithFlags::Make(4).Get()), E_INVALIDARG);
}

}  // namespace
}  // namespace classes_test
