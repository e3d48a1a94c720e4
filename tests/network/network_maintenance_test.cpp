// The maintenance operations that do nothing yet answer as they should, called by name: the no
// operation S_OK, the dumps E_NOTIMPL.
#include <functional>
#include <string>
#include <vector>

#include "network/network_fixture.h"

namespace network_test {
namespace network_maintenance_test {

using NetworkMaintenanceTest = NetworkTest;

TEST_F(NetworkMaintenanceTest, LaterOperationsAnswerNotImplementedAndTheNoOperationSucceeds) {
  auto maintenance = As<INetworkMaintenance>(network_);
  BString file(u"dump.txt");
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT answer;
  } cases[] = {
      {"DumpFeatureConnectivity", [&] { return maintenance->DumpFeatureConnectivity(file); }, E_NOTIMPL},
      {"DumpElementStates", [&] { return maintenance->DumpElementStates(file); }, E_NOTIMPL},
      {"DumpLogicalNetwork", [&] { return maintenance->DumpLogicalNetwork(file); }, E_NOTIMPL},
      {"NoOperation", [&] { return maintenance->NoOperation(); }, S_OK},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.answer) << c.what;
  SetErrorInfo(0, nullptr);
}

}  // namespace network_maintenance_test
}  // namespace network_test
