// The copy map the record-copy tests hand in, through the names those functions call it by
// (IDatasetMapping, IDatasetMappingEntry): a mapped source ID of its dataset type gives the copy's
// ID, anything else no entry.
#include <gtest/gtest.h>

#include "test_support/dataset_mapping.h"

namespace {

TEST(DatasetMappingTest, MapsSourceIdsOfOneTypeToTheirCopies) {
  test_support::DatasetMapping* filled = nullptr;
  InterfacePtr<IDatasetMapping> mapping = test_support::NewDatasetMapping(&filled);
  filled->Map(7, 107);
  filled->Map(7, 907, 11);
  const struct {
    LONG source, type;
    HRESULT answer;
    LONG target;
  } cases[] = {{7, 5, S_OK, 107}, {7, 11, S_OK, 907}, {8, 5, S_FALSE, -1}, {107, 5, S_FALSE, -1}};
  for (const auto& c : cases) {
    InterfacePtr<IUnknown> entry;
    EXPECT_EQ(mapping->FindByID(c.source, c.type, entry.Reset()), c.answer) << c.source;
    LONG target = -1;
    if (auto copy = InterfacePtr<IDatasetMappingEntry>::ConstructQuery(entry)) {
      EXPECT_EQ(copy->TargetID(&target), S_OK);
    }
    EXPECT_EQ(target, c.target) << c.source;
  }
  EXPECT_EQ(filled->LookUps(), 4);
  EXPECT_EQ(mapping->FindByID(7, 5, nullptr), E_POINTER);
}

}  // namespace
