// Query definitions opened as read-only tables and as a class container's one class, on each
// provider: a join's fields, rows, filters and counts; a feature join searched by where clause, ID
// set and search geometry, and a self-join by either alias's shapes; bad definitions refused with
// error information; a query table read after its own workspace or another connection changed its
// tables; the table-query names that open them.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/typed_array.h"
#include "geometry/geometry.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/idsets.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/querytables.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "ole/stream.h"
#include "parcels_and_owners_fixture.h"
#include "wendle/duplicable.h"
#include "wendle/persistence.h"

namespace {

using sqlite_test::As;
using sqlite_test::Box;
using sqlite_test::Column;
using sqlite_test::Create;
using sqlite_test::FieldNames;
using sqlite_test::Filter;
using sqlite_test::Ids;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::NewField;
using sqlite_test::PendingError;
using sqlite_test::Point;
using sqlite_test::RowTexts;
using sqlite_test::Spatial;
using sqlite_test::Take;
using sqlite_test::ValueOf;

class QueryTableContractTest : public contract_test::ParcelsAndOwnersTest {
 protected:
  // The empty point class `name`: OBJECTID, SHAPE and PARCELID.
  InterfacePtr<IGeometryClass> CreatePointClass(const char16_t* name) {
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateFeatureClass(
                  BString(name),
                  MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}, {u"PARCELID"}}).Get(),
                  nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }
  // Places: the point (x, x) for x = 0 to 4, on parcel 10 for even x, else 20.
  InterfacePtr<IGeometryClass> CreatePlaces() {
    InterfacePtr<IGeometryClass> places = CreatePointClass(u"Places");
    for (int x = 0; places && x < 5; ++x)
      Insert(As<IRowTable>(places).Get(), {Variant(), Variant(Point(x, x).Get()), Variant(x % 2 ? 20 : 10)});
    return places;
  }

  HRESULT OpenQuery(IQueryDefinition* query, InterfacePtr<IRowTable>& table, const char16_t* name = u"Q") {
    return As<IWorkspaceQueryTables>(workspace_)->OpenQuery(BString(name), query, table.Reset());
  }
  InterfacePtr<IRowTable> Opened(IQueryDefinition* query) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(OpenQuery(query, table), S_OK) << Utf16ToUtf8(PendingError());
    return table;
  }
  // The query table `single` opened again through its name with OBJECTID as its primary key (the
  // query table factory's road).
  static InterfacePtr<IRowTable> KeyedThroughItsName(const InterfacePtr<IRowTable>& single) {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(single)->FullName(name.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (!name) return {};
    EXPECT_EQ(As<IQueryNameDefinition>(name)->SetPrimaryKey(BString(u"OBJECTID")), S_OK);
    InterfacePtr<IUnknown> opened;
    EXPECT_EQ(name->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return InterfacePtr<IRowTable>::ConstructQuery(opened);
  }

  // The one class of the container OpenQueryDefinition hands out for `query`.
  InterfacePtr<IRowTable> QueryClass(IQueryDefinition* query, const char16_t* name) {
    InterfacePtr<IUnknown> opened;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenQueryDefinition(BString(name), query, opened.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    auto container = InterfacePtr<IClassContainer>::ConstructQuery(opened);
    InterfacePtr<IGeometryClass> first;
    if (container) {
      EXPECT_EQ(container->ClassAt(0, first.Reset()), S_OK);
    }
    return InterfacePtr<IRowTable>::ConstructQuery(first);
  }

  static LONG Count(IRowTable* table, IRowFilter* filter) {
    LONG count = -1;
    EXPECT_EQ(table->RowCount(filter, &count), S_OK) << Utf16ToUtf8(PendingError());
    return count;
  }
  static std::vector<std::u16string> Rows(IRowTable* table, IRowFilter* filter) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Search(filter, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return cursor ? RowTexts(cursor.Get()) : std::vector<std::u16string>{};
  }
  static Variant IdArray(std::initializer_list<LONG> ids) {
    Variant array;
    EXPECT_EQ(TypedArray(VT_I4, std::data(ids), ULONG(ids.size())).ToVariant(&array), S_OK);
    return array;
  }

};

TEST_P(QueryTableContractTest, AJoinOpensAsATableOfItsColumnsRowsAndCounts) {
  auto query = Query(workspace_, u"Parcels, Owners", u"Parcels.NAME, Owners.OWNER, Owners.SHARE, Owners.OBJECTID",
                     u"Parcels.ID = Owners.PARCELID");
  auto table = Opened(query.Get());
  ASSERT_TRUE(table);
  EXPECT_EQ(FieldNames(table.Get()),
            (std::vector<std::u16string>{u"Parcels.NAME", u"Owners.OWNER", u"Owners.SHARE", u"Owners.OBJECTID"}));
  LONG position = -1;
  EXPECT_EQ(table->FindField(BString(u"owners.owner"), &position), S_OK);
  EXPECT_EQ(position, 1);
  // Two tables: no object IDs, the owners' IDs an integer column.
  VARIANT_BOOL hasOid = VARIANT_TRUE;
  EXPECT_EQ(table->HasOID(&hasOid), S_OK);
  EXPECT_EQ(hasOid, VARIANT_FALSE);
  EXPECT_FALSE(InterfacePtr<IGeometryClass>::ConstructQuery(table));
  EXPECT_EQ(Count(table.Get(), nullptr), 3);
  auto south = Filter(u"Parcels.NAME = 'South' ORDER BY Owners.OWNER DESC");
  EXPECT_EQ(Rows(table.Get(), south.Get()), (std::vector<std::u16string>{u"South|Jones|0.25|2", u"South|Brown|0.75|3"}));
  EXPECT_EQ(Count(table.Get(), south.Get()), 2);
  EXPECT_EQ(Column(table.Get(), Filter(u"Owners.SHARE > 0.5 ORDER BY Owners.SHARE").Get(), 0),
            (std::vector<Variant>{Variant(u"South"), Variant(u"North")}));
  // What a dataset of the workspace answers, and the read-only table's refusals.
  EXPECT_EQ(Take([&] { BSTR name = nullptr; As<IDataset>(table)->Name(&name); return name; }()), u"Q");
  LONG type = 0;
  EXPECT_EQ(As<IDataset>(table)->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeTable);
  InterfacePtr<IWorkspace> workspace;
  ASSERT_EQ(As<IDataset>(table)->Workspace(workspace.Reset()), S_OK);
  EXPECT_TRUE(workspace.EqualIdentity(workspace_.Get()));
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(table->Insert(VARIANT_TRUE, cursor.Reset()), E_FAIL);
  EXPECT_EQ(table->Update(nullptr, VARIANT_FALSE, cursor.Reset()), E_FAIL);
  EXPECT_EQ(table->DeleteSearchedRows(nullptr), E_FAIL);
  EXPECT_EQ(As<IDataset>(table)->Delete(), E_NOTIMPL);
  EXPECT_EQ(Count(owners_.Get(), nullptr), 3);

  // One table with its object-ID field has object IDs: rows by ID, outside the query's clause none.
  auto one = Opened(Query(workspace_, u"Owners", u"OWNER, OBJECTID", u"PARCELID = 20").Get());
  ASSERT_TRUE(one);
  EXPECT_EQ(one->HasOID(&hasOid), S_OK);
  EXPECT_EQ(hasOid, VARIANT_TRUE);
  EXPECT_EQ(Take([&] { BSTR name = nullptr; one->OIDFieldName(&name); return name; }()), u"OBJECTID");
  ASSERT_EQ(one->GetRow(3, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ValueOf(As<IRowValues>(row).Get(), 0), Variant(u"Brown"));
  LONG oid = 0;
  EXPECT_EQ(row->OID(&oid), S_OK);
  EXPECT_EQ(oid, 3);
  EXPECT_EQ(one->GetRow(1, row.Reset()), kRowNotFound);
  EXPECT_FALSE(PendingError().empty());
  ASSERT_EQ(one->GetRows(IdArray({1, 2, 3}), VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_EQ(RowTexts(cursor.Get()), (std::vector<std::u16string>{u"Jones|2", u"Brown|3"}));

  // The join as a container's class takes the owners' IDs as its object IDs when told.
  auto joined = QueryClass(query.Get(), u"Joined");
  ASSERT_TRUE(joined);
  auto cache = As<IClassObjectCache>(joined);
  EXPECT_EQ(cache->SetOidFieldName(BString(u"Owners.OWNER")), S_FALSE);
  ASSERT_EQ(cache->SetOidFieldName(BString(u"owners.objectid")), S_OK);
  ASSERT_EQ(joined->GetRow(2, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ValueOf(As<IRowValues>(row).Get(), 1), Variant(u"Jones"));
  EXPECT_EQ(row->OID(&oid), S_OK);
  EXPECT_EQ(oid, 2);
  EXPECT_EQ(Ids(joined.Get(), Filter(u"Parcels.NAME = 'South' ORDER BY Owners.OWNER").Get()),
            (std::vector<LONG>{3, 2}));
}

// A join with a shape among its columns is a feature class; a search keeps to every part of its
// filter: the where clause over either table, the ID set and the search geometry.
TEST_P(QueryTableContractTest, AFeatureJoinKeepsToTheFiltersWhereClauseIdSetAndSearchGeometry) {
  ASSERT_TRUE(CreatePlaces());
  auto places = QueryClass(Query(workspace_, u"Places, Parcels", u"Places.OBJECTID, Places.SHAPE, Parcels.NAME",
                                 u"Places.PARCELID = Parcels.ID")
                               .Get(),
                           u"PlacesOfParcels");
  ASSERT_TRUE(places);
  auto feature = As<IGeometryClass>(places);
  ASSERT_TRUE(feature);
  EXPECT_EQ(Take([&] { BSTR name = nullptr; feature->ShapeFieldName(&name); return name; }()), u"Places.SHAPE");
  LONG type = 0;
  EXPECT_EQ(feature->ShapeType(&type), S_OK);
  EXPECT_EQ(type, kGeometryPoint);
  ASSERT_EQ(As<IClassObjectCache>(places)->SetOidFieldName(BString(u"Places.OBJECTID")), S_OK);

  auto ids = Create<IObjectIdSet>(CLSID_FIDSet);
  for (LONG id : {1, 2, 4, 9}) ids->Add(id);
  auto listed = Filter(u"Parcels.NAME = 'North' ORDER BY Places.OBJECTID");
  ASSERT_EQ(As<IQueryFilterIdSet>(listed)->SetIdSet(ids.Get()), S_OK);
  auto inside = Spatial(Box(0.5, 0.5, 3.5, 3.5).Get(), 1, u"Parcels.NAME = 'South'");
  auto insideListed = Spatial(Box(0.5, 0.5, 3.5, 3.5).Get(), 1);
  auto others = Create<IObjectIdSet>(CLSID_FIDSet);
  for (LONG id : {3, 5}) others->Add(id);
  ASSERT_EQ(As<IQueryFilterIdSet>(insideListed)->SetIdSet(others.Get()), S_OK);
  struct Case {
    const char* what;
    InterfacePtr<IRowFilter> filter;
    std::vector<LONG> ids;
  } cases[] = {
      {"where clause over the other table", Filter(u"Parcels.NAME = 'North' ORDER BY Places.OBJECTID"), {1, 3, 5}},
      {"and an ID set", listed, {1}},
      {"search geometry and where clause", inside, {2, 4}},
      {"search geometry and ID set", insideListed, {3}},
      {"a window nothing lies in", Spatial(Box(10, 10, 11, 11).Get(), 1), {}},
  };
  for (const Case& c : cases) {
    std::vector<LONG> found = Ids(places.Get(), c.filter.Get());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.ids) << c.what;
    EXPECT_EQ(Count(places.Get(), c.filter.Get()), LONG(c.ids.size())) << c.what;
    LONG features = -1;
    EXPECT_EQ(feature->FeatureCount(c.filter.Get(), &features), S_OK) << c.what;
    EXPECT_EQ(features, LONG(c.ids.size())) << c.what;
  }
  // The join's shape field is named as its sub-field names it: a filter naming the bare column is
  // refused with error information rather than searching some other way.
  auto bare = Spatial(Box(0.5, 0.5, 3.5, 3.5).Get(), 1);
  ASSERT_EQ(As<ISpatialRowFilter>(bare)->SetGeometryField(BString(u"SHAPE")), S_OK);
  InterfacePtr<IRowCursor> refused;
  EXPECT_EQ(places->Search(bare.Get(), VARIANT_FALSE, refused.Reset()), kSpatialFilterInvalid);
  EXPECT_FALSE(refused);
  EXPECT_FALSE(PendingError().empty());
  InterfacePtr<IFeatureRow> found;
  ASSERT_EQ(feature->GetFeature(4, found.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ValueOf(As<IRowValues>(found).Get(), 2), Variant(u"South"));
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(found->Shape(shape.Reset()), S_OK);
  EXPECT_TRUE(shape);
}

// A query naming one table twice (a self-join under two aliases) searched by geometry: the filter's
// geometry field says which alias's shapes are tested, and the rows are those whose shape of that
// alias lies in the window, counted alike.
TEST_P(QueryTableContractTest, ASelfJoinTestsTheShapesOfTheAliasTheFilterNames) {
  ASSERT_TRUE(CreatePlaces());
  // Pairs of places on one parcel: 1, 3, 5 on parcel 10, 2 and 4 on 20; the window holds 3, 4, 5.
  struct Case {
    const char16_t* subFields;
    const char16_t* geometryField;
    std::vector<std::u16string> pairs;
  } cases[] = {
      {u"A.OBJECTID, B.OBJECTID, A.SHAPE, B.SHAPE", u"A.SHAPE", {u"3|1", u"3|5", u"4|2", u"5|1", u"5|3"}},
      {u"A.OBJECTID, B.OBJECTID, A.SHAPE, B.SHAPE", u"B.SHAPE", {u"1|3", u"1|5", u"2|4", u"3|5", u"5|3"}},
      {u"A.OBJECTID, B.OBJECTID, B.SHAPE, A.SHAPE", u"A.SHAPE", {u"3|1", u"3|5", u"4|2", u"5|1", u"5|3"}},
  };
  for (const Case& c : cases) {
    auto pairs = Opened(Query(workspace_, u"Places A, Places B", c.subFields,
                              u"A.PARCELID = B.PARCELID AND A.OBJECTID <> B.OBJECTID")
                            .Get());
    ASSERT_TRUE(pairs);
    auto window = Spatial(Box(1.5, 1.5, 4.5, 4.5).Get(), 1);
    ASSERT_EQ(As<ISpatialRowFilter>(window)->SetGeometryField(BString(c.geometryField)), S_OK);
    std::vector<std::u16string> found;
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(pairs->Search(window.Get(), VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    const auto text = [](const Variant& value) {
      Variant number;
      EXPECT_EQ(VariantChangeType(&number, &value, 0, VT_I4), S_OK);
      return Utf8ToUtf16(std::to_string(number.lVal));
    };
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK)
      found.push_back(text(ValueOf(row.Get(), 0)) + u"|" + text(ValueOf(row.Get(), 1)));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.pairs) << Utf16ToUtf8(c.subFields) << " by " << Utf16ToUtf8(c.geometryField);
    EXPECT_EQ(Count(pairs.Get(), window.Get()), LONG(c.pairs.size())) << Utf16ToUtf8(c.geometryField);
  }
}

// A query table searched by geometry answers what its base feature class answers, whatever road
// it comes by (one table, an alias, a join, the query-table factory over a key field), also for the
// spatial index's own answer (relation 0: the envelopes as the index stores them, which on SQLite
// rounds a coordinate a hair past the window's edge onto it); its counts are its searches' rows.
TEST_P(QueryTableContractTest, ASearchByGeometryAnswersWhatItsBaseClassAnswers) {
  auto sites = CreatePointClass(u"Sites");
  ASSERT_TRUE(sites);
  auto base = As<IRowTable>(sites);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) Insert(base.Get(), {Variant(), Variant(Point(x, y).Get()), Variant(x % 2 ? 20 : 10)});
  Insert(base.Get(), {Variant(), Variant(Point(3 + 1e-9, 3 + 1e-9).Get()), Variant(10)});  // ID 37

  auto single = Opened(Query(workspace_, u"Sites", u"OBJECTID, SHAPE, PARCELID", u"").Get());
  auto aliased = Opened(Query(workspace_, u"Sites S", u"S.OBJECTID, S.SHAPE", u"S.PARCELID > 0").Get());
  auto joined = QueryClass(Query(workspace_, u"Parcels, Sites", u"Parcels.NAME, Sites.SHAPE, Sites.OBJECTID",
                                 u"Sites.PARCELID = Parcels.ID")
                               .Get(),
                           u"SitesOfParcels");
  ASSERT_TRUE(single && aliased && joined);
  ASSERT_EQ(As<IClassObjectCache>(joined)->SetOidFieldName(BString(u"Sites.OBJECTID")), S_OK);
  const InterfacePtr<IRowTable> keyed = KeyedThroughItsName(single);
  ASSERT_TRUE(keyed);

  auto triangle = Create<IPointSequence>(CLSID_PolygonGeometry);
  for (const auto& [x, y] : {std::pair{0.5, 0.5}, {4.5, 0.5}, {0.5, 4.5}, {0.5, 0.5}})
    ASSERT_EQ(triangle->AddPoint(As<IPointCoords>(Point(x, y)).Get()), S_OK);
  auto listed = Spatial(Box(0.5, 0.5, 4.5, 4.5).Get(), 1);
  auto ids = Create<IObjectIdSet>(CLSID_FIDSet);
  for (LONG id : {1, 8, 9, 22, 37, 99}) ids->Add(id);
  ASSERT_EQ(As<IQueryFilterIdSet>(listed)->SetIdSet(ids.Get()), S_OK);
  struct Case {
    const char* what;
    InterfacePtr<IRowFilter> filter;
  } cases[] = {
      {"a window", Spatial(Box(0.5, 0.5, 3.5, 2.5).Get(), 1)},
      {"the index's answer at the window's edge", Spatial(Box(1, 1, 3, 3).Get(), 0)},
      {"envelopes meeting at the edge", Spatial(Box(1, 1, 3, 3).Get(), 2)},
      {"a polygon's inside", Spatial(As<IImportedGeometry>(triangle).Get(), 1)},
      {"a window and a where clause", Spatial(Box(0.5, 0.5, 4.5, 4.5).Get(), 1, u"PARCELID = 20")},
      {"a window and an ID set", listed},
      {"a window nothing lies in", Spatial(Box(10, 10, 11, 11).Get(), 1)},
  };
  const std::pair<const char*, IRowTable*> tables[] = {
      {"one table", single.Get()}, {"an alias", aliased.Get()}, {"a join", joined.Get()}, {"by key", keyed.Get()}};
  for (const Case& c : cases) {
    std::vector<LONG> expected = Ids(base.Get(), c.filter.Get());
    std::sort(expected.begin(), expected.end());
    for (const auto& [road, table] : tables) {
      // A where clause names the base class's field; each query names it its own way.
      BString where;
      ASSERT_EQ(c.filter->WhereClause(&where), S_OK);
      if (where.Length() && table != single.Get() && table != keyed.Get()) continue;
      std::vector<LONG> found = Ids(table, c.filter.Get());
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, expected) << c.what << ", " << road;
      EXPECT_EQ(Count(table, c.filter.Get()), LONG(expected.size())) << c.what << ", " << road;
    }
  }
  // A count whose search cannot run answers the failure, not a count of none.
  LONG count = -1;
  EXPECT_EQ(keyed->RowCount(Filter(u"NOSUCH = 1").Get(), &count), kInvalidSql);
  EXPECT_EQ(count, 0);
  PendingError();
}

// A query table gives the shapes it reads the filter's output spatial reference, projected from the
// shape column's stored one, whatever road it comes by (one table, a join, the query-table factory),
// however it is searched (a where clause, a recycling cursor, a search geometry taken in the output
// reference) and through each of its searches (Search, SearchFeatures, StorageSearch).
TEST_P(QueryTableContractTest, ShapesComeOutInTheFiltersOutputReference) {
  InterfacePtr<IGeometryClass> poles;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateFeatureClass(
                BString(u"Poles"),
                MakeFields({{u"OBJECTID", kFieldTypeOID},
                            {u"PARCELID"},
                            {.name = u"SHAPE",
                             .type = kFieldTypeGeometry,
                             .reference = sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100).Get()}})
                    .Get(),
                nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, poles.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  const double east = 1113194.9079327357;  // 10 degrees east on the equator, in the poles' metres
  Insert(As<IRowTable>(poles).Get(), {Variant(), Variant(10), Variant(Point(east, 0).Get())});
  auto degrees = sqlite_test::SpatialReferenceOf(u"EPSG:4326", 1e7);

  auto single = Opened(Query(workspace_, u"Poles", u"OBJECTID, SHAPE", u"").Get());
  auto joined = QueryClass(
      Query(workspace_, u"Parcels, Poles", u"Parcels.NAME, Poles.SHAPE, Poles.OBJECTID", u"Poles.PARCELID = Parcels.ID")
          .Get(),
      u"PolesOfParcels");
  ASSERT_TRUE(single && joined);
  const InterfacePtr<IRowTable> keyed = KeyedThroughItsName(single);
  ASSERT_TRUE(keyed);

  using Search = HRESULT (*)(IRowTable*, IRowFilter*, IRowCursor**);
  const std::pair<const char*, Search> searches[] = {
      {"Search", [](IRowTable* table, IRowFilter* filter, IRowCursor** cursor) {
         return table->Search(filter, VARIANT_FALSE, cursor);
       }},
      {"a recycling Search", [](IRowTable* table, IRowFilter* filter, IRowCursor** cursor) {
         return table->Search(filter, VARIANT_TRUE, cursor);
       }},
      {"SearchFeatures", [](IRowTable* table, IRowFilter* filter, IRowCursor** cursor) {
         InterfacePtr<IFeatureRowCursor> features;
         const HRESULT hr = As<IGeometryClass>(table)->SearchFeatures(filter, VARIANT_FALSE, features.Reset());
         if (SUCCEEDED(hr)) *cursor = As<IRowCursor>(features).Detach();
         return hr;
       }},
      {"StorageSearch", [](IRowTable* table, IRowFilter* filter, IRowCursor** cursor) {
         auto storage = InterfacePtr<IClassRowIO>::ConstructQuery(table);
         return storage ? storage->StorageSearch(filter, VARIANT_FALSE, cursor) : E_NOINTERFACE;
       }},
  };
  const std::pair<const char*, IRowTable*> tables[] = {
      {"one table", single.Get()}, {"a join", joined.Get()}, {"by key", keyed.Get()}};
  for (const auto& [road, table] : tables) {
    // The filter names the shape column as the table names it (a join: qualified).
    BString shapeField;
    ASSERT_EQ(As<IGeometryClass>(table)->ShapeFieldName(&shapeField), S_OK);
    auto withOutput = [&](InterfacePtr<IRowFilter> filter) {
      EXPECT_EQ(filter->SetOutputSpatialReference(shapeField, degrees.Get()), S_OK);
      return filter;
    };
    const struct {
      const char* what;
      InterfacePtr<IRowFilter> filter;
    } filters[] = {
        {"no condition", withOutput(Filter(u""))},
        {"a search geometry in the output reference", withOutput(Spatial(Box(9.5, -0.5, 10.5, 0.5).Get(), 1))},
    };
    for (const auto& f : filters) {
      for (const auto& [how, search] : searches) {
        SCOPED_TRACE(std::string(road) + ", " + f.what + ", " + how);
        InterfacePtr<IRowCursor> cursor;
        const HRESULT searched = search(table, f.filter.Get(), cursor.Reset());
        if (searched == E_NOINTERFACE) continue;  // the factory's table has no storage searches
        ASSERT_EQ(searched, S_OK) << Utf16ToUtf8(PendingError());
        InterfacePtr<IStoredRow> row;
        ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
        ASSERT_NO_FATAL_FAILURE(sqlite_test::ExpectPointIn(row.Get(), degrees.Get(), 10, 0));
        EXPECT_EQ(cursor->NextRow(row.Reset()), S_FALSE);
      }
    }
  }
}

// A recycling search of a query table hands out one row object, refilled for each row its caller
// let go of; a search that does not recycle hands out a new row for each, which keeps its values.
TEST_P(QueryTableContractTest, ARecyclingSearchRefillsItsOneRow) {
  auto table = Opened(Query(workspace_, u"Parcels", u"OBJECTID, NAME", u"ID < 30").Get());
  ASSERT_TRUE(table);
  for (VARIANT_BOOL recycling : {VARIANT_TRUE, VARIANT_FALSE}) {
    SCOPED_TRACE(recycling == VARIANT_TRUE ? "recycling" : "not recycling");
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table->Search(Filter(u"").Get(), recycling, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> first, second;
    ASSERT_EQ(cursor->NextRow(first.Reset()), S_OK);
    IStoredRow* const firstObject = first.Get();
    const Variant firstName = ValueOf(As<IRowValues>(first).Get(), 1);
    if (recycling == VARIANT_TRUE) first.Release();
    ASSERT_EQ(cursor->NextRow(second.Reset()), S_OK);
    EXPECT_EQ(second.Get() == firstObject, recycling == VARIANT_TRUE);
    const Variant secondName = ValueOf(As<IRowValues>(second).Get(), 1);
    EXPECT_NE(secondName, firstName);
    if (first) {
      EXPECT_EQ(ValueOf(As<IRowValues>(first).Get(), 1), firstName);
    }
  }
}

// Refusals with error information, and nothing of the tables touched: text after ";", a table that
// does not exist, a query of no table, a definition of another workspace; reads by ID and ID sets
// of a query without an object-ID column.
TEST_P(QueryTableContractTest, BadDefinitionsAndReadsAreRefusedWithErrorInformation) {
  struct Case {
    const char16_t* tables;
    const char16_t* subFields;
    const char16_t* where;
    HRESULT code;
  } cases[] = {
      {u"Parcels", u"NAME", u"ID = 10; DELETE FROM Parcels", kInvalidSql},
      {u"Parcels", u"NAME; DROP TABLE Parcels", u"", kInvalidSql},
      {u"Parcels", u"NAME", u"ID IN (SELECT ID FROM Parcels); SELECT 1", kInvalidSql},
      {u"Parcels", u"NOSUCH", u"", kInvalidSql},
      {u"Parcels, Missing", u"*", u"", kTableNotFound},
      {u"", u"*", u"", E_FAIL},
  };
  for (const Case& c : cases) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(OpenQuery(Query(workspace_, c.tables, c.subFields, c.where).Get(), table), c.code)
        << Utf16ToUtf8(c.tables) << " " << Utf16ToUtf8(c.subFields) << " " << Utf16ToUtf8(c.where);
    EXPECT_FALSE(table);
    EXPECT_FALSE(PendingError().empty()) << Utf16ToUtf8(c.subFields) << " " << Utf16ToUtf8(c.where);
    InterfacePtr<IUnknown> container;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenQueryDefinition(
                  BString(u"Q"), Query(workspace_, c.tables, c.subFields, c.where).Get(), container.Reset()),
              c.code);
    EXPECT_FALSE(container);
    PendingError();
  }
  EXPECT_EQ(Count(parcels_.Get(), nullptr), 3);

  InterfacePtr<IWorkspace> second = SecondWorkspace();
  ASSERT_TRUE(second);
  InterfacePtr<IQueryDefinition> foreign;
  ASSERT_EQ(As<IWorkspaceTableAccess>(second)->CreateQueryDefinition(foreign.Reset()), S_OK);
  ASSERT_EQ(foreign->SetTables(BString(u"Parcels")), S_OK);
  InterfacePtr<IRowTable> refused;
  EXPECT_EQ(OpenQuery(foreign.Get(), refused), E_INVALIDARG);
  EXPECT_FALSE(PendingError().empty());

  // No object-ID column: reads by ID and a filter's ID set are refused and reported.
  auto names = Opened(Query(workspace_, u"Parcels", u"NAME, ID", u"").Get());
  ASSERT_TRUE(names);
  InterfacePtr<IStoredRow> row;
  EXPECT_EQ(names->GetRow(1, row.Reset()), E_FAIL);
  EXPECT_FALSE(PendingError().empty());
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(names->GetRows(IdArray({1}), VARIANT_FALSE, cursor.Reset()), E_FAIL);
  EXPECT_FALSE(PendingError().empty());
  auto listed = Filter(u"");
  auto ids = Create<IObjectIdSet>(CLSID_FIDSet);
  ids->Add(1);
  ASSERT_EQ(As<IQueryFilterIdSet>(listed)->SetIdSet(ids.Get()), S_OK);
  EXPECT_EQ(names->Search(listed.Get(), VARIANT_FALSE, cursor.Reset()), E_FAIL);
  EXPECT_EQ(PendingError(), u"General function failure [the query has no object IDs to take the filter's ID set]");
  EXPECT_FALSE(cursor);
  // A caller's clause the query cannot read.
  EXPECT_EQ(names->Search(Filter(u"NOSUCH = 1").Get(), VARIANT_FALSE, cursor.Reset()), kInvalidSql);
  EXPECT_FALSE(PendingError().empty());
}

// Each read runs the query anew: rows written since open are read; a column the query names that
// went away fails the read, and a query of "*" whose columns changed refuses to read rather than
// hand out values under the wrong fields.
TEST_P(QueryTableContractTest, AQueryTableReadsItsTablesAsTheyAreNow) {
  auto owners = Opened(Query(workspace_, u"Owners", u"OWNER, SHARE", u"SHARE < 1 ORDER BY OWNER").Get());
  auto all = Opened(Query(workspace_, u"Parcels", u"*", u"ORDER BY OBJECTID").Get());
  ASSERT_TRUE(owners && all);
  Insert(owners_.Get(), {Variant(), Variant(10), Variant(u"Adams"), Variant(0.5)});
  EXPECT_EQ(Rows(owners.Get(), nullptr), (std::vector<std::u16string>{u"Adams|0.5", u"Brown|0.75", u"Jones|0.25"}));
  ASSERT_EQ(owners_->DeleteField(NewField(u"SHARE", kFieldTypeDouble).Get()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IRowCursor> cursor;
  EXPECT_NE(owners->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
  EXPECT_FALSE(cursor);
  EXPECT_FALSE(PendingError().empty());

  EXPECT_EQ(Rows(all.Get(), nullptr), (std::vector<std::u16string>{u"1|10|North", u"2|20|South", u"3|30|<null>"}));
  ASSERT_EQ(parcels_->DeleteField(NewField(u"ID", kFieldTypeInteger).Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(all->Search(nullptr, VARIANT_FALSE, cursor.Reset()), kFieldNotFound);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_FALSE(cursor);
  LONG count = -1;
  EXPECT_EQ(all->RowCount(nullptr, &count), kFieldNotFound);
  EXPECT_FALSE(PendingError().empty());
  // Opened again, the query reads the table's columns as they are now.
  auto again = Opened(Query(workspace_, u"Parcels", u"*", u"ORDER BY OBJECTID").Get());
  ASSERT_TRUE(again);
  EXPECT_EQ(FieldNames(again.Get()), (std::vector<std::u16string>{u"OBJECTID", u"NAME"}));
  EXPECT_EQ(Rows(again.Get(), nullptr), (std::vector<std::u16string>{u"1|North", u"2|South", u"3|<null>"}));
}

// A query table reads its tables as its own workspace changed them, also through ExecuteSQL and
// inside a transaction, whose abort takes the change back.
TEST_P(QueryTableContractTest, AQueryTableSeesWhatItsWorkspaceChangedInItsTables) {
  auto all = Opened(Query(workspace_, u"Parcels", u"*", u"ORDER BY OBJECTID").Get());
  ASSERT_TRUE(all);
  const std::vector<std::u16string> rows{u"1|10|North", u"2|20|South", u"3|30|<null>"};
  EXPECT_EQ(Rows(all.Get(), nullptr), rows);
  const auto refused = [&](const char* step) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(all->Search(nullptr, VARIANT_FALSE, cursor.Reset()), kFieldNotFound) << step;
    EXPECT_FALSE(PendingError().empty()) << step;
  };
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  ASSERT_EQ(transactions->StartTransaction(), S_OK);
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"ALTER TABLE Parcels ADD COLUMN EXTRA INTEGER")), S_OK)
      << Utf16ToUtf8(PendingError());
  refused("a column added in the transaction");
  ASSERT_EQ(transactions->AbortTransaction(), S_OK);
  EXPECT_EQ(Rows(all.Get(), nullptr), rows) << "the abort took the column back";
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"ALTER TABLE Parcels ADD COLUMN EXTRA INTEGER")), S_OK)
      << Utf16ToUtf8(PendingError());
  refused("a column added through ExecuteSQL");
}

// Another connection's changes: its rows are read at every search; a column it added to a table
// leaves a query of named columns as it was, and a column it dropped that the query reads fails
// the search with error information.
TEST_P(QueryTableContractTest, AQueryTableReadsWhatAnotherConnectionChanged) {
  auto named = Opened(Query(workspace_, u"Parcels", u"ID, NAME", u"ORDER BY ID").Get());
  ASSERT_TRUE(named);
  EXPECT_EQ(Rows(named.Get(), nullptr), (std::vector<std::u16string>{u"10|North", u"20|South", u"30|<null>"}));
  InterfacePtr<IWorkspace> second = SecondWorkspace();
  ASSERT_TRUE(second);
  ASSERT_EQ(second->ExecuteSQL(BString(u"ALTER TABLE Parcels ADD COLUMN EXTRA INTEGER")), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(second->ExecuteSQL(BString(u"INSERT INTO Parcels (ID, NAME, EXTRA) VALUES (40, 'East', 1)")), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Rows(named.Get(), nullptr),
            (std::vector<std::u16string>{u"10|North", u"20|South", u"30|<null>", u"40|East"}));
  EXPECT_EQ(FieldNames(named.Get()), (std::vector<std::u16string>{u"ID", u"NAME"}));
  ASSERT_EQ(second->ExecuteSQL(BString(u"ALTER TABLE Parcels DROP COLUMN NAME")), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IRowCursor> cursor;
  EXPECT_TRUE(FAILED(named->Search(nullptr, VARIANT_FALSE, cursor.Reset())));
  EXPECT_FALSE(cursor);
  EXPECT_FALSE(PendingError().empty());
}

// A query table's full name is a table-query name carrying a copy of the definition; it opens the
// workspace's own query class again, and through the query-table factory, with key fields or
// numbered rows, a query table over it.
TEST_P(QueryTableContractTest, ItsTableQueryNameOpensItAgain) {
  auto query = Query(workspace_, u"Parcels, Owners", u"Parcels.NAME, Owners.OWNER, Owners.OBJECTID", u"Parcels.ID = Owners.PARCELID");
  auto table = Opened(query.Get());
  ASSERT_TRUE(table);
  InterfacePtr<INameMoniker> name;
  ASSERT_EQ(As<IDataset>(table)->FullName(name.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IQueryDefinition> carried;
  ASSERT_EQ(As<IQueryNameDefinition>(name)->QueryDefinition(carried.Reset()), S_OK);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(As<IDuplicable>(carried)->ContentEquals(query.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  auto ordered = Filter(u"ORDER BY Parcels.NAME, Owners.OWNER");
  struct Case {
    const char* what;
    const char16_t* keys;
    bool numbered;
    std::vector<LONG> ids;  // in the order of `ordered`; empty: not checked
  } cases[] = {
      {"the workspace's own class", u"", false, {}},
      {"an integer key field", u"Owners.OBJECTID", false, {1, 3, 2}},
      {"rows numbered in a copy", u"", true, {}},
  };
  for (const Case& c : cases) {
    auto definition = As<IQueryNameDefinition>(name);
    ASSERT_EQ(definition->SetPrimaryKey(BString(c.keys)), S_OK);
    ASSERT_EQ(definition->SetGenerateIDs(c.numbered ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    InterfacePtr<IUnknown> opened;
    ASSERT_EQ(name->Open(opened.Reset()), S_OK) << c.what << " " << Utf16ToUtf8(PendingError());
    auto again = InterfacePtr<IRowTable>::ConstructQuery(opened);
    ASSERT_TRUE(again) << c.what;
    LONG owner = -1;
    EXPECT_EQ(again->FindField(BString(u"Owners.OWNER"), &owner), S_OK);
    InterfacePtr<IRowCursor> cursor;
    // A numbered copy's fields are named as its scratch table could take them: read it in its order.
    ASSERT_EQ(again->Search(c.numbered ? nullptr : ordered.Get(), VARIANT_FALSE, cursor.Reset()), S_OK)
        << c.what << " " << Utf16ToUtf8(PendingError());
    std::vector<Variant> owners;
    std::vector<LONG> ids;
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) {
      if (owner >= 0) owners.push_back(ValueOf(As<IRowValues>(row).Get(), owner));
      LONG oid = -1;
      if (row->OID(&oid) == S_OK) ids.push_back(oid);
    }
    if (c.numbered) {
      EXPECT_EQ(ids.size(), 3u) << c.what;
    } else {
      EXPECT_EQ(owners, (std::vector<Variant>{Variant(u"Smith"), Variant(u"Brown"), Variant(u"Jones")})) << c.what;
    }
    if (!c.ids.empty()) {
      EXPECT_EQ(ids, c.ids) << c.what;
    }
    VARIANT_BOOL hasOid = VARIANT_FALSE;
    EXPECT_EQ(again->HasOID(&hasOid), S_OK);
    EXPECT_EQ(hasOid, c.keys[0] || c.numbered ? VARIANT_TRUE : VARIANT_FALSE) << c.what;
  }
  // Saved and loaded into a new name, it opens through the workspace its workspace name opens.
  ASSERT_EQ(As<IQueryNameDefinition>(name)->SetGenerateIDs(VARIANT_FALSE), S_OK);
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  ASSERT_EQ(As<IPersistStream>(name)->Save(stream.Get(), TRUE), S_OK);
  LARGE_INTEGER start{};
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  auto loaded = Create<IPersistStream>(CLSID_TableQueryName);
  ASSERT_EQ(loaded->Load(stream.Get()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(As<INameMoniker>(loaded)->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  auto again = InterfacePtr<IRowTable>::ConstructQuery(opened);
  ASSERT_TRUE(again);
  EXPECT_EQ(Count(again.Get(), nullptr), 3);
}

// A cursor of a query keeps what it reads from alive: the query table, the definition and the
// workspace may be let go before its rows are read, also past the first batch a server sends.
// A query table of a multi-user server's workspace answers IDatasetLifecycle, each operation not
// implemented (a query is never versioned); one of a file's workspace does not answer it.
TEST_P(QueryTableContractTest, AQueryTableOfAServerWorkspaceAnswersTheDatasetLifecycle) {
  auto table = Opened(Query(workspace_, u"Parcels, Owners", u"Parcels.NAME, Owners.OWNER, Owners.OBJECTID",
                            u"Parcels.ID = Owners.PARCELID")
                          .Get());
  ASSERT_TRUE(table);
  InterfacePtr<INameMoniker> name;
  ASSERT_EQ(As<IDataset>(table)->FullName(name.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(As<IQueryNameDefinition>(name)->SetPrimaryKey(BString(u"Owners.OBJECTID")), S_OK);
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(name->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_TRUE(InterfacePtr<IQueryDerivedTable>::ConstructQuery(opened)) << "the library's query table";
  InterfacePtr<IDatasetLifecycle> lifecycle;
  const HRESULT answered = opened->QueryInterface(IID_IDatasetLifecycle, reinterpret_cast<void**>(lifecycle.Reset()));
  if (!traits_.multiUser) {
    EXPECT_EQ(answered, E_NOINTERFACE);
    return;
  }
  ASSERT_EQ(answered, S_OK);
  InterfacePtr<IUnknown> state;
  EXPECT_EQ(lifecycle->StateObject(state.Reset()), E_NOTIMPL);
  EXPECT_FALSE(state);
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(lifecycle->IsRegisteredAsVersioned(&flag), E_NOTIMPL);
  EXPECT_EQ(flag, VARIANT_FALSE);
  flag = VARIANT_TRUE;
  EXPECT_EQ(lifecycle->IsVersioned(&flag), E_NOTIMPL);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(lifecycle->RegisterAsVersioned(VARIANT_TRUE), E_NOTIMPL);
}

TEST_P(QueryTableContractTest, ACursorOutlivesItsQueryAndWorkspace) {
  constexpr LONG kRows = 1100;
  {
    auto numbers = CreateTable(u"Numbers", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"N"}}));
    ASSERT_TRUE(numbers);
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> inserter;
    ASSERT_EQ(numbers->CreateRowBuffer(buffer.Reset()), S_OK);
    ASSERT_EQ(numbers->Insert(VARIANT_TRUE, inserter.Reset()), S_OK);
    for (LONG n = 0; n < kRows; ++n) {
      ASSERT_EQ(buffer->PutValue(1, Variant(n)), S_OK);
      Variant id;
      ASSERT_EQ(inserter->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(inserter->Flush(), S_OK) << Utf16ToUtf8(PendingError());
  }
  for (bool throughTable : {false, true}) {
    InterfacePtr<IRowCursor> cursor;
    {
      InterfacePtr<IWorkspace> second = SecondWorkspace();
      ASSERT_TRUE(second);
      auto query = Query(second, u"Numbers", u"N", u"ORDER BY N");
      if (throughTable) {
        InterfacePtr<IRowTable> table;
        ASSERT_EQ(As<IWorkspaceQueryTables>(second)->OpenQuery(BString(u"Q"), query.Get(), table.Reset()), S_OK);
        ASSERT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      } else {
        ASSERT_EQ(query->Evaluate(cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      }
    }
    LONG read = 0;
    InterfacePtr<IStoredRow> row;
    HRESULT hr = S_OK;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) EXPECT_EQ(ValueOf(As<IRowValues>(row).Get(), 0).lVal, read++);
    EXPECT_EQ(hr, S_FALSE) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(read, kRows) << throughTable;
  }
}

KESTRUM_FOR_EACH_PROVIDER(QueryTableContractTest);

}  // namespace
