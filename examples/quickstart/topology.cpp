// The quickstart's topology: a feature dataset Plots with the polygon classes Lots and Houses, two
// lots sharing an edge that is a true circular arc and a house in the first, and the topology
// Plots_Topology made through the dataset over both classes (the first class added makes the
// topology's four tables; each class's extent becomes dirty), with a rule relating houses to lots.
// Then the file is opened again in a new workspace and the topology's members, rule, tables, state
// and dirty area are printed from it; the house is moved east of its lot in an edit session with
// undo, the dirty area printed, the operation undone and the dirty area printed again; a second
// house is stored across the edge of its lot, the topology validated over its whole extent and the
// errors found printed; the topology's graph is built over the lots, the corner both lots share
// moved through it (the arc following) and posted, and both lots' new shapes printed with their
// arcs; the topology's metadata is synchronised and its topoinfo items printed; and the topology is
// renamed.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "geometry/curves.h"
#include "geometry/envelope.h"
#include "geometry/parts.h"
#include "geometry/points.h"
#include "geometry/segments.h"
#include "geometry/shape_buffer.h"
#include "geometry/surface.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/metadata.h"
#include "interfaces/properties.h"
#include "interfaces/rules.h"
#include "interfaces/rows.h"
#include "interfaces/topology.h"
#include "interfaces/topology_features.h"
#include "quickstart.h"
#include "wendle/bstring.h"

namespace quickstart {
namespace {

// A polygon of one ring through `points` (closed) whose segment from vertex `arcVertex` is a true
// circular arc about `center`, turning counter-clockwise when `ccw`: the shape buffer's layout with
// its curve section, imported (null when it cannot be made).
InterfacePtr<IImportedGeometry> PolygonWithArc(std::initializer_list<WKSPoint> points, int32_t arcVertex, bool ccw,
                                               WKSPoint center) {
  std::vector<uint8_t> buffer;
  const auto put = [&buffer](const auto& value) {
    const size_t at = buffer.size();
    buffer.resize(at + sizeof(value));
    std::memcpy(buffer.data() + at, &value, sizeof(value));
  };
  put(int32_t(uint32_t(kShapePolygon) | kShapeHasCurves));
  for (double bound : {0.0, 0.0, 0.0, 0.0}) put(bound);  // the box: Import works it out
  put(int32_t(1));
  put(int32_t(points.size()));
  put(int32_t(0));
  for (const WKSPoint& point : points) put(point.X), put(point.Y);
  put(int32_t(1));
  put(arcVertex);
  put(int32_t(ccw ? 1 : 0));
  put(center.X);
  put(center.Y);
  InterfacePtr<IImportedGeometry> polygon;
  auto imported = InterfacePtr<IShapeBuffer>::ConstructCreate(CLSID_PolygonGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (imported && Check(imported->Import(buffer.data(), int32_t(buffer.size())), "Importing a lot with an arc"))
    polygon.QueryFrom(imported);
  return polygon;
}

// The polygon class `name` of `plots` with one feature for each of the shapes given.
InterfacePtr<IGeometryClass> CreatePolygonClass(IFeatureDataset* plots, const char16_t* name,
                                                std::initializer_list<InterfacePtr<IImportedGeometry>> shapes) {
  InterfacePtr<IGeometryClass> made;
  InterfacePtr<IFieldListEdit> fields = ShapeFields(kGeometryPolygon);
  if (!fields || !Check(plots->CreateFeatureClassInDataset(BString(name), fields.Get(), nullptr, nullptr, 1,
                                                           BString(u"SHAPE"), nullptr, made.Reset()),
                        "Creating a polygon class in Plots"))
    return nullptr;
  for (const InterfacePtr<IImportedGeometry>& shape : shapes) {
    InterfacePtr<IFeatureRow> feature;
    if (!shape || !Check(made->CreateFeature(feature.Reset()), "Creating a feature") ||
        !Check(feature->SetShape(shape.Get()), "Giving the feature its shape") ||
        !Check(feature->Store(), "Storing the feature"))
      return nullptr;
  }
  return made;
}

// Rule type 7 relates the polygons of one class (the origin, Houses) to those of another (the
// destination, Lots): each house must lie inside one lot. The topology checks the classes' shapes
// against the rule type when it is added.
constexpr LONG kHouseLotRuleType = 7;

// The rule "houses with lots" between Houses and Lots, added to `topology`. Neither class has
// subtypes, so the rule on the classes checks every house against every lot.
bool AddHouseLotRule(ITopologyDataset* topology, IGeometryClass* houses, IGeometryClass* lots) {
  LONG housesId = -1, lotsId = -1;
  InterfacePtr<ITopologyRuleDefinition> rule;
  auto rules = InterfacePtr<ITopologyRuleCollection>::ConstructQuery(topology);
  return rules && Check(houses->ObjectClassID(&housesId), "Reading the ID of Houses") &&
         Check(lots->ObjectClassID(&lotsId), "Reading the ID of Lots") &&
         Check(rule.CreateInstance(CLSID_TopologyRule, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a topology rule") &&
         Check(rule->SetName(BString(u"houses with lots")), "Naming the rule") &&
         Check(rule->SetTopologyRuleType(kHouseLotRuleType), "Setting the rule type") &&
         Check(rule->SetOriginClassID(housesId), "Setting the rule's origin class") &&
         Check(rule->SetDestinationClassID(lotsId), "Setting the rule's destination class") &&
         Check(rules->AddRule(rule.Get()), "Adding the rule to Plots_Topology");
}

// The dataset Plots with Lots and Houses, and the topology Plots_Topology over both.
bool BuildPlotsTopology(IWorkspace* workspace, ISpatialReference* reference) {
  InterfacePtr<IFeatureDataset> plots;
  if (!Check(CreateFeatureDataset(workspace, u"Plots", reference, plots.Reset()), "Creating the feature dataset Plots"))
    return false;
  // Two lots, one north of the other, share their edge from (500000, 1000050) to (500100, 1000050):
  // a true circular arc bulging 5 north into the second lot (about a centre 252.5 below its middle).
  constexpr WKSPoint kArcCenter{500050, 999802.5};
  auto lots = CreatePolygonClass(
      plots.Get(), u"Lots",
      {PolygonWithArc({{500000, 1000000}, {500000, 1000050}, {500100, 1000050}, {500100, 1000000}, {500000, 1000000}},
                      1, false, kArcCenter),
       PolygonWithArc({{500000, 1000050}, {500000, 1000100}, {500100, 1000100}, {500100, 1000050}, {500000, 1000050}},
                      3, true, kArcCenter)});
  auto houses = CreatePolygonClass(plots.Get(), u"Houses", {Rectangle(500010, 1000010, 500030, 1000030)});
  auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(plots);
  InterfacePtr<ITopologyDataset> topology;
  if (!lots || !houses || !topologies ||
      !Check(topologies->CreateTopologyInDataset(BString(u"Plots_Topology"), 0.01, 1000, nullptr, topology.Reset()),
             "Creating the topology Plots_Topology"))
    return false;
  // Lots rank above houses: where they meet, validation moves houses rather than lots.
  if (!Check(topology->AddClass(lots.Get(), 5, 1, 1, VARIANT_FALSE), "Adding Lots to the topology") ||
      !Check(topology->AddClass(houses.Get(), 5, 2, 1, VARIANT_FALSE), "Adding Houses to the topology") ||
      !AddHouseLotRule(topology.Get(), houses.Get(), lots.Get()))
    return false;
  std::printf("Built the topology Plots_Topology over Lots and Houses in the feature dataset Plots, with a rule\n");
  return true;
}

// The member classes of `topology` with their weights and ranks.
bool PrintMembers(ITopologyDataset* topology) {
  auto members = InterfacePtr<IClassContainer>::ConstructQuery(topology);
  LONG count = 0;
  if (!members || !Check(members->ClassCount(&count), "Counting the members of Plots_Topology")) return false;
  std::printf("  member classes:\n");
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IGeometryClass> member;
    if (!Check(members->ClassAt(i, member.Reset()), "Reading a member of Plots_Topology")) return false;
    auto dataset = InterfacePtr<IDataset>::ConstructQuery(member);
    auto settings = InterfacePtr<ITopologyMemberClass>::ConstructQuery(member);
    BString name;
    double weight = 0;
    LONG xyRank = 0;
    if (dataset) dataset->Name(&name);
    if (settings) {
      settings->TopologyWeight(&weight);
      settings->TopologyXYRank(&xyRank);
    }
    std::printf("    %s (weight %g, XY rank %d)\n", Utf8(name).c_str(), weight, xyRank);
  }
  return true;
}

// The rules of `topology`, each with its name, type and classes.
bool PrintRules(ITopologyDataset* topology) {
  auto rules = InterfacePtr<ITopologyRuleCollection>::ConstructQuery(topology);
  auto members = InterfacePtr<IClassContainer>::ConstructQuery(topology);
  InterfacePtr<IRuleEnumerator> all;
  if (!rules || !members || !Check(rules->Rules(all.Reset()), "Listing the rules of Plots_Topology")) return false;
  std::printf("  rules:\n");
  InterfacePtr<IValidationRule> rule;
  while (all->Next(rule.Reset()) == S_OK) {
    auto definition = InterfacePtr<ITopologyRuleDefinition>::ConstructQuery(rule);
    if (!definition) continue;
    BString name, origin, destination;
    LONG ruleType = -1, originId = -1, destinationId = -1;
    definition->Name(&name);
    definition->TopologyRuleType(&ruleType);
    definition->OriginClassID(&originId);
    definition->DestinationClassID(&destinationId);
    InterfacePtr<IGeometryClass> originClass, destinationClass;
    if (!Check(members->ClassByID(originId, originClass.Reset()), "Opening a rule's origin class") ||
        !Check(members->ClassByID(destinationId, destinationClass.Reset()), "Opening a rule's destination class"))
      return false;
    InterfacePtr<IDataset>::ConstructQuery(originClass)->Name(&origin);
    InterfacePtr<IDataset>::ConstructQuery(destinationClass)->Name(&destination);
    std::printf("    %s: type %d, from %s to %s\n", Utf8(name).c_str(), ruleType, Utf8(origin).c_str(),
                Utf8(destination).c_str());
  }
  return true;
}

// The topology's four tables, each with its row count.
bool PrintTables(IFeatureDataset* plots, LONG topologyId) {
  auto lookup = InterfacePtr<IUnfilteredClassLookup>::ConstructQuery(plots);
  if (!lookup) return false;
  std::printf("  tables:\n");
  for (const char* suffix : {"DirtyAreas", "PointErrors", "LineErrors", "PolyErrors"}) {
    const std::string name = "T_" + std::to_string(topologyId) + "_" + suffix;
    InterfacePtr<IGeometryClass> table;
    LONG rows = 0;
    if (!Check(lookup->UnfilteredClassByName(BString(std::u16string(name.begin(), name.end()).c_str()),
                                             table.Reset()),
               "Opening a topology table") ||
        !Check(table->FeatureCount(nullptr, &rows), "Counting a topology table's rows"))
      return false;
    std::printf("    %s: %d rows\n", name.c_str(), rows);
  }
  return true;
}

// The extent of the topology's dirty area and the number of its parts ("none" when nothing is dirty).
bool PrintDirtyArea(ITopologyDataset* topology) {
  InterfacePtr<IPolygonShape> dirty;
  auto definition = InterfacePtr<ITopologyDefinition>::ConstructQuery(topology);
  if (!definition || !Check(definition->AllDirtyAreas(dirty.Reset()), "Reading the dirty area of Plots_Topology"))
    return false;
  WKSEnvelope box{};
  int32_t parts = 0;
  auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(dirty);
  auto pieces = InterfacePtr<IGeometryParts>::ConstructQuery(dirty);
  if (!geometry || !pieces || !Check(geometry->QueryWKSEnvelope(&box), "Reading the dirty area's extent") ||
      !Check(pieces->PartCount(&parts), "Counting the dirty area's parts"))
    return false;
  if (parts == 0) {
    std::printf("  dirty area: none\n");
    return true;
  }
  std::printf("  dirty area: from (%.2f, %.2f) to (%.2f, %.2f), %d part(s)\n", box.XMin, box.YMin, box.XMax, box.YMax,
              parts);
  return true;
}

// The topology's state and its dirty area.
bool PrintStateAndDirtyArea(ITopologyDataset* topology) {
  static const char* const kStates[] = {"dirty", "validated with errors", "validated without errors", "empty"};
  LONG state = -1;
  if (!Check(topology->GetState(&state), "Reading the state of Plots_Topology") || state < 0 || state > 3)
    return false;
  std::printf("  state: %s\n", kStates[state]);
  return PrintDirtyArea(topology);
}

// In one edit operation of `editing`: the house `oid` of Houses (a new one for 0) given the
// rectangle (xMin, yMin)-(xMax, yMax) and stored.
bool StoreHouse(IWorkspaceEditing* editing, IFeatureDataset* plots, LONG oid, double xMin, double yMin, double xMax,
                double yMax) {
  auto lookup = InterfacePtr<IUnfilteredClassLookup>::ConstructQuery(plots);
  auto shape = Rectangle(xMin, yMin, xMax, yMax);
  InterfacePtr<IGeometryClass> houses;
  InterfacePtr<IFeatureRow> house;
  return lookup && shape &&
         Check(lookup->UnfilteredClassByName(BString(u"Houses"), houses.Reset()), "Opening Houses") &&
         Check(editing->StartEditOperation(), "Starting an edit operation") &&
         Check(oid ? houses->GetFeature(oid, house.Reset()) : houses->CreateFeature(house.Reset()),
               "Fetching or creating a house") &&
         Check(house->SetShape(shape.Get()), "Giving the house its shape") &&
         Check(house->Store(), "Storing the house") &&
         Check(editing->StopEditOperation(), "Stopping the edit operation");
}

// Inside an edit session: the house moved east of its lot in one edit operation, the dirty area
// printed, the operation undone through the feature dataset and the dirty area printed again.
bool MoveHouseAndUndo(IWorkspaceEditing* editing, IFeatureDataset* plots, ITopologyDataset* topology) {
  auto session = InterfacePtr<IEditSessionSink>::ConstructQuery(plots);
  if (!session || !StoreHouse(editing, plots, 1, 500200, 1000010, 500220, 1000030)) return false;
  std::printf("Moved the house east of its lot in an edit operation; the topology's dirty area is now\n");
  if (!PrintDirtyArea(topology) || !Check(session->Undo(), "Undoing the edit operation")) return false;
  std::printf("Undid the operation; the dirty area is back to\n");
  return PrintDirtyArea(topology);
}

// `edit` (a function of the session's IWorkspaceEditing answering whether it succeeded) run in an
// edit session with undo of `workspace`, which is then saved (stopped without saving when a step
// failed).
template <class Edit>
bool InEditSession(IWorkspace* workspace, Edit edit) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace);
  if (!editing || !Check(editing->StartEditing(VARIANT_TRUE), "Starting an edit session")) return false;
  const bool edited = edit(editing.Get());
  return Check(editing->StopEditing(edited ? VARIANT_TRUE : VARIANT_FALSE), "Stopping the edit session") && edited;
}

// One line for `error`: its rule's name and type, the class and ID of the feature it stands for, and
// the geometry type of its shape.
void PrintError(IClassContainer* members, ITopologyErrorRow* error) {
  InterfacePtr<IValidationRule> rule;
  BString ruleName(u"(none)");
  LONG ruleType = -1, originClassId = -1, originId = -1, shapeType = -1;
  if (error->Rule(rule.Reset()) == S_OK)
    if (auto definition = InterfacePtr<ITopologyRuleDefinition>::ConstructQuery(rule)) definition->Name(&ruleName);
  error->RuleType(&ruleType);
  error->OriginClassID(&originClassId);
  error->OriginOID(&originId);
  error->ShapeType(&shapeType);
  const char* shape = shapeType == kGeometryPoint ? "point" : shapeType == kGeometryPolyline ? "line" : "polygon";
  std::printf("    %s (rule type %d): %s %d, %s\n", Utf8(ruleName).c_str(), ruleType,
              MemberName(members, originClassId).c_str(), originId, shape);
}

// Every error of `topology` (exceptions left out), one line each, and their count.
bool PrintErrors(ITopologyDataset* topology) {
  auto query = InterfacePtr<ITopologyErrorQuery>::ConstructQuery(topology);
  auto members = InterfacePtr<IClassContainer>::ConstructQuery(topology);
  InterfacePtr<IEnumTopologyError> errors;
  if (!query || !members ||
      !Check(query->SearchErrorsByRuleType(nullptr, -1, nullptr, VARIANT_TRUE, VARIANT_FALSE, errors.Reset()),
             "Searching the errors of Plots_Topology"))
    return false;
  std::printf("  errors:\n");
  int count = 0;
  InterfacePtr<ITopologyErrorRow> error;
  while (errors->Next(error.Reset()) == S_OK) {
    PrintError(members.Get(), error.Get());
    ++count;
  }
  std::printf("  %d error(s) found\n", count);
  return true;
}

// In edit operations of `editing`: a second house stored across the east edge of its lot, then the
// topology validated over its whole extent (the union of its classes' extents).
bool AddHouseAndValidate(IWorkspaceEditing* editing, IFeatureDataset* plots, ITopologyDataset* topology) {
  auto extentSource = InterfacePtr<ISpatialExtentSource>::ConstructQuery(topology);
  if (!extentSource || !StoreHouse(editing, plots, 0, 500090, 1000010, 500110, 1000030)) return false;
  std::printf("Stored a second house across the east edge of its lot\n");
  InterfacePtr<IImportedShape> extent, validated;
  if (!Check(extentSource->Extent(extent.Reset()), "Reading the extent of Plots_Topology") ||
      !Check(editing->StartEditOperation(), "Starting an edit operation") ||
      !Check(topology->ValidateArea(extent.Get(), validated.Reset()), "Validating Plots_Topology") ||
      !Check(editing->StopEditOperation(), "Stopping the edit operation"))
    return false;
  std::printf("Validated Plots_Topology over its whole extent\n");
  return true;
}

// The corner the two lots share (a node of the graph where their three edges meet), and the point
// the quickstart moves it to.
constexpr WKSPoint kSharedCorner{500100, 1000050};
constexpr WKSPoint kMovedCorner{500105, 1000055};

// One line for lot `oid`: the vertices of its shape, read back from Lots, its area and its true
// arcs, counted into *arcs.
bool PrintLot(IGeometryClass* lots, LONG oid, int32_t* arcs) {
  InterfacePtr<IFeatureRow> lot;
  InterfacePtr<IImportedGeometry> shape;
  if (!Check(lots->GetFeature(oid, lot.Reset()), "Fetching a lot") ||
      !Check(lot->ShapeCopy(shape.Reset()), "Reading a lot's shape"))
    return false;
  auto vertices = InterfacePtr<IPointSequence>::ConstructQuery(shape);
  auto segments = InterfacePtr<ISegmentSequence>::ConstructQuery(shape);
  auto surface = InterfacePtr<ISurfaceGeometry>::ConstructQuery(shape);
  int32_t count = 0, segmentCount = 0;
  double area = 0;
  if (!vertices || !segments || !surface || !Check(vertices->PointCount(&count), "Counting a lot's vertices") ||
      !Check(segments->SegmentCount(&segmentCount), "Counting a lot's segments") ||
      !Check(surface->Area(&area), "Measuring a lot"))
    return false;
  std::printf("    lot %d:", oid);
  for (int32_t i = 0; i < count; ++i) {
    InterfacePtr<IPointCoords> vertex;
    double x = 0, y = 0;
    if (!Check(vertices->Point(i, vertex.Reset()), "Reading a lot's vertex")) return false;
    vertex->QueryCoords(&x, &y);
    std::printf(" (%.2f, %.2f)", x, y);
  }
  *arcs = 0;
  for (int32_t i = 0; i < segmentCount; ++i) {
    InterfacePtr<ICurveShape> segment;
    int32_t type = kGeometryNull;
    if (!Check(segments->Segment(i, segment.Reset()), "Reading a lot's segment")) return false;
    if (auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(segment); geometry &&
        SUCCEEDED(geometry->GeometryType(&type)) && type == kGeometryCircularArc)
      ++*arcs;
  }
  std::printf("; area %.2f, %d true arc%s\n", area, *arcs, *arcs == 1 ? "" : "s");
  return true;
}

// The graph of `topology` built over the extent of `lots` (edges and nodes shared by the features).
InterfacePtr<IGraphCache> BuildLotsGraph(ITopologyDataset* topology, IGeometryClass* lots) {
  InterfacePtr<IUnknown> held;
  InterfacePtr<IImportedShape> extent;
  auto lotsExtent = InterfacePtr<ISpatialExtentSource>::ConstructQuery(lots);
  if (!lotsExtent || !Check(lotsExtent->Extent(extent.Reset()), "Reading the extent of Lots") ||
      !Check(topology->GetTopologyGraph(held.Reset()), "Reading the graph of Plots_Topology"))
    return nullptr;
  auto graph = InterfacePtr<IGraphCache>::ConstructQuery(held);
  if (!graph || !Check(graph->BuildCache(extent.Get(), VARIANT_FALSE), "Building the graph over Lots")) return nullptr;
  return graph;
}

// The node of `graph` at the corner both lots share, found by a hit test and selected.
InterfacePtr<IGraphNode> SelectSharedCorner(IGraphCache* graph) {
  constexpr LONG kNodes = 1;
  constexpr LONG kNewSelection = 0;
  auto corner = InterfacePtr<IPointCoords>::ConstructQuery(PointAt(kSharedCorner.X, kSharedCorner.Y));
  InterfacePtr<IGraphElement> hit;
  VARIANT_BOOL found = VARIANT_FALSE, changed = VARIANT_FALSE;
  LONG degree = 0;
  if (!corner || !Check(graph->HitTest(kNodes, corner.Get(), 0.01, nullptr, 0, hit.Reset(), &found),
                        "Hit-testing the shared corner"))
    return nullptr;
  auto node = InterfacePtr<IGraphNode>::ConstructQuery(hit);
  if (!found || !node || !Check(graph->SelectElement(kNewSelection, hit.Get(), &changed), "Selecting the corner") ||
      !Check(node->GetDegree(&degree), "Counting the corner's edges"))
    return nullptr;
  std::printf("Built the graph of Plots_Topology over Lots; selected its node at (%.2f, %.2f), where %d edges meet\n",
              kSharedCorner.X, kSharedCorner.Y, degree);
  return node;
}

// Inside an edit session: the corner both lots share moved through the topology's graph in one edit
// operation and posted to the lots; their new shapes and the extent the post changed printed.
bool MoveSharedCorner(IWorkspaceEditing* editing, IFeatureDataset* plots, ITopologyDataset* topology) {
  auto lookup = InterfacePtr<IUnfilteredClassLookup>::ConstructQuery(plots);
  InterfacePtr<IGeometryClass> lots;
  if (!lookup || !Check(lookup->UnfilteredClassByName(BString(u"Lots"), lots.Reset()), "Opening Lots")) return false;
  auto graph = BuildLotsGraph(topology, lots.Get());
  auto node = graph ? SelectSharedCorner(graph.Get()) : nullptr;
  auto target = InterfacePtr<IPointCoords>::ConstructQuery(PointAt(kMovedCorner.X, kMovedCorner.Y));
  InterfacePtr<IImportedShape> changed;
  WKSEnvelope box{};
  if (!node || !target || !Check(editing->StartEditOperation(), "Starting an edit operation") ||
      !Check(graph->MoveNode(node.Get(), target.Get(), VARIANT_FALSE), "Moving the shared corner") ||
      !Check(graph->Post(changed.Reset()), "Posting the graph's edits") ||
      !Check(editing->StopEditOperation(), "Stopping the edit operation") ||
      !Check(changed->QueryWKSEnvelope(&box), "Reading the changed extent"))
    return false;
  std::printf("Moved the node to (%.2f, %.2f) and posted the graph; the lots now run\n", kMovedCorner.X,
              kMovedCorner.Y);
  // The shared arc followed the moved corner and was posted as an arc to both lots.
  int32_t southArcs = 0, northArcs = 0;
  if (!PrintLot(lots.Get(), 1, &southArcs) || !PrintLot(lots.Get(), 2, &northArcs)) return false;
  if (southArcs != 1 || northArcs != 1) return Check(E_FAIL, "Keeping the lots' shared arc");
  std::printf("  changed extent: from (%.2f, %.2f) to (%.2f, %.2f)\n", box.XMin, box.YMin, box.XMax, box.YMax);
  return true;
}

// The topology's metadata document synchronised (kept by the workspace) and its topoinfo items.
bool SyncTopologyMetadata(ITopologyDataset* topology) {
  auto holder = InterfacePtr<IMetadataHolder>::ConstructQuery(topology);
  InterfacePtr<IPropertyCollection> document;
  if (!holder || !Check(holder->SynchronizeMetadata(1, 0), "Synchronising the metadata of Plots_Topology") ||
      !Check(holder->GetMetadata(document.Reset()), "Reading the metadata of Plots_Topology"))
    return false;
  auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
  if (!elements) return false;
  std::printf("Synchronised the topology's metadata; its topoinfo items:\n");
  for (const char16_t* item : {u"topoProps/topoName", u"topoProps/clusterTol", u"topoProps/maxErrors",
                               u"topoRule[0]/topoRuleName", u"topoRule[0]/topoRuleType",
                               u"topoRule[0]/topoRuleOrigin/fcname", u"topoRule[0]/topoRuleDest/fcname"}) {
    BString text;
    const std::u16string path = std::u16string(u"Vorn/DataProperties/topoinfo/") + item;
    if (!Check(elements->GetElementText(BString(path.c_str()), &text), "Reading a topoinfo item")) return false;
    std::printf("  %s: %s\n", Utf8(BString(item)).c_str(), Utf8(text).c_str());
  }
  return true;
}

// `topology` renamed Plots_Lots_Topology, and its new name as it now answers it.
bool RenamePlotsTopology(ITopologyDataset* topology) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(topology);
  BString name;
  if (!dataset || !Check(dataset->Rename(BString(u"Plots_Lots_Topology")), "Renaming Plots_Topology") ||
      !Check(dataset->Name(&name), "Reading the topology's new name"))
    return false;
  std::printf("Renamed the topology; it is now %s\n", Utf8(name).c_str());
  return true;
}

// Plots_Topology opened from the geodatabase anew, in a workspace of its own.
bool ReopenPlotsTopology(IWorkspace* workspace) {
  InterfacePtr<IWorkspace> reopened = OpenAgain(workspace);
  if (!reopened) return false;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(reopened);
  InterfacePtr<IFeatureDataset> plots;
  InterfacePtr<ITopologyDataset> topology;
  if (!access || !Check(access->OpenFeatureDataset(BString(u"Plots"), plots.Reset()), "Opening Plots again"))
    return false;
  auto topologies = InterfacePtr<IDatasetTopologies>::ConstructQuery(plots);
  LONG topologyId = -1;
  if (!topologies ||
      !Check(topologies->GetTopologyByName(BString(u"Plots_Topology"), topology.Reset()),
             "Opening Plots_Topology again") ||
      !Check(topology->TopologyID(&topologyId), "Reading the topology's ID"))
    return false;
  std::printf("Opened the geodatabase again; Plots_Topology holds\n");
  return PrintMembers(topology.Get()) && PrintRules(topology.Get()) && PrintTables(plots.Get(), topologyId) &&
         PrintStateAndDirtyArea(topology.Get()) &&
         InEditSession(reopened.Get(), [&](IWorkspaceEditing* editing) {
           return MoveHouseAndUndo(editing, plots.Get(), topology.Get());
         }) &&
         InEditSession(reopened.Get(), [&](IWorkspaceEditing* editing) {
           return AddHouseAndValidate(editing, plots.Get(), topology.Get());
         }) &&
         PrintErrors(topology.Get()) && PrintStateAndDirtyArea(topology.Get()) &&
         InEditSession(reopened.Get(), [&](IWorkspaceEditing* editing) {
           return MoveSharedCorner(editing, plots.Get(), topology.Get());
         }) &&
         SyncTopologyMetadata(topology.Get()) && RenamePlotsTopology(topology.Get());
}

}  // namespace

bool BuildTopology(IWorkspace* workspace) {
  InterfacePtr<ISpatialReference> reference = WaterReference();
  return reference && BuildPlotsTopology(workspace, reference.Get()) && ReopenPlotsTopology(workspace);
}

}  // namespace quickstart
