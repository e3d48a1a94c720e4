// The coverage dataset fixture itself: its classes are made with the coverage instance classes and
// hand out coverage features, and the topology field names with "#" and "$" pass the provider's
// quoting untouched, in both namings of the arc's node fields.
#include "test_support/coverage_dataset.h"

#include <gtest/gtest.h>

namespace sqlite_test {
namespace {

class CoverageDatasetTest : public CoverageTest {
 protected:
  static LONG Position(IGeometryClass* featureClass, const char16_t* name) {
    LONG position = -2;
    EXPECT_EQ(featureClass->FindField(BString(name), &position), S_OK);
    return position;
  }
};

TEST_F(CoverageDatasetTest, NodeFieldsNamedWithNumberSigns) {
  MakeCoverage();
  EXPECT_EQ(Position(arc_.Get(), u"FNODE#"), 2);
  EXPECT_EQ(Position(arc_.Get(), u"TNODE#"), 3);
  EXPECT_EQ(Position(arc_.Get(), u"$FROMNODE"), -1);
  EXPECT_EQ(Position(label_.Get(), u"$POLYGONID"), 4);
  // A node's "ARC#" is stored and read back, also by a plain SQLite connection.
  auto node = NewStored(node_.Get(), Point(1, 1).Get(), 12);
  EXPECT_TRUE(InterfacePtr<ITopoNodeFeature>::ConstructQuery(node.Get()));
  EXPECT_EQ(ValueOf(Fetch(node_.Get(), OidOf(node.Get())).Get(), 2), Variant(int32_t(12)));
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT \"ARC#\" FROM node"), std::vector<std::string>{"12"});
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT \"FNODE#\", \"TNODE#\" FROM arc"), std::vector<std::string>{});
}

TEST_F(CoverageDatasetTest, NodeFieldsNamedWithDollarSigns) {
  MakeCoverage({.dollarNodeFields = true});
  EXPECT_EQ(Position(arc_.Get(), u"$FROMNODE"), 2);
  EXPECT_EQ(Position(arc_.Get(), u"$TONODE"), 3);
  EXPECT_EQ(Position(arc_.Get(), u"FNODE#"), -1);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT \"$FROMNODE\", \"$TONODE\" FROM arc"), std::vector<std::string>{});
  // Label and polygon share their attribute fields from index 2.
  for (const char16_t* name : {u"NAME", u"CODE"}) EXPECT_EQ(Position(label_.Get(), name), Position(polygon_.Get(), name));
}

}  // namespace
}  // namespace sqlite_test
