// The workspace's weak caches of open datasets, through IWorkspaceObjectCache of each provider's
// workspace on a real geodatabase: which names each cache folds, and that the caches never hold or
// drop a reference of their own.
#include "com/class_ids.h"
#include "interfaces/workspace_services.h"
#include "test_support/provider_fixture.h"
#include "test_support/ref_count.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using test_support::RefCount;

// One of the three caches, by its operations.
struct CacheOps {
  const char* name;
  HRESULT (IWorkspaceObjectCache::*find)(BSTR, IUnknown**);
  HRESULT (IWorkspaceObjectCache::*add)(BSTR, IUnknown*);
  HRESULT (IWorkspaceObjectCache::*remove)(BSTR);
  bool foldsCase;
};

const CacheOps kCaches[] = {
    {"feature datasets", &IWorkspaceObjectCache::FindCachedFeatureDataset,
     &IWorkspaceObjectCache::AddCachedFeatureDataset, &IWorkspaceObjectCache::RemoveCachedFeatureDataset, true},
    {"object classes", &IWorkspaceObjectCache::FindCachedClass, &IWorkspaceObjectCache::AddCachedClass,
     &IWorkspaceObjectCache::RemoveCachedClass, true},
    {"relationship classes", &IWorkspaceObjectCache::FindCachedRelationshipClass,
     &IWorkspaceObjectCache::AddCachedRelationshipClass, &IWorkspaceObjectCache::RemoveCachedRelationshipClass,
     false},
};

class WeakObjectCacheTest : public test_support::ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    if (HasFatalFailure()) return;
    cache_ = As<IWorkspaceObjectCache>(workspace_);
  }

  // What `ops.find` answers for `name`, and the object found (released again).
  std::pair<HRESULT, IUnknown*> Find(const CacheOps& ops, const char16_t* name) {
    InterfacePtr<IUnknown> found;
    const HRESULT hr = (cache_.Get()->*ops.find)(BString(name), found.Reset());
    return {hr, found.Get()};
  }

  InterfacePtr<IWorkspaceObjectCache> cache_;
};

TEST_P(WeakObjectCacheTest, DatasetAndClassNamesFoldCaseRelationshipClassNamesDoNot) {
  const struct {
    const char16_t* added;
    const char16_t* asked;
    bool sameName;  // found by every cache
  } cases[] = {
      {u"Parcels", u"Parcels", true},
      {u"Parcels", u"PARCELS", false},
      {u"survey.Parcels", u"SURVEY.parcels", false},
      {u"Ärger", u"äRGER", false},  // folding beyond ASCII
      {u"Parcels", u"Parcel", false},
      {u"", u"", true},
  };
  auto object = Create<IUnknown>(CLSID_PropertySet);
  for (const CacheOps& ops : kCaches) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(ops.name) + ": " + Utf16ToUtf8(c.added) + " / " + Utf16ToUtf8(c.asked));
      ASSERT_EQ((cache_.Get()->*ops.add)(BString(c.added), object.Get()), S_FALSE);
      const bool expected = c.sameName || (ops.foldsCase && FoldLower(c.added) == FoldLower(c.asked));
      EXPECT_EQ(Find(ops, c.asked), std::make_pair(expected ? S_OK : S_FALSE, expected ? object.Get() : nullptr));
      EXPECT_EQ((cache_.Get()->*ops.remove)(BString(c.asked)), expected ? S_OK : S_FALSE);
      (cache_.Get()->*ops.remove)(BString(c.added));
      EXPECT_EQ(Find(ops, c.added).first, S_FALSE);
    }
  }
}

TEST_P(WeakObjectCacheTest, AddReplacesRemoveForgetsAndTheCachesAreSeparate) {
  auto first = Create<IUnknown>(CLSID_PropertySet);
  auto second = Create<IUnknown>(CLSID_PropertySet);
  for (const CacheOps& ops : kCaches) {
    SCOPED_TRACE(ops.name);
    EXPECT_EQ((cache_.Get()->*ops.remove)(BString(u"Roads")), S_FALSE);  // never added
    EXPECT_EQ((cache_.Get()->*ops.add)(BString(u"Roads"), first.Get()), S_FALSE);
    EXPECT_EQ((cache_.Get()->*ops.add)(BString(u"Roads"), second.Get()), S_OK);
    EXPECT_EQ(Find(ops, u"Roads"), std::make_pair(S_OK, second.Get()));
    // One entry: the first remove takes it, the second finds none.
    EXPECT_EQ((cache_.Get()->*ops.remove)(BString(u"Roads")), S_OK);
    EXPECT_EQ((cache_.Get()->*ops.remove)(BString(u"Roads")), S_FALSE);
    EXPECT_EQ(Find(ops, u"Roads"), std::make_pair(S_FALSE, static_cast<IUnknown*>(nullptr)));
  }
  // An entry of one cache is not seen by the others.
  EXPECT_EQ(cache_->AddCachedClass(BString(u"Roads"), first.Get()), S_FALSE);
  EXPECT_EQ(Find(kCaches[0], u"Roads").first, S_FALSE);
  EXPECT_EQ(Find(kCaches[2], u"Roads").first, S_FALSE);
  EXPECT_EQ(cache_->RemoveCachedClass(BString(u"Roads")), S_OK);

  InterfacePtr<IUnknown> other;
  EXPECT_EQ(cache_->FindCachedOther(BString(u"Roads"), other.Reset()), S_FALSE);
  EXPECT_FALSE(other);
  EXPECT_EQ(cache_->FindCachedOther(nullptr, other.Reset()), E_POINTER);
  EXPECT_EQ(cache_->FindCachedOther(BString(u"Roads"), nullptr), E_POINTER);
  EXPECT_EQ(cache_->FindCachedClass(BString(u"Roads"), nullptr), E_POINTER);
  EXPECT_EQ(cache_->AddCachedClass(BString(u"Roads"), nullptr), E_POINTER);
}

TEST_P(WeakObjectCacheTest, TheCachesHoldNoReferences) {
  auto first = Create<IUnknown>(CLSID_PropertySet);
  auto second = Create<IUnknown>(CLSID_PropertySet);
  const ULONG count = RefCount(first.Get());
  for (const CacheOps& ops : kCaches) {
    SCOPED_TRACE(ops.name);
    (cache_.Get()->*ops.add)(BString(u"Rivers"), first.Get());
    EXPECT_EQ(RefCount(first.Get()), count);
    // Replacing neither releases the old object nor references the new one.
    (cache_.Get()->*ops.add)(BString(u"Rivers"), second.Get());
    (cache_.Get()->*ops.add)(BString(u"Rivers"), first.Get());
    EXPECT_EQ(RefCount(first.Get()), count);
    EXPECT_EQ(RefCount(second.Get()), count);
    // A find hands out a reference of the caller's own.
    {
      InterfacePtr<IUnknown> found;
      EXPECT_EQ((cache_.Get()->*ops.find)(BString(u"Rivers"), found.Reset()), S_OK);
      EXPECT_EQ(RefCount(first.Get()), count + 1);
    }
    EXPECT_EQ(RefCount(first.Get()), count);
    EXPECT_EQ((cache_.Get()->*ops.remove)(BString(u"Rivers")), S_OK);
    EXPECT_EQ(RefCount(first.Get()), count);
  }
  // The workspace goes with entries left in its caches and leaves the objects alone.
  for (const CacheOps& ops : kCaches) (cache_.Get()->*ops.add)(BString(u"Lakes"), first.Get());
  cache_ = nullptr;
  workspace_ = nullptr;
  EXPECT_EQ(RefCount(first.Get()), count);
}

KESTRUM_FOR_EACH_PROVIDER(WeakObjectCacheTest);

}  // namespace
}  // namespace sqlite_test
