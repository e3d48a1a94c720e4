// The diagnostic dumps of a geometric network (INetworkMaintenance ops 15-17), read back byte for
// byte: the element states with their line breaks, the logical network with its key, BAD lines and
// counters, an empty network, the simple edges not starting at their from-junction and the complex
// edges whose junctions are out of order; and the refused paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "edge_path_fixture.h"
#include "interfaces/network.h"
#include "logicalnet/logical_network.h"

namespace network_test {
namespace {

class NetworkDumpsTest : public EdgePathTest {
 protected:
  enum class Dump { kFeatureConnectivity, kElementStates, kLogicalNetwork };

  // Writes `dump` to the file `name` of the test's folder: its answer and the file's bytes.
  std::pair<HRESULT, std::string> Write(Dump dump, const std::string& name = "dump.txt") {
    const std::string path = folder_.path() + "/" + name;
    auto maintenance = As<INetworkMaintenance>(network_);
    const BString file(Wide(path).c_str());
    const HRESULT hr = dump == Dump::kFeatureConnectivity ? maintenance->DumpFeatureConnectivity(file)
                       : dump == Dump::kElementStates     ? maintenance->DumpElementStates(file)
                                                          : maintenance->DumpLogicalNetwork(file);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return {hr, bytes.str()};
  }

  // `states` (one character per element ID from 1) as a state section: the "  0: " label and a
  // labelled line break after every hundredth ID.
  static std::string StateLines(const std::string& states) {
    std::string text = "  0: ";
    for (size_t i = 0; i < states.size(); ++i) {
      text += states[i];
      if ((i + 1) % 100 == 0) text += "\n" + std::to_string(i + 1) + ": ";
    }
    return text;
  }

  static std::string Summary(int valid, int invalid, int enabled, int disabled, int badNorm, int bad) {
    return "\n\n-----------\n   valid " + std::to_string(valid) + "\n invalid " + std::to_string(invalid) +
           "\n enabled " + std::to_string(enabled) + "\ndisabled " + std::to_string(disabled) + "\nBAD norm " +
           std::to_string(badNorm) + "\n     BAD " + std::to_string(bad) + "\n";
  }

  static constexpr const char* kKey = "Key:\n---\n .  enabled\n -  disabled\n X  deleted (invalid)\n\n";

  LONG LogicalNetworkId() {
    LONG id = -1;
    EXPECT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&id), S_OK);
    return id;
  }
};

TEST_F(NetworkDumpsTest, AnEmptyNetworkDumpsHeadersAndZeroCounters) {
  EXPECT_EQ(Write(Dump::kElementStates), std::make_pair(S_OK, std::string("Junctions (0)\n---------\n  0: "
                                                                          "\n\nEdges (0)\n-----\n  0: ")));
  EXPECT_EQ(Write(Dump::kLogicalNetwork),
            std::make_pair(S_OK, std::string(kKey) + "Junctions (0)\n---------\n  0: " + Summary(0, 0, 0, 0, 0, 0) +
                                     "\n\nEdges (0)\n-----\n  0: " + Summary(0, 0, 0, 0, 0, 0)));
}

// 120 junctions (5 disabled, 7 and 100 deleted) and two edges (the second deleted): one character
// per ID, a labelled line after ID 100 and none after 99.
TEST_F(NetworkDumpsTest, ElementStatesGiveOneCharacterPerIdAndBreakEveryHundred) {
  for (LONG user = 1; user <= 120; ++user) ASSERT_EQ(AddJunction(valvesId_, user), user);
  AddEdge(mainsId_, 1, 1, 2);
  AddEdge(mainsId_, 2, 2, 3);
  ASSERT_EQ(Logical<INetworkElementAttributes>()->SetDisabled(5, 1, VARIANT_TRUE), S_OK);
  for (LONG eid : {7, 100}) ASSERT_EQ(Logical<ILogicalNetworkEdit>()->DeleteElement(eid, 1), S_OK);
  ASSERT_EQ(Logical<ILogicalNetworkEdit>()->DeleteElement(2, 2), S_OK);
  std::string junctions(120, '.');
  junctions[4] = '-';
  junctions[6] = junctions[99] = 'X';
  const auto [hr, text] = Write(Dump::kElementStates);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(text, "Junctions (120)\n---------\n" + StateLines(junctions) + "\n\nEdges (2)\n-----\n  0: .X");
  EXPECT_NE(text.find(std::string(" 0: ") + junctions.substr(0, 99) + "X\n100: "), std::string::npos);
}

// The logical-network dump: BAD lines for a valid junction owned by class 0 (its Desc row kept, or
// removed), for a deleted one that kept user ID 0, none for a deleted junction of a real owner; an
// edge owned by user ID 0; the counters of each section.
TEST_F(NetworkDumpsTest, LogicalNetworkListsOwnersMissingWithAndWithoutDescRows) {
  AddJunction(valvesId_, 1);         // 1: valid
  AddJunction(0, 5);                 // 2: valid, class 0, Desc row kept
  AddJunction(0, 6);                 // 3: valid, class 0, Desc row removed below
  AddJunction(valvesId_, 4);         // 4: deleted, owner kept
  AddJunction(valvesId_, 0);         // 5: deleted, user ID 0
  AddEdge(mainsId_, 0, 1, 2);        // 1: valid, user ID 0
  AddEdge(mainsId_, 9, 1, 2);        // 2: valid, disabled
  ASSERT_EQ(Logical<ILogicalNetworkEdit>()->DeleteElements(1, 2, std::vector<LONG>{4, 5}.data()), S_OK);
  ASSERT_EQ(Logical<INetworkElementAttributes>()->SetDisabled(2, 2, VARIANT_TRUE), S_OK);
  const std::u16string desc = u"N_" + Wide(std::to_string(LogicalNetworkId())) + u"_Desc";
  ASSERT_EQ(Execute((u"DELETE FROM " + desc + u" WHERE EID = 3 AND ELEMENTTYPE = 1").c_str()), S_OK)
      << Utf16ToUtf8(PendingError());

  const auto [hr, text] = Write(Dump::kLogicalNetwork);
  EXPECT_EQ(hr, S_OK);
  const std::string rule = "\n------------\n";
  EXPECT_EQ(text, std::string(kKey) + "Junctions (5)\n---------\n  0: ." +
                      ".\n\nBAD Junction (deleted JDESC [DESC exists] eid 2): 0, 5 [0, 5]" + rule +
                      ".\n\nBAD Junction (deleted JDESC [NO DESC exists] eid 3): 0, 6 [-, -]" + rule +
                      "X" +
                      "X\n\nBAD Junction (deleted JDESC [NO DESC exists] eid 5): " + std::to_string(valvesId_) + ", 0 [-, -]" +
                      rule +
                      Summary(3, 2, 3, 0, 1, 2) + "\n\nEdges (2)\n-----\n  0: " +
                      ".\n\nBAD Edge (deleted EDESC [DESC exists] eid 1): " + std::to_string(mainsId_) + ", 0 [" +
                      std::to_string(mainsId_) + ", 0]" + rule + "-" + Summary(2, 0, 1, 1, 1, 0));

  // The Desc row look-up on its own: found with its owner, or false with -1 in both outputs.
  InterfacePtr<IRowTable> table;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenTable(BString(desc.c_str()), table.Reset()), S_OK);
  LONG classId = 0, userId = 0;
  EXPECT_TRUE(GeometricNetwork::FindDescRow(table.Get(), 2, 1, &classId, &userId));
  EXPECT_EQ(std::make_pair(classId, userId), std::make_pair(LONG{0}, LONG{5}));
  EXPECT_FALSE(GeometricNetwork::FindDescRow(table.Get(), 3, 1, &classId, &userId));
  EXPECT_EQ(std::make_pair(classId, userId), std::make_pair(LONG{-1}, LONG{-1}));
}

// Mains: one stored through the network, one whose element runs from the junction at its end to the
// one at its start (listed). Conduits: one through a valve at its vertex, one whose chain meets its
// junctions out of order along it (listed). Classes follow the network's member order.
TEST_F(NetworkDumpsTest, FeatureConnectivityListsEdgesOffTheirJunctions) {
  StartEditing();
  AddJunctionAt(0, 0);
  AddJunctionAt(10, 0);
  StoreNew(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
  const LONG c = AddJunctionAt(0, 50), d = AddJunctionAt(10, 50);
  auto reversed = NewFeature(Mains().Get(), Line({{0, 50}, {10, 50}}).Get());
  ASSERT_EQ(As<IRowStorage>(reversed)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
  LONG badMain = -1;
  ASSERT_EQ(reversed->OID(&badMain), S_OK);
  AddEdgeElement({mainsId_, badMain, 0}, JunctionOf(valvesId_, d), JunctionOf(valvesId_, c));

  StoreNew(Conduits().Get(), Line({{0, 100}, {10, 100}, {20, 100}}).Get());
  AddJunctionAt(10, 100);
  LONG at[4];
  for (int i = 0; i < 4; ++i) at[i] = JunctionOf(valvesId_, AddJunctionAt(10.0 * i, 200));
  const LONG badConduit = StoreConduitRow(Line({{0, 200}, {10, 200}, {20, 200}, {30, 200}}).Get());
  AddChainEdge(conduitsId_, badConduit, 1, at[0], at[2]);
  AddChainEdge(conduitsId_, badConduit, 2, at[2], at[1]);
  AddChainEdge(conduitsId_, badConduit, 3, at[1], at[3]);
  StopEditing(true);
  Reopen();

  const auto [hr, text] = Write(Dump::kFeatureConnectivity);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(text, "\n\nMains\n  " + std::to_string(badMain) + "\nedge count: 2\n\n\nConduits\n " +
                      std::to_string(badConduit) + "\nedge count: 2\n");
}

// A path that is no valid UTF-16 is refused before any file is made; a symbolic link as the file is
// not followed and the file it names stays as it was.
TEST_F(NetworkDumpsTest, UnconvertiblePathsAndSymbolicLinksAreRefused) {
  auto maintenance = As<INetworkMaintenance>(network_);
  const std::u16string bad = Wide(folder_.path()) + u"/dump" + std::u16string(1, char16_t(0xD800)) + u".txt";
  const size_t before = std::distance(std::filesystem::directory_iterator(folder_.path()), {});
  for (BSTR path : {BString(bad.c_str()).Detach(), static_cast<BSTR>(nullptr)}) {
    EXPECT_EQ(maintenance->DumpElementStates(path), E_INVALIDARG);
    EXPECT_EQ(maintenance->DumpLogicalNetwork(path), E_INVALIDARG);
    EXPECT_EQ(maintenance->DumpFeatureConnectivity(path), E_INVALIDARG);
    SysFreeString(path);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), before);

  const std::string target = folder_.Write("target.txt", "kept");
  ASSERT_EQ(symlink(target.c_str(), (folder_.path() + "/link.txt").c_str()), 0);
  EXPECT_EQ(Write(Dump::kElementStates, "link.txt").first, E_FAIL);
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "kept");
}

}  // namespace
}  // namespace network_test
