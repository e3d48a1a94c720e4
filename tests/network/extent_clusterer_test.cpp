// ExtentClusterer: the groups of small extent lists around the threshold (fits, split apart, useless
// splits, merges), the split axis of items along a line, and the choice among distributions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/extent_clusterer.h"

namespace network_test {
namespace extent_clusterer_test {

using Groups = std::vector<std::vector<int>>;

// The groups of `extents` under `threshold`, each as the input positions of its items, in output order.
Groups ClusterPositions(std::vector<WKSEnvelope>& extents, double threshold) {
  BaseArray<WKSEnvelope*> items;
  for (auto& extent : extents) items.Add(&extent);
  BaseArray<ExtentCluster*> clusters;
  ExtentClusterer clusterer;
  EXPECT_EQ(clusterer.Cluster(items, threshold, clusters), S_OK);
  Groups groups;
  for (int32_t i = 0; i < clusters.count; ++i) {
    const ExtentCluster& cluster = *clusters[i];
    EXPECT_EQ(cluster.next, nullptr);
    WKSEnvelope united;
    united.SetEmpty();
    std::vector<int> positions;
    for (int32_t j = 0; j < cluster.itemCount; ++j) {
      positions.push_back(int(cluster.items[j] - extents.data()));
      united.Union(*cluster.items[j]);
    }
    EXPECT_EQ(cluster.extent.XMin, united.XMin);
    EXPECT_EQ(cluster.extent.YMax, united.YMax);
    groups.push_back(positions);
  }
  EXPECT_EQ(clusterer.FreeClusters(clusters), S_OK);
  EXPECT_EQ(clusters.count, 0);
  return groups;
}

struct ClusterCase {
  const char* name;
  std::vector<WKSEnvelope> extents;
  double threshold;
  Groups expected;
};

TEST(ExtentClustererTest, GroupsAroundTheThreshold) {
  const ClusterCase cases[] = {
      {"union fits: one group in input order", {{0, 0, 1, 1}, {2, 0, 3, 1}, {1, 2, 2, 3}}, 10, {{0, 1, 2}}},
      {"union of area equal to the threshold fits", {{0, 0, 1, 1}, {1.5, 0, 2.5, 1}}, 2.5, {{0, 1}}},
      {"just above the threshold: split, not merged back", {{0, 0, 1, 1}, {1.5, 0, 2.5, 1}}, 2.49, {{1}, {0}}},
      {"two far apart: one item each", {{0, 0, 1, 1}, {10, 0, 11, 1}}, 5, {{1}, {0}}},
      {"one item above the threshold is a group of its own", {{0, 0, 10, 10}}, 5, {{0}}},
      {"identical extents: the useless split keeps the group", {{0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0, 2, 2}}, 1,
       {{0, 1, 2}}},
      // The splits leave 0, 1 and 2 apart; 2 takes in 1, then 0 in the next step, 3 and 4 stay.
      {"small groups merged into one, step after step",
       {{11, 2.5, 12.25, 3.75}, {10, 5.5, 11.75, 6.5}, {9.5, 3.5, 11.25, 5}, {8, 1.5, 9.5, 2.5}, {14, 17.5, 15, 18.5}},
       11,
       {{2, 1, 0}, {3}, {4}}},
      {"no items, no group", {}, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto extents = c.extents;
    EXPECT_EQ(ClusterPositions(extents, c.threshold), c.expected);
  }
}

// Twenty items along a line split across the line's direction: the first group lies wholly before
// the second on that axis.
TEST(ExtentClustererTest, ItemsAlongALineSplitOnItsAxis) {
  for (const bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
    std::vector<WKSEnvelope> extents;
    for (int i = 0; i < 20; ++i) {
      // Not in axis order, so that the split's own sorting is what orders them.
      const double at = double((i * 7) % 20) * 3;
      extents.push_back(horizontal ? WKSEnvelope{at, 0, at + 2, 1} : WKSEnvelope{0, at, 1, at + 2});
    }
    ExtentCluster whole;
    std::vector<WKSEnvelope*> items;
    for (auto& extent : extents) items.push_back(&extent);
    whole.items = items.data();
    whole.itemCount = 20;
    ExtentCluster *first = nullptr, *second = nullptr;
    ExtentClusterer::SplitCluster(whole, &first, &second);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->itemCount + second->itemCount, 20);
    EXPECT_GE(first->itemCount, 3);  // m = 20 / 10 + 1
    EXPECT_GE(second->itemCount, 3);
    if (horizontal) {
      EXPECT_LT(first->extent.XMax, second->extent.XMin);
    } else {
      EXPECT_LT(first->extent.YMax, second->extent.YMin);
    }
    BaseArray<ExtentCluster*> made;
    made.Add(first);
    made.Add(second);
    ExtentClusterer().FreeClusters(made);
  }
}

// Distributions whose parts touch are passed over; among the rest without overlap the widest gap
// wins, and the answer is the last item of the first part.
TEST(ExtentClustererTest, ChoiceOfDistribution) {
  WKSEnvelope a{0, 0, 1, 1}, b{1, 0, 2, 1}, c{3, 0, 4, 1}, d{4.5, 0, 5.5, 1};
  {
    WKSEnvelope* sorted[] = {&a, &b, &c};
    const ExtentSplitChoice choice = ExtentClusterer::ChooseSplitIndex(sorted, 3, 1);
    EXPECT_EQ(choice.index, 1);  // {a, b} | {c}: {a} | {b, c} touch
    EXPECT_EQ(choice.overlap, 0);
    EXPECT_EQ(choice.gap, 1);
    EXPECT_EQ(choice.area, 3);
  }
  {
    WKSEnvelope* sorted[] = {&a, &b, &c, &d};
    const ExtentSplitChoice choice = ExtentClusterer::ChooseSplitIndex(sorted, 4, 1);
    EXPECT_EQ(choice.index, 1);  // gap 1 beats the gap of 0.5 before d
    EXPECT_EQ(choice.gap, 1);
  }
  {
    // Every distribution overlaps: the least overlap wins.
    WKSEnvelope p{0, 0, 4, 1}, q{1, 0, 5, 1}, r{4.5, 0, 6, 1};
    WKSEnvelope* sorted[] = {&p, &q, &r};
    const ExtentSplitChoice choice = ExtentClusterer::ChooseSplitIndex(sorted, 3, 1);
    EXPECT_EQ(choice.index, 1);  // {p, q} | {r} overlaps by 0.5, {p} | {q, r} by 3
    EXPECT_DOUBLE_EQ(choice.overlap, 0.5);
  }
  EXPECT_EQ(ExtentClusterer::EnvelopeGap(a, d), 3.5);
  EXPECT_EQ(ExtentClusterer::EnvelopeGap(a, WKSEnvelope{2, 3, 3, 4}), 3);  // 1 along x plus 2 along y
  EXPECT_EQ(ExtentClusterer::EnvelopeGap(a, b), 0);
}

}  // namespace extent_clusterer_test
}  // namespace network_test
