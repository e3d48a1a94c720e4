// The workspace cache made by class ID, over workspaces of the SQLite provider on real files (each
// opened apart, so that the provider's own caching does not decide what is listed): look-up by
// key, duplicates, and removal by the workspace itself.
#include "com/class_ids.h"
#include "interfaces/names.h"
#include "test_support/sqlite_fixture.h"

namespace datasets_test {
namespace {

using sqlite_test::As;

class WorkspaceCacheTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "other.geodatabase"), S_OK);
    cache_ = sqlite_test::Create<IWorkspaceCache>(CLSID_WorkspaceCache);
    ASSERT_TRUE(cache_);
  }

  InterfacePtr<IWorkspace> Found(const std::u16string& key, HRESULT expected = S_OK) {
    InterfacePtr<IWorkspace> workspace;
    EXPECT_EQ(cache_->Find(Variant(std::u16string_view(key)), workspace.Reset()), expected);
    return workspace;
  }

  std::u16string otherPath_ = path_.substr(0, path_.rfind(u'/')) + u"/other.geodatabase";
  InterfacePtr<IWorkspaceCache> cache_;
};

TEST_F(WorkspaceCacheTest, FindsTheFirstAddedWorkspaceMatchingTheKey) {
  EXPECT_FALSE(Found(path_, S_FALSE)) << "an empty cache";
  EXPECT_EQ(cache_->Find(Variant(path_.c_str()), nullptr), E_POINTER);
  EXPECT_EQ(cache_->Add(nullptr), E_FAIL);
  EXPECT_EQ(cache_->Add(sqlite_test::Create<IUnknown>(CLSID_PropertySet).Get()), E_FAIL) << "no connection";

  auto first = OpenApart(path_), second = OpenApart(path_), other = OpenApart(otherPath_);
  for (IWorkspace* workspace : {second.Get(), first.Get(), other.Get()}) ASSERT_EQ(cache_->Add(workspace), S_OK);

  EXPECT_TRUE(Found(path_).EqualIdentity(second)) << "both match: the first added answers";
  EXPECT_TRUE(Found(otherPath_).EqualIdentity(other));
  EXPECT_FALSE(Found(path_ + u".missing", S_FALSE));
  InterfacePtr<IWorkspace> byNumber;
  EXPECT_EQ(cache_->Find(Variant(int32_t(1)), byNumber.Reset()), S_FALSE);
  EXPECT_FALSE(byNumber);
}

TEST_F(WorkspaceCacheTest, ARemovedWorkspaceTakesOutItsOwnEntryOnly) {
  auto first = OpenApart(path_), second = OpenApart(path_), unlisted = OpenApart(path_);
  ASSERT_EQ(cache_->Add(first.Get()), S_OK);
  ASSERT_EQ(cache_->Add(second.Get()), S_OK);
  ASSERT_EQ(cache_->Add(second.Get()), S_OK);  // listed twice

  EXPECT_EQ(cache_->Remove(nullptr), E_FAIL);
  EXPECT_EQ(cache_->Remove(unlisted.Get()), E_FAIL) << "same key, but not listed: nothing changes";
  EXPECT_TRUE(Found(path_).EqualIdentity(first));

  // The removal goes by the workspace, not by its key: the first entry stays while the second
  // workspace leaves, which it does once per listing.
  EXPECT_EQ(cache_->Remove(second.Get()), S_OK);
  EXPECT_EQ(cache_->Remove(As<IWorkspaceConnection>(second).Get()), S_OK) << "any interface of it";
  EXPECT_EQ(cache_->Remove(second.Get()), E_FAIL);
  EXPECT_TRUE(Found(path_).EqualIdentity(first));

  // A workspace that left is never called again: released after its removal, the cache finds no
  // entry and reads nothing of it (the sanitizer build would report a read of the freed workspace).
  EXPECT_EQ(cache_->Remove(first.Get()), S_OK);
  first = nullptr;
  EXPECT_FALSE(Found(path_, S_FALSE));
}

}  // namespace
}  // namespace datasets_test
