// The release checks over geodatabase files of every known release, made through the SQLite
// provider (test_support/release_geodatabase.h), with the release in GDB_Release or in the older
// GDB_ReleaseInfo; and what an empty or incomplete release table, or a server workspace without
// GDB_Release, gives.
#include "com/error_codes.h"
#include "dictionary/release_checks.h"
#include "dictionary/workspace_stand_in.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

using ReleaseChecksTest = SystemTableTest;

// Each question about `workspace`, as one text: "index later current atLeast(0..5)", for example
// "4 1 0 111110"; the failing call's code instead of an answer.
std::string Answers(IWorkspace* workspace) {
  std::string text;
  LONG index = -7;
  HRESULT hr = GetReleaseIndex(workspace, &index);
  text += SUCCEEDED(hr) ? std::to_string(index) : "fail";
  VARIANT_BOOL answer = VARIANT_TRUE;
  hr = IsLaterThanFirstRelease(workspace, &answer);
  text += SUCCEEDED(hr) ? (answer ? " 1" : " 0") : " fail";
  answer = VARIANT_TRUE;
  hr = IsCurrentRelease(workspace, &answer);
  text += SUCCEEDED(hr) ? (answer ? " 1" : " 0") : " fail";
  text += " ";
  for (const GeodatabaseRelease& asked : kGeodatabaseReleases) {
    answer = VARIANT_TRUE;
    hr = IsReleaseAtLeast(workspace, asked.major, asked.minor, asked.bugfix, &answer);
    text += hr == E_INVALIDARG ? (answer ? "?" : "x") : SUCCEEDED(hr) ? (answer ? "1" : "0") : "f";
  }
  return text;
}

TEST_F(ReleaseChecksTest, EveryKnownReleaseInEitherReleaseTable) {
  // 1.3.-1 lies between 1.2.0 and 1.3.0: at least 1.3.-1 for 1.3.0, not at least 1.3.0 for 1.3.-1.
  const char* expected[] = {"0 0 0 100000", "1 1 0 110000", "2 1 0 111000",
                            "3 1 0 111100", "4 1 0 111110", "5 1 1 111111"};
  for (bool releaseInfoTable : {false, true}) {
    for (size_t i = 0; i < kGeodatabaseReleases.size(); ++i) {
      const GeodatabaseRelease& release = kGeodatabaseReleases[i];
      SCOPED_TRACE(std::to_string(release.major) + "." + std::to_string(release.minor) + "." +
                   std::to_string(release.bugfix) + (releaseInfoTable ? " in GDB_ReleaseInfo" : ""));
      auto workspace = OpenRelease(release, releaseInfoTable);
      ASSERT_TRUE(workspace);
      LONG major = -9, minor = -9, bugfix = -9;
      EXPECT_EQ(ReadReleaseRecord(workspace.Get(), &major, &minor, &bugfix), S_OK);
      EXPECT_EQ((GeodatabaseRelease{major, minor, bugfix}), release);
      // The handled fall-back from GDB_Release leaves no error information for the next report.
      IErrorInfo* pending = nullptr;
      EXPECT_EQ(GetErrorInfo(0, &pending), S_FALSE);
      if (pending) pending->Release();
      EXPECT_EQ(LookupReleaseIndex(major, minor, bugfix), LONG(i));
      EXPECT_EQ(Answers(workspace.Get()), expected[i]);
    }
  }
}

TEST_F(ReleaseChecksTest, UnknownReleasesAndNullArguments) {
  const GeodatabaseRelease unknown[] = {{0, 0, 0}, {1, 3, 1}, {1, 4, 0}, {2, 0, 0}, {1, 2, -1}, {0, 0, -2}};
  VARIANT_BOOL answer = VARIANT_TRUE;
  for (const GeodatabaseRelease& release : unknown) {
    EXPECT_EQ(LookupReleaseIndex(release.major, release.minor, release.bugfix), -1);
    // Refused before the workspace is read: a null one would fail otherwise.
    answer = VARIANT_TRUE;
    EXPECT_EQ(IsReleaseAtLeast(workspace_.Get(), release.major, release.minor, release.bugfix, &answer), E_INVALIDARG);
    EXPECT_EQ(answer, VARIANT_FALSE);
  }
  LONG value = 0;
  EXPECT_EQ(ReadReleaseRecord(nullptr, &value, &value, &value), E_POINTER);
  EXPECT_EQ(ReadReleaseRecord(workspace_.Get(), &value, nullptr, &value), E_POINTER);
  EXPECT_EQ(GetReleaseIndex(workspace_.Get(), nullptr), E_POINTER);
  EXPECT_EQ(IsCurrentRelease(nullptr, &answer), E_POINTER);
  EXPECT_EQ(IsLaterThanFirstRelease(workspace_.Get(), nullptr), E_POINTER);
  EXPECT_EQ(IsReleaseAtLeast(nullptr, 1, 3, 0, &answer), E_POINTER);
}

TEST_F(ReleaseChecksTest, AnEmptyReleaseTableIsAnUnknownRelease) {
  ASSERT_EQ(Execute(u"DELETE FROM GDB_Release"), S_OK);
  LONG major = -9, minor = -9, bugfix = -9;
  EXPECT_EQ(ReadReleaseRecord(workspace_.Get(), &major, &minor, &bugfix), S_FALSE);
  EXPECT_EQ((GeodatabaseRelease{major, minor, bugfix}), (GeodatabaseRelease{0, 0, 0}));
  EXPECT_EQ(Answers(workspace_.Get()), "-1 0 0 xxxxxx");
}

TEST_F(ReleaseChecksTest, AMissingReleaseColumnIsReported) {
  // A file whose release is in GDB_ReleaseInfo gets a GDB_Release without Bugfix: that one is read.
  auto workspace = OpenRelease({1, 2, 0}, true);
  ASSERT_TRUE(workspace);
  ASSERT_EQ(workspace->ExecuteSQL(BString(u"CREATE TABLE GDB_Release (Major INTEGER, Minor INTEGER)")), S_OK);
  ASSERT_EQ(workspace->ExecuteSQL(BString(u"INSERT INTO GDB_Release VALUES (1, 2)")), S_OK);
  LONG major = -9, minor = -9, bugfix = -9;
  EXPECT_EQ(ReadReleaseRecord(workspace.Get(), &major, &minor, &bugfix), kFieldNotFound);
  EXPECT_EQ(major, 0);
  const std::u16string message = PendingError();
  EXPECT_NE(message.find(u"An expected Field was not found"), std::u16string::npos);
  EXPECT_NE(message.find(u"GDB_Release"), std::u16string::npos);
  EXPECT_EQ(Answers(workspace.Get()), "fail fail fail ffffff");
}

TEST_F(ReleaseChecksTest, OnlyAServerWorkspaceHasNoReleaseInfoFallback) {
  auto workspace = OpenRelease({1, 1, 0}, true);
  ASSERT_TRUE(workspace);
  const struct {
    LONG type;
    HRESULT expected;
  } cases[] = {{0, S_OK}, {1, S_OK}, {2, kTableNotFound}, {3, S_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    WorkspaceStandIn standIn(workspace.Get(), c.type);
    LONG major = -9, minor = -9, bugfix = -9;
    EXPECT_EQ(ReadReleaseRecord(&standIn, &major, &minor, &bugfix), c.expected);
    EXPECT_EQ(major, c.expected == S_OK ? 1 : 0);
  }
  // Without the table access or the system-table naming nothing is read.
  for (const IID& hidden : {IID_IWorkspaceTableAccess, IID_ISystemTableNaming}) {
    WorkspaceStandIn standIn(workspace.Get(), 1, {hidden});
    LONG value = 0;
    EXPECT_EQ(ReadReleaseRecord(&standIn, &value, &value, &value), E_NOINTERFACE);
  }
}

}  // namespace
}  // namespace sqlite_test
