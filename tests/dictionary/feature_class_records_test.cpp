// The feature-class records and the feature datasets of member datasets on real files: rows of
// GDB_FeatureClasses written (the shape field's column part, negative references as NULL) and
// refused (no column part, a missing column, a reference the column cannot hold, missing
// interfaces) and deleted; the feature dataset of an object class, a geometric network and a
// topology found through the row caches (no SQL) and through the join, exact or ignoring case, by
// owner and database parts; awkward names that each find exactly their own dataset and change no
// statement.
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
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

InterfacePtr<IRowTable> Identity(IRowTable* table) { return InterfacePtr<IRowTable>(table); }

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

}  // namespace
}  // namespace sqlite_test
