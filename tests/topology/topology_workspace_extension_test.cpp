// The topology workspace extension, as every SQLite workspace on a real file loads it: its name and
// class, the private tables of the workspace's topologies (none without GDB_Topologies), the tables
// of one topology, and its name enumerator.
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "interfaces/workspace_extensions.h"
#include "interfaces/workspace_services.h"
#include "test_support/release_geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/guid.h"
#include "wendle/uid.h"

namespace topology_test {
namespace {

using sqlite_test::As;
using sqlite_test::PendingError;
using sqlite_test::Take;

// Every name an enumerator gives; the answer after the last must be S_FALSE with null.
std::vector<std::u16string> Drain(IEnumBSTR* names) {
  std::vector<std::u16string> all;
  BSTR name = nullptr;
  HRESULT hr = S_OK;
  while ((hr = names->Next(&name)) == S_OK) all.push_back(Take(name));
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(name, nullptr);
  return all;
}

std::vector<std::u16string> TablesOf(int id) {
  std::vector<std::u16string> tables;
  for (const char* suffix : {"DirtyAreas", "DirtyObjects", "PolyErrors", "LineErrors", "PointErrors"})
    tables.push_back(Utf8ToUtf16("T_" + std::to_string(id) + "_" + suffix));
  return tables;
}

class TopologyWorkspaceExtensionTest : public sqlite_test::SqliteTest {
 protected:
  // The topology extension `workspace` loaded.
  static InterfacePtr<IWorkspaceExtensionInfo> ExtensionOf(IWorkspace* workspace) {
    InterfacePtr<IUID> classId;
    classId.Attach(UID::Create());
    classId->SetGuid(CLSID_TopologyWorkspaceExtension, 0);
    InterfacePtr<IUnknown> extension;
    EXPECT_EQ(As<IWorkspaceExtensionsHost>(workspace)->FindExtension(classId.Get(), extension.Reset()), S_OK);
    return As<IWorkspaceExtensionInfo>(extension);
  }
};

TEST_F(TopologyWorkspaceExtensionTest, NamesTheTablesOfEveryTopologyOfItsWorkspace) {
  ASSERT_EQ(Execute(u"INSERT INTO GDB_Topologies (ID, Name) VALUES (7, 'rivers')"), S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO GDB_Topologies (ID, Name) VALUES (3, 'roads')"), S_OK);
  auto extension = ExtensionOf(workspace_.Get());
  InterfacePtr<IEnumBSTR> names;
  ASSERT_EQ(extension->PrivateDatasetNames(5, names.Reset()), S_OK);
  ASSERT_TRUE(names);
  std::vector<std::u16string> expected = TablesOf(3);
  for (const std::u16string& table : TablesOf(7)) expected.push_back(table);
  EXPECT_EQ(Drain(names.Get()), expected);
  EXPECT_EQ(names->Reset(), S_OK);
  EXPECT_EQ(Drain(names.Get()), expected);

  // The same list through the workspace, which asks the extensions answering ITopologyTableNames.
  InterfacePtr<IEnumBSTR> throughWorkspace;
  ASSERT_EQ(As<IWorkspaceExtensionDatasets>(workspace_)->GetExtensionPrivateClassNames(throughWorkspace.Reset()), S_OK);
  EXPECT_EQ(Drain(throughWorkspace.Get()), expected);

  // Other dataset types have none; a null out-pointer is refused.
  for (LONG type : {4, 6, 10}) {
    EXPECT_EQ(extension->PrivateDatasetNames(type, names.Reset()), S_OK) << type;
    EXPECT_FALSE(names);
  }
  EXPECT_EQ(extension->PrivateDatasetNames(5, nullptr), E_POINTER);
}

TEST_F(TopologyWorkspaceExtensionTest, AWorkspaceWithoutTopologiesHasAnEmptyList) {
  auto extension = ExtensionOf(workspace_.Get());
  InterfacePtr<IEnumBSTR> names;
  ASSERT_EQ(extension->PrivateDatasetNames(5, names.Reset()), S_OK);
  ASSERT_TRUE(names);
  EXPECT_TRUE(Drain(names.Get()).empty());

  // A file of a release without the topology tables (1.2.0): empty too, and no error left behind.
  const std::string older = folder_.path() + "/older.geodatabase";
  ASSERT_EQ(test_support::CreateGeodatabaseOfRelease(older, kGeodatabaseReleases[3]), S_OK);
  InterfacePtr<IWorkspace> workspace = Open(Utf8ToUtf16(older));
  ASSERT_TRUE(workspace);
  ASSERT_EQ(ExtensionOf(workspace.Get())->PrivateDatasetNames(5, names.Reset()), S_OK);
  ASSERT_TRUE(names);
  EXPECT_TRUE(Drain(names.Get()).empty());
  EXPECT_EQ(PendingError(), u"");
}

TEST_F(TopologyWorkspaceExtensionTest, AFailingRowFetchFailsTheListInsteadOfCuttingItShort) {
  // GDB_Topologies as a view whose second row fails while it is fetched (an integer overflow).
  ASSERT_EQ(Execute(u"ALTER TABLE GDB_Topologies RENAME TO GDB_TopologiesStored"), S_OK);
  ASSERT_EQ(Execute(u"CREATE VIEW GDB_Topologies AS SELECT 3 AS ID, 'roads' AS Name "
                    u"UNION ALL SELECT abs(-9223372036854775807 - 1), 'rivers'"),
            S_OK);
  auto extension = ExtensionOf(workspace_.Get());
  InterfacePtr<IEnumBSTR> names;
  EXPECT_TRUE(FAILED(extension->PrivateDatasetNames(5, names.Reset())));
  EXPECT_FALSE(names);
}

TEST_F(TopologyWorkspaceExtensionTest, NameClassAndOneTopologysTables) {
  auto extension = ExtensionOf(workspace_.Get());
  BSTR name = nullptr;
  EXPECT_EQ(extension->ExtensionName(&name), S_OK);
  EXPECT_EQ(Take(name), u"Quillon");
  InterfacePtr<IUID> classId;
  ASSERT_EQ(extension->ExtensionClassIdentifier(classId.Reset()), S_OK);
  EXPECT_EQ(Guid(classId.Get()), Guid(CLSID_TopologyWorkspaceExtension));
  InterfacePtr<IEnumBSTR> tables;
  EXPECT_EQ(extension->DataDictionaryTableNames(tables.Reset()), S_OK);
  EXPECT_FALSE(tables);

  ASSERT_EQ(As<ITopologyTableNames>(extension)->TopologyTableNames(12, tables.Reset()), S_OK);
  EXPECT_EQ(Drain(tables.Get()), TablesOf(12));
  EXPECT_EQ(As<ITopologyTableNames>(extension)->TopologyTableNames(12, nullptr), E_POINTER);
  EXPECT_EQ(extension->ExtensionName(nullptr), E_POINTER);
  EXPECT_EQ(extension->ExtensionClassIdentifier(nullptr), E_POINTER);
  EXPECT_EQ(extension->DataDictionaryTableNames(nullptr), E_POINTER);
}

TEST_F(TopologyWorkspaceExtensionTest, MadeByClassIdItHasNoWorkspaceUntilInitialised) {
  auto extension = sqlite_test::Create<IWorkspaceExtensionInfo>(CLSID_TopologyWorkspaceExtension);
  InterfacePtr<IEnumBSTR> names;
  EXPECT_EQ(extension->PrivateDatasetNames(5, names.Reset()), E_NOINTERFACE);
  EXPECT_FALSE(names);
  EXPECT_EQ(As<IWorkspaceExtensionControl>(extension)->ShutdownExtension(), S_OK);

  // Aggregated only for IUnknown.
  InterfacePtr<IUnknown> outer(workspace_.Get());
  void* inner = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TopologyWorkspaceExtension, outer.Get(), CLSCTX_INPROC_SERVER,
                             IID_IWorkspaceExtensionInfo, &inner),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(inner, nullptr);
}

}  // namespace
}  // namespace topology_test
