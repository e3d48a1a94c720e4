#include "topoengine/box_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

using topoengine::Box;
using topoengine::BoxEnds;
using topoengine::BoxIndex;

// Segments on a small grid, whose ends are shared by the dozen, and a star of spokes meeting at one
// point apart from them (whole groups of its boxes share an end), queried with boxes grown by random margins: Visit against every box tried, VisitApart
// against every box tried whose segment shares no end with the query's, Any against the test over every box
// met, NumberEnds against the points compared.
TEST(BoxIndex, AnswersAsEveryBoxTried) {
  std::mt19937 random(86);
  for (const size_t count : {0u, 1u, 15u, 17u, 300u, 5000u}) {
    using Point = std::pair<double, double>;
    std::vector<Point> points;
    for (size_t i = 0; i < count; ++i) {
      const Point a{double(random() % 12), double(random() % 12)};
      const Point b = i % 3 ? Point{double(random() % 12), double(random() % 12)} : Point{6, 6};
      if (i % 2) points.insert(points.end(), {a, b});
      else points.insert(points.end(), {{50, 50}, {double(40 + random() % 21), double(40 + random() % 21)}});
    }
    const std::vector<BoxEnds> ends = topoengine::NumberEnds(points);
    ASSERT_EQ(ends.size(), count);
    std::vector<uint32_t> numbers;
    for (const BoxEnds& e : ends) numbers.insert(numbers.end(), {e.first, e.second});
    for (size_t i = 0; i < points.size(); ++i)
      for (size_t k = 0; k < 20; ++k) {
        const size_t j = random() % points.size();
        ASSERT_EQ(numbers[i] == numbers[j], points[i] == points[j]) << i << ", " << j;
      }
    std::vector<Box> boxes;
    for (size_t i = 0; i < count; ++i) {
      const auto [a, b] = std::pair(points[2 * i], points[2 * i + 1]);
      boxes.push_back({std::min(a.first, b.first), std::min(a.second, b.second), std::max(a.first, b.first),
                       std::max(a.second, b.second)});
    }
    const BoxIndex index(boxes, ends);
    for (size_t q = 0; q < std::min<size_t>(count, 400); ++q) {
      const double grow = (random() % 4) / 4.0;
      const Box query{boxes[q].xmin - grow, boxes[q].ymin - grow, boxes[q].xmax + grow, boxes[q].ymax + grow};
      std::vector<size_t> all, apart, expectedAll, expectedApart;
      index.Visit(query, [&](size_t i) { all.push_back(i); });
      index.VisitApart(query, ends[q], [&](size_t i) { apart.push_back(i); });
      for (size_t i = 0; i < count; ++i) {
        if (!boxes[i].Meets(query)) continue;
        expectedAll.push_back(i);
        if (!ends[i].SharesWith(ends[q])) expectedApart.push_back(i);
      }
      std::sort(all.begin(), all.end());
      std::sort(apart.begin(), apart.end());
      EXPECT_EQ(all, expectedAll) << count << " boxes, query " << q;
      EXPECT_EQ(apart, expectedApart) << count << " boxes, query " << q;
      EXPECT_EQ(index.Query(query), expectedAll);
      // Any: the answer of the test over every box met, the walk ending at the first true.
      const size_t wanted = random() % 3;
      size_t asked = 0, lastTrue = 0;
      const bool any = index.Any(query, [&](size_t i) { ++asked; return i % 3 == wanted && (lastTrue = asked); });
      EXPECT_EQ(any, std::any_of(expectedAll.begin(), expectedAll.end(), [&](size_t i) { return i % 3 == wanted; }));
      if (any) {
        EXPECT_EQ(lastTrue, asked) << "the walk went on past a true answer";
      }
    }
  }
}

}  // namespace
