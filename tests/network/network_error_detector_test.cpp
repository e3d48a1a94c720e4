// GeometricNetworkErrorDetector through the network's INetworkErrorDetection, on real valves and
// mains (and a complex junction and edge) in a geodatabase file: each broken feature against the codes that select its check, the
// refused codes and arguments, the tile count on both sides of a step and with an extent, the error
// table's rows and the per-class selections, and ReadErrors with and without a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "interfaces/idsets.h"
#include "interfaces/selections.h"
#include "logicalnet/logical_network_elements.h"
#include "logicalnet/logical_network_test_control.h"
#include "edge_path_fixture.h"
#include "simple_edge_fixture.h"
#include "wendle/object_set.h"

namespace network_test {
namespace network_error_detector_test {

// The features in error a detection handed out: (class ID, object ID) -> times listed.
using Listed = std::map<std::pair<LONG, LONG>, int>;

// What a set of selections lists, with a check that each class has one selection.
Listed ListedIn(IUnknown* sets) {
  Listed listed;
  auto set = As<IObjectSet>(sets);
  if (!set) return listed;
  set->Reset();
  std::vector<LONG> classes;
  InterfacePtr<IUnknown> member;
  while (set->Next(member.Reset()) == S_OK && member) {
    auto selection = As<IObjectIdSelection>(member);
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(selection->Table(table.Reset()), S_OK);
    LONG classId = -1;
    EXPECT_EQ(As<IGeometryClass>(table)->ObjectClassID(&classId), S_OK);
    EXPECT_EQ(std::count(classes.begin(), classes.end(), classId), 0);
    classes.push_back(classId);
    InterfacePtr<IObjectIdEnumerator> ids;
    EXPECT_EQ(selection->IdEnumerator(ids.Reset()), S_OK);
    LONG id = 0;
    while (ids->Next(&id) == S_OK) ++listed[{classId, id}];
  }
  return listed;
}

class NetworkErrorDetectorTest : public SimpleEdgeTest {
 protected:
  // Four valves at the corners of a 20 x 20 square and two mains along its bottom and left sides.
  void SetUp() override {
    SimpleEdgeTest::SetUp();
    if (HasFatalFailure()) return;
    StartEditing();
    corners_ = {AddJunctionAt(0, 0), AddJunctionAt(20, 0), AddJunctionAt(0, 20), AddJunctionAt(20, 20)};
    bottom_ = AddEdgeBetween({{0, 0}, {20, 0}});
    left_ = AddEdgeBetween({{0, 0}, {0, 20}});
    StopEditing(true);
    Reopen();
  }

  InterfacePtr<INetworkErrorDetection> Detection() { return As<INetworkErrorDetection>(network_); }
  InterfacePtr<ILogicalNetworkTestControl> Control() { return Logical<ILogicalNetworkTestControl>(); }
  LONG EdgeEid(LONG oid) {
    const std::vector<LONG> eids = EdgeElementsOf(oid);
    EXPECT_EQ(eids.size(), 1u);
    return eids.empty() ? 0 : eids.front();
  }

  // The (class ID, object ID, error type) rows of `table`, in row order.
  static std::vector<std::vector<LONG>> Rows(IRowTable* table) {
    std::vector<std::vector<LONG>> rows;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
    InterfacePtr<IStoredRow> row;
    while (cursor && cursor->NextRow(row.Reset()) == S_OK) {
      std::vector<LONG> values;
      for (const char16_t* name : {u"ClassID", u"ObjectID", u"ErrorType"}) {
        LONG position = -1;
        EXPECT_EQ(table->FindField(BString(name), &position), S_OK);
        values.push_back(sqlite_test::ValueOf(row.Get(), position).lVal);
      }
      rows.push_back(values);
    }
    return rows;
  }

  // DetectErrors over the whole network: its answer, and what it handed out.
  HRESULT DetectAll(LONG code, Listed* listed, IImportedShape* extent = nullptr) {
    InterfacePtr<IUnknown> sets;
    const HRESULT hr = Detection()->DetectErrors(code, extent, nullptr, sets.Reset());
    if (listed) *listed = ListedIn(sets.Get());
    return hr;
  }

  // A feature set of one selection of Mains holding `oid`.
  InterfacePtr<IObjectSet> MainsSet(LONG oid) {
    InterfacePtr<IObjectIdSelection> selection;
    EXPECT_EQ(As<IRowTable>(Mains())->Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr, selection.Reset()),
              S_OK);
    EXPECT_EQ(selection->Add(oid), S_OK);
    auto sets = Create<IObjectSet>(CLSID_ObjectSet);
    EXPECT_EQ(sets->Add(selection.Get()), S_OK);
    return sets;
  }

  // Adds junction elements of no member class until the logical network holds `total` elements.
  void FillElementsTo(LONG total) {
    auto logical = Logical<ILogicalNetwork>();
    LONG junctions = 0, edges = 0;
    ASSERT_EQ(logical->JunctionCount(&junctions), S_OK);
    ASSERT_EQ(logical->EdgeCount(&edges), S_OK);
    auto descriptor = Create<INetworkElementDescriptor>(CLSID_NetworkElementDescriptor);
    ASSERT_EQ(descriptor->SetUserClassID(999), S_OK);
    ASSERT_EQ(descriptor->SetElementType(1), S_OK);
    auto edit = Logical<ILogicalNetworkEdit>();
    auto ids = As<INetworkElementUserIds>(descriptor);
    ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->StartTransaction(), S_OK);
    for (LONG n = junctions + edges; n < total; ++n) {
      LONG eid = 0;
      ASSERT_EQ(descriptor->SetUserID(n), S_OK);
      ASSERT_EQ(edit->AddJunction(ids.Get(), &eid), S_OK) << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->CommitTransaction(), S_OK);
  }

  std::vector<LONG> corners_;
  LONG bottom_ = -1, left_ = -1;
};

TEST_F(NetworkErrorDetectorTest, SoundNetworkListsNothing) {
  Listed listed;
  EXPECT_EQ(DetectAll(0, &listed), S_OK);
  EXPECT_TRUE(listed.empty());
}

// One broken feature at a time, each against the codes that do and do not select its check.
class NetworkErrorBreakTest;
struct BreakCase {
  const char* name;
  void (*breakIt)(NetworkErrorBreakTest&);
  bool edge;  // the broken feature: the bottom main, else the first valve
  std::vector<std::pair<LONG, LONG>> codeToRecorded;  // code -> the type recorded (0: not listed)
};

class NetworkErrorBreakTest : public NetworkErrorDetectorTest, public ::testing::WithParamInterface<int> {
 public:
  static const std::vector<BreakCase>& Cases();
};

const std::vector<BreakCase>& NetworkErrorBreakTest::Cases() {
  static const std::vector<BreakCase> cases = {
      {"EdgeLoop",
       [](NetworkErrorBreakTest& t) {
         const EdgeView view = t.ViewOf(t.bottom_);
         ASSERT_EQ(t.Control()->SetEdgeEnd(view.eid, VARIANT_TRUE, view.fromEid), S_OK);
       },
       true, {{0, 14}, {1, 14}, {14, 14}, {2, 0}, {6, 0}, {9, 0}}},
      {"OpenEdgeEnd",
       [](NetworkErrorBreakTest& t) { ASSERT_EQ(t.Control()->SetEdgeEnd(t.EdgeEid(t.bottom_), VARIANT_FALSE, 0), S_OK); },
       true, {{0, 6}, {1, 6}, {2, 6}, {6, 6}, {14, 0}, {3, 0}}},
      {"EdgeWithBothEndsOpen",  // ends both 0 are no loop
       [](NetworkErrorBreakTest& t) {
         const LONG eid = t.EdgeEid(t.bottom_);
         ASSERT_EQ(t.Control()->SetEdgeEnd(eid, VARIANT_FALSE, 0), S_OK);
         ASSERT_EQ(t.Control()->SetEdgeEnd(eid, VARIANT_TRUE, 0), S_OK);
       },
       true, {{0, 6}, {14, 0}}},
      {"EdgeWithTwoElements",
       [](NetworkErrorBreakTest& t) {
         ASSERT_EQ(t.Control()->ShareElement(t.EdgeEid(t.left_), 2, t.mainsId_, t.bottom_, 0), S_OK);
       },
       true, {{5, 5}, {2, 5}, {4, 0}, {3, 0}}},
      {"ValveWithoutDescriptions",
       [](NetworkErrorBreakTest& t) {
         ASSERT_EQ(t.Logical<INetworkElementDescriptions>()->DeleteFeatureDescriptions(1, t.valvesId_, t.corners_[0]),
                   S_OK);
       },
       false, {{0, 4}, {4, 4}, {3, 3}, {5, 5}, {9, 0}}},  // an empty list is not one element
      {"ValveWhoseElementIsGone",
       [](NetworkErrorBreakTest& t) {
         ASSERT_EQ(t.Logical<INetworkElementDescriptions>()->DeleteFeatureDescriptions(1, t.valvesId_, t.corners_[0]),
                   S_OK);
         ASSERT_EQ(t.Control()->WriteDescription(9000, 1, t.valvesId_, t.corners_[0], 0), S_OK);
       },
       false, {{0, 3}, {3, 3}, {4, 0}}},
      {"ValveAtAnEdgeWithoutOwner",
       [](NetworkErrorBreakTest& t) { ASSERT_EQ(t.Control()->DropElementOwner(t.EdgeEid(t.bottom_), 2), S_OK); },
       false, {{6, 6}, {0, 6}, {3, 0}}},
  };
  return cases;
}

TEST_P(NetworkErrorBreakTest, RecordedUnderTheCodesThatSelectItsCheck) {
  const BreakCase& c = Cases()[size_t(GetParam())];
  c.breakIt(*this);
  ASSERT_FALSE(HasFatalFailure());
  const std::pair<LONG, LONG> broken = c.edge ? std::pair{mainsId_, bottom_} : std::pair{valvesId_, corners_[0]};
  for (const auto& [code, recorded] : c.codeToRecorded) {
    SCOPED_TRACE("code " + std::to_string(code));
    InterfacePtr<IRowTable> errors;
    const std::u16string name = u"Errors" + Wide(std::to_string(code));
    ASSERT_EQ(Detection()->CreateErrorTable(BString(name.c_str()), errors.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(Detection()->SetErrorTable(errors.Get()), S_OK);
    Listed listed;
    EXPECT_EQ(DetectAll(code, &listed), S_OK) << Utf16ToUtf8(PendingError());
    const auto rows = Rows(errors.Get());
    if (recorded == 0) {
      EXPECT_EQ(listed.count(broken), 0u);
      continue;
    }
    EXPECT_EQ(listed.count(broken), 1u);
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<LONG>{broken.first, broken.second, recorded}), rows.end());
  }
}

INSTANTIATE_TEST_SUITE_P(Breaks, NetworkErrorBreakTest,
                         ::testing::Range(0, int(NetworkErrorBreakTest::Cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(NetworkErrorBreakTest::Cases()[size_t(info.param)].name);
                         });

// Refused codes and arguments leave nothing behind: no rows, nothing handed out.
TEST_F(NetworkErrorDetectorTest, RefusedCodesAndArguments) {
  auto detection = Detection();
  InterfacePtr<IUnknown> sets;
  for (const LONG code : {7, 8, 15, -1}) {
    EXPECT_EQ(detection->DetectErrors(code, nullptr, nullptr, sets.Reset()), E_NOTIMPL) << code;
    EXPECT_FALSE(sets);
  }
  auto extent = As<IImportedShape>(sqlite_test::Box(0, 0, 10, 10));
  auto featureSets = Create<IObjectSet>(CLSID_ObjectSet);
  EXPECT_EQ(detection->DetectErrors(0, extent.Get(), featureSets.Get(), sets.Reset()), E_INVALIDARG);
  EXPECT_EQ(detection->ReadErrors(nullptr), E_POINTER);
  EXPECT_EQ(detection->ReadErrors(sets.Reset()), kNoNetworkErrorTable);
  EXPECT_NE(PendingError().find(u"no error table"), std::u16string::npos);
  InterfacePtr<IRowTable> table;
  EXPECT_EQ(detection->CreateErrorTable(BString(u"bad name; DROP"), table.Reset()), kDatasetNameInvalid);
  EXPECT_FALSE(table);
  EXPECT_TRUE(FAILED(detection->CreateErrorTable(nullptr, table.Reset())));
  EXPECT_FALSE(table);
  EXPECT_EQ(detection->CreateErrorTable(BString(u"Errors"), nullptr), E_POINTER);
  EXPECT_EQ(detection->SubmitFeatureElements(nullptr), E_POINTER);
  // Without a table detection still hands out its findings.
  ASSERT_EQ(Control()->SetEdgeEnd(EdgeEid(bottom_), VARIANT_FALSE, 0), S_OK);
  Listed listed;
  EXPECT_EQ(DetectAll(6, &listed), S_OK);
  EXPECT_EQ(listed, (Listed{{{mainsId_, bottom_}, 1}}));
}

// The error table takes one row per record through the held table, and ReadErrors hands back one
// selection per class from it, also in a fresh workspace over the file.
TEST_F(NetworkErrorDetectorTest, ErrorRowsAndSelectionsReadBack) {
  ASSERT_EQ(Control()->SetEdgeEnd(EdgeEid(bottom_), VARIANT_FALSE, 0), S_OK);
  ASSERT_EQ(Logical<INetworkElementDescriptions>()->DeleteFeatureDescriptions(1, valvesId_, corners_[3]), S_OK);
  InterfacePtr<IRowTable> errors;
  ASSERT_EQ(Detection()->CreateErrorTable(BString(u"NetErrors"), errors.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IRowTable> held;
  EXPECT_EQ(Detection()->ErrorTable(held.Reset()), S_OK);
  EXPECT_FALSE(held);  // handed out, not attached
  ASSERT_EQ(Detection()->SetErrorTable(errors.Get()), S_OK);
  EXPECT_EQ(Detection()->ErrorTable(held.Reset()), S_OK);
  EXPECT_EQ(held.Get(), errors.Get());
  EXPECT_EQ(sqlite_test::FieldNames(errors.Get()),
            (std::vector<std::u16string>{u"ErrorID", u"ClassID", u"ObjectID", u"ErrorType"}));

  Listed listed;
  EXPECT_EQ(DetectAll(0, &listed), S_OK);
  const Listed expected{{{valvesId_, corners_[3]}, 1}, {{mainsId_, bottom_}, 1}};
  EXPECT_EQ(listed, expected);
  auto rows = Rows(errors.Get());
  std::sort(rows.begin(), rows.end());
  auto sorted = std::vector<std::vector<LONG>>{{valvesId_, corners_[3], 4}, {mainsId_, bottom_, 6}};
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(rows, sorted);

  InterfacePtr<IUnknown> read;
  EXPECT_EQ(Detection()->ReadErrors(read.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ListedIn(read.Get()), expected);

  // The rows are in the file: a fresh workspace reads the same selections back.
  errors = nullptr;
  held = nullptr;
  read = nullptr;
  Reopen();
  ASSERT_EQ(Detection()->SetErrorTable(OpenTable(u"NetErrors").Get()), S_OK);
  EXPECT_EQ(Detection()->ReadErrors(read.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ListedIn(read.Get()), expected);
}

// Feature sets: only their members are examined.
TEST_F(NetworkErrorDetectorTest, FeatureSetsExamineTheirMembersOnly) {
  ASSERT_EQ(Control()->SetEdgeEnd(EdgeEid(bottom_), VARIANT_FALSE, 0), S_OK);
  ASSERT_EQ(Control()->SetEdgeEnd(EdgeEid(left_), VARIANT_FALSE, 0), S_OK);
  auto sets = MainsSet(left_);
  InterfacePtr<IUnknown> found;
  EXPECT_EQ(Detection()->DetectErrors(6, nullptr, sets.Get(), found.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ListedIn(found.Get()), (Listed{{{mainsId_, left_}, 1}}));
  // Submitted, the selected main's edge element is the list the logical network walks.
  EXPECT_EQ(Detection()->SubmitFeatureElements(sets.Get()), S_OK);
  InterfacePtr<IEnumNetworkEID> walked;
  ASSERT_EQ(Logical<ILogicalNetwork>()->EnumerateElements(2, walked.Reset()), S_OK);
  std::vector<LONG> eids;
  LONG eid = 0;
  while (walked->Next(&eid) == S_OK) eids.push_back(eid);
  EXPECT_EQ(eids, std::vector<LONG>{EdgeEid(left_)});
}

// Submitted, the elements of every selected feature make the list the logical network walks, not
// the last feature's alone.
TEST_F(NetworkErrorDetectorTest, SubmittedFeaturesListTheirElementsTogether) {
  auto sets = MainsSet(left_);
  InterfacePtr<IUnknown> member;
  ASSERT_EQ(sets->Next(member.Reset()), S_OK);
  ASSERT_EQ(As<IObjectIdSelection>(member)->Add(bottom_), S_OK);
  ASSERT_EQ(Detection()->SubmitFeatureElements(sets.Get()), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IEnumNetworkEID> walked;
  ASSERT_EQ(Logical<ILogicalNetwork>()->EnumerateElements(2, walked.Reset()), S_OK);
  std::vector<LONG> eids;
  LONG eid = 0;
  while (walked->Next(&eid) == S_OK) eids.push_back(eid);
  std::sort(eids.begin(), eids.end());
  std::vector<LONG> expected = {EdgeEid(left_), EdgeEid(bottom_)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(eids, expected);
}

// The tile count steps at 15,000 elements: an edge meeting all four tiles of the second tiling is
// recorded, written and listed once per tile. An extent of a quarter of the dataset's area takes one
// tile there; the whole area keeps four.
TEST_F(NetworkErrorDetectorTest, TilesFollowTheElementCountAndTheExtent) {
  StartEditing();
  const LONG diagonal = AddEdgeBetween({{0, 0}, {20, 20}});
  StopEditing(true);
  ASSERT_EQ(Control()->SetEdgeEnd(EdgeEid(diagonal), VARIANT_FALSE, 0), S_OK);
  InterfacePtr<IRowTable> errors;
  ASSERT_EQ(Detection()->CreateErrorTable(BString(u"NetErrors"), errors.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Detection()->SetErrorTable(errors.Get()), S_OK);
  const auto recordsOf = [&](IImportedShape* extent) {
    Listed listed;
    const size_t before = Rows(errors.Get()).size();
    EXPECT_EQ(DetectAll(6, &listed, extent), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Rows(errors.Get()).size() - before, size_t(listed[{mainsId_, diagonal}]));
    return listed[{mainsId_, diagonal}];
  };
  FillElementsTo(14999);
  EXPECT_EQ(recordsOf(nullptr), 1);
  FillElementsTo(15000);
  EXPECT_EQ(recordsOf(nullptr), 4);
  EXPECT_EQ(recordsOf(As<IImportedShape>(sqlite_test::Box(0, 0, 10, 10)).Get()), 1);
  EXPECT_EQ(recordsOf(As<IImportedShape>(sqlite_test::Box(0, 0, 20, 20)).Get()), 4);
  // An extent over no feature meets none.
  Listed listed;
  EXPECT_EQ(DetectAll(6, &listed, As<IImportedShape>(sqlite_test::Box(100, 100, 120, 120)).Get()), S_FALSE);
  EXPECT_TRUE(listed.empty());
}

// The geometry group: an edge shorter than the tolerance at its from point is recorded with 13 (G, H
// and I pass); a feature whose shape is gone is recorded with 10 and passes H, I and J unexamined.
TEST_F(NetworkErrorDetectorTest, GeometryChecks) {
  StartEditing();
  const LONG shortEdge = AddEdgeBetween({{60, 0}, {60.001, 0}});
  StopEditing(true);
  InterfacePtr<IRowTable> errors;
  ASSERT_EQ(Detection()->CreateErrorTable(BString(u"NetErrors"), errors.Reset()), S_OK);
  ASSERT_EQ(Detection()->SetErrorTable(errors.Get()), S_OK);
  for (const auto& [code, expected] : {std::pair{13, 1}, std::pair{9, 1}, std::pair{11, 0}, std::pair{12, 0}}) {
    Listed listed;
    // Code 11 examines complex edges only, and the network has none: no feature met.
    EXPECT_EQ(DetectAll(code, &listed), code == 11 ? S_FALSE : S_OK) << code;
    const Listed wanted = expected ? Listed{{{mainsId_, shortEdge}, 1}} : Listed{};
    EXPECT_EQ(listed, wanted) << code;
  }
  EXPECT_EQ(Rows(errors.Get()), (std::vector<std::vector<LONG>>{{mainsId_, shortEdge, 13}, {mainsId_, shortEdge, 13}}));
  ASSERT_EQ(Detection()->SetErrorTable(nullptr), S_OK);

  // The left main's shape removed behind the network's back, examined as a feature set.
  BString shapeField, oidField;
  ASSERT_EQ(Mains()->ShapeFieldName(&shapeField), S_OK);
  ASSERT_EQ(Mains()->OIDFieldName(&oidField), S_OK);
  const std::u16string sql = u"UPDATE Mains SET " + sqlite_test::Take(shapeField.Detach()) + u" = NULL WHERE " +
                             sqlite_test::Take(oidField.Detach()) + u" = " + Wide(std::to_string(left_));
  ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
  auto sets = MainsSet(left_);
  for (const auto& [code, expected] : {std::pair{9, 1}, std::pair{10, 1}, std::pair{11, 0}, std::pair{13, 0}}) {
    InterfacePtr<IUnknown> found;
    EXPECT_EQ(Detection()->DetectErrors(code, nullptr, sets.Get(), found.Reset()), S_OK) << code;
    EXPECT_EQ(ListedIn(found.Get())[(std::pair{mainsId_, left_})], expected) << code;
  }
}

// Complex features: every complex junction fails B (4 under codes 0 to 2 and 4) but has a live
// element (code 3 passes it); a complex edge whose edge-element query runs out of memory passes B
// and is recorded with 5 when D runs.
class ComplexErrorDetectorTest : public EdgePathTest {
 protected:
  Listed Detect(LONG code, HRESULT expected = S_OK) {
    InterfacePtr<IUnknown> sets;
    EXPECT_EQ(As<INetworkErrorDetection>(network_)->DetectErrors(code, nullptr, nullptr, sets.Reset()), expected) << code;
    return ListedIn(sets.Get());
  }
};

TEST_F(ComplexErrorDetectorTest, ComplexJunctionsAndEdges) {
  EXPECT_TRUE(Detect(0, S_FALSE).empty());  // no feature yet: no tile meets one
  StartEditing();
  const LONG vault = StoreNew(Vaults().Get(), sqlite_test::Point(0, 0).Get());
  const LONG conduit = StoreNew(Conduits().Get(), Line({{0, 0}, {10, 0}, {20, 0}}).Get());
  StopEditing(true);
  Reopen();
  const std::pair<LONG, LONG> vaultKey{vaultsId_, vault}, conduitKey{conduitsId_, conduit};
  for (const LONG code : {0, 1, 2, 4}) EXPECT_EQ(Detect(code).count(vaultKey), 1u) << code;
  EXPECT_EQ(Detect(3).count(vaultKey), 0u);
  EXPECT_EQ(Detect(5).count(conduitKey), 0u);

  ASSERT_EQ(Logical<ILogicalNetworkTestControl>()->FailEdgeQueries(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Detect(4).count(conduitKey), 0u);
  EXPECT_EQ(Detect(5).count(conduitKey), 1u);
  ASSERT_EQ(Logical<ILogicalNetworkTestControl>()->FailEdgeQueries(VARIANT_FALSE), S_OK);
}

}  // namespace network_error_detector_test
}  // namespace network_test
