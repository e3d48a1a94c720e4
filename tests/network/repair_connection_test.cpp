// The repair tool's edge connection, orphan junctions and element attributes on a real network:
// features stored as rows alone (no elements, as a repair finds them), junctions indexed in the
// tool's cell index, elements made through the tool and read back from the logical network (after a
// save, from a fresh workspace); warnings, messages, weights and enabled states.
#include <gtest/gtest.h>

#include <algorithm>

#include "interfaces/fields.h"
#include "network/element_id_map.h"
#include "network/repair_connectivity_tool.h"
#include "recording_repair_sink.h"
#include "repair_tool_support.h"
#include "simple_edge_fixture.h"
#include "wendle/variant.h"

namespace network_test {
namespace repair_connection_test {

// One edge element as the logical network holds it.
struct ElementView {
  LONG eid = 0, subId = 0, from = 0, to = 0;
  bool operator==(const ElementView&) const = default;
};
void PrintTo(const ElementView& e, std::ostream* out) {
  *out << "{eid " << e.eid << ", sub " << e.subId << ", " << e.from << " -> " << e.to << "}";
}

// SimpleEdgeTest's network (Valves, Mains, the orphan junctions) with one more member: the complex
// edge class "Ducts" (OBJECTID, SHAPE, Enabled, DIAMETER, LENGTH) whose DIAMETER carries the integer
// weight "Diameter" and whose LENGTH the double weight "Length". Ducts keeps no length field of its
// own (no SHAPE_Length), so the tests that share out a weight name LENGTH as the layout's measure
// field themselves (Measured). The workspace
// is being edited from SetUp on; a tool attached to the network with a log, a recording sink and a
// cell index over (-100, -100, 100, 100).
class RepairConnectionTest : public SimpleEdgeTest, public RepairToolUnderTest {
 protected:
  void SetUp() override {
    SimpleEdgeTest::SetUp();
    if (HasFatalFailure()) return;
    MakeDucts();
    if (HasFatalFailure()) return;
    ReopenAll();
    StartEditing();
    NewTool();
  }

  void TearDown() override {
    tool_.reset();
    SimpleEdgeTest::TearDown();
  }

  void MakeDucts() {
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPolyline},
                              {u"Enabled", kFieldTypeSmallInteger},
                              {u"DIAMETER", kFieldTypeInteger},
                              {u"LENGTH", kFieldTypeDouble}});
    InterfacePtr<IGeometryClass> ducts;
    ASSERT_EQ(dataset_->CreateFeatureClassInDataset(BString(u"Ducts"), As<IFieldListEdit>(fields).Get(),
                                                    &CLSID_ComplexEdgeFeature, nullptr, 10, BString(u"SHAPE"), nullptr,
                                                    ducts.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(network_->AddNetworkClass(ducts.Get(), BString(u"Enabled"), 0, nullptr), S_OK)
        << Utf16ToUtf8(PendingError());
    ductsId_ = ClassIdOf(ducts.Get());
    auto schema = Logical<ILogicalNetworkSchemaEdit>();
    ASSERT_EQ(schema->AddWeight(BString(u"Diameter"), 2, 0, &diameterWeight_), S_OK);
    ASSERT_EQ(schema->AddWeightAssociation(diameterWeight_, BString(u"Ducts"), BString(u"DIAMETER")), S_OK);
    ASSERT_EQ(schema->AddWeight(BString(u"Length"), 4, 0, &lengthWeight_), S_OK);
    ASSERT_EQ(schema->AddWeightAssociation(lengthWeight_, BString(u"Ducts"), BString(u"LENGTH")), S_OK);
  }

  void ReopenAll() {
    Reopen();
    ASSERT_EQ(As<INetworkMaintenance>(network_)->AttachNetworkClass(Ducts().Get()), S_OK)
        << Utf16ToUtf8(PendingError());
  }
  // Saves the edits and reads the file again in a fresh workspace.
  void SaveAndReopen() {
    StopEditing(true);
    tool_.reset();
    ReopenAll();
  }

  InterfacePtr<IGeometryClass> Ducts() { return Member(ductsId_); }

  void NewTool() {
    MakeTool(network_.Get(), "repair.log");
    if (HasFatalFailure()) return;
    tool_->SetContext(u"Mains");
    BuildRepairCellIndex(*tool_);
  }

  LONG Warnings() {
    const RepairCounts counts = Counts();
    EXPECT_EQ(counts.errors, 0);
    return counts.warnings;
  }

  // A stored row of `featureClass` with `shape` and no element (the network takes no part).
  static LONG StoreRowAlone(IGeometryClass* featureClass, IImportedGeometry* shape,
                            std::initializer_list<std::pair<const char16_t*, Variant>> values = {}) {
    auto feature = NewFeature(featureClass, shape);
    if (!feature) return -1;
    for (const auto& [name, value] : values) {
      LONG position = -1;
      EXPECT_EQ(featureClass->FindField(BString(name), &position), S_OK);
      EXPECT_TRUE(SUCCEEDED(feature->PutValue(position, value))) << Utf16ToUtf8(name);
    }
    EXPECT_EQ(As<IRowStorage>(feature)->StoreNewRow(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    EXPECT_EQ(feature->OID(&oid), S_OK);
    return oid;
  }

  // A valve stored through the network at (x, y), indexed in the tool's cell index; its EID.
  LONG IndexedValveAt(double x, double y) {
    const LONG oid = AddJunctionAt(x, y);
    const LONG eid = JunctionEid(valvesId_, oid);
    EXPECT_EQ(tool_->CellIndex().Insert(IndexedPoint{x, y, eid, oid, valvesId_}), S_OK);
    return eid;
  }
  LONG JunctionEid(LONG classId, LONG oid) {
    LONG eid = 0;
    EXPECT_TRUE(SUCCEEDED(Logical<ILogicalNetwork>()->ElementEID(classId, oid, 0, 1, &eid)));
    return eid;
  }

  // The edge elements of feature `oid` of `classId`, by sub ID.
  std::vector<ElementView> ElementsOf(LONG classId, LONG oid) {
    auto elements = Logical<ILogicalNetwork>();
    InterfacePtr<IEnumNetworkEID> list;
    EXPECT_TRUE(SUCCEEDED(elements->FeatureElements(classId, oid, 2, list.Reset())));
    std::vector<ElementView> views;
    LONG eid = 0;
    while (list && list->Next(&eid) == S_OK) {
      ElementView view{eid};
      LONG owner = 0, user = 0;
      EXPECT_EQ(elements->ElementOwner(eid, 2, &owner, &user, &view.subId), S_OK);
      EXPECT_EQ(Logical<ILogicalNetworkTopology>()->EdgeEnds(eid, &view.from, &view.to), S_OK);
      views.push_back(view);
    }
    std::sort(views.begin(), views.end(), [](auto& a, auto& b) { return a.subId < b.subId; });
    return views;
  }

  NetworkClassLayout LayoutOf(IGeometryClass* featureClass, LONG type) {
    NetworkClassLayout layout;
    EXPECT_EQ(tool_->LoadNetworkClassLayout(featureClass, type, layout), S_OK) << Utf16ToUtf8(PendingError());
    return layout;
  }

  // Ducts' layout with LENGTH as its measure field.
  NetworkClassLayout Measured() {
    NetworkClassLayout layout = LayoutOf(Ducts().Get(), 2);
    EXPECT_EQ(Ducts()->FindField(BString(u"LENGTH"), &layout.measureField), S_OK);
    return layout;
  }

  HRESULT Connect(IGeometryClass* featureClass, LONG oid, bool split, bool* orphan) {
    return Connect(featureClass, oid, split, orphan, LayoutOf(featureClass, 2));
  }
  HRESULT Connect(IGeometryClass* featureClass, LONG oid, bool split, bool* orphan, const NetworkClassLayout& layout) {
    auto feature = FeatureOf(featureClass, oid);
    if (!feature) return E_UNEXPECTED;
    return tool_->ConnectEdgeFeature(ClassIdOf(featureClass), oid, feature.Get(), layout, split, 0, orphan);
  }

  Variant Weight(LONG eid, LONG weightId) {
    Variant value;
    EXPECT_EQ(Logical<INetworkElementAttributes>()->GetWeightValue(eid, 2, weightId, &value), S_OK);
    return value;
  }
  bool Disabled(LONG eid, LONG type = 2) {
    VARIANT_BOOL disabled = VARIANT_FALSE;
    EXPECT_EQ(Logical<INetworkElementAttributes>()->GetDisabled(eid, type, &disabled), S_OK);
    return disabled == VARIANT_TRUE;
  }

  // Duct `oid` as two elements, sub ID 0 from `from` to `middle` and 1 on to `to`, with the length
  // weights given; the elements (none when they differ).
  std::vector<ElementView> ExpectCutAt(LONG oid, LONG from, LONG middle, LONG to, double first, double second) {
    const auto elements = ElementsOf(ductsId_, oid);
    EXPECT_EQ(elements.size(), 2u);
    if (elements.size() != 2) return {};
    EXPECT_EQ(elements[0], (ElementView{elements[0].eid, 0, from, middle}));
    EXPECT_EQ(elements[1], (ElementView{elements[1].eid, 1, middle, to}));
    EXPECT_EQ(Weight(elements[0].eid, lengthWeight_), Variant(first));
    EXPECT_EQ(Weight(elements[1].eid, lengthWeight_), Variant(second));
    return elements;
  }

  LONG ductsId_ = -1, diameterWeight_ = -1, lengthWeight_ = -1;
};

// An edge between two indexed junctions gets one element from the first to the second, owned by the
// edge with sub ID 0; nothing is warned, and the network is consistent once saved and read again.
TEST_F(RepairConnectionTest, EdgeMeetsIndexedJunctionsAtBothEnds) {
  const LONG from = IndexedValveAt(0, 0), to = IndexedValveAt(10, 0);
  const LONG edge = StoreRowAlone(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
  bool orphan = true;
  ASSERT_EQ(Connect(Mains().Get(), edge, false, &orphan), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(orphan);
  EXPECT_EQ(Warnings(), 0);
  EXPECT_EQ(LogText(), "");
  EXPECT_TRUE(sink_->calls.empty());
  SaveAndReopen();
  const auto elements = ElementsOf(mainsId_, edge);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].from, from);
  EXPECT_EQ(elements[0].to, to);
  EXPECT_EQ(OwnerOf(elements[0].eid, 2), (ElementOwnerIds{mainsId_, edge, 0}));
  EXPECT_TRUE(NetworkIsConsistent());
}

// An end on no indexed junction gets a new orphan junction feature, the warning and message 383,
// the flag set, and the orphan enters the index; the orphan is stored with its element.
TEST_F(RepairConnectionTest, OrphanJunctionInsertedAtAnEndWithoutJunction) {
  const LONG from = IndexedValveAt(0, 0);
  const LONG edge = StoreRowAlone(Mains().Get(), Line({{0, 0}, {10, 5}}).Get());
  bool orphan = false;
  ASSERT_EQ(Connect(Mains().Get(), edge, false, &orphan), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(orphan);
  EXPECT_EQ(Warnings(), 1);
  EXPECT_EQ(LogText(), "Warning(Mains): " + RepairText(u"Orphan Junction Inserted for Edge OID=%d", edge) + "\r\n");
  EXPECT_EQ(sink_->calls,
            std::vector<std::string>{
                "message " + RepairText(u"Orphan junction inserted for edge OID=%d, feature class Mains", edge)});
  IndexedPoint found[4];
  int32_t count = 4;
  ASSERT_EQ(tool_->CellIndex().RadiusQuery(10, 5, found, count), S_OK);
  ASSERT_EQ(count, 1);
  const LONG orphanEid = found[0].elementId;
  EXPECT_EQ(found[0].classId, orphanId_);

  SaveAndReopen();
  const LONG orphanOid = OrphanAt(10, 5);
  ASSERT_NE(orphanOid, -1);
  EXPECT_EQ(found[0].objectId, orphanOid);
  EXPECT_EQ(JunctionEid(orphanId_, orphanOid), orphanEid);
  const auto elements = ElementsOf(mainsId_, edge);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].from, from);
  EXPECT_EQ(elements[0].to, orphanEid);
  EXPECT_TRUE(NetworkIsConsistent());
}

// Two junctions within the tolerance of the from end: the first the index answers is used (the
// lower x), with the warning and message 384.
TEST_F(RepairConnectionTest, CoincidentJunctionsAtTheFromEnd) {
  const LONG first = IndexedValveAt(0, 0), to = IndexedValveAt(10, 0);
  ASSERT_EQ(tool_->CellIndex().Insert(IndexedPoint{0.001, 0, to, 999, valvesId_}), S_OK);
  const LONG edge = StoreRowAlone(Mains().Get(), Line({{0, 0}, {10, 0}}).Get());
  bool orphan = true;
  ASSERT_EQ(Connect(Mains().Get(), edge, false, &orphan), S_OK);
  EXPECT_FALSE(orphan);
  EXPECT_EQ(LogText(), "Warning(Mains): " + RepairText(u"Coincident From junctions OID=%d", edge) + "\r\n");
  EXPECT_EQ(sink_->calls, std::vector<std::string>{
                              "message " + RepairText(u"Indeterminate connectivity due to coincident junctions for "
                                                      u"edge OID=%d, feature class Mains",
                                                      edge)});
  const auto elements = ElementsOf(mainsId_, edge);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].from, first);
  EXPECT_EQ(elements[0].to, to);
}

// A shape shorter than the tolerance, or none, answers S_FALSE and adds nothing.
TEST_F(RepairConnectionTest, UnusableShapesAddNothing) {
  IndexedValveAt(0, 0);
  auto elements = Logical<ILogicalNetwork>();
  LONG junctions = 0, edges = 0;
  ASSERT_EQ(elements->JunctionCount(&junctions), S_OK);
  ASSERT_EQ(elements->EdgeCount(&edges), S_OK);
  const auto layout = LayoutOf(Mains().Get(), 2);
  for (auto shape : {Line({{0, 0}, {0.001, 0}}), InterfacePtr<IImportedGeometry>()}) {
    auto feature = NewFeature(Mains().Get(), shape.Get());
    bool orphan = true;
    EXPECT_EQ(tool_->ConnectEdgeFeature(mainsId_, 77, feature.Get(), layout, false, 0, &orphan), S_FALSE);
    EXPECT_FALSE(orphan);
  }
  LONG junctionsAfter = 0, edgesAfter = 0;
  ASSERT_EQ(elements->JunctionCount(&junctionsAfter), S_OK);
  ASSERT_EQ(elements->EdgeCount(&edgesAfter), S_OK);
  EXPECT_EQ(junctionsAfter, junctions);
  EXPECT_EQ(edgesAfter, edges);
  EXPECT_EQ(Warnings(), 0);
}

// The layout of Ducts: its enabled field, its two weight fields in field order with their weight
// IDs, no measure (the class has no length field); Valves has its enabled field and no weight.
TEST_F(RepairConnectionTest, ClassLayouts) {
  auto position = [&](const char16_t* name) {
    LONG at = -1;
    EXPECT_EQ(Ducts()->FindField(BString(name), &at), S_OK);
    return at;
  };
  const auto ducts = LayoutOf(Ducts().Get(), 2);
  EXPECT_EQ(ducts.elementType, 2);
  EXPECT_EQ(ducts.enabledField, position(u"Enabled"));
  EXPECT_EQ(ducts.measureField, -1);
  EXPECT_EQ(ducts.weightCount, 2);
  EXPECT_EQ(ducts.weightFields, (std::vector<LONG>{position(u"DIAMETER"), position(u"LENGTH")}));
  EXPECT_EQ(ducts.weightIds, (std::vector<LONG>{diameterWeight_, lengthWeight_}));
  const auto valves = LayoutOf(Valves().Get(), 1);
  EXPECT_EQ(valves.elementType, 1);
  EXPECT_GE(valves.enabledField, 0);
  EXPECT_EQ(valves.measureField, -1);
  EXPECT_EQ(valves.weightCount, 0);
  EXPECT_TRUE(valves.weightFields.empty());
}

// A complex edge of five vertices with a junction at vertex 2 only: two elements, sub ID 0 from the
// from junction to it and sub ID 1 on to the to junction, each taking its share of the length
// weight (the diameter whole); after a save the network reads them back.
TEST_F(RepairConnectionTest, ComplexEdgeCutAtAVertexJunction) {
  const LONG from = IndexedValveAt(0, 0), middle = IndexedValveAt(6, 0), to = IndexedValveAt(10, 0);
  const LONG duct = StoreRowAlone(Ducts().Get(), Line({{0, 0}, {2, 0}, {6, 0}, {7, 0}, {10, 0}}).Get(),
                                  {{u"DIAMETER", Variant(int32_t{300})},
                                   {u"Enabled", Variant(int32_t{1})},
                                   {u"LENGTH", Variant(10.0)}});
  bool orphan = true;
  ASSERT_EQ(Connect(Ducts().Get(), duct, true, &orphan, Measured()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(orphan);
  EXPECT_EQ(Warnings(), 0);
  SaveAndReopen();
  const auto elements = ExpectCutAt(duct, from, middle, to, 6.0, 4.0);
  for (const auto& element : elements) {
    EXPECT_EQ(Weight(element.eid, diameterWeight_), Variant(int32_t{300}));
    EXPECT_FALSE(Disabled(element.eid));
  }
}

// Vertex 2 coincides with vertex 4 (the line turns back on itself): the earlier one is avoided (the
// warning and message 380, as a junction lies there) and the later one takes the junction. With no
// interior junction at all the edge gets one element.
TEST_F(RepairConnectionTest, CoincidentInteriorVerticesAvoidTheEarlier) {
  const LONG from = IndexedValveAt(0, 0), middle = IndexedValveAt(4, 0), to = IndexedValveAt(8, 0);
  const LONG duct = StoreRowAlone(Ducts().Get(), Line({{0, 0}, {2, 0}, {4, 0}, {4, 3}, {4, 0}, {8, 0}}).Get(),
                                  {{u"LENGTH", Variant(14.0)}});
  const LONG straight = StoreRowAlone(Ducts().Get(), Line({{0, 0}, {1, 1}, {8, 0}}).Get());
  tool_->SetContext(u"Ducts");
  bool orphan = true;
  ASSERT_EQ(Connect(Ducts().Get(), duct, true, &orphan, Measured()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Connect(Ducts().Get(), straight, true, &orphan, Measured()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Warnings(), 1);
  EXPECT_EQ(LogText(),
            "Warning(Ducts): " + RepairText(u"Junction connected at coincident vertices avoided on Edge OID=%d", duct) +
                "\r\n");
  EXPECT_EQ(sink_->calls,
            std::vector<std::string>{"message " + RepairText(u"Junction connected at coincident vertices "
                                                             u"avoided on edge OID=%d, feature class Ducts",
                                                             duct)});
  ExpectCutAt(duct, from, middle, to, 10.0, 4.0);
  const auto whole = ElementsOf(ductsId_, straight);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0], (ElementView{whole[0].eid, 0, from, to}));
}

// The enabled value: 1 and NULL leave the element enabled, 0 and 2 disable it; a NULL weight is
// written as 0; a fraction scales only the weight of the measure field (LENGTH, whose position is
// not its weight ID), never DIAMETER's.
TEST_F(RepairConnectionTest, EnabledStateAndWeights) {
  const LONG j1 = IndexedValveAt(0, 0), j2 = IndexedValveAt(10, 0);
  const auto layout = Measured();
  ASSERT_NE(layout.measureField, lengthWeight_);
  Variant null;
  null.vt = VT_NULL;
  struct Case {
    const char* name;
    Variant enabled;
    Variant diameter;
    double fraction;
    bool disabled;
    Variant diameterWeight;
    Variant lengthWeight;
  };
  const Case cases[] = {
      {"enabled 1", Variant(int32_t{1}), Variant(int32_t{40}), 0, false, Variant(int32_t{40}), Variant(10.0)},
      {"enabled NULL", null, null, 0, false, Variant(int32_t{0}), Variant(10.0)},
      {"enabled 0", Variant(int32_t{0}), Variant(int32_t{40}), 0, true, Variant(int32_t{40}), Variant(10.0)},
      {"enabled 2", Variant(int32_t{2}), Variant(int32_t{40}), 0, true, Variant(int32_t{40}), Variant(10.0)},
      {"a quarter", Variant(int32_t{1}), Variant(int32_t{40}), 0.25, false, Variant(int32_t{40}), Variant(2.5)},
  };
  LONG user = 500;
  for (const Case& c : cases) {
    auto feature = NewFeature(Ducts().Get(), Line({{0, 0}, {10, 0}}).Get());
    ASSERT_TRUE(SUCCEEDED(feature->PutValue(layout.enabledField, c.enabled))) << c.name;
    ASSERT_TRUE(SUCCEEDED(feature->PutValue(layout.weightFields[0], c.diameter))) << c.name;
    ASSERT_TRUE(SUCCEEDED(feature->PutValue(layout.measureField, Variant(10.0)))) << c.name;
    const LONG eid = AddEdge(ductsId_, user++, j1, j2);
    ASSERT_EQ(tool_->ApplyElementAttributes(feature.Get(), eid, layout, c.fraction), S_OK) << c.name;
    EXPECT_EQ(Disabled(eid), c.disabled) << c.name;
    EXPECT_EQ(Weight(eid, diameterWeight_), c.diameterWeight) << c.name;
    EXPECT_EQ(Weight(eid, lengthWeight_), c.lengthWeight) << c.name;
  }
}

// The features listed get their stored values on every element the map holds for them, in a fetch
// of the class; a listed feature the map does not hold is passed over.
TEST_F(RepairConnectionTest, RefreshedAttributesOfListedFeatures) {
  const LONG j1 = IndexedValveAt(0, 0), j2 = IndexedValveAt(5, 0), j3 = IndexedValveAt(10, 0);
  const LONG mapped = StoreRowAlone(Ducts().Get(), Line({{0, 0}, {5, 0}, {10, 0}}).Get(),
                                    {{u"DIAMETER", Variant(int32_t{7})}, {u"Enabled", Variant(int32_t{0})}});
  const LONG unmapped = StoreRowAlone(Ducts().Get(), Line({{0, 0}, {10, 0}}).Get(),
                                      {{u"DIAMETER", Variant(int32_t{9})}, {u"Enabled", Variant(int32_t{0})}});
  const LONG first = AddEdge(ductsId_, mapped, j1, j2, 0), second = AddEdge(ductsId_, mapped, j2, j3, 1);
  const LONG other = AddEdge(ductsId_, unmapped, j1, j3, 0);
  ElementIdMap map;
  ASSERT_EQ(map.AddElementIdValue(mapped, 0, first, true), S_OK);
  ASSERT_EQ(map.AddElementIdValue(mapped, 1, second, true), S_OK);
  ASSERT_EQ(tool_->RefreshElementAttributes(Ducts().Get(), LayoutOf(Ducts().Get(), 2), map, {unmapped, mapped}), S_OK)
      << Utf16ToUtf8(PendingError());
  for (LONG eid : {first, second}) {
    EXPECT_TRUE(Disabled(eid));
    EXPECT_EQ(Weight(eid, diameterWeight_), Variant(int32_t{7}));
  }
  EXPECT_FALSE(Disabled(other));
  EXPECT_NE(Weight(other, diameterWeight_), Variant(int32_t{9}));
}

// A junction feature without element gets one (sub ID 0, owned by it); one without a shape gets
// none (S_FALSE, EID 0).
TEST_F(RepairConnectionTest, JunctionElementForAFeature) {
  const LONG valve = StoreRowAlone(Valves().Get(), sqlite_test::Point(3, 4).Get());
  LONG eid = -1;
  ASSERT_EQ(tool_->AddFeatureJunctionElement(valvesId_, valve, Junction(valve).Get(), &eid, 0), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_GT(eid, 0);
  EXPECT_EQ(OwnerOf(eid, 1), (ElementOwnerIds{valvesId_, valve, 0}));
  auto bare = NewFeature(Valves().Get(), nullptr);
  LONG none = -1;
  EXPECT_EQ(tool_->AddFeatureJunctionElement(valvesId_, 88, bare.Get(), &none, 0), S_FALSE);
  EXPECT_EQ(none, 0);
  SaveAndReopen();
  EXPECT_EQ(JunctionEid(valvesId_, valve), eid);
}

}  // namespace repair_connection_test
}  // namespace network_test
