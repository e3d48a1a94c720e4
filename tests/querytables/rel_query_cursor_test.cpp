// The relationship query cursor over two real tables, Parcels (PARCEL_ID, NAME) joined to Owners
// (PARCEL_FK, ADDR): the joined fields and their look-up, the three roads (source only, key index,
// relationship class in batches) over an in-memory class, a stored keyed class and an attributed
// class, inner and outer joins, batch boundaries, and where clauses pushed down by scope or tested
// in memory. The joined table the rows report is a stand-in: a third table of the same file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "interfaces/idsets.h"
#include "interfaces/querytables.h"
#include "interfaces/relationships.h"
#include "ole/safearray.h"
#include "ole/task_memory.h"
#include "querytables/join_key_index.h"
#include "test_support/join_members.h"
#include "test_support/sqlite_fixture.h"
#include "text_variant.h"

namespace sqlite_test {
namespace {

using test_support::JoinMemberClass;
using test_support::TypeZeroWorkspace;

enum class ClassKind { kMemory, kKeyed, kAttributed };
const char* KindName(ClassKind kind) {
  return kind == ClassKind::kMemory ? "in-memory" : kind == ClassKind::kKeyed ? "stored keyed" : "attributed";
}

// How a test's cursor is set up.
struct CursorOptions {
  bool outer = false;
  IRowFilter* filter = nullptr;
  LONG batchLimit = 500;
  IUnknown* keyIndex = nullptr;
  IRowFilter* joinSourceFilter = nullptr;
  const char16_t* destinationSubFields = u"*";
  bool recycling = false;
  IRowTable* source = nullptr;       // null: Parcels
  IRowTable* destination = nullptr;  // null: Owners
};

using Rows = std::vector<std::u16string>;

class RelQueryCursorTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    parcels = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                  {u"PARCEL_ID", kFieldTypeString, 20},
                                                  {u"NAME", kFieldTypeString, 20}}));
    owners = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                {u"PARCEL_FK", kFieldTypeString, 20},
                                                {u"ADDR", kFieldTypeString, 20}}));
    joined = CreateTable(u"JoinStandIn", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    ASSERT_TRUE(parcels && owners && joined);
    // North has two owners, east none, south one, west none; one owner's parcel does not exist.
    pNorth = Insert(parcels.Get(), {Variant(), Text(u"A"), Text(u"north")});
    pEast = Insert(parcels.Get(), {Variant(), Text(u"C"), Text(u"east")});
    pSouth = Insert(parcels.Get(), {Variant(), Text(u"B"), Text(u"south")});
    pWest = Insert(parcels.Get(), {Variant(), Text(u"D"), Text(u"west")});
    oMain1 = Insert(owners.Get(), {Variant(), Text(u"A"), Text(u"1 Main")});
    oMain2 = Insert(owners.Get(), {Variant(), Text(u"A"), Text(u"2 Main")});
    oSide = Insert(owners.Get(), {Variant(), Text(u"B"), Text(u"3 Side")});
    Insert(owners.Get(), {Variant(), Text(u"X"), Text(u"4 Lost")});
  }

  // The relationship class of `kind` from Parcels (PARCEL_ID) to Owners.
  InterfacePtr<IRelationshipClassAccess> Relationship(ClassKind kind) {
    if (kind == ClassKind::kMemory) {
      auto factory = Create<IMemoryRelationshipClassFactory>(CLSID_MemoryRelationshipClassFactory);
      InterfacePtr<IRelationshipClassAccess> made;
      EXPECT_EQ(factory->OpenMemoryRelationshipClass(BString(u"ParcelOwners"), As<IObjectClassSchema>(parcels).Get(),
                                                     BString(u"PARCEL_ID"), As<IObjectClassSchema>(owners).Get(),
                                                     BString(u"PARCEL_FK"), BString(u"owned by"), BString(u"owns"),
                                                     kCardinalityOneToMany, made.Reset()),
                S_OK);
      return made;
    }
    const bool attributed = kind == ClassKind::kAttributed;
    auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
    settings->SetProperty(BString(u"Cardinality"),
                          Variant(int32_t(attributed ? kCardinalityManyToMany : kCardinalityOneToMany)));
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"PARCEL_ID"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(attributed ? u"PARCEL_KEY" : u"PARCEL_FK"));
    if (attributed) settings->SetProperty(BString(u"DestForeignKey"), Variant(u"OWNER_KEY"));
    InterfacePtr<IUnknown> made;
    EXPECT_EQ(Access()->CreateRelationshipClass(BString(attributed ? u"ParcelDeeds" : u"ParcelOwners"), parcels.Get(),
                                                owners.Get(), settings.Get(), made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    auto relationshipClass = As<IRelationshipClassAccess>(made);
    if (attributed) {  // the same pairs as the keys give, as relationship rows
      for (auto [parcel, owner] : {std::pair{pNorth, oMain1}, {pNorth, oMain2}, {pSouth, oSide}}) {
        InterfacePtr<IRelationshipPair> pair;
        EXPECT_EQ(relationshipClass->RelateObjects(Object(parcels.Get(), parcel).Get(),
                                                   Object(owners.Get(), owner).Get(), pair.Reset()),
                  S_OK)
            << Utf16ToUtf8(PendingError());
      }
    }
    return relationshipClass;
  }

  static InterfacePtr<IObjectRow> Object(IRowTable* table, LONG oid) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(table->GetRow(oid, row.Reset()), S_OK);
    return As<IObjectRow>(row);
  }

  // A cursor over the join, set up and prepared; Prepare must answer `prepared`.
  InterfacePtr<IRelQueryCursorSetup> Setup(IRelationshipClassAccess* relationshipClass, const CursorOptions& options,
                                           HRESULT prepared = S_OK) {
    auto cursor = Create<IRelQueryCursorSetup>(CLSID_RelQueryCursor);
    EXPECT_EQ(cursor->Init(relationshipClass, options.keyIndex, options.source ? options.source : parcels.Get(),
                           options.destination ? options.destination : owners.Get(),
                           options.recycling ? VARIANT_TRUE : VARIANT_FALSE, options.joinSourceFilter, nullptr,
                           BString(options.destinationSubFields), VARIANT_TRUE, joined.Get(),
                           options.outer ? VARIANT_TRUE : VARIANT_FALSE, options.batchLimit),
              S_OK);
    EXPECT_EQ(cursor->Prepare(options.filter), prepared);
    return cursor;
  }

  // The joined rows of `cursor` as "NAME|ADDR" ("-" for a null address, "~" for one not read), with
  // another source field in place of NAME when given.
  static Rows Drain(IRelQueryCursorSetup* setup, const char16_t* nameField = u"NAME") {
    auto cursor = As<IRowCursor>(setup);
    LONG name = -1, address = -1;
    EXPECT_EQ(cursor->FindField(BString(nameField), &name), S_OK);
    EXPECT_EQ(cursor->FindField(BString(u"ADDR"), &address), S_OK);
    std::vector<std::u16string> rows;
    InterfacePtr<IStoredRow> row;
    HRESULT hr;
    auto text = [&](LONG position) -> std::u16string {
      const Variant value = ValueOf(row.Get(), position);
      return value.vt == VT_BSTR ? std::u16string(value.bstrVal) : value.vt == VT_NULL ? u"-" : u"~";
    };
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) rows.push_back(text(name) + u"|" + text(address));
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE) << "an exhausted cursor stays at its end";
    EXPECT_FALSE(row);
    return rows;
  }

  InterfacePtr<IRowTable> parcels, owners, joined;
  LONG pNorth = 0, pEast = 0, pSouth = 0, pWest = 0, oMain1 = 0, oMain2 = 0, oSide = 0;
};

TEST_F(RelQueryCursorTest, JoinedFieldsAreQualifiedAndBareNamesResolveThroughTheFieldMap) {
  auto relationshipClass = Relationship(ClassKind::kMemory);
  auto sourceFilter = Filter(u"", u"NAME,OBJECTID");  // two of the three source fields, reordered
  auto setup = Setup(relationshipClass.Get(), {.joinSourceFilter = sourceFilter.Get()});
  auto cursor = As<IRowCursor>(setup);
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(cursor->Fields(fields.Reset()), S_OK);
  LONG count = 0;
  ASSERT_EQ(fields->FieldCount(&count), S_OK);
  ASSERT_EQ(count, 5);
  const struct {
    const char16_t* name;
    LONG type;
  } expected[] = {{u"Parcels.NAME", kFieldTypeString},
                  {u"Parcels.OBJECTID", kFieldTypeOID},
                  {u"Owners.OBJECTID", kFieldTypeInteger},  // only the first object ID stays one
                  {u"Owners.PARCEL_FK", kFieldTypeString},
                  {u"Owners.ADDR", kFieldTypeString}};
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    ASSERT_EQ(fields->FieldAt(i, field.Reset()), S_OK);
    BSTR name = nullptr;
    LONG type = -1;
    EXPECT_EQ(field->Name(&name), S_OK);
    EXPECT_EQ(Take(name), expected[i].name);
    EXPECT_EQ(field->Type(&type), S_OK);
    EXPECT_EQ(type, expected[i].type) << i;
  }
  LONG* map = static_cast<LONG*>(CoTaskMemAlloc(sizeof(LONG)));  // the caller's old array is freed
  LONG mapCount = 0;
  ASSERT_EQ(setup->GetFieldMap(&map, &mapCount), S_OK);
  EXPECT_EQ(std::vector<LONG>(map, map + mapCount), (std::vector<LONG>{2, 0, 3, 4, 5}));
  CoTaskMemFree(map);

  const struct {
    const char16_t* name;
    LONG position;
  } lookups[] = {{u"Parcels.NAME", 0}, {u"owners.addr", 4}, {u"NAME", 0},
                 {u"ADDR", 4},          // a destination name maps through the field map, not by count
                 {u"PARCEL_FK", 3},     //
                 {u"OBJECTID", -1},     // both members have it
                 {u"PARCEL_ID", -1},    // the join does not show it
                 {u"Owners.NOPE", -1}, {u"NOPE", -1}};
  for (const auto& lookup : lookups) {
    LONG position = -2;
    EXPECT_EQ(cursor->FindField(BString(lookup.name), &position), S_OK);
    EXPECT_EQ(position, lookup.position) << Utf16ToUtf8(lookup.name);
  }
  EXPECT_EQ(cursor->FindField(BString(u"NAME"), nullptr), E_POINTER);
  EXPECT_EQ(cursor->Fields(nullptr), E_POINTER);
  EXPECT_EQ(cursor->NextRow(nullptr), E_POINTER);

  void* feature = nullptr;
  EXPECT_EQ(cursor->QueryInterface(IID_IFeatureRowCursor, &feature), E_NOINTERFACE);
  EXPECT_EQ(cursor->UpdateRow(nullptr), E_FAIL);
  EXPECT_EQ(cursor->DeleteRow(), E_FAIL);
  EXPECT_EQ(cursor->InsertRow(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(cursor->Flush(), E_FAIL);
}

// Every kind of relationship class joins the same rows, forward and backward: the pairs of a batch
// first, then (outer join) each source row without a related row once; a source row with two related
// rows twice.
TEST_F(RelQueryCursorTest, InnerAndOuterJoinsOverEveryKindOfRelationshipClass) {
  for (ClassKind kind : {ClassKind::kMemory, ClassKind::kKeyed, ClassKind::kAttributed}) {
    SCOPED_TRACE(KindName(kind));
    auto relationshipClass = Relationship(kind);
    const struct {
      bool outer;
      LONG batchLimit;
      Rows rows;
    } cases[] = {
        {false, 500, {u"north|1 Main", u"north|2 Main", u"south|3 Side"}},
        {true, 500, {u"north|1 Main", u"north|2 Main", u"south|3 Side", u"east|-", u"west|-"}},
        // Batches of two: [north, east], [south, west].
        {true, 1, {u"north|1 Main", u"north|2 Main", u"east|-", u"south|3 Side", u"west|-"}},
        {false, 1, {u"north|1 Main", u"north|2 Main", u"south|3 Side"}},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(Drain(Setup(relationshipClass.Get(), {.outer = c.outer, .batchLimit = c.batchLimit}).Get()), c.rows)
          << "outer " << c.outer << ", limit " << c.batchLimit;
    }
    // Backward: Owners joined to their parcels; the owner of a missing parcel is unmatched.
    const CursorOptions backward{.outer = true, .source = owners.Get(), .destination = parcels.Get()};
    EXPECT_EQ(Drain(Setup(relationshipClass.Get(), backward).Get()),
              (Rows{u"north|1 Main", u"north|2 Main", u"south|3 Side", u"-|4 Lost"}));
  }
}

TEST_F(RelQueryCursorTest, AnInnerJoinWithoutAnyRelatedRowEndsAtOnce) {
  const ClassKind kinds[] = {ClassKind::kMemory, ClassKind::kKeyed, ClassKind::kAttributed};
  InterfacePtr<IRelationshipClassAccess> classes[3];
  for (int i = 0; i < 3; ++i) classes[i] = Relationship(kinds[i]);
  ASSERT_EQ(Execute(u"DELETE FROM Owners"), S_OK);  // the attributed class keeps its relationship rows
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(KindName(kinds[i]));
    IRelationshipClassAccess* relationshipClass = classes[i].Get();
    EXPECT_EQ(Drain(Setup(relationshipClass, {}).Get()), Rows{});
    EXPECT_EQ(Drain(Setup(relationshipClass, {.outer = true}).Get()),
              (Rows{u"north|-", u"east|-", u"south|-", u"west|-"}));
  }
}

// A batch holds the limit + 1 source rows, and with the limit 500 the first two hold 151: the
// unmatched rows of an outer join come after the pairs of their own batch only.
TEST_F(RelQueryCursorTest, BatchesHoldTheLimitPlusOneRowsAndTheFirstTwoOf500Hold151) {
  ASSERT_EQ(Execute(u"DELETE FROM Parcels"), S_OK);
  ASSERT_EQ(Execute(u"DELETE FROM Owners"), S_OK);
  // Parcels K1..K320; owners of K1, K152, K303 (the first rows of batches one to three) and K310.
  ASSERT_EQ(Execute(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 320) "
                    u"INSERT INTO Parcels (PARCEL_ID, NAME) SELECT 'K' || i, 'K' || i FROM n"),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Execute(u"INSERT INTO Owners (PARCEL_FK, ADDR) SELECT PARCEL_ID, 'owner' FROM Parcels "
                    u"WHERE PARCEL_ID IN ('K1', 'K152', 'K303', 'K310')"),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto relationshipClass = Relationship(ClassKind::kMemory);
  const Rows rows = Drain(Setup(relationshipClass.Get(), {.outer = true}).Get());
  ASSERT_EQ(rows.size(), 320u);
  // Batch one: rows 1..151, batch two: 152..302, batch three: 303..320.
  const std::pair<size_t, const char16_t*> expected[] = {
      {0, u"K1|owner"},   {1, u"K2|-"},       {150, u"K151|-"}, {151, u"K152|owner"},
      {152, u"K153|-"},   {301, u"K302|-"},   {302, u"K303|owner"}, {303, u"K310|owner"},
      {304, u"K304|-"},   {319, u"K320|-"}};
  for (auto [index, row] : expected) EXPECT_EQ(rows[index], row) << index;
}

// Where clauses: one naming only source fields goes to the source search (an outer join keeps its
// unmatched rows), one naming only destination fields to the related search (the join becomes an
// inner one; the attributed class tests its related rows in memory), one naming both is evaluated
// on every joined row.
TEST_F(RelQueryCursorTest, WhereClausesArePushedDownByScopeOrTestedInMemory) {
  const struct {
    const char16_t* where;
    bool outer;
    Rows rows;
  } cases[] = {
      {u"Parcels.NAME IN ('north', 'east')", true, {u"north|1 Main", u"north|2 Main", u"east|-"}},
      {u"NAME = 'south'", false, {u"south|3 Side"}},
      {u"Owners.ADDR LIKE '%Main'", true, {u"north|1 Main", u"north|2 Main"}},
      {u"ADDR = '3 Side'", false, {u"south|3 Side"}},
      {u"Parcels.NAME = 'north' AND Owners.ADDR = '2 Main'", false, {u"north|2 Main"}},
      {u"NAME = 'west' OR ADDR = '3 Side'", true, {u"south|3 Side", u"west|-"}},
  };
  for (ClassKind kind : {ClassKind::kMemory, ClassKind::kKeyed, ClassKind::kAttributed}) {
    SCOPED_TRACE(KindName(kind));
    auto relationshipClass = Relationship(kind);
    for (const auto& c : cases) {
      auto filter = Filter(c.where);
      EXPECT_EQ(Drain(Setup(relationshipClass.Get(), {.outer = c.outer, .filter = filter.Get()}).Get()), c.rows)
          << Utf16ToUtf8(c.where);
    }
  }
}

// A filter's ID set reaches the source search also when its clause is evaluated in memory.
TEST_F(RelQueryCursorTest, AnIdSetSelectsTheSourceRowsWhateverTheScope) {
  auto relationshipClass = Relationship(ClassKind::kMemory);
  for (const char16_t* where : {u"", u"NAME <> 'x' OR ADDR = 'y'"}) {
    auto filter = Filter(where);
    auto ids = Create<IObjectIdSet>(CLSID_FIDSet);
    ASSERT_EQ(ids->Add(pNorth), S_OK);
    ASSERT_EQ(ids->Add(pWest), S_OK);
    ASSERT_EQ(As<IQueryFilterIdSet>(filter)->SetIdSet(ids.Get()), S_OK);
    EXPECT_EQ(Drain(Setup(relationshipClass.Get(), {.outer = true, .filter = filter.Get()}).Get()),
              (Rows{u"north|1 Main", u"north|2 Main", u"west|-"}))
        << Utf16ToUtf8(where);
  }
}

TEST_F(RelQueryCursorTest, AClauseNamingAFieldTheJoinLacksIsRefused) {
  auto relationshipClass = Relationship(ClassKind::kMemory);
  for (const char16_t* where : {u"NOPE = 1", u"OBJECTID = 1", u"NAME = = 'x'"}) {
    auto filter = Filter(where);
    Setup(relationshipClass.Get(), {.filter = filter.Get()}, E_FAIL);
  }
}

// An outer join whose filter names no destination field does not read the destination: its values
// read as empty; "*" sub-fields name every table, so the related rows are read.
TEST_F(RelQueryCursorTest, AnOuterJoinNotNamingTheDestinationReadsOnlyTheSource) {
  auto relationshipClass = Relationship(ClassKind::kKeyed);
  auto sourceOnly = Filter(u"Parcels.NAME <> 'west'", u"Parcels.NAME,Parcels.OBJECTID");
  EXPECT_EQ(Drain(Setup(relationshipClass.Get(), {.outer = true, .filter = sourceOnly.Get()}).Get()),
            (Rows{u"north|~", u"east|~", u"south|~"}));
  auto everything = Filter(u"Parcels.NAME <> 'west'");
  EXPECT_EQ(Drain(Setup(relationshipClass.Get(), {.outer = true, .filter = everything.Get()}).Get()),
            (Rows{u"north|1 Main", u"north|2 Main", u"south|3 Side", u"east|-"}));
}

// Source rows by ID list (GetRows), and one recycled joined row for the whole cursor.
TEST_F(RelQueryCursorTest, ReadsAnIdListAndRecyclesOneJoinedRow) {
  auto relationshipClass = Relationship(ClassKind::kMemory);
  auto setup = Setup(relationshipClass.Get(), {.outer = true, .recycling = true});
  SAFEARRAY* ids = SafeArrayCreateVector(VT_I4, 0, 2);
  LONG index = 0;
  ASSERT_EQ(SafeArrayPutElement(ids, &index, &pWest), S_OK);
  index = 1;
  ASSERT_EQ(SafeArrayPutElement(ids, &index, &pNorth), S_OK);
  Variant list;
  list.vt = VT_ARRAY | VT_I4;
  list.parray = ids;
  ASSERT_EQ(setup->SetIdList(list), S_OK);
  list.Clear();
  auto cursor = As<IRowCursor>(setup);
  std::vector<IStoredRow*> seen;
  InterfacePtr<IStoredRow> row;
  while (cursor->NextRow(row.Reset()) == S_OK) seen.push_back(row.Get());
  ASSERT_EQ(seen.size(), 3u);  // north twice, then west unmatched
  EXPECT_TRUE(seen[0] == seen[1] && seen[1] == seen[2]);
}

// The key-index road over the same tables dressed as a type-0 workspace's: each source row gets the
// index's one related row (the first of a key), inner or outer, with where clauses tested in memory.
// The tracked index keeps object IDs, read through the destination's row reader (the provider's
// table has one); over a destination without a reader (the double) the cursor drops the index and
// takes the relationship-class road, which finds every related row.
TEST_F(RelQueryCursorTest, TheKeyIndexRoadJoinsTheIndexedRow) {
  InterfacePtr<IWorkspace> zero;
  zero.Attach(new TypeZeroWorkspace(workspace_.Get()));
  JoinMemberClass *parcelsDouble = nullptr, *ownersDouble = nullptr;
  auto parcelsClass = JoinMemberClass::Over(parcels.Get(), zero.Get(), &parcelsDouble);
  auto ownersClass = JoinMemberClass::Over(owners.Get(), zero.Get(), &ownersDouble);
  auto made = Create<IMemoryRelationshipClassInit>(CLSID_MemoryRelationshipClass);
  ASSERT_EQ(made->Init(BString(u"ParcelOwners"), parcelsClass.Get(), BString(u"PARCEL_ID"), ownersClass.Get(),
                       BString(u"PARCEL_FK"), BString(u"owned by"), BString(u"owns"), kCardinalityOneToMany),
            S_OK);
  auto relationshipClass = As<IRelationshipClassAccess>(made);
  auto source = As<IRowTable>(parcelsClass), doubleDestination = As<IRowTable>(ownersClass);
  auto filter = Filter(u"NAME <> 'south' OR ADDR IS NULL");
  const struct {
    bool tracked, outer;
    IRowFilter* filter;
    IRowTable* destination;
    Rows rows;
  } cases[] = {
      {false, false, nullptr, doubleDestination.Get(), {u"north|1 Main", u"south|3 Side"}},
      {false, true, nullptr, doubleDestination.Get(), {u"north|1 Main", u"east|-", u"south|3 Side", u"west|-"}},
      {false, true, filter.Get(), doubleDestination.Get(), {u"north|1 Main", u"east|-", u"west|-"}},
      {true, false, nullptr, owners.Get(), {u"north|1 Main", u"south|3 Side"}},
      {true, true, filter.Get(), owners.Get(), {u"north|1 Main", u"east|-", u"west|-"}},
      {true, false, nullptr, doubleDestination.Get(), {u"north|1 Main", u"north|2 Main", u"south|3 Side"}},
  };
  for (const auto& c : cases) {
    InterfacePtr<IJoinKeyIndexSetup> index;
    ASSERT_EQ(c.tracked ? TrackedJoinKeyIndex::Create(index.Reset()) : JoinKeyIndex::Create(index.Reset()), S_OK);
    ASSERT_EQ(index->Initialize(relationshipClass.Get(), VARIANT_TRUE, nullptr), S_OK);
    const CursorOptions options{.outer = c.outer,
                                .filter = c.filter,
                                .keyIndex = index.Get(),
                                .source = source.Get(),
                                .destination = c.destination};
    EXPECT_EQ(Drain(Setup(relationshipClass.Get(), options).Get()), c.rows)
        << "tracked " << c.tracked << ", outer " << c.outer;
  }
}

// A feature-class source: the spatial part of a filter goes to the source search with the source's
// shape field, or, with a clause over both members, is tested in memory on each joined row's shape.
TEST_F(RelQueryCursorTest, SpatialFiltersGoToTheSourceOrAreTestedOnTheJoinedRows) {
  auto poles = CreateTable(u"Poles", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {.name = u"SHAPE", .type = kFieldTypeGeometry},
                                                 {u"POLE_ID", kFieldTypeString, 20}}));
  ASSERT_TRUE(poles);
  Insert(poles.Get(), {Variant(), Variant(Point(1, 1).Get()), Text(u"A")});
  Insert(poles.Get(), {Variant(), Variant(Point(5, 5).Get()), Text(u"B")});
  Insert(poles.Get(), {Variant(), Variant(Point(9, 9).Get()), Text(u"C")});
  Insert(owners.Get(), {Variant(), Text(u"C"), Text(u"5 Far")});
  auto factory = Create<IMemoryRelationshipClassFactory>(CLSID_MemoryRelationshipClassFactory);
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  ASSERT_EQ(factory->OpenMemoryRelationshipClass(BString(u"PoleOwners"), As<IObjectClassSchema>(poles).Get(),
                                                 BString(u"POLE_ID"), As<IObjectClassSchema>(owners).Get(),
                                                 BString(u"PARCEL_FK"), nullptr, nullptr, kCardinalityOneToMany,
                                                 relationshipClass.Reset()),
            S_OK);
  const struct {
    const char16_t* where;
    Rows rows;
  } cases[] = {
      {u"", {u"A|1 Main", u"A|2 Main", u"B|3 Side"}},
      {u"Owners.ADDR = '2 Main'", {u"A|2 Main"}},
      {u"POLE_ID = 'C' OR ADDR = '3 Side'", {u"B|3 Side"}},  // C matches the clause, not the box
  };
  for (const auto& c : cases) {
    auto filter = Create<ISpatialRowFilter>(CLSID_SpatialFilter);
    ASSERT_EQ(filter->SetGeometry(Box(0, 0, 6, 6).Get()), S_OK);
    ASSERT_EQ(filter->SetSpatialRelation(1), S_OK);
    ASSERT_EQ(filter->SetGeometryField(BString(u"Poles.SHAPE")), S_OK);  // the joined name
    ASSERT_EQ(filter->SetWhereClause(BString(c.where)), S_OK);
    auto setup = Setup(relationshipClass.Get(), {.filter = As<IRowFilter>(filter).Get(), .source = poles.Get()});
    EXPECT_EQ(Drain(setup.Get(), u"POLE_ID"), c.rows) << Utf16ToUtf8(c.where);
  }

  auto setup = Setup(relationshipClass.Get(), {.source = poles.Get()});
  InterfacePtr<IFeatureRow> feature;
  ASSERT_EQ(As<IFeatureRowCursor>(setup)->NextFeature(feature.Reset()), S_OK);
  InterfacePtr<IImportedGeometry> shape;
  EXPECT_EQ(feature->Shape(shape.Reset()), S_OK);
  EXPECT_TRUE(shape);
  EXPECT_EQ(As<IFeatureRowCursor>(setup)->DeleteFeature(), E_FAIL);
}

}  // namespace
}  // namespace sqlite_test
