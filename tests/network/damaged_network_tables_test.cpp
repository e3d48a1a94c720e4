// A network's stored tables damaged behind the library's back with plain SQL: the logical network's
// N_<id>_* tables and the network's system rows get values of the wrong type, out-of-range and
// dangling IDs, truncated blobs, lost and doubled rows. A seeded generator draws the damages; each
// goes into a fresh copy of one stored network, which is then opened, listed, read, validated,
// checked and repaired. Every step may answer an error, none may crash, leak or run without end.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "interfaces/network_features.h"
#include "logicalnet/logical_network.h"
#include "simple_edge_fixture.h"
#include "test_support/silent_failures.h"

namespace network_test {
namespace damaged_network_tables_test {

// The values a damaged cell gets, as SQL literals or expressions over the column's old value `@`.
const char* const kDamages[] = {
    "NULL",       "'text'",     "X'00'",       "X''",   "-1",          "0",
    "2147483647", "2147483648", "-2147483649", "1e300", "0.5",         "99999",
    "substr(@, 1, 3)", "substr(@, 1, length(@) / 2)", "@ + 1000", "-@", "zeroblob(5)", "CAST(@ AS TEXT) || 'x'",
};

// `object` as `I`; empty when it does not answer it (a damaged network may not).
template <class I>
InterfacePtr<I> Ask(IUnknown* object) {
  return object ? InterfacePtr<I>::ConstructQuery(object) : InterfacePtr<I>();
}

class DamagedNetworkTablesTest : public SimpleEdgeTest {
 protected:
  // Two mains between three valves and a valve of its own, saved; the file's bytes kept.
  void SetUp() override {
    SimpleEdgeTest::SetUp();
    if (HasFatalFailure()) return;
    StartEditing();
    AddJunctionAt(0, 0);
    AddJunctionAt(10, 0);
    AddJunctionAt(10, 10);
    AddEdgeBetween({{0, 0}, {10, 0}});
    AddEdgeBetween({{10, 0}, {10, 10}});
    AddJunctionAt(20, 20);
    StopEditing(true);
    ASSERT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&logicalId_), S_OK);
    ReleaseAll();
    original_ = Utf16ToUtf8(path_) + ".original";
    std::filesystem::copy_file(Utf16ToUtf8(path_), original_);
  }

  void ReleaseAll() {
    network_ = nullptr;
    dataset_ = nullptr;
    workspace_ = nullptr;
    SetErrorInfo(0, nullptr);
  }

  // The network's tables and the system tables that hold its rows.
  std::vector<std::string> Tables() const {
    std::vector<std::string> tables;
    for (const char* suffix : {"Props", "JDesc", "EDesc", "ETopo", "JTopo", "JStatus", "EStatus", "Desc", "JTopo2",
                               "FloDir"})
      tables.push_back("N_" + std::to_string(logicalId_) + "_" + suffix);
    for (const char* system : {"GDB_Networks", "GDB_GeomNetworks", "GDB_NetClasses", "GDB_ValidRules",
                               "GDB_EdgeConnRules", "GDB_JnConnRules", "GDB_NetWeights", "GDB_NetWeightAsocs",
                               "GDB_FeatureClasses"})
      tables.push_back(system);
    return tables;
  }

  // Puts the saved file back.
  void Restore() {
    std::filesystem::copy_file(original_, Utf16ToUtf8(path_), std::filesystem::copy_options::overwrite_existing);
  }
  // Damages the file with `statements`; a statement that does not run is skipped.
  void Damage(const std::vector<std::string>& statements) {
    sqlite_test::PlainConnection plain(path_);
    for (const std::string& sql : statements) plain.Rows(sql);
  }

  // A damage drawn from `random`: one cell of one row set to a hostile value, a row deleted or
  // doubled.
  std::vector<std::string> DrawDamage(std::mt19937& random) {
    const std::vector<std::string> tables = Tables();
    const std::string table = tables[random() % tables.size()];
    sqlite_test::PlainConnection plain(path_);
    std::vector<std::string> columns;
    for (const std::string& row : plain.Rows("SELECT name FROM pragma_table_info('" + table + "')"))
      if (row.rfind("error:", 0) != 0) columns.push_back(row);
    const std::string rows = "(SELECT rowid FROM \"" + table + "\" ORDER BY rowid LIMIT 1 OFFSET " +
                             std::to_string(random() % 4) + ")";
    switch (random() % 8) {
      case 0:
        return {"DELETE FROM \"" + table + "\" WHERE rowid IN " + rows};
      case 1:
        return {"INSERT INTO \"" + table + "\" SELECT * FROM \"" + table + "\" WHERE rowid IN " + rows};
      default: {
        if (columns.empty()) return {};
        const std::string column = columns[random() % columns.size()];
        std::string value = kDamages[random() % std::size(kDamages)];
        for (size_t at; (at = value.find('@')) != std::string::npos;) value.replace(at, 1, "\"" + column + "\"");
        const std::string where = random() % 3 == 0 ? "" : " WHERE rowid IN " + rows;
        return {"UPDATE \"" + table + "\" SET \"" + column + "\" = " + value + where};
      }
    }
  }

  HRESULT Note(const char* name, HRESULT hr) { return silent_.Note(name, hr); }

  // Opens the damaged file and walks the network every way a caller reaches it.
  void Exercise() {
    InterfacePtr<IWorkspace> workspace;
    if (Note("open workspace", factory_->OpenFromFile(BString(path_.c_str()), 0, workspace.Reset())) != S_OK) return;
    workspace_ = workspace;
    InterfacePtr<IFeatureDataset> dataset;
    if (Note("open dataset", Ask<IWorkspaceTableAccess>(workspace_.Get())->OpenFeatureDataset(BString(kDatasetName),
                                                                                               dataset.Reset())) != S_OK)
      return;
    dataset_ = dataset;
    if (Note("open network", Ask<IDatasetGeometricNetworks>(dataset_.Get())->NetworkByName(BString(kNetworkName),
                                                                                            network_.Reset())) != S_OK ||
        !network_)
      return;
    ReadLogicalNetwork();
    auto maintenance = Ask<INetworkMaintenance>(network_.Get());
    auto container = Ask<IClassContainer>(network_.Get());
    LONG count = 0;
    if (Note("list classes", container->ClassCount(&count)) != S_OK) return;
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IGeometryClass> member;
      if (Note("class at", container->ClassAt(i, member.Reset())) != S_OK || !member) continue;
      Note("attach class", maintenance->AttachNetworkClass(member.Get()));
      ValidateFeatures(member.Get());
    }
    (void)CheckNetwork(network_.Get());
    auto tools = Ask<INetworkConnectivityTools>(network_.Get());
    VARIANT_BOOL changed = VARIANT_FALSE;
    Note("check", tools->RepairConnectivityWithLog(VARIANT_TRUE, nullptr, nullptr, &changed, nullptr));
    Note("repair", tools->RepairConnectivityWithLog(VARIANT_FALSE, nullptr, nullptr, &changed, nullptr));
    auto editing = Ask<IWorkspaceEditing>(workspace_.Get());
    if (Note("start editing", editing->StartEditing(VARIANT_FALSE)) != S_OK) return;
    Note("rebuild", tools->RebuildConnectivity(As<IImportedShape>(sqlite_test::Box(-5, -5, 25, 25)).Get()));
    Note("save edits", editing->StopEditing(VARIANT_TRUE));
  }

  void ReadLogicalNetwork() {
    InterfacePtr<IUnknown> opened;
    if (Note("open logical network", Ask<ILogicalNetworkContainer>(workspace_.Get())
                                         ->OpenLogicalNetwork(BString(kNetworkName), 1, 1, opened.Reset())) != S_OK ||
        !opened)
      return;
    auto logical = Ask<ILogicalNetwork>(opened.Get());
    auto topology = Ask<ILogicalNetworkTopology>(opened.Get());
    for (const LONG type : {1L, 2L}) {
      InterfacePtr<IEnumNetworkEID> eids;
      LONG eid = 0;
      if (logical->EnumerateElements(type, eids.Reset()) == S_OK)
        for (int guard = 0; guard < 1000 && eids && eids->Next(&eid) == S_OK; ++guard) {
          LONG classId = 0, userId = 0, subId = 0, from = 0, to = 0;
          VARIANT_BOOL exists = VARIANT_FALSE;
          logical->ElementExists(eid, type, &exists);
          if (logical->ElementOwner(eid, type, &classId, &userId, &subId) == S_OK) {
            InterfacePtr<IEnumNetworkEID> owned;
            logical->FeatureElements(classId, userId, type, owned.Reset());
          }
          if (type == 2 && topology) topology->EdgeEnds(eid, &from, &to);
        }
    }
    LONG junctions = 0, edges = 0;
    logical->JunctionCount(&junctions);
    logical->EdgeCount(&edges);
  }

  void ValidateFeatures(IGeometryClass* member) {
    auto rules = Ask<INetworkRuleValidation>(network_.Get());
    InterfacePtr<IFeatureRowCursor> cursor;
    if (member->SearchFeatures(nullptr, VARIANT_FALSE, cursor.Reset()) != S_OK || !cursor) return;
    InterfacePtr<IFeatureRow> feature;
    for (int guard = 0; guard < 100 && cursor->NextFeature(feature.Reset()) == S_OK && feature; ++guard) {
      BSTR message = nullptr;
      VARIANT_BOOL valid = VARIANT_FALSE;
      Note("validate feature", rules->ValidateNetworkFeature(feature.Get(), &message, &valid));
      SysFreeString(message);
    }
  }

  // Every failure came with error information; the workspace's own open is left out, as the
  // extensions it loads come from the user's registry, which other programs change.
  void TearDown() override {
    silent_.Check("open workspace");
    Restore();
    workspace_ = Open(path_);  // for the fixture's own tear-down
    SimpleEdgeTest::TearDown();
  }

  test_support::SilentFailures silent_;
  LONG logicalId_ = 0;
  std::string original_;
};

// Every column of the logical network's tables, on every row, with text and a value past 32 bits.
TEST_F(DamagedNetworkTablesTest, EachColumnTakesEachHostileValue) {
  for (const std::string& table : Tables()) {
    if (table.rfind("N_", 0) != 0) continue;  // the system tables take the drawn damages
    sqlite_test::PlainConnection plain(path_);
    for (const std::string& column : plain.Rows("SELECT name FROM pragma_table_info('" + table + "')")) {
      for (const char* damage : {"'text'", "2147483648"}) {
        SCOPED_TRACE(table + "." + column + " = " + damage);
        Restore();
        Damage({"UPDATE \"" + table + "\" SET \"" + column + "\" = " + damage});
        Exercise();
        ReleaseAll();
      }
    }
  }
}

// A network row whose ID, type or member classes no longer read refuses the open with a report.
TEST_F(DamagedNetworkTablesTest, DamagedNetworkRowsRefuseTheOpenWithAReport) {
  for (const char* damage : {"UPDATE GDB_GeomNetworks SET ID = -1", "UPDATE GDB_GeomNetworks SET ID = 2147483648",
                             "UPDATE GDB_GeomNetworks SET NetworkType = NULL",
                             "UPDATE GDB_GeomNetworks SET NetworkType = 99999",
                             "UPDATE GDB_FeatureClasses SET ObjectClassID = NULL"}) {
    SCOPED_TRACE(damage);
    Restore();
    Damage({damage});
    workspace_ = Open(path_);
    dataset_ = OpenDataset(kDatasetName);
    ASSERT_TRUE(dataset_);
    EXPECT_TRUE(FAILED(As<IDatasetGeometricNetworks>(dataset_)->NetworkByName(BString(kNetworkName), network_.Reset())));
    EXPECT_NE(PendingError(), u"");
    ReleaseAll();
  }
}

// Members whose stored feature type no longer names a network class open as plain feature classes:
// the network answers them, attaching one included, with errors that say why.
TEST_F(DamagedNetworkTablesTest, DamagedFeatureTypesAnswerWithAReport) {
  for (const char* value : {"NULL", "'text'", "-1", "99999"}) {
    SCOPED_TRACE(value);
    Restore();
    Damage({std::string("UPDATE GDB_FeatureClasses SET FeatureType = ") + value});
    Exercise();
    ReleaseAll();
  }
}

// Damages drawn from a fixed seed: one cell, a row lost or doubled, in any table.
TEST_F(DamagedNetworkTablesTest, DrawnDamagesAnswerOrRepair) {
  std::mt19937 random(72);
  for (int i = 0; i < 40; ++i) {
    Restore();
    const std::vector<std::string> damage = DrawDamage(random);
    SCOPED_TRACE(damage.empty() ? std::string("none") : damage.front());
    Damage(damage);
    Exercise();
    ReleaseAll();
  }
}

}  // namespace damaged_network_tables_test
}  // namespace network_test
