// The maintenance operation that does nothing answers S_OK.
#include <functional>
#include <string>
#include <vector>

#include "network/network_fixture.h"

namespace network_test {
namespace network_maintenance_test {

using NetworkMaintenanceTest = NetworkTest;

TEST_F(NetworkMaintenanceTest, TheNoOperationSucceeds) {
  auto maintenance = As<INetworkMaintenance>(network_);
  // Each row defers its call through a lambda, so nothing runs until the loop below, and a
  // mismatch prints the row's label.
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT answer;
  } cases[] = {
      {"NoOperation", [&] { return maintenance->NoOperation(); }, S_OK},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.answer) << c.what;
  // Clears this thread's COM error object so no pending error text carries over into a later test.
  SetErrorInfo(0, nullptr);
}

}  // namespace network_maintenance_test
}  // namespace network_test
