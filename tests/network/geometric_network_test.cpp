// GeometricNetwork as its class factory makes it: the interfaces it answers in order, aggregation
// refused for anything but IUnknown, and its own reference count before it is opened.
#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/network.h"
#include "test_support/sqlite_fixture.h"

namespace network_test {
namespace {

using sqlite_test::Create;

TEST(GeometricNetworkObjectTest, AnswersItsInterfacesAndRefusesAggregationButForIUnknown) {
  auto network = Create<IGeometricNetworkAccess>(CLSID_GeometricNetwork);
  ASSERT_TRUE(network);
  const IID* answered[] = {&IID_IDataset, &IID_IDeletableDataset, &IID_IEditSessionSink, &IID_IClassContainer,
                           &IID_IGeometricNetworkSetup, &IID_INetworkMaintenance, &IID_INetworkErrorDetection,
                           &IID_INetworkConnectivityTools, &IID_IOwnerDatasetLink, &IID_IDatasetLifecycle,
                           &IID_INetworkRuleValidation, &IID_IMetadataHolder, &IID_IDatasetCopyCheck,
                           &IID_IDatasetNameQuery, &IID_ISchemaLockControl, &IID_ISpatialExtentSource,
                           &IID_IOptionalDatasetExtension};
  for (const IID* iid : answered) {
    InterfacePtr<IUnknown> found;
    EXPECT_EQ(network->QueryInterface(*iid, reinterpret_cast<void**>(found.Reset())), S_OK);
    EXPECT_TRUE(found);
  }
  InterfacePtr<IUnknown> other;
  EXPECT_EQ(network->QueryInterface(IID_IWorkspace, reinterpret_cast<void**>(other.Reset())), E_NOINTERFACE);
  EXPECT_FALSE(other);

  // Aggregated: only IUnknown may be asked, and nothing is made otherwise.
  IUnknown* outer = network.Get();
  void* made = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_GeometricNetwork, outer, CLSCTX_INPROC_SERVER, IID_IDataset, &made),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(made, nullptr);
  IUnknown* inner = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_GeometricNetwork, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&inner)),
            S_OK);
  EXPECT_EQ(inner->Release(), 0u);
}

}  // namespace
}  // namespace network_test
