// A workspace's related-object messaging scope, on each provider: one per workspace, opened once
// until its opener closes it, holding its own copy of the opener's set (later additions stay in the
// scope, the opener's set is neither changed nor left mid-walk), and refusing null arguments.
#include <vector>

#include "test_support/provider_fixture.h"
#include "wendle/object_set.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using RelatedMessageScopeTest = test_support::ProviderTest;

// The members of `set` from the first; the set is left reset.
std::vector<IUnknown*> Members(IObjectSet* set) {
  std::vector<IUnknown*> members;
  InterfacePtr<IUnknown> member;
  set->Reset();
  while (set->Next(member.Reset()) == S_OK) members.push_back(member.Get());
  set->Reset();
  return members;
}

TEST_P(RelatedMessageScopeTest, OneScopeFromItsOpeningToItsClosing) {
  auto scope = As<IRelatedMessageScope>(workspace_);
  auto first = Create<IUnknown>(CLSID_PointGeometry);
  auto second = Create<IUnknown>(CLSID_PointGeometry);
  auto third = Create<IUnknown>(CLSID_PointGeometry);
  auto opening = Create<IObjectSet>(CLSID_ObjectSet);
  opening->Add(first.Get());
  opening->Add(second.Get());
  opening->Next(InterfacePtr<IUnknown>().Reset());  // mid-walk: the scope reads it whole

  InterfacePtr<IObjectSet> current;
  EXPECT_EQ(scope->CurrentSet(current.Reset()), S_FALSE);
  EXPECT_FALSE(current);
  VARIANT_BOOL started = VARIANT_FALSE;
  EXPECT_EQ(scope->BeginScope(opening.Get(), &started), S_OK);
  EXPECT_EQ(started, VARIANT_TRUE);
  ASSERT_EQ(scope->CurrentSet(current.Reset()), S_OK);
  EXPECT_FALSE(current.EqualIdentity(opening));
  EXPECT_EQ(Members(current.Get()), (std::vector<IUnknown*>{first.Get(), second.Get()}));
  InterfacePtr<IUnknown> next;
  EXPECT_EQ(opening->Next(next.Reset()), S_OK);
  EXPECT_TRUE(next.EqualIdentity(first)) << "the opener's set is left reset";

  // Another opening finds it open and changes nothing; what a caller adds to the scope's set stays,
  // what the opener takes out of its own set does not leave the scope.
  auto other = Create<IObjectSet>(CLSID_ObjectSet);
  other->Add(third.Get());
  started = VARIANT_TRUE;
  EXPECT_EQ(scope->BeginScope(other.Get(), &started), S_FALSE);
  EXPECT_EQ(started, VARIANT_FALSE);
  EXPECT_EQ(current->Add(third.Get()), S_OK);
  EXPECT_EQ(opening->Remove(first.Get()), S_OK);
  InterfacePtr<IObjectSet> again;
  ASSERT_EQ(scope->CurrentSet(again.Reset()), S_OK);
  EXPECT_EQ(Members(again.Get()), (std::vector<IUnknown*>{first.Get(), second.Get(), third.Get()}));
  EXPECT_EQ(Members(opening.Get()), std::vector<IUnknown*>{second.Get()});

  // Each workspace of the geodatabase keeps its own scope.
  auto secondWorkspace = SecondWorkspace();
  InterfacePtr<IObjectSet> elsewhere;
  EXPECT_EQ(As<IRelatedMessageScope>(secondWorkspace)->CurrentSet(elsewhere.Reset()), S_FALSE);

  EXPECT_EQ(scope->EndScope(), S_OK);
  EXPECT_EQ(scope->CurrentSet(again.Reset()), S_FALSE);
  EXPECT_FALSE(again);
  EXPECT_EQ(scope->EndScope(), S_FALSE);
  EXPECT_EQ(scope->BeginScope(other.Get(), &started), S_OK);
  EXPECT_EQ(started, VARIANT_TRUE);
  EXPECT_EQ(scope->EndScope(), S_OK);
}

TEST_P(RelatedMessageScopeTest, NullArgumentsAreRefused) {
  auto scope = As<IRelatedMessageScope>(workspace_);
  auto set = Create<IObjectSet>(CLSID_ObjectSet);
  VARIANT_BOOL started = VARIANT_TRUE;
  EXPECT_EQ(scope->BeginScope(nullptr, &started), E_POINTER);
  EXPECT_EQ(started, VARIANT_FALSE);
  EXPECT_EQ(scope->BeginScope(set.Get(), nullptr), E_POINTER);
  EXPECT_EQ(scope->CurrentSet(nullptr), E_POINTER);
  InterfacePtr<IObjectSet> current;
  EXPECT_EQ(scope->CurrentSet(current.Reset()), S_FALSE) << "no scope was opened";
}

KESTRUM_FOR_EACH_PROVIDER(RelatedMessageScopeTest);

}  // namespace
