// The relationship-class records on GDB_RelClasses of a real file: records inserted (absent name
// parts, labels and keys given or not, DatasetID NULL for -1 only), IDs, cardinalities and whole
// records found by name through the row cache and through SQL with the same answers (no query when
// the cache answers), the skip flag, datasets changed, records renamed and deleted, the classes of a
// dataset (own tables only) and of an object class listed after the caller's entries, the end names
// matched exactly with IS NULL terms, missing columns and tables, one table of awkward names that
// each match exactly their own row, and a class purged with its rules and metadata.
#include <ostream>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/awkward_names.h"
#include "dictionary/relationship_class_records.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/system_table_access.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::Identity;
using dictionary_test::WorkspaceStandIn;

// A record to insert: keys in the order origin primary, destination primary, origin foreign,
// destination foreign (null: not given).
struct RelClass {
  const char16_t* name;
  LONG origin, dest;
  const char16_t* forwardLabel;
  const char16_t* backwardLabel;
  LONG cardinality, notification;
  bool composite, attributed;
  const char16_t* keys[4];
  LONG datasetId;
};

// What ReadRelationshipClassRecord handed out ("<null>" for a null or unwritten text, -9 for an
// unwritten number, 7 for an unwritten flag).
struct RelClassRecord {
  HRESULT hr = E_UNEXPECTED;
  LONG id = -9, origin = -9, dest = -9;
  std::u16string forwardLabel = u"<null>", backwardLabel = u"<null>";
  LONG cardinality = -9, notification = -9;
  VARIANT_BOOL composite = 7, attributed = 7;
  std::u16string keys[4] = {u"<null>", u"<null>", u"<null>", u"<null>"};
  LONG datasetId = -9;
  bool operator==(const RelClassRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RelClassRecord& r) {
  out << std::hex << r.hr << std::dec << " id " << r.id << " " << r.origin << "->" << r.dest << " '"
      << Utf16ToUtf8(r.forwardLabel) << "'/'" << Utf16ToUtf8(r.backwardLabel) << "' card " << r.cardinality
      << " notif " << r.notification << " flags " << r.composite << "," << r.attributed << " keys";
  for (const auto& key : r.keys) out << " '" << Utf16ToUtf8(key) << "'";
  return out << " dataset " << r.datasetId;
}

RelClassRecord ReadRecord(IWorkspace* workspace, const char16_t* name) {
  RelClassRecord r;
  BSTR forward = nullptr, backward = nullptr, keys[4] = {};
  r.hr = ReadRelationshipClassRecord(workspace, BString(name), &r.id, &r.origin, &r.dest, &forward, &backward,
                                     &r.cardinality, &r.notification, &r.composite, &r.attributed, &keys[0], &keys[1],
                                     &keys[2], &keys[3], &r.datasetId);
  r.forwardLabel = Take(forward);
  r.backwardLabel = Take(backward);
  for (int i = 0; i < 4; ++i) r.keys[i] = Take(keys[i]);
  return r;
}

// The answers of the three look-ups by name, for comparing the cache with SQL.
struct LookupAnswers {
  HRESULT findHr, cardinalityHr;
  LONG id, datasetId, idOnly, cardinality;
  VARIANT_BOOL attributed;
  RelClassRecord record;
  bool operator==(const LookupAnswers&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LookupAnswers& a) {
  return out << std::hex << a.findHr << "," << a.cardinalityHr << std::dec << " id " << a.id << "/" << a.idOnly
             << " dataset " << a.datasetId << " card " << a.cardinality << "," << a.attributed << " {" << a.record
             << "}";
}

LookupAnswers LookUp(IWorkspace* workspace, const char16_t* name) {
  LookupAnswers a{E_UNEXPECTED, E_UNEXPECTED, -9, -9, -9, -9, 7, {}};
  a.findHr = FindRelationshipClassID(workspace, BString(name), &a.id, &a.datasetId);
  EXPECT_EQ(FindRelationshipClassID(workspace, BString(name), &a.idOnly, nullptr), a.findHr);
  a.cardinalityHr = GetRelationshipClassCardinality(workspace, BString(name), &a.cardinality, &a.attributed);
  a.record = ReadRecord(workspace, name);
  return a;
}

class RelationshipClassRecordsTest : public SystemTableTest {
 protected:
  void TearDown() override {
    As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
    PendingError();  // what the provider reported for the failures answered
  }

  LONG Add(const RelClass& c, IWorkspace* workspace = nullptr) {
    LONG id = -1;
    auto text = [](const char16_t* value) { return value ? BString(value) : BString(); };
    EXPECT_EQ(InsertRelationshipClassRecord(workspace ? workspace : workspace_.Get(), BString(c.name), c.origin,
                                            c.dest, text(c.forwardLabel), text(c.backwardLabel), c.cardinality,
                                            c.notification, c.composite ? VARIANT_TRUE : VARIANT_FALSE,
                                            c.attributed ? VARIANT_TRUE : VARIANT_FALSE, text(c.keys[0]),
                                            text(c.keys[1]), text(c.keys[2]), text(c.keys[3]), c.datasetId, &id),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return id;
  }

  // Adds a GDB_ObjectClasses row named `name` through the provider; answers its ID.
  LONG AddObjectClass(const std::u16string& name) {
    EXPECT_EQ(Execute((u"INSERT INTO GDB_ObjectClasses (Name) VALUES ('" + name + u"')").c_str()), S_OK);
    const auto ids = Rows("GDB_ObjectClasses", "ID", "Name = '" + Utf16ToUtf8(name) + "'");
    return ids.size() == 1 ? std::stol(ids[0]) : -1;
  }

  // The rows of `columns` of `table` in ID order, as the file holds them.
  std::vector<std::string> Rows(const std::string& table, const std::string& columns, const std::string& where = "1") {
    return PlainConnection(path_).Rows("SELECT " + columns + " FROM " + table + " WHERE " + where + " ORDER BY ID");
  }
  std::vector<std::string> RowOf(LONG id, const std::string& columns) {
    return Rows("GDB_RelClasses", columns, "ID = " + std::to_string(id));
  }
};

// Four classes over object classes 1 to 5: one to many in dataset 4, many to many relating class 3
// to itself, attributed and stand-alone, and a plain one to many in dataset 4.
const RelClass kOwners = {u"ParcelOwners", 1, 2, u"owns", u"owned by", 2, 1, false, false,
                          {u"OBJECTID", nullptr, u"ParcelID", nullptr}, 4};
const RelClass kSegments = {u"gis.survey.RoadSegments", 3, 3, u"joins", u"joined by", 3, 4, false, false,
                            {u"OBJECTID", u"OBJECTID", u"FromID", u"ToID"}, 4};
const RelClass kFlows = {u"survey.Flows", 2, 5, u"feeds", u"fed by", 1, 2, true, true, {}, -1};
const RelClass kLinks = {u"Links", 5, 1, nullptr, nullptr, 2, 3, false, false, {}, 4};

TEST_F(RelationshipClassRecordsTest, InsertWritesWhatIsGiven) {
  const LONG owners = Add(kOwners), segments = Add(kSegments), flows = Add(kFlows), links = Add(kLinks);
  RelClass elsewhere = kLinks;
  elsewhere.name = u"Elsewhere";
  elsewhere.datasetId = -2;
  const LONG other = Add(elsewhere);
  const std::string columns =
      "DatabaseName, Owner, Name, OriginClassID, DestClassID, quote(ForwardLabel), quote(BackwardLabel), Cardinality, "
      "Notification, IsComposite, IsAttributed, OriginPrimaryKey, DestPrimaryKey, OriginForeignKey, DestForeignKey, "
      "DatasetID";
  EXPECT_EQ(RowOf(owners, columns),
            std::vector<std::string>{"NULL|NULL|ParcelOwners|1|2|'owns'|'owned by'|2|1|0|0|OBJECTID|NULL|ParcelID|NULL|"
                                     "4"});
  EXPECT_EQ(RowOf(segments, columns),
            std::vector<std::string>{"gis|survey|RoadSegments|3|3|'joins'|'joined by'|3|4|0|0|OBJECTID|OBJECTID|FromID|"
                                     "ToID|4"});
  EXPECT_EQ(RowOf(flows, columns),
            std::vector<std::string>{"NULL|survey|Flows|2|5|'feeds'|'fed by'|1|2|1|1|NULL|NULL|NULL|NULL|NULL"});
  // Null labels are written as the empty text; -1 alone means NULL.
  EXPECT_EQ(RowOf(links, columns), std::vector<std::string>{"NULL|NULL|Links|5|1|''|''|2|3|0|0|NULL|NULL|NULL|NULL|4"});
  EXPECT_EQ(RowOf(other, "DatasetID"), std::vector<std::string>{"-2"});

  LONG id = -9;
  WorkspaceStandIn noRules(workspace_.Get(), 1, {IID_ISqlNameRules});
  EXPECT_EQ(InsertRelationshipClassRecord(&noRules, BString(u"X"), 1, 2, nullptr, nullptr, 1, 1, VARIANT_FALSE,
                                          VARIANT_FALSE, nullptr, nullptr, nullptr, nullptr, -1, &id),
            E_NOINTERFACE);
  EXPECT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(u"X"), 1, 2, nullptr, nullptr, 1, 1, VARIANT_FALSE,
                                          VARIANT_FALSE, nullptr, nullptr, nullptr, nullptr, -1, nullptr),
            E_POINTER);
  EXPECT_EQ(id, -9);
  EXPECT_EQ(Rows("GDB_RelClasses", "count(*)"), std::vector<std::string>{"5"});
}

TEST_F(RelationshipClassRecordsTest, LookupsByNameAgreeThroughCacheAndSql) {
  const LONG owners = Add(kOwners), segments = Add(kSegments), flows = Add(kFlows);
  // Labels and a key stored as NULL by another program: null labels, the key's out-value untouched.
  ASSERT_EQ(Execute(u"UPDATE GDB_RelClasses SET ForwardLabel = NULL, BackwardLabel = NULL, DestForeignKey = NULL "
                    u"WHERE Name = 'RoadSegments'"),
            S_OK);

  const struct {
    const char16_t* name;
    HRESULT findHr;
    LONG id, datasetId, cardinality;
    VARIANT_BOOL attributed;
  } cases[] = {
      {u"parcelowners", S_OK, owners, 4, 2, VARIANT_FALSE},
      {u"GIS.SURVEY.ROADSEGMENTS", S_OK, segments, 4, 3, VARIANT_FALSE},
      {u"roadSegments", S_OK, segments, 4, 3, VARIANT_FALSE},  // no owner: Name alone
      {u"Survey.flows", S_OK, flows, -1, 1, VARIANT_TRUE},
      {u"elsewhere..FLOWS", S_OK, flows, -1, 1, VARIANT_TRUE},  // a database part without owner is ignored
      {u"Oceans", S_FALSE, -9, -9, -9, 7},
  };
  WorkspaceStandIn bySql(workspace_.Get(), 1);
  bySql.OpenTablesThrough(Identity);
  std::vector<LookupAnswers> sqlAnswers;
  for (const auto& c : cases) sqlAnswers.push_back(LookUp(&bySql, c.name));
  EXPECT_EQ(bySql.QueryDefinitionsMade(), 4 * int(std::size(cases)));
  // Through SQL an owner part present must match.
  LONG other = -9;
  EXPECT_EQ(FindRelationshipClassID(&bySql, BString(u"other.Flows"), &other, nullptr), S_FALSE);
  EXPECT_EQ(other, -9);

  ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(4), S_OK);
  WorkspaceStandIn byCache(workspace_.Get(), 1);
  byCache.OpenTablesThrough(Identity);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    LookupAnswers cached = LookUp(&byCache, c.name);
    EXPECT_EQ(cached.findHr, c.findHr);
    EXPECT_EQ(cached.id, c.id);
    EXPECT_EQ(cached.idOnly, c.id);
    EXPECT_EQ(cached.cardinality, c.cardinality);
    EXPECT_EQ(cached.attributed, c.attributed);
    EXPECT_EQ(cached.cardinalityHr, c.findHr == S_OK ? S_OK : E_FAIL);
    EXPECT_EQ(cached.record.hr, c.findHr == S_OK ? S_OK : E_FAIL);
    EXPECT_EQ(cached.datasetId, c.datasetId);
    // The query sets the dataset ID to -1 before it looks; the cache writes it only when found.
    if (c.findHr != S_OK) sqlAnswers[i].datasetId = -9;
    EXPECT_EQ(cached, sqlAnswers[i]);
  }
  EXPECT_EQ(byCache.QueryDefinitionsMade(), 0);

  const RelClassRecord segmentsRecord = ReadRecord(&byCache, u"RoadSegments");
  RelClassRecord expected{S_OK, segments, 3, 3, u"<null>", u"<null>", 3, 4, VARIANT_FALSE, VARIANT_FALSE,
                  {u"OBJECTID", u"OBJECTID", u"FromID", u"<null>"}, 4};
  EXPECT_EQ(segmentsRecord, expected);
  expected = {S_OK, flows, 2, 5, u"feeds", u"fed by", 1, 2, VARIANT_TRUE, VARIANT_TRUE,
              {u"<null>", u"<null>", u"<null>", u"<null>"}, -1};
  EXPECT_EQ(ReadRecord(&byCache, u"survey.Flows"), expected);

  // The cache keys the table part alone: an owner part that differs still finds the class.
  LONG id = -9;
  EXPECT_EQ(FindRelationshipClassID(&byCache, BString(u"other.Flows"), &id, nullptr), S_OK);
  EXPECT_EQ(id, flows);

  // Only FindRelationshipClassID asks the skip flag, and answers E_FAIL for it.
  WorkspaceStandIn skipping(workspace_.Get(), 1);
  skipping.SetSkipsLookups(S_OK, VARIANT_TRUE);
  for (bool cached : {true, false}) {
    if (!cached) {
      ASSERT_EQ(As<ISystemTableAccess>(workspace_)->DropSystemTableCache(4), S_OK);
    }
    id = -9;
    EXPECT_EQ(FindRelationshipClassID(&skipping, BString(u"ParcelOwners"), &id, nullptr), E_FAIL);
    EXPECT_EQ(id, -9);
    EXPECT_EQ(LookUp(&skipping, u"ParcelOwners").cardinalityHr, S_OK);
    EXPECT_EQ(ReadRecord(&skipping, u"ParcelOwners").id, owners);
  }
  skipping.SetSkipsLookups(E_ACCESSDENIED, VARIANT_FALSE);
  EXPECT_EQ(FindRelationshipClassID(&skipping, BString(u"ParcelOwners"), &id, nullptr), E_FAIL);

  // The dataset ID by the exact match of GetDatasetIDByName.
  LONG datasetId = -9;
  EXPECT_EQ(GetRelationshipClassDatasetID(workspace_.Get(), BString(u"ParcelOwners"), &datasetId), S_OK);
  EXPECT_EQ(datasetId, 4);
  EXPECT_EQ(GetRelationshipClassDatasetID(workspace_.Get(), BString(u"survey.Flows"), &datasetId), S_OK);
  EXPECT_EQ(datasetId, -1);
  EXPECT_EQ(GetRelationshipClassDatasetID(workspace_.Get(), BString(u"PARCELOWNERS"), &datasetId), S_FALSE);

  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  EXPECT_EQ(LookUp(&noAccess, u"ParcelOwners"),
            (LookupAnswers{E_NOINTERFACE, E_NOINTERFACE, -9, -9, -9, -9, 7, RelClassRecord{E_NOINTERFACE}}));
}

TEST_F(RelationshipClassRecordsTest, MissingColumnsAndTables) {
  // The table made again without DestForeignKey.
  ASSERT_EQ(Execute(u"DROP TABLE GDB_RelClasses"), S_OK);
  const auto text = [](const char16_t* name) { return FieldSpec{name, kFieldTypeString, 64}; };
  CreateTable(GDB_RelClasses::kTable,
              MakeFields({{u"ID", kFieldTypeOID}, text(u"DatabaseName"), text(u"Owner"), text(u"Name"),
                          {u"OriginClassID"}, {u"DestClassID"}, text(u"ForwardLabel"), text(u"BackwardLabel"),
                          {u"Cardinality"}, {u"Notification"}, {u"IsComposite"}, {u"IsAttributed"},
                          text(u"OriginPrimaryKey"), text(u"DestPrimaryKey"), text(u"OriginForeignKey"),
                          {u"DatasetID"}}));
  const LONG owners = Add(kOwners);
  // The insert looks a key's column up only when the key is given.
  RelClass noKey = kFlows;
  noKey.name = u"NoKey";
  Add(noKey);
  LONG id = -9;
  EXPECT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(u"WithKey"), 1, 2, nullptr, nullptr, 1, 1,
                                          VARIANT_FALSE, VARIANT_FALSE, nullptr, nullptr, nullptr, BString(u"ToID"),
                                          -1, &id),
            kFieldNotFound);
  EXPECT_EQ(Rows("GDB_RelClasses", "Name"), (std::vector<std::string>{"ParcelOwners", "NoKey"}));
  // The record read by SQL stops at the missing column; the values before it stay stored.
  RelClassRecord record = ReadRecord(workspace_.Get(), u"ParcelOwners");
  EXPECT_EQ(record.hr, E_FAIL);
  EXPECT_EQ(record.id, owners);
  EXPECT_EQ(record.keys[2], u"ParcelID");
  EXPECT_EQ(record.datasetId, -9);

  // Without the table every query fails to evaluate: not found for FindRelationshipClassID (no error
  // information left), E_FAIL for the readers.
  ASSERT_EQ(Execute(u"DROP TABLE GDB_RelClasses"), S_OK);
  const LookupAnswers answers = LookUp(workspace_.Get(), u"ParcelOwners");
  EXPECT_EQ(answers.findHr, S_FALSE);
  EXPECT_EQ(answers.cardinalityHr, E_FAIL);
  EXPECT_EQ(answers.record.hr, E_FAIL);
  id = -9;
  EXPECT_EQ(FindRelationshipClassID(workspace_.Get(), BString(u"ParcelOwners"), &id, nullptr), S_FALSE);
  EXPECT_EQ(PendingError(), u"");
}

TEST_F(RelationshipClassRecordsTest, DatasetRenameAndDelete) {
  const LONG owners = Add(kOwners), links = Add(kLinks);
  const struct {
    LONG datasetId;
    const char* stored;
  } datasets[] = {{-1, "NULL"}, {-2, "-2"}, {8, "8"}};
  for (const auto& d : datasets) {
    EXPECT_EQ(SetRelationshipClassDatasetID(workspace_.Get(), owners, d.datasetId), S_OK);
    EXPECT_EQ(RowOf(owners, "DatasetID"), std::vector<std::string>{d.stored});
  }
  EXPECT_EQ(SetRelationshipClassDatasetID(workspace_.Get(), -5, 3), S_OK);  // no check: runs, changes nothing
  EXPECT_EQ(RenameRelationshipClassRecord(workspace_.Get(), BString(u"Holders"), owners), S_OK);
  EXPECT_EQ(RenameRelationshipClassRecord(workspace_.Get(), BString(u"Holders"), -5), E_UNEXPECTED);
  EXPECT_EQ(DeleteRelationshipClassRecord(workspace_.Get(), -5), E_UNEXPECTED);
  EXPECT_EQ(Rows("GDB_RelClasses", "Name, DatasetID"), (std::vector<std::string>{"Holders|8", "Links|4"}));
  EXPECT_EQ(DeleteRelationshipClassRecord(workspace_.Get(), owners), S_OK);
  EXPECT_EQ(Rows("GDB_RelClasses", "ID"), std::vector<std::string>{std::to_string(links)});

  // The statements need the two naming interfaces alone.
  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  EXPECT_EQ(SetRelationshipClassDatasetID(&noAccess, links, -1), S_OK);
  EXPECT_EQ(RowOf(links, "DatasetID"), std::vector<std::string>{"NULL"});
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming}) {
    WorkspaceStandIn without(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(SetRelationshipClassDatasetID(&without, links, 2), E_NOINTERFACE);
    EXPECT_EQ(RenameRelationshipClassRecord(&without, BString(u"x"), links), E_NOINTERFACE);
    EXPECT_EQ(DeleteRelationshipClassRecord(&without, links), E_NOINTERFACE);
  }
  EXPECT_EQ(Rows("GDB_RelClasses", "Name, DatasetID"), (std::vector<std::string>{"Links|NULL"}));
}

TEST_F(RelationshipClassRecordsTest, ListsAppendAfterTheCallersEntries) {
  const LONG owners = Add(kOwners), segments = Add(kSegments), flows = Add(kFlows);
  Add(kLinks);
  RelClass attributed = kLinks;
  attributed.name = u"survey.Inspections";
  attributed.attributed = true;
  const LONG inspections = Add(attributed);

  using Names = std::vector<std::u16string>;
  auto list = [](const StringArray& names) {
    Names result;
    for (const String& name : names) result.emplace_back(name.View());
    return result;
  };
  auto idsOf = [](const BaseArray<LONG>& ids) { return std::vector<LONG>(ids.data, ids.data + ids.count); };
  StringArray names;
  names.Add(u"before");
  BaseArray<LONG> ids;
  ids.Add(-7);
  EXPECT_EQ(ListRelationshipClassesOfDataset(workspace_.Get(), 4, &names, &ids, true), S_OK);
  EXPECT_EQ(list(names), (Names{u"before", u"RoadSegments", u"Inspections"}));
  EXPECT_EQ(idsOf(ids), (std::vector<LONG>{-7, segments, inspections}));
  EXPECT_EQ(ListRelationshipClassesOfDataset(workspace_.Get(), 4, &names, nullptr, false), S_OK);
  EXPECT_EQ(list(names), (Names{u"before", u"RoadSegments", u"Inspections", u"ParcelOwners", u"RoadSegments",
                                u"Links", u"Inspections"}));
  EXPECT_EQ(ListRelationshipClassesOfDataset(workspace_.Get(), 9, &names, &ids, false), S_OK);  // none
  EXPECT_EQ(names.Count(), 7);

  // Of a class: its origin or destination; a class related to itself once.
  StringArray ofClass;
  BaseArray<LONG> classIds;
  EXPECT_EQ(ListRelationshipClassesOfClassByQuery(workspace_.Get(), 3, &ofClass, &classIds), S_OK);
  EXPECT_EQ(ListRelationshipClassesOfClassByQuery(workspace_.Get(), 2, &ofClass, &classIds), S_OK);
  EXPECT_EQ(ListRelationshipClassesOfClassByQuery(workspace_.Get(), 1, &ofClass, nullptr), S_OK);
  EXPECT_EQ(list(ofClass),
            (Names{u"RoadSegments", u"ParcelOwners", u"Flows", u"ParcelOwners", u"Links", u"Inspections"}));
  EXPECT_EQ(idsOf(classIds), (std::vector<LONG>{segments, owners, flows}));
  EXPECT_EQ(ListRelationshipClassesOfClassByQuery(workspace_.Get(), 3, nullptr, &classIds), E_POINTER);
  WorkspaceStandIn noNaming(workspace_.Get(), 1, {IID_ISystemTableNaming});
  EXPECT_EQ(ListRelationshipClassesOfDataset(&noNaming, 4, &ofClass, &classIds, false), E_NOINTERFACE);
  EXPECT_EQ(idsOf(classIds), (std::vector<LONG>{segments, owners, flows}));
}

TEST_F(RelationshipClassRecordsTest, EndNamesMatchExactlyWithIsNullTerms) {
  const LONG parcels = AddObjectClass(u"Parcels"), owners = AddObjectClass(u"Owners");
  const LONG roads = AddObjectClass(u"Roads");
  RelClass c = kOwners;
  c.origin = parcels;
  c.dest = owners;
  Add(c);
  c.name = u"survey.Holdings";
  Add(c);
  c.name = u"gis.survey.Joins";
  c.origin = c.dest = roads;
  Add(c);

  const char16_t* const kUntouched = u"<untouched>";
  const struct {
    const char16_t* name;
    const char16_t* origin;
    const char16_t* destination;
  } cases[] = {
      {u"ParcelOwners", u"Parcels", u"Owners"},
      {u"parcelowners", kUntouched, kUntouched},     // exact: case counts
      {u"survey.Holdings", u"Parcels", u"Owners"},
      {u"Holdings", kUntouched, kUntouched},         // Owner IS NULL does not match a stored owner
      {u"other.Holdings", kUntouched, kUntouched},
      {u"gis.survey.Joins", u"Roads", kUntouched},   // a class related to itself: the origin only
      {u"survey.Joins", kUntouched, kUntouched},     // DatabaseName IS NULL
      {u"Oceans", kUntouched, kUntouched},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(Utf16ToUtf8(e.name));
    String origin(kUntouched), destination(kUntouched);
    EXPECT_EQ(GetRelationshipClassEndNames(workspace_.Get(), BString(e.name), &destination, &origin), S_OK);
    EXPECT_EQ(origin, String(e.origin));
    EXPECT_EQ(destination, String(e.destination));
  }
  String origin, destination;
  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  EXPECT_EQ(GetRelationshipClassEndNames(&noAccess, BString(u"ParcelOwners"), &destination, &origin), E_NOINTERFACE);
  EXPECT_EQ(GetRelationshipClassEndNames(workspace_.Get(), BString(u"ParcelOwners"), nullptr, &origin), E_POINTER);
}

TEST_F(RelationshipClassRecordsTest, AwkwardNamesMatchExactlyTheirOwnRow) {
  const auto& names = dictionary_test::kAwkwardNames;
  const LONG parcels = AddObjectClass(u"Parcels"), owners = AddObjectClass(u"Owners");
  std::vector<LONG> ids;
  std::vector<std::string> stored;
  for (const auto& n : names) {
    RelClass c = kFlows;
    c.name = n.stored;
    c.origin = parcels;
    c.dest = owners;
    c.forwardLabel = n.stored;
    ids.push_back(Add(c));
    stored.push_back(Utf16ToUtf8(n.stored));
  }
  for (bool cached : {false, true}) {
    if (cached) {
      ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(4), S_OK);
    }
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(Utf16ToUtf8(names[i].stored) + (cached ? " cached" : ""));
      const LookupAnswers answers = LookUp(workspace_.Get(), names[i].otherCase);
      EXPECT_EQ(answers.findHr, S_OK);
      EXPECT_EQ(answers.id, ids[i]);
      EXPECT_EQ(answers.record.id, ids[i]);
      EXPECT_EQ(answers.record.forwardLabel, names[i].stored);
    }
    EXPECT_EQ(LookUp(workspace_.Get(), u"O'").findHr, S_FALSE);
    EXPECT_EQ(LookUp(workspace_.Get(), u"' OR ''='").findHr, S_FALSE);
  }
  ASSERT_EQ(As<ISystemTableAccess>(workspace_)->DropSystemTableCache(4), S_OK);
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(Utf16ToUtf8(names[i].stored));
    // The end names match the stored spelling alone.
    String origin, destination;
    EXPECT_EQ(GetRelationshipClassEndNames(workspace_.Get(), BString(names[i].stored), &destination, &origin), S_OK);
    EXPECT_EQ(origin, String(u"Parcels"));
    EXPECT_EQ(destination, String(u"Owners"));
    origin = destination = String(u"<untouched>");
    EXPECT_EQ(GetRelationshipClassEndNames(workspace_.Get(), BString(names[i].otherCase), &destination, &origin), S_OK);
    EXPECT_EQ(origin, String(u"<untouched>"));
    // Renamed to the other spelling and back: only its own row changes.
    ASSERT_EQ(RenameRelationshipClassRecord(workspace_.Get(), BString(names[i].otherCase), ids[i]), S_OK);
    std::vector<std::string> renamed = stored;
    renamed[i] = Utf16ToUtf8(names[i].otherCase);
    EXPECT_EQ(Rows("GDB_RelClasses", "Name"), renamed);
    ASSERT_EQ(RenameRelationshipClassRecord(workspace_.Get(), BString(names[i].stored), ids[i]), S_OK);
  }
  EXPECT_EQ(Rows("GDB_RelClasses", "Name"), stored);
  EXPECT_EQ(Rows("GDB_ObjectClasses", "Name"), (std::vector<std::string>{"Parcels", "Owners"}));
}

TEST_F(RelationshipClassRecordsTest, PurgeRemovesRecordRulesAndMetadataAndTellsWhetherATableIsOwn) {
  // Attributed, many to many, and a plain one to many class; each with a rule and a metadata row.
  const RelClass classes[] = {{u"Attributed", 1, 2, u"f", u"b", 2, 1, false, true, {}, -1},
                              {u"ManyToMany", 1, 2, u"f", u"b", kCardinalityManyToMany, 1, false, false, {}, -1},
                              {u"OneToMany", 1, 2, u"f", u"b", 2, 1, false, false, {}, -1}};
  LONG ids[3];
  for (int i = 0; i < 3; ++i) {
    ids[i] = Add(classes[i]);
    const std::u16string id = std::u16string(1, char16_t(u'0' + ids[i]));
    ASSERT_EQ(Execute((u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID) VALUES (" + id + u"0, 5, " + id + u")").c_str()),
              S_OK);
    ASSERT_EQ(Execute((u"INSERT INTO GDB_RelRules (RuleID) VALUES (" + id + u"0)").c_str()), S_OK);
    ASSERT_EQ(Execute((u"INSERT INTO GDB_UserMetadata (Name, DatasetType) VALUES ('" + std::u16string(classes[i].name) +
                       u"', 11)").c_str()),
              S_OK);
  }
  const bool ownTable[] = {true, true, false};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(Utf16ToUtf8(classes[i].name));
    bool hasOwnTable = !ownTable[i];
    EXPECT_EQ(PurgeRelationshipClass(workspace_.Get(), BString(classes[i].name), &hasOwnTable), S_OK);
    EXPECT_EQ(hasOwnTable, ownTable[i]);
    EXPECT_EQ(RowOf(ids[i], "ID"), std::vector<std::string>{});
  }
  EXPECT_EQ(Rows("GDB_ValidRules", "ID"), std::vector<std::string>{});
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT count(*) FROM GDB_RelRules"), std::vector<std::string>{"0"});
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT count(*) FROM GDB_UserMetadata"), std::vector<std::string>{"0"});

  // A name no class has: E_FAIL, nothing deleted, the flag false.
  bool hasOwnTable = true;
  EXPECT_EQ(PurgeRelationshipClass(workspace_.Get(), BString(u"Attributed"), &hasOwnTable), E_FAIL);
  EXPECT_FALSE(hasOwnTable);
  EXPECT_EQ(PurgeRelationshipClass(workspace_.Get(), BString(u"Attributed"), nullptr), E_POINTER);

  // A failing rule deletion is answered with the record already gone.
  const LONG id = Add(classes[0]);
  ASSERT_EQ(Execute(u"DROP TABLE GDB_RelRules"), S_OK);
  ASSERT_EQ(Execute((u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID) VALUES (99, 5, " +
                     std::u16string(1, char16_t(u'0' + id)) + u")").c_str()),
            S_OK);
  EXPECT_TRUE(FAILED(PurgeRelationshipClass(workspace_.Get(), BString(u"Attributed"), &hasOwnTable)));
  EXPECT_TRUE(hasOwnTable);
  EXPECT_EQ(RowOf(id, "ID"), std::vector<std::string>{});
}

}  // namespace
}  // namespace sqlite_test
