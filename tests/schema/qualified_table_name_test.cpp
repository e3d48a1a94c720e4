/*
 * Checks how a dotted table name splits into database, owner and table, and how a name without an
 * owner takes one from the workspace's connection. The first test feeds the same names through the
 * constructors and through assignment, and compares snapshots of the four texts. The fixture then
 * shares one property set with a fake workspace. QualifyWithUser reads USER from that set, lets
 * the workspace build the full name and parses the answer back into the parts.
 */
#include "schema/qualified_table_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "schema/fake_workspace.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace {

using schema_test::FakeSqlWorkspace;
using schema_test::PlainWorkspace;
using Part = std::optional<std::u16string>;

// Keeps a null pointer apart from empty text: null becomes nullopt, while "" stays a present,
// empty part. The expected values below depend on that difference.
Part PartOf(const OLECHAR* text) { return text ? Part(text) : std::nullopt; }

struct Parts {
  Part database, owner, table, qualified;
  bool operator==(const Parts&) const = default;
};
Parts PartsOf(const QualifiedTableName& name) {
  return {PartOf(name.Database()), PartOf(name.Owner()), PartOf(name.Table()), PartOf(name.QualifiedName())};
}
// Lets a failed comparison print its four texts, with a null part shown as (null) so that it does
// not look like an empty one.
std::ostream& operator<<(std::ostream& out, const Parts& parts) {
  for (const Part& part : {parts.database, parts.owner, parts.table, parts.qualified})
    out << (part ? String(part->c_str()).ToUtf8() : "(null)") << " | ";
  return out;
}

// The first dot ends the database and the last dot starts the table, so "A.B.C.D" gives A, B.C and
// D. With a single dot the text before it is the owner, and the database stays null.
TEST(QualifiedTableNameTest, SplitsAtTheFirstAndLastDotAndRebuilds) {
  const std::nullopt_t none = std::nullopt;
  struct Case {
    const char16_t* name;
    Parts expected;
  } cases[] = {
      {u"PARCELS", {none, none, u"PARCELS", u"PARCELS"}},
      {u"GIS.PARCELS", {none, u"GIS", u"PARCELS", u"GIS.PARCELS"}},
      {u"DB.GIS.PARCELS", {u"DB", u"GIS", u"PARCELS", u"DB.GIS.PARCELS"}},
      {u"A.B.C.D", {u"A", u"B.C", u"D", u"A.B.C.D"}},
      {u".PARCELS", {none, u"", u"PARCELS", u".PARCELS"}},
      {u"PARCELS.", {none, u"PARCELS", u"", u"PARCELS."}},
      {u"A..B", {u"A", u"", u"B", u"A..B"}},
      {u"", {none, none, u"", u""}},
      {nullptr, {none, none, none, none}},
  };
  for (const Case& c : cases) {
    QualifiedTableName fromText(c.name);
    EXPECT_EQ(PartsOf(fromText), c.expected) << (c.name ? String(c.name).ToUtf8() : "(null)");
    if (c.name) {
      EXPECT_EQ(PartsOf(QualifiedTableName(String(c.name))), c.expected);
    }
    // Starts with three filled parts, so a shorter or null name must also reset the parts it does
    // not supply.
    QualifiedTableName reused(u"X.Y.Z");
    reused = c.name;
    EXPECT_EQ(PartsOf(reused), c.expected);
  }
}

TEST(QualifiedTableNameTest, ClearAndComposeWorkOnTheParts) {
  QualifiedTableName name(u"DB.GIS.PARCELS");
  name.Clear();
  EXPECT_EQ(PartsOf(name), Parts{});
  name.Compose();
  // Without a table, Compose leaves the full name null rather than empty.
  EXPECT_EQ(name.QualifiedName(), nullptr);
}

class QualifyWithUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(properties.CreateInstance(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  }

  // A workspace of the given dialect whose connection names `user` (none: no USER property).
  InterfacePtr<IWorkspace> Workspace(FakeSqlWorkspace* fake, const char16_t* user) {
    // A null user writes nothing, so a USER set earlier in the same test stays in the shared
    // property set.
    if (user) properties->SetProperty(BString(u"USER"), Variant(user));
    fake->properties = properties.Get();
    InterfacePtr<IWorkspace> workspace;
    // The returned pointer holds the fake's reference, so a test may use its raw pointer while
    // that pointer is in scope.
    workspace.Attach(fake);
    return workspace;
  }

  InterfacePtr<IPropertyCollection> properties;
};

TEST_F(QualifyWithUserTest, ABareNameGetsTheConnectedUserAsOwner) {
  auto* fake = new FakeSqlWorkspace(/*withOwners=*/true);
  auto workspace = Workspace(fake, u"gis");
  QualifiedTableName name(u"PARCELS");
  // S_FALSE reports that the owner was filled in from USER. A name that already has an owner gets
  // S_OK.
  EXPECT_EQ(name.QualifyWithUser(workspace.Get()), S_FALSE);
  ASSERT_EQ(fake->built.size(), 1u);
  // The missing database reaches the builder as empty text, not as null.
  EXPECT_EQ(fake->built[0], (std::array<std::u16string, 3>{u"", u"gis", u"PARCELS"}));
  EXPECT_EQ(PartsOf(name), (Parts{std::nullopt, u"gis", u"PARCELS", u"gis.PARCELS"}));
}

TEST_F(QualifyWithUserTest, TheWorkspacesAnswerDecidesTheParts) {
  // A dialect without owners builds the bare name again; the owner goes with the re-parse.
  auto* fake = new FakeSqlWorkspace();
  auto workspace = Workspace(fake, u"gis");
  QualifiedTableName name(u"PARCELS");
  EXPECT_EQ(name.QualifyWithUser(workspace.Get()), S_FALSE);
  EXPECT_EQ(PartsOf(name), (Parts{std::nullopt, std::nullopt, u"PARCELS", u"PARCELS"}));

  // A name with an owner keeps it and is still rebuilt by the workspace.
  QualifiedTableName owned(u"DB.GIS.PARCELS");
  // S_OK even though the owner disappears from the parts: no user was filled in, and the
  // workspace's answer PARCELS replaced all three.
  EXPECT_EQ(owned.QualifyWithUser(workspace.Get()), S_OK);
  EXPECT_EQ(fake->built.back(), (std::array<std::u16string, 3>{u"DB", u"GIS", u"PARCELS"}));
  EXPECT_EQ(PartsOf(owned), (Parts{std::nullopt, std::nullopt, u"PARCELS", u"PARCELS"}));
}

TEST_F(QualifyWithUserTest, WithoutAUserOnlyAnOwnedNameFails) {
  auto* fake = new FakeSqlWorkspace(true);
  auto workspace = Workspace(fake, nullptr);
  QualifiedTableName owned(u"GIS.PARCELS");
  // The missing user is an error for an owned name, although its owner would not have been
  // replaced. The bare name below succeeds unchanged, and neither call reaches the builder.
  EXPECT_EQ(owned.QualifyWithUser(workspace.Get()), kPropertyNotFound);
  QualifiedTableName bare(u"PARCELS");
  EXPECT_EQ(bare.QualifyWithUser(workspace.Get()), S_OK);
  EXPECT_EQ(PartsOf(bare), (Parts{std::nullopt, std::nullopt, u"PARCELS", u"PARCELS"}));
  EXPECT_TRUE(fake->built.empty());

  // An empty USER, or connection properties that cannot be read, count as no user.
  properties->SetProperty(BString(u"USER"), Variant(u""));
  EXPECT_EQ(owned.QualifyWithUser(workspace.Get()), kPropertyNotFound);
  fake->properties = nullptr;
  EXPECT_EQ(owned.QualifyWithUser(workspace.Get()), kPropertyNotFound);
  EXPECT_EQ(bare.QualifyWithUser(workspace.Get()), S_OK);
}

TEST_F(QualifyWithUserTest, FailuresKeepTheOwnerFilledIn) {
  QualifiedTableName name(u"PARCELS");
  EXPECT_EQ(name.QualifyWithUser(nullptr), E_POINTER);

  auto* plain = new PlainWorkspace();
  plain->properties = properties.Get();
  properties->SetProperty(BString(u"USER"), Variant(u"gis"));
  InterfacePtr<IWorkspace> withoutParser;
  withoutParser.Attach(plain);
  // USER is read and stored as owner before the workspace is asked for its name builder. The
  // failure therefore leaves owner gis beside the old full name PARCELS.
  EXPECT_EQ(name.QualifyWithUser(withoutParser.Get()), E_FAIL);
  EXPECT_EQ(PartsOf(name), (Parts{std::nullopt, u"gis", u"PARCELS", u"PARCELS"}));

  auto* fake = new FakeSqlWorkspace(true);
  fake->buildResult = E_UNEXPECTED;
  auto failing = Workspace(fake, u"gis");
  QualifiedTableName other(u"ROADS");
  // The builder's own error code is passed on unchanged, again after the owner was filled in.
  EXPECT_EQ(other.QualifyWithUser(failing.Get()), E_UNEXPECTED);
  EXPECT_EQ(PartOf(other.Owner()), Part(u"gis"));
}

}  // namespace
