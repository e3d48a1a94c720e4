// A field added to and dropped from a member class of a relationship query table on a real file:
// the join hears it and passes it on with the member's qualified name, its field list following.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/events.h"
#include "ole/connection_point.h"
#include "querytables/rel_query_table_fixture.h"
#include "test_support/schema_event_log.h"

namespace sqlite_test {
namespace join_field_events {
namespace {

using test_support::SchemaEventLog;

TEST_F(RelQueryTableTest, AFieldAddedToOrDroppedFromAMemberReachesTheJoin) {
  for (const bool database : {true, false}) {
    SCOPED_TRACE(database ? "database join" : "in memory");
    auto join = OpenJoin(Keyed(database ? u"ParcelOwners" : u"ParcelOwnersKept", kCardinalityOneToOne).Get(),
                         {.noDatabaseJoin = !database});
    EXPECT_EQ(bool(TableOf(join).DatabaseJoinTable()), database);
    auto* log = new SchemaEventLog;
    InterfacePtr<IUnknown> held;
    held.Attach(log->InnerUnknown());
    InterfacePtr<IConnectionPoint> point;
    ASSERT_EQ(As<IConnectionPointContainer>(join)->FindConnectionPoint(IID_IClassSchemaEvents, point.Reset()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(held.Get(), &cookie), S_OK);
    auto table = As<IRowTable>(join);

    auto phone = Create<IFieldDefinitionEdit>(CLSID_Field);
    ASSERT_EQ(phone->SetName(BString(u"PHONE")), S_OK);
    ASSERT_EQ(phone->SetType(kFieldTypeString), S_OK);
    ASSERT_EQ(owners->AddField(phone.Get()), S_OK) << Utf16ToUtf8(PendingError());
    LONG position = -1;
    EXPECT_EQ(table->FindField(BString(u"Owners.PHONE"), &position), S_OK);
    EXPECT_GE(position, 0);
    // The in-memory join reads the new field from its member. (The database join reads the columns of
    // the query it compiled when it opened.)
    if (!database) {
      InterfacePtr<IStoredRow> owner;
      ASSERT_EQ(owners->GetRow(1, owner.Reset()), S_OK);
      LONG ownPosition = -1;
      ASSERT_EQ(owners->FindField(BString(u"PHONE"), &ownPosition), S_OK);
      ASSERT_EQ(owner->PutValue(ownPosition, Variant(u"555")), S_OK);
      ASSERT_EQ(owner->Store(), S_OK);
      InterfacePtr<IRowCursor> cursor;
      ASSERT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(Column(cursor.Get(), u"Owners.PHONE"), std::vector<std::u16string>{u"555"});
    }

    ASSERT_EQ(owners->DeleteField(phone.Get()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(table->FindField(BString(u"Owners.PHONE"), &position), S_OK);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(log->heard, (std::vector<std::u16string>{u"+Owners.PHONE", u"-Owners.PHONE"}));
    point->Unadvise(cookie);
  }
}

}  // namespace
}  // namespace join_field_events
}  // namespace sqlite_test
