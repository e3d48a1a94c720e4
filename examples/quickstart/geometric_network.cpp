// The quickstart's geometric network: a feature dataset Drains with the junction class Manholes and
// the edge class Sewers, each with an Enabled field, tied into the utility network DrainNet made
// through the dataset; the network registers both classes (and makes its orphan junction class
// DrainNet_Junctions) and stores a default rule connecting sewers to manholes. Then the file is opened
// again in a new workspace and Manholes and Sewers are opened straight from it, with nothing else
// open (each comes bound to DrainNet), and, in an edit session, manholes and sewers are stored in it, a manhole's sewers printed, a sewer split by a
// new manhole stored on it (moved then with its sewers, network_moves.cpp) and a manhole deleted (an
// orphan junction takes its sewers), with the element counts before and after and a sewer validated
// against the rules before and after, and once more against the edge-junction rule when the other
// sewer at the orphan junction is deleted; then the network's schema locks are listed, its member
// classes and rules printed and its connectivity rebuilt (network_rebuild.cpp).
#include <cstdio>
#include <string>

#include "com/class_ids.h"
#include "geometry/geometry_classes.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/network.h"
#include "interfaces/network_features.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "logicalnet/logical_network.h"
#include "quickstart.h"
#include "wendle/bstring.h"

namespace quickstart {
namespace {

// A network class `name` of `featureType` (7 simple junction, 8 simple edge) in `drains`, its shape
// holding `geometryType`, with the small-integer field Enabled the network keeps its state in.
InterfacePtr<IGeometryClass> CreateNetworkClass(IFeatureDataset* drains, const char16_t* name, REFCLSID instanceClass,
                                                LONG featureType, LONG geometryType) {
  InterfacePtr<IGeometryClass> made;
  InterfacePtr<IFieldListEdit> fields = ShapeFields(geometryType);
  if (!fields || !Check(fields->AddField(NewField(u"Enabled", kFieldTypeSmallInteger).Get()), "Adding Enabled"))
    return made;
  Check(drains->CreateFeatureClassInDataset(BString(name), fields.Get(), &instanceClass, nullptr, featureType,
                                            BString(u"SHAPE"), nullptr, made.Reset()),
        "Creating a network class in Drains");
  return made;
}

// The junction rule "a sewer ends at a manhole", at most 4 sewers to one manhole, the default
// junction of sewers.
InterfacePtr<IValidationRule> SewerManholeRule(IGeometryClass* sewers, IGeometryClass* manholes) {
  LONG sewersId = -1, manholesId = -1;
  InterfacePtr<IJunctionConnectRuleDefault> rule;
  if (!Check(sewers->ObjectClassID(&sewersId), "Reading the ID of Sewers") ||
      !Check(manholes->ObjectClassID(&manholesId), "Reading the ID of Manholes") ||
      !Check(rule.CreateInstance(CLSID_JunctionConnectivityRule, nullptr, CLSCTX_SERVER_CONTEXTS),
             "Creating a junction rule"))
    return nullptr;
  rule->SetEdgeClassID(sewersId);
  rule->SetEdgeSubtype(0);
  rule->SetJunctionClassID(manholesId);
  rule->SetJunctionSubtype(0);
  rule->SetEdgeMaxCard(4);
  rule->SetIsDefault(VARIANT_TRUE);
  return InterfacePtr<IValidationRule>::ConstructQuery(rule);
}

// The dataset Drains with its two classes, the network DrainNet built over them, and its rule.
bool BuildDrainNet(IWorkspace* workspace, ISpatialReference* reference) {
  InterfacePtr<IFeatureDataset> drains;
  if (!Check(CreateFeatureDataset(workspace, u"Drains", reference, drains.Reset()),
             "Creating the feature dataset Drains"))
    return false;
  auto manholes = CreateNetworkClass(drains.Get(), u"Manholes", CLSID_SimpleJunctionFeature, 7, kGeometryPoint);
  auto sewers = CreateNetworkClass(drains.Get(), u"Sewers", CLSID_SimpleEdgeFeature, 8, kGeometryPolyline);
  auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(drains);
  InterfacePtr<IGeometricNetworkAccess> network;
  if (!manholes || !sewers || !networks ||
      !Check(networks->CreateNetworkInDataset(BString(u"DrainNet"), 1, 0, nullptr, 0, network.Reset()),
             "Creating the network DrainNet"))
    return false;
  for (IGeometryClass* member : {manholes.Get(), sewers.Get()})
    if (!Check(network->AddNetworkClass(member, BString(u"Enabled"), 0, nullptr), "Adding a class to DrainNet"))
      return false;
  auto rule = SewerManholeRule(sewers.Get(), manholes.Get());
  if (!rule || !Check(network->AddConnectivityRule(rule.Get()), "Adding the sewer-manhole rule")) return false;
  std::printf("Built the utility network DrainNet over Manholes and Sewers in the feature dataset Drains\n");
  return true;
}

// The member classes of `network` with their feature types.
bool PrintMembers(IGeometricNetworkAccess* network) {
  auto members = InterfacePtr<IClassContainer>::ConstructQuery(network);
  InterfacePtr<IEnumDatasetClasses> classes;
  if (!members || !Check(members->Classes(classes.Reset()), "Listing the members of DrainNet")) return false;
  std::printf("  member classes:\n");
  InterfacePtr<IGeometryClass> member;
  while (classes->Next(member.Reset()) == S_OK) {
    LONG classId = -1, featureType = 0;
    member->ObjectClassID(&classId);
    member->FeatureType(&featureType);
    std::printf("    %s (feature type %d)\n", MemberName(members.Get(), classId).c_str(), featureType);
  }
  return true;
}

// The connectivity rules of `network`, each with the classes it connects.
bool PrintRules(IGeometricNetworkAccess* network) {
  auto members = InterfacePtr<IClassContainer>::ConstructQuery(network);
  InterfacePtr<IRuleEnumerator> rules;
  if (!members || !Check(network->EnumConnectivityRules(rules.Reset()), "Listing the rules of DrainNet")) return false;
  std::printf("  connectivity rules:\n");
  InterfacePtr<IValidationRule> rule;
  while (rules->Next(rule.Reset()) == S_OK) {
    auto junction = InterfacePtr<IJunctionConnectRuleDefault>::ConstructQuery(rule);
    LONG edgeId = -1, junctionId = -1, maxEdges = 0;
    VARIANT_BOOL isDefault = VARIANT_FALSE;
    if (!junction) continue;
    junction->EdgeClassID(&edgeId);
    junction->JunctionClassID(&junctionId);
    junction->EdgeMaxCard(&maxEdges);
    junction->IsDefault(&isDefault);
    std::printf("    %s to %s, at most %d edges per junction%s\n", MemberName(members.Get(), edgeId).c_str(),
                MemberName(members.Get(), junctionId).c_str(), maxEdges, isDefault ? ", the default junction" : "");
  }
  return true;
}

// A new network feature of `featureClass` with `shape`, stored through its Store: the network adds
// its elements (a sewer meets the manholes at its ends, or orphan junctions at free ends). Its object
// ID, -1 on failure.
LONG StoreNetworkFeature(IGeometryClass* featureClass, IImportedGeometry* shape, const char* what) {
  InterfacePtr<IFeatureRow> feature;
  LONG oid = -1;
  if (!Check(featureClass->CreateFeature(feature.Reset()), "Creating a network feature") ||
      !Check(feature->SetShape(shape), "Giving a network feature its shape") || !Check(feature->Store(), what) ||
      !Check(feature->OID(&oid), "Reading a network feature's object ID"))
    return -1;
  return oid;
}

InterfacePtr<IImportedGeometry> LineThrough(double x1, double y1, double x2, double y2) {
  InterfacePtr<IPointSequence> line;
  auto from = PointAt(x1, y1);
  auto to = PointAt(x2, y2);
  if (!from || !to || FAILED(line.CreateInstance(CLSID_LineGeometry, nullptr, CLSCTX_SERVER_CONTEXTS)) ||
      FAILED(line->AddPoint(InterfacePtr<IPointCoords>::ConstructQuery(from).Get())) ||
      FAILED(line->AddPoint(InterfacePtr<IPointCoords>::ConstructQuery(to).Get())))
    return nullptr;
  return InterfacePtr<IImportedGeometry>::ConstructQuery(line);
}

// The sewers at manhole `oid` of `manholes`, by object ID.
bool PrintManholeSewers(IGeometryClass* manholes, LONG oid) {
  InterfacePtr<IFeatureRow> manhole;
  if (!Check(manholes->GetFeature(oid, manhole.Reset()), "Fetching a manhole")) return false;
  auto junction = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(manhole);
  LONG count = 0;
  if (!junction || !Check(junction->ConnectedEdgeCount(&count), "Counting a manhole's sewers")) return false;
  std::printf("  manhole %d has %d sewer(s):", oid, count);
  for (LONG index = 0; index < count; ++index) {
    InterfacePtr<IEdgeFeatureAccess> edge;
    LONG edgeOid = -1;
    if (!Check(junction->ConnectedEdge(index, edge.Reset()), "Fetching a manhole's sewer")) return false;
    InterfacePtr<IFeatureRow>::ConstructQuery(edge)->OID(&edgeOid);
    std::printf(" %d", edgeOid);
  }
  std::printf("\n");
  return true;
}

bool PrintElementCounts(IGeometricNetworkAccess* network, const char* when) {
  InterfacePtr<IUnknown> logical;
  if (!Check(network->GetLogicalNetwork(logical.Reset()), "Reading DrainNet's logical network")) return false;
  // The elements that exist (JunctionCount and EdgeCount answer the highest EIDs handed out).
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  InterfacePtr<IEnumNetworkEID> junctionList, edgeList;
  LONG junctions = 0, edges = 0;
  if (!elements || !Check(elements->EnumerateElements(1, junctionList.Reset()), "Listing junction elements") ||
      !Check(elements->EnumerateElements(2, edgeList.Reset()), "Listing edge elements") ||
      !Check(junctionList->Count(&junctions), "Counting junction elements") ||
      !Check(edgeList->Count(&edges), "Counting edge elements"))
    return false;
  std::printf("  %s: %d junction elements, %d edge elements\n", when, junctions, edges);
  return true;
}

// Manhole `oid` of `manholes` deleted through its Delete: the network hands its sewers to a new
// orphan junction at its place.
bool DeleteManhole(IGeometryClass* manholes, LONG oid) {
  InterfacePtr<IFeatureRow> deleted;
  if (!Check(manholes->GetFeature(oid, deleted.Reset()), "Fetching the manhole to delete") ||
      !Check(deleted->Delete(), "Deleting a manhole"))
    return false;
  std::printf("Deleted manhole %d: an orphan junction of DrainNet_Junctions now ends its sewers\n", oid);
  return true;
}

// Sewer `oid` checked against DrainNet's connectivity rules: valid, or the first violation's message.
bool PrintSewerValidation(IGeometricNetworkAccess* network, IGeometryClass* sewers, LONG oid) {
  auto rules = InterfacePtr<INetworkRuleValidation>::ConstructQuery(network);
  InterfacePtr<IFeatureRow> sewer;
  BString message;
  VARIANT_BOOL valid = VARIANT_FALSE;
  if (!rules || !Check(sewers->GetFeature(oid, sewer.Reset()), "Fetching a sewer") ||
      !Check(rules->ValidateNetworkFeature(sewer.Get(), &message, &valid), "Validating a sewer"))
    return false;
  std::printf("Validated sewer %d against DrainNet's rules: %s\n", oid, valid ? "valid" : Utf8(message).c_str());
  return true;
}

// The sewers other than `kept` at the orphan junction left where manhole 2 was, deleted: sewer `kept`
// is then the only edge there, and DrainNet's edge-junction rule pairs sewers with manholes only, so
// its validation prints that message.
bool PrintLoneSewerValidation(IGeometricNetworkAccess* network, IGeometryClass* sewers, LONG kept) {
  InterfacePtr<IFeatureEnumerator> found;
  if (!Check(network->FindNetworkFeaturesAt(PointAt(1100, 1000).Get(), 8, found.Reset()), "Finding sewers"))
    return false;
  InterfacePtr<IFeatureRow> sewer;
  while (found->Next(sewer.Reset()) == S_OK) {
    LONG oid = -1;
    if (!Check(sewer->OID(&oid), "Reading a sewer's object ID")) return false;
    if (oid == kept) continue;
    if (!Check(sewer->Delete(), "Deleting a sewer")) return false;
    std::printf("Deleted sewer %d: sewer %d is the only sewer at the orphan junction\n", oid, kept);
  }
  return PrintSewerValidation(network, sewers, kept);
}

// The schema locks DrainNet holds on its logical network and member classes.
bool PrintSchemaLocks(IGeometricNetworkAccess* network) {
  auto control = InterfacePtr<ISchemaLockControl>::ConstructQuery(network);
  InterfacePtr<IEnumSchemaLockInfo> locks;
  if (!control || !Check(control->CurrentSchemaLocks(locks.Reset()), "Listing DrainNet's schema locks")) return false;
  std::printf("DrainNet's schema locks (one for each workspace holding a member class):\n");
  InterfacePtr<ISchemaLockInfo> lock;
  while (locks->Next(lock.Reset()) == S_OK && lock) {
    LONG type = 0;
    BString name;
    lock->LockType(&type);
    lock->FirstText(&name);
    std::printf("  %s: %s\n", Utf8(name).c_str(), type == 2 ? "exclusive" : "shared");
  }
  return true;
}

// In an edit session: two manholes and two sewers meeting at the second one stored in DrainNet and
// the second manhole's sewers printed; a third manhole stored halfway along the first sewer, which
// the network splits in two there, and its sewers printed, then moved with them; then the second manhole deleted, with the
// element counts before and after, and the second sewer validated against the rules before and after
// (the orphan junction left where the manhole was has no rule with sewers) and once more alone there;
// once saved, the network's schema locks.
bool EditDrainNet(IWorkspace* workspace, IWorkspaceTableAccess* access) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  InterfacePtr<IGeometryClass> manholes, sewers;
  if (!editing || !Check(access->OpenFeatureClass(BString(u"Manholes"), manholes.Reset()), "Opening Manholes") ||
      !Check(access->OpenFeatureClass(BString(u"Sewers"), sewers.Reset()), "Opening Sewers"))
    return false;
  auto network = InterfacePtr<INetworkFeatureClass>::ConstructQuery(manholes);
  InterfacePtr<IUnknown> found;
  if (!network || !Check(network->GeometricNetwork(found.Reset()), "Reading the network of Manholes")) return false;
  auto drainNet = InterfacePtr<IGeometricNetworkAccess>::ConstructQuery(found);
  if (!drainNet || !Check(editing->StartEditing(VARIANT_FALSE), "Starting to edit DrainNet")) return false;
  const LONG upper = StoreNetworkFeature(manholes.Get(), PointAt(1000, 1000).Get(), "Storing a manhole");
  const LONG lower = StoreNetworkFeature(manholes.Get(), PointAt(1100, 1000).Get(), "Storing a manhole");
  const LONG first = StoreNetworkFeature(sewers.Get(), LineThrough(1000, 1000, 1100, 1000).Get(), "Storing a sewer");
  const LONG second = StoreNetworkFeature(sewers.Get(), LineThrough(1100, 1000, 1100, 900).Get(), "Storing a sewer");
  if (upper < 0 || lower < 0 || first < 0 || second < 0) return false;
  std::printf("Stored manholes %d and %d and sewers %d and %d in DrainNet (the free end of sewer %d took a new manhole, "
              "the default junction)\n",
              upper, lower, first, second, second);
  if (!PrintManholeSewers(manholes.Get(), lower)) return false;
  const LONG middle = StoreNetworkFeature(manholes.Get(), PointAt(1050, 1000).Get(), "Storing a manhole on a sewer");
  if (middle < 0) return false;
  std::printf("Stored manhole %d halfway along sewer %d, which DrainNet split in two there\n", middle, first);
  if (!PrintManholeSewers(manholes.Get(), middle) || !MoveManhole(drainNet.Get(), manholes.Get(), middle, 0, 20) ||
      !PrintElementCounts(drainNet.Get(), "before the deletion") ||
      !PrintSewerValidation(drainNet.Get(), sewers.Get(), second) || !DeleteManhole(manholes.Get(), lower) ||
      !PrintElementCounts(drainNet.Get(), "after the deletion") ||
      !PrintSewerValidation(drainNet.Get(), sewers.Get(), second) ||
      !PrintLoneSewerValidation(drainNet.Get(), sewers.Get(), second))
    return false;
  return Check(editing->StopEditing(VARIANT_TRUE), "Saving the edits of DrainNet") && PrintSchemaLocks(drainNet.Get());
}

// The file opened anew, in a workspace of its own: DrainNet edited through its classes opened from
// the workspace first, then opened through Drains.
bool ReopenDrainNet(IWorkspace* workspace) {
  InterfacePtr<IWorkspace> reopened = OpenAgain(workspace);
  if (!reopened) return false;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(reopened);
  std::printf("Opened the geodatabase again\n");
  if (!access || !EditDrainNet(reopened.Get(), access.Get())) return false;
  InterfacePtr<IFeatureDataset> drains;
  InterfacePtr<IGeometricNetworkAccess> network;
  if (!Check(access->OpenFeatureDataset(BString(u"Drains"), drains.Reset()), "Opening Drains again")) return false;
  auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(drains);
  if (!networks || !Check(networks->NetworkByName(BString(u"DrainNet"), network.Reset()), "Opening DrainNet again"))
    return false;
  std::printf("DrainNet holds\n");
  return PrintMembers(network.Get()) && PrintRules(network.Get()) && RebuildDrainNet(reopened.Get(), network.Get());
}

}  // namespace

bool BuildGeometricNetwork(IWorkspace* workspace) {
  InterfacePtr<ISpatialReference> reference = WaterReference();
  return reference && BuildDrainNet(workspace, reference.Get()) && ReopenDrainNet(workspace);
}

}  // namespace quickstart
