// The workspace base's link to the logical-network component through the SQLite provider's
// workspace: the component made and attached once, every operation forwarded with its arguments
// and its answer passed back, the networks it makes and opens kept in the file, the creation notice, and a component that cannot be made or lacks
// an interface (a recording double over the platform stand-in, scripted); and the stand-in itself
// refusing the operations whose role it does not give.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/logical_network.h"
#include "interfaces/workspace_services.h"
#include "logicalnet/logicalnet_codes.h"
#include "test_support/logical_network_recorder.h"
#include "test_support/sqlite_fixture.h"
#include "workspace/workspace_base.h"

namespace sqlite_test {
namespace {

using Calls = std::vector<std::u16string>;

class LogicalNetworkLinkTest : public SqliteTest {
 protected:
  // The record with each object's number replaced by the order it was made in this test ("1", ...).
  Calls TakeCalls() {
    Calls calls = recorder_.TakeCalls();
    std::vector<std::u16string> numbers;
    for (std::u16string& call : calls) {
      const size_t colon = call.find(u':');
      const std::u16string number = call.substr(0, colon);
      size_t index = 0;
      while (index < numbers.size() && numbers[index] != number) ++index;
      if (index == numbers.size()) numbers.push_back(number);
      call = std::u16string(1, char16_t(u'1' + index)) + call.substr(colon);
    }
    return calls;
  }

  InterfacePtr<ILogicalNetworkContainer> Networks() { return As<ILogicalNetworkContainer>(workspace_); }

  test_support::LogicalNetworkRecorder recorder_;
};

TEST_F(LogicalNetworkLinkTest, ForwardsEveryOperationToOneComponentAttachedOnce) {
  auto networks = Networks();
  auto forward = As<ILogicalNetworkForward>(workspace_);
  InterfacePtr<IDataset> created;
  ASSERT_EQ(networks->CreateLogicalNetwork(BString(u"Water_Net"), 1, Variant(), nullptr, Variant(), created.Reset()),
            S_OK);
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(networks->OpenLogicalNetwork(BString(u"Water_Net"), 1, 1, opened.Reset()), S_OK);
  // The network still held is the one opened.
  EXPECT_EQ(As<IUnknown>(created).Get(), opened.Get());
  EXPECT_EQ(Take([&] {
              BSTR name = nullptr;
              As<IDataset>(opened)->Name(&name);
              return name;
            }()),
            u"Water_Net");
  EXPECT_EQ(networks->ForwardWorkspaceOperationB(Variant(7)), S_OK);
  EXPECT_EQ(networks->ForwardFactoryOperationA(Variant(u"a")), S_OK);
  EXPECT_EQ(networks->ForwardFactoryOperationB(Variant(1), Variant(2)), S_OK);
  EXPECT_EQ(networks->ForwardFactoryOperationC(Variant(3), Variant(4)), S_OK);
  EXPECT_EQ(forward->ForwardToNetworkTargetA(Variant(5)), S_OK);
  EXPECT_EQ(forward->ForwardToNetworkTargetB(Variant(6), Variant(7), Variant(8), Variant(9)), S_OK);
  EXPECT_EQ(TakeCalls(), (Calls{u"1: made", u"1: AttachWorkspace(" + path_ + u")",
                                u"1: CreateLogicalNetwork(Water_Net, 1, , , )",
                                u"1: OpenLogicalNetwork(Water_Net, 1, 1)", u"1: WorkspaceOperationB(7)",
                                u"1: FactoryOperationA(a)", u"1: FactoryOperationB(1, 2)",
                                u"1: FactoryOperationC(3, 4)", u"1: TargetOperationA(5)",
                                u"1: TargetOperationB(6, 7, 8, 9)"}));
  // Attached already: the attach step answers S_FALSE and makes nothing.
  EXPECT_EQ(static_cast<WorkspaceBase*>(workspace_.Get())->AttachLogicalNetworkWorkspace(), S_FALSE);
  EXPECT_EQ(TakeCalls(), Calls{});
}

TEST_F(LogicalNetworkLinkTest, CreatingANetworkAnnouncesTheNewDataset) {
  auto networks = Networks();
  InterfacePtr<IDataset> network;
  const HRESULT hr = networks->CreateDefaultLogicalNetwork(BString(u"Roads_Net"), 0, Variant(2.5), network.Reset());
  ASSERT_TRUE(network);
  // The answer is the creation notice's for the network made.
  EXPECT_EQ(hr, As<IWorkspaceDatasetEvents>(workspace_)->NotifyDatasetCreated(network.Get()));
  BSTR name = nullptr;
  EXPECT_EQ(network->Name(&name), S_OK);
  EXPECT_EQ(Take(name), u"Roads_Net");
  network = nullptr;
  networks->CreateLogicalNetwork(BString(u"Gas_Net"), 1, Variant(3), BString(u"keyword"), Variant(4), network.Reset());
  EXPECT_EQ(TakeCalls(), (Calls{u"1: made", u"1: AttachWorkspace(" + path_ + u")",
                                u"1: CreateLogicalNetwork(Roads_Net, 0, 2.5, , 0)",
                                u"1: CreateLogicalNetwork(Gas_Net, 1, 3, keyword, 4)"}));
  EXPECT_EQ(networks->CreateLogicalNetwork(BString(u"x"), 0, Variant(), nullptr, Variant(), nullptr), E_POINTER);
}

TEST_F(LogicalNetworkLinkTest, TheComponentsAnswersComeBackAsTheyAre) {
  recorder_.SetScript({.answer = kFieldGeneralError});
  auto networks = Networks();
  InterfacePtr<IDataset> network;
  // The attach fails with the component's answer; the component stays attached as it is.
  EXPECT_EQ(networks->ForwardFactoryOperationA(Variant(1)), kFieldGeneralError);
  EXPECT_EQ(networks->ForwardFactoryOperationA(Variant(1)), kFieldGeneralError);
  EXPECT_EQ(networks->CreateLogicalNetwork(BString(u"N"), 0, Variant(), nullptr, Variant(), network.Reset()),
            kFieldGeneralError);
  EXPECT_FALSE(network);
  EXPECT_EQ(TakeCalls(), (Calls{u"1: made", u"1: AttachWorkspace(" + path_ + u")", u"1: FactoryOperationA(1)",
                                u"1: CreateLogicalNetwork(N, 0, , , )"}));
}

TEST_F(LogicalNetworkLinkTest, AComponentThatCannotBeMadeOrAttachedIsNotKept) {
  auto networks = Networks();
  InterfacePtr<IUnknown> opened;
  recorder_.SetScript({.creationFails = true});
  EXPECT_EQ(networks->OpenLogicalNetwork(BString(u"N"), 0, 1, opened.Reset()), E_OUTOFMEMORY);
  recorder_.SetScript({.answersSetup = false});
  EXPECT_EQ(networks->OpenLogicalNetwork(BString(u"N"), 0, 1, opened.Reset()), E_NOINTERFACE);
  EXPECT_FALSE(opened);
  // The next call makes another, which lacks the factory and the target; it answers the open itself
  // (no network "N" is recorded).
  recorder_.SetScript({.answersFactory = false, .answersTarget = false});
  EXPECT_EQ(networks->OpenLogicalNetwork(BString(u"N"), 0, 1, opened.Reset()), E_INVALIDARG);
  EXPECT_EQ(networks->ForwardFactoryOperationB(Variant(1), Variant(2)), E_NOINTERFACE);
  InterfacePtr<IDataset> network;
  EXPECT_EQ(networks->CreateDefaultLogicalNetwork(BString(u"N"), 0, Variant(), network.Reset()), E_NOINTERFACE);
  EXPECT_EQ(As<ILogicalNetworkForward>(workspace_)->ForwardToNetworkTargetA(Variant(1)), E_NOINTERFACE);
  EXPECT_EQ(TakeCalls(), (Calls{u"1: made", u"2: made", u"2: AttachWorkspace(" + path_ + u")",
                                u"2: OpenLogicalNetwork(N, 0, 1)"}));
}

// The component itself (no double): the operations whose role it does not give answer 0x80040203
// and leave the file as it was.
class LogicalNetworkComponentTest : public SqliteTest {};

TEST_F(LogicalNetworkComponentTest, OperationsWithoutARoleAreRefusedAndChangeNothing) {
  auto networks = As<ILogicalNetworkContainer>(workspace_);
  auto forward = As<ILogicalNetworkForward>(workspace_);
  InterfacePtr<IDataset> network;
  ASSERT_EQ(networks->CreateLogicalNetwork(BString(u"Water_Net"), 1, Variant(), nullptr, Variant(), network.Reset()),
            S_OK);
  PlainConnection plain(path_);
  const auto before = plain.Rows("SELECT * FROM GDB_Networks");
  EXPECT_EQ(networks->ForwardWorkspaceOperationB(Variant(u"Water_Net")), LOGICALNET_E_NOTSUPPORTED);
  EXPECT_EQ(networks->ForwardFactoryOperationA(Variant(1)), LOGICALNET_E_NOTSUPPORTED);
  EXPECT_EQ(networks->ForwardFactoryOperationB(Variant(1), Variant(2)), LOGICALNET_E_NOTSUPPORTED);
  EXPECT_EQ(networks->ForwardFactoryOperationC(Variant(u"Water_Net"), Variant(2)), LOGICALNET_E_NOTSUPPORTED);
  EXPECT_EQ(forward->ForwardToNetworkTargetA(Variant(5)), LOGICALNET_E_NOTSUPPORTED);
  EXPECT_EQ(forward->ForwardToNetworkTargetB(Variant(6), Variant(7), Variant(8), Variant(9)), LOGICALNET_E_NOTSUPPORTED);
  EXPECT_EQ(plain.Rows("SELECT * FROM GDB_Networks"), before);
  InterfacePtr<IUnknown> opened;
  EXPECT_EQ(networks->OpenLogicalNetwork(BString(u"Water_Net"), 1, 1, opened.Reset()), S_OK);
  EXPECT_EQ(opened.Get(), As<IUnknown>(network).Get());
}

}  // namespace
}  // namespace sqlite_test
