// Query definitions run as read-only tables (IWorkspaceQueryTables), the definition's stream and the
// scratch workspace of selections.
#include "com/class_ids.h"
#include "com/typed_array.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/idsets.h"
#include "interfaces/names.h"
#include "ole/stream.h"
#include "common/spatial_test.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_query_definition.h"
#include "sqlite/sqlite_workspace.h"
#include "system/files.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/memory_blob_stream.h"

namespace sqlite_test {
namespace {

// Opens query definitions on a SQLite workspace as row tables and as classes of a container, then
// reads, counts and searches them through the ordinary table interfaces. SetUp creates two parcels
// and three owners whose join has three rows: North with Smith, South with Jones, South with
// Brown. Most table tests go through OpenQuery or Joined, while the derived class fixture reuses
// the same data but opens the definition as a container and takes its class number 0. Whether a
// result has object IDs or a shape depends on the tables and sub-fields named, and the tests check
// both outcomes. The last tests cover saving a definition to a stream and the shared scratch
// workspace.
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

  // Returns the code unchecked so that tests can expect refusals as well as success. The table is
  // always opened under the name "Q".
  HRESULT OpenQuery(IQueryDefinition* query, InterfacePtr<IRowTable>& table) {
    return As<IWorkspaceQueryTables>(workspace_)->OpenQuery(BString(u"Q"), query, table.Reset());
  }

  // Columns are NAME at 0, OWNER at 1 and OWNERS.OBJECTID at 2. A failed open is recorded here but
  // still returns a null table, so callers that go on to use it should assert it first.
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
  // The lookup ignores case but uses the qualified name, as the sub-fields were written.
  EXPECT_EQ(table->FindField(BString(u"owners.owner"), &position), S_OK);
  EXPECT_EQ(position, 1);
  VARIANT_BOOL hasOid = VARIANT_TRUE;
  EXPECT_EQ(table->HasOID(&hasOid), S_OK);
  EXPECT_EQ(hasOid, VARIANT_FALSE);  // two tables: the owners' IDs repeat no row of the join
  // The filter's condition is added to the query's own join condition, leaving the two South rows.
  // Its ORDER BY is kept too: Brown comes before Jones although Jones was inserted first.
  auto south = Filter(u"PARCELS.NAME = 'South' ORDER BY OWNERS.OWNER", u"OWNERS.OWNER");
  EXPECT_EQ(Column(table.Get(), south.Get(), 1), (std::vector<Variant>{Variant(u"Brown"), Variant(u"Jones")}));
  LONG count = 0;
  EXPECT_EQ(table->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 3);
  // The same filter, ORDER BY included, must also work for counting: 2 of the 3 joined rows.
  EXPECT_EQ(table->RowCount(south.Get(), &count), S_OK);
  EXPECT_EQ(count, 2);
  // No sub-field is a shape, so the table does not answer for the geometry interface.
  EXPECT_FALSE(InterfacePtr<IGeometryClass>::ConstructQuery(table));
  InterfacePtr<IStoredRow> row;
  // Without object IDs a lookup by ID fails outright with E_FAIL. That differs from kRowNotFound,
  // which a table with IDs gives for an ID it does not hold.
  EXPECT_EQ(table->GetRow(1, row.Reset()), E_FAIL);
}

TEST_F(SqliteQueryTableTest, OneTableWithItsObjectIdFieldHasObjectIds) {
  InterfacePtr<IRowTable> table;
  // OBJECTID stands second on purpose: the ID field is recognised wherever it is listed, and OWNER
  // becomes value 0 of a row.
  ASSERT_EQ(OpenQuery(Query(u"OWNERS", u"OWNER,OBJECTID", u"PARCELID = 20").Get(), table), S_OK);
  VARIANT_BOOL hasOid = VARIANT_FALSE;
  EXPECT_EQ(table->HasOID(&hasOid), S_OK);
  EXPECT_EQ(hasOid, VARIANT_TRUE);
  EXPECT_EQ(Take([&] { BSTR name = nullptr; table->OIDFieldName(&name); return name; }()), u"OBJECTID");
  InterfacePtr<IStoredRow> row;
  // Brown was the third owner inserted, so it has ID 3, and its parcel number 20 passes the
  // query's condition.
  ASSERT_EQ(table->GetRow(3, row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 0), Variant(u"Brown"));
  EXPECT_EQ(table->GetRow(1, row.Reset()), kRowNotFound);  // outside the query's where clause
  PendingError();
  // Owner 1 belongs to parcel 10 and lies outside the query. GetRows leaves it out without an
  // error, where GetRow reports it, so three wanted IDs give two rows.
  const LONG wanted[] = {1, 2, 3};
  Variant ids;
  ASSERT_EQ(TypedArray(VT_I4, wanted, 3).ToVariant(&ids), S_OK);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->GetRows(ids, VARIANT_FALSE, cursor.Reset()), S_OK);
  LONG rows = 0;
  while (cursor->NextRow(row.Reset()) == S_OK) ++rows;
  EXPECT_EQ(rows, 2);

  InterfacePtr<IRowTable> withoutId;
  // One table alone is not enough: with OBJECTID missing from the sub-fields, the result has no
  // object IDs. hasOid is still true from above, so this also shows that the call writes its
  // answer.
  ASSERT_EQ(OpenQuery(Query(u"OWNERS", u"OWNER", u"").Get(), withoutId), S_OK);
  EXPECT_EQ(withoutId->HasOID(&hasOid), S_OK);
  EXPECT_EQ(hasOid, VARIANT_FALSE);
}

TEST_F(SqliteQueryTableTest, ItsFullNameIsATableQueryNameCarryingTheDefinition) {
  auto table = Joined();
  ASSERT_TRUE(table);
  InterfacePtr<INameMoniker> name;
  ASSERT_EQ(As<IDataset>(table)->FullName(name.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  // The name object answers for two interfaces: this one gives back the query definition, and
  // IDatasetMoniker below gives the name of the workspace.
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
  // As a dataset the join reports itself as a plain table, with no type of its own for queries.
  EXPECT_EQ(type, kDatasetTypeTable);
}

TEST_F(SqliteQueryTableTest, RefusesTrailingTextWritesAndOtherWorkspacesDefinitions) {
  struct Case {
    const char16_t* subFields;
    const char16_t* where;
  };
  // A semicolon followed by more text is refused in the sub-fields as well as in the where clause.
  // The third case shows that this does not depend on what follows: a harmless SELECT after a
  // balanced subquery is refused too.
  for (const Case& refused : {Case{u"NAME", u"ID = 10; DELETE FROM PARCELS"}, Case{u"NAME; DROP TABLE PARCELS", u""},
                              Case{u"NAME", u"ID IN (SELECT ID FROM PARCELS); SELECT 1"}}) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(OpenQuery(Query(u"PARCELS", refused.subFields, refused.where).Get(), table), kInvalidSql)
        << Utf16ToUtf8(refused.where);
    EXPECT_FALSE(table);
    PendingError();
  }
  // Still two parcels, which shows that neither the DELETE nor the DROP was run.
  LONG count = 0;
  EXPECT_EQ(OpenTable(u"PARCELS")->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 2);

  auto table = Joined();
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IStoredRow> row;
  // Each way of adding, changing or deleting rows is refused with E_FAIL, while deleting the
  // dataset itself answers E_NOTIMPL.
  EXPECT_EQ(table->Insert(VARIANT_TRUE, cursor.Reset()), E_FAIL);
  EXPECT_EQ(table->Update(nullptr, VARIANT_FALSE, cursor.Reset()), E_FAIL);
  EXPECT_EQ(table->CreateRowBuffer(buffer.Reset()), E_FAIL);
  EXPECT_EQ(table->CreateRow(row.Reset()), E_FAIL);
  EXPECT_EQ(table->DeleteSearchedRows(nullptr), E_FAIL);
  EXPECT_EQ(As<IDataset>(table)->Delete(), E_NOTIMPL);

  // The foreign definition names a table that this workspace has too, yet it is refused with
  // E_INVALIDARG: a definition can be opened only by the workspace that created it.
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
  // Unlike the join of parcels and owners, this table answers for IGeometryClass because SHAPE is
  // among its sub-fields.
  auto geometryClass = As<IGeometryClass>(table);
  ASSERT_TRUE(geometryClass);
  BSTR name = nullptr;
  EXPECT_EQ(geometryClass->ShapeFieldName(&name), S_OK);
  EXPECT_EQ(Take(name), u"SHAPE");
  LONG type = 0;
  EXPECT_EQ(geometryClass->ShapeType(&type), S_OK);
  // The point type given when the table was created carries through to the query's class.
  EXPECT_EQ(type, kGeometryPoint);
  InterfacePtr<IFeatureRowCursor> features;
  // A null filter is accepted and the rows arrive as features.
  ASSERT_EQ(geometryClass->SearchFeatures(nullptr, VARIANT_FALSE, features.Reset()), S_OK);
  InterfacePtr<IFeatureRow> feature;
  EXPECT_EQ(features->NextFeature(feature.Reset()), S_OK);
}

// A search of a query table keeps to every part of its filter: the where clause, the ID set (which
// a query without object IDs cannot take) and the spatial side.
TEST_F(SqliteQueryTableTest, SearchesKeepToTheFiltersIdSetAndSearchGeometry) {
  auto places =
      CreateTable(u"PLACES", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}, {u"SHAPE", kFieldTypeGeometry}}));
  // Object ID, N and position go together: the row with ID n has N = n - 1 and lies at (n - 1, n -
  // 1). The query's N < 4 leaves IDs 1 to 4.
  for (int x = 0; x < 5; ++x) Insert(places.Get(), {Variant(), Variant(x), Variant(Point(x, x).Get())});
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(OpenQuery(Query(u"PLACES", u"OBJECTID,N,SHAPE", u"N < 4").Get(), table), S_OK)
      << Utf16ToUtf8(PendingError());
  auto ids = Create<IObjectIdSet>(CLSID_FIDSet);
  // ID 5 is in the set but outside the query, so it must not come back.
  for (LONG id : {1, 3, 5}) ids->Add(id);
  auto listed = Filter(u"N > 0");
  ASSERT_EQ(As<IQueryFilterIdSet>(listed)->SetIdSet(ids.Get()), S_OK);
  // N > 0 leaves IDs 2, 3 and 4 of the query's rows, and the set holds 1, 3 and 5, so only 3 meets
  // both.
  EXPECT_EQ(Ids(table.Get(), listed.Get()), std::vector<LONG>{3});
  auto inside = Spatial(Box(0.5, 0.5, 4.5, 4.5).Get(), 1);
  // The box covers the points at 1 to 4, which are IDs 2 to 5. The query's own condition then
  // removes 5.
  EXPECT_EQ(Ids(table.Get(), inside.Get()), (std::vector<LONG>{2, 3, 4}));
  ASSERT_EQ(As<IQueryFilterIdSet>(inside)->SetIdSet(ids.Get()), S_OK);
  LONG count = -1;
  EXPECT_EQ(table->RowCount(inside.Get(), &count), S_OK);
  // With the ID set added to the box, 2 and 4 drop out as well and only ID 3 is counted.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(table->RowCount(Spatial(Box(10, 10, 11, 11).Get(), 1).Get(), &count), S_OK);
  EXPECT_EQ(count, 0);

  InterfacePtr<IRowTable> withoutId;
  ASSERT_EQ(OpenQuery(Query(u"PLACES", u"N,SHAPE", u"").Get(), withoutId), S_OK);
  InterfacePtr<IRowCursor> cursor;
  // The filter still carries its ID set, and this query leaves OBJECTID out. The search must fail
  // and hand out no cursor; ignoring the set would return rows the caller had excluded.
  EXPECT_EQ(withoutId->Search(listed.Get(), VARIANT_FALSE, cursor.Reset()), E_FAIL);
  EXPECT_EQ(PendingError(), u"General function failure [the query has no object IDs to take the filter's ID set]");
  EXPECT_FALSE(cursor);
}

// A query naming one table twice searched by geometry: the R*Tree chooses the rows of the alias
// whose shape the filter tests (SQLite's plan reads the index and looks that alias's rows up by
// row ID), whichever of the two it is and however the sub-fields name the shape.
TEST_F(SqliteQueryTableTest, ASelfJoinsSearchGeometryUsesTheIndexForTheAliasItTests) {
  auto places =
      CreateTable(u"PLACES", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}, {u"SHAPE", kFieldTypeGeometry}}));
  // N alternates between 0 and 1, so IDs 1 and 3 pair up, as do 2 and 4, and each alias can stand
  // for more than one row. The test below reads no rows; it looks only at how SQLite plans to find
  // them.
  for (int x = 0; x < 4; ++x) Insert(places.Get(), {Variant(), Variant(x % 2), Variant(Point(x, x).Get())});
  struct Case {
    const char16_t* subFields;
    const char16_t* geometryField;
    const char* alias;
  } cases[] = {
      {u"A.OBJECTID, B.OBJECTID, A.SHAPE, B.SHAPE", u"A.SHAPE", "A"},
      {u"A.OBJECTID, B.OBJECTID, A.SHAPE, B.SHAPE", u"B.SHAPE", "B"},
      {u"*", u"", "A"},  // "*" reads A's fields, then B's; no geometry field: the first shape
  };
  // The reference form of dynamic_cast throws if the workspace is of another class, so a wrong
  // fixture cannot go on with a bad pointer. The handle is borrowed from the workspace and must
  // not be closed here.
  sqlite3* database = dynamic_cast<SqliteWorkspace&>(*workspace_.Get()).Database().Handle();
  for (const Case& c : cases) {
    auto query = Query(u"PLACES A, PLACES B", c.subFields, u"A.N = B.N");
    // An unchecked cast: it holds only while Query returns definitions of this class.
    auto* definition = static_cast<SqliteQueryDefinition*>(query.Get());
    // The query is compiled twice. This first pass, without a search, supplies the columns that
    // Prepare needs to find the shape field the filter tests.
    SqliteQueryDefinition::CompiledQuery plain;
    ASSERT_EQ(definition->Compile({}, {}, IID_IRowTable, &plain), S_OK) << Utf16ToUtf8(PendingError());
    auto window = Spatial(Box(0.5, 0.5, 2.5, 2.5).Get(), 1);
    ASSERT_EQ(As<ISpatialRowFilter>(window)->SetGeometryField(BString(c.geometryField)), S_OK);
    // Declared before compiled, which keeps a pointer to it, so it is destroyed after it.
    SpatialTest search;
    ASSERT_EQ(search.Prepare(As<ISpatialRowFilter>(window).Get(), *plain.columns, IID_IRowTable), S_OK);
    SqliteQueryDefinition::CompiledQuery compiled;
    // Must be set before Compile, which takes the search from the result structure in order to
    // build the index into the statement.
    compiled.search = &search;
    ASSERT_EQ(definition->Compile({}, {}, IID_IRowTable, &compiled), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_TRUE(compiled.indexed) << Utf16ToUtf8(c.subFields) << " by " << Utf16ToUtf8(c.geometryField);
    std::string plan;
    sqlite3_stmt* explain = nullptr;
    // Prefixing the compiled statement's own text makes SQLite describe its plan instead of
    // running it, so the plan checked belongs to the SQL that Compile produced.
    ASSERT_EQ(sqlite3_prepare_v2(database, (std::string("EXPLAIN QUERY PLAN ") +
                                            sqlite3_sql(compiled.statement.Handle())).c_str(),
                                 -1, &explain, nullptr),
              SQLITE_OK);
    // Column 3 holds the readable description of a step. It is copied at once because SQLite's
    // text pointer lasts only until the next step.
    while (sqlite3_step(explain) == SQLITE_ROW)
      plan += reinterpret_cast<const char*>(sqlite3_column_text(explain, 3)) + std::string("\n");
    // The statement was prepared by hand and has no owner to release it. An assertion that returns
    // early must not be put between the prepare and this call.
    sqlite3_finalize(explain);
    // Both checks are needed: the first shows that the index is read, the second that its row IDs
    // drive the alias under test. Reading the index for the wrong alias would pass the first
    // alone.
    EXPECT_NE(plan.find("VIRTUAL TABLE INDEX"), std::string::npos) << plan;
    EXPECT_NE(plan.find(std::string("SEARCH ") + c.alias + " USING INTEGER PRIMARY KEY"), std::string::npos) << plan;
  }
}

// The one class of a query definition's class container, as a join over two tables: no object IDs
// until it is told which column holds them.
class SqliteQueryClassTest : public SqliteQueryTableTest {
 protected:
  // Goes through the workspace's table access rather than OpenQuery. The result arrives as
  // IUnknown and is asked for the container interface.
  InterfacePtr<IClassContainer> OpenContainer(IQueryDefinition* query, const char16_t* name) {
    InterfacePtr<IUnknown> opened;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenQueryDefinition(BString(name), query, opened.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return InterfacePtr<IClassContainer>::ConstructQuery(opened);
  }
  // ClassAt hands out its result typed as IGeometryClass even when the join has no shape. The
  // pointer is therefore used only to ask for IRowTable, not to call geometry methods.
  InterfacePtr<IRowTable> ClassZero(IClassContainer* container) {
    InterfacePtr<IGeometryClass> first;
    EXPECT_EQ(container->ClassAt(0, first.Reset()), S_OK);
    return InterfacePtr<IRowTable>::ConstructQuery(first);
  }
};

TEST_F(SqliteQueryClassTest, AQueryDefinitionOpensAsTheOneClassOfAContainer) {
  auto query = Query(u"PARCELS, OWNERS", u"PARCELS.NAME, OWNERS.OWNER, OWNERS.OBJECTID", u"PARCELS.ID = OWNERS.PARCELID");
  auto container = OpenContainer(query.Get(), u"DBJoin7");
  ASSERT_TRUE(container);
  LONG count = 0;
  EXPECT_EQ(container->ClassCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  auto joined = ClassZero(container.Get());
  ASSERT_TRUE(joined);
  EXPECT_FALSE(InterfacePtr<IGeometryClass>::ConstructQuery(joined));  // handed out through IUnknown
  EXPECT_EQ(Take([&] { BSTR name = nullptr; As<IDataset>(joined)->Name(&name); return name; }()), u"DBJoin7");
  InterfacePtr<IGeometryClass> other;
  // The container has one class, so position 1 is out of range. Looking it up by the ID -1 is
  // refused in the same way.
  EXPECT_EQ(container->ClassAt(1, other.Reset()), E_INVALIDARG);
  EXPECT_EQ(container->ClassByID(-1, other.Reset()), E_INVALIDARG);
  // The class goes by the name given at opening, compared without regard to case. Names of the
  // tables inside the query, such as PARCELS, do not find it.
  EXPECT_EQ(container->ClassByName(BString(u"dbjoin7"), other.Reset()), S_OK);
  // Two interface pointers to one object may differ, but COM requires the same IUnknown from both,
  // so identity is compared through that.
  EXPECT_EQ(As<IUnknown>(other).Get(), As<IUnknown>(joined).Get());
  EXPECT_EQ(container->ClassByName(BString(u"PARCELS"), other.Reset()), E_INVALIDARG);
  InterfacePtr<IEnumDatasetClasses> classes;
  ASSERT_EQ(container->Classes(classes.Reset()), S_OK);
  EXPECT_EQ(classes->Next(other.Reset()), S_OK);
  EXPECT_EQ(classes->Next(other.Reset()), S_FALSE);

  // The definition it hands back is a copy: changing it leaves the class's rows alone.
  InterfacePtr<IUnknown> reference;
  ASSERT_EQ(As<IClassRowIO>(joined)->DerivedClassReference(reference.Reset()), S_OK);
  auto definition = As<IQueryDefinition>(reference);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(As<IDuplicable>(definition)->ContentEquals(query.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  EXPECT_NE(As<IUnknown>(definition).Get(), As<IUnknown>(query).Get());
  // If the class shared this definition, the added condition on parcel 10 would cut its count from
  // 3 rows to 1.
  ASSERT_EQ(definition->SetWhereClause(BString(u"PARCELS.ID = 10 AND PARCELS.ID = OWNERS.PARCELID")), S_OK);
  EXPECT_EQ(joined->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(As<IClassRowIO>(joined)->SetDerivedClassReference(nullptr), E_NOTIMPL);
}

TEST_F(SqliteQueryClassTest, ItTakesAnIntegerColumnAsItsObjectIdField) {
  auto container = OpenContainer(
      Query(u"PARCELS, OWNERS", u"PARCELS.NAME, OWNERS.OWNER, OWNERS.OBJECTID", u"PARCELS.ID = OWNERS.PARCELID").Get(),
      u"J");
  auto joined = ClassZero(container.Get());
  ASSERT_TRUE(joined);
  auto cache = As<IClassObjectCache>(joined);
  LONG index = 0;
  EXPECT_EQ(cache->OidFieldIndex(&index), S_OK);
  // -1 means that no object ID field has been chosen yet.
  EXPECT_EQ(index, -1);
  // Three reasons for refusal: no such field, a text column, and a name lacking the table prefix
  // used in the sub-fields. The answer is S_FALSE, not an error, and the class stays without
  // object IDs.
  for (const char16_t* refused : {u"NOSUCH", u"OWNERS.OWNER", u"OBJECTID"})
    EXPECT_EQ(cache->SetOidFieldName(BString(refused)), S_FALSE) << Utf16ToUtf8(refused);
  VARIANT_BOOL hasOid = VARIANT_TRUE;
  EXPECT_EQ(joined->HasOID(&hasOid), S_OK);
  EXPECT_EQ(hasOid, VARIANT_FALSE);

  ASSERT_EQ(cache->SetOidFieldName(BString(u"owners.objectid")), S_OK);
  EXPECT_EQ(cache->OidFieldIndex(&index), S_OK);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(joined->HasOID(&hasOid), S_OK);
  EXPECT_EQ(hasOid, VARIANT_TRUE);
  // Set in lower case, the name is reported back as the sub-fields spelled it.
  EXPECT_EQ(Take([&] { BSTR name = nullptr; joined->OIDFieldName(&name); return name; }()), u"OWNERS.OBJECTID");
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(joined->Fields(fields.Reset()), S_OK);
  InterfacePtr<IFieldDefinition> field;
  ASSERT_EQ(fields->FieldAt(2, field.Reset()), S_OK);
  LONG type = 0;
  EXPECT_EQ(field->Type(&type), S_OK);
  // Choosing the field also changes the class's field list: the column now has the object ID type.
  EXPECT_EQ(type, kFieldTypeOID);
  InterfacePtr<IStoredRow> row;
  // Each owner matches one parcel, so OWNERS.OBJECTID identifies one row of the join, and ID 3 is
  // Brown.
  ASSERT_EQ(joined->GetRow(3, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ValueOf(As<IRowValues>(row).Get(), 1), Variant(u"Brown"));
  LONG oid = 0;
  EXPECT_EQ(row->OID(&oid), S_OK);
  EXPECT_EQ(oid, 3);
  // No owner has ID 9. It is passed over without an error, and the rows found are Smith and Brown.
  const LONG wanted[] = {1, 3, 9};
  Variant ids;
  ASSERT_EQ(TypedArray(VT_I4, wanted, 3).ToVariant(&ids), S_OK);
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(joined->GetRows(ids, VARIANT_FALSE, cursor.Reset()), S_OK);
  std::vector<Variant> owners;
  while (cursor->NextRow(row.Reset()) == S_OK) owners.push_back(ValueOf(As<IRowValues>(row).Get(), 1));
  EXPECT_EQ(owners, (std::vector<Variant>{Variant(u"Smith"), Variant(u"Brown")}));
}

TEST_F(SqliteQueryClassTest, AShapeAmongTheFieldsMakesAFeatureClassOfTheJoin) {
  auto places = CreateTable(u"PLACES", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                   {.name = u"SHAPE", .type = kFieldTypeGeometry,
                                                    .geometryType = kGeometryPoint},
                                                   {u"PARCELID"}}));
  // The places are crossed against the parcels: place 1 belongs to parcel 20 (South) and place 2
  // to parcel 10 (North). A mix-up of place and parcel IDs would therefore show.
  Insert(places.Get(), {Variant(), Variant(Point(1, 2).Get()), Variant(20)});
  Insert(places.Get(), {Variant(), Variant(Point(3, 4).Get()), Variant(10)});
  auto container = OpenContainer(Query(u"PLACES, PARCELS", u"PLACES.OBJECTID, PLACES.SHAPE, PARCELS.NAME",
                                       u"PLACES.PARCELID = PARCELS.ID")
                                     .Get(),
                                 u"J");
  InterfacePtr<IGeometryClass> feature;
  ASSERT_EQ(container->ClassAt(0, feature.Reset()), S_OK);
  // Here the query for IGeometryClass succeeds, unlike for the join without a shape.
  ASSERT_TRUE(InterfacePtr<IGeometryClass>::ConstructQuery(feature));
  // Has to come before GetFeature: a join has no object IDs until a column is chosen for them.
  EXPECT_EQ(As<IClassObjectCache>(feature)->SetOidFieldName(BString(u"PLACES.OBJECTID")), S_OK);
  InterfacePtr<IFeatureRow> found;
  ASSERT_EQ(feature->GetFeature(1, found.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ValueOf(As<IRowValues>(found).Get(), 2), Variant(u"South"));
  InterfacePtr<IFeatureRowCursor> features;
  // The filter tests a column of the table without the shape. It selects North, which is place 2,
  // and the cursor then ends with S_FALSE.
  ASSERT_EQ(feature->SearchFeatures(Filter(u"PARCELS.NAME = 'North'").Get(), VARIANT_FALSE, features.Reset()), S_OK);
  ASSERT_EQ(features->NextFeature(found.Reset()), S_OK);
  LONG oid = 0;
  EXPECT_EQ(As<IStoredRow>(found)->OID(&oid), S_OK);
  EXPECT_EQ(oid, 2);
  EXPECT_EQ(features->NextFeature(found.Reset()), S_FALSE);
}

TEST_F(SqliteQueryTableTest, ADefinitionSavesAndLoadsItsTexts) {
  auto query = Query(u"PARCELS P", u"P.NAME", u"P.ID = 10");
  auto stream = Create<IStream>(CLSID_MemoryBlobStream);
  ASSERT_EQ(As<IPersistStream>(query)->Save(stream.Get(), TRUE), S_OK);
  LARGE_INTEGER start{};
  // Save leaves the position behind the written data, so the stream is rewound before Load.
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  // Starts with empty texts, so the equality below can only come from what Load read.
  auto loaded = Query(u"", u"", u"");
  ASSERT_EQ(As<IPersistStream>(loaded)->Load(stream.Get()), S_OK);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(As<IDuplicable>(loaded)->ContentEquals(query.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  // Overwrites the first two bytes of the saved data with 2 and keeps the rest. Load must refuse
  // such a stream with E_FAIL instead of reading on.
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
  // A second provider object is created on purpose: the workspace is shared between providers, not
  // kept by each one.
  ASSERT_EQ(Create<ISelectionWorkspaceProvider>(CLSID_SelectionWorkspaceProvider)->Workspace(second.Reset()), S_OK);
  EXPECT_EQ(first.Get(), second.Get());
  BSTR path = nullptr;
  ASSERT_EQ(first->PathName(&path), S_OK);
  const std::u16string file = Take(path);
  char16_t temp[1024];
  const DWORD length = GetTempPathW(1024, temp);
  // rfind with position 0 can match only at the start, so this checks that the file's path begins
  // with the temporary folder.
  EXPECT_EQ(file.rfind(std::u16string(temp, length), 0), 0u) << Utf16ToUtf8(file);
  InterfacePtr<IRowTable> scratch;
  ASSERT_EQ(As<IWorkspaceTableAccess>(first)->CreateTable(BString(u"SCRATCH"), MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(),
                                                          nullptr, nullptr, nullptr, scratch.Reset()),
            S_OK);
  // The workspace is shared, so the table is removed again and does not stay behind for other
  // users of it.
  EXPECT_EQ(As<IDataset>(scratch)->Delete(), S_OK);
}

}  // namespace
}  // namespace sqlite_test
