// DropClassTable: the table of a deleted class dropped with its catalog rows, its spatial index and
// its triggers, so that the name is free again; a missing table is refused, and so is a drop while
// any cursor of the workspace is in the middle of its rows (SQLite drops no table under a running
// read), which a cursor walked to its end or released no longer prevents.
#include "com/error_codes.h"
#include "interfaces/workspace_services.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

class SqliteWorkspaceDropTest : public SqliteTest {
 protected:
  // What the file holds of the table Parcels: its SQLite objects (table, R*Tree, triggers) and its
  // catalog rows, as a program that registers nothing sees them.
  std::vector<std::string> TracesOfParcels() {
    PlainConnection other(path_);
    std::vector<std::string> traces =
        other.Rows("SELECT type || ' ' || name FROM sqlite_master WHERE name LIKE '%Parcels%' ORDER BY name");
    for (const char* catalog : {"KES_Tables", "KES_Fields"})
      for (const std::string& row :
           other.Rows(std::string("SELECT count(*) FROM ") + catalog + " WHERE TableKey = 'PARCELS'"))
        if (row != "0") traces.push_back(std::string(catalog) + " " + row);
    return traces;
  }

  HRESULT Drop(const char16_t* name) { return As<IWorkspaceSchemaEdit>(workspace_)->DropClassTable(BString(name)); }
};

TEST_F(SqliteWorkspaceDropTest, DropsTheTableWithItsCatalogRowsAndSpatialIndex) {
  auto parcels = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                     {u"NAME", kFieldTypeString, 20},
                                                     {u"SHAPE", kFieldTypeGeometry}}));
  Insert(parcels.Get(), {Variant(), Variant(u"lot 1")});
  parcels = nullptr;
  const std::vector<std::string> before = TracesOfParcels();
  EXPECT_GE(before.size(), 5u);  // the table, its R*Tree and triggers, its catalog rows

  ASSERT_EQ(Drop(u"Parcels"), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(TracesOfParcels(), std::vector<std::string>{});
  InterfacePtr<IRowTable> gone;
  EXPECT_EQ(Access()->OpenTable(BString(u"Parcels"), gone.Reset()), kTableNotFound);
  PendingError();

  // The name is free again, for a table of other fields.
  auto again = CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"AREA", kFieldTypeDouble}}));
  LONG position = 0;
  EXPECT_EQ(again->FindField(BString(u"NAME"), &position), S_OK);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(Ids(again.Get(), nullptr), std::vector<LONG>{});

  EXPECT_EQ(Drop(u"Nowhere"), kTableNotFound);
  EXPECT_FALSE(PendingError().empty());
}

TEST_F(SqliteWorkspaceDropTest, NoDropWhileACursorOfTheWorkspaceIsInTheMiddleOfItsRows) {
  CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  auto roads = CreateTable(u"Roads", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  Insert(roads.Get(), {Variant()});
  Insert(roads.Get(), {Variant()});
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(roads->Search(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);

  EXPECT_EQ(Drop(u"Parcels"), kObjectLocked);  // a cursor of another table blocks it too
  EXPECT_FALSE(PendingError().empty());
  EXPECT_TRUE(OpenTable(u"Parcels"));
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);  // the cursor goes on
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
  EXPECT_EQ(Drop(u"Parcels"), S_OK) << Utf16ToUtf8(PendingError());  // walked to its end: no longer reading
  ASSERT_EQ(roads->Search(nullptr, VARIANT_TRUE, cursor.Reset()), S_OK);
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  cursor = nullptr;  // released in the middle
  row = nullptr;
  EXPECT_EQ(Drop(u"Roads"), S_OK) << Utf16ToUtf8(PendingError());
}

}  // namespace
}  // namespace sqlite_test
