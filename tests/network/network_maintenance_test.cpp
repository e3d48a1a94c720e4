// The maintenance operations that do nothing yet answer as they should, called by name: the no
// operation S_OK, the reconcile steps and the deleted-junction reclassification E_NOTIMPL.
#include <functional>
#include <string>
#include <vector>

#include "network/network_fixture.h"

namespace network_test {
namespace network_maintenance_test {

using NetworkMaintenanceTest = NetworkTest;

TEST_F(NetworkMaintenanceTest, LaterOperationsAnswerNotImplementedAndTheNoOperationSucceeds) {
  auto maintenance = As<INetworkMaintenance>(network_);
  LONG ids[] = {1};
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT answer;
  } cases[] = {
      {"BeginReconcile", [&] { return maintenance->BeginReconcile(VARIANT_TRUE); }, E_NOTIMPL},
      {"PrepareClasses", [&] { return maintenance->PrepareClasses(); }, E_NOTIMPL},
      {"ClassifyChanges", [&] { return maintenance->ClassifyChanges(); }, E_NOTIMPL},
      {"CompleteClasses", [&] { return maintenance->CompleteClasses(); }, E_NOTIMPL},
      {"MarkConnectedFeatures", [&] { return maintenance->MarkConnectedFeatures(valvesId_, 1, ids); }, E_NOTIMPL},
      {"RebuildElements", [&] { return maintenance->RebuildElements(); }, E_NOTIMPL},
      {"EndReconcile", [&] { return maintenance->EndReconcile(); }, E_NOTIMPL},
      {"NoOperation", [&] { return maintenance->NoOperation(); }, S_OK},
      {"ReclassifyDeletedJunctions", [&] { return maintenance->ReclassifyDeletedJunctions(); }, E_NOTIMPL},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.answer) << c.what;
  SetErrorInfo(0, nullptr);
}

}  // namespace network_maintenance_test
}  // namespace network_test
