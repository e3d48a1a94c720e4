// TopologyEnumerator, through the SQLite provider's IWorkspaceTopologyNames and made directly: the
// dataset chosen by each name part present (quotes in the parts included), the names it hands out
// (ID, category, feature-dataset and workspace names), its two faces and their one position, opened
// topologies with those that fail to open passed over, a walk that reaches its end past names that
// cannot be built, and what a workspace of type 0 or an unusable workspace name gives.
#include "datasets/topology_enumerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "interfaces/topology.h"
#include "topology_name_fixture.h"

namespace sqlite_test {
namespace {

using datasets_test::AddTopologyRow;
using datasets_test::TopologyDouble;

// A name object of the topology class that answers only IDatasetMoniker, so that no TopologyName
// can be built from it (registered under CLSID_TopologyName by a test).
class BareTopologyName final : public ComObject<IDatasetMoniker> {
 public:
  BareTopologyName() : ComObjectOn(nullptr) {}
  HRESULT Name(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT SetName(BSTR) override { return S_OK; }
  HRESULT Type(LONG* type) override { return ReturnNotImplemented(type); }
  HRESULT Category(BSTR* category) override { return ReturnNotImplemented(category); }
  HRESULT SetCategory(BSTR) override { return S_OK; }
  HRESULT WorkspaceName(IWorkspaceName** name) override { return ReturnNotImplemented(name); }
  HRESULT SetWorkspaceName(IWorkspaceName* name) override { return ReturnNotImplemented(name); }
  HRESULT MemberNames(IDatasetMonikerEnumerator** names) override { return ReturnNotImplemented(names); }
};

// One name handed out: "Name|ID|Category".
std::string Describe(IDatasetMoniker* name) {
  LONG id = 12345;
  EXPECT_EQ(As<ITopologyIDHolder>(InterfacePtr<IDatasetMoniker>(name))->TopologyID(&id), S_OK);
  return Utf16ToUtf8(TextFrom(&IDatasetMoniker::Name, name)) + "|" + std::to_string(id) + "|" +
         Utf16ToUtf8(TextFrom(&IDatasetMoniker::Category, name));
}

// What `names` hands out until S_FALSE, sorted (the query asks no order); each name's feature-dataset
// name must be `datasetName` and its workspace name that of `datasetName`.
std::vector<std::string> Listed(IDatasetMonikerEnumerator* names, IDatasetMoniker* datasetName) {
  std::vector<std::string> listed;
  InterfacePtr<IWorkspaceName> workspaceName;
  EXPECT_EQ(datasetName->WorkspaceName(workspaceName.Reset()), S_OK);
  InterfacePtr<IDatasetMoniker> name;
  HRESULT hr;
  while ((hr = names->Next(name.Reset())) == S_OK) {
    listed.push_back(Describe(name.Get()));
    InterfacePtr<IDatasetMoniker> heldDataset;
    EXPECT_EQ(As<ITopologyMoniker>(name)->FeatureDatasetName(heldDataset.Reset()), S_OK);
    EXPECT_EQ(heldDataset.Get(), datasetName);
    InterfacePtr<IWorkspaceName> heldWorkspace;
    EXPECT_EQ(name->WorkspaceName(heldWorkspace.Reset()), S_OK);
    EXPECT_EQ(heldWorkspace.Get(), workspaceName.Get());
    // The ID it carries names the topology's tables.
    InterfacePtr<INameMoniker> dirtyAreas;
    EXPECT_EQ(As<ITopologyMoniker>(name)->DirtyAreaClassName(dirtyAreas.Reset()), S_OK);
    LONG id = 12345;
    EXPECT_EQ(As<ITopologyIDHolder>(name)->TopologyID(&id), S_OK);
    EXPECT_EQ(Utf16ToUtf8(TextFrom(&IDatasetMoniker::Name, As<IDatasetMoniker>(dirtyAreas).Get())),
              "T_" + std::to_string(id) + "_DirtyAreas");
  }
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_FALSE(name);
  std::sort(listed.begin(), listed.end());
  return listed;
}

// The Names of the datasets `datasets` hands out until it answers anything but S_OK, that answer
// last ("<S_FALSE>" or the code in hex).
std::vector<std::string> DatasetsOf(IEnumDataset* datasets) {
  std::vector<std::string> names;
  InterfacePtr<IDataset> dataset;
  HRESULT hr;
  while ((hr = datasets->Next(dataset.Reset())) == S_OK) names.push_back(Utf16ToUtf8(TextFrom(&IDataset::Name, dataset.Get())));
  char code[16];
  std::snprintf(code, sizeof code, "<%08X>", unsigned(hr));
  names.push_back(hr == S_FALSE ? "<S_FALSE>" : code);
  return names;
}

std::string Row(const char* name, LONG id, const char* category) {
  return std::string(name) + "|" + std::to_string(id) + "|" + category;
}

TEST_F(TopologyNamesTest, ProviderListsTheTopologiesOfTheDatasetEachNamePartSelects) {
  const LONG plain = CreateFeatureDataset(u"Land");
  const LONG d1 = AddDatasetRow(u"D1", u"O1", u"Land"), d2 = AddDatasetRow(u"D2", u"O1", u"Land"),
             o2 = AddDatasetRow(nullptr, u"O2", u"Land"), quoted = AddDatasetRow(nullptr, u"Ow'n", u"Land's");
  IWorkspace* workspace = workspace_.Get();
  const LONG a = AddTopologyRow(workspace, u"A_Topo", plain), b = AddTopologyRow(workspace, u"B_Topo", d1),
             c = AddTopologyRow(workspace, u"C_Topo", d2), d = AddTopologyRow(workspace, u"D_Topo", o2),
             q = AddTopologyRow(workspace, u"Q_Topo", quoted);
  AddTopologyRow(workspace, u"Loose_Topo", -1);
  const std::string A = Row("A_Topo", a, "Topology"), B = Row("B_Topo", b, "Topology"),
                    C = Row("C_Topo", c, "Topology"), D = Row("D_Topo", d, "Topology"),
                    Q = Row("Q_Topo", q, "Topology");

  const struct {
    const char16_t* datasetName;
    std::vector<std::string> listed;
  } cases[] = {
      {u"Land", {A, B, C, D}},           // the name alone
      {u"O1.Land", {B, C}},              // owner and name
      {u"D1.O1.Land", {B}},              // all three parts
      {u"D2.O1.Land", {C}},
      {u"D9.O1.Land", {}},
      {u"O2.Land", {D}},
      {u"D1..Land", {A, B, C, D}},       // a database part without an owner part is not compared
      {u"land", {}},                     // the parts are compared exactly
      {u"Land's", {Q}},                  // quotes in the parts are text, not SQL
      {u"Ow'n.Land's", {Q}},
      {u"x'.Ow'n.Land's", {}},
      {u"Land' OR '1'='1", {}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(Utf16ToUtf8(each.datasetName));
    auto datasetName = DatasetNameInFile(each.datasetName);
    InterfacePtr<IDatasetMonikerEnumerator> names;
    ASSERT_EQ(As<IFeatureDatasetNameContentsEx>(datasetName)->TopologyNames(names.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_TRUE(names);
    EXPECT_EQ(Listed(names.Get(), datasetName.Get()), each.listed);
    // The dataset's member names hold them too (it has no other members).
    ASSERT_EQ(datasetName->MemberNames(names.Reset()), S_OK);
    EXPECT_EQ(Listed(names.Get(), datasetName.Get()), each.listed);
  }
  EXPECT_FALSE(InterfacePtr<IWorkspaceNameServices>::ConstructQuery(workspace_));
}

TEST_F(TopologyNamesTest, NamesAndDatasetsKeepOnePositionAndUnopenableTopologiesArePassedOver) {
  const LONG parcels = CreateFeatureDataset(u"Parcels");
  const LONG roads = AddTopologyRow(workspace_.Get(), u"Roads", parcels),
             broken = AddTopologyRow(workspace_.Get(), u"Broken", parcels),
             rails = AddTopologyRow(workspace_.Get(), u"Rails", parcels);
  const TopologyDoubles doubles(CLSID_Topology);  // one topology refuses its initialisation
  TopologyDouble::onInit = [] { TopologyDouble::initResult = TopologyDouble::last->name == u"Broken" ? E_FAIL : S_OK; };
  auto datasetName = DatasetNameInFile(u"Parcels");

  InterfacePtr<IDatasetMonikerEnumerator> names;
  ASSERT_EQ(TopologyEnumerator::CreateNames(datasetName.Get(), String(u"Kind"), names.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_FALSE(InterfacePtr<IEnumDataset>::ConstructQuery(names));
  const std::vector<std::string> all = {Row("Broken", broken, "Kind"), Row("Rails", rails, "Kind"),
                                        Row("Roads", roads, "Kind")};
  EXPECT_EQ(Listed(names.Get(), datasetName.Get()), all);
  InterfacePtr<IDatasetMoniker> name;
  EXPECT_EQ(names->Next(name.Reset()), S_FALSE);  // again at the end
  EXPECT_EQ(names->Next(nullptr), E_POINTER);
  ASSERT_EQ(names->Reset(), S_OK);
  EXPECT_EQ(Listed(names.Get(), datasetName.Get()), all);

  InterfacePtr<IEnumDataset> datasets;
  ASSERT_EQ(TopologyEnumerator::CreateDatasets(datasetName.Get(), String(), datasets.Reset()), S_OK);
  EXPECT_FALSE(InterfacePtr<IDatasetMonikerEnumerator>::ConstructQuery(datasets));
  std::vector<std::string> opened = DatasetsOf(datasets.Get());
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened.back(), "<S_FALSE>");
  std::sort(opened.begin(), opened.end() - 1);
  EXPECT_EQ(opened, (std::vector<std::string>{"Rails", "Roads", "<S_FALSE>"}));
  EXPECT_EQ(DatasetsOf(datasets.Get()), std::vector<std::string>{"<S_FALSE>"});
  ASSERT_EQ(datasets->Reset(), S_OK);
  EXPECT_EQ(DatasetsOf(datasets.Get()).size(), 3u);
  EXPECT_EQ(datasets->Next(nullptr), E_POINTER);
}

TEST_F(TopologyNamesTest, EntriesWhoseNameCannotBeBuiltAreUsedUpSoTheWalkEnds) {
  const LONG parcels = CreateFeatureDataset(u"Parcels");
  AddTopologyRow(workspace_.Get(), u"Roads", parcels);
  AddTopologyRow(workspace_.Get(), u"Rails", parcels);
  dictionary_test::ClassDoubleRegistration<BareTopologyName> bareNames(CLSID_TopologyName);
  auto datasetName = DatasetNameInFile(u"Parcels");

  InterfacePtr<IDatasetMonikerEnumerator> names;
  ASSERT_EQ(TopologyEnumerator::CreateNames(datasetName.Get(), String(), names.Reset()), S_OK);
  InterfacePtr<IEnumDataset> datasets;
  ASSERT_EQ(TopologyEnumerator::CreateDatasets(datasetName.Get(), String(), datasets.Reset()), S_OK);
  for (int pass = 0; pass < 2; ++pass) {
    InterfacePtr<IDatasetMoniker> name;
    const HRESULT expected[] = {E_FAIL, E_FAIL, S_FALSE, S_FALSE};
    for (HRESULT each : expected) {
      EXPECT_EQ(names->Next(name.Reset()), each) << pass;
      EXPECT_FALSE(name);
    }
    InterfacePtr<IDataset> dataset;
    for (HRESULT each : expected) {
      EXPECT_EQ(datasets->Next(dataset.Reset()), each) << pass;
      EXPECT_FALSE(dataset);
    }
    ASSERT_EQ(names->Reset(), S_OK);
    ASSERT_EQ(datasets->Reset(), S_OK);
  }
}

TEST_F(TopologyNamesTest, WorkspacesOfTypeZeroListNothingAndUnusableWorkspacesFail) {
  const LONG parcels = CreateFeatureDataset(u"Parcels");
  AddTopologyRow(workspace_.Get(), u"Roads", parcels);
  auto factoryless = Create<IWorkspaceName>(CLSID_WorkspaceName);  // cannot tell its type
  ASSERT_EQ(factoryless->SetPathName(BString(path_.c_str())), S_OK);

  const struct {
    const char* what;
    LONG type;
    HRESULT open;
    bool factoryless;
    HRESULT made;
    int opens;
  } cases[] = {
      {"type 0", 0, S_OK, false, S_OK, 0},
      {"no type", 1, S_OK, true, S_OK, 0},
      {"open fails", 1, E_ACCESSDENIED, false, E_FAIL, 1},
      {"no table access", 1, S_OK, false, E_FAIL, 1},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    InterfacePtr<SteeredWorkspaceName> steered;
    steered.Attach(new SteeredWorkspaceName);
    steered->type = each.type;
    steered->openResult = each.open;
    auto datasetName =
        DatasetNameIn(u"Parcels", each.factoryless ? factoryless.Get() : static_cast<IWorkspaceName*>(steered.Get()));
    IDatasetMonikerEnumerator* names = reinterpret_cast<IDatasetMonikerEnumerator*>(8);
    EXPECT_EQ(TopologyEnumerator::CreateNames(datasetName.Get(), String(), &names), each.made);
    EXPECT_EQ(steered->opens, each.opens);
    ASSERT_EQ(names != nullptr, each.made == S_OK);
    if (!names) continue;
    InterfacePtr<IDatasetMoniker> name;
    EXPECT_EQ(names->Next(name.Reset()), S_FALSE);
    names->Release();
  }

  IDatasetMonikerEnumerator* names = reinterpret_cast<IDatasetMonikerEnumerator*>(8);
  EXPECT_EQ(TopologyEnumerator::CreateNames(nullptr, String(), &names), E_POINTER);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(TopologyEnumerator::CreateNames(DatasetNameInFile(u"Parcels").Get(), String(), nullptr), E_POINTER);
  // A feature-dataset name without a workspace name.
  EXPECT_EQ(TopologyEnumerator::CreateNames(Create<IDatasetMoniker>(CLSID_FeatureDatasetName).Get(), String(), &names),
            E_FAIL);
  EXPECT_EQ(names, nullptr);
}

}  // namespace
}  // namespace sqlite_test
