// Topologies and geometric networks, on each provider: a feature dataset the provider made takes a
// topology and a geometric network, which a fresh workspace opens again by the names they were
// made with; they answer their names in the form their dataset is named in, when made, opened
// again, renamed and written into their metadata. A topology's dirty areas, validation errors and
// a graph edit posted to its features are read back from the database by fresh workspaces; an undo
// or redo the database refuses leaves the lots and the dirty areas as they were.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/metadata.h"
#include "interfaces/network.h"
#include "interfaces/properties.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "interfaces/rules.h"
#include "interfaces/topology.h"
#include "interfaces/topology_features.h"
#include "system/text.h"
#include "test_support/provider_fixture.h"
#include "topology/topology_tables.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using sqlite_test::ShapeGridOf;
using sqlite_test::Take;
using test_support::ProviderTest;

class TopologyContractTest : public ProviderTest {
 protected:
  // The dataset Plots (made through the provider) with the empty polygon class Lots.
  void SetUp() override {
    ProviderTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"Plots", sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100).Get(),
                                   &plots_),
              S_OK)
        << Utf16ToUtf8(PendingError());
    lots_ = MakePolygonClass(u"Lots");
    ASSERT_TRUE(lots_);
  }

  // The network Plots_Net and the topology Plots_Topology made in Plots, Lots a member of the
  // topology; the topology's ID.
  void MakeNetworkAndTopology() {
    ASSERT_EQ(As<IDatasetGeometricNetworks>(plots_)->CreateNetworkInDataset(BString(u"Plots_Net"), 1, 0, nullptr, 0,
                                                                            network_.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<IDatasetTopologies>(plots_)->CreateTopologyInDataset(BString(u"Plots_Topology"), 0.01, 1000, nullptr,
                                                                      topology_.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(topology_->AddClass(lots_.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(topology_->TopologyID(&topologyId_), S_OK);
  }

  // A rule of `type` from `origin` (to `destination` when given) added to the topology.
  void AddRule(LONG type, IGeometryClass* origin, IGeometryClass* destination = nullptr) {
    LONG originId = -1, destinationId = -1;
    ASSERT_EQ(origin->ObjectClassID(&originId), S_OK);
    auto rule = Create<ITopologyRuleDefinition>(CLSID_TopologyRule);
    ASSERT_EQ(rule->SetTopologyRuleType(type), S_OK);
    ASSERT_EQ(rule->SetOriginClassID(originId), S_OK);
    if (destination) {
      ASSERT_EQ(destination->ObjectClassID(&destinationId), S_OK);
      ASSERT_EQ(rule->SetDestinationClassID(destinationId), S_OK);
    }
    ASSERT_EQ(As<ITopologyRuleCollection>(topology_)->AddRule(rule.Get()), S_OK) << Utf16ToUtf8(PendingError());
  }

  // Lots given `lots` and the new polygon class Houses (*houses) given `houses` (xMin, yMin, xMax,
  // yMax each), then the network and the topology (MakeNetworkAndTopology) with Houses a member too,
  // under the rule that each house lies inside a lot (type 7).
  void MakeHousesInLots(std::initializer_list<std::array<double, 4>> lots,
                        std::initializer_list<std::array<double, 4>> houses, InterfacePtr<IGeometryClass>& made) {
    made = MakePolygonClass(u"Houses");
    ASSERT_TRUE(made);
    for (const auto& [into, boxes] : {std::pair{lots_.Get(), lots}, std::pair{made.Get(), houses}})
      for (const auto& box : boxes) StoreFeature(into, Rectangle(box[0], box[1], box[2], box[3]).Get());
    MakeNetworkAndTopology();
    if (HasFatalFailure()) return;
    ASSERT_EQ(topology_->AddClass(made.Get(), 5, 2, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    AddRule(7, made.Get(), lots_.Get());
  }

  // Plots opened through a workspace with a connection of its own, kept in *held when given.
  InterfacePtr<IFeatureDataset> PlotsReopened(InterfacePtr<IWorkspace>* held = nullptr) {
    auto reopened = Reopened();
    if (held) *held = reopened;
    InterfacePtr<IFeatureDataset> plots;
    if (reopened) {
      EXPECT_EQ(Tables(reopened)->OpenFeatureDataset(BString(u"Plots"), plots.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
    }
    return plots;
  }

  // Plots opened by its bare name through `tables`.
  static InterfacePtr<IFeatureDataset> PlotsOf(IWorkspaceTableAccess* tables) {
    InterfacePtr<IFeatureDataset> plots;
    EXPECT_EQ(tables->OpenFeatureDataset(BString(u"Plots"), plots.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return plots;
  }

  // A polygon covering the rectangle given.
  static InterfacePtr<IImportedGeometry> Rectangle(double xMin, double yMin, double xMax, double yMax) {
    auto polygon = Create<IPolygonShape>(CLSID_PolygonGeometry);
    EXPECT_EQ(polygon->SetRectangle(As<IImportedShape>(sqlite_test::Box(xMin, yMin, xMax, yMax)).Get()), S_OK);
    return As<IImportedGeometry>(polygon);
  }

  // A new feature of `featureClass` with `shape`, stored.
  static void StoreFeature(IGeometryClass* featureClass, IImportedGeometry* shape) {
    InterfacePtr<IFeatureRow> feature;
    ASSERT_EQ(featureClass->CreateFeature(feature.Reset()), S_OK);
    ASSERT_EQ(feature->SetShape(shape), S_OK);
    ASSERT_EQ(feature->Store(), S_OK) << Utf16ToUtf8(PendingError());
  }

  // `edit` run in one edit operation of an edit session of `workspace`, which is saved.
  template <class Edit>
  static void InEditOperation(IWorkspace* workspace, Edit edit) {
    auto editing = As<IWorkspaceEditing>(InterfacePtr<IWorkspace>(workspace));
    ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    edit();
    EXPECT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  }

  // `topology` validated over its whole extent in one edit operation of a saved session of `workspace`.
  static void ValidateWholeExtent(IWorkspace* workspace, ITopologyDataset* topology) {
    InterfacePtr<IImportedShape> extent, validated;
    ASSERT_EQ(As<ISpatialExtentSource>(InterfacePtr<ITopologyDataset>(topology))->Extent(extent.Reset()), S_OK);
    InEditOperation(workspace, [&] {
      EXPECT_EQ(topology->ValidateArea(extent.Get(), validated.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    });
  }

  // The number of parts of `topology`'s dirty area.
  static int32_t DirtyParts(ITopologyDataset* topology) {
    InterfacePtr<IPolygonShape> dirty;
    EXPECT_EQ(As<ITopologyDefinition>(InterfacePtr<ITopologyDataset>(topology))->AllDirtyAreas(dirty.Reset()), S_OK);
    int32_t parts = -1;
    if (dirty) {
      EXPECT_EQ(As<IGeometryParts>(dirty)->PartCount(&parts), S_OK);
    }
    return parts;
  }

  // The extent of feature `oid` of `featureClass`.
  static WKSEnvelope ExtentOf(IGeometryClass* featureClass, LONG oid) {
    InterfacePtr<IFeatureRow> feature;
    InterfacePtr<IImportedGeometry> shape;
    WKSEnvelope box{};
    EXPECT_EQ(featureClass->GetFeature(oid, feature.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (feature && feature->ShapeCopy(shape.Reset()) == S_OK) {
      EXPECT_EQ(shape->QueryWKSEnvelope(&box), S_OK);
    }
    return box;
  }

  static std::u16string NameOf(IUnknown* dataset) {
    BSTR name = nullptr;
    EXPECT_EQ(As<IDataset>(InterfacePtr<IUnknown>(dataset))->Name(&name), S_OK);
    return Take(name);
  }

  // A polygon class `name` made in Plots.
  InterfacePtr<IGeometryClass> MakePolygonClass(const char16_t* name) {
    auto fields = As<IFieldListEdit>(MakeFields(
        {{u"OBJECTID", kFieldTypeOID}, {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPolygon}}));
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(plots_->CreateFeatureClassInDataset(BString(name), fields.Get(), nullptr, nullptr, 1, BString(u"SHAPE"),
                                                  nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  // The envelope of `topology`'s dirty area; empty for none.
  static WKSEnvelope DirtyEnvelope(ITopologyDataset* topology) {
    InterfacePtr<IPolygonShape> dirty;
    WKSEnvelope box{};
    box.SetEmpty();
    EXPECT_EQ(As<ITopologyDefinition>(InterfacePtr<ITopologyDataset>(topology))->AllDirtyAreas(dirty.Reset()), S_OK);
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (dirty && As<IImportedGeometry>(dirty)->IsEmpty(&empty) == S_OK && !empty) {
      EXPECT_EQ(As<IImportedGeometry>(dirty)->QueryWKSEnvelope(&box), S_OK);
    }
    return box;
  }

  InterfacePtr<IFeatureDataset> plots_;
  InterfacePtr<IGeometryClass> lots_;
  InterfacePtr<IGeometricNetworkAccess> network_;
  InterfacePtr<ITopologyDataset> topology_;
  LONG topologyId_ = -1;
};

// The dataset's name, as the provider names it, and the new member's qualified name agree on their
// owner, so the topology and the network are made, and a fresh workspace finds both with their
// member and IDs, the member also by its name.
TEST_P(TopologyContractTest, ADatasetTheProviderMadeTakesATopologyAndANetwork) {
  MakeNetworkAndTopology();
  if (HasFatalFailure()) return;

  auto plots = PlotsReopened();
  ASSERT_TRUE(plots);
  InterfacePtr<ITopologyDataset> reopened;
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByName(BString(u"Plots_Topology"), reopened.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  LONG reopenedId = -1, members = -1;
  EXPECT_EQ(reopened->TopologyID(&reopenedId), S_OK);
  EXPECT_EQ(reopenedId, topologyId_);
  EXPECT_EQ(As<IClassContainer>(reopened)->ClassCount(&members), S_OK);
  EXPECT_EQ(members, 1);
  InterfacePtr<IGeometryClass> member;
  EXPECT_EQ(As<IClassContainer>(reopened)->ClassByName(BString(u"Lots"), member.Reset()), S_OK) << "the topology's";
  InterfacePtr<IObjectClassSchema> objectClass;
  EXPECT_EQ(As<IObjectClassContainer>(plots)->ObjectClassByName(BString(u"Lots"), objectClass.Reset()), S_OK)
      << "the dataset's";
  InterfacePtr<IGeometricNetworkAccess> reopenedNetwork;
  EXPECT_EQ(As<IDatasetGeometricNetworks>(plots)->NetworkByName(BString(u"Plots_Net"), reopenedNetwork.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
}

// A feature dataset opened while its workspace is edited joins the session with its members, the
// topology among them: a lot stored in it and the dirty area it makes are the session's, and the
// discard that ends the session takes both back.
TEST_P(TopologyContractTest, ADatasetOpenedWhileTheWorkspaceIsEditedJoinsTheSession) {
  MakeNetworkAndTopology();
  if (HasFatalFailure()) return;
  auto workspace = Reopened();
  auto editing = As<IWorkspaceEditing>(workspace);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  auto plots = PlotsOf(Tables(workspace).Get());
  ASSERT_TRUE(plots);
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByID(topologyId_, topology.Reset()), S_OK);
  for (IUnknown* participant : {static_cast<IUnknown*>(plots.Get()), static_cast<IUnknown*>(topology.Get())}) {
    VARIANT_BOOL edited = VARIANT_FALSE;
    EXPECT_EQ(As<IEditSessionSink>(InterfacePtr<IUnknown>(participant))->IsBeingEdited(&edited), S_OK);
    EXPECT_TRUE(edited) << Utf16ToUtf8(NameOf(participant));
  }
  InterfacePtr<IGeometryClass> lots;
  ASSERT_EQ(As<IUnfilteredClassLookup>(plots)->UnfilteredClassByName(BString(u"Lots"), lots.Reset()), S_OK);
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  StoreFeature(lots.Get(), Rectangle(0, 0, 100, 50).Get());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());

  plots = PlotsReopened();
  ASSERT_TRUE(plots);
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByID(topologyId_, topology.Reset()), S_OK);
  EXPECT_EQ(DirtyParts(topology.Get()), 0) << "a dirty area made in the session escaped its discard";
  ASSERT_EQ(As<IUnfilteredClassLookup>(plots)->UnfilteredClassByName(BString(u"Lots"), lots.Reset()), S_OK);
  LONG count = -1;
  EXPECT_EQ(As<IRowTable>(lots)->RowCount(nullptr, &count), S_OK);
  EXPECT_EQ(count, 0);
}

// An undo or redo through the dataset steps the topology's dirty areas with the lots, or neither: when
// the database refuses the write of a lot's delta row (a trigger of the delta table), the lots and the
// dirty areas stay as they were; once the cause is gone the same step goes through, once.
TEST_P(TopologyContractTest, AnUndoOrRedoTheLotsRefuseKeepsTheDirtyAreas) {
  MakeNetworkAndTopology();
  if (HasFatalFailure()) return;
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  // The lots the session holds and the right edge of the dirty area, after each of two operations.
  const auto stand = [&] {
    LONG count = -1;
    EXPECT_EQ(As<IRowTable>(lots_)->RowCount(nullptr, &count), S_OK);
    return std::make_pair(count, DirtyEnvelope(topology_.Get()).XMax);
  };
  std::vector<std::pair<LONG, double>> stands;
  for (const double x : {0.0, 1000.0}) {
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    StoreFeature(lots_.Get(), Rectangle(x, 0, x + 100, 50).Get());
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    stands.push_back(stand());
  }
  const std::vector<std::string> deltas = StoredTablesStartingWith("DELTA_Lots_");
  ASSERT_EQ(deltas.size(), 1u);
  auto session = As<IEditSessionSink>(plots_);
  for (const bool redo : {false, true}) {
    SCOPED_TRACE(redo ? "redo" : "undo");
    const auto step = [&] { return redo ? session->Redo() : session->Undo(); };
    RunPastTheProvider("CREATE TRIGGER Refuse BEFORE UPDATE ON " + deltas[0] +
                           " BEGIN SELECT RAISE(ABORT, 'refused by the database'); END",
                       "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE "
                       "EXCEPTION 'refused by the database'; END $$; CREATE TRIGGER refuse BEFORE UPDATE ON " +
                           deltas[0] + " FOR EACH ROW EXECUTE FUNCTION refuse()");
    EXPECT_TRUE(FAILED(step()));
    PendingError();
    EXPECT_EQ(stand(), stands[redo ? 0 : 1]);
    RunPastTheProvider("DROP TRIGGER Refuse", "DROP TRIGGER refuse ON " + deltas[0]);
    ASSERT_EQ(step(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(stand(), stands[redo ? 1 : 0]);
  }
  ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
}

// A class its caller locked exclusively joins a topology under that lock and keeps it: another
// workspace cannot take the class until the caller gives the lock back.
TEST_P(TopologyContractTest, AJoiningClassKeepsItsCallersExclusiveLock) {
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(As<IDatasetTopologies>(plots_)->CreateTopologyInDataset(BString(u"Plots_Topology"), 0.01, 1000, nullptr,
                                                                    topology.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto other = As<IClassSchemaLocks>(Reopened());
  ASSERT_TRUE(other);
  ASSERT_EQ(As<ISchemaLockControl>(lots_)->ChangeSchemaLock(kSchemaLockExclusive), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(topology->AddClass(lots_.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(other->AcquireSchemaLock(BString(u"Lots"), kSchemaLockShared), kSchemaLockConflict)
      << "lowered under its caller";
  PendingError();
  EXPECT_TRUE(SUCCEEDED(As<ISchemaLockControl>(lots_)->ChangeSchemaLock(kSchemaLockShared)));
  EXPECT_EQ(other->AcquireSchemaLock(BString(u"Lots"), kSchemaLockShared), S_FALSE);
}

// Every dataset of the workspace opens by its name as the workspace qualifies it (on PostgreSQL
// owner.table, the connection's own owner) as by its bare name, through the workspace that made it
// and through a fresh one: the feature dataset, a plain table, a feature class, a relationship
// class, a topology and a geometric network, each the same object by either name.
TEST_P(TopologyContractTest, EveryDatasetOpensByItsQualifiedNameAsByItsBareName) {
  MakeNetworkAndTopology();
  if (HasFatalFailure()) return;
  InterfacePtr<IRowTable> owners;
  ASSERT_EQ(Tables(workspace_)->CreateTable(BString(u"Owners"),
                                            MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"LOT_ID", kFieldTypeInteger}})
                                                .Get(),
                                            nullptr, nullptr, nullptr, owners.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
  settings->SetProperty(BString(u"Cardinality"), Variant(int32_t(kCardinalityOneToMany)));
  settings->SetProperty(BString(u"IsComposite"), Variant(false));
  settings->SetProperty(BString(u"IsAttributed"), Variant(false));
  settings->SetProperty(BString(u"ForwardLabel"), Variant(u"owned by"));
  settings->SetProperty(BString(u"BackwardLabel"), Variant(u"owns"));
  settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"OBJECTID"));
  settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
  settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"LOT_ID"));
  InterfacePtr<IUnknown> relationship;
  ASSERT_EQ(Tables(workspace_)->CreateRelationshipClass(BString(u"LotOwners"), lots_.Get(), owners.Get(),
                                                        settings.Get(), relationship.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  relationship = nullptr;
  owners = nullptr;

  using Open = HRESULT (*)(IWorkspaceTableAccess*, BSTR, IUnknown**);
  const struct {
    const char16_t* name;
    Open open;
  } cases[] = {
      {u"Plots",
       [](IWorkspaceTableAccess* tables, BSTR name, IUnknown** opened) {
         return tables->OpenFeatureDataset(name, reinterpret_cast<IFeatureDataset**>(opened));
       }},
      {u"Owners",
       [](IWorkspaceTableAccess* tables, BSTR name, IUnknown** opened) {
         return tables->OpenTable(name, reinterpret_cast<IRowTable**>(opened));
       }},
      {u"Lots",
       [](IWorkspaceTableAccess* tables, BSTR name, IUnknown** opened) {
         return tables->OpenFeatureClass(name, reinterpret_cast<IGeometryClass**>(opened));
       }},
      {u"LotOwners",
       [](IWorkspaceTableAccess* tables, BSTR name, IUnknown** opened) {
         return tables->OpenRelationshipClass(name, opened);
       }},
      {u"Plots_Topology",
       [](IWorkspaceTableAccess* tables, BSTR name, IUnknown** opened) {
         return As<IDatasetTopologies>(PlotsOf(tables))
             ->GetTopologyByName(name, reinterpret_cast<ITopologyDataset**>(opened));
       }},
      {u"Plots_Net",
       [](IWorkspaceTableAccess* tables, BSTR name, IUnknown** opened) {
         return As<IDatasetGeometricNetworks>(PlotsOf(tables))
             ->NetworkByName(name, reinterpret_cast<IGeometricNetworkAccess**>(opened));
       }},
  };
  for (const InterfacePtr<IWorkspace>& workspace : {workspace_, Reopened()}) {
    ASSERT_TRUE(workspace);
    for (const auto& c : cases) {
      SCOPED_TRACE(Utf16ToUtf8(c.name));
      BSTR qualified = nullptr;
      ASSERT_EQ(As<ISystemTableNaming>(workspace)->QualifyDatasetName(BString(c.name), &qualified), S_OK);
      const std::u16string asQualified = Take(qualified);
      InterfacePtr<IUnknown> byBare, byQualified;
      ASSERT_EQ(c.open(Tables(workspace).Get(), BString(c.name), byBare.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(c.open(Tables(workspace).Get(), BString(asQualified.c_str()), byQualified.Reset()), S_OK)
          << Utf16ToUtf8(asQualified) << ": " << Utf16ToUtf8(PendingError());
      EXPECT_TRUE(byQualified.EqualIdentity(byBare)) << Utf16ToUtf8(asQualified);
      if (byQualified) {
        EXPECT_EQ(NameOf(byQualified.Get()), c.name);
      }
    }
  }
}

// Plots is named by its table part alone on both providers (PostgreSQL: the connection's own
// schema), and so are its topology and network, however they are reached, after a rename and in
// the topology's metadata, although their records hold the owner on PostgreSQL.
TEST_P(TopologyContractTest, ATopologyAndANetworkTakeTheirDatasetsFormOfName) {
  ASSERT_EQ(NameOf(plots_.Get()), u"Plots");
  MakeNetworkAndTopology();
  if (HasFatalFailure()) return;
  EXPECT_EQ(NameOf(topology_.Get()), u"Plots_Topology") << "made";
  EXPECT_EQ(NameOf(network_.Get()), u"Plots_Net") << "made";

  auto plots = PlotsReopened();
  ASSERT_TRUE(plots);
  InterfacePtr<ITopologyDataset> byName, byId;
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByName(BString(u"Plots_Topology"), byName.Reset()), S_OK);
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByID(topologyId_, byId.Reset()), S_OK);
  EXPECT_EQ(NameOf(byName.Get()), u"Plots_Topology") << "opened by name";
  EXPECT_EQ(NameOf(byId.Get()), u"Plots_Topology") << "opened by ID";
  InterfacePtr<IGeometricNetworkAccess> reopenedNetwork;
  ASSERT_EQ(As<IDatasetGeometricNetworks>(plots)->NetworkByIndex(0, reopenedNetwork.Reset()), S_OK);
  EXPECT_EQ(NameOf(reopenedNetwork.Get()), u"Plots_Net") << "opened by index";

  ASSERT_EQ(As<IDataset>(byName)->Rename(BString(u"Plots_Lots_Topology")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(NameOf(byName.Get()), u"Plots_Lots_Topology") << "renamed";
  auto holder = As<IMetadataHolder>(byName);
  InterfacePtr<IPropertyCollection> document;
  ASSERT_EQ(holder->SynchronizeMetadata(1, 0), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(holder->GetMetadata(document.Reset()), S_OK);
  BSTR written = nullptr;
  ASSERT_EQ(As<IMetadataElements>(document)->GetElementText(
                BString(u"Vorn/DataProperties/topoinfo/topoProps/topoName"), &written),
            S_OK);
  EXPECT_EQ(Take(written), u"Plots_Lots_Topology") << "in the metadata";
}

// Two lots sharing their edge y = 50 and two houses, the second across the east edge of its lot,
// under the rule that each house lies inside a lot (type 7). Each step is read back by a fresh
// workspace: the dirty area of the new topology; after validating its extent, its state, the one
// error (house 2) and no dirty area; after the corner both lots share is moved through the graph
// and posted, both lots reach the new corner.
TEST_P(TopologyContractTest, DirtyAreasErrorsAndAPostedGraphEditReadBackThroughFreshWorkspaces) {
  InterfacePtr<IGeometryClass> houses;
  MakeHousesInLots({{0, 0, 100, 50}, {0, 50, 100, 100}}, {{10, 10, 30, 30}, {90, 10, 110, 30}}, houses);
  if (HasFatalFailure()) return;
  LONG housesId = -1, lotsId = -1;
  ASSERT_EQ(houses->ObjectClassID(&housesId), S_OK);
  ASSERT_EQ(lots_->ObjectClassID(&lotsId), S_OK);

  InterfacePtr<IWorkspace> workspace;
  auto plots = PlotsReopened(&workspace);
  ASSERT_TRUE(plots);
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByID(topologyId_, topology.Reset()), S_OK);
  LONG state = -1;
  EXPECT_EQ(topology->GetState(&state), S_OK);
  EXPECT_EQ(state, 0) << "dirty";
  EXPECT_GT(DirtyParts(topology.Get()), 0);
  ValidateWholeExtent(workspace.Get(), topology.Get());

  plots = PlotsReopened(&workspace);
  ASSERT_TRUE(plots);
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByID(topologyId_, topology.Reset()), S_OK);
  EXPECT_EQ(topology->GetState(&state), S_OK);
  EXPECT_EQ(state, 1) << "validated with errors";
  EXPECT_EQ(DirtyParts(topology.Get()), 0);
  InterfacePtr<IEnumTopologyError> errors;
  ASSERT_EQ(As<ITopologyErrorQuery>(topology)->SearchErrorsByRuleType(nullptr, -1, nullptr, VARIANT_TRUE,
                                                                       VARIANT_FALSE, errors.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  std::vector<std::pair<LONG, LONG>> found;  // (origin class, origin ID)
  InterfacePtr<ITopologyErrorRow> error;
  while (errors->Next(error.Reset()) == S_OK) {
    LONG classId = -1, oid = -1;
    error->OriginClassID(&classId);
    error->OriginOID(&oid);
    found.emplace_back(classId, oid);
  }
  EXPECT_EQ(found, (std::vector<std::pair<LONG, LONG>>{{housesId, 2}}));

  InterfacePtr<IGeometryClass> lots;
  ASSERT_EQ(As<IClassContainer>(topology)->ClassByID(lotsId, lots.Reset()), S_OK);
  InterfacePtr<IImportedShape> lotsExtent, changed;
  InterfacePtr<IUnknown> held;
  ASSERT_EQ(As<ISpatialExtentSource>(lots)->Extent(lotsExtent.Reset()), S_OK);
  ASSERT_EQ(topology->GetTopologyGraph(held.Reset()), S_OK);
  auto graph = As<IGraphCache>(held);
  InEditOperation(workspace.Get(), [&] {
    ASSERT_EQ(graph->BuildCache(lotsExtent.Get(), VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    auto corner = Create<IPointCoords>(CLSID_PointGeometry);
    auto target = Create<IPointCoords>(CLSID_PointGeometry);
    ASSERT_EQ(corner->PutCoords(100, 50), S_OK);
    ASSERT_EQ(target->PutCoords(105, 55), S_OK);
    InterfacePtr<IGraphElement> hit;
    VARIANT_BOOL hitOne = VARIANT_FALSE, selected = VARIANT_FALSE;
    ASSERT_EQ(graph->HitTest(1, corner.Get(), 0.01, nullptr, 0, hit.Reset(), &hitOne), S_OK);
    ASSERT_EQ(hitOne, VARIANT_TRUE);
    ASSERT_EQ(graph->SelectElement(0, hit.Get(), &selected), S_OK);
    ASSERT_EQ(graph->MoveNode(As<IGraphNode>(hit).Get(), target.Get(), VARIANT_FALSE), S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(graph->Post(changed.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  });

  plots = PlotsReopened(&workspace);
  ASSERT_TRUE(plots);
  InterfacePtr<IGeometryClass> storedLots;
  ASSERT_EQ(As<IUnfilteredClassLookup>(plots)->UnfilteredClassByName(BString(u"Lots"), storedLots.Reset()), S_OK);
  for (LONG oid : {1, 2}) {
    const WKSEnvelope box = ExtentOf(storedLots.Get(), oid);
    EXPECT_EQ(box.XMax, 105) << "lot " << oid;
  }
  EXPECT_EQ(ExtentOf(storedLots.Get(), 1).YMax, 55);
}

// One saved session of a fresh workspace validates the topology (its error written, its dirty area
// cleared), then stores a house far off (a dirty area written). The topology's own tables take part
// through their dataset alone, so the save writes each of their rows once: a fresh workspace reads
// exactly one error and one dirty area, the house's.
TEST_P(TopologyContractTest, ASavedSessionWritesTheTopologysDirtyAreasAndErrorsOnce) {
  InterfacePtr<IGeometryClass> houses;
  MakeHousesInLots({{0, 0, 100, 50}}, {{90, 10, 110, 30}}, houses);
  if (HasFatalFailure()) return;

  InterfacePtr<IWorkspace> workspace;
  auto plots = PlotsReopened(&workspace);
  ASSERT_TRUE(plots);
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByID(topologyId_, topology.Reset()), S_OK);
  InterfacePtr<IGeometryClass> editedHouses;
  ASSERT_EQ(As<IClassContainer>(plots)->ClassByName(BString(u"Houses"), editedHouses.Reset()), S_OK);
  InterfacePtr<IImportedShape> extent, validated;
  ASSERT_EQ(As<ISpatialExtentSource>(topology)->Extent(extent.Reset()), S_OK);
  auto editing = As<IWorkspaceEditing>(workspace);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  EXPECT_EQ(topology->ValidateArea(extent.Get(), validated.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  StoreFeature(editedHouses.Get(), Rectangle(300, 300, 310, 310).Get());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  topology = nullptr;
  editedHouses = nullptr;
  plots = nullptr;

  auto reopened = Reopened();
  ASSERT_TRUE(reopened);
  LONG rows[4] = {-1, -1, -1, -1};
  for (size_t table = 0; table < std::size(kTopologyTables); ++table) {
    InterfacePtr<IGeometryClass> stored;
    const String name = FormatTopologyTableName(topologyId_, kTopologyTables[table].suffix);
    ASSERT_EQ(Tables(reopened)->OpenFeatureClass(BString(name), stored.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(stored->FeatureCount(nullptr, &rows[table]), S_OK);
  }
  EXPECT_EQ(rows[0], 1) << "dirty areas";
  EXPECT_EQ(rows[1] + rows[2] + rows[3], 1) << "errors";
  plots = PlotsReopened();
  ASSERT_TRUE(plots);
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByID(topologyId_, topology.Reset()), S_OK);
  const WKSEnvelope dirty = DirtyEnvelope(topology.Get());  // the house's box, grown by the tolerance
  for (const auto& [side, at] : {std::pair{dirty.XMin, 300}, {dirty.YMin, 300}, {dirty.XMax, 310}, {dirty.YMax, 310}})
    EXPECT_NEAR(side, at, 1);
}

// A lot shaped as a comb of 200 teeth 0.004 wide and 0.004 apart, on a block: the integration folds
// its teeth into spikes, and the rules read it as the base they stand on (GEOS's overlays fail on the
// folded ring itself), inside the block (rule 7: no error) and overlapping it once (rule 8).
TEST_P(TopologyContractTest, ACombWhoseTeethFoldValidatesAsTheBaseTheyStandOn) {
  auto blocks = MakePolygonClass(u"Blocks");
  ASSERT_TRUE(blocks);
  auto comb = Create<IPointSequence>(CLSID_PolygonGeometry);
  std::vector<std::pair<double, double>> ring;
  for (int i = 0; i < 200; ++i) {
    const double left = 10 + 0.008 * i;
    ring.insert(ring.end(),
                {{left, i == 0 ? 10 : 11}, {left, 15}, {left + 0.004, 15}, {left + 0.004, i == 199 ? 10 : 11}});
  }
  ring.push_back(ring.front());
  for (const auto& [x, y] : ring) ASSERT_EQ(comb->AddPoint(As<IPointCoords>(sqlite_test::Point(x, y)).Get()), S_OK);
  StoreFeature(lots_.Get(), As<IImportedGeometry>(comb).Get());
  StoreFeature(blocks.Get(), Rectangle(5, 5, 20, 20).Get());
  MakeNetworkAndTopology();
  if (HasFatalFailure()) return;
  ASSERT_EQ(topology_->AddClass(blocks.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  for (const LONG type : {7, 8}) AddRule(type, lots_.Get(), blocks.Get());
  if (HasFatalFailure()) return;

  InterfacePtr<IWorkspace> workspace;
  auto plots = PlotsReopened(&workspace);
  ASSERT_TRUE(plots);
  InterfacePtr<ITopologyDataset> topology;
  ASSERT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByID(topologyId_, topology.Reset()), S_OK);
  ValidateWholeExtent(workspace.Get(), topology.Get());
  InterfacePtr<IEnumTopologyError> errors;
  ASSERT_EQ(As<ITopologyErrorQuery>(topology)->SearchErrorsByRuleType(nullptr, -1, nullptr, VARIANT_TRUE,
                                                                       VARIANT_FALSE, errors.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  std::vector<LONG> types;
  InterfacePtr<ITopologyErrorRow> error;
  while (errors->Next(error.Reset()) == S_OK) {
    LONG type = -1;
    error->RuleType(&type);
    types.push_back(type);
  }
  EXPECT_EQ(types, std::vector<LONG>{8});
}

// An error whose row outlived its rule (its rule ID changed behind the topology's back) is left as
// it is by a later validation over it, which stores the living rule's own error beside it.
TEST_P(TopologyContractTest, AValidationLeavesAnErrorOfARuleThatIsGoneAsItIs) {
  StoreFeature(lots_.Get(), Rectangle(0, 0, 100, 50).Get());
  StoreFeature(lots_.Get(), Rectangle(0, 40, 100, 100).Get());
  MakeNetworkAndTopology();
  if (HasFatalFailure()) return;
  AddRule(3, lots_.Get());
  if (HasFatalFailure()) return;
  const auto validate = [&](bool orphanFirst) -> std::vector<LONG> {  // the rule IDs of the errors after
    InterfacePtr<IWorkspace> workspace;
    auto plots = PlotsReopened(&workspace);
    InterfacePtr<ITopologyDataset> topology;
    EXPECT_EQ(As<IDatasetTopologies>(plots)->GetTopologyByID(topologyId_, topology.Reset()), S_OK);
    if (!topology) return {};
    if (orphanFirst) {
      const std::u16string orphan = u"UPDATE T_" + Utf8ToUtf16(std::to_string(topologyId_)) +
                                    u"_PolyErrors SET TopoRuleID = 99999";
      EXPECT_EQ(workspace->ExecuteSQL(BString(orphan.c_str())), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(As<ITopologyDirtyAreas>(topology)->MarkAreaDirty(Rectangle(0, 0, 100, 100).Get()), S_OK);
    }
    ValidateWholeExtent(workspace.Get(), topology.Get());
    InterfacePtr<IEnumTopologyError> errors;
    EXPECT_EQ(As<ITopologyErrorQuery>(topology)->SearchErrorsByRuleType(nullptr, -1, nullptr, VARIANT_TRUE,
                                                                         VARIANT_TRUE, errors.Reset()),
              S_OK);
    std::vector<LONG> ruleIds;
    InterfacePtr<ITopologyErrorRow> error;
    while (errors && errors->Next(error.Reset()) == S_OK) {
      LONG ruleId = -1;
      EXPECT_EQ(As<ITopologyErrorRowEdit>(error)->StoredRuleID(&ruleId), S_OK);
      ruleIds.push_back(ruleId);
    }
    std::sort(ruleIds.begin(), ruleIds.end());
    return ruleIds;
  };
  const std::vector<LONG> first = validate(false);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(validate(true), (std::vector<LONG>{first[0], 99999}));
}

// A topology whose stored ID its member no longer carries, or whose member row names no class, fails
// its own open with error information naming the damage, while its dataset opens; mended, it opens
// again with its member.
TEST_P(TopologyContractTest, ADamagedTopologyRecordFailsItsOwnOpenNamingTheDamage) {
  MakeNetworkAndTopology();
  if (HasFatalFailure()) return;
  LONG lotsId = -1;
  ASSERT_EQ(lots_->ObjectClassID(&lotsId), S_OK);
  const std::u16string id = Utf8ToUtf16(std::to_string(topologyId_)), lots = Utf8ToUtf16(std::to_string(lotsId));
  const struct {
    std::u16string damage, repair, says;
  } cases[] = {
      {u"UPDATE GDB_Topologies SET ID = 99999 WHERE ID = " + id, u"UPDATE GDB_Topologies SET ID = " + id +
       u" WHERE ID = 99999", u"Plots_Topology has the ID 99999, which no member class carries"},
      {u"UPDATE GDB_TopoClasses SET ClassID = NULL WHERE TopologyID = " + id,
       u"UPDATE GDB_TopoClasses SET ClassID = " + lots + u" WHERE TopologyID = " + id,
       u"Plots_Topology in GDB_TopoClasses cannot be read"},
  };
  const auto open = [&](InterfacePtr<ITopologyDataset>* topology) {
    auto plots = PlotsReopened();
    return plots ? As<IDatasetTopologies>(plots)->GetTopologyByName(BString(u"Plots_Topology"), topology->Reset())
                 : E_FAIL;
  };
  for (const auto& [damage, repair, says] : cases) {
    ASSERT_EQ(workspace_->ExecuteSQL(BString(damage.c_str())), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<ITopologyDataset> topology;
    EXPECT_TRUE(FAILED(open(&topology))) << Utf16ToUtf8(damage);
    const std::u16string said = PendingError();
    EXPECT_NE(said.find(says), std::u16string::npos) << Utf16ToUtf8(said);
    ASSERT_EQ(workspace_->ExecuteSQL(BString(repair.c_str())), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(open(&topology), S_OK) << Utf16ToUtf8(PendingError());
    LONG members = -1;
    if (topology) {
      EXPECT_EQ(As<IClassContainer>(topology)->ClassCount(&members), S_OK);
    }
    EXPECT_EQ(members, 1);
  }
}

// A class made with grid sizes reports them after a reopen, and a topology's tables take the grid of
// their first member: on a file as the member has it, on a multi-user server fitted to the domain
// (a grid that fits stays, a small one gains a coarser level grown by tens).
TEST_P(TopologyContractTest, AMembersGridIsKeptAndReachesTheTopologysTables) {
  const struct {
    const char16_t* name;
    double size;
    std::vector<double> onFile, onServer;
  } cases[] = {{u"Coarse", 2000000, {2000000}, {2000000}}, {u"Fine", 10, {10}, {10, 1000000}}};
  for (const auto& c : cases) {
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPolygon}});
    InterfacePtr<IFieldDefinition> shape;
    InterfacePtr<IGeometryDefinition> definition;
    ASSERT_EQ(fields->FieldAt(1, shape.Reset()), S_OK);
    ASSERT_EQ(shape->GeometryDefinition(definition.Reset()), S_OK);
    ASSERT_EQ(As<IGeometryDefinitionEdit>(definition)->SetGridCount(1), S_OK);
    ASSERT_EQ(As<IGeometryDefinitionEdit>(definition)->SetGridSize(0, c.size), S_OK);
    InterfacePtr<IGeometryClass> made;
    ASSERT_EQ(plots_->CreateFeatureClassInDataset(BString(c.name), As<IFieldListEdit>(fields).Get(), nullptr, nullptr,
                                                  1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }

  auto reopened = Reopened();
  ASSERT_TRUE(reopened);
  for (const auto& c : cases) {
    InterfacePtr<IGeometryClass> read;
    ASSERT_EQ(Tables(reopened)->OpenFeatureClass(BString(c.name), read.Reset()), S_OK);
    EXPECT_EQ(ShapeGridOf(read.Get()), std::vector<double>{c.size}) << "read back: " << Utf16ToUtf8(c.name);
  }
  reopened = nullptr;

  std::vector<LONG> topologyIds;
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    InterfacePtr<IGeometryClass> member;
    ASSERT_EQ(As<IClassContainer>(plots_)->ClassByName(BString(c.name), member.Reset()), S_OK);
    InterfacePtr<ITopologyDataset> topology;
    ASSERT_EQ(As<IDatasetTopologies>(plots_)->CreateTopologyInDataset(
                  BString((std::u16string(c.name) + u"_Topology").c_str()), 0.01, 1000, nullptr, topology.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(topology->AddClass(member.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(topology->TopologyID(&topologyIds.emplace_back()), S_OK);
  }
  reopened = Reopened();
  ASSERT_TRUE(reopened);
  for (size_t k = 0; k < topologyIds.size(); ++k) {
    for (const auto& table : kTopologyTables) {
      InterfacePtr<IGeometryClass> made;
      const String name = FormatTopologyTableName(topologyIds[k], table.suffix);
      ASSERT_EQ(Tables(reopened)->OpenFeatureClass(BString(name), made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(ShapeGridOf(made.Get()), traits_.multiUser ? cases[k].onServer : cases[k].onFile)
          << Utf16ToUtf8(std::u16string(name.View()));
    }
  }
}

// Features another workspace stored in a member after this workspace opened it are marked dirty
// when the class joins a topology and when a rule on it is added: the class's extent is read from
// the database first.
TEST_P(TopologyContractTest, FeaturesAnotherWorkspaceStoredAreMarkedDirty) {
  auto other = SecondWorkspace();
  ASSERT_TRUE(other);
  auto storeElsewhere = [&](double min, double max) {
    InterfacePtr<IGeometryClass> lots;
    ASSERT_EQ(Tables(other)->OpenFeatureClass(BString(u"Lots"), lots.Reset()), S_OK);
    StoreFeature(lots.Get(), Rectangle(min, min, max, max).Get());
  };
  storeElsewhere(10, 30);
  ASSERT_EQ(As<IDatasetTopologies>(plots_)->CreateTopologyInDataset(BString(u"Plots_Topology"), 0.01, 1000, nullptr,
                                                                    topology_.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(topology_->AddClass(lots_.Get(), 5, 1, 1, VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  WKSEnvelope dirty = DirtyEnvelope(topology_.Get());
  EXPECT_FALSE(dirty.IsEmpty()) << "joined";
  EXPECT_LE(dirty.XMin, 10);
  EXPECT_GE(dirty.XMax, 30);

  // Validated clean; the other workspace stores a second lot (marking its own box dirty), then a
  // rule on Lots marks the whole extent, both lots and what lies between them.
  ValidateWholeExtent(workspace_.Get(), topology_.Get());
  ASSERT_TRUE(DirtyEnvelope(topology_.Get()).IsEmpty());
  InEditOperation(other.Get(), [&] { storeElsewhere(60, 80); });  // a member is edited in a session
  AddRule(3, lots_.Get());
  if (HasFatalFailure()) return;
  dirty = DirtyEnvelope(topology_.Get());
  EXPECT_LE(dirty.XMin, 10) << "a rule added";
  EXPECT_GE(dirty.XMax, 80) << "a rule added";
  EXPECT_EQ(DirtyParts(topology_.Get()), 1);
}

KESTRUM_FOR_EACH_PROVIDER(TopologyContractTest);

}  // namespace
