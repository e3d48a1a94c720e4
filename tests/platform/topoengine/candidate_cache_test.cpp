#include "topoengine/candidate_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace candidate_cache_test {

using topoengine::CandidateCache;
using Line = CandidateCache::Line;

// The targets a query meets, every target tried: boxes (the target's grown by `margin`), ends
// shared (when apart) and the test.
template <class Test>
std::vector<uint32_t> EveryTargetTried(const Line& q, const std::vector<Line>& targets, double margin, bool apart,
                                       Test test) {
  std::vector<uint32_t> found;
  for (uint32_t t = 0; t < targets.size(); ++t) {
    const Line& l = targets[t];
    const bool meets = std::min(q[0], q[2]) <= std::max(l[0], l[2]) + margin &&
                       std::min(l[0], l[2]) - margin <= std::max(q[0], q[2]) &&
                       std::min(q[1], q[3]) <= std::max(l[1], l[3]) + margin &&
                       std::min(l[1], l[3]) - margin <= std::max(q[1], q[3]);
    const auto same = [](double ax, double ay, double bx, double by) { return ax == bx && ay == by; };
    const bool shares = same(q[0], q[1], l[0], l[1]) || same(q[0], q[1], l[2], l[3]) ||
                        same(q[2], q[3], l[0], l[1]) || same(q[2], q[3], l[2], l[3]);
    if (meets && !(apart && shares) && test(q, l)) found.push_back(t);
  }
  return found;
}

// A line pass after pass: most segments kept, some moved, dropped or added, copies and shared ends,
// -0 beside 0, and coordinates tiny and huge; now and then only segments' second ends move (no new
// point asks) or a third of the segments are new (the index new queries walk is built again).
// Segments against themselves (ends shared left out) and points against segments, with a test that
// keeps about half of what the boxes give: every pass answers as every target tried.
TEST(CandidateCache, AnswersAsEveryTargetTriedPassAfterPass) {
  std::mt19937 random(1234);
  const double scales[] = {1.0, 1e-300, 1e90};
  for (const double scale : scales) {
    const auto coordinate = [&] {
      const double value = double(random() % 40) * scale;
      return random() % 7 == 0 ? -value : value;  // -0 now and then
    };
    std::vector<Line> segments;
    for (int i = 0; i < 300; ++i) {
      const double x = coordinate(), y = coordinate();
      segments.push_back(i % 5 == 0 && !segments.empty() ? Line{segments.back()[2], segments.back()[3], x, y}
                                                          : Line{coordinate(), coordinate(), x, y});
    }
    const auto keepsHalf = [](const Line& a, const Line& b) {
      return (int(a[0] + a[1] + b[2] + b[3] != 0) + int(a[2] < b[0])) % 2 == 0 || a == b;
    };
    CandidateCache crossing(0, true), reaching(2 * scale, false);
    for (int pass = 0; pass < 12; ++pass) {
      std::vector<Line> points;
      for (const Line& s : segments) points.push_back({s[0], s[1], s[0], s[1]});
      const auto crossings = crossing.Find(segments, segments, keepsHalf);
      const auto reached = reaching.Find(points, segments, keepsHalf);
      ASSERT_EQ(crossings.size(), segments.size());
      ASSERT_EQ(reached.size(), points.size());
      for (size_t q = 0; q < segments.size(); ++q) {
        ASSERT_EQ(std::vector<uint32_t>(crossings[q].begin(), crossings[q].end()), EveryTargetTried(segments[q], segments, 0, true, keepsHalf))
            << "scale " << scale << ", pass " << pass << ", segment " << q;
        ASSERT_EQ(std::vector<uint32_t>(reached[q].begin(), reached[q].end()), EveryTargetTried(points[q], segments, 2 * scale, false, keepsHalf))
            << "scale " << scale << ", pass " << pass << ", point " << q;
      }
      // The next pass: second ends moved alone; a third of the segments new; or a few segments
      // moved, one dropped, copies of two, one added.
      if (pass % 4 == 1) {
        for (int k = 0; k < 5; ++k) segments[random() % segments.size()][2 + random() % 2] = coordinate();
        continue;
      }
      if (pass % 4 == 3)
        for (size_t i = 0; i < segments.size(); i += 3)
          segments[i] = {coordinate(), coordinate(), coordinate(), coordinate()};
      for (int k = 0; k < 5; ++k) segments[random() % segments.size()][random() % 4] = coordinate();
      segments.erase(segments.begin() + std::ptrdiff_t(random() % segments.size()));
      segments.push_back(segments[random() % segments.size()]);
      segments.insert(segments.begin(), segments[random() % segments.size()]);
      segments.push_back({coordinate(), coordinate(), coordinate(), coordinate()});
    }
  }
}

}  // namespace candidate_cache_test
