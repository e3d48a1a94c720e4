// GeometricNetworkEnumerator: the where clause composed for dataset names with and without owner
// and database parts (the parts as SQL text literals, a quote included), the networks listed from
// a real file for each kind of name (through the workspace's member list, IFeatureDatasetNameContents
// NetworkNames), no query for a workspace of type 0, its two faces, and the dataset face opening
// the networks (a network double stands for the network subsystem) and passing over one that
// cannot be opened.
#include "datasets/geometric_network_enumerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../dictionary/workspace_stand_in.h"
#include "interfaces/datasets.h"
#include "interfaces/network.h"
#include "interfaces/provider.h"
#include "name_doubles.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using names_test::RecordedQuery;
using names_test::WorkspaceNameOver;

// The texts of a SQL statement's value: `text` as a literal.
std::u16string Literal(const char16_t* text) { return std::u16string(SqlTextLiteral(text).View()); }

class GeometricNetworkEnumeratorTest : public SqliteTest {
 protected:
  // A FeatureDatasetName `name` held by `workspaceName`.
  static InterfacePtr<IDatasetMoniker> DatasetName(const char16_t* name, IWorkspaceName* workspaceName) {
    auto made = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
    EXPECT_EQ(made->SetName(BString(name)), S_OK);
    EXPECT_EQ(made->SetWorkspaceName(workspaceName), S_OK);
    return made;
  }

  // The name of the test's workspace.
  InterfacePtr<IWorkspaceName> FileName() {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(workspace_)->FullName(name.Reset()), S_OK);
    return As<IWorkspaceName>(name);
  }

  // A GDB_FeatureDataset row written directly, with its name parts (null: NULL).
  void RecordDataset(LONG id, const char16_t* database, const char16_t* owner, const char16_t* name) {
    Run(u"INSERT INTO GDB_FeatureDataset (ID, DatabaseName, Owner, Name) VALUES (" + Wide(std::to_string(id)) + u", " +
        Value(database) + u", " + Value(owner) + u", " + Literal(name) + u")");
  }
  void RecordNetwork(LONG id, const char16_t* name, LONG datasetId, const char16_t* owner = nullptr) {
    Run(u"INSERT INTO GDB_GeomNetworks (ID, Owner, Name, NetworkType, DatasetID) VALUES (" + Wide(std::to_string(id)) +
        u", " + Value(owner) + u", " + Literal(name) + u", 1, " + Wide(std::to_string(datasetId)) + u")");
  }

  // The Names `names` hands out, sorted (the join's order is SQLite's).
  static std::vector<std::u16string> SortedNames(IDatasetMonikerEnumerator* names) {
    std::vector<std::u16string> texts;
    InterfacePtr<IDatasetMoniker> name;
    HRESULT hr;
    while ((hr = names->Next(name.Reset())) == S_OK) {
      BSTR text = nullptr;
      EXPECT_EQ(name->Name(&text), S_OK);
      texts.push_back(Take(text));
    }
    EXPECT_EQ(hr, S_FALSE);
    std::sort(texts.begin(), texts.end());
    return texts;
  }

 private:
  static std::u16string Value(const char16_t* text) { return text ? Literal(text) : u"NULL"; }
  void Run(const std::u16string& sql) { ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError()); }
};

TEST_F(GeometricNetworkEnumeratorTest, TheWhereClauseComparesEachPartOfTheDatasetName) {
  const std::u16string join = u"GDB_FeatureDataset.ID = GDB_GeomNetworks.DatasetID AND ";
  const struct {
    const char16_t* name;
    std::u16string where;
  } cases[] = {
      {u"Town", join + u"GDB_FeatureDataset.Name = 'Town'"},
      {u"gis.Town", join + u"UPPER(GDB_FeatureDataset.Owner) = 'GIS' AND GDB_FeatureDataset.Name = 'Town'"},
      {u"db.gis.Town", join + u"GDB_FeatureDataset.DatabaseName = 'db' AND UPPER(GDB_FeatureDataset.Owner) = 'GIS' "
                              u"AND GDB_FeatureDataset.Name = 'Town'"},
      // A database part without an owner part is not compared.
      {u"db..Town", join + u"GDB_FeatureDataset.Name = 'Town'"},
      {u"O'Brien", join + u"GDB_FeatureDataset.Name = 'O''Brien'"},
      {u"d'b.o'wn.T'; DROP TABLE GDB_GeomNetworks; --",
       join + u"GDB_FeatureDataset.DatabaseName = 'd''b' AND UPPER(GDB_FeatureDataset.Owner) = 'O''WN' AND "
              u"GDB_FeatureDataset.Name = 'T''; DROP TABLE GDB_GeomNetworks; --'"},
  };
  for (const auto& each : cases) {
    dictionary_test::WorkspaceStandIn standIn(workspace_.Get(), 1);
    std::vector<RecordedQuery> queries;
    standIn.MakeQueriesThrough(names_test::RecordingQueries(queries));
    InterfacePtr<IWorkspaceName> workspaceName;
    workspaceName.Attach(new WorkspaceNameOver(static_cast<IWorkspace*>(&standIn), 1));
    InterfacePtr<IDatasetMonikerEnumerator> names;
    ASSERT_EQ(GeometricNetworkEnumerator::CreateNames(DatasetName(each.name, workspaceName.Get()).Get(), String(),
                                                      names.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].tables, u"GDB_FeatureDataset, GDB_GeomNetworks");
    EXPECT_EQ(queries[0].subFields, u"GDB_GeomNetworks.DatabaseName, GDB_GeomNetworks.Owner, GDB_GeomNetworks.Name");
    EXPECT_EQ(queries[0].where, each.where) << Utf16ToUtf8(each.name);
    EXPECT_EQ(SortedNames(names.Get()), std::vector<std::u16string>{});
  }
  // The literal stayed a value: the table is still there.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM GDB_GeomNetworks"), std::vector<std::string>{"0"});
}

// Through the SQLite workspace's member list: the owner part compared in upper case, the database and
// table parts exactly, a quote in the name a plain character.
TEST_F(GeometricNetworkEnumeratorTest, ListsTheNetworksOfTheNamedDatasetFromTheFile) {
  const LONG town = CreateFeatureDataset(u"Town");
  const LONG quoted = CreateFeatureDataset(u"O'Brien");
  RecordDataset(50, u"db", u"gis", u"Town");
  RecordNetwork(7, u"Lines", town);
  RecordNetwork(8, u"Mains", 50, u"gis");  // the SQLite names drop the owner part
  RecordNetwork(9, u"Pipes", quoted);
  RecordNetwork(10, u"Stray", 99);
  const struct {
    const char16_t* dataset;
    std::vector<std::u16string> networks;
  } cases[] = {
      {u"Town", {u"Lines", u"Mains"}},    // both rows named Town
      {u"GIS.Town", {u"Mains"}},          // the owner ignoring case
      {u"db.gis.Town", {u"Mains"}},       //
      {u"DB.gis.Town", {}},               // the database part exactly
      {u"town", {}},                      // the table part exactly
      {u"O'Brien", {u"Pipes"}},           //
      {u"Nowhere", {}},
  };
  const auto fileName = FileName();
  for (const auto& each : cases) {
    auto datasetName = DatasetName(each.dataset, fileName.Get());
    InterfacePtr<IDatasetMonikerEnumerator> names;
    ASSERT_EQ(As<IFeatureDatasetNameContents>(datasetName)->NetworkNames(names.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(SortedNames(names.Get()), each.networks) << Utf16ToUtf8(each.dataset);
  }

  // Each name: the empty category, the dataset's name object itself and its workspace name.
  auto datasetName = DatasetName(u"O'Brien", fileName.Get());
  InterfacePtr<IDatasetMonikerEnumerator> names;
  ASSERT_EQ(As<IFeatureDatasetNameContents>(datasetName)->NetworkNames(names.Reset()), S_OK);
  InterfacePtr<IDatasetMoniker> name;
  ASSERT_EQ(names->Next(name.Reset()), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(name->Category(&text), S_OK);
  EXPECT_EQ(Take(text), u"");
  LONG type = 0;
  EXPECT_EQ(name->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeGeometricNetwork);
  InterfacePtr<IDatasetMoniker> container;
  EXPECT_EQ(As<IGeometricNetworkMoniker>(name)->FeatureDatasetName(container.Reset()), S_OK);
  EXPECT_EQ(container.Get(), datasetName.Get());
  InterfacePtr<IWorkspaceName> workspaceName;
  EXPECT_EQ(name->WorkspaceName(workspaceName.Reset()), S_OK);
  EXPECT_EQ(workspaceName.Get(), fileName.Get());
  EXPECT_EQ(names->Next(name.Reset()), S_FALSE);
  EXPECT_EQ(names->Next(name.Reset()), S_FALSE);
  EXPECT_EQ(names->Reset(), S_OK);
  EXPECT_EQ(names->Next(name.Reset()), S_OK);
  EXPECT_EQ(names->Next(nullptr), E_POINTER);
}

TEST_F(GeometricNetworkEnumeratorTest, AWorkspaceOfTypeZeroOrOfNoTypeIsNotQueried) {
  dictionary_test::WorkspaceStandIn standIn(workspace_.Get(), 0);
  std::vector<RecordedQuery> queries;
  standIn.MakeQueriesThrough(names_test::RecordingQueries(queries));
  const struct {
    LONG type;
    HRESULT answer;
  } cases[] = {{0, S_OK}, {1, E_NOTIMPL}};
  for (const auto& each : cases) {
    InterfacePtr<IWorkspaceName> workspaceName;
    workspaceName.Attach(new WorkspaceNameOver(static_cast<IWorkspace*>(&standIn), each.type, each.answer));
    InterfacePtr<IDatasetMonikerEnumerator> names;
    ASSERT_EQ(GeometricNetworkEnumerator::CreateNames(DatasetName(u"Town", workspaceName.Get()).Get(), String(),
                                                      names.Reset()),
              S_OK);
    InterfacePtr<IDatasetMoniker> name;
    EXPECT_EQ(names->Next(name.Reset()), S_FALSE);
  }
  EXPECT_EQ(standIn.QueryDefinitionsMade(), 0);
  EXPECT_TRUE(queries.empty());
}

TEST_F(GeometricNetworkEnumeratorTest, CreationFailures) {
  InterfacePtr<IDatasetMonikerEnumerator> names;
  // No dataset name, no out-pointer, no workspace name.
  EXPECT_EQ(GeometricNetworkEnumerator::CreateNames(nullptr, String(), names.Reset()), E_POINTER);
  auto lone = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
  EXPECT_EQ(GeometricNetworkEnumerator::CreateNames(lone.Get(), String(), nullptr), E_POINTER);
  EXPECT_EQ(GeometricNetworkEnumerator::CreateNames(lone.Get(), String(), names.Reset()), E_FAIL);
  EXPECT_FALSE(names);
  // A workspace without the name rules, or without table access, fails the load.
  for (const IID& hidden : {IID_ISqlNameRules, IID_IWorkspaceTableAccess}) {
    dictionary_test::WorkspaceStandIn standIn(workspace_.Get(), 1, {hidden});
    InterfacePtr<IWorkspaceName> workspaceName;
    workspaceName.Attach(new WorkspaceNameOver(static_cast<IWorkspace*>(&standIn), 1));
    EXPECT_EQ(GeometricNetworkEnumerator::CreateNames(DatasetName(u"Town", workspaceName.Get()).Get(), String(),
                                                      names.Reset()),
              E_FAIL);
    EXPECT_FALSE(names);
  }
  // A file without GDB_GeomNetworks: the query cannot be evaluated, which lists nothing.
  ASSERT_EQ(Execute(u"DROP TABLE GDB_GeomNetworks"), S_OK);
  CreateFeatureDataset(u"Town");
  ASSERT_EQ(As<IFeatureDatasetNameContents>(DatasetName(u"Town", FileName().Get()))->NetworkNames(names.Reset()), S_OK);
  EXPECT_EQ(SortedNames(names.Get()), std::vector<std::u16string>{});
  EXPECT_EQ(PendingError(), u"");
}

// One face each; the dataset face opens each name through its feature dataset and passes over a
// network the dataset no longer holds. The networks are real ones, made in the dataset.
TEST_F(GeometricNetworkEnumeratorTest, TheDatasetFaceOpensTheNetworksAndPassesOverThoseThatFail) {
  CreateFeatureDataset(u"Town");
  for (const char16_t* made : {u"Lines", u"Ghost"}) {
    InterfacePtr<IFeatureDataset> town;
    ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenFeatureDataset(BString(u"Town"), town.Reset()), S_OK);
    InterfacePtr<IGeometricNetworkAccess> network;
    ASSERT_EQ(As<IDatasetGeometricNetworks>(town)->CreateNetworkInDataset(BString(made), 1, 0, nullptr, 0,
                                                                          network.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  }
  auto datasetName = DatasetName(u"Town", FileName().Get());

  InterfacePtr<IDatasetMonikerEnumerator> names;
  ASSERT_EQ(GeometricNetworkEnumerator::CreateNames(datasetName.Get(), String(u"Nets"), names.Reset()), S_OK);
  InterfacePtr<IEnumDataset> refused;
  EXPECT_EQ(names->QueryInterface(IID_IEnumDataset, reinterpret_cast<void**>(refused.Reset())), E_NOINTERFACE);
  InterfacePtr<IDatasetMoniker> name;
  ASSERT_EQ(names->Next(name.Reset()), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(name->Category(&text), S_OK);
  EXPECT_EQ(Take(text), u"Nets");

  InterfacePtr<IEnumDataset> datasets;
  ASSERT_EQ(GeometricNetworkEnumerator::CreateDatasets(datasetName.Get(), String(), datasets.Reset()), S_OK);
  InterfacePtr<IDatasetMonikerEnumerator> refusedNames;
  EXPECT_EQ(datasets->QueryInterface(IID_IDatasetMonikerEnumerator, reinterpret_cast<void**>(refusedNames.Reset())),
            E_NOINTERFACE);
  ASSERT_EQ(Execute(u"DELETE FROM GDB_GeomNetworks WHERE Name = 'Ghost'"), S_OK);  // listed, no longer held
  std::vector<std::u16string> opened;
  for (int pass = 0; pass < 2; ++pass) {
    InterfacePtr<IDataset> network;
    HRESULT hr;
    while ((hr = datasets->Next(network.Reset())) == S_OK) {
      BSTR networkName = nullptr;
      EXPECT_EQ(network->Name(&networkName), S_OK);
      opened.push_back(Take(networkName));
    }
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(datasets->Reset(), S_OK);
  }
  EXPECT_EQ(opened, (std::vector<std::u16string>{u"Lines", u"Lines"}));
  EXPECT_EQ(datasets->Next(nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
