// A logical network kept in a geodatabase's tables, on each provider: made through the workspace,
// its junctions and edges added, and read back through a fresh workspace.
#include "com/class_ids.h"
#include "interfaces/logical_network.h"
#include "logicalnet/logical_network.h"
#include "system/text.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::PendingError;
using test_support::ProviderTest;

// Two junctions and the edge joining them are written through one workspace, then counted and
// traced back to their ends and user ID through a second. The helpers share no network object:
// each call opens the network again by its name, so it must have been created before the first
// element is added. The junctions come before the edge, which is given the IDs returned for them.
class LogicalNetworkContractTest : public ProviderTest {
 protected:
  // The network "Water_Net" of `workspace` as `I`.
  template <class I>
  static InterfacePtr<I> Network(const InterfacePtr<IWorkspace>& workspace) {
    InterfacePtr<IUnknown> network;
    EXPECT_EQ(As<ILogicalNetworkContainer>(workspace)->OpenLogicalNetwork(BString(u"Water_Net"), 1, 1, network.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return As<I>(network);
  }

  // A new element of class 5 and user `userId`: a junction, or an edge between `from` and `to`.
  LONG Add(LONG userId, LONG from = 0, LONG to = 0) {
    auto descriptor = Create<INetworkElementDescriptor>(CLSID_NetworkElementDescriptor);
    // A `from` of 0 selects a junction, so an edge needs a nonzero first junction ID: `Add(11)`
    // gives type 1, `Add(21, first, second)` type 2.
    const LONG type = from ? 2 : 1;
    EXPECT_EQ(descriptor->SetUserClassID(5), S_OK);
    EXPECT_EQ(descriptor->SetUserID(userId), S_OK);
    EXPECT_EQ(descriptor->SetUserSubID(0), S_OK);
    EXPECT_EQ(descriptor->SetElementType(type), S_OK);
    auto edit = Network<ILogicalNetworkEdit>(workspace_);
    auto ids = As<INetworkElementUserIds>(descriptor);
    // Starts at 0 so that an add which fails without setting it returns an ID the test's check for
    // a positive edge ID rejects.
    LONG eid = 0;
    EXPECT_EQ(type == 1 ? edit->AddJunction(ids.Get(), &eid) : edit->AddEdge(ids.Get(), from, to, &eid), S_OK)
        << Utf16ToUtf8(PendingError());
    return eid;
  }
};

TEST_P(LogicalNetworkContractTest, ElementsAddedReadBackThroughAFreshWorkspace) {
  InterfacePtr<IDataset> made;
  ASSERT_EQ(As<ILogicalNetworkContainer>(workspace_)->CreateLogicalNetwork(BString(u"Water_Net"), 1, Variant(), nullptr,
                                                                          Variant(), made.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  const LONG first = Add(11), second = Add(12);
  const LONG edge = Add(21, first, second);
  ASSERT_GT(edge, 0);
  made = nullptr;

  InterfacePtr<IWorkspace> fresh;
  ASSERT_EQ(factory_->Open(properties_.Get(), 0, fresh.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  auto network = Network<ILogicalNetwork>(fresh);
  ASSERT_TRUE(network);
  // None of the values expected below is -1, so an output left unwritten can't pass for a result.
  LONG junctions = -1, edges = -1, from = -1, to = -1, classId = -1, userId = -1, subId = -1;
  EXPECT_EQ(network->JunctionCount(&junctions), S_OK);
  EXPECT_EQ(network->EdgeCount(&edges), S_OK);
  EXPECT_EQ(junctions, 2);
  EXPECT_EQ(edges, 1);
  // The ends are compared in order, so an edge stored with its direction reversed would fail here.
  EXPECT_EQ(Network<ILogicalNetworkEdit>(fresh)->EdgeJunctions(edge, &from, &to), S_OK);
  EXPECT_EQ(from, first);
  EXPECT_EQ(to, second);
  // The 1 is the junction type, as in `Add`. The user IDs 11, 12 and 21 all differ, so reading 12
  // shows that the owner found is the second junction's.
  EXPECT_EQ(network->ElementOwner(second, 1, &classId, &userId, &subId), S_OK);
  EXPECT_EQ(userId, 12);
}

KESTRUM_FOR_EACH_PROVIDER(LogicalNetworkContractTest);

}  // namespace
