// The relationship query table over real classes of the SQLite provider: the open's choice of road
// (database or in memory, key index or none, batch limit) by cardinality, direction, flags and the
// members' workspaces; the refusals; the join as a dataset (name, type, workspace) and the look-up of
// a field's member; the schema events of its members passed on with qualified names; and the
// re-pointing of its members at another geodatabase.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "querytables/rel_query_table_fixture.h"
#include "test_support/geodatabase.h"
#include "test_support/join_members.h"
#include "test_support/provider_relationship_class.h"

namespace sqlite_test {
namespace {

using test_support::JoinMemberClass;
using test_support::TypeZeroWorkspace;

// On SQLite (workspace type 1, no key-index properties) only an inner one-to-one join of the feature
// class runs in the database; every in-memory join goes without a key index and with batches of 500;
// many-related joins have no object IDs.
TEST_F(RelQueryTableTest, OpenChoosesTheRoadByCardinalityDirectionAndFlags) {
  const struct {
    LONG cardinality;
    OpenArgs args;
    bool manyRelated;
    LONG inner;
    bool database;
  } cases[] = {
      {kCardinalityOneToOne, {}, false, 1, true},
      {kCardinalityOneToOne, {.keepUnmatched = true}, false, 0, false},
      {kCardinalityOneToOne, {.noDatabaseJoin = true}, false, 1, false},
      {kCardinalityOneToMany, {}, true, 1, false},
      {kCardinalityOneToMany, {.forward = false}, false, 1, false},  // the source is a table
  };
  const char16_t* names[] = {u"R0", u"R1", u"R2", u"R3", u"R4"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(i);
    auto relationshipClass = Keyed(names[i], c.cardinality);
    auto join = OpenJoin(relationshipClass.Get(), c.args);
    RelQueryTable& table = TableOf(join);
    EXPECT_EQ(table.ManyRelated(), c.manyRelated);
    VARIANT_BOOL hasOid = VARIANT_TRUE, hasIndex = VARIANT_TRUE;
    EXPECT_EQ(table.HasOID(&hasOid), S_OK);
    EXPECT_EQ(hasOid, c.manyRelated ? VARIANT_FALSE : VARIANT_TRUE);
    LONG inner = -1;
    EXPECT_EQ(table.GetIsInnerJoin(&inner), S_OK);
    EXPECT_EQ(inner, c.inner);
    EXPECT_EQ(table.GetHasKeyIndex(&hasIndex), S_OK);
    EXPECT_EQ(hasIndex, VARIANT_FALSE);
    EXPECT_EQ(table.BatchLimit(), RelQueryTable::kSmallBatchLimit);
    EXPECT_EQ(bool(table.DatabaseJoinTable()), c.database);
    EXPECT_EQ(table.SelectionClassId(), CLSID_Selection);
  }
}

// Members whose workspace reports type 0 get a key index while the destination has fewer than 5000
// rows, and batches of 5000.
TEST_F(RelQueryTableTest, AKeyIndexIsMadeOnlyForADestinationUnderFiveThousandRows) {
  InterfacePtr<IWorkspace> zero;
  zero.Attach(new TypeZeroWorkspace(workspace_.Get()));
  JoinMemberClass *source = nullptr, *destination = nullptr;
  auto sourceClass = JoinMemberClass::Over(plots.Get(), zero.Get(), &source);
  auto destinationClass = JoinMemberClass::Over(owners.Get(), zero.Get(), &destination);
  auto relationshipClass = Memory(sourceClass.Get(), u"PLOT_ID", destinationClass.Get());
  for (LONG rows : {4999, 5000}) {
    SCOPED_TRACE(rows);
    ASSERT_EQ(Execute(u"DELETE FROM Owners"), S_OK);
    const std::u16string fill = u"INSERT INTO Owners (PARCEL_FK) WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT "
                                u"x + 1 FROM n WHERE x < " + std::u16string(rows == 4999 ? u"4999" : u"5000") +
                                u") SELECT 'K' || x FROM n";
    ASSERT_EQ(Execute(fill.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    auto join = OpenJoin(relationshipClass.Get());
    VARIANT_BOOL hasIndex = VARIANT_FALSE;
    EXPECT_EQ(TableOf(join).GetHasKeyIndex(&hasIndex), S_OK);
    EXPECT_EQ(hasIndex, rows < RelQueryTable::kKeyIndexRowLimit ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(TableOf(join).BatchLimit(), RelQueryTable::kBatchLimit);
    EXPECT_FALSE(TableOf(join).DatabaseJoinTable()) << "a table source never joins in the database";
  }
}

// A subscriber noting the related part of every joined row it hears of: the owner's key, or "-".
class KeyListener final : public ComObject<IObjectEventsSink> {
 public:
  KeyListener() : ComObjectOn(nullptr) {}
  HRESULT OnObjectCreated(IObjectRow* row) override { return Note(row); }
  HRESULT OnObjectDeleted(IObjectRow* row) override { return Note(row); }
  HRESULT OnObjectChanged(IObjectRow* row) override { return Note(row); }
  std::vector<std::u16string> heard;

 private:
  HRESULT Note(IObjectRow* row) {
    Variant value;
    row->GetValue(3, &value);  // Owners.PARCEL_FK after Plots' two fields and Owners.OBJECTID
    heard.push_back(value.vt == VT_BSTR ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal)) : u"-");
    return S_OK;
  }
};

// Plots and Owners as classes of a type-0 workspace joined in memory (OpenEventJoin), with a
// KeyListener advised on the join's object events until the test ends.
class RelQueryTableEventTest : public RelQueryTableTest {
 protected:
  // Opens the join, its destination answering IRelatedRowSource when `rowReader` is set, and
  // checks that it has a key index.
  void OpenEventJoin(bool rowReader) {
    zero_.Attach(new TypeZeroWorkspace(workspace_.Get()));
    sourceClass_ = JoinMemberClass::Over(plots.Get(), zero_.Get(), &source);
    destinationClass_ = JoinMemberClass::Over(owners.Get(), zero_.Get(), &destination);
    destination->answersRowReader = rowReader;
    join_ = OpenJoin(Memory(sourceClass_.Get(), u"PLOT_ID", destinationClass_.Get()).Get());
    VARIANT_BOOL hasIndex = VARIANT_FALSE;
    ASSERT_EQ(TableOf(join_).GetHasKeyIndex(&hasIndex), S_OK);
    ASSERT_EQ(hasIndex, VARIANT_TRUE);
    ASSERT_EQ(As<IConnectionPointContainer>(join_)->FindConnectionPoint(IID_IObjectEventsSink, point_.Reset()), S_OK);
    listener = new KeyListener();
    held_.Attach(listener->InnerUnknown());
    ASSERT_EQ(point_->Advise(held_.Get(), &cookie_), S_OK);
  }
  void TearDown() override {
    if (point_) point_->Unadvise(cookie_);
    point_ = nullptr;
    held_ = nullptr;
    join_ = nullptr;
    sourceClass_ = destinationClass_ = nullptr;
    zero_ = nullptr;
    RelQueryTableTest::TearDown();
  }

  JoinMemberClass *source = nullptr, *destination = nullptr;
  KeyListener* listener = nullptr;

 private:
  InterfacePtr<IWorkspace> zero_;
  InterfacePtr<IObjectClassSchema> sourceClass_, destinationClass_;
  InterfacePtr<IRelQueryTableSetup> join_;
  InterfacePtr<IConnectionPoint> point_;
  InterfacePtr<IUnknown> held_;
  DWORD cookie_ = 0;
};

// Through a key index, a source row's event is joined with its related row, and a source row
// without one still gives a joined row with an empty destination part, also for an inner join.
TEST_F(RelQueryTableEventTest, KeyIndexJoinsEventRowsAndKeepsSourceRowsWithoutARelatedRow) {
  const LONG unmatched = Insert(plots.Get(), {Variant(), Text(u"C")});
  OpenEventJoin(false);
  EXPECT_EQ(source->Notify(JoinMemberClass::Event::kChanged, 1), S_OK);
  EXPECT_EQ(source->Notify(JoinMemberClass::Event::kChanged, unmatched), S_OK);
  EXPECT_EQ(listener->heard, (std::vector<std::u16string>{u"A", u"-"}));
}

// A destination that reads rows by object ID gets the tracked key index, whatever its size (5000
// rows here): an event row's related row is the one the index entered, read through the
// destination's reader, even when its key has since changed behind the index's back.
TEST_F(RelQueryTableEventTest, TrackedKeyIndexReadsAnEventRowsRelatedRowThroughTheDestinationsReader) {
  ASSERT_EQ(Execute(u"INSERT INTO Owners (PARCEL_FK) WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                    u"WHERE x < 5000) SELECT 'K' || x FROM n"),
            S_OK)
      << Utf16ToUtf8(PendingError());
  OpenEventJoin(true);
  destination->Write(1, 1, Text(u"moved"));  // Ann's key, unannounced: only the index still relates her to A
  const int opened = destination->rowReadersOpened;
  EXPECT_EQ(source->Notify(JoinMemberClass::Event::kChanged, 1), S_OK);
  EXPECT_EQ(listener->heard, std::vector<std::u16string>{u"moved"});
  EXPECT_GT(destination->rowReadersOpened, opened) << "the related row is read through the destination's reader";
}

TEST_F(RelQueryTableTest, RefusesANullClassMissingEndsAndAClassRelatedToItself) {
  auto parcelsClass = As<IObjectClassSchema>(parcels);
  auto ownersClass = As<IObjectClassSchema>(owners);
  auto selfRelated = test_support::ProviderRelationshipClass::Create(parcelsClass.Get(), parcelsClass.Get(), 1);
  auto brokenEnds = test_support::ProviderRelationshipClass::Create(parcelsClass.Get(), ownersClass.Get(), 1);
  test_support::ProviderRelationshipClass::Of(brokenEnds.Get()).openFailure = E_UNEXPECTED;
  for (IRelationshipClassAccess* relationshipClass : {(IRelationshipClassAccess*)nullptr, selfRelated.Get(),
                                                      brokenEnds.Get()}) {
    HRESULT answer = S_OK;
    OpenJoin(relationshipClass, {}, &answer);
    EXPECT_EQ(answer, E_FAIL);
  }
  // Nested: a join over Parcels and Owners joined again to Owners.
  auto inner = OpenJoin(Keyed(u"Inner", kCardinalityOneToOne).Get());
  auto outer = test_support::ProviderRelationshipClass::Create(As<IObjectClassSchema>(inner).Get(), ownersClass.Get(), 1);
  HRESULT answer = S_OK;
  OpenJoin(outer.Get(), {}, &answer);
  EXPECT_EQ(answer, E_FAIL);
}

TEST_F(RelQueryTableTest, AnswersAsADatasetOfItsSourceWithTheFeatureViewOnlyOverAFeatureClass) {
  auto featureJoin = OpenJoin(Keyed(u"ParcelOwners", kCardinalityOneToOne).Get());
  auto tableJoin = OpenJoin(Keyed(u"PlotOwners", kCardinalityOneToOne, u"PLOT_ID", u"Plots").Get());
  const struct {
    InterfacePtr<IRelQueryTableSetup> join;
    const char16_t* name;
    LONG type;
    bool feature;
  } cases[] = {{featureJoin, u"Parcels_Owners", kDatasetTypeFeatureClass, true},
               {tableJoin, u"Plots_Owners", kDatasetTypeTable, false}};
  for (const auto& c : cases) {
    auto dataset = As<IDataset>(c.join);
    BString name;
    LONG type = 0;
    EXPECT_EQ(dataset->Name(&name), S_OK);
    EXPECT_EQ(TextOf(name), c.name);
    EXPECT_EQ(dataset->Type(&type), S_OK);
    EXPECT_EQ(type, c.type);
    InterfacePtr<IWorkspace> workspace;
    EXPECT_EQ(dataset->Workspace(workspace.Reset()), S_OK);
    EXPECT_TRUE(workspace.EqualIdentity(workspace_));
    EXPECT_EQ(bool(InterfacePtr<IGeometryClass>::ConstructQuery(c.join)), c.feature);
    EXPECT_EQ(bool(InterfacePtr<ISpatialExtentSource>::ConstructQuery(c.join)), c.feature);
    EXPECT_TRUE(InterfacePtr<IQueryDerivedTable>::ConstructQuery(c.join));
    EXPECT_TRUE(InterfacePtr<IConnectionPointContainer>::ConstructQuery(c.join));
    InterfacePtr<IUnknown> source;
    EXPECT_EQ(As<IRelQueryTableSources>(c.join)->GetSourceTable(source.Reset()), S_OK);
    EXPECT_TRUE(source.EqualIdentity(c.feature ? parcels : plots));
  }
  BString shapeField;
  EXPECT_EQ(As<IGeometryClass>(featureJoin)->ShapeFieldName(&shapeField), S_OK);
  EXPECT_EQ(TextOf(shapeField), u"Parcels.SHAPE");
  // The full name carries the open values and the join's name.
  InterfacePtr<INameMoniker> fullName;
  ASSERT_EQ(As<IDataset>(featureJoin)->FullName(fullName.Reset()), S_OK);
  auto moniker = As<IRelQueryTableMoniker>(fullName);
  VARIANT_BOOL flag = VARIANT_FALSE;
  BString text;
  EXPECT_EQ(moniker->GetForward(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(moniker->GetKeepUnmatched(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(moniker->GetDestinationFields(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"*");
  EXPECT_EQ(As<IDatasetMoniker>(fullName)->Name(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"Parcels_Owners");
}

// The set-up's other operations: the source filter replaced in place, and the relationship classes
// of the innermost source (through a nested join), while the join itself names none.
TEST_F(RelQueryTableTest, SetUpHandsOutTheSourceFilterAndTheInnermostSourcesRelationshipClasses) {
  auto inner = OpenJoin(Keyed(u"ParcelOwners", kCardinalityOneToOne).Get());
  auto toPlots = test_support::ProviderRelationshipClass::Create(As<IObjectClassSchema>(inner).Get(),
                                                                 As<IObjectClassSchema>(plots).Get(), 1);
  auto outer = OpenJoin(toPlots.Get(), {.keepUnmatched = true});
  for (const auto& join : {inner, outer}) {
    InterfacePtr<IRelationshipClassEnumerator> classes;
    ASSERT_EQ(join->GetSourceRelationshipClasses(kRelationshipRoleOrigin, classes.Reset()), S_OK);
    InterfacePtr<IRelationshipClassAccess> first, none;
    ASSERT_EQ(classes->Next(first.Reset()), S_OK);
    BString name;
    EXPECT_EQ(As<IDataset>(first)->Name(&name), S_OK);
    EXPECT_EQ(TextOf(name), u"ParcelOwners");
    EXPECT_EQ(classes->Next(none.Reset()), S_FALSE);
    EXPECT_EQ(As<IObjectClassSchema>(join)->RelationshipClasses(kRelationshipRoleOrigin, classes.Reset()), E_NOTIMPL);
    EXPECT_FALSE(classes);
  }
  auto filter = Filter(u"Parcels.NAME = 'north'", u"*");
  InterfacePtr<IRowFilter> held;
  EXPECT_EQ(inner->GetSourceFilter(held.Reset()), S_OK);
  EXPECT_FALSE(held);
  EXPECT_EQ(inner->PutSourceFilter(filter.Get()), S_OK);
  EXPECT_EQ(inner->GetSourceFilter(held.Reset()), S_OK);
  EXPECT_EQ(held.Get(), filter.Get());
  EXPECT_EQ(inner->GetSourceFilter(nullptr), E_POINTER);
}

// Members of two geodatabases: the join has no common workspace.
TEST_F(RelQueryTableTest, MembersOfTwoWorkspacesGiveNoCommonWorkspace) {
  test_support::ScratchGeodatabase other;
  InterfacePtr<IRowTable> apartOwners;
  ASSERT_EQ(other.Access()->CreateTable(
                BString(u"Owners"), MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PARCEL_FK", kFieldTypeString, 20}}).Get(),
                nullptr, nullptr, nullptr, apartOwners.Reset()),
            S_OK);
  auto join = OpenJoin(Memory(parcels.Get(), u"PARCEL_ID", apartOwners.Get()).Get());
  InterfacePtr<IWorkspace> workspace;
  EXPECT_EQ(As<IDataset>(join)->Workspace(workspace.Reset()), S_FALSE);
  EXPECT_FALSE(workspace);
  EXPECT_FALSE(TableOf(join).DatabaseJoinTable());
}

TEST_F(RelQueryTableTest, FindsTheOneMemberHoldingAField) {
  auto join = As<IRelQueryTableInfo>(OpenJoin(Keyed(u"ParcelOwners", kCardinalityOneToOne).Get()));
  const struct {
    const char16_t* name;
    HRESULT answer;
    const InterfacePtr<IRowTable>* holder;
  } cases[] = {{u"PARCEL_ID", S_OK, &parcels},      {u"PARCEL_FK", S_OK, &owners},
               {u"Owners.NAME", S_OK, &owners},     {u"Parcels.NAME", S_OK, &parcels},
               {u"NAME", S_FALSE, nullptr},         {u"Plots.PARCEL_ID", S_FALSE, nullptr},
               {u"MISSING", S_FALSE, nullptr}};
  for (const auto& c : cases) {
    InterfacePtr<IRowTable> holder;
    EXPECT_EQ(join->FindTableOfField(BString(c.name), holder.Reset()), c.answer) << Utf16ToUtf8(c.name);
    EXPECT_TRUE(c.holder ? holder.EqualIdentity(*c.holder) : !holder) << Utf16ToUtf8(c.name);
  }
  EXPECT_EQ(join->FindTableOfField(BString(u"NAME"), nullptr), E_POINTER);
}

// A subscriber of the join's schema events; one that throws after its count when `throws` is set.
class SchemaSubscriber final : public ComObject<IClassSchemaEvents> {
 public:
  explicit SchemaSubscriber(bool throws) : ComObjectOn(nullptr), throws_(throws) {}
  HRESULT OnFieldAdded(BSTR name) override { return Note(u"+" + std::u16string(TextOf(name).View())); }
  HRESULT OnFieldDeleted(BSTR name) override { return Note(u"-" + std::u16string(TextOf(name).View())); }
  HRESULT OnSchemaChanged() override { return Note(u"changed"); }
  std::vector<std::u16string> heard;

 private:
  HRESULT Note(std::u16string what) {
    heard.push_back(std::move(what));
    if (throws_) throw 7;
    return S_OK;
  }
  bool throws_;
};

TEST_F(RelQueryTableTest, MemberSchemaEventsReachEverySubscriberWithQualifiedNames) {
  auto join = OpenJoin(Keyed(u"ParcelOwners", kCardinalityOneToOne).Get());
  auto points = As<IConnectionPointContainer>(join);
  InterfacePtr<IConnectionPoint> point;
  ASSERT_EQ(points->FindConnectionPoint(IID_IClassSchemaEvents, point.Reset()), S_OK);
  InterfacePtr<IUnknown> thrower, listener;
  auto* first = new SchemaSubscriber(true);
  auto* second = new SchemaSubscriber(false);
  thrower.Attach(first->InnerUnknown());
  listener.Attach(second->InnerUnknown());
  DWORD cookies[2] = {};
  ASSERT_EQ(point->Advise(thrower.Get(), &cookies[0]), S_OK);
  ASSERT_EQ(point->Advise(listener.Get(), &cookies[1]), S_OK);

  // The member class sends its schema events to the sinks advised on it, the join's among them.
  InterfacePtr<IConnectionPoint> memberPoint;
  InterfacePtr<IEnumConnections> connections;
  ASSERT_EQ(As<IConnectionPointContainer>(owners)->FindConnectionPoint(IID_IClassSchemaEvents, memberPoint.Reset()), S_OK);
  ASSERT_EQ(memberPoint->EnumConnections(connections.Reset()), S_OK);
  CONNECTDATA connection{};
  int sinks = 0;
  while (connections->Next(1, &connection, nullptr) == S_OK) {
    auto sink = As<IClassSchemaEvents>(connection.pUnk);
    connection.pUnk->Release();
    EXPECT_EQ(sink->OnFieldAdded(BString(u"PHONE")), S_OK);
    EXPECT_EQ(sink->OnFieldDeleted(BString(u"Owners.PHONE")), S_OK);
    EXPECT_EQ(sink->OnSchemaChanged(), S_OK);
    ++sinks;
  }
  EXPECT_EQ(sinks, 1);
  const std::vector<std::u16string> expected = {u"+Owners.PHONE", u"-Owners.PHONE", u"changed"};
  EXPECT_EQ(first->heard, expected);
  EXPECT_EQ(second->heard, expected) << "a throwing subscriber does not stop the next";
  for (DWORD cookie : cookies) point->Unadvise(cookie);
}

// A second geodatabase with the same classes: the members and the in-memory class's ends move there,
// each replaced table logged once.
class ReplacementLog final : public ComObject<IReplacementLog> {
 public:
  ReplacementLog() : ComObjectOn(nullptr) {}
  HRESULT AddPair(IUnknown* oldObject, IUnknown* newObject) override {
    pairs.emplace_back(InterfacePtr<IUnknown>(oldObject), InterfacePtr<IUnknown>(newObject));
    return S_OK;
  }
  std::vector<std::pair<InterfacePtr<IUnknown>, InterfacePtr<IUnknown>>> pairs;
};

TEST_F(RelQueryTableTest, ReplaceWorkspaceRepointsMembersAndTheInMemoryClass) {
  test_support::ScratchGeodatabase other;
  auto moved = other.workspace;
  auto movedAccess = other.Access();
  InterfacePtr<IRowTable> movedPlots, movedOwners;
  ASSERT_EQ(movedAccess->CreateTable(BString(u"Plots"), MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                                    {u"PLOT_ID", kFieldTypeString, 20}}).Get(),
                                     nullptr, nullptr, nullptr, movedPlots.Reset()),
            S_OK);
  ASSERT_EQ(movedAccess->CreateTable(BString(u"Owners"), MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                                     {u"PARCEL_FK", kFieldTypeString, 20}}).Get(),
                                     nullptr, nullptr, nullptr, movedOwners.Reset()),
            S_OK);
  auto join = OpenJoin(Memory(plots.Get(), u"PLOT_ID", owners.Get()).Get());
  ReplacementLog log;
  auto repoint = As<IRelQueryTableRepoint>(join);
  EXPECT_EQ(repoint->ReplaceWorkspace(moved.Get(), workspace_.Get(), &log), S_FALSE) << "nothing lives there";
  EXPECT_TRUE(log.pairs.empty());
  EXPECT_EQ(repoint->ReplaceWorkspace(workspace_.Get(), moved.Get(), &log), S_OK);
  ASSERT_EQ(log.pairs.size(), 2u);
  EXPECT_TRUE(log.pairs[0].first.EqualIdentity(plots));
  EXPECT_TRUE(log.pairs[0].second.EqualIdentity(movedPlots));
  EXPECT_TRUE(log.pairs[1].second.EqualIdentity(movedOwners));
  auto sources = As<IRelQueryTableSources>(join);
  InterfacePtr<IUnknown> source, destination;
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  InterfacePtr<IObjectClassSchema> origin;
  sources->GetSourceTable(source.Reset());
  sources->GetDestinationTable(destination.Reset());
  sources->GetRelationshipClass(relationshipClass.Reset());
  EXPECT_TRUE(source.EqualIdentity(movedPlots));
  EXPECT_TRUE(destination.EqualIdentity(movedOwners));
  ASSERT_EQ(relationshipClass->OpenOriginClass(origin.Reset()), S_OK);
  EXPECT_TRUE(origin.EqualIdentity(movedPlots)) << "the in-memory class is rebuilt over the moved classes";
  EXPECT_EQ(repoint->ReplaceWorkspace(workspace_.Get(), moved.Get(), nullptr), S_FALSE) << "a null log is skipped";
}

// A stored class is opened again by name in the new workspace and the database join is rebuilt
// there; the join's event connections move with its members.
TEST_F(RelQueryTableTest, ReplaceWorkspaceReopensAStoredClassAndRebuildsTheDatabaseJoin) {
  test_support::ScratchGeodatabase other;
  InterfacePtr<IRowTable> movedParcels, movedOwners;
  ASSERT_NO_FATAL_FAILURE(CopyParcelOwners(other, &movedParcels, &movedOwners));
  auto join = OpenJoin(Keyed(u"ParcelOwners", kCardinalityOneToOne).Get());
  ASSERT_TRUE(TableOf(join).DatabaseJoinTable());
  EXPECT_EQ(As<IRelQueryTableRepoint>(join)->ReplaceWorkspace(workspace_.Get(), other.workspace.Get(), nullptr), S_OK);
  ASSERT_TRUE(TableOf(join).DatabaseJoinTable());
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(As<IRowTable>(join)->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(Column(cursor.Get(), u"Owners.NAME"), std::vector<std::u16string>{u"Ada"});
  // The first members change after the join is gone: nothing reaches it any more.
  cursor = nullptr;
  join = nullptr;
  InterfacePtr<IStoredRow> parcel;
  ASSERT_EQ(parcels->GetRow(1, parcel.Reset()), S_OK);
  ASSERT_EQ(parcel->PutValue(3, Text(u"renamed")), S_OK);
  EXPECT_EQ(parcel->Store(), S_OK);
}

// A nested join follows its source join to the copy: the source join's members and stored class are
// opened there, the outer join's in-memory class is rebuilt over the copy's Plots, and the joined
// rows are the copy's.
TEST_F(RelQueryTableTest, ReplaceWorkspaceOfANestedJoinReadsTheCopysRows) {
  test_support::ScratchGeodatabase other;
  InterfacePtr<IRowTable> movedParcels, movedOwners, movedPlots;
  ASSERT_NO_FATAL_FAILURE(CopyParcelOwners(other, &movedParcels, &movedOwners));
  ASSERT_EQ(other.Access()->CreateTable(BString(u"Plots"), MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                                       {u"PLOT_ID", kFieldTypeString, 20}}).Get(),
                                        nullptr, nullptr, nullptr, movedPlots.Reset()),
            S_OK);
  Insert(movedParcels.Get(), {Variant(), Variant(Point(6, 6).Get()), Text(u"B"), Text(u"east")});
  Insert(movedOwners.Get(), {Variant(), Text(u"B"), Text(u"Bo")});
  Insert(movedPlots.Get(), {Variant(), Text(u"B")});
  auto inner = OpenJoin(Keyed(u"ParcelOwners", kCardinalityOneToOne).Get());
  auto outer = OpenJoin(
      Memory(inner.Get(), u"Parcels.PARCEL_ID", plots.Get(), kCardinalityOneToOne, u"PLOT_ID").Get());
  auto search = [&] {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(As<IRowTable>(outer)->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
    return cursor;
  };
  ASSERT_EQ(Column(search().Get(), u"Owners.NAME"), std::vector<std::u16string>{u"Ann"});
  ReplacementLog log;
  EXPECT_EQ(As<IRelQueryTableRepoint>(outer)->ReplaceWorkspace(workspace_.Get(), other.workspace.Get(), &log), S_OK);
  EXPECT_EQ(log.pairs.size(), 3u) << "the source join's two members and the destination";
  EXPECT_EQ(Column(search().Get(), u"Owners.NAME"), std::vector<std::u16string>{u"Bo"});
  EXPECT_EQ(Column(search().Get(), u"Plots.PLOT_ID"), std::vector<std::u16string>{u"B"});
}

}  // namespace
}  // namespace sqlite_test
