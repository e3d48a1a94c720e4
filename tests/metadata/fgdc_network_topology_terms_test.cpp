// The FGDC vector object terms of classes that take part in a geometric network or a topology, on a
// real network and a real topology with rules in a SQLite geodatabase: the network role of a
// junction and an edge class, and a topology member's settings and the IDs of the rules it takes
// part in. Everything is read from the file reopened in a fresh workspace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/network.h"
#include "interfaces/rules.h"
#include "interfaces/topology.h"
#include "metadata/fgdc_builders.h"
#include "metadata_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace fgdc_network_topology_terms_test {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;

// Each test builds its classes in the "Water" dataset, drops its references, then reads a class
// back with StoredMember and passes it to Sync. Sync writes into one in-memory document that
// outlives the reopening, so Text and Count can check the entries of several classes side by side.
class FgdcNetworkTopologyTermsTest : public sqlite_test::SqliteTest {
 protected:
  static constexpr const char16_t* kDatasetName = u"Water";

  void SetUp() override {
    SqliteTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the geodatabase is used.
    if (HasFatalFailure()) return;
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    // The origin and units are set before the dataset is created, because the dataset takes its
    // spatial reference at creation.
    ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(-1000, -1000, 1000), S_OK);
    CreateFeatureDataset(kDatasetName, reference.Get());
    dataset_ = OpenDataset(kDatasetName);
    ASSERT_TRUE(dataset_);
    ASSERT_EQ(S_OK, document_.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER));
    // The document starts as a bare root, so any element found later was written by Sync.
    ASSERT_EQ(S_OK, document_->LoadFromText(MetaText("<metadata/>")));
  }

  void TearDown() override { dataset_ = nullptr; }

  // A feature class `name` of the dataset with OBJECTID, SHAPE of `shapeType`, "Enabled" and
  // "AncillaryRole", its rows made by `instanceClass` (null: plain features).
  InterfacePtr<IGeometryClass> MakeClass(const char16_t* name, const GUID* instanceClass, LONG featureType,
                                         LONG shapeType) {
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = shapeType},
                              {u"Enabled", kFieldTypeSmallInteger},
                              {u"AncillaryRole", kFieldTypeSmallInteger}});
    InterfacePtr<IGeometryClass> made;
    // A failure here is recorded without stopping, since gtest's ASSERT macros cannot be used in a
    // function that returns a value. Callers therefore check the returned pointer themselves.
    EXPECT_EQ(dataset_->CreateFeatureClassInDataset(BString(name), As<IFieldListEdit>(fields).Get(), instanceClass,
                                                    nullptr, featureType, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  // The class `name` of the dataset, opened through the dataset of a fresh workspace.
  InterfacePtr<IGeometryClass> StoredMember(const char16_t* name) {
    // The fixture's own dataset reference is dropped before Reopen, so that it doesn't carry the
    // old workspace's dataset over into the new one.
    dataset_ = nullptr;
    Reopen();
    dataset_ = OpenDataset(kDatasetName);
    InterfacePtr<IGeometryClass> opened;
    EXPECT_TRUE(dataset_);
    // EXPECT_TRUE does not stop the function, so this return keeps a null dataset from being used
    // below.
    if (!dataset_) return opened;
    EXPECT_EQ(As<IUnfilteredClassLookup>(dataset_)->UnfilteredClassByName(BString(name), opened.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return opened;
  }

  // Runs the builder on one class. `index` picks the "vornterm" entry that receives the terms, so
  // a second class needs a different index to leave the first one's entry alone.
  HRESULT Sync(IGeometryClass* featureClass, LONG index) {
    Variant value(static_cast<IUnknown*>(featureClass));
    return fgdc::SyncFeatureClass(document_.Get(), value, index);
  }

  std::string Text(const std::string& path) {
    BSTR text = nullptr;
    if (document_->GetElementText(MetaText("spdoinfo/ptvctinf/" + path), &text) != S_OK) return "<none>";
    return MetaUtf8(text);
  }

  LONG Count(const std::string& path) {
    // The result of the call is not checked; if it sets nothing, -1 remains and cannot pass for a
    // real count of 0.
    LONG count = -1;
    document_->CountElements(MetaText("spdoinfo/ptvctinf/" + path), &count);
    return count;
  }

  // The ID is needed to build topology rules, which name their classes by ID and not by pointer.
  static LONG ClassIdOf(IGeometryClass* featureClass) {
    LONG id = -1;
    EXPECT_EQ(featureClass->ObjectClassID(&id), S_OK);
    return id;
  }

  // Builds a rule covering all subtypes of its classes. Leaving out `destination` gives -1, which
  // makes a rule on the origin class alone: Rule(1, blocksId) sets no destination, while Rule(4,
  // parcelsId, blocksId) sets both ends.
  static InterfacePtr<ITopologyRuleDefinition> Rule(LONG type, LONG origin, LONG destination = -1) {
    auto rule = Create<ITopologyRuleDefinition>(CLSID_TopologyRule);
    EXPECT_EQ(rule->SetTopologyRuleType(type), S_OK);
    EXPECT_EQ(rule->SetOriginClassID(origin), S_OK);
    EXPECT_EQ(rule->SetAllOriginSubtypes(VARIANT_TRUE), S_OK);
    if (destination >= 0) {
      EXPECT_EQ(rule->SetDestinationClassID(destination), S_OK);
      EXPECT_EQ(rule->SetAllDestinationSubtypes(VARIANT_TRUE), S_OK);
    }
    return rule;
  }

  InterfacePtr<IFeatureDataset> dataset_;
  InterfacePtr<IMetadataElementsEx> document_;
};

// The two classes differ in the role arguments they are added with, so the test covers a class
// with an ancillary role field and one without.
TEST_F(FgdcNetworkTopologyTermsTest, ClassesOfAGeometricNetworkGetTheirNetworkRole) {
  auto valves = MakeClass(u"Valves", &CLSID_SimpleJunctionFeature, 7, kGeometryPoint);
  auto mains = MakeClass(u"Mains", &CLSID_SimpleEdgeFeature, 8, kGeometryPolyline);
  ASSERT_TRUE(valves && mains);
  InterfacePtr<IGeometricNetworkAccess> network;
  ASSERT_EQ(As<IDatasetGeometricNetworks>(dataset_)->CreateNetworkInDataset(BString(u"WaterNet"), 1, 0, nullptr, 0,
                                                                            network.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  // Role value 1 together with the "AncillaryRole" field is what later reads back as "Source
  // Sink"; the 0 and null field given for Mains read back as "None".
  ASSERT_EQ(network->AddNetworkClass(valves.Get(), BString(u"Enabled"), 1, BString(u"AncillaryRole")), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(network->AddNetworkClass(mains.Get(), BString(u"Enabled"), 0, nullptr), S_OK)
      << Utf16ToUtf8(PendingError());
  // The network and class references go before StoredMember reopens the file, so the terms come
  // from what was stored and not from these objects.
  network = nullptr;
  valves = mains = nullptr;

  auto storedValves = StoredMember(u"Valves");
  ASSERT_TRUE(storedValves);
  ASSERT_EQ(Sync(storedValves.Get(), 0), S_OK);
  // This reopens the workspace a second time; the document keeps the Valves entry, and Mains goes
  // to index 1.
  auto storedMains = StoredMember(u"Mains");
  ASSERT_TRUE(storedMains);
  ASSERT_EQ(Sync(storedMains.Get(), 1), S_OK);

  EXPECT_EQ(Text("vornterm[0]/efeatyp"), "Simple Junction");
  EXPECT_EQ(Text("vornterm[0]/vorntopo"), "TRUE");
  EXPECT_EQ(Text("vornterm[0]/netwrole"), "Source Sink");
  EXPECT_EQ(Text("vornterm[1]/efeatyp"), "Simple Edge");
  EXPECT_EQ(Text("vornterm[1]/vorntopo"), "TRUE");
  EXPECT_EQ(Text("vornterm[1]/netwrole"), "None");
  // No topology terms for network classes.
  EXPECT_EQ(Count("vornterm/XYRank"), 0);
  EXPECT_EQ(Count("vornterm/partTopoRules"), 0);
}

// Parcels and Blocks join the topology and Outside stays in the dataset only, which separates
// topology membership from merely sharing a dataset.
TEST_F(FgdcNetworkTopologyTermsTest, ATopologyMemberGetsItsSettingsAndTheRulesItTakesPartIn) {
  auto parcels = MakeClass(u"Parcels", nullptr, 1, kGeometryPolygon);
  auto blocks = MakeClass(u"Blocks", nullptr, 1, kGeometryPolygon);
  auto outside = MakeClass(u"Outside", nullptr, 1, kGeometryPolygon);
  ASSERT_TRUE(parcels && blocks && outside);
  // The IDs are taken while the classes are open; parcelsId is used again after the reopening to
  // ask the stored topology for its rules.
  const LONG parcelsId = ClassIdOf(parcels.Get());
  const LONG blocksId = ClassIdOf(blocks.Get());
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(As<IDatasetTopologies>(dataset_)->CreateTopologyInDataset(BString(u"Land_Topology"), 0.01, 100, nullptr,
                                                                       topology.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  // The numbers 1, 2 and 3 are all different, so a mix-up would show: they come back as topoWeight
  // "1.000000", XYRank "2" and ZRank "3".
  ASSERT_EQ(topology->AddClass(parcels.Get(), 1, 2, 3, VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(topology->AddClass(blocks.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  auto rules = As<ITopologyRuleCollection>(topology);
  // Parcels is in three of these four rules, as origin of types 4, 1 and 3. The rule on Blocks
  // alone must not appear among its terms.
  for (const auto& rule : {Rule(4, parcelsId, blocksId), Rule(1, blocksId), Rule(1, parcelsId), Rule(3, parcelsId)})
    ASSERT_EQ(rules->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
  rules = nullptr;
  topology = nullptr;
  parcels = blocks = outside = nullptr;

  auto stored = StoredMember(u"Parcels");
  ASSERT_TRUE(stored);
  ASSERT_EQ(Sync(stored.Get(), 0), S_OK);
  EXPECT_EQ(Text("vornterm[0]/vorntopo"), "TRUE");
  EXPECT_EQ(Text("vornterm[0]/XYRank"), "2");
  EXPECT_EQ(Text("vornterm[0]/ZRank"), "3");
  EXPECT_EQ(Text("vornterm[0]/topoWeight"), "1.000000");
  EXPECT_EQ(Text("vornterm[0]/validateEvents"), "TRUE");
  // The counterpart of the network test: a topology member gets no network role.
  EXPECT_EQ(Count("vornterm[0]/netwrole"), 0);

  // The IDs of the three rules Parcels takes part in, in the order the topology lists them.
  std::vector<std::string> expected;
  // The expected IDs are read from the stored topology, so the test does not depend on which
  // numbers the rules were given.
  InterfacePtr<IUnknown> storedTopology;
  ASSERT_EQ(As<ITopologyMemberClass>(stored)->Topology(storedTopology.Reset()), S_OK);
  InterfacePtr<IRuleEnumerator> ofParcels;
  ASSERT_EQ(As<ITopologyRuleCollection>(storedTopology)->RulesOfClass(parcelsId, ofParcels.Reset()), S_OK);
  InterfacePtr<IValidationRule> rule;
  // Any result other than S_OK ends the loop, so a failed Next shows up as a wrong size in the
  // check below.
  while (ofParcels->Next(rule.Reset()) == S_OK) {
    LONG id = -1;
    ASSERT_EQ(rule->ID(&id), S_OK);
    expected.push_back(std::to_string(id));
  }
  // Without this check, an empty list would let the comparison loop pass without comparing
  // anything.
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_EQ(Count("vornterm[0]/partTopoRules"), 3);
  // Position matters here: the j-th "partTopoRules" element must hold the j-th ID the topology
  // returned.
  for (size_t j = 0; j < expected.size(); ++j)
    EXPECT_EQ(Text("vornterm[0]/partTopoRules[" + std::to_string(j) + "]/topoRuleID"), expected[j]);

  // A class of the same dataset outside the topology gets no topology terms.
  auto plain = StoredMember(u"Outside");
  // Index 1 gives Outside an entry of its own, apart from the one Parcels filled, so the zero
  // count below is about Outside alone.
  ASSERT_EQ(Sync(plain.Get(), 1), S_OK);
  EXPECT_EQ(Text("vornterm[1]/vorntopo"), "FALSE");
  EXPECT_EQ(Count("vornterm[1]/XYRank"), 0);
}

}  // namespace fgdc_network_topology_terms_test
