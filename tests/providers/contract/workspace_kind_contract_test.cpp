// What kind of workspace each provider is, and the branches of the library that ask: a database on
// a multi-user server (PostgreSQL) answers IMultiUserWorkspace and IConnectedDatabaseMarker, wants
// datasets changed by their owners only, and gets no unique attribute index where one is asked for
// (EnsureAttributeIndex: rows of several users' edits may hold a key twice until they are
// reconciled); a file (SQLite) answers neither and gets the unique index. On both the user who made
// the geodatabase administers it.
#include <string>

#include "dictionary/relationship_key_fields.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/workspace_services.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using test_support::ProviderTest;

class WorkspaceKindContractTest : public ProviderTest {};

TEST_P(WorkspaceKindContractTest, TheWorkspaceSaysWhetherItIsOfAMultiUserServer) {
  const bool multiUser = traits_.multiUser;
  EXPECT_EQ(bool(InterfacePtr<IMultiUserWorkspace>::ConstructQuery(workspace_)), multiUser);
  EXPECT_EQ(bool(InterfacePtr<IConnectedDatabaseMarker>::ConstructQuery(workspace_)), multiUser);
  VARIANT_BOOL required = VARIANT_FALSE;
  EXPECT_EQ(workspace_->RequiresDatasetOwnership(&required), S_OK);
  EXPECT_EQ(required != VARIANT_FALSE, multiUser);
  VARIANT_BOOL administrator = VARIANT_FALSE;
  EXPECT_EQ(dynamic_cast<WorkspaceBase&>(*workspace_.Get()).IsGeodatabaseAdministrator(&administrator), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(administrator, VARIANT_TRUE);
}

// A unique attribute index asked of EnsureAttributeIndex: unique in a file; on a multi-user server
// an index that is not, in the catalog and in the database (a key stored twice is taken).
TEST_P(WorkspaceKindContractTest, AUniqueAttributeIndexIsUniqueOnlyOutsideAMultiUserServer) {
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(Tables(workspace_)->CreateTable(BString(u"Parcels"),
                                            MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"ParcelKey", kFieldTypeInteger}})
                                                .Get(),
                                            nullptr, nullptr, nullptr, table.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(EnsureAttributeIndex(table.Get(), BString(u"ParcelKey"), VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());

  LONG classId = -1;
  ASSERT_EQ(As<IObjectClassSchema>(table)->ObjectClassID(&classId), S_OK);
  const String expectedName = AttributeIndexName(classId, BString(u"ParcelKey"));
  auto reopened = Reopened();
  InterfacePtr<IRowTable> again;
  ASSERT_EQ(Tables(reopened)->OpenTable(BString(u"Parcels"), again.Reset()), S_OK);
  InterfacePtr<IIndexList> indexes;
  ASSERT_EQ(again->Indexes(indexes.Reset()), S_OK);
  LONG position = -1;
  ASSERT_EQ(indexes->FindIndex(BString(expectedName), &position), S_OK);
  InterfacePtr<IIndexDefinition> index;
  ASSERT_EQ(indexes->IndexAt(position, index.Reset()), S_OK);
  VARIANT_BOOL unique = VARIANT_FALSE;
  ASSERT_EQ(index->IsUnique(&unique), S_OK);
  EXPECT_EQ(unique != VARIANT_FALSE, !traits_.multiUser);

  Insert(table.Get(), {Variant(), Variant(int32_t{7})});
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(table->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(1, Variant(int32_t{7})), S_OK);
  Variant id;
  EXPECT_EQ(SUCCEEDED(cursor->InsertRow(buffer.Get(), &id)), traits_.multiUser);
  SetErrorInfo(0, nullptr);
}

KESTRUM_FOR_EACH_PROVIDER(WorkspaceKindContractTest);

}  // namespace
