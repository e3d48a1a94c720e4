// The fixture of the topology-name and topology-enumerator tests: a geodatabase file whose feature
// datasets open the real topologies of their rows (a test that counts or refuses topologies registers
// the topology double itself: TopologyDoubles), feature-dataset names of the file, and a workspace name standing for a workspace the tests steer (its Open's
// answer, its workspace type, and name services on the workspace it opens). The test's thread.
#pragma once

#include <string>
#include <vector>

#include "../dictionary/class_double_registration.h"
#include "com/method_bodies.h"
#include "interfaces/names.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/workspace_name_stubs.h"
#include "topology_double.h"

namespace sqlite_test {

// A workspace name whose Open answers `openResult` (S_OK hands out the double itself as the
// workspace, which offers IWorkspaceNameServices) and whose type is `type`; it counts its Opens.
class SteeredWorkspaceName final
    : public test_support::WorkspaceNameStubs<ComObject<INameMoniker, IWorkspaceName, IWorkspaceNameServices>> {
 public:
  SteeredWorkspaceName() : WorkspaceNameStubs(nullptr) {}

  HRESULT openResult = S_OK;
  LONG type = 1;
  int opens = 0;

  HRESULT Open(IUnknown** object) override {
    ++opens;
    *object = nullptr;
    if (FAILED(openResult)) return openResult;
    *object = static_cast<INameMoniker*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT WorkspaceType(LONG* out) override {
    *out = type;
    return S_OK;
  }

  HRESULT ApplyNameValues(IDatasetMoniker*, VARIANT, VARIANT, VARIANT) override { return S_OK; }
  HRESULT ApplyNamePair(IDatasetMoniker*, VARIANT, VARIANT) override { return S_OK; }
  HRESULT NameValue(IDatasetMoniker*, VARIANT*) override { return S_OK; }
};

class TopologyNamesTest : public SqliteTest {
 protected:
  void SetUp() override {
    datasets_test::TopologyDouble::Reset();
    SqliteTest::SetUp();
  }
  void TearDown() override { datasets_test::TopologyDouble::Reset(); }

  // The topology double made under CLSID_Topology for the test that registers it (the others open
  // the real topology).
  using TopologyDoubles = dictionary_test::ClassDoubleRegistration<datasets_test::TopologyDouble>;

  // A FeatureDatasetName `name` in the test's file.
  InterfacePtr<IDatasetMoniker> DatasetNameInFile(const char16_t* name) {
    InterfacePtr<INameMoniker> workspaceName;
    EXPECT_EQ(As<IDataset>(workspace_)->FullName(workspaceName.Reset()), S_OK);
    return DatasetNameIn(name, As<IWorkspaceName>(workspaceName).Get());
  }

  // A FeatureDatasetName `name` held in `workspaceName`.
  static InterfacePtr<IDatasetMoniker> DatasetNameIn(const char16_t* name, IWorkspaceName* workspaceName) {
    auto dataset = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
    EXPECT_EQ(dataset->SetName(BString(name)), S_OK);
    EXPECT_EQ(dataset->SetWorkspaceName(workspaceName), S_OK);
    return dataset;
  }

  // A feature dataset recorded with the name parts given (null: NULL), through SQL as another
  // program could write it; its ID.
  LONG AddDatasetRow(const char16_t* database, const char16_t* owner, const char16_t* name) {
    auto literal = [](const char16_t* text) {
      return text ? std::u16string(SqlTextLiteral(text).View()) : std::u16string(u"NULL");
    };
    const std::u16string sql = u"INSERT INTO GDB_FeatureDataset (DatabaseName, Owner, Name) VALUES (" +
                               literal(database) + u", " + literal(owner) + u", " + literal(name) + u")";
    EXPECT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(PendingError());
    const std::vector<std::string> ids = PlainConnection(path_).Rows("SELECT max(ID) FROM GDB_FeatureDataset");
    return ids.size() == 1 ? std::stol(ids[0]) : -1;
  }

};

// The text a getter hands out.
template <class I>
std::u16string TextFrom(HRESULT (I::*get)(BSTR*), I* object) {
  BSTR text = nullptr;
  EXPECT_EQ((object->*get)(&text), S_OK);
  return Take(text);
}

}  // namespace sqlite_test
