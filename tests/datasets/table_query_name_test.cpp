// TableQueryName and FeatureQueryName on real geodatabase files: their streams byte for byte, older
// and refused versions, texts pending until the workspace is reached, the definition kept as a
// private copy, Open through the workspace's own query classes or the query-table factory (a double
// until the query tables land, matching names as the shared factory does), the measured stream size,
// the retarget, and hostile streams whose query texts try to write to the file.
#include "datasets/table_query_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../dictionary/class_double_registration.h"
#include "com/error_codes.h"
#include "com/method_bodies.h"
#include "interfaces/classes.h"
#include "interfaces/names.h"
#include "name_streams.h"
#include "query_table_factory_double.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/workspace_name_stubs.h"

namespace sqlite_test {
namespace {

using datasets_test::QueryTableFactoryDouble;
using names_test::Bytes;
using names_test::Layout;

// A workspace that is its own workspace name and answers the query-class operation with
// `container` (E_NOTIMPL while it is null), recording the names it was asked for; its query
// definitions are those of the real workspace `real`.
class QueryClassWorkspace final
    : public test_support::WorkspaceNameStubs<ComObject<INameMoniker, IWorkspaceName, IWorkspaceTableAccess>> {
 public:
  explicit QueryClassWorkspace(InterfacePtr<IWorkspaceTableAccess> workspace)
      : WorkspaceNameStubs(nullptr), real(workspace) {}

  InterfacePtr<IWorkspaceTableAccess> real;
  InterfacePtr<IUnknown> container;
  std::vector<std::u16string> asked;

  HRESULT Open(IUnknown** object) override {
    *object = static_cast<INameMoniker*>(this);
    AddRef();
    return S_OK;
  }

  HRESULT OpenTable(BSTR n, IRowTable** t) override { return ReturnNotImplemented(n, t); }
  HRESULT CreateTable(BSTR n, IFieldList* f, IUID* i, IUID* e, BSTR k, IRowTable** t) override {
    return ReturnNotImplemented(n, f, i, e, k, t);
  }
  HRESULT OpenFeatureClass(BSTR n, IGeometryClass** c) override { return ReturnNotImplemented(n, c); }
  HRESULT OpenClassByName(BSTR n, IObjectClassSchema** c) override { return ReturnNotImplemented(n, c); }
  HRESULT OpenFeatureDataset(BSTR n, IFeatureDataset** d) override { return ReturnNotImplemented(n, d); }
  HRESULT CreateFeatureClass(BSTR n, IFieldList* f, IUID* i, IUID* e, LONG t, BSTR s, BSTR k, IGeometryClass** c) override {
    return ReturnNotImplemented(n, f, i, e, t, s, k, c);
  }
  HRESULT CreateQueryDefinition(IQueryDefinition** query) override { return real->CreateQueryDefinition(query); }
  HRESULT OpenQueryDefinition(BSTR name, IQueryDefinition*, IUnknown** classes) override {
    asked.push_back(name);
    if (!container) return E_NOTIMPL;
    *classes = container.Get();
    container->AddRef();
    return S_OK;
  }
  HRESULT OpenRelationshipClass(BSTR n, IUnknown** r) override { return ReturnNotImplemented(n, r); }
  HRESULT CreateRelationshipClass(BSTR n, IUnknown* o, IUnknown* d, IPropertyCollection* s, IUnknown** r) override {
    return ReturnNotImplemented(n, o, d, s, r);
  }
};

// A query definition that cannot be copied (no IDuplicable).
class PlainQueryDefinition final : public ComObject<IQueryDefinition> {
 public:
  PlainQueryDefinition() : ComObjectOn(nullptr) {}
  HRESULT Tables(BSTR* t) override { return ReturnNotImplemented(t); }
  HRESULT SetTables(BSTR t) override { return ReturnNotImplemented(t); }
  HRESULT SubFields(BSTR* s) override { return ReturnNotImplemented(s); }
  HRESULT SetSubFields(BSTR s) override { return ReturnNotImplemented(s); }
  HRESULT WhereClause(BSTR* w) override { return ReturnNotImplemented(w); }
  HRESULT SetWhereClause(BSTR w) override { return ReturnNotImplemented(w); }
  HRESULT Evaluate(IRowCursor** c) override { return ReturnNotImplemented(c); }
  HRESULT EvaluateRecycling(VARIANT_BOOL r, IRowCursor** c) override { return ReturnNotImplemented(r, c); }
};

// An object without IQueryTableFactory (a marker interface only), standing where the factory is
// looked for.
class NotAFactory final : public ComObject<IClassNameMarker> {
 public:
  NotAFactory() : ComObjectOn(nullptr) {}
};

using Texts = std::vector<std::u16string>;

class QueryNameTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    FillParcels(workspace_, {u"a", u"b", u"c"});
  }
  void TearDown() override {
    QueryTableFactoryDouble::tables.clear();
    QueryTableFactoryDouble::refused.clear();
  }

  // A table Parcels (OBJECTID, NAME) in `workspace` holding one row per name.
  void FillParcels(const InterfacePtr<IWorkspace>& workspace, std::initializer_list<const char16_t*> names) {
    InterfacePtr<IRowTable> table;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace)->CreateTable(
                  BString(u"Parcels"), MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}).Get(),
                  nullptr, nullptr, nullptr, table.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    for (const char16_t* name : names) Insert(table.Get(), {Variant(), Variant(name)});
  }

  InterfacePtr<IWorkspaceName> OwnName(const InterfacePtr<IWorkspace>& workspace) {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(workspace)->FullName(name.Reset()), S_OK);
    return As<IWorkspaceName>(name);
  }

  // A workspace name of the file `file` in the test's folder (which need not exist yet).
  InterfacePtr<IWorkspaceName> NameOfFile(const char* file) {
    auto setup = Create<IWorkspaceNameSetup>(CLSID_WorkspaceName);
    const std::u16string path = Wide(folder_.path()) + u"/" + Wide(file);
    EXPECT_EQ(setup->InitializeName(BString(path.c_str()), nullptr, factory_.Get()), S_OK);
    return As<IWorkspaceName>(setup);
  }

  // A query definition of this test's workspace holding `texts` (sub-fields, tables, where clause).
  InterfacePtr<IQueryDefinition> Query(const Texts& texts) {
    InterfacePtr<IQueryDefinition> query;
    EXPECT_EQ(Access()->CreateQueryDefinition(query.Reset()), S_OK);
    EXPECT_EQ(query->SetSubFields(BString(texts[0].c_str())), S_OK);
    EXPECT_EQ(query->SetTables(BString(texts[1].c_str())), S_OK);
    EXPECT_EQ(query->SetWhereClause(BString(texts[2].c_str())), S_OK);
    return query;
  }

  // A query name of class `classId` named ParcelQuery over this test's workspace holding a copy
  // of a definition with `texts`.
  InterfacePtr<IQueryNameDefinition> QueryName(REFCLSID classId, const Texts& texts) {
    auto name = Create<IQueryNameDefinition>(classId);
    EXPECT_EQ(As<IDatasetMoniker>(name)->SetName(BString(u"ParcelQuery")), S_OK);
    EXPECT_EQ(As<IDatasetMoniker>(name)->SetWorkspaceName(OwnName(workspace_).Get()), S_OK);
    EXPECT_EQ(name->SetQueryDefinition(Query(texts).Get()), S_OK);
    return name;
  }

  // The texts of the name's definition; {"<none>"} without one.
  static Texts TextsOf(const InterfacePtr<IQueryNameDefinition>& name) {
    InterfacePtr<IQueryDefinition> query;
    EXPECT_EQ(name->QueryDefinition(query.Reset()), S_OK);
    if (!query) return {u"<none>"};
    Texts texts;
    for (auto get : {&IQueryDefinition::SubFields, &IQueryDefinition::Tables, &IQueryDefinition::WhereClause}) {
      BSTR text = nullptr;
      EXPECT_EQ((query.Get()->*get)(&text), S_OK);
      texts.push_back(Take(text));
    }
    return texts;
  }

  // The name's stream layout up to the query texts: version, Name, MonikerText, Category, workspace.
  static Layout Head(int16_t version, const InterfacePtr<IWorkspaceName>& workspaceName) {
    return Layout().Value(version).Text(u"ParcelQuery").Text(u"").Text(u"").Object(workspaceName);
  }

  static HRESULT OpenName(const InterfacePtr<IQueryNameDefinition>& name, InterfacePtr<IUnknown>& opened) {
    return As<INameMoniker>(name)->Open(opened.Reset());
  }

  dictionary_test::ClassDoubleRegistration<QueryTableFactoryDouble> factoryClass_{CLSID_QueryTableFactory};
};

TEST_F(QueryNameTest, SavesItsLayoutByteForByteAndLoadsItBack) {
  auto name = QueryName(CLSID_TableQueryName, {u"OBJECTID, NAME", u"Parcels", u"NAME = 'b'"});
  ASSERT_EQ(As<INameMoniker>(name)->PutMonikerText(BString(u"note")), S_OK);
  ASSERT_EQ(As<IDatasetMoniker>(name)->SetCategory(BString(u"Query")), S_OK);
  ASSERT_EQ(name->SetPrimaryKey(BString(u"OBJECTID")), S_OK);
  ASSERT_EQ(name->SetGenerateIDs(VARIANT_TRUE), S_OK);
  const Bytes expected = Layout()
                             .Value(int16_t(2))
                             .Text(u"ParcelQuery")
                             .Text(u"note")
                             .Text(u"Query")
                             .Object(OwnName(workspace_))
                             .Text(u"OBJECTID, NAME")
                             .Text(u"Parcels")
                             .Text(u"NAME = 'b'")
                             .Text(u"OBJECTID")
                             .Value(int16_t(-1))
                             .bytes();
  EXPECT_EQ(names_test::SavedBytes(name), expected);

  // Loaded back: the texts go into a definition of the workspace at once; the same bytes again.
  auto loaded = Create<IQueryNameDefinition>(CLSID_TableQueryName);
  ASSERT_EQ(names_test::LoadBytes(loaded, expected), S_OK);
  EXPECT_EQ(TextsOf(loaded), (Texts{u"OBJECTID, NAME", u"Parcels", u"NAME = 'b'"}));
  EXPECT_EQ(names_test::SavedBytes(loaded), expected);
  LONG type = 0;
  EXPECT_EQ(As<IDatasetMoniker>(loaded)->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeTable);
  CLSID classId{};
  EXPECT_EQ(As<IPersistStream>(loaded)->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_TableQueryName);

  // The measured size: what SaveObject writes (class ID, present mark, the stream), whatever the
  // caller's variable held, however often asked.
  for (int ask = 0; ask < 2; ++ask) {
    ULARGE_INTEGER size;
    size.QuadPart = 0xFEEDFACECAFEBEEF;
    ASSERT_EQ(As<IPersistStream>(loaded)->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 16 + 4 + expected.size());
  }

  // A new name: three empty texts, the null workspace name, three empty query texts, no key, flag 0.
  auto empty = Create<IQueryNameDefinition>(CLSID_TableQueryName);
  const auto none = Layout().Value(int16_t(2)).Text(u"").Text(u"").Text(u"").NullObject();
  EXPECT_EQ(names_test::SavedBytes(empty), Layout(none).Text(u"").Text(u"").Text(u"").Text(u"").Value(int16_t(0)).bytes());
}

TEST_F(QueryNameTest, FeatureQueryNameAddsTheFeatureClassPropertiesToItsStream) {
  auto name = QueryName(CLSID_FeatureQueryName, {u"*", u"Parcels", u""});
  auto feature = As<IFeatureClassMoniker>(name);
  LONG value = 0;
  EXPECT_EQ(feature->GeometryType(&value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(feature->FeatureType(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(As<IDatasetMoniker>(name)->Type(&value), S_OK);
  EXPECT_EQ(value, kDatasetTypeFeatureClass);
  InterfacePtr<IDatasetMoniker> dataset;
  EXPECT_EQ(feature->FeatureDatasetName(dataset.Reset()), kOperationNotSupported);
  EXPECT_EQ(feature->SetFeatureDatasetName(nullptr), kOperationNotSupported);
  EXPECT_EQ(feature->GeometryType(nullptr), E_POINTER);
  ASSERT_EQ(feature->SetShapeFieldName(BString(u"SHAPE")), S_OK);
  ASSERT_EQ(feature->SetGeometryType(4), S_OK);
  ASSERT_EQ(feature->SetFeatureType(8), S_OK);

  const Layout query = Layout(Head(2, OwnName(workspace_))).Text(u"*").Text(u"Parcels").Text(u"");
  const Bytes expected = Layout(query).Text(u"").Value(int16_t(0)).Text(u"SHAPE").Value(int32_t(4)).Value(int32_t(8)).bytes();
  EXPECT_EQ(names_test::SavedBytes(name), expected);
  auto loaded = Create<IQueryNameDefinition>(CLSID_FeatureQueryName);
  ASSERT_EQ(names_test::LoadBytes(loaded, expected), S_OK);
  EXPECT_EQ(names_test::SavedBytes(loaded), expected);
  CLSID classId{};
  EXPECT_EQ(As<IPersistStream>(loaded)->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_FeatureQueryName);

  // Version 1 has no key fields but the feature-class properties follow all the same.
  const Bytes older = Layout(Head(1, OwnName(workspace_)))
                          .Text(u"*").Text(u"Parcels").Text(u"")
                          .Text(u"SHAPE").Value(int32_t(3)).Value(int32_t(1)).bytes();
  ASSERT_EQ(names_test::LoadBytes(loaded, older), S_OK);
  EXPECT_EQ(As<IFeatureClassMoniker>(loaded)->GeometryType(&value), S_OK);
  EXPECT_EQ(value, 3);
  BSTR shape = nullptr;
  EXPECT_EQ(As<IFeatureClassMoniker>(loaded)->ShapeFieldName(&shape), S_OK);
  EXPECT_EQ(Take(shape), u"SHAPE");
}

TEST_F(QueryNameTest, OlderVersionsKeepTheKeyFieldsAndHigherOnesAreRefused) {
  const auto workspaceName = OwnName(workspace_);
  const Layout query = Layout(Head(0, workspaceName)).Text(u"NAME").Text(u"Parcels").Text(u"");
  const Bytes current = Layout(query).Text(u"OBJECTID").Value(int16_t(-1)).bytes();
  const Bytes withoutKeys = query.bytes();
  const struct {
    int16_t version;
    const Bytes& bytes;
    HRESULT load;
    const char16_t* name;
    const char16_t* key;
    VARIANT_BOOL generate;
  } cases[] = {
      {3, current, E_FAIL, u"kept", u"kept", 0},
      {2, current, S_OK, u"ParcelQuery", u"OBJECTID", -1},
      {1, withoutKeys, S_OK, u"ParcelQuery", u"kept", 0},
      {0, withoutKeys, S_OK, u"ParcelQuery", u"kept", 0},
      {-4, withoutKeys, S_OK, u"ParcelQuery", u"kept", 0},
  };
  for (const auto& each : cases) {
    Bytes bytes = each.bytes;
    std::memcpy(bytes.data(), &each.version, 2);
    auto name = Create<IQueryNameDefinition>(CLSID_TableQueryName);
    ASSERT_EQ(As<IDatasetMoniker>(name)->SetName(BString(u"kept")), S_OK);
    ASSERT_EQ(name->SetPrimaryKey(BString(u"kept")), S_OK);
    EXPECT_EQ(names_test::LoadBytes(name, bytes), each.load) << each.version;
    BSTR text = nullptr;
    EXPECT_EQ(As<IDatasetMoniker>(name)->Name(&text), S_OK);
    EXPECT_EQ(Take(text), each.name) << each.version;
    EXPECT_EQ(name->PrimaryKey(&text), S_OK);
    EXPECT_EQ(Take(text), each.key) << each.version;
    VARIANT_BOOL generate = 1;
    EXPECT_EQ(name->GenerateIDs(&generate), S_OK);
    EXPECT_EQ(generate, each.generate) << each.version;
  }

  // The workspace-name slot takes WorkspaceName only.
  const Bytes foreign = Layout()
                            .Value(int16_t(2)).Text(u"x").Text(u"").Text(u"")
                            .Object(names_test::NewObject(CLSID_TableName))
                            .bytes();
  EXPECT_EQ(names_test::LoadBytes(Create<IQueryNameDefinition>(CLSID_TableQueryName), foreign), E_ACCESSDENIED);
}

TEST_F(QueryNameTest, TextsWaitUntilTheWorkspaceIsReached) {
  auto empty = Create<IQueryNameDefinition>(CLSID_TableQueryName);
  InterfacePtr<IUnknown> opened;
  EXPECT_EQ(OpenName(empty, opened), E_PENDING);

  // A stream naming a file that does not exist yet: loaded, its texts pending (and saved as such).
  const Bytes bytes = Layout(Head(2, NameOfFile("later.geodatabase")))
                          .Text(u"NAME").Text(u"Parcels").Text(u"NAME <> 'a'")
                          .Text(u"").Value(int16_t(0))
                          .bytes();
  auto name = Create<IQueryNameDefinition>(CLSID_TableQueryName);
  ASSERT_EQ(names_test::LoadBytes(name, bytes), S_OK);
  EXPECT_EQ(TextsOf(name), Texts{u"<none>"});
  EXPECT_EQ(names_test::SavedBytes(name), bytes);
  EXPECT_EQ(OpenName(name, opened), E_PENDING);
  EXPECT_FALSE(opened);

  // Once the file is there, Open applies the texts and that file's workspace opens the query as
  // its own class.
  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "later.geodatabase"), S_OK);
  {
    auto later = Open(Wide(folder_.path()) + u"/later.geodatabase");
    FillParcels(later, {u"a", u"z", u"y", u"x"});
  }
  ASSERT_EQ(OpenName(name, opened), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(QueryTableFactoryDouble::tables.empty());
  LONG rows = 0;
  ASSERT_EQ(As<IRowTable>(opened)->RowCount(nullptr, &rows), S_OK);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(TextsOf(name), (Texts{u"NAME", u"Parcels", u"NAME <> 'a'"}));
  EXPECT_EQ(names_test::SavedBytes(name), bytes);
}

TEST_F(QueryNameTest, KeepsAPrivateCopyOfTheDefinitionPut) {
  auto original = Query({u"NAME", u"Parcels", u""});
  auto name = Create<IQueryNameDefinition>(CLSID_TableQueryName);
  ASSERT_EQ(name->SetQueryDefinition(original.Get()), S_OK);
  ASSERT_EQ(original->SetWhereClause(BString(u"NAME = 'c'")), S_OK);
  EXPECT_EQ(TextsOf(name), (Texts{u"NAME", u"Parcels", u""}));
  InterfacePtr<IQueryDefinition> held;
  ASSERT_EQ(name->QueryDefinition(held.Reset()), S_OK);
  EXPECT_NE(held.Get(), original.Get());
  EXPECT_EQ(name->QueryDefinition(nullptr), E_POINTER);

  // A definition that cannot be copied leaves none; so does null.
  InterfacePtr<IQueryDefinition> plain;
  plain.Attach(new PlainQueryDefinition);
  EXPECT_EQ(name->SetQueryDefinition(plain.Get()), S_OK);
  EXPECT_EQ(TextsOf(name), Texts{u"<none>"});
  ASSERT_EQ(name->SetQueryDefinition(original.Get()), S_OK);
  EXPECT_EQ(name->SetQueryDefinition(nullptr), S_OK);
  EXPECT_EQ(TextsOf(name), Texts{u"<none>"});

  // A definition put replaces texts still pending from a load.
  const auto pending = Layout(Head(2, NameOfFile("missing.geodatabase"))).Text(u"*").Text(u"Gone").Text(u"");
  ASSERT_EQ(names_test::LoadBytes(name, Layout(pending).Text(u"").Value(int16_t(0)).bytes()), S_OK);
  ASSERT_EQ(name->SetQueryDefinition(original.Get()), S_OK);
  const Bytes saved = names_test::SavedBytes(name);
  const Bytes expected = Layout(Head(2, NameOfFile("missing.geodatabase")))
                             .Text(u"NAME").Text(u"Parcels").Text(u"NAME = 'c'")
                             .Text(u"").Value(int16_t(0))
                             .bytes();
  EXPECT_EQ(saved, expected);
}

TEST_F(QueryNameTest, OpenAsksTheWorkspaceOnlyWithoutKeysOrNumbering) {
  // A feature dataset holding one class stands for the workspace's own class of the query.
  const LONG datasetId = CreateFeatureDataset(u"Only");
  CreateClassInDataset(datasetId, u"Member", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}}));
  InterfacePtr<IWorkspaceName> workspace;
  auto* double_ = new QueryClassWorkspace(Access());
  workspace.Attach(double_);
  auto name = QueryName(CLSID_TableQueryName, {u"*", u"Parcels", u""});
  ASSERT_EQ(As<IDatasetMoniker>(name)->SetWorkspaceName(workspace.Get()), S_OK);

  // The workspace answers nothing of its own: the factory opens it.
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(OpenName(name, opened), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(double_->asked, Texts{u"ParcelQuery"});
  EXPECT_EQ(QueryTableFactoryDouble::tables.size(), 1u);

  // A container of exactly one class: that class, without the factory.
  double_->container = InterfacePtr<IUnknown>(OpenDataset(u"Only").Get());
  ASSERT_EQ(OpenName(name, opened), S_OK);
  InterfacePtr<IGeometryClass> member;
  ASSERT_EQ(As<IClassContainer>(double_->container)->ClassAt(0, member.Reset()), S_OK);
  EXPECT_TRUE(opened.EqualIdentity(member));
  EXPECT_EQ(double_->asked.size(), 2u);

  // With a key list or numbered IDs the workspace is not asked.
  ASSERT_EQ(name->SetPrimaryKey(BString(u"OBJECTID")), S_OK);
  EXPECT_EQ(OpenName(name, opened), S_OK);
  ASSERT_EQ(name->SetPrimaryKey(BString(u"")), S_OK);
  ASSERT_EQ(name->SetGenerateIDs(VARIANT_TRUE), S_OK);
  EXPECT_EQ(OpenName(name, opened), S_OK);
  EXPECT_EQ(double_->asked.size(), 2u);
  double_->container = nullptr;

  // Where the factory is looked for, an object that is none: E_NOINTERFACE.
  dictionary_test::ClassDoubleRegistration<NotAFactory> notAFactory(CLSID_QueryTableFactory);
  EXPECT_EQ(OpenName(name, opened), E_NOINTERFACE);
  EXPECT_FALSE(opened);
}

TEST_F(QueryNameTest, TheFactoryServesEqualNamesWithOneTable) {
  const Texts texts = {u"OBJECTID, NAME", u"Parcels", u"NAME <> 'a'"};
  auto first = QueryName(CLSID_TableQueryName, texts);
  auto twin = QueryName(CLSID_TableQueryName, texts);
  auto other = QueryName(CLSID_TableQueryName, {u"OBJECTID, NAME", u"Parcels", u"NAME = 'a'"});

  // Each step: the name changed, opened, and the table it gets (by the order of first opening).
  InterfacePtr<IUnknown> tables[4];
  const auto expectTable = [&](const InterfacePtr<IQueryNameDefinition>& name, size_t table) {
    InterfacePtr<IUnknown> opened;
    ASSERT_EQ(OpenName(name, opened), S_OK) << Utf16ToUtf8(PendingError());
    if (!tables[table]) tables[table] = opened;
    EXPECT_TRUE(opened.EqualIdentity(tables[table])) << table;
  };
  // Without keys or numbered IDs the SQLite workspace opens a query class of its own each time.
  InterfacePtr<IUnknown> own, ownTwin;
  ASSERT_EQ(OpenName(first, own), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(OpenName(twin, ownTwin), S_OK);
  EXPECT_FALSE(own.EqualIdentity(ownTwin));
  EXPECT_TRUE(QueryTableFactoryDouble::tables.empty());

  ASSERT_EQ(first->SetPrimaryKey(BString(u"OBJECTID")), S_OK);
  ASSERT_EQ(twin->SetPrimaryKey(BString(u"objectid")), S_OK);
  ASSERT_EQ(other->SetPrimaryKey(BString(u"OBJECTID")), S_OK);
  expectTable(first, 0);  // a key list
  expectTable(twin, 0);   // another name and definition, equal, of the same workspace, the same keys ignoring case
  expectTable(other, 1);  // another where clause
  ASSERT_EQ(twin->SetPrimaryKey(BString(u"")), S_OK);
  ASSERT_EQ(twin->SetGenerateIDs(VARIANT_TRUE), S_OK);
  expectTable(twin, 2);   // no key list, numbered IDs
  ASSERT_EQ(first->SetPrimaryKey(BString(u"")), S_OK);
  ASSERT_EQ(first->SetGenerateIDs(VARIANT_TRUE), S_OK);
  expectTable(first, 2);  // the same without keys: the same ID flag
  EXPECT_EQ(QueryTableFactoryDouble::tables.size(), 3u);
  EXPECT_EQ(QueryTableFactoryDouble::tables[0].rows, 2);
  EXPECT_EQ(QueryTableFactoryDouble::tables[1].rows, 1);
}

TEST_F(QueryNameTest, RetargetPassesOnAndRemakesTheDefinitionInTheNewWorkspace) {
  auto name = QueryName(CLSID_TableQueryName, {u"NAME", u"Parcels", u""});
  auto retarget = As<IWorkspaceRetarget>(name);
  auto self = As<IDataset>(workspace_);
  EXPECT_EQ(retarget->Retarget(nullptr, self.Get()), E_POINTER);
  EXPECT_EQ(As<IWorkspaceRetarget>(Create<IQueryNameDefinition>(CLSID_TableQueryName))->Retarget(self.Get(), self.Get()),
            S_OK);

  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "other.geodatabase"), S_OK);
  auto other = Open(Wide(folder_.path()) + u"/other.geodatabase");
  FillParcels(other, {u"o"});
  ASSERT_EQ(retarget->Retarget(self.Get(), As<IDataset>(other).Get()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IWorkspaceName> workspaceName;
  ASSERT_EQ(As<IDatasetMoniker>(name)->WorkspaceName(workspaceName.Reset()), S_OK);
  BSTR connection = nullptr;
  ASSERT_EQ(As<IWorkspaceConnectionString>(workspaceName)->ConnectionString(&connection), S_OK);
  EXPECT_EQ(Take(connection), u"DATABASE=" + Wide(folder_.path()) + u"/other.geodatabase");
  // The definition made over the first workspace is gone; its texts wait for the workspace named now.
  EXPECT_EQ(TextsOf(name), Texts{u"<none>"});
  ASSERT_EQ(As<IDatasetMoniker>(name)->SetWorkspaceName(OwnName(other).Get()), S_OK);
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(OpenName(name, opened), S_OK) << Utf16ToUtf8(PendingError());
  LONG rows = 0;
  ASSERT_EQ(As<IRowTable>(opened)->RowCount(nullptr, &rows), S_OK);
  EXPECT_EQ(rows, 1);
  InterfacePtr<IWorkspace> openedIn;
  ASSERT_EQ(As<IDataset>(opened)->Workspace(openedIn.Reset()), S_OK);
  EXPECT_TRUE(openedIn.EqualIdentity(other));
  EXPECT_EQ(TextsOf(name), (Texts{u"NAME", u"Parcels", u""}));
}

// Query texts from a crafted stream reach the provider's query definition, which builds one
// read-only SELECT: none of them writes to the file, whatever Open answers.
TEST_F(QueryNameTest, HostileStreamsCannotWriteThroughTheQuery) {
  const Texts hostile[] = {
      {u"*", u"Parcels", u"1 = 1; DROP TABLE Parcels"},
      {u"*", u"Parcels", u"NAME = 'a'; DELETE FROM Parcels"},
      {u"*", u"Parcels", u"NAME = 'a' OR 1 = (DELETE FROM Parcels)"},
      {u"*", u"Parcels; DROP TABLE Parcels", u""},
      {u"*", u"Parcels", u"NAME IN (SELECT NAME FROM Parcels); UPDATE Parcels SET NAME = 'x'"},
      {u"OBJECTID; DELETE FROM Parcels", u"Parcels", u""},
      {u"*", u"Parcels", u"1 = 1); ATTACH DATABASE 'evil.db' AS evil; --"},
      {u"*", u"Parcels", u"NAME = 'a' -- '; DROP TABLE Parcels"},
      {u"*", u"Parcels", u"NAME = load_extension('evil')"},
  };
  PlainConnection before(path_);
  const auto schema = before.Rows("SELECT type, name FROM sqlite_master ORDER BY name");
  const auto rows = before.Rows("SELECT OBJECTID, NAME FROM Parcels ORDER BY OBJECTID");
  ASSERT_EQ(rows.size(), 3u);
  for (const Texts& texts : hostile) {
    const Bytes bytes = Layout(Head(2, OwnName(workspace_)))
                            .Text(texts[0]).Text(texts[1]).Text(texts[2])
                            .Text(u"").Value(int16_t(0))
                            .bytes();
    auto name = Create<IQueryNameDefinition>(CLSID_TableQueryName);
    ASSERT_EQ(names_test::LoadBytes(name, bytes), S_OK);
    EXPECT_EQ(TextsOf(name), texts);
    InterfacePtr<IUnknown> opened;
    As<INameMoniker>(name)->Open(opened.Reset());  // refused, or run as a read
    PlainConnection after(path_);
    EXPECT_EQ(after.Rows("SELECT type, name FROM sqlite_master ORDER BY name"), schema) << Utf16ToUtf8(texts[2]);
    EXPECT_EQ(after.Rows("SELECT OBJECTID, NAME FROM Parcels ORDER BY OBJECTID"), rows) << Utf16ToUtf8(texts[2]);
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/evil.db"));
  EXPECT_FALSE(std::filesystem::exists("evil.db"));
}

}  // namespace
}  // namespace sqlite_test
