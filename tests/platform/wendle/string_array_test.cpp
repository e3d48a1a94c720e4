/*
 * Applies the same 3000 pseudo-random steps to a StringArray and to a std::vector model. After
 * each step it compares the count, every element, the reads one place outside either end, and a
 * walk from back to front.
 */
#include "wendle/string_array.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Random appends, resizes, replacements and clears against a std::vector model.
TEST(StringArray, MatchesVectorModel) {
  // The fixed seed gives the same sequence on every run, so a failing step can be reproduced.
  std::mt19937 random(20240611);
  StringArray array;
  std::vector<std::u16string> model;
  for (int step = 0; step < 3000; ++step) {
    std::u16string text{u't', char16_t(u'a' + random() % 26), char16_t(u'0' + step % 10)};
    // Runs from -5 to 34, so SetAt also meets indexes it must refuse and SetSize meets negative
    // sizes, which must act as 0.
    LONG index = LONG(random() % 40) - 5;
    switch (random() % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
        EXPECT_EQ(array.Add(String(text.c_str())), LONG(model.size()));
        model.push_back(text);
        break;
      case 4:
      case 5:
      case 6: {
        bool inside = index >= 0 && size_t(index) < model.size();
        EXPECT_EQ(array.SetAt(index, String(text.c_str())), inside);
        if (inside) model[size_t(index)] = text;
        break;
      }
      case 7:
      case 8:
        array.SetSize(index);
        model.resize(size_t(std::max<LONG>(index, 0)));
        break;
      default:
        if (random() % 8 == 0) {
          array.RemoveAll();
          model.clear();
        }
    }
    ASSERT_EQ(array.Count(), LONG(model.size()));
    for (LONG i = -1; i <= array.Count(); ++i) {
      bool inside = i >= 0 && size_t(i) < model.size();
      // Reading at -1 or at Count() must yield an empty string.
      ASSERT_EQ(array[i].View(), inside ? std::u16string_view(model[size_t(i)]) : u"") << "index " << i;
    }
    auto walked = model.rbegin();
    for (auto it = array.rbegin(); it != array.rend(); ++it, ++walked) ASSERT_EQ(it->View(), *walked);
  }
}

}  // namespace
