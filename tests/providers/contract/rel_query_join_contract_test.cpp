// A join of a feature class with a table over their stored one-to-one relationship class, on each
// provider: the join runs as a query in the database (its database join), and while the workspace
// is edited its rows read the session's own edits, on a multi-user server too (where the join stays
// in the database) as in a file (where it runs in memory then).
#include <string>
#include <vector>

#include "interfaces/editing.h"
#include "interfaces/querytables.h"
#include "interfaces/relationships.h"
#include "querytables/rel_query_table.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using test_support::ProviderTest;

class RelQueryJoinContractTest : public ProviderTest {
 protected:
  // The feature class Sites (SITE_ID 1 and 2), the table Keepers (Smith keeps 1, Jones 2), the
  // one-to-one class SiteKeepers from Sites.SITE_ID to Keepers.SITE_ID, and the join over it.
  InterfacePtr<IRowTable> SitesWithKeepers() {
    InterfacePtr<IGeometryClass> sites;
    EXPECT_EQ(Tables(workspace_)->CreateFeatureClass(
                  BString(u"Sites"),
                  MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {u"SITE_ID"},
                              {.name = u"SHAPE",
                               .type = kFieldTypeGeometry,
                               .reference = sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100).Get()}})
                      .Get(),
                  nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, sites.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IRowTable> keepers;
    EXPECT_EQ(Tables(workspace_)->CreateTable(
                  BString(u"Keepers"),
                  MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SITE_ID"}, {u"KEEPER", kFieldTypeString}}).Get(), nullptr,
                  nullptr, nullptr, keepers.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    if (!sites || !keepers) return {};
    Insert(As<IRowTable>(sites).Get(), {Variant(), Variant(1), Variant(sqlite_test::Point(1, 1).Get())});
    Insert(As<IRowTable>(sites).Get(), {Variant(), Variant(2), Variant(sqlite_test::Point(2, 2).Get())});
    Insert(keepers.Get(), {Variant(), Variant(1), Variant(u"Smith")});
    Insert(keepers.Get(), {Variant(), Variant(2), Variant(u"Jones")});
    keepers_ = keepers;

    auto settings = sqlite_test::Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"Cardinality"), Variant(int32_t(kCardinalityOneToOne)));
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"SITE_ID"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"SITE_ID"));
    InterfacePtr<IUnknown> made;
    EXPECT_EQ(Tables(workspace_)->CreateRelationshipClass(BString(u"SiteKeepers"), sites.Get(), keepers.Get(),
                                                         settings.Get(), made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    auto join = sqlite_test::Create<IRelQueryTableSetup>(CLSID_RelQueryTable);
    EXPECT_EQ(join->OpenJoin(InterfacePtr<IRelationshipClassAccess>::ConstructQuery(made).Get(), VARIANT_TRUE, nullptr,
                             nullptr, BString(u"*"), VARIANT_FALSE, VARIANT_FALSE),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return As<IRowTable>(join);
  }

  // The keepers' names the join's rows hold, in its order.
  static std::vector<std::u16string> KeeperNames(IRowTable* join) {
    LONG position = -1;
    EXPECT_EQ(join->FindField(BString(u"Keepers.KEEPER"), &position), S_OK);
    std::vector<std::u16string> names;
    for (const Variant& value : sqlite_test::Column(join, nullptr, position))
      names.push_back(value.vt == VT_BSTR ? std::u16string(WideTextOf(value.bstrVal)) : u"");
    return names;
  }

  InterfacePtr<IRowTable> keepers_;
};

TEST_P(RelQueryJoinContractTest, AnEditedWorkspacesJoinReadsTheSessionsEdits) {
  auto join = SitesWithKeepers();
  ASSERT_TRUE(join);
  ASSERT_TRUE(static_cast<RelQueryTable&>(*As<IRelQueryTableSetup>(join).Get()).DatabaseJoinTable());
  EXPECT_EQ(KeeperNames(join.Get()), (std::vector<std::u16string>{u"Smith", u"Jones"}));

  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> smith;
  ASSERT_EQ(keepers_->GetRow(1, smith.Reset()), S_OK);
  ASSERT_EQ(As<IRowValues>(smith)->PutValue(2, Variant(u"Smythe")), S_OK);
  ASSERT_EQ(smith->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditOperation(), S_OK);
  EXPECT_EQ(KeeperNames(join.Get()), (std::vector<std::u16string>{u"Smythe", u"Jones"}));
  ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK);
  EXPECT_EQ(KeeperNames(join.Get()), (std::vector<std::u16string>{u"Smith", u"Jones"}));
}

KESTRUM_FOR_EACH_PROVIDER(RelQueryJoinContractTest);

}  // namespace
