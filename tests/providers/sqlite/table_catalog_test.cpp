// The tables the catalog makes, seen from outside the provider: a geodatabase file that a plain
// SQLite connection (registering nothing, as another program) can read, filter and sort.
#include "providers/sqlite/sqlite_fixture.h"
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
  EXPECT_EQ(other.Rows("SELECT Name FROM KES_Tables WHERE Name <> 'x' ORDER BY Name"),
            (std::vector<std::string>{"Parcels", "Wells"}));
  EXPECT_EQ(other.Rows("SELECT TableKey, Name FROM KES_Fields WHERE Name LIKE '%E' ORDER BY TableKey, Name"),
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

}  // namespace
}  // namespace sqlite_test
