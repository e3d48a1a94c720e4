// The merge of a join search's filter with the join's source filter: where clauses, sub-fields and
// record-number sets.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "com/class_ids.h"
#include "interfaces/idsets.h"
#include "querytables/rel_query_table_helpers.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

std::u16string WhereOf(IRowFilter* filter) {
  BString where;
  EXPECT_EQ(filter->WhereClause(&where), S_OK);
  return std::u16string(where, where.Length());
}

std::u16string SubFieldsOf(IRowFilter* filter) {
  BString subFields;
  EXPECT_EQ(filter->SubFields(&subFields), S_OK);
  return std::u16string(subFields, subFields.Length());
}

// A record-number set over 1 .. 10 holding `ids`, as IObjectIdSet.
InterfacePtr<IObjectIdSet> Numbers(std::set<LONG> ids) {
  auto list = Create<IRecordNumberList>(CLSID_RecordNumberSet);
  EXPECT_EQ(list->Initialize(1, 10), S_OK);
  for (LONG id : ids) EXPECT_EQ(list->Add(id), S_OK);
  return As<IObjectIdSet>(list);
}

// A filter with no set and a filter with an empty one both give an empty result here, so a test
// that must tell them apart cannot rely on this alone.
std::set<LONG> Members(IRowFilter* filter) {
  InterfacePtr<IObjectIdSet> ids;
  EXPECT_EQ(As<IQueryFilterIdSet>(filter)->IdSet(ids.Reset()), S_OK);
  std::set<LONG> members;
  if (!ids) return members;
  // Next moves a position kept in the set itself, so the walk is rewound first; otherwise it could
  // start part way through.
  ids->Reset();
  for (LONG id = 0; ids->Next(&id) == S_OK;) members.insert(id);
  return members;
}

TEST(CombineFilters, MergesTheSourceFilterIntoACopyOfTheUsers) {
  InterfacePtr<IRowFilter> out;
  EXPECT_EQ(CombineFilters(nullptr, nullptr, out.Reset()), S_OK);
  EXPECT_FALSE(out);
  EXPECT_EQ(CombineFilters(nullptr, nullptr, nullptr), E_POINTER);

  // The source clause comes first, and parentheses appear only when both clauses have text: "A =
  // 1" with source "B = 2" gives "(B = 2) AND (A = 1)", but an empty side leaves the other clause
  // bare. A null entry means no filter object at all, as opposed to a filter with an empty clause.
  const struct {
    const char16_t* user;
    const char16_t* source;
    const char16_t* merged;
  } cases[] = {
      {u"A = 1", u"B = 2", u"(B = 2) AND (A = 1)"},
      {u"", u"B = 2", u"B = 2"},
      {u"A = 1", u"", u"A = 1"},
      {nullptr, u"B = 2", u"B = 2"},
      {u"A = 1", nullptr, u"A = 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.user ? c.user : u"(none)") + " / " + Utf16ToUtf8(c.source ? c.source : u"(none)"));
    auto user = c.user ? Filter(c.user, u"A,B") : InterfacePtr<IRowFilter>();
    auto source = c.source ? Filter(c.source, u"B") : InterfacePtr<IRowFilter>();
    ASSERT_EQ(CombineFilters(user.Get(), source.Get(), out.Reset()), S_OK);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out.EqualIdentity(user) || out.EqualIdentity(source));  // always a copy
    EXPECT_EQ(WhereOf(out.Get()), c.merged);
    // Sub-fields are not merged: the user's "A,B" wins whenever there is a user filter, even one
    // with an empty clause, and the source's "B" is used only when there is none.
    EXPECT_EQ(SubFieldsOf(out.Get()), c.user ? u"A,B" : u"B");
    if (user) {
      EXPECT_EQ(WhereOf(user.Get()), c.user);  // the user's filter is left as it was
    }
  }
}

// Without a set on the user's filter the source's {2, 3, 5} is taken whole; with {3, 5, 7} only
// the numbers in both remain, {3, 5}.
TEST(CombineFilters, TakesOrIntersectsTheSourcesRecordNumbers) {
  const struct {
    std::set<LONG> user;
    bool userHasSet;
    std::set<LONG> expected;
  } cases[] = {{{}, false, {2, 3, 5}}, {{3, 5, 7}, true, {3, 5}}};
  for (const auto& c : cases) {
    auto user = Filter(u"");
    auto source = Filter(u"");
    ASSERT_EQ(As<IQueryFilterIdSet>(source)->SetIdSet(Numbers({2, 3, 5}).Get()), S_OK);
    // The flag keeps "no set" apart from "an empty set", as a filter that never had SetIdSet
    // called must not be read as one that admits no rows.
    if (c.userHasSet) {
      ASSERT_EQ(As<IQueryFilterIdSet>(user)->SetIdSet(Numbers(c.user).Get()), S_OK);
    }
    InterfacePtr<IRowFilter> out;
    ASSERT_EQ(CombineFilters(user.Get(), source.Get(), out.Reset()), S_OK);
    EXPECT_EQ(Members(out.Get()), c.expected);
  }
}

}  // namespace
}  // namespace sqlite_test
