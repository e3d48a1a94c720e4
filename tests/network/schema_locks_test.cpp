// The network's schema lock over its logical network and member classes, the listing of its locks,
// and the optional extension object forwarded to the logical network; two workspaces on one file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "logicalnet/logical_network_test_control.h"
#include "network_fixture.h"

namespace network_test {
namespace schema_locks_test {

using LockList = std::vector<std::pair<std::u16string, LONG>>;

// The (name, type) entries of a lock list, in its order; repeated holds of one kind (a workspace
// lists each shared hold) count once.
LockList LockEntries(IEnumSchemaLockInfo* locks) {
  LockList entries;
  InterfacePtr<ISchemaLockInfo> info;
  while (locks && locks->Next(info.Reset()) == S_OK) {
    LONG type = 0;
    BString name;
    EXPECT_EQ(info->LockType(&type), S_OK);
    EXPECT_EQ(info->FirstText(&name), S_OK);
    const BSTR text = name;
    std::pair<std::u16string, LONG> entry(text ? text : u"", type);
    if (entries.empty() || entries.back() != entry) entries.push_back(std::move(entry));
  }
  return entries;
}

class SchemaLocksTest : public NetworkTest {
 protected:
  HRESULT Change(LONG type) { return As<ISchemaLockControl>(network_)->ChangeSchemaLock(type); }

  LockList Listed() {
    InterfacePtr<IEnumSchemaLockInfo> locks;
    EXPECT_EQ(As<ISchemaLockControl>(network_)->CurrentSchemaLocks(locks.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return LockEntries(locks.Get());
  }

  // Class `name` of the dataset opened in `workspace` (which then holds it shared while it lives).
  static InterfacePtr<IGeometryClass> ClassIn(IWorkspace* workspace, const char16_t* name) {
    InterfacePtr<IFeatureDataset> dataset;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenFeatureDataset(BString(kDatasetName), dataset.Reset()), S_OK);
    InterfacePtr<IGeometryClass> found;
    EXPECT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(name), found.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return found;
  }

  // What another workspace on the file gets for an exclusive lock on `name` (given back at once).
  static HRESULT ExclusiveElsewhere(IWorkspace* other, const char16_t* name) {
    auto locks = As<IClassSchemaLocks>(other);
    const HRESULT hr = locks->AcquireSchemaLock(BString(name), kSchemaLockExclusive);
    if (SUCCEEDED(hr)) locks->ReleaseSchemaLock(BString(name));
    SetErrorInfo(0, nullptr);
    return hr;
  }
};

// A second workspace holding the second member refuses the exclusive lock; the first member and the
// logical network are put back to shared, so the other workspace can lock the network's name again
// and is still kept from the first member only by its shared hold.
TEST_F(SchemaLocksTest, RefusedExclusiveLockIsUndone) {
  auto other = OpenApart(path_);
  auto mainsElsewhere = ClassIn(other.Get(), kEdgeClassName);
  ASSERT_TRUE(mainsElsewhere);
  EXPECT_EQ(Change(kSchemaLockExclusive), kSchemaLockConflict);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(ExclusiveElsewhere(other.Get(), kNetworkName), S_OK);
  EXPECT_EQ(Listed(), (LockList{{kJunctionClassName, 1}, {kEdgeClassName, 1}}));

  mainsElsewhere = nullptr;
  ASSERT_EQ(Change(kSchemaLockExclusive), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Listed(), (LockList{{kNetworkName, 2}, {kJunctionClassName, 2}, {kEdgeClassName, 2}}));
  EXPECT_EQ(ExclusiveElsewhere(other.Get(), kEdgeClassName), kSchemaLockConflict);
  ASSERT_EQ(Change(kSchemaLockShared), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Listed(), (LockList{{kJunctionClassName, 1}, {kEdgeClassName, 1}}));
}

// A shared request gives the held object's exclusive lock back and lets the object go.
TEST_F(SchemaLocksTest, SharedRequestReleasesTheHeldLockObject) {
  MakeNetworkClass(u"Hydrants", CLSID_SimpleJunctionFeature, 7, kGeometryPoint);
  auto hydrants = ClassIn(workspace_.Get(), u"Hydrants");
  ASSERT_EQ(As<ISchemaLockControl>(hydrants)->ChangeSchemaLock(kSchemaLockExclusive), S_OK);
  auto other = OpenApart(path_);
  auto shared = As<IClassSchemaLocks>(other);
  EXPECT_EQ(shared->AcquireSchemaLock(BString(u"Hydrants"), kSchemaLockShared), kSchemaLockConflict);
  SetErrorInfo(0, nullptr);

  auto counted = [&] {
    hydrants->AddRef();
    return hydrants->Release();
  };
  const ULONG before = counted();
  Network().HoldLockOf(hydrants.Get());
  EXPECT_EQ(counted(), before + 1);
  ASSERT_EQ(Change(kSchemaLockShared), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(counted(), before);
  EXPECT_TRUE(SUCCEEDED(shared->AcquireSchemaLock(BString(u"Hydrants"), kSchemaLockShared)));
  shared->ReleaseSchemaLock(BString(u"Hydrants"));
}

// The listing stops, with what it has, at the first member that lists no lock (every hold of the
// workspace on it given up behind the class's back).
TEST_F(SchemaLocksTest, ListingStopsQuietlyAtAMemberWithoutLocks) {
  ASSERT_EQ(Change(kSchemaLockExclusive), S_OK) << Utf16ToUtf8(PendingError());
  auto locks = As<IClassSchemaLocks>(workspace_);
  for (int held = 0; held < 10 && locks->ReleaseSchemaLock(BString(kJunctionClassName)) == S_OK; ++held) {
  }
  EXPECT_EQ(Listed(), (LockList{{kNetworkName, 2}}));
  ASSERT_EQ(Change(kSchemaLockShared), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Listed(), LockList{});
}

// Without the logical network's lock interface the classes still follow, and listing is refused;
// without its extension interface both extension operations answer S_FALSE.
TEST_F(SchemaLocksTest, LogicalNetworkWithoutTheInterfaces) {
  auto control = Logical<ILogicalNetworkTestControl>();
  ASSERT_EQ(control->HideRole(1, VARIANT_TRUE), S_OK);
  ASSERT_EQ(Change(kSchemaLockExclusive), S_OK) << Utf16ToUtf8(PendingError());
  auto other = OpenApart(path_);
  EXPECT_EQ(ExclusiveElsewhere(other.Get(), kNetworkName), S_OK);
  EXPECT_EQ(ExclusiveElsewhere(other.Get(), kJunctionClassName), kSchemaLockConflict);
  ASSERT_EQ(Change(kSchemaLockShared), S_OK);
  InterfacePtr<IEnumSchemaLockInfo> locks;
  EXPECT_EQ(As<ISchemaLockControl>(network_)->CurrentSchemaLocks(locks.Reset()), kOperationNotSupported);
  EXPECT_FALSE(locks);
  SetErrorInfo(0, nullptr);

  auto extension = As<IOptionalDatasetExtension>(network_);
  auto object = Create<IPropertyCollection>(CLSID_PropertySet);
  for (const VARIANT_BOOL hidden : {VARIANT_FALSE, VARIANT_TRUE}) {
    SCOPED_TRACE(hidden ? "hidden" : "forwarded");
    ASSERT_EQ(control->HideRole(2, hidden), S_OK);
    EXPECT_EQ(extension->SetExtension(object.Get()), hidden ? S_FALSE : S_OK);
    InterfacePtr<IUnknown> kept(object.Get());
    EXPECT_EQ(extension->Extension(kept.Reset()), hidden ? S_FALSE : S_OK);
    EXPECT_EQ(com_detail::Identity(kept.Get()), hidden ? nullptr : com_detail::Identity(object.Get()));
    EXPECT_EQ(extension->Extension(nullptr), E_POINTER);
  }
  ASSERT_EQ(control->HideRole(2, VARIANT_FALSE), S_OK);
  EXPECT_EQ(extension->SetExtension(nullptr), S_OK);
}

}  // namespace schema_locks_test
}  // namespace network_test
