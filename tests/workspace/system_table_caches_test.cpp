// The ten system-table caches on real system tables of a geodatabase file: their look-ups by name,
// ID and key, how each reads its columns, enumerators as snapshots, loads that fail, and a model of
// GDB_ObjectClasses and GDB_RelClasses under random rows.
#include <algorithm>
#include <map>
#include <optional>
#include <random>

#include "com/error_codes.h"
#include "dictionary/topology_properties.h"
#include "geometry/geometry.h"
#include "geometry/parts.h"
#include "wendle/memory_blob_stream.h"
#include "system_table_cache_fixture.h"
#include "wendle/hash_proc.h"

namespace sqlite_test {
namespace {

using SystemTableCachesTest = SystemTableCacheTest;

// Checks the answers of caches loaded from tables without rows. A kind with nothing in it still
// loads with S_OK and hands out an enumerator, whose first Next is S_FALSE. An unknown name or ID
// is likewise S_FALSE from ResolveStoredName and GetNameByID, not a failure code, and the string
// stays empty.
TEST_F(SystemTableCachesTest, EmptyTablesGiveEmptyCaches) {
  for (LONG kind = 0; kind < 10; ++kind) {
    ASSERT_EQ(Caches()->CreateSystemTableCache(kind), S_OK) << kind;
    auto cache = Held<ISystemTableCache>(kind);
    ASSERT_TRUE(cache) << kind;
    InterfacePtr<IEnumSystemTableRow> rows;
    ASSERT_EQ(cache->EnumRows(rows.Reset()), S_OK);
    InterfacePtr<IRowValues> row;
    EXPECT_EQ(rows->Next(row.Reset()), S_FALSE) << kind;
  }
  BString name;
  EXPECT_EQ(Held<IObjectClassesTableCache>(1)->ResolveStoredName(BString(u"Roads"), &name), S_FALSE);
  EXPECT_EQ(Held<IRelClassesTableCache>(4)->GetNameByID(1, &name), S_FALSE);
  EXPECT_FALSE(name);
}

// Three rows make two keys: 'Roads', held by row 3 after it replaced row 1, and 'ROADS', held by
// row 2. The dataset of each row equals its ID, so a look-up that mixed columns of two rows would
// show.
TEST_F(SystemTableCachesTest, NamesIgnoreCaseWhileKeysCompareExactly) {
  // Two rows named exactly alike keep the later one; a name differing in case is a key of its own.
  Sql(u"INSERT INTO GDB_ObjectClasses (Name, DatasetID) VALUES ('Roads', 1), ('ROADS', 2), ('Roads', 3)");
  auto cache = Made<IObjectClassesTableCache>(1);

  // The first key met in the walk (bucket, then ascending hash) that equals the name ignoring case.
  const char16_t* first = HashProc(u"Roads") % 17 < HashProc(u"ROADS") % 17 ||
                                  (HashProc(u"Roads") % 17 == HashProc(u"ROADS") % 17 &&
                                   HashProc(u"Roads") < HashProc(u"ROADS"))
                              ? u"Roads"
                              : u"ROADS";
  BString stored;
  // The query has neither stored spelling, so an exact key match cannot answer it and the walk has
  // to choose. What comes back is the spelling in the table, not the caller's.
  EXPECT_EQ(cache->ResolveStoredName(BString(u"rOaDs"), &stored), S_OK);
  EXPECT_EQ(WideTextOf(stored), std::u16string_view(first));

  // ID 1 belongs to the row that lost its key to row 3, so a look-up by ID does not find it
  // although the row exists. ID 4 was never inserted. A null name marks the cases with no text to
  // compare.
  const struct {
    LONG id;
    HRESULT expected;
    const char16_t* name;
  } byId[] = {{1, S_FALSE, nullptr}, {2, S_OK, u"ROADS"}, {3, S_OK, u"Roads"}, {4, S_FALSE, nullptr}};
  for (const auto& c : byId) {
    BString name;
    EXPECT_EQ(cache->GetNameByID(c.id, &name), c.expected) << c.id;
    if (c.name) {
      EXPECT_EQ(WideTextOf(name), std::u16string_view(c.name)) << c.id;
    }
  }
  // FindByName goes through the stored name: the row of the key met first.
  LONG id = 0, dataset = 0;
  ASSERT_EQ(cache->FindByName(BString(u"roads"), &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dataset),
            S_OK);
  // When 'Roads' is met first the answer is 3 and not 1, because the later row owns the key;
  // otherwise it is 2, the sole 'ROADS' row.
  EXPECT_EQ(id, first == std::u16string_view(u"Roads") ? 3 : 2);
  EXPECT_EQ(dataset, id);

  // Every row is still enumerated.
  InterfacePtr<ISystemTableCache> all = As<ISystemTableCache>(cache);
  InterfacePtr<IEnumSystemTableRow> rows;
  ASSERT_EQ(all->EnumRows(rows.Reset()), S_OK);
  // Losing the key does not remove a row: row 1 cannot be found by name or ID, yet the enumerator
  // still lists it, in table order.
  EXPECT_EQ(Listed(rows.Get(), u"ID"), (std::vector<LONG>{1, 2, 3}));
}

// A miss has three forms, and callers depend on which one a kind uses: E_FAIL with the ID
// untouched (kinds 0, 1 and 4), S_FALSE with the ID set to -1 (kind 7), and S_FALSE with nothing
// written (kinds 2, 6, 8 and 9).
TEST_F(SystemTableCachesTest, UnknownNamesAndKeysAnswerAsEachKindSays) {
  auto datasets = Made<IFeatureDatasetTableCache>(0);
  auto classes = Made<IObjectClassesTableCache>(1);
  auto relationships = Made<IRelClassesTableCache>(4);
  auto topologies = Made<ITopologiesTableCache>(7);
  LONG id = 42;
  BString name;
  EXPECT_EQ(datasets->FindByName(BString(u"none"), &id, nullptr), E_FAIL);
  EXPECT_EQ(datasets->FindByID(1, &name, nullptr), E_FAIL);
  EXPECT_EQ(classes->FindByName(BString(u"none"), &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            E_FAIL);
  EXPECT_EQ(classes->FindByID(1, &name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(relationships->FindByName(BString(u"none"), &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            E_FAIL);
  // This has to be checked before the topology look-up, which overwrites the same variable with
  // -1. The 42 surviving here covers all three failed look-ups by name above.
  EXPECT_EQ(id, 42);
  EXPECT_EQ(topologies->FindByName(BString(u"none"), &id, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(topologies->FindByID(1, &name, nullptr, nullptr), S_FALSE);

  // The ID-hash look-ups write nothing when the key is not cached.
  LONG a = 7, b = 7, c = 7, d = 7, e = 7, f = 7;
  double weight = 7.5;
  // The value 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a look-up that wrote either
  // of them would be noticed. The rule look-up below receives this one variable for both of its
  // flags.
  VARIANT_BOOL flag = 7;
  EXPECT_EQ(Made<IFeatureClassesTableCache>(2)->FindByClassID(1, &a, &b, nullptr, &c, &d), S_FALSE);
  EXPECT_EQ(Made<IRelRulesTableCache>(6)->FindByRuleID(1, &a, &b, &c, &d, &e, &f), S_FALSE);
  EXPECT_EQ(Made<ITopoClassesTableCache>(8)->FindByClassID(1, &a, &weight, &b, &c), S_FALSE);
  EXPECT_EQ(Made<ITopoRulesTableCache>(9)->FindByRuleID(1, &a, &b, &c, &flag, &d, &e, &flag, nullptr, nullptr),
            S_FALSE);
  EXPECT_EQ((std::vector<LONG>{a, b, c, d, e, f}), std::vector<LONG>(6, 7));
  EXPECT_EQ(weight, 7.5);
  EXPECT_EQ(flag, 7);
}

// Gives the same raw pairs, (0, NULL), (1, 0) and (2, -1), to a relationship class and to a
// topology rule, and expects different flags from them. The values 2 and -1 tell the two readings
// apart: both are true for the relationship class and false for the rule, even though -1 is what
// VARIANT_TRUE itself is.
TEST_F(SystemTableCachesTest, FlagsAreNonZeroOrExactlyOneAsEachLookUpSays) {
  Sql(u"INSERT INTO GDB_RelClasses (Name, IsComposite, IsAttributed) VALUES ('r0', 0, NULL), ('r1', 1, 0), "
      u"('r2', 2, -1)");
  Sql(u"INSERT INTO GDB_TopoRules (RuleID, AllOriginSubtypes, AllDestSubtypes) VALUES (10, 0, NULL), (11, 1, 0), "
      u"(12, 2, -1)");
  auto relationships = Made<IRelClassesTableCache>(4);
  auto rules = Made<ITopoRulesTableCache>(9);
  const struct {
    const char16_t* relationship;
    LONG rule;
    VARIANT_BOOL composite, attributed;    // any non-zero value
    VARIANT_BOOL allOrigin, allDest;       // exactly 1
  } cases[] = {{u"r0", 10, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE},
               {u"r1", 11, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE},
               {u"r2", 12, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE}};
  for (const auto& c : cases) {
    // Starting from 5, which is neither Boolean value, shows that a false flag was really written
    // and not just left as it was.
    VARIANT_BOOL composite = 5, attributed = 5, allOrigin = 5, allDest = 5;
    ASSERT_EQ(relationships->FindByName(BString(c.relationship), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, &composite, &attributed, nullptr, nullptr, nullptr, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(rules->FindByRuleID(c.rule, nullptr, nullptr, nullptr, &allOrigin, nullptr, nullptr, &allDest, nullptr,
                                  nullptr),
              S_OK);
    EXPECT_EQ(composite, c.composite) << c.rule;
    EXPECT_EQ(attributed, c.attributed) << c.rule;
    EXPECT_EQ(allOrigin, c.allOrigin) << c.rule;
    EXPECT_EQ(allDest, c.allDest) << c.rule;
  }
}

// Covers what each look-up gives for a NULL column: the caller's value kept, a null string, 0 or
// -1, depending on the column. Code that calls these look-ups has to set its key strings
// beforehand, since a NULL key column does not clear them.
TEST_F(SystemTableCachesTest, NullColumnsAsEachReaderTakesThem) {
  Sql(u"INSERT INTO GDB_RelClasses (Name, OriginForeignKey, ForwardLabel) VALUES ('plain', NULL, NULL), "
      u"('keyed', 'FK', 'owns')");
  Sql(u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType) VALUES (5, 1)");
  Sql(u"INSERT INTO GDB_TopoClasses (ClassID) VALUES (6)");
  auto relationships = Made<IRelClassesTableCache>(4);
  // Key columns are taken only when they hold text: a NULL leaves the caller's value; labels are
  // null then; the dataset is -1.
  LONG dataset = 0;
  BSTR key = SysAllocString(u"caller's");
  BSTR label = reinterpret_cast<BSTR>(&dataset);  // not a text: the reader must not free it
  // The two out-strings start in opposite states. The key holds a real string that must survive
  // the call, while the label holds an address that is no string at all and must be replaced by
  // null without being read or freed.
  ASSERT_EQ(relationships->FindByName(BString(u"plain"), nullptr, nullptr, nullptr, &label, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, &key, nullptr, &dataset),
            S_OK);
  EXPECT_EQ(Take(key), u"caller's");
  EXPECT_EQ(label, nullptr);
  EXPECT_EQ(dataset, -1);
  // The same two columns with text in them: now both out-strings are replaced. The query also
  // differs from the stored 'keyed' in case, and the dataset is not asked for this time.
  ASSERT_EQ(relationships->FindByName(BString(u"KEYED"), nullptr, nullptr, nullptr, &label, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, &key, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(Take(key), u"FK");
  EXPECT_EQ(Take(label), u"owns");

  // Integers and doubles read as 0 from NULL; IDs and references as -1.
  LONG featureType = 9, geometryType = 9, network = 9, graph = 9, topology = 9, xy = 9;
  double weight = 9;
  BSTR shape = nullptr;
  ASSERT_EQ(Made<IFeatureClassesTableCache>(2)->FindByClassID(5, &featureType, &geometryType, &shape, &network, &graph),
            S_OK);
  // FeatureType is the one integer stored, as 1. The geometry type falls back to 0, while the
  // network and the graph, being references, fall back to -1; the starting value 9 would reveal an
  // output that was skipped.
  EXPECT_EQ((std::vector<LONG>{featureType, geometryType, network, graph}), (std::vector<LONG>{1, 0, -1, -1}));
  EXPECT_EQ(shape, nullptr);
  ASSERT_EQ(Made<ITopoClassesTableCache>(8)->FindByClassID(6, &topology, &weight, &xy, nullptr), S_OK);
  // TopologyID is read as a plain integer here, so its NULL becomes 0 and not the -1 that the
  // network reference above gives. A caller cannot tell it from a stored 0 by this look-up.
  EXPECT_EQ(topology, 0);
  EXPECT_EQ(xy, 0);
  EXPECT_EQ(weight, 0.0);
}

// Each enumeration by key, with one row under the key and one whose key is NULL.
TEST_F(SystemTableCachesTest, NullReferencesAreNeverEnumerated) {
  // Every pair stores key 0 beside a NULL key. If an enumeration took NULL for 0, the count for
  // key 0 would be 2 instead of 1, and if it took NULL for -1, the count for key -1 would be 1
  // instead of 0.
  Sql(u"INSERT INTO GDB_ObjectClasses (Name, DatasetID) VALUES ('in', 0), ('out', NULL)");
  Sql(u"INSERT INTO GDB_FeatureClasses (ObjectClassID, GeomNetworkID) VALUES (1, 0), (2, NULL)");
  Sql(u"INSERT INTO GDB_FieldInfo (ClassID, FieldName) VALUES (0, 'in'), (NULL, 'out')");
  Sql(u"INSERT INTO GDB_ValidRules (ClassID, RuleType) VALUES (0, 1), (NULL, 1)");
  Sql(u"INSERT INTO GDB_Topologies (Name, DatasetID) VALUES ('in', 0), ('out', NULL)");
  Sql(u"INSERT INTO GDB_TopoClasses (ClassID, TopologyID) VALUES (1, 0), (2, NULL)");
  using Enumerate = HRESULT (*)(IUnknown*, LONG, IEnumSystemTableRow**);
  // Lambdas without captures convert to plain function pointers, which lets one loop drive six
  // interfaces whose methods have different names. Kind 4 is not in the table because its
  // EnumByClass hands out relationship references, not rows.
  const struct {
    LONG kind;
    Enumerate enumerate;
  } cases[] = {
      {1, [](IUnknown* c, LONG k, IEnumSystemTableRow** r) { return As<IObjectClassesTableCache>(c)->EnumByDataset(k, r); }},
      {2, [](IUnknown* c, LONG k, IEnumSystemTableRow** r) { return As<IFeatureClassesTableCache>(c)->EnumByNetwork(k, r); }},
      {3, [](IUnknown* c, LONG k, IEnumSystemTableRow** r) { return As<IFieldInfoTableCache>(c)->EnumByClass(k, r); }},
      {5, [](IUnknown* c, LONG k, IEnumSystemTableRow** r) { return As<IValidRulesTableCache>(c)->EnumByClass(k, r); }},
      {7, [](IUnknown* c, LONG k, IEnumSystemTableRow** r) { return As<ITopologiesTableCache>(c)->EnumByDataset(k, r); }},
      {8, [](IUnknown* c, LONG k, IEnumSystemTableRow** r) { return As<ITopoClassesTableCache>(c)->EnumByTopology(k, r); }},
  };
  for (const auto& c : cases) {
    auto cache = Made<IUnknown>(c.kind);
    // Key 0 finds the one row; -1 (what a NULL reads as elsewhere) finds none.
    for (const LONG key : {0, -1}) {
      InterfacePtr<IEnumSystemTableRow> rows;
      ASSERT_EQ(c.enumerate(cache.Get(), key, rows.Reset()), S_OK) << c.kind;
      LONG count = 0;
      InterfacePtr<IRowValues> row;
      while (rows->Next(row.Reset()) == S_OK) ++count;
      EXPECT_EQ(count, key == 0 ? 1 : 0) << "kind " << c.kind << " key " << key;
    }
    // A null out-pointer is refused with E_POINTER even for key 0, which has a row to give.
    EXPECT_EQ(c.enumerate(cache.Get(), 0, nullptr), E_POINTER);
  }
}

// Takes a row enumerator and a reference enumerator, then changes the table, refreshes the cache
// and drops it. Neither enumerator is read until all of that is done, so whatever they give must
// come from what they held when they were made.
TEST_F(SystemTableCachesTest, EnumeratorsAreSnapshots) {
  Sql(u"INSERT INTO GDB_RelClasses (Name, OriginClassID, DestClassID) VALUES ('self', 4, 4), ('other', 1, 2)");
  auto relationships = Made<IRelClassesTableCache>(4);
  auto cache = As<ISystemTableCache>(relationships);
  InterfacePtr<IEnumSystemTableRow> before;
  ASSERT_EQ(cache->EnumRows(before.Reset()), S_OK);
  InterfacePtr<IEnumRelClassReference> references;
  ASSERT_EQ(relationships->EnumByClass(4, references.Reset()), S_OK);

  // The new row also has class 4 as its origin. A reference enumerator that followed the cache
  // would therefore list a second entry after 'self', which the S_FALSE further down rules out.
  Sql(u"INSERT INTO GDB_RelClasses (Name, OriginClassID, DestClassID) VALUES ('third', 4, 1)");
  ASSERT_EQ(cache->Refresh(), S_OK);
  InterfacePtr<IEnumSystemTableRow> after;
  ASSERT_EQ(cache->EnumRows(after.Reset()), S_OK);
  EXPECT_EQ(Listed(after.Get(), u"ID"), (std::vector<LONG>{1, 2, 3}));

  // The cache goes; what was handed out before keeps its rows and records.
  ASSERT_EQ(Caches()->DropSystemTableCache(4), S_OK);
  // Dropping the cache from its owner does not end it while these two pointers count as
  // references, so both are cleared before the old enumerators are read.
  cache = nullptr;
  relationships = nullptr;
  EXPECT_EQ(Listed(before.Get(), u"ID"), (std::vector<LONG>{1, 2}));
  InterfacePtr<IRelClassReference> reference;
  ASSERT_EQ(references->Next(reference.Reset()), S_OK);  // a class related to itself is listed once
  BString name;
  LONG origin = 0, destination = 0;
  EXPECT_EQ(reference->GetName(&name), S_OK);
  EXPECT_EQ(reference->GetOriginClassID(&origin), S_OK);
  EXPECT_EQ(reference->GetDestClassID(&destination), S_OK);
  EXPECT_EQ(WideTextOf(name), u"self");
  EXPECT_EQ(origin, 4);
  EXPECT_EQ(destination, 4);
  EXPECT_EQ(reference->GetName(nullptr), E_POINTER);

  // At the end the reference enumerator sets its out-pointer to null, the row enumerator leaves it.
  IRelClassReference* sentinel = reference.Get();
  // The raw pointer only borrows the object that `reference` owns, so overwriting it with null
  // leaks nothing. This call also proves that 'self' came once, though class 4 is both its origin
  // and its destination.
  EXPECT_EQ(references->Next(&sentinel), S_FALSE);
  EXPECT_EQ(sentinel, nullptr);
  // The address of a local variable serves as a recognisable non-null value. It is not an
  // interface pointer, so it may be compared but never called or released.
  IRowValues* untouched = reinterpret_cast<IRowValues*>(&sentinel);
  EXPECT_EQ(before->Next(&untouched), S_FALSE);
  EXPECT_EQ(untouched, reinterpret_cast<IRowValues*>(&sentinel));
  // Reset rewinds the enumerator over its own rows; it does not fetch new ones, so row 3 stays out
  // even now.
  EXPECT_EQ(before->Reset(), S_OK);
  EXPECT_EQ(Listed(before.Get(), u"ID"), (std::vector<LONG>{1, 2}));
}

// A cache reads its IDs in two ways: FindByID converts a value of another type to a 32-bit
// integer; GetNameByID and the ID of FindByName take VT_I4 and VT_I2 only (anything else is 0).
TEST_F(SystemTableCachesTest, IdsReadRawOrConverted) {
  // ID becomes DOUBLE and DatasetID becomes SMALLINT, so neither column arrives as the VT_I4 that
  // the raw readers expect for it.
  ReplaceTable(u"GDB_ObjectClasses",
               u"ID DOUBLE, DatabaseName TEXT, Owner TEXT, Name TEXT, AliasName TEXT, ModelName TEXT, CLSID TEXT, "
               u"EXTCLSID TEXT, EXTPROPS BLOB, SubtypeField TEXT, DatasetID SMALLINT");
  Sql(u"INSERT INTO GDB_ObjectClasses (ID, Name, DatasetID) VALUES (7, 'Wells', 3)");
  auto cache = Made<IObjectClassesTableCache>(1);
  BString name;
  LONG id = -5, dataset = -5;
  EXPECT_EQ(cache->FindByID(7, &name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dataset), S_OK);
  EXPECT_EQ(WideTextOf(name), u"Wells");
  EXPECT_EQ(dataset, -1);  // a reference is taken only as VT_I4
  // One row answers to two IDs. FindByID converts the stored 7.0 to 7 and finds it, while
  // GetNameByID reads the double as 0, so 7 is unknown to it and 0 gives the name.
  EXPECT_EQ(cache->GetNameByID(7, &name), S_FALSE);
  EXPECT_EQ(cache->GetNameByID(0, &name), S_OK);
  ASSERT_EQ(cache->FindByName(BString(u"wells"), &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            S_OK);
  // FindByName reports the raw reading, 0, and passing that to FindByID would not lead back to
  // this row, whose converted ID is 7.
  EXPECT_EQ(id, 0);
  InterfacePtr<IEnumSystemTableRow> rows;
  // The stored 3 is a small integer and the dataset key counts only as VT_I4, so enumerating
  // dataset 3 finds no row, in line with the -1 that FindByID gave for it.
  ASSERT_EQ(cache->EnumByDataset(3, rows.Reset()), S_OK);
  InterfacePtr<IRowValues> row;
  EXPECT_EQ(rows->Next(row.Reset()), S_FALSE);

  // Small integers are widened where an integer is read.
  ReplaceTable(u"GDB_RelRules",
               u"RuleID SMALLINT, OriginSubtype SMALLINT, OriginMinCard INTEGER, OriginMaxCard INTEGER, "
               u"DestSubtype INTEGER, DestMinCard INTEGER, DestMaxCard INTEGER");
  // Here both the key and a value are small integers: 12 has to be widened for the rule to be
  // found, and -3 has to keep its sign when widened.
  Sql(u"INSERT INTO GDB_RelRules (RuleID, OriginSubtype) VALUES (12, -3)");
  LONG subtype = 0;
  EXPECT_EQ(Made<IRelRulesTableCache>(6)->FindByRuleID(12, &subtype, nullptr, nullptr, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(subtype, -3);
}

TEST_F(SystemTableCachesTest, AMissingColumnFailsTheLoadAndLeavesTheKindEmpty) {
  // Kind 1, for example, has no Name column here; the full column list stands in the test of raw
  // and converted IDs above.
  const struct {
    LONG kind;
    const char16_t* table;
    const char16_t* columns;  // each table lacks one column its cache binds
  } cases[] = {
      {0, u"GDB_FeatureDataset", u"ID INTEGER, DatabaseName TEXT, Owner TEXT, Name TEXT"},
      {1, u"GDB_ObjectClasses",
       u"ID INTEGER, DatabaseName TEXT, Owner TEXT, AliasName TEXT, ModelName TEXT, CLSID TEXT, EXTCLSID TEXT, "
       u"EXTPROPS BLOB, SubtypeField TEXT, DatasetID INTEGER"},
      {2, u"GDB_FeatureClasses",
       u"ObjectClassID INTEGER, FeatureType INTEGER, GeometryType INTEGER, ShapeField TEXT, GeomNetworkID INTEGER"},
      {8, u"GDB_TopoClasses", u"ClassID INTEGER, TopologyID INTEGER, Weight DOUBLE, XYRank INTEGER"},
  };
  for (const auto& c : cases) {
    // A good cache is created first so that there is something to lose. The failed second creation
    // must take it away too: GetSystemTableCache then answers S_FALSE with no object, not the
    // cache loaded from the old table.
    ASSERT_EQ(Caches()->CreateSystemTableCache(c.kind), S_OK);
    ReplaceTable(c.table, c.columns);
    EXPECT_EQ(Caches()->CreateSystemTableCache(c.kind), kFieldNotFound) << c.kind;
    InterfacePtr<ISystemTableCache> cache;
    EXPECT_EQ(Caches()->GetSystemTableCache(c.kind, cache.Reset()), S_FALSE) << c.kind;
    EXPECT_FALSE(cache);
  }
}

// The Properties of a topology as the dictionary's writer stores them, holding `area` (when given)
// as its trusted area.
Variant StoredProperties(IUnknown* area) {
  InterfacePtr<IMemoryBlobStream> blob;
  EXPECT_EQ(WriteTopologyProperties(area, 0.001, 0, VARIANT_FALSE, nullptr, blob.Reset()), S_OK);
  return Variant(static_cast<IUnknown*>(blob.Get()));
}

// Stores five topologies whose Properties differ and reads each by name and by ID. A missing,
// unsuitable or unreadable area does not fail the look-up: it still gives S_OK with the ID, name
// and dataset, and only the area is null.
TEST_F(SystemTableCachesTest, TheTrustedAreaIsThePolygonOfTheStoredProperties) {
  auto polygon = Create<IUnknown>(CLSID_PolygonGeometry);
  ASSERT_TRUE(As<IPolygonShape>(polygon));
  auto point = Create<IUnknown>(CLSID_PointGeometry);
  // The empty Variant of 'NoProperties' leaves the column NULL, because InsertTopology skips
  // values of type VT_EMPTY. 'Unreadable' does hold a polygon, so its missing area comes from the
  // refused settings and not from the shape.
  const struct {
    const char16_t* name;
    Variant properties;
    bool area;
  } cases[] = {{u"Polygon", StoredProperties(polygon.Get()), true},
               {u"Point", StoredProperties(point.Get()), false},  // only a polygon is handed out
               {u"NoArea", StoredProperties(nullptr), false},
               {u"NoProperties", Variant(), false},
               // Settings the dictionary's reader refuses (no "Max error count") give no area either.
               {u"Unreadable", BlobOf({{u"Cluster tolerance", Variant(0.001)}, {u"Nothing trusted", Variant(false)},
                                       {u"Trusted area", Variant(polygon.Get())}}),
                false}};
  for (const auto& c : cases) InsertTopology(c.name, Variant(int32_t(2)), c.properties);
  auto cache = Made<ITopologiesTableCache>(7);
  // The rows went into an empty table in the order of the cases, so their IDs run from 1 to 5 and
  // counting along gives the expected one.
  LONG expectedId = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    ++expectedId;
    LONG id = 0, dataset = 0;
    InterfacePtr<IPolygonShape> area;
    // The query is in upper case to go through the case-insensitive name match; the look-up by ID
    // below must return the name as it was stored.
    ASSERT_EQ(cache->FindByName(BString(FoldUpper(c.name).c_str()), &id, &dataset, area.Reset()), S_OK);
    EXPECT_EQ(id, expectedId);
    EXPECT_EQ(dataset, 2);
    EXPECT_EQ(bool(area), c.area);
    BString name;
    ASSERT_EQ(cache->FindByID(id, &name, nullptr, area.Reset()), S_OK);
    EXPECT_EQ(WideTextOf(name), std::u16string(c.name));
    EXPECT_EQ(bool(area), c.area);
  }
}

// The model: GDB_ObjectClasses and GDB_RelClasses rows from a fixed seed, and every look-up of
// kinds 1 and 4 compared with what the same rows give through standard containers.
struct ModelRow {
  // Assigned by the table: the row is built with 0 and receives its ID from the insert.
  LONG id;
  std::u16string name;
  // An empty optional stands for NULL. Both tables use the dataset; origin, destination and
  // composite are filled for relationship classes only.
  std::optional<LONG> dataset, origin, destination, composite;
  // The alias is filled for object classes only, the foreign key for relationship classes only.
  std::optional<std::u16string> alias, foreignKey;
};

// What a column holds in SQL: a bound value, or nothing for NULL.
Variant Bound(const std::optional<LONG>& value) { return value ? Variant(*value) : Variant(); }
Variant Bound(const std::optional<std::u16string>& value) {
  return value ? Variant(std::u16string_view(*value)) : Variant();
}

// The keyed rows of a table in the order the caches walk them: buckets by HashProc mod 17, each by
// ascending hash; the later of two rows with one name.
std::vector<const ModelRow*> WalkOrder(const std::vector<ModelRow>& rows) {
  // The map compares names exactly, so 'Roads' and 'ROADS' stay two entries, and assigning through
  // the key lets a later row replace an earlier one of the same name. The result points into
  // `rows`, which must outlive it and must not grow.
  std::map<std::u16string, const ModelRow*> keyed;
  for (const ModelRow& row : rows) keyed[row.name] = &row;
  std::vector<const ModelRow*> order;
  for (const auto& [name, row] : keyed) order.push_back(row);
  std::sort(order.begin(), order.end(), [](const ModelRow* a, const ModelRow* b) {
    // With hashes 20, 3 and 35 the buckets are 3, 3 and 1, so the walk order is 35, 3, 20: the
    // bucket decides first, and the hash only within a bucket.
    const uint32_t ha = HashProc(a->name.c_str()), hb = HashProc(b->name.c_str());
    return ha % 17 != hb % 17 ? ha % 17 < hb % 17 : ha < hb;
  });
  return order;
}

// Returns the first row of the walk whose name matches ignoring case, or null for an unknown name.
// Several case variants can match, so the result is only right for a walk in the caches' own
// order.
const ModelRow* ModelResolve(const std::vector<const ModelRow*>& walk, const std::u16string& name) {
  for (const ModelRow* row : walk)
    if (CompareNoCase(row->name, name) == 0) return row;
  return nullptr;
}

TEST_F(SystemTableCachesTest, LookUpsMatchAModelOfRandomRows) {
  // The generator gives the same sequence on every run, so a failure can be repeated. Adding,
  // removing or reordering a draw changes all the rows that come after it.
  std::mt19937 random(20261212);
  const std::u16string stems[] = {u"Parcels", u"Roads", u"Wells", u"Pipes", u"Zones", u"Owners"};
  const auto randomName = [&] {
    std::u16string name = stems[random() % std::size(stems)];
    // Flipping bit 0x20 changes the case of an ASCII letter, as from 'R' (0x52) to 'r' (0x72), and
    // the stems contain nothing but letters. A five-letter stem stays as it is with probability
    // (3/4)^5, about 24 percent, so 60 rows over six stems yield both exact duplicates and case
    // variants.
    for (char16_t& unit : name)
      if (random() % 4 == 0) unit = char16_t(unit ^ 0x20);  // a case variant now and then
    return name;
  };
  // About one value in four is NULL; the others run from 0 to limit - 1.
  const auto maybe = [&](LONG limit) { return random() % 4 == 0 ? std::nullopt : std::optional<LONG>(random() % limit); };
  const auto maybeText = [&](const char16_t* text) {
    return random() % 3 == 0 ? std::nullopt : std::optional<std::u16string>(text);
  };
  std::vector<ModelRow> classes, relationships;
  auto classTable = OpenTable(u"GDB_ObjectClasses");
  auto relationshipTable = OpenTable(u"GDB_RelClasses");
  for (int i = 0; i < 60; ++i) {
    // Members in a braced list are evaluated from left to right, so the draws happen in a fixed
    // order whatever the compiler.
    ModelRow row{0, randomName(), maybe(4), {}, {}, {}, maybeText(u"alias"), {}};
    // The values follow the column order of the table: the name is fourth, the alias fifth and the
    // dataset eleventh. The ID is left empty for the table to assign.
    row.id = Insert(classTable.Get(), {Variant(), Variant(), Variant(), Variant(std::u16string_view(row.name)),
                                       Bound(row.alias), Variant(), Variant(), Variant(), Variant(), Variant(),
                                       Bound(row.dataset)});
    classes.push_back(row);
  }
  for (int i = 0; i < 60; ++i) {
    ModelRow row{0, randomName(), maybe(4), maybe(6), maybe(6), maybe(3), {}, maybeText(u"FK")};
    row.id = Insert(relationshipTable.Get(),
                    {Variant(), Variant(), Variant(), Variant(std::u16string_view(row.name)), Bound(row.origin),
                     Bound(row.destination), Variant(), Variant(), Variant(), Variant(), Bound(row.composite), Variant(),
                     Variant(), Variant(), Bound(row.foreignKey), Variant(), Bound(row.dataset)});
    relationships.push_back(row);
  }
  auto classCache = Made<IObjectClassesTableCache>(1);
  auto relationshipCache = Made<IRelClassesTableCache>(4);
  // The walks hold pointers into the two vectors, so no row may be added after this point. The
  // caches too are made only now, when the tables are complete.
  const auto classWalk = WalkOrder(classes), relationshipWalk = WalkOrder(relationships);

  // By name: every stem in several cases, and one unknown name.
  std::vector<std::u16string> queries = {u"Nothing"};
  // Three spellings of six stems plus the unknown name make 19 queries.
  for (const std::u16string& stem : stems) queries.insert(queries.end(), {stem, FoldUpper(stem), FoldLower(stem)});
  for (const std::u16string& query : queries) {
    SCOPED_TRACE(Utf16ToUtf8(query));
    const ModelRow* expectedClass = ModelResolve(classWalk, query);
    LONG id = -9, dataset = -9;
    BString alias, stored;
    EXPECT_EQ(classCache->ResolveStoredName(BString(query.c_str()), &stored), expectedClass ? S_OK : S_FALSE);
    // For an unknown name this fails with E_FAIL where ResolveStoredName only answers S_FALSE.
    ASSERT_EQ(classCache->FindByName(BString(query.c_str()), &id, &alias, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &dataset),
              expectedClass ? S_OK : E_FAIL);
    if (expectedClass) {
      EXPECT_EQ(WideTextOf(stored), expectedClass->name);
      EXPECT_EQ(id, expectedClass->id);
      EXPECT_EQ(dataset, expectedClass->dataset.value_or(-1));
      // Comparing optionals keeps a NULL alias, which must give a null string, apart from one that
      // holds text.
      EXPECT_EQ(alias ? std::optional<std::u16string>(WideTextOf(alias)) : std::nullopt, expectedClass->alias);
    }

    const ModelRow* expectedRelationship = ModelResolve(relationshipWalk, query);
    LONG origin = -9, destination = -9;
    VARIANT_BOOL composite = 5;
    // A NULL key column leaves this variable alone, so it has to start as null on each pass for
    // the comparison below to see the NULL.
    BSTR key = nullptr;
    ASSERT_EQ(relationshipCache->FindByName(BString(query.c_str()), &id, &origin, &destination, nullptr, nullptr,
                                            nullptr, nullptr, &composite, nullptr, nullptr, nullptr, &key, nullptr,
                                            &dataset),
              expectedRelationship ? S_OK : E_FAIL);
    if (expectedRelationship) {
      EXPECT_EQ(id, expectedRelationship->id);
      // A NULL origin or destination reads as 0, whereas a NULL dataset reads as -1.
      EXPECT_EQ(origin, expectedRelationship->origin.value_or(0));
      EXPECT_EQ(destination, expectedRelationship->destination.value_or(0));
      // The composite value is drawn from 0 to 2, so a stored 2 has to read as true just as 1
      // does.
      EXPECT_EQ(composite, expectedRelationship->composite.value_or(0) != 0 ? VARIANT_TRUE : VARIANT_FALSE);
      EXPECT_EQ(key ? std::optional<std::u16string>(Take(key)) : std::nullopt, expectedRelationship->foreignKey);
      EXPECT_EQ(dataset, expectedRelationship->dataset.value_or(-1));
    }
  }

  // By ID: the first entry of the walk with that ID (rows shadowed by a later same name have none).
  for (LONG id = 0; id <= 62; ++id) {
    // The search runs over the walk, not over all rows, so the ID of a row that lost its name to a
    // later one is expected to be missing, like 0, 61 and 62, which no row has.
    const auto keyedClass = std::find_if(classWalk.begin(), classWalk.end(), [&](auto* r) { return r->id == id; });
    BString name, viaFind;
    EXPECT_EQ(classCache->GetNameByID(id, &name), keyedClass != classWalk.end() ? S_OK : S_FALSE) << id;
    EXPECT_EQ(classCache->FindByID(id, &viaFind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              keyedClass != classWalk.end() ? S_OK : E_FAIL);
    if (keyedClass != classWalk.end()) {
      EXPECT_EQ(WideTextOf(name), (*keyedClass)->name);
      EXPECT_EQ(WideTextOf(viaFind), (*keyedClass)->name);
    }
    const auto keyedRelationship =
        std::find_if(relationshipWalk.begin(), relationshipWalk.end(), [&](auto* r) { return r->id == id; });
    EXPECT_EQ(relationshipCache->GetNameByID(id, &name), keyedRelationship != relationshipWalk.end() ? S_OK : S_FALSE);
  }

  // By key: the classes of each dataset in row order; the relationship classes of each class in
  // walk order (a NULL class reads as 0).
  for (LONG key = -1; key <= 6; ++key) {
    std::vector<LONG> expected;
    // All rows count here, including those without a key in the walk. An empty optional equals no
    // number, so a NULL dataset is not expected even under key -1.
    for (const ModelRow& row : classes)
      if (row.dataset == key) expected.push_back(row.id);
    InterfacePtr<IEnumSystemTableRow> rows;
    ASSERT_EQ(classCache->EnumByDataset(key, rows.Reset()), S_OK);
    EXPECT_EQ(Listed(rows.Get(), u"ID"), expected) << key;

    std::vector<std::u16string> expectedNames, names;
    // Unlike the datasets above, this goes over the walk, so rows that lost their name are left
    // out. The single condition lists a relationship once even if both ends are the same class,
    // and key 0 also collects those with a NULL end.
    for (const ModelRow* row : relationshipWalk)
      if (row->origin.value_or(0) == key || row->destination.value_or(0) == key) expectedNames.push_back(row->name);
    InterfacePtr<IEnumRelClassReference> references;
    ASSERT_EQ(relationshipCache->EnumByClass(key, references.Reset()), S_OK);
    InterfacePtr<IRelClassReference> reference;
    while (references->Next(reference.Reset()) == S_OK) {
      BString name;
      reference->GetName(&name);
      names.emplace_back(WideTextOf(name));
    }
    EXPECT_EQ(names, expectedNames) << key;
  }
}

}  // namespace
}  // namespace sqlite_test
