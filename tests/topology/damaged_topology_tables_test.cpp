// A topology's stored rows damaged behind the library's back with plain SQL: its rows in the system
// tables (the topology, its member classes, its rules, the members' link to it) and its own tables
// (dirty areas and error tables) get values of the wrong type, out-of-range and dangling
// IDs, truncated blobs and NULLs, lose rows or a whole table. Each damage, one test case, goes into a
// fresh copy of one stored topology, which is then opened anew, listed, read, validated and
// validated again over a marked area. Every step may answer an error, with error information; none
// may crash, leak or run without end. Where a damage has a cause of its own, the validation over the
// marked area says so: it fails naming it, or it succeeds (an error naming a rule that is gone is
// left as it is, as the reads hand it out as it is).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "interfaces/enumerators.h"
#include "test_support/silent_failures.h"
#include "topology_rules_fixture.h"

namespace damaged_topology_tables_test {

using namespace topology_test;

// One damage: SQL statements run on the saved file, where "T_@" stands for the topology's tables'
// prefix, what the validation over the marked area answers when the case checks it (unset, not
// checked; empty, S_OK; else a failure whose message holds this text) and, when set, the text of the
// failure the topology's own open answers (the dataset still opening and counting it).
struct Damage {
  std::vector<std::string> statements;
  std::optional<std::u16string> validationSays;
  std::optional<std::u16string> openSays;
};

// The damage's statements, for the test's name in a failure.
void PrintTo(const Damage& damage, std::ostream* out) {
  for (const std::string& sql : damage.statements) *out << sql << "; ";
}

// The stored topology every case starts from, made by the first case and kept for the others.
struct SavedTopology {
  std::string file;
  LONG parcelsId = 0, roadsId = 0, topologyId = 0;
};

class DamagedTopologyTablesTest : public TopologyRulesTest, public ::testing::WithParamInterface<Damage> {
 protected:
  static SavedTopology& Saved() {
    static SavedTopology saved;
    return saved;
  }
  static void TearDownTestSuite() {
    if (!Saved().file.empty()) std::filesystem::remove(Saved().file);
    Saved() = SavedTopology();
  }

  void SetUp() override {
    manager_.Withdraw();  // the real dirty-area manager
    if (!Saved().file.empty()) {  // a fresh copy of the saved file
      SqliteTest::SetUp();
      if (HasFatalFailure()) return;
      workspace_ = nullptr;
      std::filesystem::copy_file(Saved().file, Utf16ToUtf8(path_), std::filesystem::copy_options::overwrite_existing);
      parcelsId_ = Saved().parcelsId, roadsId_ = Saved().roadsId, topologyId_ = Saved().topologyId;
      topologyName_ = u"Land_Topology";
      return;
    }
    TopologyRulesTest::SetUp();
    if (HasFatalFailure()) return;
    MakeSavedTopology();
  }

  // Two overlapping parcels and a road crossing itself, validated (a polygon and a point error), an
  // area left dirty; the members joined through the topology, as the dataset's own topology opens
  // them. The file is kept as Saved().
  void MakeSavedTopology() {
    MakeTopology({parcelsId_, roadsId_});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Rules()->AddRule(MakeRule(3, parcelsId_).Get()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(Rules()->AddRule(MakeRule(40, roadsId_).Get()), S_OK) << Utf16ToUtf8(PendingError());
    StoreFeature(Member(parcelsId_).Get(), Rectangle(10, 10, 30, 30).Get());
    StoreFeature(Member(parcelsId_).Get(), Rectangle(20, 20, 40, 40).Get());
    StoreFeature(Member(roadsId_).Get(), Line({{0, 0}, {10, 10}, {10, 0}, {0, 10}}).Get());
    ASSERT_EQ(TheTopology().MarkAreaDirty(Rectangle(-10, -10, 50, 50).Get()), S_OK);
    InterfacePtr<IImportedShape> validated;
    ASSERT_EQ(TheTopology().ValidateArea(As<IImportedShape>(sqlite_test::Box(-10, -10, 50, 50)).Get(),
                                         validated.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(TheTopology().MarkAreaDirty(Rectangle(60, 60, 70, 70).Get()), S_OK);
    const std::u16string join = u"UPDATE GDB_FeatureClasses SET GraphID = " + Wide(std::to_string(topologyId_)) +
                                u" WHERE ObjectClassID IN (" + Wide(std::to_string(parcelsId_)) + u", " +
                                Wide(std::to_string(roadsId_)) + u")";
    ASSERT_EQ(Execute(join.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    topology_object_.reset();
    topology_ = nullptr;
    dataset_ = nullptr;
    workspace_ = nullptr;
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("kestrum-damaged-topology-" + std::to_string(::getpid()) + ".geodatabase"))
                                 .string();
    std::filesystem::copy_file(Utf16ToUtf8(path_), file, std::filesystem::copy_options::overwrite_existing);
    Saved() = {file, parcelsId_, roadsId_, topologyId_};
  }

  // Every failure came with error information; the workspace's own open is left out, as the
  // extensions it loads come from the user's registry, which other programs change.
  void TearDown() override {
    silent_.Check("open workspace");
    opened_ = nullptr;
    TopologyRulesTest::TearDown();
  }

  // A polyline through `points`.
  static InterfacePtr<IImportedGeometry> Line(const std::vector<std::pair<double, double>>& points) {
    auto line = Create<IImportedGeometry>(CLSID_LineGeometry);
    for (const auto& [x, y] : points)
      EXPECT_EQ(As<IPointSequence>(line)->AddPoint(As<IPointCoords>(sqlite_test::Point(x, y)).Get()), S_OK);
    return line;
  }

  // Runs `statements` on the file, "T_@" naming the topology's tables; one that does not run is skipped.
  void Apply(const std::vector<std::string>& statements) {
    sqlite_test::PlainConnection plain(path_);
    for (std::string sql : statements) {
      for (size_t at; (at = sql.find("T_@")) != std::string::npos;) sql.replace(at, 3, "T_" + std::to_string(topologyId_));
      plain.Rows(sql);
    }
  }

  HRESULT Note(const char* name, HRESULT hr) { return silent_.Note(name, hr); }

  // Opens the damaged file in a fresh workspace and walks the topology every way a caller reaches it.
  void Exercise() {
    InterfacePtr<IWorkspace> workspace;
    if (Note("open workspace", factory_->OpenFromFile(BString(path_.c_str()), 0, workspace.Reset())) != S_OK) return;
    workspace_ = workspace;
    InterfacePtr<IFeatureDataset> dataset;
    if (Note("open dataset", As<IWorkspaceTableAccess>(workspace_)->OpenFeatureDataset(BString(kDatasetName),
                                                                                       dataset.Reset())) != S_OK)
      return;
    dataset_ = dataset;
    auto topologies = As<IDatasetTopologies>(dataset_);
    LONG count = 0;
    Note("count topologies", topologies->CountTopologies(&count));
    if (Note("open topology", topologies->GetTopologyByName(BString(topologyName_.c_str()), opened_.Reset())) != S_OK ||
        !opened_)
      return;
    List();
    Read();
    InterfacePtr<IImportedShape> validated;
    Note("validate", opened_->ValidateArea(As<IImportedShape>(sqlite_test::Box(-100, -100, 100, 100)).Get(),
                                            validated.Reset()));
    auto dirty = InterfacePtr<ITopologyDirtyAreas>::ConstructQuery(opened_.Get());
    if (dirty) Note("mark dirty", dirty->MarkAreaDirty(Rectangle(0, 0, 45, 45).Get()));
    Note("validate again", opened_->ValidateArea(As<IImportedShape>(sqlite_test::Box(-100, -100, 100, 100)).Get(),
                                                  validated.Reset()));
    Read();
  }

  // The member classes and the rules.
  void List() {
    auto container = InterfacePtr<IClassContainer>::ConstructQuery(opened_.Get());
    LONG count = 0;
    if (container && Note("count classes", container->ClassCount(&count)) == S_OK)
      for (LONG i = 0; i < count && i < 100; ++i) {
        InterfacePtr<IGeometryClass> member;
        Note("class at", container->ClassAt(i, member.Reset()));
      }
    auto rules = InterfacePtr<ITopologyRuleCollection>::ConstructQuery(opened_.Get());
    InterfacePtr<IRuleEnumerator> all;
    if (rules && Note("rules", rules->Rules(all.Reset())) == S_OK && all) {
      InterfacePtr<IValidationRule> rule;
      for (int guard = 0; guard < 100 && all->Next(rule.Reset()) == S_OK; ++guard) {
        auto definition = InterfacePtr<ITopologyRuleDefinition>::ConstructQuery(rule.Get());
        InterfacePtr<IEnumTopologyError> errors;
        auto query = InterfacePtr<ITopologyErrorQuery>::ConstructQuery(opened_.Get());
        if (definition && query &&
            Note("errors by rule", query->SearchErrorsByRule(nullptr, definition.Get(), nullptr, VARIANT_TRUE,
                                                             VARIANT_TRUE, errors.Reset())) == S_OK)
          ReadErrors(errors.Get());
      }
    }
  }

  // The dirty areas, and the errors of every rule type, with their shapes.
  void Read() {
    auto within = InterfacePtr<IPolygonShape>();
    Note("dirty areas", opened_->DirtyAreaWithin(Rectangle(-100, -100, 100, 100).Get(), within.Reset()));
    auto query = InterfacePtr<ITopologyErrorQuery>::ConstructQuery(opened_.Get());
    InterfacePtr<IEnumTopologyError> errors;
    if (query && Note("errors", query->SearchErrorsByRuleType(nullptr, -1, nullptr, VARIANT_TRUE, VARIANT_TRUE,
                                                              errors.Reset())) == S_OK)
      ReadErrors(errors.Get());
  }

  void ReadErrors(IEnumTopologyError* errors) {
    InterfacePtr<ITopologyErrorRow> error;
    HRESULT hr = S_OK;
    for (int guard = 0; guard < 1000 && errors && (hr = errors->Next(error.Reset())) == S_OK && error; ++guard) {
      InterfacePtr<IImportedGeometry> shape;
      auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(error.Get());
      if (feature) Note("error shape", feature->ShapeCopy(shape.Reset()));
    }
    Note("next error", hr);
  }

  InterfacePtr<ITopologyDataset> opened_;
  test_support::SilentFailures silent_;
  std::string original_;
};

TEST_P(DamagedTopologyTablesTest, OpensListsReadsAndValidatesOrSaysWhy) {
  Apply(GetParam().statements);
  Exercise();
  if (GetParam().openSays) {
    EXPECT_EQ(silent_.Last("open dataset").hr, S_OK);
    EXPECT_EQ(silent_.Last("count topologies").hr, S_OK);
    const test_support::SilentFailures::Answer opened = silent_.Last("open topology");
    EXPECT_TRUE(FAILED(opened.hr));
    EXPECT_NE(opened.said.find(*GetParam().openSays), std::u16string::npos) << Utf16ToUtf8(opened.said);
  }
  if (!GetParam().validationSays) return;
  const std::u16string& says = *GetParam().validationSays;
  const test_support::SilentFailures::Answer answer = silent_.Last("validate again");
  if (says.empty()) {
    EXPECT_EQ(answer.hr, S_OK) << Utf16ToUtf8(answer.said);
  } else {
    EXPECT_TRUE(FAILED(answer.hr));
    EXPECT_NE(answer.said.find(says), std::u16string::npos) << Utf16ToUtf8(answer.said);
  }
}

// `table`.`column` set to `value` on every row ("@" in the value stands for the column's old value).
Damage Set(const char* table, const char* column, const char* value) {
  std::string sql = std::string("UPDATE \"") + table + "\" SET \"" + column + "\" = " + value;
  for (size_t at = sql.find('@'); at != std::string::npos; at = sql.find('@', at + 1))
    if (sql.compare(at - 2, 3, "T_@") != 0) sql.replace(at, 1, std::string("\"") + column + "\"");
  return {{sql}, {}, {}};
}

// The damages: each system-table column of the topology and each column of its own tables with a
// value of the wrong type, out of range, dangling or truncated, or NULL; and rows and tables lost or
// doubled.
std::vector<Damage> Damages() {
  const char* const kTruncated = "substr(@, 1, length(@) / 2)";
  const struct {
    const char* table;
    const char* column;
    std::vector<const char*> values;
  } cells[] = {
      {"GDB_Topologies", "ID", {"99999", "NULL"}},
      {"GDB_Topologies", "Name", {"NULL", "zeroblob(5)"}},
      {"GDB_Topologies", "DatasetID", {"-1", "'text'"}},
      {"GDB_Topologies", "Properties", {kTruncated, "X'00'", "NULL", "'text'", "zeroblob(200)"}},
      {"GDB_Topologies", "DatabaseName", {"NULL"}},
      {"GDB_Topologies", "Owner", {"zeroblob(5)"}},
      {"GDB_TopoClasses", "ClassID", {"99999", "NULL"}},
      {"GDB_TopoClasses", "TopologyID", {"2147483648", "'text'"}},
      {"GDB_TopoClasses", "Weight", {"'text'"}},
      {"GDB_TopoClasses", "XYRank", {"-1"}},
      {"GDB_TopoClasses", "ZRank", {"1e300"}},
      {"GDB_TopoClasses", "EventsOnAnalyze", {"X'00'"}},
      {"GDB_TopoRules", "RuleID", {"NULL", "1", "-1"}},
      {"GDB_TopoRules", "OriginClassID", {"99999", "'text'"}},
      {"GDB_TopoRules", "OriginSubtype", {"-1"}},
      {"GDB_TopoRules", "AllOriginSubtypes", {"2"}},
      {"GDB_TopoRules", "DestClassID", {"-1"}},
      {"GDB_TopoRules", "DestSubtype", {"2147483648"}},
      {"GDB_TopoRules", "AllDestSubtypes", {"NULL"}},
      {"GDB_TopoRules", "TopologyRuleType", {"99999", "NULL", "-1"}},
      {"GDB_TopoRules", "Name", {"zeroblob(5)"}},
      {"GDB_TopoRules", "RuleGUID", {"'x'", "NULL"}},
      {"GDB_FeatureClasses", "GraphID", {"99999", "'text'"}},
      {"T_@_DirtyAreas", "ObjectID", {"-1"}},
      {"T_@_DirtyAreas", "IsRetired", {"'text'", "NULL"}},
      {"T_@_DirtyAreas", "DirtyArea", {kTruncated, "X'00'", "NULL", "'text'", "zeroblob(100)"}},
      {"T_@_PolyErrors", "ObjectID", {"2147483648"}},
      {"T_@_PolyErrors", "OriginClassID", {"99999"}},
      {"T_@_PolyErrors", "OriginID", {"NULL"}},
      {"T_@_PolyErrors", "DestClassID", {"'text'"}},
      {"T_@_PolyErrors", "DestID", {"2147483648"}},
      {"T_@_PolyErrors", "TopoRuleType", {"99999", "NULL"}},
      {"T_@_PolyErrors", "TopoRuleID", {"99999", "-1"}},
      {"T_@_PolyErrors", "Shape", {kTruncated, "X'00'", "NULL"}},
      {"T_@_PolyErrors", "IsException", {"'text'", "NULL"}},
      {"T_@_PointErrors", "TopoRuleID", {"99999"}},
      {"T_@_PointErrors", "Shape", {kTruncated, "NULL"}},
  };
  // The damages whose validation the case checks: errors whose rule is gone (their rule's ID changed
  // or the rules deleted) are left as they are; member classes that GDB_TopoClasses no longer gives
  // the topology are its inconsistency; a rule, an error or a member class that cannot be read is
  // named.
  const std::u16string kSucceeds, kNoMembers = u"Topology classes system table inconsistency",
                                  kNoRules = u"the topology's stored rules cannot be read",
                                  kNoOrigin = u"the rule or origin of the polygon error 1 cannot be read",
                                  kNoClass = u"the member class 99999 of the dataset cannot be opened";
  const struct {
    Damage damage;
    const std::u16string& says;
  } validations[] = {
      {Set("GDB_TopoClasses", "ClassID", "99999"), kNoClass},
      {Set("GDB_TopoClasses", "TopologyID", "2147483648"), kNoMembers},
      {Set("GDB_TopoClasses", "TopologyID", "'text'"), kNoMembers},
      {Set("GDB_TopoRules", "AllDestSubtypes", "NULL"), kNoRules},
      {Set("GDB_TopoRules", "TopologyRuleType", "NULL"), kNoRules},
      {Set("GDB_TopoRules", "RuleID", "NULL"), kSucceeds},
      {Set("GDB_TopoRules", "RuleID", "-1"), kSucceeds},
      {Set("T_@_PolyErrors", "OriginID", "NULL"), kNoOrigin},
      {Set("T_@_PolyErrors", "TopoRuleID", "99999"), kSucceeds},
      {Set("T_@_PolyErrors", "TopoRuleID", "-1"), kSucceeds},
      {Set("T_@_PointErrors", "TopoRuleID", "99999"), kSucceeds},
      {{{"DELETE FROM GDB_TopoRules"}, {}, {}}, kSucceeds},
  };
  // The damages the topology's own open names: an ID its members no longer carry, a member row
  // whose class cannot be read.
  const std::u16string kIdNotTheMembers = u"the topology Land_Topology has the ID 99999, which no member class carries";
  const std::u16string kMemberUnread =
      u"a member class ID of the topology Land_Topology in GDB_TopoClasses cannot be read";
  const struct {
    Damage damage;
    const std::u16string& says;
  } opens[] = {
      {Set("GDB_Topologies", "ID", "99999"), kIdNotTheMembers},
      {Set("GDB_TopoClasses", "ClassID", "NULL"), kMemberUnread},
  };
  std::vector<Damage> damages;
  for (const auto& cell : cells)
    for (const char* value : cell.values) damages.push_back(Set(cell.table, cell.column, value));
  for (const char* sql : {"DELETE FROM GDB_Topologies", "DELETE FROM GDB_TopoClasses WHERE rowid = (SELECT max(rowid) FROM GDB_TopoClasses)",
                          "DELETE FROM GDB_TopoRules", "INSERT INTO GDB_TopoRules SELECT * FROM GDB_TopoRules",
                          "INSERT INTO GDB_TopoClasses SELECT * FROM GDB_TopoClasses", "DROP TABLE T_@_PolyErrors",
                          "DROP TABLE T_@_DirtyAreas", "DELETE FROM T_@_DirtyAreas"})
    damages.push_back({{sql}, {}, {}});
  for (const auto& [checked, says] : validations)
    for (Damage& damage : damages)
      if (damage.statements == checked.statements) damage.validationSays = says;
  for (const auto& [checked, says] : opens)
    for (Damage& damage : damages)
      if (damage.statements == checked.statements) damage.openSays = says;
  return damages;
}

INSTANTIATE_TEST_SUITE_P(Each, DamagedTopologyTablesTest, ::testing::ValuesIn(Damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::to_string(info.index); });

// A topology whose Properties blob, member rows or ID cannot be read leaves its feature dataset
// usable: the dataset opens and counts it, its class outside the topology opens, and every open of
// the topology itself (by the ID it has now) fails with error information that names the damage.
class DamagedTopologyOpenTest : public DamagedTopologyTablesTest {};

TEST_P(DamagedTopologyOpenTest, FailOnlyTheTopologysOwnOpen) {
  Apply(GetParam().statements);
  const LONG storedId = std::stoi(sqlite_test::PlainConnection(path_).Rows("SELECT ID FROM GDB_Topologies").at(0));
  InterfacePtr<IWorkspace> workspace;
  ASSERT_EQ(factory_->OpenFromFile(BString(path_.c_str()), 0, workspace.Reset()), S_OK);
  InterfacePtr<IFeatureDataset> dataset;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenFeatureDataset(BString(kDatasetName), dataset.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  auto topologies = As<IDatasetTopologies>(dataset);
  LONG count = 0;
  EXPECT_EQ(topologies->CountTopologies(&count), S_OK);
  EXPECT_EQ(count, 1);
  InterfacePtr<IRowTable> blocks;
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenTable(BString(u"Blocks"), blocks.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  const std::function<HRESULT(ITopologyDataset**)> opens[] = {
      [&](ITopologyDataset** t) { return topologies->GetTopologyByName(BString(topologyName_.c_str()), t); },
      [&](ITopologyDataset** t) { return topologies->GetTopologyByID(storedId, t); },
      [&](ITopologyDataset** t) { return topologies->GetTopologyByIndex(0, t); }};
  for (const auto& open : opens) {
    InterfacePtr<ITopologyDataset> topology;
    EXPECT_TRUE(FAILED(open(topology.Reset())));
    EXPECT_FALSE(topology);
    EXPECT_NE(PendingError().find(u"Land_Topology"), std::u16string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Each, DamagedTopologyOpenTest,
                         ::testing::Values(Set("GDB_Topologies", "Properties", "substr(@, 1, length(@) / 2)"),
                                           Set("GDB_Topologies", "Properties", "X'00'"),
                                           Set("GDB_Topologies", "Properties", "'text'"),
                                           Set("GDB_Topologies", "Properties", "zeroblob(200)"),
                                           Set("GDB_Topologies", "ID", "99999"),
                                           Set("GDB_TopoClasses", "ClassID", "NULL")),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::to_string(info.index); });

}  // namespace damaged_topology_tables_test
