// Query definitions run as read-only tables (IWorkspaceQueryTables), the definition's stream and the
// scratch workspace of selections.
#include "com/class_ids.h"
#include "com/typed_array.h"
#include "interfaces/classes.h"
#include "interfaces/names.h"
#include "ole/stream.h"
#include "sqlite/sqlite_errors.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/memory_blob_stream.h"

namespace sqlite_test {
namespace {

class SqliteQueryTableTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    auto parcels =
        CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"ID"}, {u"NAME", kFieldTypeString}}));
    auto owners =
        CreateTable(u"OWNERS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PARCELID"}, {u"OWNER", kFieldTypeString}}));
    Insert(parcels.Get(), {Variant(), Variant(10), Variant(u"North")});
    Insert(parcels.Get(), {Variant(), Variant(20), Variant(u"South")});
    Insert(owners.Get(), {Variant(), Variant(10), Variant(u"Smith")});
    Insert(owners.Get(), {Variant(), Variant(20), Variant(u"Jones")});
    Insert(owners.Get(), {Variant(), Variant(20), Variant(u"Brown")});
  }

  HRESULT OpenQuery(IQueryDefinition* query, InterfacePtr<IRowTable>& table) {
    return As<IWorkspaceQueryTables>(workspace_)->OpenQuery(BString(u"Q"), query, table.Reset());
  }

  InterfacePtr<IRowTable> Joined() {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(OpenQuery(Query(u"PARCELS, OWNERS", u"PARCELS.NAME,OWNERS.OWNER,OWNERS.OBJECTID",
                              u"PARCELS.ID = OWNERS.PARCELID")
                            .Get(),
                        table),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return table;
  }
};

TEST_F(SqliteQueryTableTest, AJoinReadsItsColumnsWithTheCallersWhereClauseAndHasNoObjectIds) {
  auto table = Joined();
  ASSERT_TRUE(table);
  LONG position = -1;
  EXPECT_EQ(table->FindField(BString(u"owners.owner"), &position), S_OK);
  EXPECT_EQ(position, 1);
  VARIANT_BOOL hasOid = VARIANT_TRUE;
  EXPECT_EQ(table->HasOID(&hasOid), S_OK);
  EXPECT_EQ(hasOid, VARIANT_FALSE);  // two tables: the owners' IDs repeat no row of the join
  auto south = Filter(u"PARCELS.NAME = 'South' ORDER BY OWNERS.OWNER", u"OWNERS.OWNER");
  EXPECT_EQ(Column(table.Get(), south.Get(), 1), (std::vector<Variant>{Variant(u"Brown"), Variant(u"Jones")}));
  LONG count = 0;
  EXPECT_EQ(table->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(table->RowCount(south.Get(), &count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(InterfacePtr<IGeometryClass>::ConstructQuery(table));
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(table->GetRow(1, row.Reset()), E_FAIL);
}

TEST_F(SqliteQueryTableTest, OneTableWithItsObjectIdFieldHasObjectIds) {
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(OpenQuery(Query(u"OWNERS", u"OWNER,OBJECTID", u"PARCELID = 20").Get(), table), S_OK);
  VARIANT_BOOL hasOid = VARIANT_FALSE;
  EXPECT_EQ(table->HasOID(&hasOid), S_OK);
  EXPECT_EQ(hasOid, VARIANT_TRUE);
  EXPECT_EQ(Take([&] { BSTR name = nullptr; table->OIDFieldName(&name); return name; }()), u"OBJECTID");
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->GetRow(3, row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 0), Variant(u"Brown"));
  EXPECT_EQ(table->GetRow(1, row.Reset()), kRowNotFound);  // outside the query's where clause
  PendingError();
  const LONG wanted[] = {1, 2, 3};
  Variant ids;
  ASSERT_EQ(TypedArray(VT_I4, wanted, 3).ToVariant(&ids), S_OK);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->GetRows(ids, VARIANT_FALSE, cursor.Reset()), S_OK);
  LONG rows = 0;
  while (cursor->NextRow(row.Reset()) == S_OK) ++rows;
  EXPECT_EQ(rows, 2);

  InterfacePtr<IRowTable> withoutId;
  ASSERT_EQ(OpenQuery(Query(u"OWNERS", u"OWNER", u"").Get(), withoutId), S_OK);
  EXPECT_EQ(withoutId->HasOID(&hasOid), S_OK);
  EXPECT_EQ(hasOid, VARIANT_FALSE);
}

TEST_F(SqliteQueryTableTest, ItsFullNameIsATableQueryNameCarryingTheDefinition) {
  auto table = Joined();
  ASSERT_TRUE(table);
  InterfacePtr<INameMoniker> name;
  ASSERT_EQ(As<IDataset>(table)->FullName(name.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  auto definitionName = As<IQueryNameDefinition>(name);
  InterfacePtr<IQueryDefinition> query;
  ASSERT_EQ(definitionName->QueryDefinition(query.Reset()), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(query->Tables(&text), S_OK);
  EXPECT_EQ(Take(text), u"PARCELS, OWNERS");
  InterfacePtr<IWorkspaceName> workspaceName;
  EXPECT_EQ(As<IDatasetMoniker>(name)->WorkspaceName(workspaceName.Reset()), S_OK);
  EXPECT_TRUE(workspaceName);
  LONG type = 0;
  EXPECT_EQ(As<IDataset>(table)->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeTable);
}

TEST_F(SqliteQueryTableTest, RefusesTrailingTextWritesAndOtherWorkspacesDefinitions) {
  struct Case {
    const char16_t* subFields;
    const char16_t* where;
  };
  for (const Case& refused : {Case{u"NAME", u"ID = 10; DELETE FROM PARCELS"}, Case{u"NAME; DROP TABLE PARCELS", u""},
                              Case{u"NAME", u"ID IN (SELECT ID FROM PARCELS); SELECT 1"}}) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(OpenQuery(Query(u"PARCELS", refused.subFields, refused.where).Get(), table), kInvalidSql)
        << Utf16ToUtf8(refused.where);
    EXPECT_FALSE(table);
    PendingError();
  }
  LONG count = 0;
  EXPECT_EQ(OpenTable(u"PARCELS")->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 2);

  auto table = Joined();
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(table->Insert(VARIANT_TRUE, cursor.Reset()), E_FAIL);
  EXPECT_EQ(table->Update(nullptr, VARIANT_FALSE, cursor.Reset()), E_FAIL);
  EXPECT_EQ(table->CreateRowBuffer(buffer.Reset()), E_FAIL);
  EXPECT_EQ(table->CreateRow(row.Reset()), E_FAIL);
  EXPECT_EQ(table->DeleteSearchedRows(nullptr), E_FAIL);
  EXPECT_EQ(As<IDataset>(table)->Delete(), E_NOTIMPL);

  auto apart = OpenApart(path_);
  InterfacePtr<IQueryDefinition> foreign;
  ASSERT_EQ(As<IWorkspaceTableAccess>(apart)->CreateQueryDefinition(foreign.Reset()), S_OK);
  foreign->SetTables(BString(u"PARCELS"));
  InterfacePtr<IRowTable> refused;
  EXPECT_EQ(OpenQuery(foreign.Get(), refused), E_INVALIDARG);
  PendingError();
}

TEST_F(SqliteQueryTableTest, AShapeColumnMakesAGeometryClass) {
  auto places = CreateTable(u"PLACES", ShapeFields(kGeometryPoint));
  Insert(places.Get(), {Variant(), Variant(Point(1, 2).Get())});
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(OpenQuery(Query(u"PLACES", u"OBJECTID,SHAPE", u"").Get(), table), S_OK) << Utf16ToUtf8(PendingError());
  auto geometryClass = As<IGeometryClass>(table);
  ASSERT_TRUE(geometryClass);
  BSTR name = nullptr;
  EXPECT_EQ(geometryClass->ShapeFieldName(&name), S_OK);
  EXPECT_EQ(Take(name), u"SHAPE");
  LONG type = 0;
  EXPECT_EQ(geometryClass->ShapeType(&type), S_OK);
  EXPECT_EQ(type, kGeometryPoint);
  InterfacePtr<IFeatureRowCursor> features;
  ASSERT_EQ(geometryClass->SearchFeatures(nullptr, VARIANT_FALSE, features.Reset()), S_OK);
  InterfacePtr<IFeatureRow> feature;
  EXPECT_EQ(features->NextFeature(feature.Reset()), S_OK);
}

TEST_F(SqliteQueryTableTest, ADefinitionSavesAndLoadsItsTexts) {
  auto query = Query(u"PARCELS P", u"P.NAME", u"P.ID = 10");
  auto stream = Create<IStream>(CLSID_MemoryBlobStream);
  ASSERT_EQ(As<IPersistStream>(query)->Save(stream.Get(), TRUE), S_OK);
  LARGE_INTEGER start{};
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  auto loaded = Query(u"", u"", u"");
  ASSERT_EQ(As<IPersistStream>(loaded)->Load(stream.Get()), S_OK);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(As<IDuplicable>(loaded)->ContentEquals(query.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  const SHORT future = 2;
  ULONG written = 0;
  ASSERT_EQ(stream->Write(&future, sizeof future, &written), S_OK);
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(As<IPersistStream>(loaded)->Load(stream.Get()), E_FAIL);
}

TEST_F(SqliteQueryTableTest, TheScratchWorkspaceIsOneGeodatabaseInTheTemporaryFolder) {
  auto provider = Create<ISelectionWorkspaceProvider>(CLSID_SelectionWorkspaceProvider);
  InterfacePtr<IWorkspace> first, second;
  ASSERT_EQ(provider->Workspace(first.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Create<ISelectionWorkspaceProvider>(CLSID_SelectionWorkspaceProvider)->Workspace(second.Reset()), S_OK);
  EXPECT_EQ(first.Get(), second.Get());
  BSTR path = nullptr;
  ASSERT_EQ(first->PathName(&path), S_OK);
  const std::u16string file = Take(path);
  char16_t temp[1024];
  const DWORD length = GetTempPathW(1024, temp);
  EXPECT_EQ(file.rfind(std::u16string(temp, length), 0), 0u) << Utf16ToUtf8(file);
  InterfacePtr<IRowTable> scratch;
  ASSERT_EQ(As<IWorkspaceTableAccess>(first)->CreateTable(BString(u"SCRATCH"), MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(),
                                                          nullptr, nullptr, nullptr, scratch.Reset()),
            S_OK);
  EXPECT_EQ(As<IDataset>(scratch)->Delete(), S_OK);
}

}  // namespace
}  // namespace sqlite_test
