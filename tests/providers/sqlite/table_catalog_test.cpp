// The tables the catalog makes, seen from outside the provider: a geodatabase file that a plain
// SQLite connection (registering nothing, as another program) can read, filter and sort, and table
// names that open again by the string that created them or are refused leaving nothing behind.
#include <algorithm>

#include "test_support/sqlite_fixture.h"
#include "sqlite/sqlite_errors.h"

namespace sqlite_test {
namespace {

using TableCatalogTest = SqliteTest;

TEST_F(TableCatalogTest, AnotherProgramFiltersAndSortsEveryTextColumn) {
  auto parcels = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                     {u"NAME", kFieldTypeString, 20},
                                                     {u"CODE", kFieldTypeString, 5, false}}));
  for (const char16_t* name : {u"north", u"south  ", u"east"})
    Insert(parcels.Get(), {Variant(), Variant(name), Variant(u"c")});
  for (const bool unique : {true, false}) {
    auto index = Create<IIndexDefinitionEdit>(CLSID_Index);
    ASSERT_EQ(index->SetName(BString(unique ? u"ByName" : u"ByCode")), S_OK);
    ASSERT_EQ(index->SetIndexFields(MakeFields({{unique ? u"NAME" : u"CODE", kFieldTypeString}}).Get()), S_OK);
    ASSERT_EQ(index->SetIsUnique(unique ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    ASSERT_EQ(parcels->AddIndex(index.Get()), S_OK) << Utf16ToUtf8(PendingError());
  }
  auto wells = CreateTable(u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {u"LABEL", kFieldTypeString},
                                                 {u"SHAPE", kFieldTypeGeometry}}));
  Insert(wells.Get(), {Variant(), Variant(u"w1"), Variant(Point(1, 2).Get())});

  PlainConnection other(path_);
  EXPECT_EQ(other.Rows("SELECT OBJECTID FROM Parcels WHERE NAME = 'south  ' ORDER BY NAME"),
            std::vector<std::string>{"2"});
  EXPECT_EQ(other.Rows("SELECT NAME FROM Parcels WHERE NAME > 'a' ORDER BY NAME DESC"),
            (std::vector<std::string>{"south  ", "north", "east"}));
  EXPECT_EQ(other.Rows("SELECT Name FROM KES_Tables WHERE Name <> 'x' AND Name NOT LIKE 'GDB%' ORDER BY Name"),
            (std::vector<std::string>{"Parcels", "Wells"}));
  EXPECT_EQ(other.Rows("SELECT TableKey, Name FROM KES_Fields WHERE Name LIKE '%E' AND TableKey NOT LIKE 'GDB%' "
                       "ORDER BY TableKey, Name"),
            (std::vector<std::string>{"PARCELS|CODE", "PARCELS|NAME", "WELLS|SHAPE"}));
  // Every text column of every table, the catalog's and the spatial index's included.
  const std::vector<std::string> tables =
      other.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name");
  EXPECT_GE(tables.size(), 5u);
  for (const std::string& table : tables)
    for (const std::string& column :
         other.Rows("SELECT name FROM pragma_table_info('" + table + "') WHERE type LIKE '%TEXT%'")) {
      const std::vector<std::string> rows = other.Rows("SELECT count(*) FROM (SELECT \"" + column + "\" FROM \"" +
                                                       table + "\" WHERE \"" + column + "\" >= '' ORDER BY \"" +
                                                       column + "\" DESC)");
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].find("error"), std::string::npos) << table << "." << column << ": " << rows[0];
    }
  EXPECT_EQ(other.Rows("SELECT name FROM sqlite_master WHERE sql LIKE '%COLLATE%'"), std::vector<std::string>{});
  // Writing a table without a shape field needs nothing of the provider either; the unique index
  // still takes texts that differ only in trailing blanks as one.
  EXPECT_EQ(other.Rows("INSERT INTO Parcels (NAME, CODE) VALUES ('west', 'c')"), std::vector<std::string>{});
  const std::vector<std::string> refused = other.Rows("INSERT INTO Parcels (NAME, CODE) VALUES ('west ', 'c')");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("UNIQUE"), std::string::npos) << refused[0];
}

// The fields of a table whose SHAPE has the grid sizes given (none: no grid set).
InterfacePtr<IFieldList> GriddedFields(std::vector<double> sizes) {
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}});
  InterfacePtr<IFieldDefinition> shape;
  InterfacePtr<IGeometryDefinition> definition;
  EXPECT_EQ(fields->FieldAt(1, shape.Reset()), S_OK);
  EXPECT_EQ(shape->GeometryDefinition(definition.Reset()), S_OK);
  auto edit = As<IGeometryDefinitionEdit>(definition);
  if (!sizes.empty()) {
    EXPECT_EQ(edit->SetGridCount(LONG(sizes.size())), S_OK);
  }
  for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(edit->SetGridSize(LONG(i), sizes[i]), S_OK);
  return fields;
}

// The grid sizes the SHAPE field of `table` reports.
std::vector<double> GridOf(IRowTable* table) {
  InterfacePtr<IFieldList> fields;
  InterfacePtr<IFieldDefinition> shape;
  InterfacePtr<IGeometryDefinition> definition;
  LONG count = 0;
  EXPECT_EQ(table->Fields(fields.Reset()), S_OK);
  EXPECT_EQ(fields->FieldAt(1, shape.Reset()), S_OK);
  EXPECT_EQ(shape->GeometryDefinition(definition.Reset()), S_OK);
  EXPECT_EQ(definition->GridCount(&count), S_OK);
  std::vector<double> sizes(size_t(std::max<LONG>(count, 0)));
  for (LONG i = 0; i < count; ++i) EXPECT_EQ(definition->GridSize(i, &sizes[size_t(i)]), S_OK);
  return sizes;
}

// A geometry field's grid sizes are kept with its table and read back after a reopen, in full
// precision. A file whose catalog predates them (no GridSizes column) opens, reads and takes new
// tables as before, keeping none.
TEST_F(TableCatalogTest, GridSizesAreKeptWithTheTableWhereTheCatalogHasTheirColumn) {
  const std::vector<double> wells{0.1 + 0.2, 250, 2500000}, pumps{40};
  CreateTable(u"Wells", GriddedFields(wells));
  CreateTable(u"Plain", GriddedFields({}));
  Reopen();
  EXPECT_EQ(GridOf(OpenTable(u"Wells").Get()), wells);
  EXPECT_EQ(GridOf(OpenTable(u"Plain").Get()), std::vector<double>{});

  workspace_ = nullptr;
  EXPECT_EQ(PlainConnection(path_).Rows("ALTER TABLE KES_Fields DROP COLUMN GridSizes"), std::vector<std::string>{});
  workspace_ = Open(path_);
  ASSERT_TRUE(workspace_);
  EXPECT_EQ(GridOf(OpenTable(u"Wells").Get()), std::vector<double>{});
  CreateTable(u"Pumps", GriddedFields(pumps));
  Reopen();
  EXPECT_EQ(GridOf(OpenTable(u"Pumps").Get()), std::vector<double>{});
  EXPECT_EQ(GridOf(OpenTable(u"Wells").Get()), std::vector<double>{});
}

TEST_F(TableCatalogTest, FilesWithThePaddedCollationInTheirSchemaStillOpenAndCompareAlike) {
  // A geodatabase whose text columns declare the provider's collation, as earlier versions wrote.
  // Its catalog rows stay; only the table's SQL is written anew.
  auto old = CreateTable(u"Old", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString}}));
  old = nullptr;
  ASSERT_EQ(Execute(u"DROP TABLE Old"), S_OK);
  ASSERT_EQ(Execute(u"CREATE TABLE Old (OBJECTID INTEGER PRIMARY KEY AUTOINCREMENT, NAME TEXT COLLATE KES_PADDED)"),
            S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO Old (NAME) VALUES ('ab'), ('ab\t'), ('ab  '), ('b')"), S_OK);
  Reopen();
  old = OpenTable(u"Old");
  ASSERT_TRUE(old);
  EXPECT_EQ(Ids(old.Get(), Filter(u"NAME = 'ab'").Get()), (std::vector<LONG>{1, 3}));
  EXPECT_EQ(Ids(old.Get(), Filter(u"NAME BETWEEN 'ab' AND 'ab'").Get()), (std::vector<LONG>{1, 3}));
  EXPECT_EQ(Ids(old.Get(), Filter(u"OBJECTID <> 3 ORDER BY NAME DESC").Get()), (std::vector<LONG>{4, 1, 2}));
}

// The field names of the table `name` as OpenTable reads them now, joined by "|"; "not found" when
// it has no such table.
std::string FieldsOf(IWorkspaceTableAccess* access, const char16_t* name) {
  InterfacePtr<IRowTable> table;
  InterfacePtr<IFieldList> fields;
  const HRESULT hr = access->OpenTable(BString(name), table.Reset());
  if (hr == kTableNotFound) return PendingError(), "not found";
  EXPECT_EQ(hr, S_OK) << Utf16ToUtf8(PendingError());
  if (!table || table->Fields(fields.Reset()) != S_OK) return "error";
  LONG count = 0;
  fields->FieldCount(&count);
  std::string names;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    BSTR text = nullptr;
    if (fields->FieldAt(i, field.Reset()) == S_OK) field->AliasName(&text);
    names += (i ? "|" : "") + Utf16ToUtf8(Take(text));
  }
  return names;
}

// The provider keeps what it read of the schema only while it stays as read: changes that another
// connection commits, a rolled-back transaction (even when the schema then counts as many changes as
// it did inside it) and a caller's statement that writes the catalog are all seen at once.
TEST_F(TableCatalogTest, TablesOpenAsTheFileHoldsThemNowWhoeverChangedIt) {
  PlainConnection other(path_);
  ASSERT_EQ(Execute(u"CREATE TABLE Plain (ID INTEGER PRIMARY KEY, A TEXT)"), S_OK);
  EXPECT_EQ(FieldsOf(Access().Get(), u"Plain"), "ID|A");
  EXPECT_EQ(other.Rows("ALTER TABLE Plain ADD COLUMN B DOUBLE"), std::vector<std::string>{});
  EXPECT_EQ(FieldsOf(Access().Get(), u"plain"), "ID|A|B");
  EXPECT_EQ(other.Rows("DROP TABLE Plain"), std::vector<std::string>{});
  EXPECT_EQ(FieldsOf(Access().Get(), u"Plain"), "not found");

  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  CreateTable(u"Undone", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  EXPECT_EQ(FieldsOf(Access().Get(), u"Undone"), "OBJECTID");
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  for (const char* made : {"CREATE TABLE X1 (a)", "CREATE TABLE X2 (a)", "CREATE TABLE X3 (a)"}) {
    EXPECT_EQ(other.Rows(made), std::vector<std::string>{});
    EXPECT_EQ(FieldsOf(Access().Get(), u"Undone"), "not found") << made;
  }

  CreateTable(u"Towns", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString}}));
  EXPECT_EQ(FieldsOf(Access().Get(), u"Towns"), "OBJECTID|NAME");
  ASSERT_EQ(Execute(u"UPDATE KES_Fields SET AliasName = 'Town' WHERE TableKey = 'TOWNS' AND Name = 'NAME'"), S_OK);
  EXPECT_EQ(FieldsOf(Access().Get(), u"Towns"), "OBJECTID|Town");
}

TEST_F(TableCatalogTest, NamesOpenByTheStringThatMadeThemOrAreRefusedLeavingNothing) {
  CreateTable(u"Roads", MakeFields({{u"OBJECTID", kFieldTypeOID}}));  // the last part of "owner.Roads"
  struct Case {
    const char16_t* name;
    bool accepted;
  } cases[] = {
      {u"Parcels", true},         {u"MixedCase", true},       {u"With Space", true},
      {u"owner.Roads", true},     {u"[Bracketed]", true},     {u"'Single'", true},
      {u"Select", true},          {u"Straßen 地図", true},    {u"Odd \"Quote\"", false},
      {u"\"Leading", false},      {u"Trailing\"", false},     {u"\"Quoted\"", false},
      {u"\"a.b\"", false},        {u"Bad\xD800Half", false},
  };
  PlainConnection other(path_);
  for (const Case& c : cases) {
    const std::vector<std::string> schemaBefore = other.Rows("SELECT name FROM sqlite_master ORDER BY name");
    const std::vector<std::string> catalogBefore = other.Rows("SELECT Name FROM KES_Tables ORDER BY Name");
    InterfacePtr<IRowTable> made;
    const HRESULT hr = Access()->CreateTable(BString(c.name), MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(), nullptr,
                                             nullptr, nullptr, made.Reset());
    if (!c.accepted) {
      EXPECT_EQ(hr, kTableNameInvalid) << Utf16ToUtf8(c.name);
      EXPECT_NE(PendingError().find(u"The table name is invalid."), std::u16string::npos) << Utf16ToUtf8(c.name);
      EXPECT_FALSE(made);
      EXPECT_EQ(other.Rows("SELECT name FROM sqlite_master ORDER BY name"), schemaBefore) << Utf16ToUtf8(c.name);
      EXPECT_EQ(other.Rows("SELECT Name FROM KES_Tables ORDER BY Name"), catalogBefore) << Utf16ToUtf8(c.name);
      continue;
    }
    ASSERT_EQ(hr, S_OK) << Utf16ToUtf8(c.name) << Utf16ToUtf8(PendingError());
    for (int pass = 0; pass < 2; ++pass) {  // on the open workspace and after a reopen
      InterfacePtr<IRowTable> opened;
      ASSERT_EQ(Access()->OpenTable(BString(c.name), opened.Reset()), S_OK)
          << Utf16ToUtf8(c.name) << Utf16ToUtf8(PendingError());
      BSTR name = nullptr;
      EXPECT_EQ(As<IDataset>(opened)->Name(&name), S_OK);
      EXPECT_EQ(Take(name), c.name);
      if (pass == 0) Reopen();
    }
    const std::vector<std::string> listed = other.Rows("SELECT Name FROM KES_Tables");
    EXPECT_EQ(std::count(listed.begin(), listed.end(), Utf16ToUtf8(c.name)), 1) << Utf16ToUtf8(c.name);
  }
}

}  // namespace
}  // namespace sqlite_test
