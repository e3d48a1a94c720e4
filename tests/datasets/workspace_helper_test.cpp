// The workspace helper made by class ID, between a SQLite workspace on a real file and an extension
// double: what it keeps and hands out through its life (initialised, refused, re-initialised, shut
// down twice, destroyed), and that it never holds the workspace.
#include "com/class_ids.h"
#include "interfaces/workspace_extensions.h"
#include "test_support/ref_count.h"
#include "test_support/sqlite_fixture.h"

namespace datasets_test {
namespace {

using sqlite_test::As;
using test_support::RefCount;

// An extension double: answers IWorkspaceExtensionControl unless told not to, keeps its site as
// extensions do, and counts its calls.
class Extension final : public IWorkspaceExtensionControl {
 public:
  explicit Extension(HRESULT initializeAnswer = S_OK, bool control = true)
      : initializeAnswer_(initializeAnswer), control_(control) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || (control_ && iid == IID_IWorkspaceExtensionControl)
               ? static_cast<IWorkspaceExtensionControl*>(this)
               : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return --count_; }  // lives on the test's stack
  HRESULT InitializeExtension(IWorkspaceHelper* site) override {
    ++initialized;
    if (SUCCEEDED(initializeAnswer_)) site_.Assign(site);
    return initializeAnswer_;
  }
  HRESULT ShutdownExtension() override {
    ++shutdowns;
    return E_UNEXPECTED;  // never looked at
  }

  // The references others hold (the test's own creation reference taken off).
  ULONG HeldByOthers() const { return count_ - 1; }
  IWorkspaceHelper* Site() const { return site_.Get(); }
  void DropSite() { site_.Release(); }

  int initialized = 0;
  int shutdowns = 0;

 private:
  HRESULT initializeAnswer_;
  bool control_;
  InterfacePtr<IWorkspaceHelper> site_;
  ULONG count_ = 1;
};

class WorkspaceHelperTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    setup_ = sqlite_test::Create<IWorkspaceHelperSetup>(CLSID_WorkspaceHelper);
    ASSERT_TRUE(setup_);
    helper_ = As<IWorkspaceHelper>(setup_);
  }
  void TearDown() override {
    helper_ = nullptr;
    setup_ = nullptr;
  }

  InterfacePtr<IWorkspace> HelperWorkspace() {
    InterfacePtr<IWorkspace> workspace;
    EXPECT_EQ(helper_->Workspace(workspace.Reset()), S_OK);
    return workspace;
  }
  InterfacePtr<IUnknown> HelperExtension() {
    InterfacePtr<IUnknown> extension;
    EXPECT_EQ(setup_->HelperExtension(extension.Reset()), S_OK);
    return extension;
  }

  InterfacePtr<IWorkspaceHelperSetup> setup_;
  InterfacePtr<IWorkspaceHelper> helper_;
};

TEST_F(WorkspaceHelperTest, ServesTheWorkspaceWithoutHoldingItUntilShutDown) {
  EXPECT_FALSE(HelperWorkspace());
  EXPECT_FALSE(HelperExtension());
  EXPECT_EQ(helper_->Workspace(nullptr), E_POINTER);
  EXPECT_EQ(setup_->HelperExtension(nullptr), E_POINTER);

  Extension extension;
  const ULONG workspaceCount = RefCount(workspace_.Get());
  ASSERT_EQ(setup_->InitializeHelper(workspace_.Get(), &extension), S_OK);
  EXPECT_EQ(RefCount(workspace_.Get()), workspaceCount);
  EXPECT_EQ(extension.initialized, 1);
  EXPECT_TRUE(InterfacePtr<IUnknown>(extension.Site()).EqualIdentity(helper_));  // the site is the helper
  EXPECT_TRUE(HelperWorkspace().EqualIdentity(workspace_));
  EXPECT_TRUE(HelperExtension().EqualIdentity(&extension));
  EXPECT_EQ(extension.HeldByOthers(), 1u);  // the helper's reference

  // Shutting down tells the extension once, lets go of it and of the workspace; again is harmless.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(setup_->ShutdownHelper(), S_OK);
    EXPECT_EQ(extension.shutdowns, 1);
    EXPECT_EQ(extension.HeldByOthers(), 0u);
    EXPECT_FALSE(HelperWorkspace());
    EXPECT_FALSE(HelperExtension());
  }
  extension.DropSite();
}

TEST_F(WorkspaceHelperTest, KeepsNothingOfARefusedExtension) {
  Extension withoutControl(S_OK, /*control=*/false), refusing(E_ACCESSDENIED);
  EXPECT_EQ(setup_->InitializeHelper(workspace_.Get(), nullptr), E_FAIL);
  EXPECT_EQ(setup_->InitializeHelper(workspace_.Get(), &withoutControl), E_FAIL);
  EXPECT_EQ(setup_->InitializeHelper(workspace_.Get(), &refusing), E_ACCESSDENIED);
  EXPECT_EQ(refusing.initialized, 1);
  EXPECT_EQ(withoutControl.HeldByOthers() + refusing.HeldByOthers(), 0u);
  EXPECT_FALSE(HelperExtension());
  EXPECT_FALSE(HelperWorkspace());
}

TEST_F(WorkspaceHelperTest, ANewExtensionOrTheHelpersEndReleasesTheOldOneWithoutShuttingItDown) {
  Extension first, second;
  ASSERT_EQ(setup_->InitializeHelper(workspace_.Get(), &first), S_OK);
  first.DropSite();
  ASSERT_EQ(setup_->InitializeHelper(workspace_.Get(), &second), S_OK);
  second.DropSite();
  EXPECT_EQ(first.HeldByOthers(), 0u);
  EXPECT_EQ(first.shutdowns, 0);
  EXPECT_TRUE(HelperExtension().EqualIdentity(&second));

  helper_ = nullptr;
  setup_ = nullptr;  // the helper's last reference
  EXPECT_EQ(second.HeldByOthers(), 0u);
  EXPECT_EQ(second.shutdowns, 0);
}

}  // namespace
}  // namespace datasets_test
