// The quickstart's geometric network: a feature dataset Drains with the junction class Manholes and
// the edge class Sewers, each with an Enabled field, tied into the utility network DrainNet made
// through the dataset; the network registers both classes (and makes its orphan junction class
// DrainNet_Junctions) and stores a default rule connecting sewers to manholes. Then the file is opened
// again in a new workspace, and the network's member classes and rules are printed from it.
#include <cstdio>
#include <string>

#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/network.h"
#include "interfaces/rules.h"
#include "quickstart.h"
#include "sqlite/sqlite_workspace.h"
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
  auto* geodatabase = dynamic_cast<SqliteWorkspace*>(workspace);
  InterfacePtr<IFeatureDataset> drains;
  if (!Check(geodatabase ? geodatabase->CreateFeatureDataset(BString(u"Drains"), reference, drains.Reset())
                         : E_NOINTERFACE,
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

// The name of the class with ID `classId` among `network`'s members.
std::string MemberName(IClassContainer* members, LONG classId) {
  InterfacePtr<IGeometryClass> member;
  BString name;
  auto dataset = SUCCEEDED(members->ClassByID(classId, member.Reset())) ? InterfacePtr<IDataset>::ConstructQuery(member)
                                                                        : InterfacePtr<IDataset>();
  if (!dataset || FAILED(dataset->Name(&name))) return "class " + std::to_string(classId);
  return Utf8(name);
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

// DrainNet opened from the file anew, in a workspace of its own.
bool ReopenDrainNet(IWorkspace* workspace) {
  InterfacePtr<IWorkspaceProviderFactory> factory;
  InterfacePtr<IWorkspace> reopened;
  BString path;
  if (!Check(workspace->PathName(&path), "Reading the geodatabase's path") ||
      !Check(workspace->WorkspaceFactory(factory.Reset()), "Reading the workspace factory") ||
      !Check(factory->OpenFromFile(path, 0, reopened.Reset()), "Opening the geodatabase again"))
    return false;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(reopened);
  InterfacePtr<IFeatureDataset> drains;
  InterfacePtr<IGeometricNetworkAccess> network;
  if (!access || !Check(access->OpenFeatureDataset(BString(u"Drains"), drains.Reset()), "Opening Drains again"))
    return false;
  auto networks = InterfacePtr<IDatasetGeometricNetworks>::ConstructQuery(drains);
  if (!networks || !Check(networks->NetworkByName(BString(u"DrainNet"), network.Reset()), "Opening DrainNet again"))
    return false;
  std::printf("Opened the geodatabase again; DrainNet holds\n");
  return PrintMembers(network.Get()) && PrintRules(network.Get());
}

}  // namespace

bool BuildGeometricNetwork(IWorkspace* workspace) {
  InterfacePtr<ISpatialReference> reference = WaterReference();
  return reference && BuildDrainNet(workspace, reference.Get()) && ReopenDrainNet(workspace);
}

}  // namespace quickstart
