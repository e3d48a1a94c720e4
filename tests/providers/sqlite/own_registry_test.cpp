// Test programs keep their registrations to themselves (tests/support/own_registry.cpp): two runs of a
// test program by one user, neither given KESTRUM_REGISTRY, where the first ends with a class of its
// own still listed among the workspace extensions (as a test stopped between listing its double and
// taking it out again): the second run opens geodatabases all the same, and neither wrote the
// user's registry.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "ole/categories.h"
#include "ole/object_creation.h"
#include "system/text.h"
#include "test_support/geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "test_support/temp_folder.h"

namespace {

constexpr char kRoleVariable[] = "KESTRUM_OWN_REGISTRY_TEST_ROLE";

// A class only the listing run could have made: no other process can create it.
constexpr CLSID kListedClass = {0x6d3f2a10, 0x5b7e, 0x4c21, {0x9a, 0x44, 0x1e, 0x0b, 0x7c, 0x52, 0xd3, 0x81}};

// Runs this test program again as a separate run of the user whose configuration folder is `config`
// (the registry of a program given no KESTRUM_REGISTRY is $XDG_CONFIG_HOME/kestrum/registry.db),
// running only OwnRegistryChild.DISABLED_Role as `role`, its temporary files in `config` too. Its
// exit code; -1 when it did not exit.
int RunAgain(const std::string& role, const std::string& config) {
  const pid_t child = fork();
  if (child == 0) {
    setenv(kRoleVariable, role.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("TMPDIR", config.c_str(), 1);
    unsetenv("KESTRUM_REGISTRY");
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    execl("/proc/self/exe", "sqlite_provider_test", "--gtest_filter=OwnRegistryChild.DISABLED_Role",
          "--gtest_also_run_disabled_tests", "--gtest_brief=1", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child side; does nothing unless started by RunAgain. "list" lists kListedClass among the
// workspace extensions and ends at once, without taking it out; "open" makes and opens a geodatabase.
TEST(OwnRegistryChild, DISABLED_Role) {
  const char* role = std::getenv(kRoleVariable);
  ASSERT_NE(role, nullptr);
  if (std::string(role) == "list") {
    InterfacePtr<ICatRegister> categories;
    ASSERT_EQ(categories.CreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    ASSERT_EQ(categories->RegisterClassImplCategories(kListedClass, 1, &CATID_GeodatabaseWorkspaceExtensions), S_OK);
    _exit(0);
  }
  test_support::ScratchGeodatabase geodatabase;
  EXPECT_TRUE(geodatabase.workspace) << Utf16ToUtf8(sqlite_test::PendingError());
}

TEST(OwnRegistryTest, ARunStoppedWithAClassListedLeavesTheNextRunsOpensAndTheUsersRegistryAlone) {
  TempFolder config;
  ASSERT_FALSE(config.path().empty());
  ASSERT_EQ(RunAgain("list", config.path()), 0);
  EXPECT_EQ(RunAgain("open", config.path()), 0) << "the second run could not open a geodatabase";
  EXPECT_FALSE(std::filesystem::exists(config.path() + "/kestrum")) << "a run wrote the user's registry";
}

}  // namespace
