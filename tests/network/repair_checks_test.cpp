// The repair tool's consistency checks on a real network broken on purpose: each finding with its
// log line, counters and sink report, in a check-only run (nothing listed, erased or removed; the
// element tables unchanged) and in a repair (what is listed for deletion and recreation, what leaves
// the map, which descriptions go); the edge-end and sub-element chain tests.
#include <gtest/gtest.h>

#include <algorithm>

#include "logicalnet/logical_network_elements.h"
#include "logicalnet/logical_network_test_control.h"
#include "network/element_id_map.h"
#include "network/repair_connectivity_tool.h"
#include "recording_repair_sink.h"
#include "repair_tool_support.h"
#include "simple_edge_fixture.h"

namespace network_test {
namespace repair_checks_test {

using Eids = std::vector<LONG>;

// Mains a, b, c laid end to end over four valves, stored through the network and read back from a
// fresh workspace; a tool attached to the network with a log, a recording sink and the context
// "Mains".
class RepairChecksTest : public SimpleEdgeTest, public RepairToolUnderTest {
 public:
  using NetworkTest::Logical;
  using NetworkTest::mainsId_;

 protected:
  void SetUp() override {
    SimpleEdgeTest::SetUp();
    if (HasFatalFailure()) return;
    StartEditing();
    for (int k = 0; k < 4; ++k) AddJunctionAt(10.0 * k, 0);
    a_ = AddEdgeBetween({{0, 0}, {10, 0}});
    b_ = AddEdgeBetween({{10, 0}, {20, 0}});
    c_ = AddEdgeBetween({{20, 0}, {30, 0}});
    StopEditing(true);
    Reopen();
    eidA_ = EdgeElementsOf(a_).at(0);
    eidB_ = EdgeElementsOf(b_).at(0);
    eidC_ = EdgeElementsOf(c_).at(0);
    ASSERT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&logicalId_), S_OK);
    NewTool(false);
  }

  // A fresh tool (repairing or not) with a fresh log and sink.
  void NewTool(bool repair) {
    MakeTool(network_.Get(), repair ? "repair.log" : "check.log");
    if (HasFatalFailure()) return;
    tool_->SetContext(u"Mains");
    tool_->SetRepairEnabled(repair);
  }

  LONG Errors() {
    const RepairCounts counts = Counts();
    EXPECT_EQ(counts.warnings, 0);
    return counts.errors;
  }

  // Every row of the logical network's element and description tables.
  std::vector<std::string> ElementTables() { return ElementTableRows(path_, logicalId_); }

  void LoadMains(ElementIdMap& map) {
    EXPECT_EQ(map.LoadAllElementIds(network_.Get(), Mains().Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  LONG DescribedCount(LONG oid) {
    LONG count = -1;
    EXPECT_EQ(Logical<ILogicalNetwork>()->FeatureElementCount(mainsId_, oid, 2, &count), S_OK);
    return count;
  }

  HRESULT CheckSimple(ElementIdMap& map, LONG oid) {
    const ElementIdEntry* entry = map.FindElementId(oid);
    EXPECT_TRUE(entry && entry->count == 1);
    if (!entry) return E_UNEXPECTED;
    return tool_->CheckSimpleEdgeElement(Logical<ILogicalNetwork>().Get(), Logical<ILogicalNetworkTopology>().Get(),
                                         mainsId_, oid, *entry, map, deletions_, recreations_);
  }
  HRESULT CheckComplex(ElementIdMap& map, LONG oid) {
    const ElementIdEntry* entry = map.FindElementId(oid);
    EXPECT_TRUE(entry && entry->count > 1);
    if (!entry) return E_UNEXPECTED;
    return tool_->CheckComplexEdgeElements(Logical<ILogicalNetwork>().Get(), Logical<ILogicalNetworkTopology>().Get(),
                                           mainsId_, oid, *entry, map, deletions_, recreations_);
  }

  // The test's breaks (free functions below) reach the rest.
 public:
  std::string Feature(LONG oid) const { return "feature " + std::to_string(mainsId_) + " " + std::to_string(oid); }
  static std::string Line(const std::string& text) { return "Error(Mains): " + text + "\r\n"; }

  InterfacePtr<ILogicalNetworkTestControl> Control() { return Logical<ILogicalNetworkTestControl>(); }
  InterfacePtr<INetworkElementDescriptions> Descriptions() { return Logical<INetworkElementDescriptions>(); }

  Eids deletions_, recreations_;
  LONG a_ = 0, b_ = 0, c_ = 0, eidA_ = 0, eidB_ = 0, eidC_ = 0, logicalId_ = 0;
};

// One break of a simple edge's element and what the check of feature `checked` finds.
struct SimpleCase {
  const char* name;
  // Breaks the network; answers the object ID checked.
  LONG (*breakNetwork)(RepairChecksTest&);
  // The finding's text, from (checked OID, EIDs of a, b, c, OIDs of a, b, c); empty for none.
  std::string (*text)(LONG, const Eids&, const Eids&);
  // When repairing: the EID (index into a, b, c) listed for deletion, -1 for none.
  int listed;
  // When repairing: whether the checked feature's descriptions are removed.
  bool descriptionsRemoved;
};

std::string Fmt(const char* pattern, std::initializer_list<LONG> values) {
  String text;
  auto it = values.begin();
  switch (values.size()) {
    case 1: text.Format(String::FromUtf8(pattern).c_str(), it[0]); break;
    case 2: text.Format(String::FromUtf8(pattern).c_str(), it[0], it[1]); break;
    default: text.Format(String::FromUtf8(pattern).c_str(), it[0], it[1], it[2]); break;
  }
  return text.ToUtf8();
}

class SimpleEdgeCheckTest : public RepairChecksTest, public ::testing::WithParamInterface<SimpleCase> {};

// b's element deleted, its description written back: no element behind it.
LONG BreakAbsent(RepairChecksTest& t) {
  auto edit = t.Logical<ILogicalNetworkEdit>();
  EXPECT_EQ(edit->DeleteElement(t.eidB_, 2), S_OK);
  EXPECT_EQ(t.Control()->WriteDescription(t.eidB_, 2, t.mainsId_, t.b_, 0), S_OK);
  return t.b_;
}
// c described only by b's element, which b's descriptions still give b.
LONG BreakSharedWithOwner(RepairChecksTest& t) {
  EXPECT_EQ(t.Descriptions()->DeleteFeatureDescriptions(2, t.mainsId_, t.c_), S_OK);
  EXPECT_EQ(t.Control()->ShareElement(t.eidB_, 2, t.mainsId_, t.c_, 0), S_OK);
  return t.c_;
}
// b's element described as c's alone: its owner's descriptions no longer give it.
LONG BreakSharedDescriptionMoved(RepairChecksTest& t) {
  EXPECT_EQ(t.Descriptions()->DeleteFeatureDescriptions(2, t.mainsId_, t.c_), S_OK);
  EXPECT_EQ(t.Control()->WriteDescription(t.eidB_, 2, t.mainsId_, t.c_, 0), S_OK);
  return t.c_;
}
LONG BreakFromEndZero(RepairChecksTest& t) {
  EXPECT_EQ(t.Control()->SetEdgeEnd(t.eidB_, VARIANT_FALSE, 0), S_OK);
  return t.b_;
}
LONG BreakFromEndMissing(RepairChecksTest& t) {
  EXPECT_EQ(t.Control()->SetEdgeEnd(t.eidB_, VARIANT_FALSE, 999), S_OK);
  return t.b_;
}
// Only the from-junction is tested for presence: a to-end at no junction passes.
LONG BreakToEndMissing(RepairChecksTest& t) {
  EXPECT_EQ(t.Control()->SetEdgeEnd(t.eidB_, VARIANT_TRUE, 999), S_OK);
  return t.b_;
}
LONG BreakNothing(RepairChecksTest& t) { return t.a_; }

TEST_P(SimpleEdgeCheckTest, FindingInCheckAndRepair) {
  const SimpleCase& c = GetParam();
  const LONG checked = c.breakNetwork(*this);
  const Eids eids{eidA_, eidB_, eidC_}, oids{a_, b_, c_};
  const std::string text = c.text(checked, eids, oids);
  const bool finding = !text.empty();

  const auto before = ElementTables();
  ElementIdMap map;
  LoadMains(map);
  ASSERT_EQ(CheckSimple(map, checked), finding ? 1 : 0);
  EXPECT_EQ(ElementTables(), before);
  EXPECT_TRUE(deletions_.empty() && recreations_.empty());
  EXPECT_NE(map.FindElementId(checked), nullptr);
  EXPECT_EQ(Errors(), finding ? 1 : 0);
  EXPECT_EQ(tool_->StaleElementsFound(), 0);
  EXPECT_EQ(LogText(), finding ? Line(text) : "");
  EXPECT_EQ(sink_->calls, finding ? std::vector<std::string>{Feature(checked)} : std::vector<std::string>{});

  NewTool(true);
  ASSERT_EQ(CheckSimple(map, checked), finding ? 1 : 0);
  EXPECT_EQ(deletions_, c.listed >= 0 ? Eids{eids[size_t(c.listed)]} : Eids{});
  EXPECT_EQ(recreations_, finding ? Eids{checked} : Eids{});
  EXPECT_EQ(map.FindElementId(checked) == nullptr, finding);
  EXPECT_EQ(DescribedCount(checked), c.descriptionsRemoved ? 0 : 1);
  EXPECT_EQ(LogText(), finding ? Line(text) : "");
  EXPECT_EQ(sink_->calls, finding ? std::vector<std::string>{Feature(checked)} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, SimpleEdgeCheckTest,
    ::testing::Values(
        SimpleCase{"Sound", &BreakNothing, [](LONG, const Eids&, const Eids&) { return std::string(); }, -1, false},
        SimpleCase{"Absent", &BreakAbsent,
                   [](LONG oid, const Eids& e, const Eids&) {
                     return Fmt("Feature OID=%d, EID=%d has no corresponding EID in BLOB tables", {oid, e[1]});
                   },
                   1, false},
        SimpleCase{"SharedWithOwner", &BreakSharedWithOwner,
                   [](LONG oid, const Eids& e, const Eids& o) {
                     return Fmt("Feature OID=%d shares EID=%d with OID=%d", {oid, e[1], o[1]});
                   },
                   -1, true},
        SimpleCase{"SharedDescriptionMoved", &BreakSharedDescriptionMoved,
                   [](LONG oid, const Eids& e, const Eids& o) {
                     return Fmt("Feature OID=%d shares EID=%d with OID=%d", {oid, e[1], o[1]});
                   },
                   1, false},
        SimpleCase{"FromEndZero", &BreakFromEndZero,
                   [](LONG oid, const Eids&, const Eids&) {
                     return Fmt("Feature OID=%d has an error in its from-to connectivity", {oid});
                   },
                   1, false},
        SimpleCase{"FromEndMissing", &BreakFromEndMissing,
                   [](LONG oid, const Eids&, const Eids&) {
                     return Fmt("Feature OID=%d has an error in its from-to connectivity", {oid});
                   },
                   1, false},
        SimpleCase{"ToEndMissing", &BreakToEndMissing, [](LONG, const Eids&, const Eids&) { return std::string(); },
                   -1, false}),
    [](const ::testing::TestParamInfo<SimpleCase>& info) { return std::string(info.param.name); });


// Marks the features that still exist visited, as a feature pass does.
void MarkVisited(ElementIdMap& map, std::initializer_list<LONG> oids) {
  for (LONG oid : oids)
    if (ElementIdEntry* entry = map.FindElementId(oid)) entry->visited = true;
}

// b's row deleted behind the network's back (its description and element stay) and c's description
// removed (its element stays): the description walk finds b, the element walk finds c. Checking
// only, b's element is passed over by the element walk (b is still in the map); repairing, it is
// listed once by the description walk. No feature reaches the sink; both set the stale flag.
TEST_F(RepairChecksTest, DeletedFeaturesInDescriptionsAndElements) {
  ASSERT_EQ(Execute((u"DELETE FROM Mains WHERE OBJECTID = " + sqlite_test::Wide(std::to_string(b_))).c_str()), S_OK);
  ASSERT_EQ(Descriptions()->DeleteFeatureDescriptions(2, mainsId_, c_), S_OK);
  const std::string lines = Line(Fmt("Deleted Feature referenced in DESC table OID=%d", {b_})) +
                            Line(Fmt("Deleted Feature referenced in BLOB tables OID=%d", {c_}));
  for (bool repair : {false, true}) {
    NewTool(repair);
    ElementIdMap map;
    LoadMains(map);
    MarkVisited(map, {a_, b_, c_});
    map.FindElementId(b_)->visited = false;
    const auto before = ElementTables();
    ASSERT_EQ(tool_->ReportDeletedDescFeatures(deletions_, map), S_OK);
    ASSERT_EQ(tool_->ReportDeletedBlobFeatures(Logical<ILogicalNetwork>().Get(), mainsId_, 2, deletions_, map), S_OK);
    EXPECT_EQ(ElementTables(), before);
    EXPECT_EQ(deletions_, repair ? (Eids{eidB_, eidC_}) : Eids{});
    EXPECT_EQ(map.FindElementId(b_) == nullptr, repair);
    EXPECT_NE(map.FindElementId(a_), nullptr);
    EXPECT_EQ(tool_->StaleElementsFound(), 1);
    EXPECT_EQ(Errors(), 2);
    EXPECT_EQ(LogText(), lines);
    EXPECT_TRUE(sink_->calls.empty());
    deletions_.clear();
  }
}

// When repairing, an element already in the deletion list is passed over silently, whether the
// list is scanned (32 EIDs) or bisected (33).
TEST_F(RepairChecksTest, ListedElementsArePassedOverSilently) {
  ASSERT_EQ(Descriptions()->DeleteFeatureDescriptions(2, mainsId_, c_), S_OK);
  NewTool(true);
  ElementIdMap map;
  LoadMains(map);
  for (size_t size : {32u, 33u}) {
    Eids listed;
    for (size_t i = 0; i + 1 < size; ++i) listed.push_back(LONG(5000 - i));
    listed.insert(listed.begin() + 7, eidC_);
    deletions_ = listed;
    ASSERT_EQ(tool_->ReportDeletedBlobFeatures(Logical<ILogicalNetwork>().Get(), mainsId_, 2, deletions_, map), S_OK);
    EXPECT_EQ(deletions_, listed) << size;
  }
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(tool_->StaleElementsFound(), 0);
}

// A complex edge's elements made by hand for feature 50 of Mains: four edges along five valves'
// junctions, sub IDs 0 to 3.
class ComplexEdgeCheckTest : public RepairChecksTest {
 protected:
  void SetUp() override {
    RepairChecksTest::SetUp();
    if (HasFatalFailure()) return;
    for (LONG k = 0; k < 5; ++k) junctions_.push_back(AddJunction(valvesId_, 101 + k));
    for (LONG sub = 0; sub < 4; ++sub) edges_.push_back(AddEdge(mainsId_, 50, junctions_[sub], junctions_[sub + 1], sub));
  }
  // The entry's EIDs in entry order (the reverse of the description list's).
  Eids EntryEids(const ElementIdMap& map) {
    Eids eids;
    const ElementIdEntry* entry = map.FindElementId(50);
    for (int32_t i = 0; entry && i < entry->count; ++i) eids.push_back(entry->EidAt(i));
    return eids;
  }
  Eids junctions_, edges_;
};

TEST_F(ComplexEdgeCheckTest, SoundChainHasNoFinding) {
  ElementIdMap map;
  LoadMains(map);
  ASSERT_EQ(map.FindElementId(50)->count, 4);
  EXPECT_EQ(CheckComplex(map, 50), 0);
  EXPECT_EQ(Errors(), 0);
  EXPECT_TRUE(sink_->calls.empty());
}

// One absent sub-element: checking only, one line and the walk stops; repairing, the absent EID is
// listed first, then the three sound ones in entry order, and the edge goes to recreation.
TEST_F(ComplexEdgeCheckTest, AbsentSubElementListsTheWholeEdge) {
  ASSERT_EQ(Logical<ILogicalNetworkEdit>()->DeleteElement(edges_[2], 2), S_OK);
  ASSERT_EQ(Control()->WriteDescription(edges_[2], 2, mainsId_, 50, 2), S_OK);
  const std::string line =
      Line(Fmt("Feature OID=%d, SUBID=%d, EID=%d has no corresponding EID in BLOB tables", {50, 2, edges_[2]}));
  for (bool repair : {false, true}) {
    NewTool(repair);
    ElementIdMap map;
    LoadMains(map);
    const Eids inEntryOrder = EntryEids(map);
    const auto before = ElementTables();
    ASSERT_EQ(CheckComplex(map, 50), 1);
    EXPECT_EQ(ElementTables(), before);
    EXPECT_EQ(LogText(), line);
    EXPECT_EQ(Errors(), 1);
    EXPECT_EQ(sink_->calls, std::vector<std::string>{Feature(50)});
    if (!repair) {
      EXPECT_TRUE(deletions_.empty() && recreations_.empty());
      EXPECT_EQ(EntryEids(map), inEntryOrder);
      continue;
    }
    Eids expected{edges_[2]};
    for (LONG eid : inEntryOrder)
      if (eid != edges_[2]) expected.push_back(eid);
    EXPECT_EQ(deletions_, expected);
    EXPECT_EQ(recreations_, Eids{50});
    EXPECT_EQ(map.FindElementId(50), nullptr);
  }
}

// A sub-element whose to-end is another's: the chain fails and, repairing, every element is listed.
TEST_F(ComplexEdgeCheckTest, BrokenChainListsEveryElement) {
  ASSERT_EQ(Control()->SetEdgeEnd(edges_[0], VARIANT_TRUE, junctions_[4]), S_OK);
  NewTool(true);
  ElementIdMap map;
  LoadMains(map);
  const Eids inEntryOrder = EntryEids(map);
  ASSERT_EQ(CheckComplex(map, 50), 1);
  EXPECT_EQ(LogText(), Line(Fmt("Feature OID=%d has an error in its sub elements chain", {50})));
  EXPECT_EQ(deletions_, inEntryOrder);
  EXPECT_EQ(recreations_, Eids{50});
  EXPECT_EQ(map.FindElementId(50), nullptr);
}

// A sub-element description giving the edge b's element: the element stays b's, only that
// description goes; the edge's own elements are listed and the edge recreated.
TEST_F(ComplexEdgeCheckTest, SharedSubElementKeepsTheOthersElement) {
  ASSERT_EQ(Control()->ShareElement(eidB_, 2, mainsId_, 50, 9), S_OK);
  NewTool(true);
  ElementIdMap map;
  LoadMains(map);
  ASSERT_EQ(map.FindElementId(50)->count, 5);
  Eids own = EntryEids(map);
  own.erase(std::find(own.begin(), own.end(), eidB_));
  ASSERT_EQ(CheckComplex(map, 50), 1);
  EXPECT_EQ(LogText(), Line(Fmt("Feature OID=50, SUBID=9 shares EID=%d with OID=%d,SUBID=0", {eidB_, b_})));
  EXPECT_EQ(deletions_, own);
  EXPECT_EQ(DescribedCount(50), 4);
  EXPECT_EQ(DescribedCount(b_), 1);
}

// The chain test over hand-made edges: an open chain and a ring pass; a junction used twice as a
// from-end, two separate pieces and a from-junction that does not exist fail.
TEST_F(RepairChecksTest, SubElementChains) {
  Eids j;
  for (LONG k = 0; k < 4; ++k) j.push_back(AddJunction(valvesId_, 201 + k));
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> edges;  // indexes into j; -1 for a junction that does not exist
    HRESULT answer;
  };
  LONG user = 300;
  for (const Case& c : {Case{"one edge", {{0, 1}}, S_OK}, Case{"chain", {{0, 1}, {1, 2}, {2, 3}}, S_OK},
                        Case{"ring", {{0, 1}, {1, 2}, {2, 0}}, S_OK}, Case{"fork", {{0, 1}, {0, 2}}, E_FAIL},
                        Case{"pieces", {{0, 1}, {2, 3}}, E_FAIL}, Case{"missing from", {{0, 1}, {-1, 0}}, E_FAIL}}) {
    ElementIdMap map;
    LONG sub = 0;
    for (const auto& [from, to] : c.edges) {
      const LONG eid = AddEdge(mainsId_, user, j[size_t(std::max(from, 0))], j[size_t(to)], sub);
      if (from < 0) {
        ASSERT_EQ(Control()->SetEdgeEnd(eid, VARIANT_FALSE, 999), S_OK);
      }
      ASSERT_EQ(map.AddElementIdValue(user, sub++, eid, true), S_OK);
    }
    EXPECT_EQ(RepairConnectivityTool::IsValidSubElementChain(*map.FindElementId(user),
                                                             Logical<ILogicalNetworkTopology>().Get(),
                                                             Logical<ILogicalNetwork>().Get()),
              c.answer)
        << c.name;
    ++user;
  }
}

}  // namespace repair_checks_test
}  // namespace network_test
