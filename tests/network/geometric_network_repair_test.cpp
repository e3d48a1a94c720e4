// The network's three roads into the repair tool on a real network in a file: where the log of the
// whole-network run goes (the caller's path, the registry folder with and without a final
// separator, none) and how awkward names are made safe, a check only, an interrupted run, the
// error selection with and without the caller's progress object, a progress object that is no sink,
// and the area and set entry points; then networks damaged through plain SQL on the file, where a
// repair mends what it found broken and leaves every sound feature as it was.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "interfaces/idsets.h"
#include "interfaces/provider.h"
#include "interfaces/selections.h"
#include "logicalnet/logical_network.h"
#include "network/repair_log_path.h"
#include "recording_repair_sink.h"
#include "registry/registry.h"
#include "repair_tool_support.h"
#include "simple_edge_fixture.h"
#include "test_support/temp_folder.h"
#include "wendle/object_set.h"

namespace network_test {
namespace geometric_network_repair_test {

using ::testing::HasSubstr;
using ::testing::Not;

// The log's folder and name from the registry value and the names: the value's folder part only,
// separators and ".." in a name made "_", nothing outside the folder.
TEST(RepairLogPathTest, BuildsTheLogPathInsideTheFolder) {
  const std::u16string db = u"db";
  const struct {
    std::u16string value;
    std::u16string network;
    const std::u16string* workspace;
    std::string path;
  } cases[] = {
      {u"/logs/", u"Net", &db, "/logs/Net-db.log"},
      {u"/logs/sub", u"Net", &db, "/logs/Net-db.log"},
      {u"C:\\logs\\", u"Net", nullptr, "C:/logs/Net.log"},
      {u"/logs/./a/../", u"Net", &db, "/logs/Net-db.log"},
      {u"/logs/", u"../../etc/passwd", &db, "/logs/____etc_passwd-db.log"},
      {u"/logs/", u"a:b\\c", nullptr, "/logs/a_b_c.log"},
      {u"/logs/", u"..", &db, "/logs/_-db.log"},
      {u"logs", u"Net", &db, ""},
      {u"", u"Net", &db, ""},
      {std::u16string(u"/lo\0gs/", 7), u"Net", &db, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RepairLogPath(RepairLogFolder(c.value), c.network, c.workspace), c.path) << Utf16ToUtf8(c.value);
}

// SimpleEdgeTest's network with two valves joined by a main through the network, and a third valve
// stored without it (no element: one error for the junction pass). The registry value of the log
// folder is removed after each test.
class RepairEntryTest : public SimpleEdgeTest {
 protected:
  void SetUp() override {
    SimpleEdgeTest::SetUp();
    if (HasFatalFailure()) return;
    StartEditing();
    AddJunctionAt(0, 0);
    endValve_ = AddJunctionAt(10, 0);
    AddEdgeBetween({{0, 0}, {10, 0}});
    auto lonely = NewFeature(Valves().Get(), sqlite_test::Point(20, 0).Get());
    ASSERT_EQ(As<IRowStorage>(lonely)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(lonely->OID(&lonely_), S_OK);
    StopEditing(true);
    Reopen();
    ASSERT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&logicalId_), S_OK);
  }
  void TearDown() override {
    RemoveFolderValue();
    SimpleEdgeTest::TearDown();
  }

  static void RemoveFolderValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, kValue);
    RegCloseKey(key);
  }

  void SetFolderValue(const std::u16string& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             DWORD((folder.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  std::string WorkspaceName() {
    BString name;
    EXPECT_EQ(As<IWorkspaceIdentity>(workspace_)->Name(&name), S_OK);
    return Utf16ToUtf8(static_cast<BSTR>(name));
  }
  HRESULT CheckWithLog(const std::string& path) {
    BString text(String::FromUtf8(path).c_str());
    return As<INetworkConnectivityTools>(network_)->RepairConnectivityWithLog(VARIANT_TRUE, text, nullptr, nullptr,
                                                                              nullptr);
  }
  std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    return files;
  }
  // The object IDs of each selection in `selections`, in its order.
  static std::vector<std::vector<LONG>> SelectedIds(IObjectSet* selections) {
    std::vector<std::vector<LONG>> all;
    EXPECT_EQ(selections->Reset(), S_OK);
    InterfacePtr<IUnknown> item;
    while (selections->Next(item.Reset()) == S_OK && item) {
      InterfacePtr<IObjectIdEnumerator> ids;
      EXPECT_EQ(As<IObjectIdSelection>(item)->IdEnumerator(ids.Reset()), S_OK);
      std::vector<LONG> list;
      LONG id = 0;
      while (ids && ids->Next(&id) == S_OK) list.push_back(id);
      all.push_back(list);
    }
    return all;
  }

  static constexpr const OLECHAR* kKey = u"Software\\VORN\\Geodatabase";
  static constexpr const OLECHAR* kValue = u"RepairConnectivity";
  TempFolder logs_;
  LONG lonely_ = 0;
  LONG endValve_ = 0;
  LONG logicalId_ = 0;
};

// The whole-network run's log: at the caller's path, else in the registry folder (a last part
// without separator dropped) as "<network>-<workspace>.log", else nowhere.
TEST_F(RepairEntryTest, WritesTheLogWhereConfigured) {
  const std::string named = "WaterNet-" + WorkspaceName() + ".log";
  // A folder whose name does not fit in the 1024 bytes read from the registry.
  const std::string deep = logs_.path() + "/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/" +
                           std::string(200, 'c') + "/";
  const struct {
    const char* what;
    std::string callerPath;
    std::optional<std::string> registryFolder;
    std::string expected;  // relative to the logs folder; empty: no file
  } cases[] = {
      {"caller's path", logs_.path() + "/mine.log", logs_.path() + "/other/", "mine.log"},
      {"registry folder", "", logs_.path() + "/", named},
      {"registry folder without final separator", "", logs_.path() + "/notafolder", named},
      {"registry value naming no folder", "", "plainname", ""},
      {"registry value too long", "", deep, ""},
      {"no registry value", "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(logs_.path() + "/");
    std::filesystem::create_directories(deep);
    RemoveFolderValue();
    if (c.registryFolder) SetFolderValue(String::FromUtf8(*c.registryFolder).c_str());
    EXPECT_EQ(CheckWithLog(c.callerPath), S_OK) << c.what;
    const std::vector<std::string> files = FilesIn(logs_.path());
    if (c.expected.empty()) {
      EXPECT_TRUE(files.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(files, std::vector<std::string>{logs_.path() + "/" + c.expected}) << c.what;
    EXPECT_THAT(ReadRepairLog(files[0]), HasSubstr("Control Starting")) << c.what;
  }
}

// A check only leaves the element tables as they were and the changes flag false; the error
// selection holds the features in error, whether the progress object is the caller's or made by
// the network.
TEST_F(RepairEntryTest, ChecksAndSelectsTheFeaturesInError) {
  const auto tables = ElementTableRows(path_, logicalId_);
  auto callers = Create<IRepairProgressSink>(CLSID_RepairConnectivityProgress);
  for (IUnknown* progress : {static_cast<IUnknown*>(nullptr), static_cast<IUnknown*>(callers.Get())}) {
    InterfacePtr<IObjectSet> selections;
    VARIANT_BOOL changed = VARIANT_TRUE;
    ASSERT_EQ(As<INetworkConnectivityTools>(network_)->RepairConnectivityWithLog(VARIANT_TRUE, nullptr,
                                                                                selections.Reset(), &changed, progress),
              S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(changed, VARIANT_FALSE);
    ASSERT_TRUE(selections);
    EXPECT_EQ(SelectedIds(selections.Get()), (std::vector<std::vector<LONG>>{{lonely_}}));
  }
  EXPECT_EQ(ElementTableRows(path_, logicalId_), tables);
}

// Repairing the elements of a valve deleted behind the network's back makes changes; a cancel
// answers S_FALSE with an empty selection and no changes; a progress object without the sink
// interface is refused with E_FAIL.
TEST_F(RepairEntryTest, ReportsChangesCancelsAndRefusesANonSink) {
  ASSERT_EQ(Execute((u"DELETE FROM Valves WHERE OBJECTID = " + Wide(std::to_string(endValve_))).c_str()), S_OK);
  auto tools = As<INetworkConnectivityTools>(network_);
  RecordingRepairSink* sink = nullptr;
  auto cancelling = MakeRecordingRepairSink(&sink);
  sink->cancelAt = 1;
  InterfacePtr<IObjectSet> selections;
  VARIANT_BOOL changed = VARIANT_TRUE;
  EXPECT_EQ(tools->RepairConnectivityWithLog(VARIANT_FALSE, nullptr, selections.Reset(), &changed, cancelling.Get()),
            S_FALSE);
  EXPECT_EQ(changed, VARIANT_FALSE);
  ASSERT_TRUE(selections);
  EXPECT_TRUE(SelectedIds(selections.Get()).empty());

  EXPECT_EQ(tools->RepairConnectivityWithLog(VARIANT_FALSE, nullptr, nullptr, nullptr, sqlite_test::Point(0, 0).Get()),
            E_FAIL);

  ASSERT_EQ(tools->RepairConnectivityWithLog(VARIANT_FALSE, nullptr, nullptr, &changed, nullptr), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(changed, VARIANT_TRUE);
  Reopen();
  EXPECT_TRUE(NetworkIsConsistent());
}

// The area entry point runs the area run over the object (nothing to do for an object that is no
// geometry); the set entry point the set run over the caller's set.
TEST_F(RepairEntryTest, AreaAndSetEntryPointsRunTheTool) {
  auto tools = As<INetworkConnectivityTools>(network_);
  EXPECT_EQ(tools->RepairConnectivityOfFeatures(nullptr), E_POINTER);
  EXPECT_EQ(tools->RepairConnectivityOfFeatures(Create<IObjectIdSet>(CLSID_FIDSet).Get()), S_FALSE);
  auto box = Create<IImportedShape>(CLSID_EnvelopeGeometry);
  ASSERT_EQ(box->PutCoords(15, -5, 25, 5), S_OK);
  ASSERT_EQ(tools->RepairConnectivityOfFeatures(box.Get()), S_OK) << Utf16ToUtf8(PendingError());
  Reopen();
  EXPECT_TRUE(NetworkIsConsistent());

  auto maintenance = As<INetworkMaintenance>(network_);
  auto set = Create<IIdSetsByClass>(CLSID_IndexedFIDSets);
  auto ids = Create<IObjectIdSet>(CLSID_FIDSet);
  ASSERT_EQ(ids->Add(lonely_), S_OK);
  ASSERT_EQ(set->Add(valvesId_, ids.Get()), S_OK);
  EXPECT_EQ(maintenance->RepairConnectivityInArea(nullptr, nullptr, nullptr, VARIANT_FALSE, VARIANT_FALSE), E_POINTER);
  EXPECT_EQ(maintenance->RepairConnectivityInArea(ids.Get(), nullptr, nullptr, VARIANT_FALSE, VARIANT_FALSE),
            E_NOINTERFACE);
  // The lonely valve, connected already, is removed and rebuilt.
  ASSERT_EQ(maintenance->RepairConnectivityInArea(set.Get(), nullptr, set.Get(), VARIANT_TRUE, VARIANT_TRUE), S_OK)
      << Utf16ToUtf8(PendingError());
  Reopen();
  EXPECT_TRUE(NetworkIsConsistent());
}

// A real network, copied aside once built: valves V1 (0, 0), V2 (10, 0) and V3 (20, 0), main M1 from
// V1 to V2, M2 from V2 to V3 and M3 from V2 up to an orphan at (10, 10). Damage puts the copy back,
// runs plain SQL on the file while nothing of the library holds it, and opens it anew. After a
// repair, ExpectMended opens the file again and compares what it says of each feature with what it
// said before the damage.
class RepairDamagedNetworkTest : public SimpleEdgeTest {
 protected:
  void SetUp() override {
    SimpleEdgeTest::SetUp();
    if (HasFatalFailure()) return;
    StartEditing();
    valves_ = {AddJunctionAt(0, 0), AddJunctionAt(10, 0), AddJunctionAt(20, 0)};
    mains_ = {AddEdgeBetween({{0, 0}, {10, 0}}), AddEdgeBetween({{10, 0}, {20, 0}}),
              AddEdgeBetween({{10, 0}, {10, 10}})};
    StopEditing(true);
    Reopen();
    ASSERT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&logicalId_), S_OK);
    sound_ = Features();
    for (size_t i = 0; i < 3; ++i) {
      valveEids_[i] = JunctionEidOf(valves_[i]);
      mainEids_[i] = EdgeElementsOf(mains_[i]).at(0);
    }
    LetGo();
    std::filesystem::copy_file(Utf16ToUtf8(path_), pristine_);
    Reopen();
  }

  void LetGo() {
    network_ = nullptr;
    dataset_ = nullptr;
    workspace_ = nullptr;
  }

  // The table of the logical network with `suffix`.
  std::string Table(const char* suffix) const { return "N_" + std::to_string(logicalId_) + "_" + suffix; }

  // The pristine network back in the file, `statements` run on it, and the file opened anew.
  void Damage(const std::vector<std::string>& statements) {
    LetGo();
    std::filesystem::copy_file(pristine_, Utf16ToUtf8(path_), std::filesystem::copy_options::overwrite_existing);
    {
      sqlite_test::PlainConnection plain(path_);
      for (const std::string& sql : statements) EXPECT_EQ(plain.Rows(sql), std::vector<std::string>{}) << sql;
    }
    Reopen();
  }

  // A whole-network repair with its log; the log's text.
  std::string RepairAll(HRESULT* answer) {
    const std::string path = logs_.path() + "/repair.log";
    *answer = As<INetworkConnectivityTools>(network_)->RepairConnectivityWithLog(
        VARIANT_FALSE, BString(String::FromUtf8(path).c_str()), nullptr, nullptr, nullptr);
    return ReadRepairLog(path);
  }

  LONG JunctionEidOf(LONG valve) {
    LONG eid = 0;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementEID(valvesId_, valve, 0, 1, &eid), S_OK);
    return eid;
  }

  // What the file says of each valve and main: its elements and, for a main, the owners of their ends.
  std::map<std::string, std::string> Features() {
    std::map<std::string, std::string> features;
    for (size_t i = 0; i < 3; ++i) {
      features["V" + std::to_string(i + 1)] = ElementsOf(valvesId_, valves_[i], 1);
      features["M" + std::to_string(i + 1)] = ElementsOf(mainsId_, mains_[i], 2);
    }
    return features;
  }
  std::string ElementsOf(LONG classId, LONG oid, LONG type) {
    InterfacePtr<IEnumNetworkEID> list;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->FeatureElements(classId, oid, type, list.Reset())));
    std::ostringstream text;
    LONG eid = 0;
    while (list && list->Next(&eid) == S_OK) {
      text << eid;
      LONG from = 0, to = 0;
      if (type == 2 && Logical<ILogicalNetworkTopology>()->EdgeEnds(eid, &from, &to) == S_OK) {
        const ElementOwnerIds a = OwnerOf(from, 1), b = OwnerOf(to, 1);
        text << " (" << a.classId << "," << a.userId << ")->(" << b.classId << "," << b.userId << ")";
      }
      text << "; ";
    }
    return text.str();
  }

  // The file opened again: every feature but those named in `damaged` as before the damage, V1 with
  // one element, M1 from V1 to V2, and the network consistent.
  void ExpectMended(const std::vector<std::string>& damaged) {
    Reopen();
    const std::map<std::string, std::string> now = Features();
    for (const auto& [name, was] : sound_) {
      if (std::find(damaged.begin(), damaged.end(), name) == damaged.end()) {
        EXPECT_EQ(now.at(name), was) << name;
      }
    }
    EXPECT_EQ(std::count(now.at("V1").begin(), now.at("V1").end(), ';'), 1) << now.at("V1");
    const EdgeView main = ViewOf(mains_[0]);
    EXPECT_EQ(main.from, (ElementOwnerIds{valvesId_, valves_[0], 0}));
    EXPECT_EQ(main.to, (ElementOwnerIds{valvesId_, valves_[1], 0}));
    EXPECT_TRUE(NetworkIsConsistent());
  }

  // V1's descriptions also name V2's element.
  std::vector<std::string> ValveNamingItsNeighbour() const {
    return {"INSERT INTO " + Table("Desc") + " VALUES (" + std::to_string(valveEids_[1]) + ", 1, " +
            std::to_string(valvesId_) + ", " + std::to_string(valves_[0]) + ", 0)"};
  }

  TempFolder logs_;
  std::string pristine_ = logs_.path() + "/pristine.geodatabase";
  LONG logicalId_ = 0;
  std::vector<LONG> valves_, mains_;
  LONG valveEids_[3] = {}, mainEids_[3] = {};
  std::map<std::string, std::string> sound_;
};

// A valve whose descriptions also name its neighbour's element gets an element of its own; the
// neighbour keeps its element and the mains at it their ends.
TEST_F(RepairDamagedNetworkTest, AValveNamingItsNeighboursElementIsMendedAlone) {
  Damage(ValveNamingItsNeighbour());
  HRESULT answer = E_FAIL;
  const std::string log = RepairAll(&answer);
  ASSERT_EQ(answer, S_OK) << log;
  EXPECT_THAT(log, Not(HasSubstr("Control Failed")));
  ExpectMended({"V1", "M1"});
}

// A main described with a dead element of its own and with its neighbour's element (under one sub
// ID) gets a new element; the neighbour keeps its own.
TEST_F(RepairDamagedNetworkTest, AMainNamingADeadElementAndItsNeighboursIsMendedAlone) {
  const std::string dead = std::to_string(mainEids_[0]);
  Damage({"DELETE FROM " + Table("EDesc") + " WHERE EID = " + dead,
          "DELETE FROM " + Table("ETopo") + " WHERE EID = " + dead,
          "DELETE FROM " + Table("JTopo") + " WHERE EDGEEID = " + dead,
          "INSERT INTO " + Table("EStatus") + " VALUES (" + dead + ", 0, " + std::to_string(mainsId_) + ", " +
              std::to_string(mains_[0]) + ", 0)",
          "INSERT INTO " + Table("Desc") + " VALUES (" + std::to_string(mainEids_[1]) + ", 2, " +
              std::to_string(mainsId_) + ", " + std::to_string(mains_[0]) + ", 0)"});
  HRESULT answer = E_FAIL;
  const std::string log = RepairAll(&answer);
  ASSERT_EQ(answer, S_OK) << log;
  EXPECT_THAT(log, Not(HasSubstr("Control Failed")));
  ExpectMended({"M1"});
}

// The area run over V1 and M1 and the set run over them both rebuild the two and leave V2's element,
// which V1's descriptions also name, to V2.
TEST_F(RepairDamagedNetworkTest, AreaAndSetRunsLeaveTheNeighboursElementAlone) {
  const auto setOfV1AndM1 = [this] {
    auto set = Create<IIdSetsByClass>(CLSID_IndexedFIDSets);
    for (auto [classId, oid] : {std::pair{valvesId_, valves_[0]}, std::pair{mainsId_, mains_[0]}}) {
      auto ids = Create<IObjectIdSet>(CLSID_FIDSet);
      EXPECT_EQ(ids->Add(oid), S_OK);
      EXPECT_EQ(set->Add(classId, ids.Get()), S_OK);
    }
    return set;
  };
  const struct {
    const char* run;
    std::function<HRESULT()> repair;
  } runs[] = {
      {"area run",
       [this] {
         auto box = Create<IImportedShape>(CLSID_EnvelopeGeometry);
         EXPECT_EQ(box->PutCoords(-5, -5, 5, 5), S_OK);
         return As<INetworkConnectivityTools>(network_)->RepairConnectivityOfFeatures(box.Get());
       }},
      {"set run",
       [&] {
         auto set = setOfV1AndM1();
         return As<INetworkMaintenance>(network_)->RepairConnectivityInArea(set.Get(), nullptr, set.Get(),
                                                                            VARIANT_FALSE, VARIANT_FALSE);
       }},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.run);
    Damage(ValveNamingItsNeighbour());
    ASSERT_EQ(run.repair(), S_OK) << Utf16ToUtf8(PendingError());
    ExpectMended({"V1", "M1"});
  }
}

// A junction element without owner, beside every feature's own: a whole-network repair finds and
// deletes it though the error detector was handed only V1's elements before.
TEST_F(RepairDamagedNetworkTest, AWholeNetworkRepairWalksEveryElementWhateverWasSubmitted) {
  const std::string props = Table("Props");
  Damage({"UPDATE " + props + " SET VALUE = VALUE + 1 WHERE PROPERTY = 1",
          "INSERT INTO " + Table("JDesc") + " SELECT VALUE, 0, 0, 0 FROM " + props + " WHERE PROPERTY = 1"});
  LONG stray = 0;
  ASSERT_EQ(Logical<ILogicalNetwork>()->JunctionCount(&stray), S_OK);
  InterfacePtr<IObjectIdSelection> selection;
  ASSERT_EQ(As<IRowTable>(Valves())->Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr,
                                             selection.Reset()),
            S_OK);
  ASSERT_EQ(selection->Add(valves_[0]), S_OK);
  auto sets = Create<IObjectSet>(CLSID_ObjectSet);
  ASSERT_EQ(sets->Add(selection.Get()), S_OK);
  ASSERT_EQ(As<INetworkErrorDetection>(network_)->SubmitFeatureElements(sets.Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  selection = nullptr;
  sets = nullptr;

  HRESULT answer = E_FAIL;
  const std::string log = RepairAll(&answer);
  ASSERT_EQ(answer, S_OK) << log;
  EXPECT_THAT(log, HasSubstr(RepairText(u"Inconsistent Junction Element EID=%d", stray)));
  Reopen();
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(Logical<ILogicalNetwork>()->ElementExists(stray, 1, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_EQ(Features(), sound_);
  EXPECT_TRUE(NetworkIsConsistent());
}

}  // namespace geometric_network_repair_test
}  // namespace network_test
