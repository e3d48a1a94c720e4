// The fixture of the query-table tests: a geodatabase whose tables PARCELS (OBJECTID, ID, CODE,
// NAME) and OWNERS (OBJECTID, PARCELID, OWNER, TAG) join on PARCELS.ID = OWNERS.PARCELID, and query
// names over it opened through the query-table factory (as TableQueryName's Open does for a name with
// keys or numbered IDs; without them the name opens the SQLite workspace's own query class).
#pragma once

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "interfaces/names.h"
#include "interfaces/querytables.h"
#include "test_support/sqlite_fixture.h"

namespace querytables_test {

using namespace sqlite_test;

class QueryTableTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    auto parcels = CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                       {u"ID"},
                                                       {u"CODE", kFieldTypeString, 10},
                                                       {u"NAME", kFieldTypeString, 20}}));
    auto owners = CreateTable(u"OWNERS", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                     {u"PARCELID"},
                                                     {u"OWNER", kFieldTypeString, 20},
                                                     {u"TAG", kFieldTypeString, 10}}));
    Insert(parcels.Get(), {Variant(), Variant(10), Variant(u"1"), Variant(u"North")});
    Insert(parcels.Get(), {Variant(), Variant(20), Variant(u"12"), Variant(u"South")});
    Insert(owners.Get(), {Variant(), Variant(10), Variant(u"O'Brien"), Variant(u"23")});
    Insert(owners.Get(), {Variant(), Variant(20), Variant(u"Jones"), Variant(u"3")});
    Insert(owners.Get(), {Variant(), Variant(20), Variant(u"Brown"), Variant(u"4")});
  }

  // A table-query name named `name` over this workspace with a copy of the query's texts.
  InterfacePtr<IQueryNameDefinition> QueryName(const char16_t* tables, const char16_t* subFields,
                                               const char16_t* where, const char16_t* keys = u"",
                                               bool generateIds = false, const char16_t* name = u"Query Table") {
    auto queryName = Create<IQueryNameDefinition>(CLSID_TableQueryName);
    InterfacePtr<INameMoniker> workspaceName;
    EXPECT_EQ(As<IDataset>(workspace_)->FullName(workspaceName.Reset()), S_OK);
    EXPECT_EQ(As<IDatasetMoniker>(queryName)->SetName(BString(name)), S_OK);
    EXPECT_EQ(As<IDatasetMoniker>(queryName)->SetWorkspaceName(As<IWorkspaceName>(workspaceName).Get()), S_OK);
    EXPECT_EQ(queryName->SetQueryDefinition(Query(tables, subFields, where).Get()), S_OK);
    EXPECT_EQ(queryName->SetPrimaryKey(BString(keys)), S_OK);
    EXPECT_EQ(queryName->SetGenerateIDs(generateIds ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    return queryName;
  }

  // The join of the two tables: one row per owner.
  InterfacePtr<IQueryNameDefinition> JoinName(const char16_t* keys, bool generateIds = false) {
    return QueryName(u"PARCELS, OWNERS", u"PARCELS.NAME,OWNERS.OWNER", u"PARCELS.ID = OWNERS.PARCELID", keys,
                     generateIds);
  }

  // The table the factory opens for `name`, as IRowTable; `hr` receives the factory's answer.
  static InterfacePtr<IRowTable> OpenName(const InterfacePtr<IQueryNameDefinition>& name, HRESULT* hr = nullptr) {
    InterfacePtr<IUnknown> opened;
    const HRESULT answer =
        Create<IQueryTableFactory>(CLSID_QueryTableFactory)->OpenQueryTable(name.Get(), opened.Reset());
    if (hr) *hr = answer;
    else EXPECT_EQ(answer, S_OK) << Utf16ToUtf8(PendingError());
    return InterfacePtr<IRowTable>::ConstructQuery(opened);
  }

  // The key list and copy flag the table's name reports: how it numbers its rows.
  static std::pair<std::u16string, VARIANT_BOOL> NumberingOf(const InterfacePtr<IRowTable>& table) {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(table)->FullName(name.Reset()), S_OK);
    auto definition = As<IQueryNameDefinition>(name);
    BSTR keys = nullptr;
    VARIANT_BOOL copy = VARIANT_FALSE;
    EXPECT_EQ(definition->PrimaryKey(&keys), S_OK);
    EXPECT_EQ(definition->GenerateIDs(&copy), S_OK);
    return {Take(keys), copy};
  }

  // The values of every row `filter` selects, each row's values joined by "|" (OID first when the
  // table has one of its own).
  static std::vector<std::u16string> Rows(IRowTable* table, IRowFilter* filter = nullptr, bool recycling = true) {
    std::vector<std::u16string> rows;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Search(filter, recycling ? VARIANT_TRUE : VARIANT_FALSE, cursor.Reset()), S_OK);
    if (!cursor) return rows;
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) rows.push_back(RowText(row.Get()));
    return rows;
  }
};

}  // namespace querytables_test
