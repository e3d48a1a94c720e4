// The simple edge feature through the SQLite provider: its interface table, the element it creates
// between the junctions at its end points (orphan junctions at free ends), the end queries, the
// shape rules, the enabled state and weights, and the comparison of two edges.
#include <cmath>

#include "geometry/curves.h"
#include "geometry/parts.h"
#include "ole/error_info.h"
#include "simple_edge_fixture.h"

namespace network_test {
namespace {

using SimpleEdgeFeatureTest = SimpleEdgeTest;

// A row that is no network feature but answers the same values as `source`: what IsEqual compares
// first, without the edge side. Not counted: it lives on the test's stack.
class ValuesOnly final : public IRowValues {
 public:
  explicit ValuesOnly(IRowValues* source) : source_(source) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IRowValues ? static_cast<IRowValues*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetValue(LONG position, VARIANT* value) override { return source_->GetValue(position, value); }
  HRESULT PutValue(LONG, VARIANT) override { return E_NOTIMPL; }
  HRESULT Fields(IFieldList** fields) override { return source_->Fields(fields); }

 private:
  IRowValues* source_;
};

Variant SmallInteger(SHORT value) {
  VARIANT made;
  VariantInit(&made);
  made.vt = VT_I2;
  made.iVal = value;
  return Variant(made);
}

TEST_F(SimpleEdgeFeatureTest, AnswersItsEdgeInterfacesAndTheCoresUnderOneIdentity) {
  StartEditing();
  auto edge = NewFeature(Mains().Get(), nullptr);
  ASSERT_TRUE(edge);
  auto identity = As<IUnknown>(edge);
  EXPECT_TRUE(As<ISimpleEdgeAccess>(edge) && As<IEdgeFeatureAccess>(edge) && As<IEdgeElementMaintenance>(edge) &&
              As<ISimpleNetworkFeature>(edge) && As<IRowComparison>(edge) && As<IFeatureEditActions>(edge) &&
              As<INetworkAttributeSync>(edge) && As<INetworkFeatureGuard>(edge) && As<ISupportErrorInfo>(edge));
  for (auto* inner : {As<IUnknown>(As<IFieldChangeMarks>(edge)).Get(), As<IUnknown>(As<IShapeTypeCheck>(edge)).Get()})
    EXPECT_EQ(inner, identity.Get());
  for (const IID* refused : {&IID_ISimpleJunctionAccess, &IID_IJunctionFeatureAccess, &IID_IComplexEdgeAccess}) {
    InterfacePtr<IUnknown> answered;
    EXPECT_EQ(edge->QueryInterface(*refused, reinterpret_cast<void**>(answered.Reset())), E_NOINTERFACE);
  }
  LONG type = 0;
  EXPECT_EQ(edge->FeatureType(&type), S_OK);
  EXPECT_EQ(type, 8);
  // The shape check is the edge's own: a point is refused, no geometry accepted, a line simplified.
  auto check = As<IShapeTypeCheck>(edge);
  EXPECT_EQ(check->PrepareShape(nullptr), S_OK);
  EXPECT_EQ(check->PrepareShape(sqlite_test::Point(1, 1).Get()), kGeometryTypeNotSupported);
  auto repeated = Line({{0, 0}, {5, 0}, {5, 0}, {9, 0}});
  EXPECT_EQ(check->PrepareShape(repeated.Get()), S_OK);
  int32_t vertices = 0;
  EXPECT_EQ(As<IPointSequence>(repeated)->PointCount(&vertices), S_OK);
  EXPECT_EQ(vertices, 3);
  // Made alone by its class ID, the inner feature counts on the edge.
  IFeatureRow* alone = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_SimpleEdgeFeature, nullptr, CLSCTX_INPROC_SERVER, IID_IFeatureRow,
                             reinterpret_cast<void**>(&alone)),
            S_OK);
  IFieldChangeMarks* innerMarks = nullptr;
  ASSERT_EQ(alone->QueryInterface(IID_IFieldChangeMarks, reinterpret_cast<void**>(&innerMarks)), S_OK);
  EXPECT_EQ(innerMarks->Release(), 1u);
  EXPECT_EQ(alone->Release(), 0u);
}

// An edge created in an edit session and never stored stays in its class's object cache, holding
// the class. Once the caller lets go of everything, the session ends unsaved and every object goes,
// the edge too: the count of live objects is back where it was (the leak check at exit sees whatever
// stays). The first round, stopped by the caller, makes what the library makes once per process.
TEST_F(SimpleEdgeFeatureTest, AnEdgeNeverStoredGoesWhenTheCallerLetsGo) {
  for (const bool counted : {false, true}) {
    SCOPED_TRACE(counted);
    const LONG objects = LetGoOfEverything();
    Reopen();
    StartEditing();
    ASSERT_TRUE(NewFeature(Mains().Get(), Line({{0, 0}, {10, 0}}).Get()));
    if (!counted) StopEditing(false);
    const LONG left = LetGoOfEverything();
    if (counted) {
      EXPECT_EQ(left, objects);
    }
  }
}

// The shape setter's rules run in order, each with its own code, and a refused shape leaves the
// feature's shape as it was.
TEST_F(SimpleEdgeFeatureTest, TheShapeRulesRefuseInOrderAndKeepTheShape) {
  auto otherReference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(otherReference)->SetXYOriginAndUnits(0, 0, 10), S_OK);
  auto foreign = Line({{0, 0}, {4, 0}});
  ASSERT_EQ(foreign->SetSpatialReference(otherReference.Get()), S_OK);
  auto twoParts = Line({{0, 0}, {4, 0}});
  ASSERT_EQ(As<IGeometryParts>(twoParts)->AddPart(Line({{6, 0}, {8, 0}}).Get()), S_OK);
  auto closedTwoParts = Line({{0, 0}, {4, 0}, {4, 4}, {0, 0}});
  ASSERT_EQ(As<IGeometryParts>(closedTwoParts)->AddPart(Line({{6, 0}, {8, 0}, {8, 2}, {6, 0}}).Get()), S_OK);
  const struct {
    const char* name;
    InterfacePtr<IImportedGeometry> shape;
    HRESULT expected;
  } cases[] = {
      {"another spatial reference", foreign, kSpatialReferencesMismatch},
      {"a point", sqlite_test::Point(1, 1), kFeatureShapeInvalid},
      {"zero length", Line({{3, 3}, {3, 3}}), kZeroLengthPolyline},
      {"closed and of zero length", Line({{3, 3}, {3, 3}, {3, 3}}), kZeroLengthPolyline},
      {"closed", Line({{0, 0}, {4, 0}, {4, 4}, {0, 0}}), kClosedPolylineInNetwork},
      {"closed, two parts", closedTwoParts, kClosedPolylineInNetwork},
      {"two parts", twoParts, kGeometryTypeNotSupported},
  };
  StartEditing();
  auto edge = NewFeature(Mains().Get(), Line({{0, 0}, {1, 1}}).Get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edge->SetShape(c.shape.Get()), c.expected);
    EXPECT_FALSE(PendingError().empty());
    InterfacePtr<IImportedGeometry> kept;
    ASSERT_EQ(edge->Shape(kept.Reset()), S_OK);
    double length = 0;
    ASSERT_EQ(As<ICurveShape>(kept)->Length(&length), S_OK);
    EXPECT_DOUBLE_EQ(length, std::sqrt(2.0));
  }
  // The same rules behind the edit-state table.
  EXPECT_EQ(As<IRowEditState>(edge)->SetShape(Line({{3, 3}, {3, 3}}).Get()), kZeroLengthPolyline);
}

TEST_F(SimpleEdgeFeatureTest, AnEdgeWithoutAUsableShapeMakesNoElement) {
  StartEditing();
  for (const bool emptied : {false, true}) {
    SCOPED_TRACE(emptied ? "empty shape" : "no shape");
    auto edge = NewFeature(Mains().Get(), emptied ? Line({{0, 0}, {5, 0}}).Get() : nullptr);
    if (emptied) {
      // The shape rules refuse an empty line: the feature's own shape is emptied in place.
      InterfacePtr<IImportedGeometry> own;
      ASSERT_EQ(edge->Shape(own.Reset()), S_OK);
      ASSERT_EQ(own->SetEmpty(), S_OK);
    }
    InterfacePtr<IEnumNetworkEID> made;
    EXPECT_EQ(As<INetworkFeatureAccess>(edge)->CreateElements(made.Reset()),
              emptied ? kFeatureEmptyGeometry : kFeatureWithoutGeometry);
    EXPECT_FALSE(made);
  }
  EXPECT_EQ(RowCount(Orphans().Get()), 0u);
}

// The end queries read the first edge element's ends from the logical network and open the
// junction features; an edge without an element answers 0x80004005 from each.
TEST_F(SimpleEdgeFeatureTest, EndQueriesAnswerTheJunctionsAtTheElementsEnds) {
  StartEditing();
  const LONG valve = AddJunctionAt(0, 0);
  const LONG main = AddEdgeBetween({{0, 0}, {5, 5}, {10, 0}});
  StopEditing(true);
  Reopen();
  const EdgeView view = ViewOf(main);
  auto edge = Edge(main);
  auto access = As<IEdgeFeatureAccess>(edge);
  LONG eid = -1;
  EXPECT_EQ(As<ISimpleEdgeAccess>(edge)->EdgeEID(&eid), S_OK);
  EXPECT_EQ(eid, view.eid);
  EXPECT_EQ(access->FromEndEID(&eid), S_OK);
  EXPECT_EQ(eid, view.fromEid);
  EXPECT_EQ(access->ToEndEID(&eid), S_OK);
  EXPECT_EQ(eid, view.toEid);
  InterfacePtr<IJunctionFeatureAccess> junction;
  ASSERT_EQ(access->FromEndFeature(junction.Reset()), S_OK);
  EXPECT_EQ(As<IFeatureRow>(junction)->OID(&eid), S_OK);
  EXPECT_EQ(eid, valve);
  ASSERT_EQ(access->ToEndFeature(junction.Reset()), S_OK);
  EXPECT_EQ(As<IFeatureRow>(junction)->OID(&eid), S_OK);
  EXPECT_EQ(eid, view.to.userId);
  InterfacePtr<IEnumNetworkEID> ends;
  ASSERT_EQ(access->EndJunctionEIDs(ends.Reset()), S_OK);
  LONG first = 0, second = 0, none = -1;
  EXPECT_EQ(ends->Next(&first), S_OK);
  EXPECT_EQ(ends->Next(&second), S_OK);
  EXPECT_EQ(ends->Next(&none), S_FALSE);
  EXPECT_EQ(std::make_pair(first, second), std::make_pair(view.fromEid, view.toEid));
  // EndJunction: side 1 (any non-zero side) the from end, 0 the to end.
  for (const auto& [side, expected] : {std::pair{1L, view.fromEid}, {-3L, view.fromEid}, {0L, view.toEid}}) {
    SCOPED_TRACE(side);
    LONG at = 0;
    ASSERT_EQ(As<IEdgeElementMaintenance>(edge)->EndJunction(side, junction.Reset(), &at), S_OK);
    EXPECT_EQ(at, expected);
    EXPECT_TRUE(junction);
  }
  // Any sub ID gives the whole shape.
  InterfacePtr<IImportedGeometry> shape;
  ASSERT_EQ(access->ElementShapeBySubId(42, shape.Reset()), S_OK);
  int32_t vertices = 0;
  EXPECT_EQ(As<IPointSequence>(shape)->PointCount(&vertices), S_OK);
  EXPECT_EQ(vertices, 3);
  EXPECT_EQ(access->ElementShapeBySubId(0, nullptr), E_POINTER);

  // Without an element: 0x80004005, outs cleared.
  StartEditing();
  auto bare = NewFeature(Mains().Get(), Line({{40, 0}, {50, 0}}).Get());
  auto bareAccess = As<IEdgeFeatureAccess>(bare);
  eid = -1;
  EXPECT_EQ(As<ISimpleEdgeAccess>(bare)->EdgeEID(&eid), E_FAIL);
  EXPECT_EQ(eid, 0);
  EXPECT_EQ(bareAccess->FromEndEID(&eid), E_FAIL);
  EXPECT_EQ(bareAccess->ToEndEID(&eid), E_FAIL);
  EXPECT_EQ(bareAccess->FromEndFeature(junction.Reset()), E_FAIL);
  EXPECT_FALSE(junction);
  EXPECT_EQ(bareAccess->EndJunctionEIDs(ends.Reset()), E_FAIL);
  EXPECT_FALSE(ends);
  EXPECT_EQ(bareAccess->FromEndFeature(nullptr), E_POINTER);
  EXPECT_EQ(As<IEdgeElementMaintenance>(bare)->EndJunction(1, nullptr, &eid), E_POINTER);
}

TEST_F(SimpleEdgeFeatureTest, AnEdgeListingTwoElementsHasNoOneEdgeEID) {
  StartEditing();
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  const EdgeView view = ViewOf(main);
  AddEdgeElement({mainsId_, main, 5}, view.toEid, view.fromEid);  // a second element of the same feature
  StopEditing(true);
  Reopen();
  ASSERT_EQ(EdgeElementsOf(main).size(), 2u);
  LONG eid = -1;
  EXPECT_EQ(As<ISimpleEdgeAccess>(Edge(main))->EdgeEID(&eid), E_FAIL);
  EXPECT_EQ(eid, 0);
  EXPECT_EQ(As<ISimpleEdgeAccess>(Edge(main))->EdgeEID(nullptr), E_POINTER);
}

// Two features are the same edge when their values are equal and their elements and end junctions
// have the same owners; the sub IDs are not compared, and a failing query is answered.
TEST_F(SimpleEdgeFeatureTest, IsEqualComparesValuesThenElementOwners) {
  StartEditing();
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  const LONG other = AddEdgeBetween({{0, 5}, {10, 5}});
  const EdgeView view = ViewOf(main);
  // The element re-created with sub ID 1 on the same junctions.
  ASSERT_EQ(As<IEdgeElementMaintenance>(Edge(main))->ReplaceEdgeElement(view.eid, view.fromEid, view.toEid,
                                                                          VARIANT_FALSE, VARIANT_FALSE, -1, -1),
            S_OK)
      << Utf16ToUtf8(PendingError());
  StopEditing(true);
  Reopen();
  EXPECT_EQ(ViewOf(main).owner.subId, 1);
  auto edge = Edge(main);
  auto compare = As<IRowComparison>(edge);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(compare->IsEqual(Edge(main).Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  equal = VARIANT_TRUE;
  EXPECT_EQ(compare->IsEqual(Edge(other).Get(), &equal), S_OK);  // other values: not compared further
  EXPECT_EQ(equal, VARIANT_FALSE);
  ValuesOnly sameValues(As<IRowValues>(edge).Get());
  equal = VARIANT_TRUE;
  EXPECT_EQ(compare->IsEqual(&sameValues, &equal), kIncompatibleTypes);
  EXPECT_EQ(equal, VARIANT_FALSE);
  EXPECT_EQ(compare->IsEqual(nullptr, &equal), E_FAIL);
  EXPECT_EQ(compare->IsEqual(edge.Get(), nullptr), E_POINTER);

  // An edge whose element is gone: its own query fails, and so does the comparison.
  StartEditing();
  ASSERT_EQ(Logical<ILogicalNetworkEdit>()->DeleteElement(ViewOf(other).eid, 2), S_OK);
  auto orphaned = Edge(other);
  equal = VARIANT_TRUE;
  EXPECT_EQ(As<IRowComparison>(orphaned)->IsEqual(Edge(other).Get(), &equal), E_FAIL);
  EXPECT_EQ(equal, VARIANT_FALSE);
}

TEST_F(SimpleEdgeFeatureTest, TheEnabledStateIsTheElementsAndWritesTheField) {
  LONG field = -1;
  BString name;
  ASSERT_EQ(As<INetworkClassInfo>(Mains())->EnabledField(&field, &name), S_OK);
  ASSERT_GE(field, 0);
  StartEditing();
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  auto edge = Edge(main);
  auto access = As<INetworkFeatureAccess>(edge);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(access->Enabled(&enabled), S_OK);  // a NULL value: enabled
  EXPECT_EQ(enabled, VARIANT_TRUE);
  ASSERT_EQ(access->SetEnabled(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  const Variant written = sqlite_test::ValueOf(edge.Get(), field);
  EXPECT_TRUE(written.vt == VT_I2 && written.iVal == 0);
  EXPECT_EQ(access->Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  // A put of the field pushes the state at once.
  ASSERT_EQ(edge->PutValue(field, SmallInteger(1)), S_OK);
  EXPECT_EQ(access->Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  ASSERT_EQ(edge->PutValue(field, SmallInteger(0)), S_OK);
  ASSERT_EQ(As<IRowStorage>(edge)->StoreExistingRow(), S_OK) << Utf16ToUtf8(PendingError());
  edge = nullptr;
  access = nullptr;

  // Without an element: the getter 0x80004005, the push S_FALSE with its error reported.
  auto bare = NewFeature(Mains().Get(), Line({{40, 0}, {50, 0}}).Get());
  EXPECT_EQ(As<INetworkFeatureAccess>(bare)->Enabled(&enabled), E_FAIL);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(As<INetworkAttributeSync>(bare)->SyncEnabledState(Logical<IUnknown>().Get(), field),
            kNetworkFeatureNoElement);
  EXPECT_EQ(bare->PutValue(field, SmallInteger(0)), S_FALSE);
  bare = nullptr;
  StopEditing(true);
  Reopen();
  VARIANT_BOOL disabled = VARIANT_FALSE;
  EXPECT_EQ(Logical<INetworkElementAttributes>()->GetDisabled(ViewOf(main).eid, 2, &disabled), S_OK);
  EXPECT_EQ(disabled, VARIANT_TRUE);
}

// A weight goes to the edge element, NULL as 0; an edge without an element writes nothing (S_FALSE).
TEST_F(SimpleEdgeFeatureTest, AWeightGoesToTheEdgeElement) {
  auto fields = MakeFields({{u"DIAMETER", kFieldTypeInteger}});
  InterfacePtr<IFieldDefinition> fieldDefinition;
  ASSERT_EQ(fields->FieldAt(0, fieldDefinition.Reset()), S_OK);
  ASSERT_EQ(Mains()->AddField(fieldDefinition.Get()), S_OK) << Utf16ToUtf8(PendingError());
  LONG diameter = -1, weight = -1;
  ASSERT_EQ(Mains()->FindField(BString(u"DIAMETER"), &diameter), S_OK);
  auto schema = Logical<ILogicalNetworkSchemaEdit>();
  ASSERT_EQ(schema->AddWeight(BString(u"Diameter"), 2, 0, &weight), S_OK);
  ASSERT_EQ(schema->AddWeightAssociation(weight, BString(kEdgeClassName), BString(u"DIAMETER")), S_OK);
  ASSERT_EQ(As<INetworkMaintenance>(network_)->AttachNetworkClass(Mains().Get()), S_OK) << Utf16ToUtf8(PendingError());

  StartEditing();
  const LONG main = AddEdgeBetween({{0, 0}, {10, 0}});
  auto edge = Edge(main);
  const LONG eid = ViewOf(main).eid;
  auto attributes = Logical<INetworkElementAttributes>();
  auto weightNow = [&] {
    Variant value;
    EXPECT_EQ(attributes->GetWeightValue(eid, 2, weight, &value), S_OK);
    return value;
  };
  ASSERT_EQ(edge->PutValue(diameter, Variant(int32_t{300})), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(weightNow(), Variant(int32_t{300}));
  Variant null;
  null.vt = VT_NULL;
  ASSERT_EQ(edge->PutValue(diameter, null), S_OK);
  EXPECT_EQ(weightNow(), Variant(int32_t{0}));

  auto bare = NewFeature(Mains().Get(), Line({{40, 0}, {50, 0}}).Get());
  EXPECT_EQ(As<INetworkAttributeSync>(bare)->SyncWeight(Logical<IUnknown>().Get(), mainsId_, -1, diameter, weight),
            S_FALSE);
  EXPECT_EQ(bare->PutValue(diameter, Variant(int32_t{5})), S_OK);
  EXPECT_EQ(weightNow(), Variant(int32_t{0}));
}

}  // namespace
}  // namespace network_test
