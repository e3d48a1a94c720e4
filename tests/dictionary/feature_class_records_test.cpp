// The feature-class records and the feature datasets of member datasets on real files: rows of
// GDB_FeatureClasses written (the shape field's column part, negative references as NULL) and
// refused (no column part, a missing column, a reference the column cannot hold, missing
// interfaces) and deleted; the feature dataset of an object class, a geometric network and a
// topology found through the row caches (no SQL) and through the join, exact or ignoring case, by
// owner and database parts; awkward names that each find exactly their own dataset and change no
// statement; a class's row read through the cache or SQL alike; the marker test; a class's feature
// type and a network's membership copied into a second file through a copy map.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/awkward_names.h"
#include "dictionary/feature_class_records.h"
#include "dictionary/object_class_records.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/system_table_access.h"
#include "ole/object_creation.h"
#include "wendle/uid.h"
#include "test_support/dataset_mapping.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::Identity;
using dictionary_test::WorkspaceStandIn;

using MemberLookup = HRESULT (*)(IWorkspace*, BSTR, BSTR*);

// A member's look-up and what it answers: its code and the dataset name it hands out.
struct MemberCase {
  MemberLookup lookup;
  const char16_t* name;
  HRESULT hr;
  const char16_t* dataset;
};

class FeatureClassRecordsTest : public SystemTableTest {
 protected:
  void TearDown() override {
    As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
    PendingError();
  }

  // The rows of GDB_FeatureClasses in class order, as the file holds them.
  std::vector<std::string> FeatureClassRows() {
    PlainConnection plain(path_);
    return plain.Rows(
        "SELECT ObjectClassID, FeatureType, GeometryType, ShapeField, GeomNetworkID, GraphID FROM GDB_FeatureClasses "
        "ORDER BY ObjectClassID");
  }

  // Adds a row named `name` to the member or dataset table `table` in `datasetId` (none when
  // negative; not a column of GDB_FeatureDataset); its ID.
  LONG AddNamed(const char16_t* table, const char16_t* name, LONG datasetId = -1) {
    auto opened = OpenTable(table);
    LONG positions[2] = {-1, -1};
    EXPECT_EQ(opened->FindField(BString(u"Name"), &positions[0]), S_OK);
    opened->FindField(BString(u"DatasetID"), &positions[1]);
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(opened->CreateRowBuffer(buffer.Reset()), S_OK);
    EXPECT_EQ(opened->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
    EXPECT_EQ(buffer->PutValue(positions[0], Variant(name)), S_OK);
    if (datasetId >= 0) {
      EXPECT_EQ(buffer->PutValue(positions[1], Variant(int32_t{datasetId})), S_OK);
    }
    Variant id;
    EXPECT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    return id.vt == VT_I4 ? id.lVal : -1;
  }

  // Adds the object class `name` (a qualified name: its parts stored) in `datasetId`.
  void AddClass(const char16_t* name, LONG datasetId) {
    auto uid = Create<IUID>(CLSID_UID);
    ASSERT_EQ(uid->SetGuid(CLSID_UID, 0), S_OK);
    LONG id = -1;
    ASSERT_EQ(InsertObjectClassRecord(workspace_.Get(), BString(name), uid.Get(), nullptr, nullptr, datasetId, &id),
              S_OK);
  }

  // What `lookup` answers for `name`; "<untouched>" when it left the output as it was.
  std::u16string DatasetOf(IWorkspace* workspace, MemberLookup lookup, const char16_t* name, HRESULT expected) {
    BSTR untouched = SysAllocString(u"<untouched>");
    BSTR out = untouched;
    EXPECT_EQ(lookup(workspace, BString(name), &out), expected) << Utf16ToUtf8(name);
    if (out == untouched) return Take(untouched);
    SysFreeString(untouched);
    return Take(out);
  }
};

TEST_F(FeatureClassRecordsTest, InsertWritesTheShapeColumnPartAndNullReferences) {
  const struct {
    LONG classId, featureType, geometryType;
    const char16_t* shapeField;
    LONG network, graph;
  } rows[] = {{3, 1, 4, u"SHAPE", -1, -1},
              {4, 7, 3, u"gis.survey.Roads.Geometry", 0, 5},
              {5, 8, 1, u"Roads.O'Brien", -7, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(InsertFeatureClassRecord(workspace_.Get(), r.classId, r.featureType, r.geometryType,
                                       BString(r.shapeField), r.network, r.graph),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }
  const std::vector<std::string> written = {"3|1|4|SHAPE|NULL|NULL", "4|7|3|Geometry|0|5", "5|8|1|O'Brien|NULL|0"};
  EXPECT_EQ(FeatureClassRows(), written);

  // No column part (none, an empty one, a name the dialect cannot split): nothing written.
  for (const char16_t* shape : {u"", u"Roads.", u"a.b.c.d.e"}) {
    EXPECT_EQ(InsertFeatureClassRecord(workspace_.Get(), 9, 1, 4, BString(shape), -1, -1), kFieldNameInvalid)
        << Utf16ToUtf8(shape);
    EXPECT_EQ(PendingError(), u"");
  }
  // Without the dialect's name rules the name is written as given.
  WorkspaceStandIn noRules(workspace_.Get(), 1, {IID_ISqlNameRules});
  EXPECT_EQ(InsertFeatureClassRecord(&noRules, 6, 1, 4, BString(u"Roads.Shape"), -1, -1), S_OK);
  for (const IID& hidden : {IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(InsertFeatureClassRecord(&lacking, 9, 1, 4, BString(u"Shape"), -1, -1), E_NOINTERFACE);
  }
  auto expected = written;
  expected.push_back("6|1|4|Roads.Shape|NULL|NULL");
  EXPECT_EQ(FeatureClassRows(), expected);

  EXPECT_EQ(DeleteFeatureClassRecord(workspace_.Get(), -1), E_UNEXPECTED);
  EXPECT_EQ(DeleteFeatureClassRecord(workspace_.Get(), 4), S_OK);
  EXPECT_EQ(DeleteFeatureClassRecord(workspace_.Get(), 99), S_OK);  // no row: the statement's answer
  WorkspaceStandIn noNaming(workspace_.Get(), 1, {IID_ISystemTableNaming});
  EXPECT_EQ(DeleteFeatureClassRecord(&noNaming, 3), E_NOINTERFACE);
  EXPECT_EQ(DeleteFeatureClassRecord(&noNaming, -2), E_UNEXPECTED);  // the ID is checked first
  EXPECT_EQ(FeatureClassRows(), (std::vector<std::string>{written[0], written[2], expected[3]}));
}

TEST_F(FeatureClassRecordsTest, RemadeTableRefusesWhatItCannotHold) {
  // The table made again without GraphID, then with a GraphID that takes no NULL.
  const auto remake = [&](bool withGraph) {
    ASSERT_EQ(Execute(u"DROP TABLE GDB_FeatureClasses"), S_OK);
    CreateTable(GDB_FeatureClasses::kTable,
                withGraph ? MakeFields({{u"ObjectClassID"}, {u"FeatureType"}, {u"GeometryType"},
                                        {u"ShapeField", kFieldTypeString, 64}, {u"GeomNetworkID"},
                                        {u"GraphID", kFieldTypeInteger, 0, false}})
                          : MakeFields({{u"ObjectClassID"}, {u"FeatureType"}, {u"GeometryType"},
                                        {u"ShapeField", kFieldTypeString, 64}, {u"GeomNetworkID"}}));
  };
  remake(false);
  EXPECT_EQ(InsertFeatureClassRecord(workspace_.Get(), 3, 1, 4, BString(u"Shape"), -1, -1), kFieldNotFound);
  // The shape field's name is checked when its column is reached, before the later columns.
  EXPECT_EQ(InsertFeatureClassRecord(workspace_.Get(), 3, 1, 4, BString(u""), -1, -1), kFieldNameInvalid);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM GDB_FeatureClasses"), std::vector<std::string>{"0"});

  remake(true);
  EXPECT_EQ(InsertFeatureClassRecord(workspace_.Get(), 3, 1, 4, BString(u"Shape"), 2, -1), E_FAIL);
  EXPECT_EQ(InsertFeatureClassRecord(workspace_.Get(), 4, 1, 4, BString(u"Shape"), -1, 0), S_OK);
  EXPECT_EQ(FeatureClassRows(), std::vector<std::string>{"4|1|4|Shape|NULL|0"});
}

TEST_F(FeatureClassRecordsTest, FeatureDatasetOfMembersThroughSql) {
  const LONG parcels = AddNamed(GDB_FeatureDataset::kTable, u"Parcels");
  const LONG hydro = AddNamed(GDB_FeatureDataset::kTable, u"Hydro");
  AddClass(u"Lots", parcels);
  AddClass(u"Loose", -1);
  AddClass(u"Dangling", 999);
  AddClass(u"survey.Owned", hydro);
  AddClass(u"gis.survey.Deep", parcels);
  AddNamed(GDB_GeomNetworks::kTable, u"Net", hydro);
  AddNamed(GDB_Topologies::kTable, u"Topo", parcels);
  AddNamed(GDB_Topologies::kTable, u"Adrift");

  const auto classes = GetObjectClassFeatureDatasetName;
  const auto networks = GetGeometricNetworkFeatureDatasetName;
  const auto topologies = GetTopologyFeatureDatasetName;
  const MemberCase cases[] = {
      {classes, u"Lots", S_OK, u"Parcels"},
      {classes, u"LOTS", S_FALSE, u"<untouched>"},  // exact
      {classes, u"Loose", S_FALSE, u"<untouched>"},  // in no dataset
      {classes, u"Dangling", S_FALSE, u"<untouched>"},
      {classes, u"Owned", S_OK, u"Hydro"},  // no owner part: the name alone
      {classes, u"survey.Owned", S_OK, u"Hydro"},
      {classes, u"other.Owned", S_FALSE, u"<untouched>"},
      {classes, u"gis.survey.Deep", S_OK, u"Parcels"},
      {classes, u"other.survey.Deep", S_FALSE, u"<untouched>"},
      {classes, u"other..Lots", S_OK, u"Parcels"},  // a database part without owner is ignored
      {classes, u"", S_FALSE, u"<untouched>"},
      {networks, u"Net", S_OK, u"Hydro"},
      {networks, u"net", S_FALSE, u"<untouched>"},
      {networks, u"Lots", S_FALSE, u"<untouched>"},
      {topologies, u"Topo", S_OK, u"Parcels"},
      {topologies, u"tOPO", S_OK, u"Parcels"},  // ignoring case
      {topologies, u"Adrift", S_FALSE, u"<untouched>"},
  };
  WorkspaceStandIn bySql(workspace_.Get(), 1);
  bySql.OpenTablesThrough(Identity);
  for (const auto& c : cases) EXPECT_EQ(DatasetOf(&bySql, c.lookup, c.name, c.hr), c.dataset) << Utf16ToUtf8(c.name);
  EXPECT_EQ(bySql.QueryDefinitionsMade(), int(std::size(cases)));

  // The skip flag answers first; a flag that cannot be read fails.
  for (MemberLookup lookup : {classes, networks, topologies}) {
    WorkspaceStandIn skipping(workspace_.Get(), 1);
    skipping.SetSkipsLookups(S_OK, VARIANT_TRUE);
    EXPECT_EQ(DatasetOf(&skipping, lookup, u"Lots", S_FALSE), u"<untouched>");
    skipping.SetSkipsLookups(E_UNEXPECTED, VARIANT_FALSE);
    EXPECT_EQ(DatasetOf(&skipping, lookup, u"Lots", E_FAIL), u"<untouched>");
    WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
    EXPECT_EQ(DatasetOf(&noAccess, lookup, u"Lots", E_NOINTERFACE), u"<untouched>");
    EXPECT_EQ(lookup(workspace_.Get(), BString(u"Lots"), nullptr), E_POINTER);
  }

  // A query that cannot be evaluated reads as not found and leaves no error information.
  PlainConnection(path_).Rows("DROP TABLE GDB_GeomNetworks");
  Reopen();
  EXPECT_EQ(DatasetOf(workspace_.Get(), networks, u"Net", S_FALSE), u"<untouched>");
  EXPECT_EQ(PendingError(), u"");
}

TEST_F(FeatureClassRecordsTest, FeatureDatasetOfMembersThroughCaches) {
  const LONG parcels = AddNamed(GDB_FeatureDataset::kTable, u"Parcels");
  AddClass(u"Lots", parcels);
  AddClass(u"Loose", -1);
  AddClass(u"Dangling", 999);
  AddNamed(GDB_GeomNetworks::kTable, u"Net", parcels);
  AddNamed(GDB_Topologies::kTable, u"Topo", parcels);
  auto access = As<ISystemTableAccess>(workspace_);
  for (LONG kind : {0, 1, 7}) ASSERT_EQ(access->CreateSystemTableCache(kind), S_OK);
  // Rows added after the load: the caches alone answer.
  AddClass(u"Later", parcels);
  AddNamed(GDB_Topologies::kTable, u"LaterTopo", parcels);

  WorkspaceStandIn byCache(workspace_.Get(), 1);
  byCache.OpenTablesThrough(Identity);
  const MemberCase cases[] = {
      {GetObjectClassFeatureDatasetName, u"Lots", S_OK, u"Parcels"},
      {GetObjectClassFeatureDatasetName, u"Loose", S_FALSE, u"<untouched>"},
      {GetObjectClassFeatureDatasetName, u"Dangling", S_FALSE, u"<untouched>"},
      {GetObjectClassFeatureDatasetName, u"Later", S_FALSE, u"<untouched>"},
      {GetTopologyFeatureDatasetName, u"TOPO", S_OK, u"Parcels"},
      {GetTopologyFeatureDatasetName, u"LaterTopo", S_FALSE, u"<untouched>"},
  };
  for (const auto& c : cases) EXPECT_EQ(DatasetOf(&byCache, c.lookup, c.name, c.hr), c.dataset) << Utf16ToUtf8(c.name);
  EXPECT_EQ(byCache.QueryDefinitionsMade(), 0);
  // Networks have no cache; without the dataset cache the classes go to SQL too.
  EXPECT_EQ(DatasetOf(&byCache, GetGeometricNetworkFeatureDatasetName, u"Net", S_OK), u"Parcels");
  ASSERT_EQ(access->DropSystemTableCache(0), S_OK);
  EXPECT_EQ(DatasetOf(&byCache, GetObjectClassFeatureDatasetName, u"Later", S_OK), u"Parcels");
  EXPECT_EQ(byCache.QueryDefinitionsMade(), 2);
}

TEST_F(FeatureClassRecordsTest, AwkwardNamesFindExactlyTheirOwnDataset) {
  const auto& names = dictionary_test::kAwkwardNames;
  for (const auto& n : names) {
    const LONG dataset = AddNamed(GDB_FeatureDataset::kTable, n.stored);
    AddClass(n.stored, dataset);
    AddNamed(GDB_GeomNetworks::kTable, n.stored, dataset);
    AddNamed(GDB_Topologies::kTable, n.stored, dataset);
  }
  for (bool cached : {false, true}) {
    if (cached) {
      for (LONG kind : {0, 1, 7}) ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(kind), S_OK);
    }
    for (const auto& n : names) {
      SCOPED_TRACE(Utf16ToUtf8(n.stored) + (cached ? " cached" : ""));
      for (MemberLookup lookup :
           {GetObjectClassFeatureDatasetName, GetGeometricNetworkFeatureDatasetName, GetTopologyFeatureDatasetName})
        EXPECT_EQ(DatasetOf(workspace_.Get(), lookup, n.stored, S_OK), n.stored);
      EXPECT_EQ(DatasetOf(workspace_.Get(), GetTopologyFeatureDatasetName, n.otherCase, S_OK), n.stored);
      if (!cached) {
        EXPECT_EQ(DatasetOf(workspace_.Get(), GetObjectClassFeatureDatasetName, n.otherCase, S_FALSE), u"<untouched>");
      }
      EXPECT_EQ(DatasetOf(workspace_.Get(), GetGeometricNetworkFeatureDatasetName, n.otherCase, S_FALSE),
                u"<untouched>");
    }
    EXPECT_EQ(DatasetOf(workspace_.Get(), GetTopologyFeatureDatasetName, u"O'", S_FALSE), u"<untouched>");
  }
  // A shape field of each name is stored as given and its row deleted alone.
  for (LONG i = 0; i < LONG(std::size(names)); ++i) {
    EXPECT_EQ(InsertFeatureClassRecord(workspace_.Get(), i, 1, 4, BString(names[i].stored), -1, -1), S_OK);
  }
  EXPECT_EQ(DeleteFeatureClassRecord(workspace_.Get(), 0), S_OK);
  PlainConnection plain(path_);
  const std::string count = std::to_string(std::size(names));
  EXPECT_EQ(plain.Rows("SELECT COUNT(*) FROM GDB_FeatureClasses"),
            std::vector<std::string>{std::to_string(std::size(names) - 1)});
  EXPECT_EQ(plain.Rows("SELECT COUNT(*) FROM GDB_ObjectClasses"), std::vector<std::string>{count});
  EXPECT_EQ(plain.Rows("SELECT COUNT(*) FROM GDB_FeatureDataset"), std::vector<std::string>{count});
  EXPECT_EQ(plain.Rows("SELECT ShapeField FROM GDB_FeatureClasses WHERE ObjectClassID = 6"),
            std::vector<std::string>{Utf16ToUtf8(names[6].stored)});
}

// What ReadFeatureClassRecord handed out: -99 and "<untouched>" where it wrote nothing, "<null>"
// for a null text.
struct FeatureClassRecord {
  LONG featureType = -99, geometryType = -99;
  std::u16string shapeField = u"<untouched>";
  LONG network = -99, graph = -99;
  bool operator==(const FeatureClassRecord&) const = default;
};

FeatureClassRecord ReadRecord(IWorkspace* workspace, LONG classId, HRESULT expected) {
  FeatureClassRecord record;
  BSTR untouched = SysAllocString(u"<untouched>");
  BSTR shape = untouched;
  EXPECT_EQ(ReadFeatureClassRecord(workspace, classId, &record.featureType, &record.geometryType, &shape,
                                   &record.network, &record.graph),
            expected)
      << classId;
  if (shape != untouched) {
    SysFreeString(untouched);
    record.shapeField = Take(shape);
  } else {
    Take(untouched);
  }
  return record;
}

TEST_F(FeatureClassRecordsTest, RecordReadThroughTheCacheOrSqlAlike) {
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType, GeometryType, ShapeField, "
                    u"GeomNetworkID, GraphID) VALUES (3, 1, 4, 'Shape', NULL, NULL), (4, 7, 3, NULL, 2, 0), "
                    u"(5, 8, 1, 'First', 1, 1), (5, 9, 1, 'Second', 1, 1)"),
            S_OK);
  const struct {
    LONG classId;
    HRESULT expected;
    FeatureClassRecord record;
  } cases[] = {{3, S_OK, {1, 4, u"Shape", -1, -1}}, {4, S_OK, {7, 3, u"<null>", 2, 0}}, {99, S_FALSE, {}}};
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    if (cached) {
      ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(2), S_OK);
    }
    for (const auto& c : cases) EXPECT_EQ(ReadRecord(workspace_.Get(), c.classId, c.expected), c.record);
    // Outputs not wanted are not read; the answer still tells whether the row is there.
    LONG graph = -99;
    EXPECT_EQ(ReadFeatureClassRecord(workspace_.Get(), 4, nullptr, nullptr, nullptr, nullptr, &graph), S_OK);
    EXPECT_EQ(graph, 0);
    EXPECT_EQ(ReadFeatureClassRecord(workspace_.Get(), 3, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(ReadFeatureClassRecord(workspace_.Get(), 99, nullptr, nullptr, nullptr, nullptr, nullptr), S_FALSE);
  }
  // The loaded cache alone answers: it keeps the later of two rows, and knows no row added after it.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType) VALUES (6, 1)"), S_OK);
  EXPECT_EQ(ReadRecord(workspace_.Get(), 6, S_FALSE), FeatureClassRecord{});
  EXPECT_EQ(ReadRecord(workspace_.Get(), 5, S_OK), (FeatureClassRecord{9, 1, u"Second", 1, 1}));
  As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
  EXPECT_EQ(ReadRecord(workspace_.Get(), 6, S_OK), (FeatureClassRecord{1, 0, u"<null>", -1, -1}));
  EXPECT_EQ(ReadRecord(workspace_.Get(), 5, E_FAIL), FeatureClassRecord{});  // a second row by SQL
  for (const IID& hidden : {IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(ReadRecord(&lacking, 3, E_NOINTERFACE), FeatureClassRecord{});
  }
  // A table without GraphID: the search for it fails; the other columns are still read.
  ASSERT_EQ(PlainConnection(path_).Rows("ALTER TABLE GDB_FeatureClasses DROP COLUMN GraphID"), std::vector<std::string>{});
  Reopen();
  EXPECT_EQ(ReadRecord(workspace_.Get(), 3, kInvalidSql), FeatureClassRecord{});
  LONG featureType = -99;
  EXPECT_EQ(ReadFeatureClassRecord(workspace_.Get(), 3, &featureType, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(featureType, 1);
}

// The object of the marker test: its three reads answer the fields below.
class MarkerSourceDouble final : public ITypeAndMarkerSource {
 public:
  bool hasCompanion = true;
  LONG typeCode = 9;
  const char16_t* text = u"FF";
  HRESULT typeAnswer = S_OK;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    const bool answered = iid == IID_IUnknown || iid == IID_ITypeAndMarkerSource;
    *out = answered ? this : nullptr;
    return answered ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT TypeCode(LONG* code) override {
    *code = typeCode;
    return typeAnswer;
  }
  HRESULT CompanionObject(IUnknown** companion) override {
    *companion = hasCompanion ? static_cast<IUnknown*>(this) : nullptr;
    return S_OK;
  }
  HRESULT MarkerText(BSTR* marker) override {
    *marker = text ? SysAllocString(text) : nullptr;
    return S_OK;
  }
};

TEST_F(FeatureClassRecordsTest, MarkerTestReadsTheFirstFiveUnitsIgnoringCase) {
  const struct {
    const char16_t* text;
    bool matches;
  } texts[] = {{u"ff-FF", true}, {u"FF", true},     {u"FFF", true},    {u"FFxFFyy", true}, {u"fFfF", true},
               {u"FFA", false},  {u"FAFF", false},  {u"F", false},     {u"", false},       {nullptr, false},
               {u"FFxyFF", false}, {u"xFFFF", false}};
  for (const auto& t : texts) {
    MarkerSourceDouble object;
    object.text = t.text;
    VARIANT_BOOL matches = 7;
    EXPECT_EQ(MatchesTypeAndMarkerPrefix(&object, &matches), t.matches ? S_OK : S_FALSE)
        << Utf16ToUtf8(t.text ? t.text : u"<null>");
    EXPECT_EQ(matches, t.matches ? VARIANT_TRUE : VARIANT_FALSE);
  }
  // The other two conditions, and a read that fails.
  MarkerSourceDouble otherType, alone, failing;
  otherType.typeCode = 8;
  alone.hasCompanion = false;
  failing.typeAnswer = E_UNEXPECTED;
  for (MarkerSourceDouble* object : {&otherType, &alone, &failing}) {
    VARIANT_BOOL matches = 7;
    EXPECT_EQ(MatchesTypeAndMarkerPrefix(object, &matches), S_FALSE);
    EXPECT_EQ(matches, VARIANT_FALSE);
  }
  VARIANT_BOOL matches = 7;
  EXPECT_EQ(MatchesTypeAndMarkerPrefix(nullptr, &matches), E_POINTER);
  EXPECT_EQ(matches, 7);
  EXPECT_EQ(MatchesTypeAndMarkerPrefix(&otherType, nullptr), E_POINTER);
}

// The copies of a class's feature type and of a network's membership from the fixture's file into
// another: source classes 7, 8 and 9 were copied as 70, 80 and 90; 6 was not copied.
class FeatureClassCopyTest : public TwoFileTest {
 protected:
  void SetUp() override {
    TwoFileTest::SetUp();
    ASSERT_EQ(Execute(u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType, GeomNetworkID) VALUES "
                      u"(7, 10, 3), (6, 11, 3), (8, 12, 3), (9, 13, 4)"),
              S_OK);
    ASSERT_EQ(Destination()->ExecuteSQL(BString(u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType) "
                                                u"VALUES (60, 1), (70, 1), (80, 1), (90, 1)")),
              S_OK);
    mapping_ = test_support::NewDatasetMapping(&map_);
    for (LONG id : {7, 8, 9}) map_->Map(id, id * 10);
  }

  std::vector<std::string> DestinationClasses() {
    return DestinationRows("SELECT ObjectClassID, FeatureType, GeomNetworkID FROM GDB_FeatureClasses ORDER BY 1");
  }

  InterfacePtr<ITransferContext> mapping_;
  test_support::DatasetMapping* map_ = nullptr;
};

const std::vector<std::string> kDestinationClasses = {"60|1|NULL", "70|1|NULL", "80|1|NULL", "90|1|NULL"};

TEST_F(FeatureClassCopyTest, FeatureTypeAndMembershipReachExactlyTheMappedCopies) {
  EXPECT_EQ(CopyFeatureType(workspace_.Get(), Destination(), 9, 70), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(CopyFeatureType(workspace_.Get(), Destination(), 5, 80), S_OK);  // no source row: nothing run
  EXPECT_EQ(CopyGeometricNetworkMembership(mapping_.Get(), workspace_.Get(), Destination(), 3, 8), S_OK);
  EXPECT_EQ(CopyGeometricNetworkMembership(mapping_.Get(), workspace_.Get(), Destination(), 5, 9), S_OK);
  // 6 is not mapped: its row left out, 60 untouched; 9 belongs to another network.
  EXPECT_EQ(DestinationClasses(), (std::vector<std::string>{"60|1|NULL", "70|13|8", "80|1|8", "90|1|NULL"}));
  EXPECT_EQ(map_->LookUps(), 3);
}

TEST_F(FeatureClassCopyTest, RefusalsChangeNothing) {
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FeatureClasses (ObjectClassID, FeatureType, GeomNetworkID) VALUES "
                    u"(11, NULL, NULL), (NULL, 1, 5)"),
            S_OK);
  WorkspaceStandIn closedTarget(Destination(), 1, {IID_ISystemTableNaming});
  WorkspaceStandIn noRulesTarget(Destination(), 1, {IID_ISqlNameRules});
  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  ITransferContext* map = mapping_.Get();
  const CalledAnswer cases[] = {
      // The target's names are asked first, also for a source without rows.
      {"type, target without naming", CopyFeatureType(workspace_.Get(), &closedTarget, 5, 70), E_NOINTERFACE},
      {"type, target without rules", CopyFeatureType(workspace_.Get(), &noRulesTarget, 5, 70), E_NOINTERFACE},
      {"type, source without access", CopyFeatureType(&noAccess, Destination(), 7, 70), E_NOINTERFACE},
      {"membership, target without naming",
       CopyGeometricNetworkMembership(map, workspace_.Get(), &closedTarget, 5, 8), E_NOINTERFACE},
      {"membership, source without access", CopyGeometricNetworkMembership(map, &noAccess, Destination(), 3, 8),
       E_NOINTERFACE},
      {"membership without a map", CopyGeometricNetworkMembership(nullptr, workspace_.Get(), Destination(), 3, 8),
       E_POINTER},
      // A NULL where a number is copied: the conversion's failure, nothing of that row written.
      {"NULL type", CopyFeatureType(workspace_.Get(), Destination(), 11, 70), DISP_E_TYPEMISMATCH},
      {"NULL member", CopyGeometricNetworkMembership(map, workspace_.Get(), Destination(), 5, 8),
       DISP_E_TYPEMISMATCH},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
  EXPECT_EQ(DestinationClasses(), kDestinationClasses);
  EXPECT_EQ(map_->LookUps(), 0);
  PendingError();
}

}  // namespace
}  // namespace sqlite_test
