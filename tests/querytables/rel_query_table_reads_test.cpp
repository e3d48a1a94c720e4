// Reading a relationship query table over real classes of the SQLite provider: the database join
// (its definition texts, nested members, process-wide names) and its searches and counts; the
// in-memory joins, inner and outer, one-to-many; single rows, ID lists, the joined-name look-up,
// row buffers, and member object events re-fired as joined rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "com/typed_array.h"
#include "interfaces/selections.h"
#include "querytables/rel_query_table_fixture.h"
#include "test_support/provider_relationship_class.h"

namespace sqlite_test {
namespace {

// Opens joins between Parcels, Plots and Owners and checks the rows, counts, positions and events
// that come back. A relationship class goes into OpenJoin, TableOf reveals whether a database join
// table stands behind the result, and Search hands a cursor to Column, which turns one field into
// texts to compare. The tables come from the fixture, so tests needing further rows insert them
// before they search. Joined fields are numbered source first, then destination, and several
// checks rely on those positions. The last test follows the opposite path: a member row is stored
// and the join reports it to its subscribers.
std::u16string NameOf(IUnknown* table) {
  BString name;
  EXPECT_EQ(As<IDataset>(table)->Name(&name), S_OK);
  return std::u16string(TextOf(name).View());
}

// The three texts of the join's database definition.
std::vector<std::u16string> DefinitionTexts(const InterfacePtr<IRelQueryTableSetup>& join) {
  InterfacePtr<IQueryDefinition> definition;
  EXPECT_EQ(As<IRelQueryTableInfo>(join)->GetDatabaseJoinDefinition(definition.Reset()), S_OK);
  // Without a definition the result is an empty list rather than three empty texts, so a caller
  // that indexes it must check the size first.
  if (!definition) return {};
  BString tables, where, subFields;
  definition->Tables(&tables);
  definition->WhereClause(&where);
  definition->SubFields(&subFields);
  return {std::u16string(TextOf(tables).View()), std::u16string(TextOf(where).View()),
          std::u16string(TextOf(subFields).View())};
}

// A failed search is recorded with the pending error text but does not end the test. The default
// empty clause asks for every joined row, and the sub-fields are always the star.
InterfacePtr<IRowCursor> Search(const InterfacePtr<IRelQueryTableSetup>& join, const char16_t* where = u"") {
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(As<IRowTable>(join)->Search(Filter(where, u"*").Get(), VARIANT_FALSE, cursor.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  return cursor;
}

using Texts = std::vector<std::u16string>;

TEST_F(RelQueryTableTest, AOneToOneFeatureJoinRunsInTheDatabaseUnderItsOwnName) {
  auto join = OpenJoin(Keyed(u"ParcelOwners", kCardinalityOneToOne).Get());
  ASSERT_TRUE(TableOf(join).DatabaseJoinTable());
  // Source fields precede destination fields: Parcels fills positions 0 to 3 and Owners 4 to 6,
  // which puts Owners.NAME at 6.
  const Texts expected = {u"Parcels, Owners", u"Parcels.PARCEL_ID = Owners.PARCEL_FK",
                          u"Parcels.OBJECTID, Parcels.SHAPE, Parcels.PARCEL_ID, Parcels.NAME, Owners.OBJECTID, "
                          u"Owners.PARCEL_FK, Owners.NAME"};
  EXPECT_EQ(DefinitionTexts(join), expected);
  // Every attempt takes the next number of the process.
  const std::u16string first = NameOf(TableOf(join).DatabaseJoinTable());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // must stop the test on failure, because the next line skips those six characters and std::stol
  // throws when no digits follow.
  ASSERT_EQ(first.rfind(u"DBJoin", 0), 0u);
  const long number = std::stol(Utf16ToUtf8(first.substr(6)));
  // Nothing may open another join between reading the first number and this line, or the
  // difference would no longer be one.
  auto second = OpenJoin(Keyed(u"Again", kCardinalityOneToOne).Get());
  EXPECT_EQ(NameOf(TableOf(second).DatabaseJoinTable()), u"DBJoin" + Wide(std::to_string(number + 1)));

  EXPECT_EQ(Column(Search(join).Get(), u"Owners.NAME"), Texts{u"Ann"}) << "an inner join";
  // The south parcel exists but has no owner, so the inner join has no row for it.
  EXPECT_EQ(Column(Search(join, u"Parcels.NAME = 'south'").Get(), u"Owners.NAME"), Texts());
  // Sub-fields the database join table lacks are dropped; the source filter's clause joins the search's.
  InterfacePtr<IRowCursor> narrowed;
  ASSERT_EQ(As<IRowTable>(join)->Search(Filter(u"", u"Owners.NAME,NOPE").Get(), VARIANT_FALSE, narrowed.Reset()), S_OK);
  EXPECT_EQ(Column(narrowed.Get(), u"Owners.NAME"), Texts{u"Ann"});
  auto north = Filter(u"Parcels.NAME = 'north'", u"*");
  auto filtered = OpenJoin(Keyed(u"Filtered", kCardinalityOneToOne).Get(), {.sourceFilter = north.Get()});
  ASSERT_TRUE(TableOf(filtered).DatabaseJoinTable());
  EXPECT_EQ(Column(Search(filtered, u"Owners.NAME = 'Ann'").Get(), u"Parcels.NAME"), Texts{u"north"});
  // Only north has an owner, so this comes back empty only if the search's own clause is applied
  // along with the source filter's.
  EXPECT_EQ(Column(Search(filtered, u"Owners.NAME <> 'Ann'").Get(), u"Parcels.NAME"), Texts());
  LONG count = -1;
  EXPECT_EQ(As<IRowTable>(join)->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 2) << "without a where clause the source counts";
  // A clause on Owners cannot be answered from Parcels alone, so the joined rows are counted: one,
  // against the two parcels above.
  EXPECT_EQ(As<IRowTable>(join)->RowCount(Filter(u"Owners.NAME = 'Ann'", u"Parcels.NAME").Get(), &count), S_OK);
  EXPECT_EQ(count, 1);
  InterfacePtr<IObjectIdSelection> selection;
  ASSERT_EQ(As<IRowTable>(join)->Select(nullptr, kSelectionTypeIds, kSelectionOptionAll, workspace_.Get(),
                                        selection.Reset()),
            S_OK);
  EXPECT_EQ(selection->Count(&count), S_OK);
  EXPECT_EQ(count, 1) << "a selection of the joined rows, kept in the workspace given";
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(As<IRowTable>(join)->GetRow(1, row.Reset()), S_OK);
  // Position 6 is Owners.NAME: four Parcels fields, then Owners.OBJECTID at 4 and Owners.PARCEL_FK
  // at 5.
  EXPECT_EQ(ValueOf(row.Get(), 6), Text(u"Ann"));
  LONG oid = -1;
  EXPECT_EQ(row->OID(&oid), S_OK);
  EXPECT_EQ(oid, 1);
  InterfacePtr<IRowTable> table;
  EXPECT_EQ(row->Table(table.Reset()), S_OK);
  // The two pointers are of different interfaces, so the objects' identity is compared and not the
  // pointer values.
  EXPECT_TRUE(table.EqualIdentity(join)) << "the joined row reports the join";
}

TEST_F(RelQueryTableTest, NestedDatabaseJoinsPutTheMembersWhereClausesFirst) {
  auto inner = OpenJoin(Keyed(u"ParcelOwners", kCardinalityOneToOne).Get());
  auto toPlots = test_support::ProviderRelationshipClass::Create(As<IObjectClassSchema>(inner).Get(),
                                                                 As<IObjectClassSchema>(plots).Get(), 1);
  // The source here is itself a join, whose fields already carry their table's name, so the key
  // must be given qualified. Keys and cardinality have to be set before the open that uses them.
  test_support::ProviderRelationshipClass::Of(toPlots.Get()).originPrimaryKey = BString(u"Parcels.PARCEL_ID");
  test_support::ProviderRelationshipClass::Of(toPlots.Get()).originForeignKey = BString(u"Plots.PLOT_ID");
  test_support::ProviderRelationshipClass::Of(toPlots.Get()).cardinality = kCardinalityOneToOne;
  auto outer = OpenJoin(toPlots.Get());
  ASSERT_TRUE(TableOf(outer).DatabaseJoinTable());
  const Texts texts = DefinitionTexts(outer);
  // Must stop the test on failure, since the texts are indexed next and a missing definition gives
  // an empty list.
  ASSERT_EQ(texts.size(), 3u);
  // The inner join is flattened into its own two tables; its DBJoin name does not appear.
  EXPECT_EQ(texts[0], u"Parcels, Owners, Plots");
  EXPECT_EQ(texts[1], u"(Parcels.PARCEL_ID = Owners.PARCEL_FK) AND (Parcels.PARCEL_ID = Plots.PLOT_ID)");
  EXPECT_EQ(Column(Search(outer).Get(), u"Plots.PLOT_ID"), Texts{u"A"});

  // An in-memory source cannot be nested in a database join: the outer join runs in memory.
  auto memorySource = OpenJoin(Keyed(u"Outer", kCardinalityOneToOne).Get(), {.keepUnmatched = true});
  auto overMemory = test_support::ProviderRelationshipClass::Create(As<IObjectClassSchema>(memorySource).Get(),
                                                                    As<IObjectClassSchema>(plots).Get(), 1);
  // One-to-one is the cardinality that allowed a database join above, so the in-memory source is
  // what rules it out here.
  test_support::ProviderRelationshipClass::Of(overMemory.Get()).cardinality = kCardinalityOneToOne;
  // The temporary join lives until the end of this full expression, so the reference from TableOf
  // must not be kept beyond it.
  EXPECT_FALSE(TableOf(OpenJoin(overMemory.Get())).DatabaseJoinTable());
}

// Plots (a table: always in memory) to Owners, one to many: A has two owners, C none.
TEST_F(RelQueryTableTest, InMemoryJoinsKeepUnmatchedRowsOnceAndRepeatManyRelatedOnes) {
  Insert(owners.Get(), {Variant(), Text(u"A"), Text(u"Abe")});
  Insert(plots.Get(), {Variant(), Text(u"C")});
  auto relationshipClass = Keyed(u"PlotOwners", kCardinalityOneToMany, u"PLOT_ID", u"Plots");
  // Plot A matches Ann and Abe and so appears twice. Plot C matches nobody: the inner join drops
  // it, giving 2 rows, and the outer join keeps it once with an empty owner name, giving 3. The
  // order of the rows is compared too.
  const struct {
    bool keepUnmatched;
    Texts plots, names;
  } cases[] = {{false, {u"A", u"A"}, {u"Ann", u"Abe"}}, {true, {u"A", u"A", u"C"}, {u"Ann", u"Abe", u""}}};
  for (const auto& c : cases) {
    auto join = OpenJoin(relationshipClass.Get(), {.keepUnmatched = c.keepUnmatched});
    EXPECT_FALSE(TableOf(join).DatabaseJoinTable());
    EXPECT_EQ(Column(Search(join).Get(), u"Plots.PLOT_ID"), c.plots);
    EXPECT_EQ(Column(Search(join).Get(), u"Owners.NAME"), c.names);
    LONG count = -1;
    EXPECT_EQ(As<IRowTable>(join)->RowCount(nullptr, &count), S_OK);
    EXPECT_EQ(count, LONG(c.plots.size())) << "a many-related join counts its joined rows";
    InterfacePtr<IStoredRow> row;
    // Plot 1 yields two joined rows, one for Ann and one for Abe, so its ID could not name a
    // single row.
    EXPECT_EQ(As<IRowTable>(join)->GetRow(1, row.Reset()), E_FAIL) << "no object IDs";
  }
}

// GetRows reads through a selection of the join (made without a workspace of the caller's), whose
// ID-list search names the join's qualified object-ID field.
TEST_F(RelQueryTableTest, GetRowsReadsTheJoinedRowsOfAnIdList) {
  // This becomes parcel 3 and shares key A with north, so it is joined with Ann as well.
  Insert(parcels.Get(), {Variant(), Variant(Point(3, 3).Get()), Text(u"A"), Text(u"east")});
  // The inner join runs in the database and the outer one in memory, so both roads are covered.
  for (bool keepUnmatched : {false, true}) {
    auto join = As<IRowTable>(OpenJoin(Keyed(keepUnmatched ? u"Outer" : u"Inner", kCardinalityOneToOne).Get(),
                                       {.keepUnmatched = keepUnmatched}));
    InterfacePtr<IObjectIdSelection> selection;
    ASSERT_EQ(join->Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr, selection.Reset()), S_OK);
    // Parcel 3 has an owner, parcel 2 has none, and parcel 1 has one but is left out to show that
    // the list really narrows the result.
    const LONG ids[] = {3, 2};
    Variant list;
    ASSERT_EQ(TypedArray(VT_I4, ids, 2).ToVariant(&list), S_OK);
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(join->GetRows(list, VARIANT_FALSE, cursor.Reset()), S_OK);
    Texts names = Column(cursor.Get(), u"Parcels.NAME");
    // Sorted because the order of the rows is not part of what is checked; the IDs were given as
    // 3, 2.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, keepUnmatched ? Texts({u"east", u"south"}) : Texts{u"east"});
  }
  // The list's element type matters, not just its values: 1 is a valid object ID, yet an array of
  // 16-bit integers is refused where the 32-bit one above is accepted.
  Variant shorts;
  const SHORT small[] = {1};
  ASSERT_EQ(TypedArray(VT_I2, small, 1).ToVariant(&shorts), S_OK);
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(As<IRowTable>(OpenJoin(Keyed(u"Other", kCardinalityOneToOne).Get()))->GetRows(shorts, VARIANT_FALSE,
                                                                                           cursor.Reset()),
            E_INVALIDARG);
}

// With a source filter showing PARCEL_ID only, a bare name one member has is found through the
// field map: PARCEL_FK is joined field 2 (not the destination index plus the four source fields).
TEST_F(RelQueryTableTest, FindFieldResolvesBareNamesThroughTheFieldMap) {
  auto sourceFilter = Filter(u"", u"PARCEL_ID");
  auto join = As<IRowTable>(OpenJoin(Keyed(u"ParcelOwners", kCardinalityOneToOne).Get(),
                                     {.keepUnmatched = true, .sourceFilter = sourceFilter.Get()}));
  // The joined fields are PARCEL_ID 0, Owners.OBJECTID 1, PARCEL_FK 2 and Owners.NAME 3. Bare NAME
  // is still not found, because both members have such a field even though the filter hides the
  // one in Parcels. Parcels.NAME and SHAPE are missing because the filter leaves them out.
  const std::pair<const char16_t*, LONG> cases[] = {
      {u"Parcels.PARCEL_ID", 0}, {u"PARCEL_ID", 0},    {u"Owners.PARCEL_FK", 2}, {u"PARCEL_FK", 2},
      {u"NAME", -1},             {u"Parcels.NAME", -1}, {u"SHAPE", -1},          {u"MISSING", -1}};
  for (auto [name, expected] : cases) {
    // Starting at -9 shows that the -1 of a miss is really written; a miss still answers S_OK.
    LONG position = -9;
    EXPECT_EQ(join->FindField(BString(name), &position), S_OK);
    EXPECT_EQ(position, expected) << Utf16ToUtf8(name);
  }
}

TEST_F(RelQueryTableTest, RowBuffersStartEmptyWithTheFeatureFaceOverAFeatureJoin) {
  for (bool feature : {true, false}) {
    auto join = feature ? OpenJoin(Keyed(u"ParcelOwners", kCardinalityOneToOne).Get())
                        : OpenJoin(Keyed(u"PlotOwners", kCardinalityOneToOne, u"PLOT_ID", u"Plots").Get());
    InterfacePtr<IRowValues> buffer;
    ASSERT_EQ(As<IRowTable>(join)->CreateRowBuffer(buffer.Reset()), S_OK);
    EXPECT_EQ(bool(InterfacePtr<IRowEditState>::ConstructQuery(buffer)), feature);
    InterfacePtr<IFieldList> fields;
    LONG count = 0;
    ASSERT_EQ(buffer->Fields(fields.Reset()), S_OK);
    ASSERT_EQ(fields->FieldCount(&count), S_OK);
    // Parcels' four fields plus Owners' three give 7; Plots' two plus the same three give 5.
    EXPECT_EQ(count, feature ? 7 : 5);
    for (LONG i = 0; i < count; ++i) EXPECT_EQ(ValueOf(buffer.Get(), i).vt, VT_NULL) << i;
  }
}

// A subscriber of the join's object events; one that throws after noting the row when `throws`.
class ObjectSubscriber final : public ComObject<IObjectEventsSink> {
 public:
  explicit ObjectSubscriber(bool throws) : ComObjectOn(nullptr), throws_(throws) {}
  HRESULT OnObjectCreated(IObjectRow* row) override { return Note(row); }
  HRESULT OnObjectDeleted(IObjectRow* row) override { return Note(row); }
  HRESULT OnObjectChanged(IObjectRow* row) override { return Note(row); }
  Texts owners;

 private:
  // The name is noted before the throw, so a throwing subscriber's record is as complete as the
  // other's.
  HRESULT Note(IObjectRow* row) {
    Variant value;
    // Owners.NAME in the joined row, after the four Parcels fields.
    row->GetValue(6, &value);
    owners.push_back(value.vt == VT_BSTR ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal)) : u"");
    // An int is thrown, so a handler for std::exception alone would not catch it.
    if (throws_) throw 3;
    return S_OK;
  }
  bool throws_;
};

TEST_F(RelQueryTableTest, MemberObjectEventsReachEverySubscriberAsJoinedRows) {
  auto relationshipClass = Keyed(u"ParcelOwners", kCardinalityOneToOne);
  auto join = OpenJoin(relationshipClass.Get(), {.keepUnmatched = true});
  // A second open leaves the members before joining them again: each event still comes once.
  ASSERT_EQ(join->OpenJoin(relationshipClass.Get(), VARIANT_TRUE, nullptr, nullptr, BString(u"*"), VARIANT_FALSE,
                           VARIANT_TRUE),
            S_OK);
  InterfacePtr<IConnectionPoint> point;
  ASSERT_EQ(As<IConnectionPointContainer>(join)->FindConnectionPoint(IID_IObjectEventsSink, point.Reset()), S_OK);
  // The throwing subscriber is advised first, so that the second one's record shows delivery going
  // on after the exception.
  auto* first = new ObjectSubscriber(true);
  auto* second = new ObjectSubscriber(false);
  // These references keep both subscribers alive, so the raw pointers can still be read after the
  // events.
  InterfacePtr<IUnknown> held[] = {InterfacePtr<IUnknown>(), InterfacePtr<IUnknown>()};
  held[0].Attach(first->InnerUnknown());
  held[1].Attach(second->InnerUnknown());
  DWORD cookies[2] = {};
  for (int i = 0; i < 2; ++i) ASSERT_EQ(point->Advise(held[i].Get(), &cookies[i]), S_OK);

  InterfacePtr<IStoredRow> parcel, owner;
  ASSERT_EQ(parcels->GetRow(1, parcel.Reset()), S_OK);
  // Position 3 is NAME within Parcels itself. The subscribers read the owner's name from the
  // joined row, so this event adds an unchanged Ann.
  ASSERT_EQ(parcel->PutValue(3, Text(u"renamed")), S_OK);
  ASSERT_EQ(parcel->Store(), S_OK) << Utf16ToUtf8(PendingError());  // a source row: joined with its owner
  ASSERT_EQ(owners->GetRow(1, owner.Reset()), S_OK);
  // Position 2 is NAME within Owners; the joined row of this event already shows the new value,
  // Anna.
  ASSERT_EQ(owner->PutValue(2, Text(u"Anna")), S_OK);
  ASSERT_EQ(owner->Store(), S_OK) << Utf16ToUtf8(PendingError());  // a related row: joined with its parcel
  // An owner of no parcel has no joined row: the join stays silent.
  const LONG stray = Insert(owners.Get(), {Variant(), Text(u"Z"), Text(u"Zed")});
  ASSERT_EQ(owners->GetRow(stray, owner.Reset()), S_OK);
  ASSERT_EQ(owner->PutValue(2, Text(u"Zoe")), S_OK);
  ASSERT_EQ(owner->Store(), S_OK) << Utf16ToUtf8(PendingError());
  // One entry for the parcel and one for its owner. Had the second open left the earlier
  // connections in place, the names would repeat, and an event for the stray owner would add a
  // third entry.
  const Texts expected = {u"Ann", u"Anna"};
  EXPECT_EQ(first->owners, expected);
  EXPECT_EQ(second->owners, expected) << "a throwing subscriber does not stop the next";
  for (DWORD cookie : cookies) point->Unadvise(cookie);
}

}  // namespace
}  // namespace sqlite_test
