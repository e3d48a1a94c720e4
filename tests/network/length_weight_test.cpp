// The length field of a network class made in a feature dataset: the class keeps the SHAPE_Length
// its caller gave, the class writes each stored shape's length into it, and a weight on it is the
// length weight, which a complex edge shares out over its edge elements by their lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "com/class_ids.h"
#include "logicalnet/logical_network.h"
#include "simple_edge_fixture.h"

namespace network_test {
namespace {

class LengthWeightTest : public SimpleEdgeTest {
 protected:
  // The complex edge class "Pipes" (OBJECTID, SHAPE, SHAPE_Length, Enabled) made in the dataset, a
  // member of the network with the double weight "Length" on SHAPE_Length.
  void SetUp() override {
    SimpleEdgeTest::SetUp();
    if (HasFatalFailure()) return;
    const sqlite_test::FieldSpec shape{.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPolyline};
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              shape,
                              {u"SHAPE_Length", kFieldTypeDouble},
                              {u"Enabled", kFieldTypeSmallInteger}});
    InterfacePtr<IGeometryClass> pipes;
    ASSERT_EQ(dataset_->CreateFeatureClassInDataset(BString(u"Pipes"), As<IFieldListEdit>(fields).Get(),
                                                    &CLSID_ComplexEdgeFeature, nullptr, 10, BString(u"SHAPE"), nullptr,
                                                    pipes.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(network_->AddNetworkClass(pipes.Get(), BString(u"Enabled"), 0, nullptr), S_OK)
        << Utf16ToUtf8(PendingError());
    pipesId_ = ClassIdOf(pipes.Get());
    pipes = nullptr;
    auto schema = Logical<ILogicalNetworkSchemaEdit>();
    ASSERT_EQ(schema->AddWeight(BString(u"Length"), 4, 0, &lengthWeight_), S_OK);
    ASSERT_EQ(schema->AddWeightAssociation(lengthWeight_, BString(u"Pipes"), BString(u"SHAPE_Length")), S_OK);
    ReopenWithPipes();
  }

  void ReopenWithPipes() {
    Reopen();
    ASSERT_EQ(As<INetworkMaintenance>(network_)->AttachNetworkClass(Pipes().Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }

  InterfacePtr<IGeometryClass> Pipes() { return Member(pipesId_); }

  // The Length weight of each edge element of pipe `oid`, in ascending order.
  std::vector<double> LengthWeights(LONG oid) {
    InterfacePtr<IEnumNetworkEID> list;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->FeatureElements(pipesId_, oid, 2, list.Reset())));
    std::vector<double> weights;
    LONG eid = 0;
    while (list && list->Next(&eid) == S_OK) {
      Variant value;
      EXPECT_EQ(Logical<INetworkElementAttributes>()->GetWeightValue(eid, 2, lengthWeight_, &value), S_OK);
      weights.push_back(value.vt == VT_R8 ? value.dblVal : -1);
    }
    std::sort(weights.begin(), weights.end());
    return weights;
  }

  LONG pipesId_ = -1;
  LONG lengthWeight_ = -1;
};

// The class keeps SHAPE_Length as its length field and writes the pipe's length there; a valve
// stored on the pipe splits it into elements of 4 and 6, whose Length weights share out its 10.
TEST_F(LengthWeightTest, AClassMadeInADatasetKeepsItsLengthFieldAndSharesTheLengthWeightOut) {
  InterfacePtr<IFieldDefinition> lengthField;
  ASSERT_EQ(Pipes()->LengthField(lengthField.Reset()), S_OK);
  BString name;
  ASSERT_EQ(lengthField->Name(&name), S_OK);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(static_cast<BSTR>(name), name.Length())), "SHAPE_Length");

  StartEditing();
  const LONG pipe = AddFeature(Pipes().Get(), Line({{0, 0}, {10, 0}}).Get());
  EXPECT_EQ(LengthWeights(pipe), (std::vector<double>{10}));
  AddJunctionAt(4, 0);
  StopEditing(true);
  ReopenWithPipes();

  InterfacePtr<IFeatureRow> stored;
  ASSERT_EQ(Pipes()->GetFeature(pipe, stored.Reset()), S_OK);
  LONG at = -1;
  ASSERT_EQ(Pipes()->FindField(BString(u"SHAPE_Length"), &at), S_OK);
  Variant length;
  ASSERT_EQ(stored->GetValue(at, &length), S_OK);
  ASSERT_EQ(length.vt, VT_R8);
  EXPECT_DOUBLE_EQ(length.dblVal, 10);
  const auto weights = LengthWeights(pipe);
  ASSERT_EQ(weights.size(), 2u);
  EXPECT_NEAR(weights[0], 4, 0.002);
  EXPECT_NEAR(weights[1], 6, 0.002);
}

}  // namespace
}  // namespace network_test
