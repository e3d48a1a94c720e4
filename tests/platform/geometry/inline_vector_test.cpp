#include "geometry/inline_vector.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

using geometry::InlineVector;
using Small = InlineVector<int32_t, 2>;

void ExpectSame(const Small& vector, const std::vector<int32_t>& model, int step) {
  ASSERT_EQ(vector.size(), model.size()) << "step " << step;
  ASSERT_EQ(vector.empty(), model.empty()) << "step " << step;
  ASSERT_TRUE(std::equal(vector.begin(), vector.end(), model.begin(), model.end())) << "step " << step;
}

// Random appends, clears, reserves, copies, moves and list assignments on a few vectors, each against a
// std::vector, so that every pair of inline and heap storage meets in a copy or a move.
TEST(InlineVectorTest, BehavesAsAVectorUnderRandomOperations) {
  std::vector<Small> vectors(4);
  std::vector<std::vector<int32_t>> models(4);
  std::mt19937 random(20250517);
  for (int step = 0; step < 100000; ++step) {
    const size_t a = random() % 4, b = random() % 4;
    switch (random() % 10) {
      case 0: vectors[a].clear(), models[a].clear(); break;
      case 1: vectors[a] = vectors[b], models[a] = models[b]; break;
      case 2: {
        Small moved(std::move(vectors[b]));
        std::vector<int32_t> movedModel = std::move(models[b]);
        models[b].clear();
        ASSERT_TRUE(vectors[b].empty()) << "step " << step;  // a vector moved from is empty
        vectors[a] = std::move(moved);
        models[a] = std::move(movedModel);
        break;
      }
      case 3: vectors[a] = {int32_t(step), 1, 2}, models[a] = {int32_t(step), 1, 2}; break;
      case 4: vectors[a] = {int32_t(step)}, models[a] = {int32_t(step)}; break;
      case 5: {  // onto itself: unchanged
        const Small& same = vectors[a];
        vectors[a] = same;
        break;
      }
      case 6: vectors[a].reserve(random() % 8); break;  // room only: the values stay
      default: {
        const auto value = int32_t(random());
        vectors[a].push_back(value);
        models[a].push_back(value);
        if (!models[a].empty() && random() % 2) {
          vectors[a][0] = -value;
          models[a][0] = -value;
        }
      }
    }
    if (models[a].size() > 40) vectors[a].clear(), models[a].clear();
    ExpectSame(vectors[a], models[a], step);
    ExpectSame(vectors[b], models[b], step);
    ASSERT_EQ(vectors[a] == vectors[b], models[a] == models[b]) << "step " << step;
  }
  const Small copy(vectors[0]);
  ExpectSame(copy, models[0], -1);
}

}  // namespace
