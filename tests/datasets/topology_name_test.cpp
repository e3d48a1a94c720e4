// TopologyName: its stream byte for byte (the feature-dataset name of a real file inside), refused
// versions, classes and truncations, the ID left out of the stream, the one text of Name and
// MonikerText, the feature-dataset name carrying the workspace name, the topology opened through the
// feature dataset, the topology's own tables named as feature-class names (and opened through one),
// and the workspace-delegated interfaces (no name services; the name query keeps the workspace's
// Open failure).
#include "datasets/topology_name.h"

#include <gtest/gtest.h>

#include <cstring>

#include "interfaces/datasets.h"
#include "interfaces/topology.h"
#include "name_streams.h"
#include "topology_name_fixture.h"

namespace sqlite_test {
namespace {

using datasets_test::TopologyDouble;
using names_test::Bytes;
using names_test::Layout;

class TopologyNameTest : public TopologyNamesTest {
 protected:
  // A TopologyName `name` of ID `id` in the feature dataset named `datasetName`.
  static InterfacePtr<IDatasetMoniker> TopologyNameIn(const char16_t* name, IDatasetMoniker* datasetName,
                                                      LONG id = -1) {
    auto topology = Create<IDatasetMoniker>(CLSID_TopologyName);
    EXPECT_EQ(topology->SetName(BString(name)), S_OK);
    EXPECT_EQ(As<ITopologyMoniker>(topology)->SetFeatureDatasetName(datasetName), S_OK);
    EXPECT_EQ(As<ITopologyIDHolder>(topology)->SetTopologyID(id), S_OK);
    return topology;
  }

  static InterfacePtr<IWorkspaceName> WorkspaceNameOf(IDatasetMoniker* name) {
    InterfacePtr<IWorkspaceName> workspaceName;
    EXPECT_EQ(name->WorkspaceName(workspaceName.Reset()), S_OK);
    return workspaceName;
  }

  static InterfacePtr<IDatasetMoniker> DatasetNameOf(IUnknown* name) {
    InterfacePtr<IDatasetMoniker> dataset;
    EXPECT_EQ(As<ITopologyMoniker>(InterfacePtr<IUnknown>(name))->FeatureDatasetName(dataset.Reset()), S_OK);
    return dataset;
  }

  static LONG IdOf(IUnknown* name) {
    LONG id = 12345;
    EXPECT_EQ(As<ITopologyIDHolder>(InterfacePtr<IUnknown>(name))->TopologyID(&id), S_OK);
    return id;
  }
};

TEST_F(TopologyNameTest, SavesNameCategoryAndDatasetNameByteForByteButNotTheID) {
  auto dataset = DatasetNameInFile(u"Town");
  auto name = TopologyNameIn(u"Roads_Topology", dataset.Get(), 7);
  ASSERT_EQ(name->SetCategory(BString(u"Topology")), S_OK);
  const Bytes expected =
      Layout().Value(int16_t(1)).Text(u"Roads_Topology").Text(u"Topology").Object(dataset).bytes();
  EXPECT_EQ(names_test::SavedBytes(name), expected);

  // GetSizeMax: what SaveObject writes for the name (class ID, mark, the bytes above), whatever the
  // caller's variable held.
  ULARGE_INTEGER size;
  size.QuadPart = ~0ull;
  EXPECT_EQ(As<IPersistStream>(name)->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 16u + 4u + expected.size());
  EXPECT_EQ(As<IPersistStream>(name)->GetSizeMax(nullptr), E_POINTER);

  auto loaded = Create<IDatasetMoniker>(CLSID_TopologyName);
  ASSERT_EQ(names_test::LoadBytes(loaded, expected), S_OK);
  EXPECT_EQ(names_test::SavedBytes(loaded), expected);
  EXPECT_EQ(IdOf(loaded.Get()), -1);  // the ID is not persisted
  EXPECT_EQ(TextFrom(&IDatasetMoniker::Category, loaded.Get()), u"Topology");
  EXPECT_EQ(TextFrom(&INameMoniker::MonikerText, As<INameMoniker>(loaded).Get()), u"Roads_Topology");
  // The workspace name is the loaded dataset name's.
  auto loadedDataset = DatasetNameOf(loaded.Get());
  ASSERT_TRUE(loadedDataset);
  EXPECT_TRUE(WorkspaceNameOf(loaded.Get()).EqualIdentity(WorkspaceNameOf(loadedDataset.Get())));
  EXPECT_TRUE(WorkspaceNameOf(loaded.Get()));
  LONG type = 0;
  EXPECT_EQ(loaded->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeTopology);
  CLSID classId{};
  EXPECT_EQ(As<IPersistStream>(loaded)->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_TopologyName);
  EXPECT_EQ(As<IPersist>(loaded).Get(), static_cast<IPersist*>(As<IPersistStream>(loaded).Get()));

  // A new name: version, two empty texts and the null dataset name.
  auto empty = Create<IDatasetMoniker>(CLSID_TopologyName);
  EXPECT_EQ(names_test::SavedBytes(empty), Layout().Value(int16_t(1)).Text(u"").Text(u"").NullObject().bytes());
  EXPECT_EQ(IdOf(empty.Get()), -1);
}

TEST_F(TopologyNameTest, LoadRefusesHigherVersionsForeignClassesAndShortStreams) {
  auto dataset = DatasetNameInFile(u"Town");
  const Bytes saved = names_test::SavedBytes(TopologyNameIn(u"Roads_Topology", dataset.Get()));
  const struct {
    int16_t version;
    HRESULT load;
  } versions[] = {{2, E_FAIL}, {1, S_OK}, {0, S_OK}, {-5, S_OK}};
  for (const auto& each : versions) {
    Bytes bytes = saved;
    std::memcpy(bytes.data(), &each.version, 2);
    auto name = Create<IDatasetMoniker>(CLSID_TopologyName);
    ASSERT_EQ(name->SetName(BString(u"kept")), S_OK);
    EXPECT_EQ(names_test::LoadBytes(name, bytes), each.load) << each.version;
    EXPECT_EQ(TextFrom(&IDatasetMoniker::Name, name.Get()), each.load == S_OK ? u"Roads_Topology" : u"kept");
    EXPECT_EQ(bool(DatasetNameOf(name.Get())), each.load == S_OK) << each.version;
  }

  // The dataset-name slot takes FeatureDatasetName only, else E_FAIL; a null one (what a name
  // without a dataset name saves) loads as no dataset name. Either way the name holds neither a
  // dataset name nor a workspace name afterwards.
  const Layout head = Layout().Value(int16_t(1)).Text(u"x").Text(u"");
  const struct {
    Bytes bytes;
    HRESULT load;
  } slots[] = {
      {Layout(head).Object(names_test::NewObject(CLSID_WorkspaceName)).bytes(), E_FAIL},
      {Layout(head).Object(names_test::NewObject(CLSID_TopologyName)).bytes(), E_FAIL},
      {Layout(head).NullObject().bytes(), S_OK},
  };
  for (const auto& slot : slots) {
    auto name = TopologyNameIn(u"before", dataset.Get());
    EXPECT_EQ(names_test::LoadBytes(name, slot.bytes), slot.load);
    EXPECT_FALSE(DatasetNameOf(name.Get()));
    EXPECT_FALSE(WorkspaceNameOf(name.Get()));
  }

  // Streams ending early, anywhere: E_FAIL, not the stream's code.
  for (size_t length : {size_t(0), size_t(1), size_t(5), head.bytes().size() - 1, head.bytes().size() + 3,
                        saved.size() - 1}) {
    auto name = Create<IDatasetMoniker>(CLSID_TopologyName);
    EXPECT_EQ(names_test::LoadBytes(name, Bytes(saved.begin(), saved.begin() + long(length))), E_FAIL) << length;
  }
}

TEST_F(TopologyNameTest, ANameWithoutADatasetNameLoadsBackWhatItSaved) {
  auto saved = Create<IDatasetMoniker>(CLSID_TopologyName);
  ASSERT_EQ(saved->SetName(BString(u"Roads_Topology")), S_OK);
  ASSERT_EQ(saved->SetCategory(BString(u"Topology")), S_OK);
  const Bytes bytes = names_test::SavedBytes(saved);
  auto loaded = TopologyNameIn(u"before", DatasetNameInFile(u"Town").Get());
  ASSERT_EQ(names_test::LoadBytes(loaded, bytes), S_OK);
  EXPECT_EQ(TextFrom(&IDatasetMoniker::Name, loaded.Get()), u"Roads_Topology");
  EXPECT_EQ(TextFrom(&IDatasetMoniker::Category, loaded.Get()), u"Topology");
  EXPECT_FALSE(DatasetNameOf(loaded.Get()));
  EXPECT_FALSE(WorkspaceNameOf(loaded.Get()));
  EXPECT_EQ(names_test::SavedBytes(loaded), bytes);
}

TEST_F(TopologyNameTest, NameIsMonikerTextAndTheDatasetNameCarriesTheWorkspaceName) {
  auto name = Create<IDatasetMoniker>(CLSID_TopologyName);
  auto moniker = As<INameMoniker>(name);
  ASSERT_EQ(name->SetName(BString(u"Roads_Topology")), S_OK);
  EXPECT_EQ(TextFrom(&INameMoniker::MonikerText, moniker.Get()), u"Roads_Topology");
  ASSERT_EQ(moniker->PutMonikerText(BString(u"Rails_Topology")), S_OK);
  EXPECT_EQ(TextFrom(&IDatasetMoniker::Name, name.Get()), u"Rails_Topology");
  EXPECT_EQ(moniker->PutMonikerText(nullptr), S_OK);  // no null test: the text becomes empty
  EXPECT_EQ(TextFrom(&IDatasetMoniker::Name, name.Get()), u"");
  EXPECT_EQ(moniker->MonikerText(nullptr), E_POINTER);
  EXPECT_EQ(As<ITopologyIDHolder>(name)->TopologyID(nullptr), E_POINTER);
  EXPECT_EQ(As<ITopologyMoniker>(name)->FeatureDatasetName(nullptr), E_POINTER);
  InterfacePtr<IDatasetMonikerEnumerator> members;
  EXPECT_EQ(name->MemberNames(members.Reset()), S_OK);
  EXPECT_FALSE(members);

  // The dataset name brings its workspace name; another workspace name keeps the dataset name;
  // null clears both.
  auto dataset = DatasetNameInFile(u"Town");
  auto topology = As<ITopologyMoniker>(name);
  ASSERT_EQ(topology->SetFeatureDatasetName(dataset.Get()), S_OK);
  EXPECT_EQ(DatasetNameOf(name.Get()).Get(), dataset.Get());
  EXPECT_EQ(WorkspaceNameOf(name.Get()).Get(), WorkspaceNameOf(dataset.Get()).Get());
  auto steered = InterfacePtr<SteeredWorkspaceName>();
  steered.Attach(new SteeredWorkspaceName);
  ASSERT_EQ(name->SetWorkspaceName(steered.Get()), S_OK);
  EXPECT_EQ(DatasetNameOf(name.Get()).Get(), dataset.Get());
  EXPECT_EQ(WorkspaceNameOf(name.Get()).Get(), static_cast<IWorkspaceName*>(steered.Get()));
  ASSERT_EQ(topology->SetFeatureDatasetName(nullptr), S_OK);
  EXPECT_FALSE(DatasetNameOf(name.Get()));
  EXPECT_FALSE(WorkspaceNameOf(name.Get()));
}

TEST_F(TopologyNameTest, OpensTheTopologyThroughItsFeatureDataset) {
  const LONG parcels = CreateFeatureDataset(u"Parcels");
  const LONG roads = datasets_test::AddTopologyRow(workspace_.Get(), u"Roads_Topology", parcels);
  CreateFeatureDataset(u"Other");
  auto parcelsName = DatasetNameInFile(u"Parcels");
  auto saved = names_test::SavedBytes(TopologyNameIn(u"roads_topology", parcelsName.Get()));

  // From a saved name, with another workspace name put afterwards: still through the dataset.
  auto name = Create<IDatasetMoniker>(CLSID_TopologyName);
  ASSERT_EQ(names_test::LoadBytes(name, saved), S_OK);
  auto steered = InterfacePtr<SteeredWorkspaceName>();
  steered.Attach(new SteeredWorkspaceName);
  steered->openResult = E_ACCESSDENIED;
  ASSERT_EQ(name->SetWorkspaceName(steered.Get()), S_OK);
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(As<INameMoniker>(name)->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  LONG id = 0;
  EXPECT_EQ(As<ITopologyDataset>(opened)->TopologyID(&id), S_OK);
  EXPECT_EQ(id, roads);
  EXPECT_EQ(TextFrom(&IDataset::Name, As<IDataset>(opened).Get()), u"Roads_Topology");
  EXPECT_EQ(steered->opens, 0);
  opened = nullptr;

  const struct {
    const char* what;
    InterfacePtr<IDatasetMoniker> name;
    HRESULT open;
  } cases[] = {
      {"not in that dataset", TopologyNameIn(u"Roads_Topology", DatasetNameInFile(u"Other").Get()), kTopologyNotFound},
      {"no such dataset", TopologyNameIn(u"Roads_Topology", DatasetNameInFile(u"Nowhere").Get()),
       E_FAIL},
      {"no dataset name", Create<IDatasetMoniker>(CLSID_TopologyName), E_FAIL},
  };
  for (const auto& each : cases) {
    SetErrorInfo(0, nullptr);
    IUnknown* out = reinterpret_cast<IUnknown*>(8);
    EXPECT_EQ(As<INameMoniker>(each.name)->Open(&out), each.open) << each.what;
    EXPECT_EQ(out, nullptr) << each.what;
  }
  EXPECT_EQ(As<INameMoniker>(name)->Open(nullptr), E_POINTER);
  SetErrorInfo(0, nullptr);
}

TEST_F(TopologyNameTest, NamesItsOwnTablesAsFeatureClassNamesOfItsDatasetsWorkspace) {
  auto dataset = DatasetNameInFile(u"Town");
  auto name = TopologyNameIn(u"Roads_Topology", dataset.Get(), 7);
  // Another workspace name put on the topology name: the table names take the dataset name's.
  auto steered = InterfacePtr<SteeredWorkspaceName>();
  steered.Attach(new SteeredWorkspaceName);
  ASSERT_EQ(name->SetWorkspaceName(steered.Get()), S_OK);
  auto topology = As<ITopologyMoniker>(name);
  constexpr LONG kDirtyAreas = -100;  // DirtyAreaClassName rather than an error kind
  const struct {
    LONG kind;
    HRESULT answer;
    const char16_t* table;
  } cases[] = {{kDirtyAreas, S_OK, u"T_7_DirtyAreas"}, {1, S_OK, u"T_7_PointErrors"},
               {3, S_OK, u"T_7_LineErrors"},           {4, S_OK, u"T_7_PolyErrors"},
               {2, E_INVALIDARG, nullptr},             {0, E_INVALIDARG, nullptr},
               {5, E_INVALIDARG, nullptr}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.kind);
    INameMoniker* made = reinterpret_cast<INameMoniker*>(8);
    const HRESULT hr =
        each.kind == kDirtyAreas ? topology->DirtyAreaClassName(&made) : topology->ErrorClassName(each.kind, &made);
    EXPECT_EQ(hr, each.answer);
    if (hr != S_OK) {
      EXPECT_EQ(made, nullptr);
      continue;
    }
    InterfacePtr<INameMoniker> table;
    table.Attach(made);
    CLSID classId{};
    EXPECT_EQ(As<IPersist>(table)->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, CLSID_FeatureClassName);
    auto tableName = As<IDatasetMoniker>(table);
    EXPECT_EQ(TextFrom(&IDatasetMoniker::Name, tableName.Get()), each.table);
    EXPECT_EQ(TextFrom(&IDatasetMoniker::Category, tableName.Get()), u"");
    EXPECT_TRUE(WorkspaceNameOf(tableName.Get()).EqualIdentity(WorkspaceNameOf(dataset.Get())));
    auto featureClass = As<IFeatureClassMoniker>(table);
    InterfacePtr<IDatasetMoniker> heldDataset;
    EXPECT_EQ(featureClass->FeatureDatasetName(heldDataset.Reset()), S_OK);
    EXPECT_FALSE(heldDataset);
    LONG geometryType = -1, featureType = -1;
    EXPECT_EQ(featureClass->GeometryType(&geometryType), S_OK);
    EXPECT_EQ(featureClass->FeatureType(&featureType), S_OK);
    EXPECT_EQ(geometryType, 0);
    EXPECT_EQ(featureType, 1);
  }
  // Made anew on each request; an ID never set gives -1 in the table name.
  InterfacePtr<INameMoniker> first, second;
  ASSERT_EQ(topology->DirtyAreaClassName(first.Reset()), S_OK);
  ASSERT_EQ(topology->DirtyAreaClassName(second.Reset()), S_OK);
  EXPECT_NE(first.Get(), second.Get());
  auto unset = TopologyNameIn(u"Roads_Topology", dataset.Get());
  ASSERT_EQ(As<ITopologyMoniker>(unset)->DirtyAreaClassName(first.Reset()), S_OK);
  EXPECT_EQ(TextFrom(&IDatasetMoniker::Name, As<IDatasetMoniker>(first).Get()), u"T_-1_DirtyAreas");

  // Without a feature-dataset name: E_UNEXPECTED, before the kind is looked at.
  auto lone = Create<ITopologyMoniker>(CLSID_TopologyName);
  INameMoniker* made = reinterpret_cast<INameMoniker*>(8);
  EXPECT_EQ(lone->DirtyAreaClassName(&made), E_UNEXPECTED);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(lone->ErrorClassName(2, &made), E_UNEXPECTED);
  EXPECT_EQ(lone->DirtyAreaClassName(nullptr), E_POINTER);
  EXPECT_EQ(lone->ErrorClassName(4, nullptr), E_POINTER);
}

TEST_F(TopologyNameTest, ATableNameOpensTheTopologysTableWithoutTheTopology) {
  const TopologyDoubles doubles(CLSID_Topology);  // counts the topologies made
  CreateFeatureDataset(u"Town");
  CreateTable(u"T_7_PolyErrors",
              MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry, 0, true, nullptr, 4}}));
  auto name = TopologyNameIn(u"Roads_Topology", DatasetNameInFile(u"Town").Get(), 7);
  InterfacePtr<INameMoniker> table;
  ASSERT_EQ(As<ITopologyMoniker>(name)->ErrorClassName(4, table.Reset()), S_OK);
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(table->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(TextFrom(&IDataset::Name, As<IDataset>(opened).Get()), u"T_7_PolyErrors");
  EXPECT_EQ(TopologyDouble::made, 0);
}

TEST_F(TopologyNameTest, AnswersNoNameServicesAndKeepsTheWorkspaceOpenFailureOfTheNameQuery) {
  auto steered = InterfacePtr<SteeredWorkspaceName>();
  steered.Attach(new SteeredWorkspaceName);
  auto dataset = DatasetNameIn(u"Town", steered.Get());
  auto name = TopologyNameIn(u"Roads_Topology", dataset.Get());
  // The workspace offers the services and a feature-dataset name takes them; a topology name never.
  EXPECT_TRUE(InterfacePtr<IDatasetNameServices>::ConstructQuery(dataset));
  EXPECT_FALSE(InterfacePtr<IDatasetNameServices>::ConstructQuery(name));

  const struct {
    HRESULT open;
    HRESULT topologyAnswer;
    HRESULT datasetAnswer;
  } cases[] = {{E_ACCESSDENIED, E_ACCESSDENIED, E_FAIL}, {S_OK, S_OK, S_OK}};
  for (const auto& each : cases) {
    steered->openResult = each.open;
    IUnknown* out = reinterpret_cast<IUnknown*>(8);
    EXPECT_EQ(As<IDatasetNameQuery>(name)->DatasetNameObject(&out), each.topologyAnswer);
    EXPECT_EQ(out, nullptr);  // the steered workspace answers no IWorkspaceDatasetQuery
    EXPECT_EQ(As<IDatasetNameQuery>(dataset)->DatasetNameObject(&out), each.datasetAnswer);
  }
  auto lone = Create<IDatasetNameQuery>(CLSID_TopologyName);
  IUnknown* out = nullptr;
  EXPECT_EQ(lone->DatasetNameObject(&out), E_FAIL);
  EXPECT_EQ(lone->DatasetNameObject(nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
