// A join of a feature class with a table over their stored one-to-one relationship class, on each
// provider: the join runs as a query in the database (its database join), and while the workspace
// is edited its rows read the session's own edits, on a multi-user server too (where the join stays
// in the database) as in a file (where it runs in memory then).
#include <string>
#include <utility>
#include <vector>

#include "geometry/geometry.h"
#include "geometry/points.h"
#include "interfaces/editing.h"
#include "interfaces/querytables.h"
#include "interfaces/relationships.h"
#include "querytables/rel_query_table.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/duplicable.h"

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

// The join's database search gives its shapes the filter's output spatial reference, projected as
// the feature class's own search projects them, recycling or not.
TEST_P(RelQueryJoinContractTest, ItsShapesComeOutInTheFiltersOutputReference) {
  auto join = SitesWithKeepers();
  ASSERT_TRUE(join);
  ASSERT_TRUE(static_cast<RelQueryTable&>(*As<IRelQueryTableSetup>(join).Get()).DatabaseJoinTable());
  InterfacePtr<IRowTable> sites;
  ASSERT_EQ(Tables(workspace_)->OpenTable(BString(u"Sites"), sites.Reset()), S_OK);
  auto degrees = sqlite_test::SpatialReferenceOf(u"EPSG:4326", 1e7);
  // The (x, y) of each row's shape in `table`'s search with the output reference, and that it came
  // out in it.
  auto shapes = [&](IRowTable* table, VARIANT_BOOL recycling) {
    BString shapeField;
    EXPECT_EQ(As<IGeometryClass>(table)->ShapeFieldName(&shapeField), S_OK);
    LONG position = -1;
    EXPECT_EQ(table->FindField(shapeField, &position), S_OK);
    auto filter = sqlite_test::Filter(u"");
    EXPECT_EQ(filter->SetOutputSpatialReference(shapeField, degrees.Get()), S_OK);
    std::vector<std::pair<double, double>> points;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Search(filter.Get(), recycling, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> row;
    while (cursor && cursor->NextRow(row.Reset()) == S_OK) {
      const Variant value = sqlite_test::ValueOf(As<IRowValues>(row).Get(), position);
      auto shape = InterfacePtr<IImportedGeometry>::ConstructQuery(value.vt == VT_UNKNOWN ? value.punkVal : nullptr);
      InterfacePtr<ISpatialReference> reference;
      VARIANT_BOOL equal = VARIANT_FALSE;
      if (!shape || FAILED(shape->SpatialReference(reference.Reset())) || !reference ||
          FAILED(As<IDuplicable>(reference)->ContentEquals(degrees.Get(), &equal)) || !equal) {
        ADD_FAILURE() << "a shape not in the output reference";
        continue;
      }
      double x = 0, y = 0;
      EXPECT_EQ(As<IPointCoords>(shape)->QueryCoords(&x, &y), S_OK);
      points.emplace_back(x, y);
    }
    return points;
  };
  const auto expected = shapes(sites.Get(), VARIANT_FALSE);
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(shapes(join.Get(), VARIANT_FALSE), expected);
  EXPECT_EQ(shapes(join.Get(), VARIANT_TRUE), expected);
}

KESTRUM_FOR_EACH_PROVIDER(RelQueryJoinContractTest);

}  // namespace
