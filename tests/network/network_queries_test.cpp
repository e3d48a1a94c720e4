// The geometric network's queries on a stored network (RegisteredNetworkTest: "Valves" junctions and
// "Mains" edges made members through AddNetworkClass, with the orphan junction class, holding the
// real junction and edge features; XY units 1000, so a point tolerance of 0.002 and a snap tolerance
// of 20 while the geometry settings give 0): member classes by type, ancillary classes with the flow
// sources and sinks they hand the logical network, elements and features at a point, features in an
// extent, look-ups by EID and reference, a feature's edge elements, the tolerances and the
// attachment of a class.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "geometry/geometry_settings.h"
#include "interfaces/com.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/network_features.h"
#include "logicalnet/logical_network_elements.h"
#include "logicalnet/logical_network_test_control.h"
#include "network_fixture.h"
#include "ole/object_creation.h"
#include "wendle/variant.h"

namespace network_test {
namespace {

// The object-class IDs an enumerator of classes lists, in order.
std::vector<LONG> ClassIds(IEnumDatasetClasses* classes) {
  std::vector<LONG> ids;
  InterfacePtr<IGeometryClass> next;
  while (classes && classes->Next(next.Reset()) == S_OK) {
    LONG id = -1;
    next->ObjectClassID(&id);
    ids.push_back(id);
  }
  return ids;
}

// The object IDs of the features an enumerator lists, in order.
std::vector<LONG> Oids(IFeatureEnumerator* features) {
  std::vector<LONG> oids;
  InterfacePtr<IFeatureRow> next;
  while (features && features->Next(next.Reset()) == S_OK) {
    LONG oid = -1;
    next->OID(&oid);
    oids.push_back(oid);
  }
  return oids;
}

std::vector<LONG> EidsOf(IEnumNetworkEID* eids) {
  std::vector<LONG> found;
  LONG eid = 0;
  while (eids && eids->Next(&eid) == S_OK) found.push_back(eid);
  return found;
}

// An edge feature that lists its edge elements itself: the list it was given, and what it was asked.
class ListingEdgeFeature final : public IEdgeElementMaintenance {
 public:
  explicit ListingEdgeFeature(std::vector<LONG> eids) : eids_(std::move(eids)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IEdgeElementMaintenance ? static_cast<IEdgeElementMaintenance*>(this)
                                                                      : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT ReplaceEdgeElement(LONG, LONG, LONG, VARIANT_BOOL, VARIANT_BOOL, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT ReplaceEdgeEnd(LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT EndJunction(LONG, IJunctionFeatureAccess**, LONG*) override { return E_NOTIMPL; }
  HRESULT EdgeElementsFor(ILogicalNetworkSubElements* source, LONG classId, LONG userId,
                          IEnumNetworkEID** eids) override {
    askedWith = {classId, userId};
    sourceGiven = source != nullptr;
    auto list = Create<INetworkEIDListBuilder>(CLSID_NetworkEIDList);
    list->SetElementType(2);
    for (LONG eid : eids_) list->Add(eid);
    return list->QueryInterface(IID_IEnumNetworkEID, reinterpret_cast<void**>(eids));
  }

  std::pair<LONG, LONG> askedWith{0, 0};
  bool sourceGiven = false;

 private:
  std::vector<LONG> eids_;
};

KES_CLSID(ComplexJunctionFeatureDouble, "d351786c-878d-4909-bd1f-d6d91c9d390f");
KES_CLSID(ComplexEdgeFeatureDouble, "5e9f39e6-3962-4499-abd9-e192bd9a441a");

// A complex network feature stand-in (the simple junctions and edges of these tests are the real
// features; the complex kinds stay doubles until the real complex features come): a plain feature
// (CLSID_Feature, aggregated) that also answers the network feature's interface, the junction's or
// the edge's element access, and the complex feature's element look-up at a point (answering
// `complexAnswer`, E_FAIL while it is 0). Its Store writes the row only; the network does not take
// part. Made by FeatureDoubles' factories for the classes of the two class IDs above.
class NetworkFeatureDouble final : public INetworkFeatureAccess,
                                   public IJunctionFeatureAccess,
                                   public IComplexJunctionAccess,
                                   public IEdgeFeatureAccess,
                                   public IComplexFeatureEdges {
 public:
  enum class Kind { kComplexJunction, kComplexEdge };
  static inline LONG complexAnswer = 0;
  static inline int complexAsked = 0;

  static HRESULT Make(Kind kind, REFIID iid, void** out) {
    auto* made = new NetworkFeatureDouble(kind);
    HRESULT hr = CoCreateInstance(CLSID_Feature, static_cast<INetworkFeatureAccess*>(made), CLSCTX_INPROC_SERVER,
                                  IID_IUnknown, reinterpret_cast<void**>(&made->inner_));
    if (SUCCEEDED(hr)) hr = made->QueryInterface(iid, out);
    made->Release();
    return hr;
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_INetworkFeatureAccess) *out = static_cast<INetworkFeatureAccess*>(this);
    const bool edge = kind_ == Kind::kComplexEdge;
    if (!edge && iid == IID_IJunctionFeatureAccess) *out = static_cast<IJunctionFeatureAccess*>(this);
    if (!edge && iid == IID_IComplexJunctionAccess) *out = static_cast<IComplexJunctionAccess*>(this);
    if (edge && iid == IID_IEdgeFeatureAccess) *out = static_cast<IEdgeFeatureAccess*>(this);
    if (edge && iid == IID_IComplexFeatureEdges) *out = static_cast<IComplexFeatureEdges*>(this);
    if (!*out) return inner_ ? inner_->QueryInterface(iid, out) : E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    if (--count_) return count_;
    count_ = 1;  // the inner feature's release may reach this object again
    if (inner_) inner_->Release();
    delete this;
    return 0;
  }

  // INetworkFeatureAccess: identity only.
  HRESULT GeometricNetwork(IGeometricNetworkAccess**) override { return E_NOTIMPL; }
  HRESULT Enabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT SetEnabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT Connect() override { return E_NOTIMPL; }
  HRESULT Disconnect() override { return E_NOTIMPL; }
  HRESULT CheckDisconnect() override { return E_NOTIMPL; }
  HRESULT CreateElements(IEnumNetworkEID**) override { return E_NOTIMPL; }

  // IJunctionFeatureAccess: index 0 is the feature's point.
  HRESULT JunctionGeometry(LONG index, IImportedGeometry** geometry) override {
    *geometry = nullptr;
    return index == 0 ? Shape(geometry) : E_INVALIDARG;
  }
  HRESULT BaselineJunctionGeometry(LONG, IImportedGeometry**) override { return E_NOTIMPL; }
  HRESULT MoveWithConnectedEdges(IUnknown*, IUnknown*, IObjectSet*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT AncillaryRole(LONG*) override { return E_NOTIMPL; }
  HRESULT SetAncillaryRole(LONG) override { return E_NOTIMPL; }

  // IComplexJunctionAccess: the preset answer of JunctionAtPoint.
  HRESULT AuxiliaryObject(VARIANT, IUnknown**) override { return E_NOTIMPL; }
  HRESULT ExternalEdgeCount(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT ExternalEdge(LONG, LONG, IEdgeFeatureAccess**) override { return E_NOTIMPL; }
  HRESULT InternalTopology(LONG*) override { return E_NOTIMPL; }
  HRESULT SetInternalTopology(LONG) override { return E_NOTIMPL; }
  HRESULT ApplyRotation(double) override { return E_NOTIMPL; }
  HRESULT CustomLookup(VARIANT, VARIANT*) override { return E_NOTIMPL; }
  HRESULT NetworkJunctionCount(LONG*) override { return E_NOTIMPL; }
  HRESULT SetJunctionElementCount(LONG) override { return E_NOTIMPL; }
  HRESULT JunctionAtPoint(IImportedGeometry*, LONG* eid) override { return ComplexAnswer(eid); }

  // IComplexFeatureEdges: the preset answer of EdgeAtPoint.
  HRESULT CountEdges(LONG*) override { return E_NOTIMPL; }
  HRESULT EdgeAtPoint(IImportedGeometry*, LONG* eid) override { return ComplexAnswer(eid); }
  HRESULT EdgeEnabled(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT SetEdgeEnabled(LONG, VARIANT_BOOL) override { return E_NOTIMPL; }

  // IEdgeFeatureAccess: the whole shape for any sub ID.
  HRESULT DetachElementEnds(LONG, LONG, LONG, VARIANT_BOOL, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT DetachAtJunction(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT ElementShapeBySubId(LONG, IImportedGeometry** geometry) override { return Shape(geometry); }
  HRESULT FromEndEID(LONG*) override { return E_NOTIMPL; }
  HRESULT FromEndFeature(IJunctionFeatureAccess**) override { return E_NOTIMPL; }
  HRESULT ToEndEID(LONG*) override { return E_NOTIMPL; }
  HRESULT ToEndFeature(IJunctionFeatureAccess**) override { return E_NOTIMPL; }
  HRESULT EndJunctionEIDs(IEnumNetworkEID**) override { return E_NOTIMPL; }
  HRESULT FollowJunctionMove(IJunctionFeatureAccess*, IImportedGeometry*, IImportedGeometry*, IObjectSet*,
                             IUnknown*) override {
    return E_NOTIMPL;
  }

 private:
  explicit NetworkFeatureDouble(Kind kind) : kind_(kind) {}
  static HRESULT ComplexAnswer(LONG* eid) {
    ++complexAsked;
    *eid = complexAnswer;
    return complexAnswer ? S_OK : E_FAIL;
  }
  HRESULT Shape(IImportedGeometry** geometry) {
    auto feature = As<IFeatureRow>(static_cast<INetworkFeatureAccess*>(this));
    return feature ? feature->ShapeCopy(geometry) : E_NOINTERFACE;
  }

  Kind kind_;
  ULONG count_ = 1;
  IUnknown* inner_ = nullptr;  // the plain feature's own unknown
};

// Registers the factories of the two doubles for the holder's lifetime.
class FeatureDoubles final {
 public:
  FeatureDoubles() {
    const CLSID* classIds[] = {&CLSID_ComplexJunctionFeatureDouble, &CLSID_ComplexEdgeFeatureDouble};
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(CoRegisterClassObject(*classIds[i], &factories_[i], CLSCTX_INPROC_SERVER, 0, &cookies_[i]), S_OK);
  }
  ~FeatureDoubles() {
    for (DWORD cookie : cookies_) EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  }
  FeatureDoubles(const FeatureDoubles&) = delete;
  FeatureDoubles& operator=(const FeatureDoubles&) = delete;

 private:
  class Factory final : public IClassFactory {
   public:
    explicit Factory(NetworkFeatureDouble::Kind kind) : kind_(kind) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
      *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
      return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
      *out = nullptr;
      return outer ? CLASS_E_NOAGGREGATION : NetworkFeatureDouble::Make(kind_, iid, out);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

   private:
    NetworkFeatureDouble::Kind kind_;
  };

  Factory factories_[2] = {Factory(NetworkFeatureDouble::Kind::kComplexJunction),
                           Factory(NetworkFeatureDouble::Kind::kComplexEdge)};
  DWORD cookies_[2] = {};
};

// Network classes take edits only in an edit session: the adds of a test run inside one of the
// workspace, with one edit operation, saved when the holder goes.
class SavedEdits final {
 public:
  explicit SavedEdits(IWorkspace* workspace) : editing_(As<IWorkspaceEditing>(workspace)) {
    EXPECT_EQ(editing_->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(editing_->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  }
  ~SavedEdits() {
    EXPECT_EQ(editing_->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(editing_->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  }
  SavedEdits(const SavedEdits&) = delete;
  SavedEdits& operator=(const SavedEdits&) = delete;

 private:
  InterfacePtr<IWorkspaceEditing> editing_;
};

class NetworkQueriesTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
    featureDoubles_.UseRealJunctions();
    featureDoubles_.UseRealEdges();
    RegisteredNetworkTest::SetUp();
  }

  // A stored feature of `featureClass` with `shape`; its object ID.
  static LONG Add(IGeometryClass* featureClass, IImportedGeometry* shape) {
    return AddFeatureWith(featureClass, shape, -1, 0);
  }
  // A stored feature of `featureClass` with `shape` and, when `fieldIndex` is not -1, `value` in that
  // field; its object ID.
  static LONG AddFeatureWith(IGeometryClass* featureClass, IImportedGeometry* shape, LONG fieldIndex, LONG value) {
    InterfacePtr<IStoredRow> row;
    EXPECT_EQ(As<IRowTable>(featureClass)->CreateRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (!row) return -1;
    EXPECT_EQ(As<IFeatureRow>(row)->SetShape(shape), S_OK);
    if (fieldIndex != -1) {
      EXPECT_EQ(As<IRowValues>(row)->PutValue(fieldIndex, Variant(int32_t(value))), S_OK);
    }
    EXPECT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    row->OID(&oid);
    return oid;
  }

  // Adds the integer field `name` to `featureClass`; its index.
  static LONG AddIntegerField(IGeometryClass* featureClass, const char16_t* name) {
    auto fields = MakeFields({{name, kFieldTypeInteger}});
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(fields->FieldAt(0, field.Reset()), S_OK);
    EXPECT_EQ(featureClass->AddField(field.Get()), S_OK) << Utf16ToUtf8(PendingError());
    LONG index = -1;
    EXPECT_EQ(featureClass->FindField(BString(name), &index), S_OK);
    return index;
  }

  // A new member class `name` of `featureType` whose rows `instanceClass` makes, with an "Enabled"
  // field, made a member through AddNetworkClass as the fixture's classes are; its object-class ID.
  LONG AddMemberClass(const char16_t* name, REFCLSID instanceClass, LONG featureType, LONG geometryType) {
    auto made = MakeNetworkClass(name, instanceClass, featureType, geometryType, true);
    if (!made) return -1;
    EXPECT_EQ(network_->AddNetworkClass(made.Get(), BString(u"Enabled"), 0, nullptr), S_OK)
        << Utf16ToUtf8(PendingError());
    return ClassIdOf(made.Get());
  }

  // The element of type `type` (1 junction, 2 edge) of feature `oid` of class `classId`, as the
  // logical network holds it.
  LONG ElementOf(LONG classId, LONG oid, LONG type) {
    LONG eid = -1;
    EXPECT_EQ(Logical<ILogicalNetwork>()->ElementEID(classId, oid, 0, type, &eid), S_OK) << classId << "/" << oid;
    return eid;
  }

  // The junction elements at the from and to ends of edge element `edge`.
  std::pair<LONG, LONG> EndsOf(LONG edge) {
    std::pair<LONG, LONG> ends{-1, -1};
    EXPECT_EQ(Logical<ILogicalNetworkTopology>()->EdgeEnds(edge, &ends.first, &ends.second), S_OK);
    return ends;
  }

  FeatureDoubles doubles_;

  // The flow direction of each edge of the logical network, read from its FloDir table by EID.
  std::vector<std::string> FlowRows() {
    LONG id = 0;
    EXPECT_EQ(Logical<ILogicalNetworkIdentity>()->ID(&id), S_OK);
    sqlite_test::PlainConnection plain(path_);
    return plain.Rows("SELECT EID, DIRECTION FROM N_" + std::to_string(id) + "_FloDir ORDER BY EID");
  }
};

TEST_F(NetworkQueriesTest, MemberClassesByFeatureTypeAndAncillaryRole) {
  const struct {
    LONG type;
    std::vector<LONG> expected;
  } cases[] = {{7, {valvesId_, orphanId_}}, {8, {mainsId_}}, {9, {}}, {10, {}}};  // members in order
  for (const auto& c : cases) {
    InterfacePtr<IEnumDatasetClasses> classes;
    EXPECT_EQ(network_->GetMemberClassesOfType(c.type, classes.Reset()), S_OK) << c.type;
    EXPECT_EQ(ClassIds(classes.Get()), c.expected) << c.type;
  }
  for (LONG wrong : {6, 11}) {
    InterfacePtr<IEnumDatasetClasses> classes;
    EXPECT_EQ(network_->GetMemberClassesOfType(wrong, classes.Reset()), E_INVALIDARG);
    EXPECT_FALSE(classes);
  }
  InterfacePtr<IEnumDatasetClasses> classes;
  EXPECT_EQ(network_->GetAncillaryJunctionClasses(2, classes.Reset()), E_INVALIDARG);
  EXPECT_FALSE(classes);
  // Without a role the junction classes (the orphan class too) are listed for kind 0 only; the edge
  // class never.
  EXPECT_EQ(network_->GetAncillaryJunctionClasses(0, classes.Reset()), S_OK);
  EXPECT_EQ(ClassIds(classes.Get()), (std::vector<LONG>{valvesId_, orphanId_}));
  EXPECT_EQ(network_->GetAncillaryJunctionClasses(1, classes.Reset()), S_OK);
  EXPECT_EQ(ClassIds(classes.Get()), std::vector<LONG>{});
  EXPECT_EQ(network_->SetFlowSourcesAndSinks(), S_OK);
}

TEST_F(NetworkQueriesTest, SourcesAndSinksOfTheRoleFieldSteerTheFlow) {
  const LONG roleField = AddIntegerField(Valves().Get(), u"AncillaryRole");
  ASSERT_EQ(Logical<ILogicalNetworkSchemaEdit>()->SetAncillaryRole(valvesId_, 1, BString(u"AncillaryRole")), S_OK);
  // Two apart pieces: a source and a plain valve, a sink and a plain valve; each main is drawn from
  // the plain valve of its piece to the source or the sink.
  auto edits = std::make_unique<SavedEdits>(workspace_.Get());
  AddFeatureWith(Valves().Get(), sqlite_test::Point(0, 0).Get(), roleField, 1);    // source
  AddFeatureWith(Valves().Get(), sqlite_test::Point(10, 0).Get(), roleField, 0);
  AddFeatureWith(Valves().Get(), sqlite_test::Point(50, 0).Get(), roleField, 2);   // sink
  AddFeatureWith(Valves().Get(), sqlite_test::Point(60, 0).Get(), roleField, 0);
  const LONG main1 = Add(Mains().Get(), Line({{10, 0}, {0, 0}}).Get());   // against the flow away from the source
  const LONG main2 = Add(Mains().Get(), Line({{60, 0}, {50, 0}}).Get());  // along the flow toward the sink
  edits.reset();
  const LONG e1 = ElementOf(mainsId_, main1, 2), e2 = ElementOf(mainsId_, main2, 2);
  ReopenNetwork();

  InterfacePtr<IEnumDatasetClasses> classes;
  EXPECT_EQ(network_->GetAncillaryJunctionClasses(1, classes.Reset()), S_OK);
  EXPECT_EQ(ClassIds(classes.Get()), std::vector<LONG>{valvesId_});
  // Before the sources and sinks are set the flow cannot be told.
  EXPECT_EQ(network_->FlowOperation(Variant(int32_t(1))), S_OK) << Utf16ToUtf8(PendingError());
  const std::string first = std::to_string(e1), second = std::to_string(e2);
  EXPECT_EQ(FlowRows(), (std::vector<std::string>{first + "|3", second + "|3"}));
  EXPECT_EQ(network_->SetFlowSourcesAndSinks(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(network_->FlowOperation(Variant(int32_t(1))), S_OK);
  EXPECT_EQ(FlowRows(), (std::vector<std::string>{first + "|2", second + "|1"}));
  // The logical network's own refusal comes back unchanged.
  EXPECT_EQ(network_->FlowOperation(Variant(int32_t(7))), E_INVALIDARG);
}

TEST_F(NetworkQueriesTest, ElementsAtAPointWithinThePointTolerance) {
  auto edits = std::make_unique<SavedEdits>(workspace_.Get());
  const LONG valve = Add(Valves().Get(), sqlite_test::Point(10, 10).Get());
  const LONG bare = Add(Valves().Get(), sqlite_test::Point(40, 10).Get());
  const LONG main = Add(Mains().Get(), Line({{0, 0}, {20, 0}}).Get());  // orphans at both ends
  edits.reset();
  const LONG junction = ElementOf(valvesId_, valve, 1);
  const LONG edge = ElementOf(mainsId_, main, 2);
  const LONG fromEnd = EndsOf(edge).first;
  // A stored valve whose element the logical network no longer holds.
  ASSERT_EQ(Logical<ILogicalNetworkEdit>()->DeleteElement(ElementOf(valvesId_, bare, 1), 1), S_OK);
  ReopenNetwork();

  const struct {
    double x, y;
    LONG junctionEid, edgeEid;
  } cases[] = {
      {10, 10, junction, -1},      {10.0015, 10, junction, -1},  // within 0.002
      {10.01, 10, -1, -1},         {5, 0, -1, edge},
      {5, 0.0019, -1, edge},       {5, 1, -1, -1},
      {0, 0, fromEnd, edge},       // the orphan at the edge's end, and the edge
      {40, 10, -1, -1},            // a feature without an element
  };
  for (const auto& c : cases) {
    LONG eid = 0;
    EXPECT_EQ(network_->FindJunctionElementAt(sqlite_test::Point(c.x, c.y).Get(), &eid),
              c.junctionEid == -1 ? S_FALSE : S_OK)
        << c.x << "," << c.y;
    EXPECT_EQ(eid, c.junctionEid) << c.x << "," << c.y;
    EXPECT_EQ(network_->FindEdgeElementAt(sqlite_test::Point(c.x, c.y).Get(), &eid), c.edgeEid == -1 ? S_FALSE : S_OK)
        << c.x << "," << c.y;
    EXPECT_EQ(eid, c.edgeEid) << c.x << "," << c.y;
  }

  LONG eid = 0;
  EXPECT_EQ(network_->FindJunctionElementAt(nullptr, &eid), 0x80040563);
  EXPECT_EQ(eid, -1);
  EXPECT_EQ(PendingError(), u"Invalid geometry");
  EXPECT_EQ(network_->FindEdgeElementAt(nullptr, &eid), 0x80040563);
  EXPECT_EQ(network_->FindEdgeElementAt(sqlite_test::Point(5, 0).Get(), nullptr), E_POINTER);
  InterfacePtr<IFeatureEnumerator> features;
  EXPECT_EQ(network_->FindNetworkFeaturesAt(sqlite_test::Box(0, 0, 1, 1).Get(), 7, features.Reset()), 0x80040563);
  EXPECT_EQ(network_->FindNetworkFeaturesAt(sqlite_test::Point(10, 10).Get(), 7, features.Reset()), S_OK);
  EXPECT_EQ(Oids(features.Get()), std::vector<LONG>{valve});
}

TEST_F(NetworkQueriesTest, FeaturesInExtentGrowTheExtentAndRestoreIt) {
  auto edits = std::make_unique<SavedEdits>(workspace_.Get());
  const LONG inside = Add(Valves().Get(), sqlite_test::Point(6, 0).Get());
  const LONG nearby = Add(Valves().Get(), sqlite_test::Point(29, 0).Get());  // within the grown extent
  Add(Valves().Get(), sqlite_test::Point(100, 0).Get());
  edits.reset();
  ReopenNetwork();

  auto extent = As<IImportedShape>(sqlite_test::Box(5, -1, 10, 1));
  const auto expectCorners = [&] {
    WKSEnvelope corners{};
    EXPECT_EQ(extent->QueryWKSEnvelope(&corners), S_OK);
    EXPECT_EQ(corners.XMin, 5);
    EXPECT_EQ(corners.YMin, -1);
    EXPECT_EQ(corners.XMax, 10);
    EXPECT_EQ(corners.YMax, 1);
  };
  const auto proximity = sqlite_test::Point(6, 3);
  const struct {
    IImportedGeometry* proximity;
    double distance;
    LONG type;
    HRESULT answer;
    std::vector<LONG> expected;
  } cases[] = {
      {nullptr, 0, 7, S_OK, {inside, nearby}},  // in search order
      {proximity.Get(), 3, 7, S_OK, {inside}},  // a distance equal to the maximum qualifies
      {proximity.Get(), 2.999, 7, S_OK, {}},
      {nullptr, 0, 8, S_OK, {}},
      {nullptr, 0, 6, E_INVALIDARG, {}},
  };
  for (const auto& c : cases) {
    InterfacePtr<IFeatureEnumerator> features;
    EXPECT_EQ(Network().FeaturesInExtent(extent.Get(), c.proximity, c.distance, c.type, features.Reset()), c.answer);
    EXPECT_EQ(Oids(features.Get()), c.expected) << c.type << " " << c.distance;
    expectCorners();
  }
  // Touching only: distance 0 to the feature's own point.
  InterfacePtr<IFeatureEnumerator> features;
  EXPECT_EQ(Network().FeaturesInExtent(extent.Get(), sqlite_test::Point(29, 0).Get(), 0, 7, features.Reset()), S_OK);
  EXPECT_EQ(Oids(features.Get()), std::vector<LONG>{nearby});
  EXPECT_EQ(Network().FeaturesInExtent(extent.Get(), nullptr, 0, 7, nullptr), E_POINTER);
  EXPECT_EQ(Network().OrphanJunctionsNear(extent.Get(), nullptr, 0, nullptr), E_POINTER);
}

TEST_F(NetworkQueriesTest, LookUpsByEidAndByReference) {
  auto edits = std::make_unique<SavedEdits>(workspace_.Get());
  const LONG valve = Add(Valves().Get(), sqlite_test::Point(10, 10).Get());
  const LONG main = Add(Mains().Get(), Line({{30, 0}, {40, 0}}).Get());
  edits.reset();
  const LONG junction = ElementOf(valvesId_, valve, 1);
  const LONG edge = ElementOf(mainsId_, main, 2);
  const LONG orphanEnd = EndsOf(edge).second;
  ReopenNetwork();

  // The orphan junction made at the main's free end hands out its point, found by its element.
  InterfacePtr<IUnknown> element;
  ASSERT_EQ(network_->GetJunctionElementByEID(orphanEnd, element.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  double x = 0, y = 0;
  ASSERT_TRUE(As<IPointCoords>(element));
  EXPECT_EQ(As<IPointCoords>(element)->QueryCoords(&x, &y), S_OK);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(40.0, 0.0));
  EXPECT_EQ(network_->GetJunctionElementByEID(junction + 100, element.Reset()), E_INVALIDARG);
  EXPECT_FALSE(element);
  EXPECT_EQ(network_->GetEdgeElementByEID(edge + 100, element.Reset()), E_INVALIDARG);
  EXPECT_EQ(network_->GetEdgeElementByEID(1, nullptr), E_POINTER);
  // By reference: the valve itself; a reference to a valve not stored hands out nothing.
  auto reference = Create<INetworkElementDescriptor>(CLSID_NetworkElementDescriptor);
  reference->SetUserClassID(valvesId_);
  reference->SetUserID(valve);
  ASSERT_EQ(network_->GetNetworkFeatureByRef(reference.Get(), element.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  LONG oid = -1;
  EXPECT_EQ(As<IStoredRow>(element)->OID(&oid), S_OK);
  EXPECT_EQ(oid, valve);
  reference->SetUserID(valve + 100);
  EXPECT_EQ(network_->GetNetworkFeatureByRef(reference.Get(), element.Reset()), kFeatureNotFound);
  EXPECT_FALSE(element);
  reference->SetUserClassID(valvesId_ + mainsId_ + orphanId_ + 50);  // no member class
  EXPECT_EQ(network_->GetNetworkFeatureByRef(reference.Get(), element.Reset()), E_INVALIDARG);
  EXPECT_EQ(network_->GetNetworkFeatureByRef(nullptr, element.Reset()), E_INVALIDARG);

  InterfacePtr<IUnknown> logical;
  EXPECT_EQ(network_->GetLogicalNetwork(logical.Reset()), S_OK);
  EXPECT_TRUE(logical.EqualIdentity(Logical<IUnknown>().Get()));
  LONG type = -1;
  EXPECT_EQ(network_->GetNetworkType(&type), S_OK);
  EXPECT_EQ(type, 1);
  InterfacePtr<IFeatureDataset> owner;
  EXPECT_EQ(network_->GetOwnerFeatureDataset(owner.Reset()), S_OK);
  EXPECT_TRUE(owner.EqualIdentity(dataset_.Get()));

  // An unopened network holds none of them.
  auto unopened = Create<IGeometricNetworkAccess>(CLSID_GeometricNetwork);
  EXPECT_EQ(unopened->GetLogicalNetwork(logical.Reset()), E_FAIL);
  EXPECT_FALSE(logical);
  EXPECT_EQ(unopened->GetOwnerFeatureDataset(owner.Reset()), E_FAIL);
  EXPECT_FALSE(owner);
}

TEST_F(NetworkQueriesTest, SimpleFeaturesComeFirstAndElementsHandOutTheirGeometry) {
  const LONG hubsId = AddMemberClass(u"Hubs", CLSID_ComplexJunctionFeatureDouble, 9, kGeometryPoint);
  const LONG ductsId = AddMemberClass(u"Ducts", CLSID_ComplexEdgeFeatureDouble, 10, kGeometryPolyline);
  ReopenNetwork();
  // The real valve and main go in first, while no complex feature lies where they connect.
  auto edits = std::make_unique<SavedEdits>(workspace_.Get());
  const LONG valve = Add(Valves().Get(), sqlite_test::Point(10, 10).Get());
  const LONG main = Add(Mains().Get(), Line({{0, 0}, {20, 0}}).Get());
  const LONG hub = Add(Member(hubsId).Get(), sqlite_test::Point(10, 10).Get());
  Add(Member(hubsId).Get(), sqlite_test::Point(30, 30).Get());
  Add(Member(ductsId).Get(), Line({{0, 0}, {20, 0}}).Get());
  Add(Member(ductsId).Get(), Line({{0, 30}, {20, 30}}).Get());
  edits.reset();
  const LONG junction = ElementOf(valvesId_, valve, 1);
  const LONG edge = ElementOf(mainsId_, main, 2);
  // The complex junction's elements by hand: its junction and an inner edge to the valve.
  const LONG inner = AddJunction(hubsId, hub);
  const LONG innerEdge = AddEdge(hubsId, hub, inner, junction);
  ReopenNetwork();

  // A simple junction at the point answers; the complex one is not asked.
  NetworkFeatureDouble::complexAnswer = 77;
  NetworkFeatureDouble::complexAsked = 0;
  LONG eid = 0;
  EXPECT_EQ(network_->FindJunctionElementAt(sqlite_test::Point(10, 10).Get(), &eid), S_OK);
  EXPECT_EQ(eid, junction);
  EXPECT_EQ(NetworkFeatureDouble::complexAsked, 0);
  // Only a complex junction there: its answer; its E_FAIL means none.
  EXPECT_EQ(network_->FindJunctionElementAt(sqlite_test::Point(30, 30).Get(), &eid), S_OK);
  EXPECT_EQ(eid, 77);
  NetworkFeatureDouble::complexAnswer = 0;
  EXPECT_EQ(network_->FindJunctionElementAt(sqlite_test::Point(30, 30).Get(), &eid), S_FALSE);
  EXPECT_EQ(eid, -1);
  // The same for edges: the simple edge over the complex one, then the complex edge alone.
  NetworkFeatureDouble::complexAnswer = 78;
  NetworkFeatureDouble::complexAsked = 0;
  EXPECT_EQ(network_->FindEdgeElementAt(sqlite_test::Point(5, 0).Get(), &eid), S_OK);
  EXPECT_EQ(eid, edge);
  EXPECT_EQ(NetworkFeatureDouble::complexAsked, 0);
  EXPECT_EQ(network_->FindEdgeElementAt(sqlite_test::Point(5, 30).Get(), &eid), S_OK);
  EXPECT_EQ(eid, 78);
  NetworkFeatureDouble::complexAnswer = 0;
  EXPECT_EQ(network_->FindEdgeElementAt(sqlite_test::Point(5, 30).Get(), &eid), S_FALSE);
  EXPECT_EQ(eid, -1);

  // By EID: the junction's point, the edge's shape; a complex junction's inner edge has none.
  InterfacePtr<IUnknown> element;
  ASSERT_EQ(network_->GetJunctionElementByEID(junction, element.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  double x = 0, y = 0;
  ASSERT_TRUE(As<IPointCoords>(element));
  EXPECT_EQ(As<IPointCoords>(element)->QueryCoords(&x, &y), S_OK);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(10.0, 10.0));
  ASSERT_EQ(network_->GetEdgeElementByEID(edge, element.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  int32_t points = 0;
  EXPECT_EQ(As<IPointSequence>(element)->PointCount(&points), S_OK);
  EXPECT_EQ(points, 2);
  EXPECT_EQ(network_->GetEdgeElementByEID(innerEdge, element.Reset()), E_FAIL);
  EXPECT_FALSE(element);

  // By reference: the feature's network interface.
  auto reference = Create<INetworkElementDescriptor>(CLSID_NetworkElementDescriptor);
  reference->SetUserClassID(valvesId_);
  reference->SetUserID(valve);
  ASSERT_EQ(network_->GetNetworkFeatureByRef(reference.Get(), element.Reset()), S_OK);
  EXPECT_TRUE(As<INetworkFeatureAccess>(element));
  LONG oid = -1;
  EXPECT_EQ(As<IStoredRow>(element)->OID(&oid), S_OK);
  EXPECT_EQ(oid, valve);
}

TEST_F(NetworkQueriesTest, EdgeElementsOfAFeatureFallBackToTheFeatureWithoutChainOrder) {
  auto edits = std::make_unique<SavedEdits>(workspace_.Get());
  const LONG main = Add(Mains().Get(), Line({{0, 0}, {20, 0}}).Get());
  edits.reset();
  const LONG edge = ElementOf(mainsId_, main, 2);
  ReopenNetwork();

  auto subElements = Logical<ILogicalNetworkSubElements>();
  ListingEdgeFeature listing({7, 8});
  InterfacePtr<IEnumNetworkEID> edges;
  // The logical network keeps the order: its answer, the feature not asked.
  EXPECT_EQ(Network().EdgeElementsOfFeature(subElements.Get(), &listing, mainsId_, main, edges.Reset()), S_OK);
  EXPECT_EQ(EidsOf(edges.Get()), std::vector<LONG>{edge});
  EXPECT_EQ(listing.askedWith, (std::pair<LONG, LONG>{0, 0}));
  // Without an order the feature lists them, asked with the logical network and its owner.
  ASSERT_EQ(Logical<ILogicalNetworkTestControl>()->KeepChainOrder(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Network().EdgeElementsOfFeature(subElements.Get(), &listing, mainsId_, main, edges.Reset()), S_OK);
  EXPECT_EQ(EidsOf(edges.Get()), (std::vector<LONG>{7, 8}));
  EXPECT_EQ(listing.askedWith, (std::pair<LONG, LONG>{mainsId_, main}));
  EXPECT_TRUE(listing.sourceGiven);
  // Without a given feature it is fetched from its class, and the stored main lists its one edge.
  EXPECT_EQ(Network().EdgeElementsOfFeature(subElements.Get(), nullptr, mainsId_, main, edges.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(EidsOf(edges.Get()), std::vector<LONG>{edge});
  EXPECT_EQ(Network().EdgeElementsOfFeature(subElements.Get(), nullptr, mainsId_ + valvesId_ + 50, main,
                                            edges.Reset()),
            E_INVALIDARG);
  EXPECT_EQ(Logical<ILogicalNetworkTestControl>()->KeepChainOrder(VARIANT_TRUE), S_OK);
}

TEST_F(NetworkQueriesTest, TolerancesFollowTheSpatialReferenceAndTheGeometrySettings) {
  auto maintenance = As<INetworkMaintenance>(network_);
  const struct {
    double x, y, expected;
  } points[] = {{0, 0, 0.002}, {5e8, 5e8, 0.01}, {-1e9, 0, 0.01}, {1e6, 1e6, 0.002}};
  for (const auto& p : points) {
    double tolerance = 0;
    EXPECT_EQ(maintenance->ToleranceAtPoint(sqlite_test::Point(p.x, p.y).Get(), &tolerance), S_OK);
    EXPECT_NEAR(tolerance, p.expected, 1e-15) << p.x << "," << p.y;
  }
  EXPECT_EQ(maintenance->ToleranceAtPoint(sqlite_test::Point(0, 0).Get(), nullptr), E_POINTER);

  auto settings = Create<IGeometrySettings>(CLSID_GeometrySettings);
  double saved = 0, tolerance = 0;
  ASSERT_EQ(settings->DefaultTolerance(&saved), S_OK);
  ASSERT_EQ(settings->SetDefaultTolerance(0), S_OK);
  EXPECT_EQ(maintenance->SnapTolerance(&tolerance), S_OK);
  EXPECT_NEAR(tolerance, 20, 1e-12);  // 10000 times the base point tolerance
  ASSERT_EQ(settings->SetDefaultTolerance(0.5), S_OK);
  EXPECT_EQ(maintenance->SnapTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, 0.5);
  EXPECT_EQ(settings->SetDefaultTolerance(saved), S_OK);
  EXPECT_EQ(maintenance->SnapTolerance(nullptr), E_POINTER);
}

TEST_F(NetworkQueriesTest, AttachingAClassHandsItsWeightsAndTheNetwork) {
  auto mains = Mains();
  const LONG diameterIndex = AddIntegerField(mains.Get(), u"DIAMETER");
  auto schema = Logical<ILogicalNetworkSchemaEdit>();
  LONG diameter = -1, missing = -1;
  ASSERT_EQ(schema->AddWeight(BString(u"Diameter"), 2, 0, &diameter), S_OK);
  ASSERT_EQ(schema->AddWeightAssociation(diameter, BString(kEdgeClassName), BString(u"DIAMETER")), S_OK);
  auto maintenance = As<INetworkMaintenance>(network_);
  ASSERT_EQ(maintenance->AttachNetworkClass(mains.Get()), S_OK) << Utf16ToUtf8(PendingError());
  LONG weightId = -1;
  EXPECT_EQ(As<INetworkFeatureClass>(mains)->WeightIdOfField(diameterIndex, &weightId), S_OK);
  EXPECT_EQ(weightId, diameter);
  InterfacePtr<IUnknown> network;
  EXPECT_EQ(As<INetworkFeatureClass>(mains)->GeometricNetwork(network.Reset()), S_OK);
  EXPECT_TRUE(network.EqualIdentity(network_.Get()));

  // A weight whose field the class lacks is refused.
  ASSERT_EQ(schema->AddWeight(BString(u"Pressure"), 3, 0, &missing), S_OK);
  ASSERT_EQ(schema->AddWeightAssociation(missing, BString(kEdgeClassName), BString(u"PRESSURE")), S_OK);
  EXPECT_EQ(maintenance->AttachNetworkClass(mains.Get()), 0x80040653);
  EXPECT_EQ(maintenance->AttachNetworkClass(nullptr), E_POINTER);
}

// The orphan junctions near a geometry, on a network built through AddNetworkClass with the real
// junction features stored through it: only the orphan junction class is searched, with the
// geometry as given (not grown by the snap tolerance).
class OrphanJunctionQueriesTest : public RegisteredNetworkTest {
 protected:
  void SetUp() override {
    featureDoubles_.UseRealJunctions();
    RegisteredNetworkTest::SetUp();
    if (!HasFatalFailure()) LinkMembersToNetwork();
  }
};

TEST_F(OrphanJunctionQueriesTest, OrphanJunctionsNearAGeometryComeFromTheOrphanClassOnly) {
  auto edits = std::make_unique<SavedEdits>(workspace_.Get());
  const LONG inside = AddFeature(Orphans().Get(), sqlite_test::Point(6, 0).Get());
  const LONG edge = AddFeature(Orphans().Get(), sqlite_test::Point(10, 1).Get());
  AddFeature(Orphans().Get(), sqlite_test::Point(29, 0).Get());  // inside the extent grown by the snap tolerance
  AddFeature(Valves().Get(), sqlite_test::Point(7, 0).Get());     // a member junction, not an orphan
  edits.reset();
  ReopenNetwork();
  LinkMembersToNetwork();

  const auto area = sqlite_test::Box(5, -1, 10, 1);
  const auto above = sqlite_test::Point(6, 3);
  const struct {
    IImportedGeometry* proximity;
    double distance;
    std::vector<LONG> expected;
  } cases[] = {
      {nullptr, 0, {inside, edge}},
      {above.Get(), 3, {inside}},
      {above.Get(), 2.5, {}},
  };
  for (const auto& c : cases) {
    InterfacePtr<IFeatureEnumerator> features;
    EXPECT_EQ(Network().OrphanJunctionsNear(area.Get(), c.proximity, c.distance, features.Reset()), S_OK);
    EXPECT_EQ(Oids(features.Get()), c.expected) << c.distance;
  }
  InterfacePtr<IFeatureEnumerator> features;
  EXPECT_EQ(Network().OrphanJunctionsNear(nullptr, nullptr, 0, features.Reset()), E_POINTER);
}

}  // namespace
}  // namespace network_test
