// ComplexEdgeTest: EdgePathTest's network with the real ComplexEdgeFeature making the rows of
// "Conduits", editing from SetUp on. MakeMixedChain builds a conduit over three valves whose two
// elements are stored out of order and against each other (EdgePathTest's StoreConduitRow stores a
// conduit's row, its elements added by hand with AddChainEdge); KeepChainOrder switches the logical
// network between keeping the chain order and leaving it to the feature. Read, Xs and ElementsOf
// read lists, vertices and a conduit's elements back. The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "edge_path_fixture.h"
#include "logicalnet/logical_network_test_control.h"

namespace network_test {

class ComplexEdgeTest : public EdgePathTest {
 protected:
  void SetUp() override {
    EdgePathTest::SetUp();
    if (HasFatalFailure()) return;
    StartEditing();
  }

  // Saves the edits, reopens the file and starts editing again.
  void SaveAndReopen() {
    StopEditing(true);
    Reopen();
    StartEditing();
  }

  // Valves J1, J2, J3 at x = 0, 10, 20 and a conduit along them whose two elements are stored out of
  // order and against each other: (J3, J2) with sub ID 0, then (J1, J2) with sub ID 1. The file is
  // reopened before the conduit is read.
  void MakeMixedChain() {
    for (int k = 0; k < 3; ++k) {
      junction_[k] = JunctionOf(valvesId_, StoreNew(Valves().Get(), sqlite_test::Point(10.0 * k, 0).Get()));
      ASSERT_GT(junction_[k], 0);
    }
    conduit_ = StoreConduitRow(Line({{0, 0}, {10, 0}, {20, 0}}).Get());
    element23_ = AddChainEdge(conduitsId_, conduit_, 0, junction_[2], junction_[1]);
    element12_ = AddChainEdge(conduitsId_, conduit_, 1, junction_[0], junction_[1]);
    SaveAndReopen();
  }

  void KeepChainOrder(bool keep) {
    ASSERT_EQ(Logical<ILogicalNetworkTestControl>()->KeepChainOrder(keep ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
  }

  InterfacePtr<IFeatureRow> Conduit() { return FeatureAt(Conduits().Get(), conduit_); }

  static std::vector<LONG> Read(IEnumNetworkEID* list) {
    std::vector<LONG> eids;
    LONG eid = 0;
    EXPECT_EQ(list->Reset(), S_OK);
    while (list->Next(&eid) == S_OK) eids.push_back(eid);
    return eids;
  }

  // The x of each vertex of `shape`.
  static std::vector<double> Xs(IImportedGeometry* shape) {
    auto points = As<IPointSequence>(InterfacePtr<IImportedGeometry>(shape));
    int32_t count = 0;
    EXPECT_EQ(points->PointCount(&count), S_OK);
    std::vector<double> xs;
    for (int32_t i = 0; i < count; ++i) {
      InterfacePtr<IPointCoords> point;
      EXPECT_EQ(points->Point(i, point.Reset()), S_OK);
      double x = 0;
      point->X(&x);
      xs.push_back(x);
    }
    return xs;
  }

  // One element of a conduit: its sub ID and its from and to junctions.
  struct ElementRow {
    LONG subId = 0, from = 0, to = 0;
    bool operator==(const ElementRow&) const = default;
    bool operator<(const ElementRow& other) const { return subId < other.subId; }
  };
  // The edge elements of conduit `oid`, by sub ID.
  std::vector<ElementRow> ElementsOf(LONG oid) {
    auto elements = Logical<ILogicalNetwork>();
    auto topology = Logical<ILogicalNetworkTopology>();
    InterfacePtr<IEnumNetworkEID> list;
    EXPECT_TRUE(SUCCEEDED(elements->FeatureElements(conduitsId_, oid, 2, list.Reset())));
    std::vector<ElementRow> rows;
    for (LONG eid : list ? Read(list.Get()) : std::vector<LONG>{}) {
      ElementRow row;
      LONG classId = 0, userId = 0;
      EXPECT_EQ(elements->ElementOwner(eid, 2, &classId, &userId, &row.subId), S_OK);
      EXPECT_EQ(topology->EdgeEnds(eid, &row.from, &row.to), S_OK);
      rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  LONG junction_[3] = {};
  LONG conduit_ = -1;
  LONG element12_ = 0;
  LONG element23_ = 0;
};

}  // namespace network_test
