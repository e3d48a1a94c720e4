// FeatureDatasetName: its stream byte for byte (with the workspace name of a real geodatabase
// file), refused versions and classes, the flag byte kept as stored, the settings of its members'
// names, the dataset opened from a saved name, and the member lists it asks of its workspace and
// chains. The SQLite workspace lists no members yet (the later name enumerators fill its lists), so
// a workspace double stands for the lists.
#include "datasets/feature_dataset_name.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "com/method_bodies.h"
#include "interfaces/datasets.h"
#include "interfaces/workspace_services.h"
#include "name_lists.h"
#include "name_streams.h"
#include "sqlite/sqlite_feature_dataset.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/workspace_name_stubs.h"

namespace sqlite_test {
namespace {

using names_test::Bytes;
using names_test::Layout;
using names_test::NameList;

// A workspace that is its own workspace name (Open hands out itself) and answers the member lists
// with the lists it is given by operation number; `failing` answers `failure` instead. It records
// the operations asked (5 for the topologies) and the name each was given. The member-list and
// topology interfaces can be withheld.
class MemberListsWorkspace final
    : public test_support::WorkspaceNameStubs<ComObject<INameMoniker, IWorkspaceName, Gated<1, IWorkspaceObjectCache>,
                                                        Gated<2, IWorkspaceTopologyNames>>> {
 public:
  MemberListsWorkspace() : WorkspaceNameStubs(nullptr) {}

  // Keyed by operation number. A number with no entry gets a null enumerator with S_OK, since
  // operator[] inserts an empty pointer, so a test has to fill just the lists it expects to be
  // read.
  std::map<LONG, InterfacePtr<IDatasetMonikerEnumerator>> lists;
  // Zero matches none of the operation numbers 1 to 5, so nothing fails until a test sets this.
  LONG failing = 0;
  HRESULT failure = S_OK;
  bool keepsLists = true;
  bool listsTopologies = true;
  std::vector<LONG> asked;
  // Held without a reference, so these are for identity comparison while the name under test is
  // still alive.
  std::vector<IDatasetMoniker*> names;

  // The cast picks one interface base, because IUnknown is reached through several of them and a
  // direct conversion would be ambiguous. The AddRef is the reference the caller receives.
  HRESULT Open(IUnknown** object) override {
    *object = static_cast<INameMoniker*>(this);
    AddRef();
    return S_OK;
  }

  // The cache methods that play no part in member lists are overridden so that the class can be
  // instantiated. Of this interface, EnumFeatureDatasetMembers alone carries test data.
  HRESULT FindCachedFeatureDataset(BSTR n, IUnknown** o) override { return ReturnNotImplemented(n, o); }
  HRESULT AddCachedFeatureDataset(BSTR n, IUnknown* o) override { return ReturnNotImplemented(n, o); }
  HRESULT RemoveCachedFeatureDataset(BSTR n) override { return ReturnNotImplemented(n); }
  HRESULT FindCachedClass(BSTR n, IUnknown** o) override { return ReturnNotImplemented(n, o); }
  HRESULT AddCachedClass(BSTR n, IUnknown* o) override { return ReturnNotImplemented(n, o); }
  HRESULT RemoveCachedClass(BSTR n) override { return ReturnNotImplemented(n); }
  HRESULT FindCachedRelationshipClass(BSTR n, IUnknown** o) override { return ReturnNotImplemented(n, o); }
  HRESULT AddCachedRelationshipClass(BSTR n, IUnknown* o) override { return ReturnNotImplemented(n, o); }
  HRESULT RemoveCachedRelationshipClass(BSTR n) override { return ReturnNotImplemented(n); }
  HRESULT FindCachedOther(BSTR n, IUnknown** o) override { return ReturnNotImplemented(n, o); }
  HRESULT ReservedCache1() override { return ReturnNotImplemented(); }
  HRESULT ReservedCache2() override { return ReturnNotImplemented(); }
  HRESULT ReservedCache3() override { return ReturnNotImplemented(); }
  HRESULT DropClassTable(BSTR n) override { return ReturnNotImplemented(n); }
  HRESULT EnumFeatureDatasetMembers(LONG contentsOp, IDatasetMoniker* name, IDatasetMonikerEnumerator** out) override {
    return Answer(contentsOp, name, out);
  }
  // Topologies come through an interface of their own that passes no operation number; 5 is the
  // key this double files them under.
  HRESULT TopologyNames(IDatasetMoniker* name, IDatasetMonikerEnumerator** out) override { return Answer(5, name, out); }

  // The gate numbers are the first template arguments of Gated in the base list: 1 guards the
  // object cache with its member lists, 2 the topology names. Renumbering one side requires the
  // other.
  bool InterfaceGateOpen(int gate) const noexcept override { return gate == 1 ? keepsLists : listsTopologies; }

 private:
  // The request is recorded before the failure check, so an operation that fails still appears in
  // `asked`. On failure *out is left untouched.
  HRESULT Answer(LONG operation, IDatasetMoniker* name, IDatasetMonikerEnumerator** out) {
    asked.push_back(operation);
    names.push_back(name);
    if (operation == failing) return failure;
    *out = lists[operation].Get();
    // The map keeps its own reference, so the caller needs another. The stored enumerator itself
    // is handed out, not a copy of it.
    if (*out) (*out)->AddRef();
    return S_OK;
  }
};

class FeatureDatasetNameTest : public SqliteTest {
 protected:
  // A FeatureDatasetName `name` in the test's file.
  InterfacePtr<IDatasetMoniker> NameInFile(const char16_t* name) {
    // The workspace name comes from the open test workspace, so the dataset name points at the
    // test's file. No dataset is created: the result is just a name, and tests use it for datasets
    // that do not exist.
    InterfacePtr<INameMoniker> workspaceName;
    EXPECT_EQ(As<IDataset>(workspace_)->FullName(workspaceName.Reset()), S_OK);
    auto dataset = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
    EXPECT_EQ(dataset->SetName(BString(name)), S_OK);
    EXPECT_EQ(dataset->SetWorkspaceName(As<IWorkspaceName>(workspaceName).Get()), S_OK);
    return dataset;
  }

  // A FeatureDatasetName over a new MemberListsWorkspace (in *workspace).
  InterfacePtr<IDatasetMoniker> NameOverLists(MemberListsWorkspace** workspace) {
    InterfacePtr<IWorkspaceName> held;
    // Attach takes over the reference the new object starts with. `held` lets go on return, so the
    // pointer in *workspace is borrowed: it stays usable only as long as the returned name keeps
    // the workspace alive.
    held.Attach(*workspace = new MemberListsWorkspace);
    auto name = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
    EXPECT_EQ(name->SetWorkspaceName(held.Get()), S_OK);
    return name;
  }
};

// Both arguments deduce I, so the getter and the object pointer must name the same interface;
// callers therefore pass a raw pointer from Get(). A failing getter is reported, but the test goes
// on.
template <class I>
std::u16string TextOf(HRESULT (I::*get)(BSTR*), I* object) {
  BSTR text = nullptr;
  EXPECT_EQ((object->*get)(&text), S_OK);
  return Take(text);
}

// The Names of what `names` hands out, "<end>" after the last.
std::vector<std::u16string> NamesOf(IDatasetMonikerEnumerator* names) {
  // `names` must not be null. Reading stops at the first result other than S_OK, and an enumerator
  // with nothing in it gives just the end marker.
  std::vector<std::u16string> texts;
  InterfacePtr<IDatasetMoniker> name;
  while (names->Next(name.Reset()) == S_OK) texts.push_back(TextOf(&IDatasetMoniker::Name, name.Get()));
  texts.push_back(u"<end>");
  return texts;
}

TEST_F(FeatureDatasetNameTest, SavesItsLayoutByteForByteAndLoadsItBack) {
  // The four texts all differ, so two fields written in the wrong order would change the bytes.
  auto name = NameInFile(u"Town");
  ASSERT_EQ(As<INameMoniker>(name)->PutMonikerText(BString(u"note")), S_OK);
  ASSERT_EQ(name->SetCategory(BString(u"Feature Dataset")), S_OK);
  auto info = As<IFeatureDatasetNameInfo>(name);
  ASSERT_EQ(info->SetMemberCategory(BString(u"Feature Class")), S_OK);
  ASSERT_EQ(info->SetListsItself(VARIANT_TRUE), S_OK);
  InterfacePtr<IWorkspaceName> workspaceName;
  ASSERT_EQ(name->WorkspaceName(workspaceName.Reset()), S_OK);
  // The stream order is version, name, moniker text, category, member category, listing flag, then
  // the workspace name as an embedded object.
  const Bytes expected = Layout()
                             .Value(int16_t(1))
                             .Text(u"Town")
                             .Text(u"note")
                             .Text(u"Feature Dataset")
                             .Text(u"Feature Class")
                             .Value(uint8_t(1))
                             .Object(workspaceName)
                             .bytes();
  EXPECT_EQ(names_test::SavedBytes(name), expected);

  auto loaded = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
  ASSERT_EQ(names_test::LoadBytes(loaded, expected), S_OK);
  // Saving the loaded name again compares the whole state at once. The getters below are still
  // needed: if load and save swapped the same two fields, the bytes would match all the same.
  EXPECT_EQ(names_test::SavedBytes(loaded), expected);
  EXPECT_EQ(TextOf(&IDatasetMoniker::Category, loaded.Get()), u"Feature Dataset");
  BSTR text = nullptr;
  EXPECT_EQ(As<IFeatureDatasetNameInfo>(loaded)->MemberCategory(&text), S_OK);
  EXPECT_EQ(Take(text), u"Feature Class");
  LONG type = 0;
  EXPECT_EQ(loaded->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeFeatureDataset);
  CLSID classId{};
  EXPECT_EQ(As<IPersistStream>(loaded)->GetClassID(&classId), S_OK);
  EXPECT_EQ(classId, CLSID_FeatureDatasetName);
  // Asking for IPersist must give the very base of the IPersistStream face, not a separate
  // implementation.
  EXPECT_EQ(As<IPersist>(loaded).Get(), static_cast<IPersist*>(As<IPersistStream>(loaded).Get()));

  // A new name: version, four empty texts, flag 0 and the null workspace name.
  auto empty = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
  EXPECT_EQ(names_test::SavedBytes(empty),
            Layout().Value(int16_t(1)).Text(u"").Text(u"").Text(u"").Text(u"").Value(uint8_t(0)).NullObject().bytes());
}

TEST_F(FeatureDatasetNameTest, LoadRefusesHigherVersionsAndForeignWorkspaceNamesAndKeepsTheFlagByte) {
  const Bytes saved = names_test::SavedBytes(NameInFile(u"Town"));
  // The size of everything before the flag is the flag's index. NameInFile sets just the name and
  // the workspace name, so the other three texts are empty here too.
  const size_t flagAt = Layout().Value(int16_t(1)).Text(u"Town").Text(u"").Text(u"").Text(u"").bytes().size();
  // Versions above 1 are refused, while 0 and -5 load. In the refused case the flag reads false
  // although its byte is 1, because the load took nothing from the stream. Of the flag bytes, 1
  // alone reads as true: 2 and 0xFF read as false and yet must survive a save.
  const struct {
    int16_t version;
    uint8_t flag;
    HRESULT load;
    VARIANT_BOOL lists;
  } cases[] = {{2, 1, E_FAIL, VARIANT_FALSE},   {1, 1, S_OK, VARIANT_TRUE}, {0, 0, S_OK, VARIANT_FALSE},
               {-5, 1, S_OK, VARIANT_TRUE},     {1, 2, S_OK, VARIANT_FALSE}, {1, 0xFF, S_OK, VARIANT_FALSE}};
  for (const auto& each : cases) {
    Bytes bytes = saved;
    // The version is the first two bytes of the stream.
    std::memcpy(bytes.data(), &each.version, 2);
    bytes[flagAt] = each.flag;
    auto name = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
    // A text set beforehand shows whether a refused load leaves the name as it was.
    ASSERT_EQ(name->SetName(BString(u"kept")), S_OK);
    EXPECT_EQ(names_test::LoadBytes(name, bytes), each.load) << each.version;
    EXPECT_EQ(TextOf(&IDatasetMoniker::Name, name.Get()), each.load == S_OK ? u"Town" : u"kept");
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that returned S_OK without
    // writing would be noticed.
    VARIANT_BOOL lists = 7;
    EXPECT_EQ(As<IFeatureDatasetNameInfo>(name)->ListsItself(&lists), S_OK);
    EXPECT_EQ(lists, each.lists) << int(each.flag);
    // The byte is saved back as it was read.
    if (each.load == S_OK) {
      EXPECT_EQ(names_test::SavedBytes(name)[flagAt], each.flag);
    }
  }

  // The workspace-name slot takes WorkspaceName only.
  for (const GUID& foreign : {CLSID_PropertySet, CLSID_TableName, CLSID_FeatureDatasetName}) {
    // Everything but the embedded object is valid, so the refusal below can come only from that
    // object's class.
    const Bytes bytes = Layout()
                            .Value(int16_t(1))
                            .Text(u"x")
                            .Text(u"")
                            .Text(u"")
                            .Text(u"")
                            .Value(uint8_t(0))
                            .Object(names_test::NewObject(foreign))
                            .bytes();
    auto name = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
    EXPECT_EQ(names_test::LoadBytes(name, bytes), E_ACCESSDENIED);
    InterfacePtr<IWorkspaceName> workspaceName;
    EXPECT_EQ(name->WorkspaceName(workspaceName.Reset()), S_OK);
    EXPECT_FALSE(workspaceName);
  }

  // A stream ending inside the member category keeps the texts read before it.
  auto cut = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
  // The cut takes the last byte of the fourth text, so reading fails there after the name has been
  // stored. Unlike a refused version, a stream that breaks off does not leave the object
  // unchanged.
  EXPECT_TRUE(FAILED(names_test::LoadBytes(cut, Bytes(saved.begin(), saved.begin() + long(flagAt) - 1))));
  EXPECT_EQ(TextOf(&IDatasetMoniker::Name, cut.Get()), u"Town");
}

TEST_F(FeatureDatasetNameTest, ListingFlagIsSetOnlyByVariantTrue) {
  // VARIANT_TRUE is -1, so a plain 1 is not the same value: it is taken as false and stored as 0.
  const struct {
    VARIANT_BOOL put;
    VARIANT_BOOL read;
    uint8_t stored;
  } cases[] = {{VARIANT_TRUE, VARIANT_TRUE, 1}, {1, VARIANT_FALSE, 0}, {VARIANT_FALSE, VARIANT_FALSE, 0}};
  for (const auto& each : cases) {
    auto name = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
    auto info = As<IFeatureDatasetNameInfo>(name);
    EXPECT_EQ(info->SetListsItself(each.put), S_OK);
    VARIANT_BOOL lists = 7;
    EXPECT_EQ(info->ListsItself(&lists), S_OK);
    EXPECT_EQ(lists, each.read) << each.put;
    // Two version bytes and four empty texts of four bytes each put the flag at index 18. The
    // index holds only while all the texts are empty.
    EXPECT_EQ(names_test::SavedBytes(name)[2 + 4 * 4], each.stored) << each.put;
  }
  auto info = Create<IFeatureDatasetNameInfo>(CLSID_FeatureDatasetName);
  EXPECT_EQ(info->ListsItself(nullptr), E_POINTER);
  EXPECT_EQ(info->MemberCategory(nullptr), E_POINTER);
  // Null is refused for the out pointers above but accepted as a text to set.
  EXPECT_EQ(info->SetMemberCategory(nullptr), S_OK);
}

TEST_F(FeatureDatasetNameTest, MemberNamesChainTheWorkspaceListsInTheirOrder) {
  auto fc = NameInFile(u"Lots"), rc = NameInFile(u"LotsOwners"), net = NameInFile(u"Water"),
       topo = NameInFile(u"TownTopology");
  // The lists are asked in the order 1, 4, 2, 5: feature classes, relationship classes, networks,
  // topologies. A shut topology gate is no error, and 5 is simply not asked. A null list is
  // skipped and the chain goes on, so TownTopology follows LotsOwners. A failing list ends the
  // chain at once: with 4 failing, 2 and 5 are not asked and the failure is returned.
  const struct {
    const char* what;
    LONG failing;
    bool listsTopologies;
    bool nullNetworks;
    HRESULT answer;
    std::vector<LONG> asked;
    std::vector<std::u16string> names;
  } cases[] = {
      {"all four", 0, true, false, S_OK, {1, 4, 2, 5}, {u"Lots", u"LotsOwners", u"Water", u"TownTopology", u"<end>"}},
      {"no topology list", 0, false, false, S_OK, {1, 4, 2}, {u"Lots", u"LotsOwners", u"Water", u"<end>"}},
      {"a null list", 0, true, true, S_OK, {1, 4, 2, 5}, {u"Lots", u"LotsOwners", u"TownTopology", u"<end>"}},
      {"relationship classes fail", 4, true, false, E_UNEXPECTED, {1, 4}, {}},
  };
  for (const auto& each : cases) {
    MemberListsWorkspace* workspace = nullptr;
    auto name = NameOverLists(&workspace);
    workspace->lists[1] = NameList({fc.Get()});
    workspace->lists[4] = NameList({rc.Get()});
    if (!each.nullNetworks) workspace->lists[2] = NameList({net.Get()});
    workspace->lists[5] = NameList({topo.Get()});
    // MemberNames leaves operation 3 out. This list is filled so that asking it would show up, as
    // a 3 in `asked` and as two more Lots among the names.
    workspace->lists[3] = NameList({fc.Get(), fc.Get()});
    workspace->listsTopologies = each.listsTopologies;
    workspace->failing = each.failing;
    // In the cases that succeed this is S_OK and has no effect, as `failing` is then 0.
    workspace->failure = each.answer;

    InterfacePtr<IDatasetMonikerEnumerator> members;
    EXPECT_EQ(name->MemberNames(members.Reset()), each.answer) << each.what;
    EXPECT_EQ(workspace->asked, each.asked) << each.what;
    for (IDatasetMoniker* given : workspace->names) EXPECT_EQ(given, name.Get()) << each.what;
    if (each.answer != S_OK) {
      // No partial chain is handed out on failure. The rest is skipped because NamesOf would
      // dereference the null enumerator.
      EXPECT_FALSE(members) << each.what;
      continue;
    }
    EXPECT_EQ(NamesOf(members.Get()), each.names) << each.what;
  }
}

TEST_F(FeatureDatasetNameTest, EachContentsOperationAsksItsOwnList) {
  using Contents = HRESULT (IFeatureDatasetNameContentsEx::*)(IDatasetMonikerEnumerator**);
  const struct {
    Contents operation;
    LONG asked;
  } cases[] = {{&IFeatureDatasetNameContentsEx::FeatureClassNames, 1},
               {&IFeatureDatasetNameContentsEx::NetworkNames, 2},
               {&IFeatureDatasetNameContentsEx::OtherMemberNames, 3},
               {&IFeatureDatasetNameContentsEx::RelationshipClassNames, 4},
               {&IFeatureDatasetNameContentsEx::TopologyNames, 5}};
  auto member = NameInFile(u"Member");
  for (const auto& each : cases) {
    MemberListsWorkspace* workspace = nullptr;
    auto name = NameOverLists(&workspace);
    // Just the expected list is filled, so a method asking under another number would get null
    // instead of Member.
    workspace->lists[each.asked] = NameList({member.Get()});
    auto contents = As<IFeatureDatasetNameContentsEx>(name);
    EXPECT_EQ(As<IFeatureDatasetNameContents>(name).Get(),
              static_cast<IFeatureDatasetNameContents*>(contents.Get()));
    InterfacePtr<IDatasetMonikerEnumerator> names;
    ASSERT_EQ((contents.Get()->*each.operation)(names.Reset()), S_OK) << each.asked;
    EXPECT_EQ(workspace->asked, std::vector<LONG>{each.asked});
    EXPECT_EQ(NamesOf(names.Get()), (std::vector<std::u16string>{u"Member", u"<end>"})) << each.asked;
    EXPECT_EQ((contents.Get()->*each.operation)(nullptr), E_POINTER) << each.asked;

    // Without the workspace's list: E_FAIL, but no topology list is an empty answer.
    workspace->keepsLists = false;
    workspace->listsTopologies = false;
    // `names` still holds the enumerator from the first call, so its being empty afterwards shows
    // that this call handed nothing out, also for topologies, where the answer is S_OK.
    EXPECT_EQ((contents.Get()->*each.operation)(names.Reset()), each.asked == 5 ? S_OK : E_FAIL) << each.asked;
    EXPECT_FALSE(names);
    // Without a workspace name: E_FAIL for every list, and for MemberNames.
    auto lone = Create<IFeatureDatasetNameContentsEx>(CLSID_FeatureDatasetName);
    // Here the topologies fail as well: a missing workspace name is an error, whereas a workspace
    // without the topology interface is not.
    EXPECT_EQ((lone.Get()->*each.operation)(names.Reset()), E_FAIL) << each.asked;
  }
  auto lone = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
  InterfacePtr<IDatasetMonikerEnumerator> names;
  EXPECT_EQ(lone->MemberNames(names.Reset()), E_FAIL);
  EXPECT_EQ(lone->MemberNames(nullptr), E_POINTER);
}

TEST_F(FeatureDatasetNameTest, OpensTheDatasetFromItsSavedNameThroughAFreshWorkspace) {
  CreateFeatureDataset(u"Town");
  Bytes saved;
  {
    // The block releases the dataset and its name before workspace_ is cleared, as either could
    // keep the old workspace alive. The saved bytes are all that is carried over.
    InterfacePtr<IFeatureDataset> dataset;
    ASSERT_EQ(Access()->OpenFeatureDataset(BString(u"Town"), dataset.Reset()), S_OK);
    InterfacePtr<INameMoniker> name;
    ASSERT_EQ(dataset->FullName(name.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    saved = names_test::SavedBytes(name);
  }
  workspace_ = nullptr;  // the name opens the file anew

  auto loaded = Create<IDatasetMoniker>(CLSID_FeatureDatasetName);
  ASSERT_EQ(names_test::LoadBytes(loaded, saved), S_OK);
  EXPECT_EQ(TextOf(&IDatasetMoniker::Name, loaded.Get()), u"Town");
  EXPECT_EQ(TextOf(&IDatasetMoniker::Category, loaded.Get()), u"Feature Dataset");
  InterfacePtr<IUnknown> opened;
  ASSERT_EQ(As<INameMoniker>(loaded)->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  auto dataset = As<IDataset>(opened);
  EXPECT_EQ(TextOf(&IDataset::Name, dataset.Get()), u"Town");
  LONG type = 0;
  EXPECT_EQ(dataset->Type(&type), S_OK);
  EXPECT_EQ(type, kDatasetTypeFeatureDataset);
  workspace_ = Open(path_);

  // The members' names: the SQLite workspace lists none yet.
  InterfacePtr<IDatasetMonikerEnumerator> members;
  ASSERT_EQ(loaded->MemberNames(members.Reset()), S_OK);
  // With nothing to list, MemberNames still gives a real enumerator that ends at once, not null;
  // NamesOf depends on that.
  EXPECT_EQ(NamesOf(members.Get()), std::vector<std::u16string>{u"<end>"});

  // A name of no dataset: the workspace's failure, nothing opened.
  ASSERT_EQ(loaded->SetName(BString(u"Nowhere")), S_OK);
  EXPECT_TRUE(FAILED(As<INameMoniker>(loaded)->Open(opened.Reset())));
  EXPECT_FALSE(opened);
}

TEST_F(FeatureDatasetNameTest, OpenNeedsTheWorkspacesTableAccess) {
  InterfacePtr<IUnknown> opened;
  auto lone = Create<INameMoniker>(CLSID_FeatureDatasetName);
  EXPECT_EQ(lone->Open(opened.Reset()), E_FAIL);
  EXPECT_EQ(lone->Open(nullptr), E_POINTER);
  MemberListsWorkspace* workspace = nullptr;
  // The name is a temporary, so the double may be gone once this statement ends; `workspace` must
  // not be used after it.
  EXPECT_EQ(As<INameMoniker>(NameOverLists(&workspace))->Open(opened.Reset()), E_FAIL);
  EXPECT_FALSE(opened);

  // The SQLite workspace offers no name services; the gate stays shut.
  InterfacePtr<IUnknown> face;
  // This name has a workspace name set, so the refusal is not for want of one.
  EXPECT_EQ(NameInFile(u"Town")->QueryInterface(IID_IDatasetNameServices, reinterpret_cast<void**>(face.Reset())),
            E_NOINTERFACE);
}

}  // namespace
}  // namespace sqlite_test
