// The network steps of a member class (ObjectClassBase) run on real network features: its weighted
// fields, PushNetworkAttributes over a cursor of its features and PrepareNetworkFeatures over a set.
// Each test first moves the logical network's values away from the rows, then lets the class's step
// bring them back.
#include <gtest/gtest.h>

#include "classes/object_class_base.h"
#include "simple_edge_fixture.h"
#include "wendle/object_set.h"

namespace network_test {
namespace {

class NetworkClassStepsTest : public SimpleEdgeTest {
 protected:
  // Mains gets the integer field DIAMETER, tied to the edge weight "Diameter" (weight_); the file is
  // reopened so that the class reads its weights afresh.
  void SetUp() override {
    SimpleEdgeTest::SetUp();
    if (HasFatalFailure()) return;
    auto fields = MakeFields({{u"DIAMETER", kFieldTypeInteger}});
    InterfacePtr<IFieldDefinition> field;
    ASSERT_EQ(fields->FieldAt(0, field.Reset()), S_OK);
    ASSERT_EQ(Mains()->AddField(field.Get()), S_OK) << Utf16ToUtf8(PendingError());
    auto schema = Logical<ILogicalNetworkSchemaEdit>();
    ASSERT_EQ(schema->AddWeight(BString(u"Diameter"), 2, 0, &weight_), S_OK);
    ASSERT_EQ(schema->AddWeightAssociation(weight_, BString(kEdgeClassName), BString(u"DIAMETER")), S_OK);
    Reopen();
    ASSERT_EQ(Mains()->FindField(BString(u"DIAMETER"), &diameter_), S_OK);
    ASSERT_EQ(Mains()->FindField(BString(u"Enabled"), &enabled_), S_OK);
  }

  static ObjectClassBase& Base(IGeometryClass* featureClass) {
    return *static_cast<ObjectClassBase*>(As<IDataset>(featureClass).Get());
  }

  // A stored edge of Mains along y = `y` with the given Enabled and DIAMETER values; its object ID.
  LONG AddEdgeWith(double y, SHORT enabled, int32_t diameter) {
    const LONG oid = AddEdgeBetween({{0, y}, {10, y}});
    auto edge = Edge(oid);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I2;
    value.iVal = enabled;
    EXPECT_EQ(edge->PutValue(enabled_, Variant(value)), S_OK);
    EXPECT_EQ(edge->PutValue(diameter_, Variant(diameter)), S_OK);
    EXPECT_EQ(edge->Store(), S_OK) << Utf16ToUtf8(PendingError());
    return oid;
  }

  // The edge element of `oid` as the logical network holds it: disabled, and its Diameter weight.
  std::pair<bool, Variant> HeldFor(LONG oid) {
    auto attributes = Logical<INetworkElementAttributes>();
    const LONG eid = ViewOf(oid).eid;
    VARIANT_BOOL disabled = VARIANT_FALSE;
    Variant weight;
    EXPECT_EQ(attributes->GetDisabled(eid, 2, &disabled), S_OK);
    EXPECT_EQ(attributes->GetWeightValue(eid, 2, weight_, &weight), S_OK);
    return {disabled == VARIANT_TRUE, weight};
  }

  // Moves the logical network's values of `oid`'s element away from its row: enabled, weight -1.
  void Scramble(LONG oid) {
    auto attributes = Logical<INetworkElementAttributes>();
    const LONG eid = ViewOf(oid).eid;
    ASSERT_EQ(attributes->SetDisabled(eid, 2, VARIANT_FALSE), S_OK);
    ASSERT_EQ(attributes->SetWeightValue(eid, 2, weight_, Variant(int32_t{-1})), S_OK);
  }

  LONG weight_ = -1;
  LONG diameter_ = -1;
  LONG enabled_ = -1;
};

// A field tied to a weight of the class is weighted; the enabled field and the shape are not.
TEST_F(NetworkClassStepsTest, AFieldWithAWeightIsWeighted) {
  auto mains = Mains();
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(mains->Fields(fields.Reset()), S_OK);
  for (const auto& [name, expected] : {std::pair{u"DIAMETER", VARIANT_TRUE}, std::pair{u"Enabled", VARIANT_FALSE},
                                       std::pair{u"SHAPE", VARIANT_FALSE}}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    LONG index = -1;
    InterfacePtr<IFieldDefinition> field;
    ASSERT_EQ(fields->FindField(BString(name), &index), S_OK);
    ASSERT_EQ(fields->FieldAt(index, field.Reset()), S_OK);
    VARIANT_BOOL is = expected == VARIANT_TRUE ? VARIANT_FALSE : VARIANT_TRUE;
    EXPECT_EQ(Base(mains.Get()).IsWeightedField(field.Get(), &is), S_OK);
    EXPECT_EQ(is, expected);
  }
}

// Every feature of the cursor hands its enabled value and its weight to the logical network.
TEST_F(NetworkClassStepsTest, PushNetworkAttributesSyncsEveryFeatureOfTheCursor) {
  StartEditing();
  const LONG open = AddEdgeWith(0, 1, 300), shut = AddEdgeWith(20, 0, 150);
  StopEditing(true);
  Reopen();
  for (LONG oid : {open, shut}) Scramble(oid);
  auto mains = Mains();
  InterfacePtr<IFeatureRowCursor> cursor;
  ASSERT_EQ(mains->SearchFeatures(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Base(mains.Get()).PushNetworkAttributes(cursor.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(HeldFor(open), std::make_pair(false, Variant(int32_t{300})));
  EXPECT_EQ(HeldFor(shut), std::make_pair(true, Variant(int32_t{150})));
}

// The set's features push what they mark as changed or pending: a feature marked pending hands on
// its values, an unchanged one leaves the logical network as it is.
TEST_F(NetworkClassStepsTest, PrepareNetworkFeaturesSyncsPendingFeaturesOfTheSet) {
  StartEditing();
  const LONG pending = AddEdgeWith(0, 0, 300), unchanged = AddEdgeWith(20, 0, 150);
  StopEditing(true);
  Reopen();
  for (LONG oid : {pending, unchanged}) Scramble(oid);
  auto mains = Mains();
  auto marked = Edge(pending), untouched = Edge(unchanged);
  ASSERT_EQ(As<INetworkAttributeSync>(marked)->MarkNetworkAttributesPending(), S_OK);
  auto set = Create<IObjectSet>(CLSID_ObjectSet);
  ASSERT_EQ(set->Add(marked.Get()), S_OK);
  ASSERT_EQ(set->Add(untouched.Get()), S_OK);
  EXPECT_EQ(Base(mains.Get()).PrepareNetworkFeatures(set.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(HeldFor(pending), std::make_pair(true, Variant(int32_t{300})));
  EXPECT_EQ(HeldFor(unchanged), std::make_pair(false, Variant(int32_t{-1})));
}

}  // namespace
}  // namespace network_test
