// The GDB_ system tables of a new geodatabase, on each provider: every table the schema gives
// columns opens with those columns in order, each of the field type its kind calls for (and the
// provider's chosen types alike on both), nullable but for the object ID.
#include <span>

#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "workspace/system_table_schema.h"

namespace {

using test_support::ProviderTest;
using SystemTablesContractTest = ProviderTest;

// The field type a column of `kind` opens with; -1 for a kind the provider chooses.
LONG FieldTypeOfKind(SystemColumnKind kind) {
  switch (kind) {
    case SystemColumnKind::kObjectId: return kFieldTypeOID;
    case SystemColumnKind::kInteger:
    case SystemColumnKind::kBooleanInteger: return kFieldTypeInteger;
    case SystemColumnKind::kSmallInteger: return kFieldTypeSmallInteger;
    case SystemColumnKind::kDouble: return kFieldTypeDouble;
    case SystemColumnKind::kDate: return kFieldTypeDate;
    case SystemColumnKind::kText:
    case SystemColumnKind::kGuidText: return kFieldTypeString;
    case SystemColumnKind::kBlob: return kFieldTypeBlob;
    case SystemColumnKind::kProviderChosen: break;
  }
  return -1;
}

// The provider's choices, the same on both: a few of each type.
struct Chosen {
  const char16_t* table;
  const char16_t* column;
  LONG type;
};
constexpr Chosen kChosen[] = {
    {u"GDB_SpatialRules", u"Distance", kFieldTypeDouble},
    {u"GDB_RangeDomains", u"MinValue", kFieldTypeDouble},
    {u"GDB_AnnoSymbols", u"Symbol", kFieldTypeBlob},
    {u"GDB_NetWeights", u"Name", kFieldTypeString},
    {u"GDB_Networks", u"NetworkType", kFieldTypeInteger},
};

TEST_P(SystemTablesContractTest, OpenWithTheSchemasColumnsAndTypes) {
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace_);
  ASSERT_TRUE(access);
  size_t opened = 0;
  for (const std::span<const SystemTable> tables :
       {std::span<const SystemTable>(kSystemTables), std::span<const SystemTable>(kChangeRecordTables)}) {
    for (const SystemTable& table : tables) {
      const std::u16string name(table.name, SysStringLen(table.name));
      if (table.columns.empty()) continue;  // name-only tables and GDB_ReleaseInfo are not made
      InterfacePtr<IRowTable> opened_table;
      ASSERT_EQ(access->OpenTable(table.name, opened_table.Reset()), S_OK) << Utf16ToUtf8(name);
      InterfacePtr<IFieldList> fields;
      ASSERT_EQ(opened_table->Fields(fields.Reset()), S_OK);
      LONG count = 0;
      fields->FieldCount(&count);
      ASSERT_EQ(size_t(count), table.columns.size()) << Utf16ToUtf8(name);
      for (LONG i = 0; i < count; ++i) {
        const SystemColumn& column = table.columns[size_t(i)];
        InterfacePtr<IFieldDefinition> field;
        ASSERT_EQ(fields->FieldAt(i, field.Reset()), S_OK);
        BString fieldName;
        field->Name(&fieldName);
        const std::u16string columnName(column.name, SysStringLen(column.name));
        EXPECT_EQ(std::u16string(fieldName, SysStringLen(fieldName)), columnName) << Utf16ToUtf8(name);
        LONG type = -2;
        field->Type(&type);
        LONG expected = FieldTypeOfKind(column.kind);
        for (const Chosen& chosen : kChosen)
          if (name == chosen.table && columnName == chosen.column) expected = chosen.type;
        if (expected >= 0) {
          EXPECT_EQ(type, expected) << Utf16ToUtf8(name + u"." + columnName);
        }
        VARIANT_BOOL nullable = VARIANT_FALSE;
        field->IsNullable(&nullable);
        EXPECT_EQ(nullable == VARIANT_TRUE, type != kFieldTypeOID) << Utf16ToUtf8(name + u"." + columnName);
      }
      ++opened;
    }
  }
  EXPECT_GT(opened, 30u);
}

TEST_P(SystemTablesContractTest, AMissingTableIsNotFound) {
  InterfacePtr<IRowTable> table;
  EXPECT_EQ(InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace_)->OpenTable(BString(u"GDB_Missing"),
                                                                                       table.Reset()),
            kTableNotFound);
  EXPECT_FALSE(table);
}

// A system table the workspace itself changes opens as changed: a field added through the table
// shows at the next open, also inside a transaction, and a transaction's abort takes it back.
TEST_P(SystemTablesContractTest, ASystemTableTheWorkspaceChangesOpensAsChanged) {
  auto access = sqlite_test::As<IWorkspaceTableAccess>(workspace_);
  const auto fieldCount = [&] {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(access->OpenTable(BString(u"GDB_SpatialRules"), table.Reset()), S_OK);
    InterfacePtr<IFieldList> fields;
    LONG count = -1;
    if (table && SUCCEEDED(table->Fields(fields.Reset()))) fields->FieldCount(&count);
    return count;
  };
  const auto addField = [&](const char16_t* name) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(access->OpenTable(BString(u"GDB_SpatialRules"), table.Reset()), S_OK);
    return table ? table->AddField(sqlite_test::NewField(name, kFieldTypeInteger).Get()) : E_FAIL;
  };
  const LONG before = fieldCount();
  ASSERT_GT(before, 0);
  auto transactions = sqlite_test::As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(addField(u"PENDING"), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(fieldCount(), before + 1);
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(fieldCount(), before) << "the abort took the field back";
  ASSERT_EQ(addField(u"KEPT"), S_OK) << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(fieldCount(), before + 1);
}

KESTRUM_FOR_EACH_PROVIDER(SystemTablesContractTest);

}  // namespace
