// The fixture of the query contract tests, on each provider: the tables Parcels (OBJECTID, ID, NAME:
// 10 North, 20 South, 30 without a name) and Owners (OBJECTID, PARCELID, OWNER, SHARE: Smith 1.0 on
// 10, Jones 0.25 and Brown 0.75 on 20), which join on Parcels.ID = Owners.PARCELID, and query
// definitions over them.
#pragma once

#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace contract_test {

class ParcelsAndOwnersTest : public test_support::ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    if (HasFatalFailure()) return;
    using sqlite_test::Insert;
    using sqlite_test::MakeFields;
    parcels_ =
        CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"ID"}, {u"NAME", kFieldTypeString}}));
    owners_ = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {u"PARCELID"},
                                                 {u"OWNER", kFieldTypeString},
                                                 {u"SHARE", kFieldTypeDouble}}));
    ASSERT_TRUE(parcels_ && owners_);
    Insert(parcels_.Get(), {Variant(), Variant(10), Variant(u"North")});
    Insert(parcels_.Get(), {Variant(), Variant(20), Variant(u"South")});
    Insert(parcels_.Get(), {Variant(), Variant(30), Variant()});
    Insert(owners_.Get(), {Variant(), Variant(10), Variant(u"Smith"), Variant(1.0)});
    Insert(owners_.Get(), {Variant(), Variant(20), Variant(u"Jones"), Variant(0.25)});
    Insert(owners_.Get(), {Variant(), Variant(20), Variant(u"Brown"), Variant(0.75)});
  }

  // The table `name` of `fields` made in the test's workspace (null, with a failure, when refused).
  InterfacePtr<IRowTable> CreateTable(const char16_t* name, const InterfacePtr<IFieldList>& fields) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(sqlite_test::As<IWorkspaceTableAccess>(workspace_)->CreateTable(BString(name), fields.Get(), nullptr,
                                                                               nullptr, nullptr, table.Reset()),
              S_OK)
        << Utf16ToUtf8(sqlite_test::PendingError());
    return table;
  }

  // A new definition of `workspace` with the three texts.
  static InterfacePtr<IQueryDefinition> Query(const InterfacePtr<IWorkspace>& workspace, const char16_t* tables,
                                              const char16_t* subFields, const char16_t* where) {
    InterfacePtr<IQueryDefinition> query;
    EXPECT_EQ(sqlite_test::As<IWorkspaceTableAccess>(workspace)->CreateQueryDefinition(query.Reset()), S_OK);
    EXPECT_EQ(query->SetTables(BString(tables)), S_OK);
    EXPECT_EQ(query->SetSubFields(BString(subFields)), S_OK);
    EXPECT_EQ(query->SetWhereClause(BString(where)), S_OK);
    return query;
  }

  InterfacePtr<IRowTable> parcels_, owners_;
};

}  // namespace contract_test
