// Building a description's dataset list through the dataset-name expander on real geodatabase files:
// entries for the chosen tables, a repeated Init that changes nothing, names taken in the target
// workspace refused unless allowed, and names added after Init.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "replica_description_fixture.h"
#include "test_support/geodatabase.h"

namespace editing_test {
namespace {

using sqlite_test::As;
using sqlite_test::Take;

class ReplicaDescriptionBuildTest : public ReplicaDescriptionTest {
 protected:
  InterfacePtr<IEnumNameMoniker> Names(std::vector<const char16_t*> tables) {
    auto list = sqlite_test::Create<INameMonikerList>(CLSID_NamesEnumerator);
    for (const char16_t* table : tables) EXPECT_EQ(list->Add(NameOf(table).Get()), S_OK);
    return As<IEnumNameMoniker>(list);
  }

  static InterfacePtr<INameMoniker> WorkspaceNameOf(IWorkspace* workspace) {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(workspace)->FullName(name.Reset()), S_OK);
    return name;
  }

  // The entries' dataset names.
  static std::vector<std::u16string> Entries(IReplicaDescription* description) {
    LONG count = 0;
    EXPECT_EQ(description->GetDatasetCount(&count), S_OK);
    std::vector<std::u16string> names;
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<INameMoniker> name;
      BSTR text = nullptr;
      EXPECT_EQ(description->GetDatasetName(i, name.Reset()), S_OK);
      As<IDatasetMoniker>(name)->Name(&text);
      names.push_back(Take(text));
    }
    return names;
  }

  test_support::ScratchGeodatabase target_{"target.geodatabase"};
};

TEST_F(ReplicaDescriptionBuildTest, InitAddsAnEntryPerChosenClassOnce) {
  auto description = NewDescription();
  auto names = Names({u"Notes", u"Wells"});
  auto target = WorkspaceNameOf(target_.workspace.Get());
  ASSERT_EQ(description->Init(names.Get(), target.Get(), VARIANT_FALSE, 0), S_OK)
      << Utf16ToUtf8(sqlite_test::PendingError());
  EXPECT_EQ(Entries(description.Get()), (std::vector<std::u16string>{u"Notes", u"Wells"}));
  EXPECT_EQ(description->Init(names.Get(), target.Get(), VARIANT_FALSE, 0), S_FALSE) << "the same names again";
  EXPECT_EQ(Entries(description.Get()).size(), 2u);
  InterfacePtr<IUnknown> tree;
  EXPECT_EQ(As<IReplicaDescriptionDatasets>(description)->GetExpandedNames(tree.Reset()), S_OK);
  EXPECT_TRUE(tree);

  // Build mode 1 opens nothing and lists the same classes.
  auto unchecked = NewDescription();
  ASSERT_EQ(unchecked->Init(Names({u"Owners"}).Get(), target.Get(), VARIANT_TRUE, 1), S_OK);
  EXPECT_EQ(Entries(unchecked.Get()), std::vector<std::u16string>{u"Owners"});
  EXPECT_EQ(unchecked->Init(Names({u"Owners"}).Get(), nullptr, VARIANT_TRUE, 1), E_FAIL) << "no workspace name";
}

TEST_F(ReplicaDescriptionBuildTest, NamesTakenInTheTargetAreRefusedUnlessAllowed) {
  auto here = WorkspaceNameOf(workspace_.Get());
  auto refused = NewDescription();
  EXPECT_EQ(refused->Init(Names({u"Notes"}).Get(), here.Get(), VARIANT_FALSE, 0), kDatasetExists);
  EXPECT_TRUE(Entries(refused.Get()).empty());
  VARIANT_BOOL allow = VARIANT_TRUE;
  EXPECT_EQ(As<IReplicaDescriptionDatasets>(refused)->GetAllowExisting(&allow), S_OK);
  EXPECT_EQ(allow, VARIANT_FALSE);

  auto allowed = NewDescription();
  EXPECT_EQ(allowed->Init(Names({u"Notes"}).Get(), here.Get(), VARIANT_TRUE, 0), S_OK);
  EXPECT_EQ(Entries(allowed.Get()), std::vector<std::u16string>{u"Notes"});
}

TEST_F(ReplicaDescriptionBuildTest, NamesAddedAfterInitJoinTheTreeAndTheInputNames) {
  auto description = NewDescription();
  EXPECT_EQ(description->AddDatasetNames(Names({u"Owners"}).Get()), E_FAIL) << "before Init";
  auto names = Names({u"Notes"});
  ASSERT_EQ(description->Init(names.Get(), WorkspaceNameOf(target_.workspace.Get()).Get(), VARIANT_FALSE, 0), S_OK);
  EXPECT_EQ(description->AddDatasetNames(names.Get()), S_FALSE) << "the input names themselves";
  ASSERT_EQ(description->AddDatasetNames(Names({u"Owners", u"Notes"}).Get()), S_OK);
  EXPECT_EQ(Entries(description.Get()), (std::vector<std::u16string>{u"Notes", u"Owners"}));
  InterfacePtr<IEnumNameMoniker> inputs;
  ASSERT_EQ(description->GetInputNames(inputs.Reset()), S_OK);
  inputs->Reset();
  LONG count = 0;
  InterfacePtr<INameMoniker> input;
  while (inputs->Next(input.Reset()) == S_OK && input) ++count;
  EXPECT_EQ(count, 2) << "Owners joined the input names; Notes was there";
}

}  // namespace
}  // namespace editing_test
