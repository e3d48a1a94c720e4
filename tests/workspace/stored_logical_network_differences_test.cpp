// Differences of a stored logical network against its base: the network made in one file, the file
// copied, the copy changed (an edge and a junction deleted, elements added, a junction's owner
// changed behind the network's back), both reopened, and the element and edge connectivity
// differences of the copy read against the original.
#include <filesystem>
#include <string>
#include <vector>

#include "logicalnet/logical_network_elements.h"
#include "workspace/stored_logical_network_fixture.h"

namespace sqlite_test {
namespace {

class NetworkDifferencesTest : public StoredLogicalNetworkTest {
 protected:
  // The network of the file at `path`, opened in `*workspace`.
  Network OpenIn(const std::u16string& path, InterfacePtr<IWorkspace>* workspace) {
    *workspace = Open(path);
    StoredLogicalNetwork* raw = nullptr;
    EXPECT_EQ(StoredLogicalNetwork::OpenExisting(workspace->Get(), BString(u"Water_Net"), 1, &raw), S_OK)
        << Utf16ToUtf8(PendingError());
    return Network(raw);
  }
  static std::vector<std::string> Elements(StoredLogicalNetwork* network, IUnknown* base, LONG type, LONG mode) {
    IEnumElementDifference* raw = nullptr;
    EXPECT_EQ(network->ElementDifferences(base, type, mode, &raw), S_OK);
    ole::HeldRef<IEnumElementDifference> list(raw);
    std::vector<std::string> texts;
    ElementDifferenceRecord r{};
    while (list && list->Next(&r) == S_OK)
      texts.push_back(std::to_string(r.eid) + ":" + std::to_string(r.classId) + "/" + std::to_string(r.userId) + "/" +
                      std::to_string(r.subId) + " " + std::to_string(r.reason));
    return texts;
  }
};

TEST_F(NetworkDifferencesTest, ACopyChangedIsComparedWithItsBase) {
  Network network = Make();
  LONG id = 0;
  network->ID(&id);
  const LONG a = AddJunction(network.get(), 5, 1);
  const LONG b = AddJunction(network.get(), 5, 2);
  const LONG c = AddJunction(network.get(), 5, 3);
  const LONG d = AddJunction(network.get(), 5, 4);
  AddEdge(network.get(), 7, 1, 0, a, b);
  const LONG bc = AddEdge(network.get(), 7, 2, 0, b, c);
  AddEdge(network.get(), 7, 3, 0, c, d);
  network.reset();
  workspace_ = nullptr;
  const std::u16string copyPath = Wide(folder_.path()) + u"/changed.geodatabase";
  std::filesystem::copy_file(Utf16ToUtf8(path_), Utf16ToUtf8(copyPath));

  InterfacePtr<IWorkspace> copyWorkspace;
  Network copy = OpenIn(copyPath, &copyWorkspace);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->DeleteElement(bc, kEdge), S_OK);
  ASSERT_EQ(copy->DeleteElement(d, kJunction), S_OK);  // the edge c-d loses its to end
  const LONG x = AddJunction(copy.get(), 5, 5);
  AddEdge(copy.get(), 7, 4, 0, b, x);
  copy.reset();
  copyWorkspace = nullptr;
  // Another program gives junction a another owner in the copy.
  PlainConnection(copyPath).Rows("UPDATE N_" + std::to_string(id) + "_JDesc SET USERID = 40 WHERE EID = 1");

  copy = OpenIn(copyPath, &copyWorkspace);
  Network base = OpenIn(path_, &workspace_);
  ASSERT_TRUE(copy && base);
  IUnknown* against = static_cast<ILogicalNetwork*>(base.get());
  EXPECT_EQ(Elements(copy.get(), against, kJunction, 1), (std::vector<std::string>{"4:5/4/0 1"}));
  EXPECT_EQ(Elements(copy.get(), against, kJunction, 0), (std::vector<std::string>{"1:5/40/0 2", "5:5/5/0 1"}));
  EXPECT_EQ(Elements(copy.get(), against, kEdge, 1), (std::vector<std::string>{"2:7/2/0 1"}));
  EXPECT_EQ(Elements(copy.get(), against, kEdge, 0), (std::vector<std::string>{"3:7/3/0 3", "4:7/4/0 1"}));
  EXPECT_EQ(Elements(base.get(), static_cast<ILogicalNetwork*>(base.get()), kEdge, 0), std::vector<std::string>{});

  IEnumEdgeDifference* raw = nullptr;
  ASSERT_EQ(copy->EdgeConnectivityDifferences(against, 0, &raw), S_OK);
  ole::HeldRef<IEnumEdgeDifference> edges(raw);
  struct Expected {
    HRESULT answer;
    std::vector<LONG> record;
    VARIANT_BOOL flag;
  };
  const Expected expected[] = {
      {S_OK, {7, 5, 5, 1, 0, 40, 0, 2, 0, 1}, VARIANT_FALSE},                  // an end's owner changed
      {kInconsistentElements, {7, 5, 0, 3, 0, 3, 0, 0, 0, 3}, VARIANT_FALSE},  // its to end has no owner
      {S_OK, {7, 5, 5, 4, 0, 2, 0, 5, 0, 4}, VARIANT_FALSE},                   // new here
      {S_OK, {7, 5, 5, 2, 0, 2, 0, 3, 0, 2}, VARIANT_TRUE},                    // the base's, deleted here
  };
  for (const Expected& e : expected) {
    EdgeDifferenceRecord r{};
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(edges->Next(&r, &flag), e.answer);
    EXPECT_EQ((std::vector<LONG>{r.edgeClassId, r.fromClassId, r.toClassId, r.edgeUserId, r.edgeSubId, r.fromUserId,
                                 r.fromSubId, r.toUserId, r.toSubId, r.edgeEid}),
              e.record);
    EXPECT_EQ(flag, e.flag);
  }
  EdgeDifferenceRecord end{};
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(edges->Next(&end, &flag), S_FALSE);
  EXPECT_EQ(edges->Reset(), S_OK);
  EXPECT_EQ(edges->Next(&end, &flag), S_OK);
  EXPECT_EQ(end.edgeEid, 1);

  // Refused: another mode or type, no base, a base that is no logical network.
  IEnumElementDifference* refused = nullptr;
  EXPECT_EQ(copy->ElementDifferences(against, kEdge, 2, &refused), E_INVALIDARG);
  EXPECT_EQ(copy->ElementDifferences(against, 3, 0, &refused), E_INVALIDARG);
  EXPECT_EQ(copy->ElementDifferences(nullptr, kEdge, 0, &refused), E_POINTER);
  ole::HeldRef<NetworkEIDList> notANetwork(NetworkEIDList::Make());
  EXPECT_EQ(copy->ElementDifferences(static_cast<IEnumNetworkEID*>(notANetwork.get()), kEdge, 0, &refused),
            E_NOINTERFACE);
  EXPECT_EQ(refused, nullptr);
  IEnumEdgeDifference* none = nullptr;
  EXPECT_EQ(copy->EdgeConnectivityDifferences(nullptr, 0, &none), E_POINTER);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace sqlite_test
