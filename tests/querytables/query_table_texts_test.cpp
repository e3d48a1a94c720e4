/*
 * Compares two module text getters with exact literals, so changing either text fails.
 */
#include "querytables/query_table_texts.h"

#include <gtest/gtest.h>

namespace {

TEST(QueryTableTextsTest, ReadTheModuleTexts) {
  EXPECT_EQ(QueryTableDefaultName(), String(u"Query Table"));
  EXPECT_EQ(QueryTableOidFieldName(), String(u"OID"));
}

}  // namespace
