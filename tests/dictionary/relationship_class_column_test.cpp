// The column update of a relationship class's record: the value goes in through the row of
// GDB_RelClasses as the caller's VARIANT, into the column named ignoring case; an unknown column, a
// missing row, a value the column refuses and a workspace lacking an interface change nothing.
#include "com/error_codes.h"
#include "dictionary/relationship_class_column.h"
#include "dictionary/workspace_stand_in.h"
#include "test_support/sqlite_fixture.h"
#include "workspace/system_table_schema.h"

namespace sqlite_test {
namespace {

using RC = GDB_RelClasses;
using dictionary_test::WorkspaceStandIn;

class RelationshipClassColumnTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    relClasses_ = OpenTable(RC::kTable);
    id_ = Insert(relClasses_.Get(), {Variant(), Variant(), Variant(), Variant(u"ParcelsOwners")});
    Insert(relClasses_.Get(), {Variant(), Variant(), Variant(), Variant(u"Other")});
  }
  // The value of `column` in the row `id`.
  Variant Value(LONG id, BSTR column) {
    LONG position = -1;
    EXPECT_EQ(relClasses_->FindField(column, &position), S_OK);
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(relClasses_->GetRow(id, row.Reset()), S_OK);
    return row ? ValueOf(row.Get(), position) : Variant();
  }

  // The text of `column` in the row `id`; "<not text>" for another value.
  std::u16string Text(LONG id, BSTR column) {
    const Variant value = Value(id, column);
    return value.vt == VT_BSTR ? std::u16string(value.bstrVal) : u"<not text>";
  }

  InterfacePtr<IRowTable> relClasses_;
  LONG id_ = -1;
};

TEST_F(RelationshipClassColumnTest, TheValueGoesInThroughTheRow) {
  EXPECT_EQ(SetRelationshipClassColumn(workspace_.Get(), id_, RC::ForwardLabel, Variant(u"owns")), S_OK);
  EXPECT_EQ(SetRelationshipClassColumn(workspace_.Get(), id_, BString(u"backwardlabel"), Variant(u"owned by")), S_OK);
  Variant composite;
  composite.vt = VT_I2;
  composite.iVal = 1;
  EXPECT_EQ(SetRelationshipClassColumn(workspace_.Get(), id_, RC::IsComposite, composite), S_OK);
  EXPECT_EQ(Text(id_, RC::ForwardLabel), u"owns");
  EXPECT_EQ(Text(id_, RC::BackwardLabel), u"owned by");
  const Variant stored = Value(id_, RC::IsComposite);
  EXPECT_EQ(stored.vt, VT_I4);  // converted by the provider to the column's type
  EXPECT_EQ(stored.lVal, 1);
  EXPECT_EQ(Value(id_ + 1, RC::ForwardLabel).vt, VT_NULL);  // the other row untouched
}

TEST_F(RelationshipClassColumnTest, RefusalsChangeNothing) {
  EXPECT_EQ(SetRelationshipClassColumn(workspace_.Get(), id_, RC::ForwardLabel, Variant(u"owns")), S_OK);
  WorkspaceStandIn withoutTableAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  WorkspaceStandIn withoutNaming(workspace_.Get(), 1, {IID_ISystemTableNaming});
  const struct {
    const char* what;
    IWorkspace* workspace;
    LONG id;
    BSTR column;
    Variant value;
    HRESULT expected;
  } cases[] = {
      {"an unknown column", workspace_.Get(), id_, BString(u"Label").Detach(), Variant(u"x"), E_INVALIDARG},
      {"a missing row", workspace_.Get(), id_ + 10, RC::ForwardLabel.operator BSTR(), Variant(u"x"), kRowNotFound},
      {"a value the column refuses", workspace_.Get(), id_, RC::IsComposite.operator BSTR(), Variant(u"yes"),
       kValueTypeIncompatible},
      {"no table access", &withoutTableAccess, id_, RC::ForwardLabel.operator BSTR(), Variant(u"x"), E_NOINTERFACE},
      {"no system-table naming", &withoutNaming, id_, RC::ForwardLabel.operator BSTR(), Variant(u"x"), E_NOINTERFACE},
      {"no workspace", nullptr, id_, RC::ForwardLabel.operator BSTR(), Variant(u"x"), E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetRelationshipClassColumn(c.workspace, c.id, c.column, c.value), c.expected);
    PendingError();
    EXPECT_EQ(Text(id_, RC::ForwardLabel), u"owns");
    EXPECT_EQ(Value(id_, RC::IsComposite).vt, VT_NULL);
  }
  SysFreeString(cases[0].column);
}

}  // namespace
}  // namespace sqlite_test
