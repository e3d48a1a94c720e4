// CheckNetwork: a test helper that walks a geometric network after a scenario and says what is
// wrong with it, as one gtest AssertionResult listing every fault found. It reads the network only
// through the declared interfaces (its IClassContainer, its logical network's ILogicalNetwork and
// ILogicalNetworkEdit, the features' rows and shapes) and checks:
//   - every feature of every member class has its elements, and each element names that feature as
//     its owner (class ID, object ID; sub ID 0 for a simple junction): a simple junction one
//     junction element, a simple edge exactly one edge element, a complex feature at least one;
//   - each simple edge's element ends on the junction elements of junction features whose points
//     (a complex junction's: the connection point of the element's sub ID) lie on the edge shape's
//     from and to points (within the network's tolerance at that point);
//   - every element of the logical network belongs to a stored feature of a member class (no
//     element is left behind by a deletion or a failed step).
// Features are fetched through their classes, so the classes' rows must be network features.
// Use: EXPECT_TRUE(CheckNetwork(network_.Get())); the test's thread.
#pragma once

#include <gtest/gtest.h>

#include "interfaces/network.h"

namespace network_test {

testing::AssertionResult CheckNetwork(IGeometricNetworkAccess* network);

}  // namespace network_test
