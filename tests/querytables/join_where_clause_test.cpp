// The where-clause work of joins: dialect conversion of LIKE wildcards and case-function names
// (literals and delimited identifiers left alone), a member's clause with its qualifiers stripped,
// the scope of a clause, a member's sub-fields, and whether a filter refers to a member at all.
// The members are real tables of the SQLite provider, Parcels (OBJECTID, NAME, PID) and Owners
// (OBJECTID, ADDR, PID); the other dialects are a small naming-rules double.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "interfaces/fields.h"
#include "querytables/join_where_clause.h"
#include "querytables/rel_query_table_helpers.h"
#include "schema/fake_workspace.h"
#include "test_support/join_members.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/duplicable.h"

namespace sqlite_test {
namespace {

// The naming rules of a dialect with the special characters `specials` (codes 1 to 6) and the
// function names `lower` and `upper`; the rest is not asked.
class Dialect final : public ComObject<ISqlNameRules> {
 public:
  // The texts are kept as bare pointers and never copied, so they must outlive the object. The
  // tests pass string literals, which last for the whole run.
  Dialect(std::array<const char16_t*, 6> specials, const char16_t* lower = u"LOWER", const char16_t* upper = u"UPPER")
      : ComObjectOn(nullptr), specials_(specials), lower_(lower), upper_(upper) {}

  // Attach takes over the reference the new object starts with, so the returned pointer is its one
  // owner. The tests keep that pointer in a local while the case tables hold the bare Get()
  // results.
  static InterfacePtr<IUnknown> Make(std::array<const char16_t*, 6> specials, const char16_t* lower = u"LOWER",
                                     const char16_t* upper = u"UPPER") {
    InterfacePtr<IUnknown> made;
    made.Attach(static_cast<ISqlNameRules*>(new Dialect(specials, lower, upper)));
    return made;
  }

  // Code 10 asks for the lower-case function and code 14 for the upper-case one. Any other code
  // succeeds with an empty text, so a caller sees "no such name" and not a failure. The caller
  // owns the returned string.
  HRESULT FunctionName(LONG code, BSTR* name) override {
    *name = SysAllocString(code == 10 ? lower_ : code == 14 ? upper_ : u"");
    return S_OK;
  }
  // Codes count from 1, so code 3 reads specials_[2], which is "[" in the `stars` dialect below.
  // In order they are the wildcard for any run, the wildcard for one character, the opening and
  // closing identifier delimiters, and the start and end of an escape. Codes outside 1 to 6 give
  // an empty text, as does a dialect without that character.
  HRESULT SpecialCharacter(LONG code, BSTR* text) override {
    *text = SysAllocString(code >= 1 && code <= 6 ? specials_[size_t(code - 1)] : u"");
    return S_OK;
  }
  // From here on the rules are refused and not answered with empty results, so a conversion that
  // came to depend on one of them would meet a failure code instead of a plausible blank.
  HRESULT BuildQualifiedName(BSTR d, BSTR o, BSTR t, BSTR* n) override { return ReturnNotImplemented(d, o, t, n); }
  HRESULT QualifyColumnName(BSTR t, BSTR c, BSTR* n) override { return ReturnNotImplemented(t, c, n); }
  HRESULT SplitQualifiedName(BSTR n, BSTR* d, BSTR* o, BSTR* t) override { return ReturnNotImplemented(n, d, o, t); }
  HRESULT SplitColumnName(BSTR n, BSTR* d, BSTR* o, BSTR* t, BSTR* c) override {
    return ReturnNotImplemented(n, d, o, t, c);
  }
  HRESULT ReservedWords(IEnumBSTR** w) override { return ReturnNotImplemented(w); }
  HRESULT InvalidCharacters(BSTR* c) override { return ReturnNotImplemented(c); }
  HRESULT ReservedOperation1() override { return ReturnNotImplemented(); }
  HRESULT ReservedOperation2() override { return ReturnNotImplemented(); }
  HRESULT ComparisonsNeedUpper(VARIANT_BOOL* n) override { return ReturnNotImplemented(n); }

 private:
  // Indexed by the special-character code less one. The pointers are borrowed, not owned.
  std::array<const char16_t*, 6> specials_;
  const char16_t* lower_;
  const char16_t* upper_;
};

// A null `from` or `to` stands for the default dialect, which by the cases below uses % and _ as
// wildcards and LOWER and UPPER as function names. The view is copied into a string within the
// same expression, because the converted text it looks into is a temporary.
std::u16string Converted(const char16_t* text, IUnknown* from, IUnknown* to) {
  return std::u16string(ConvertWhereDialect(String(text), from, to).View());
}

TEST(JoinWhereDialects, ConvertLikeWildcardsOnlyInsideLikeLiterals) {
  // Its brackets are identifier delimiters, which is why LIKE text between [ and ] has to come
  // through untouched. Both escape texts are empty, so nothing in a pattern can be escaped.
  auto stars = Dialect::Make({u"*", u"?", u"[", u"]", u"", u""});
  // With both an escape start and an escape end, all that stands between them is literal. In
  // 'a{*?}*' the run {*?} is kept as it is, and the final * alone becomes %.
  auto escapedRuns = Dialect::Make({u"*", u"?", u"\"", u"\"", u"{", u"}"});
  // The escape has a start but no end, so it covers just the one character after it. In 'a\**' the
  // first * belongs to the backslash and stays, and the second becomes %.
  auto oneEscape = Dialect::Make({u"*", u"?", u"\"", u"\"", u"\\", u""});
  // Without wildcards of its own the target offers nothing to convert to. The pattern must then
  // keep its % and _ and not lose them to empty replacements.
  auto noWildcards = Dialect::Make({u"", u"", u"\"", u"\"", u"", u""});
  // A pattern is converted when the keyword, in any letter case, is followed by at least one blank
  // and then the quote. In "x like 'a?b*' AND y = '*'" the pattern becomes 'a_b%', while the '*'
  // after the equals sign is an ordinary literal and stays.
  const struct {
    IUnknown* from;
    IUnknown* to;
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {stars.Get(), nullptr, u"x LIKE 'a*'", u"x LIKE 'a%'"},
      {stars.Get(), nullptr, u"x like 'a?b*' AND y = '*'", u"x like 'a_b%' AND y = '*'"},
      {stars.Get(), nullptr, u"x LIKE    'a*'", u"x LIKE    'a%'"},  // blanks before the quote are skipped
      {stars.Get(), nullptr, u"x like'a*'", u"x like'a*'"},          // no blank after the keyword
      {stars.Get(), nullptr, u"[x LIKE 'a*'] = 1", u"[x LIKE 'a*'] = 1"},  // inside a delimited identifier
      {stars.Get(), nullptr, u"'x LIKE ''a*''' = y", u"'x LIKE ''a*''' = y"},  // inside a literal
      {nullptr, stars.Get(), u"x LIKE 'a%_'", u"x LIKE 'a*?'"},
      {escapedRuns.Get(), nullptr, u"x LIKE 'a{*?}*'", u"x LIKE 'a{*?}%'"},  // an escaped run stays
      {oneEscape.Get(), nullptr, u"x LIKE 'a\\**'", u"x LIKE 'a\\*%'"},      // without an end: one unit
      {nullptr, noWildcards.Get(), u"x LIKE 'a%_'", u"x LIKE 'a%_'"},        // a target without wildcards
      {stars.Get(), stars.Get(), u"x LIKE 'a*'", u"x LIKE 'a*'"},            // one workspace: unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(Converted(c.text, c.from, c.to), c.expected) << Utf16ToUtf8(c.text);
}

TEST(JoinWhereDialects, ConvertFunctionNamesWhereTheyStartACall) {
  // Wildcards and delimiters equal the default ones, so a difference in the converted text can
  // come from the function names alone.
  auto cased = Dialect::Make({u"%", u"_", u"\"", u"\"", u"", u""}, u"LCASE", u"UCASE");
  // A name counts when it is a whole word followed by an opening parenthesis, with or without
  // blanks between. Letter case is ignored in the match, and the target's own spelling is written:
  // Lower( becomes LCASE(. XLOWER( merely ends in the name, "lower NAME" has no parenthesis, and
  // 'lower(x)' is a literal, so all three stay.
  const struct {
    IUnknown* from;
    IUnknown* to;
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {nullptr, cased.Get(), u"lower (NAME) = 'a'", u"LCASE (NAME) = 'a'"},
      {nullptr, cased.Get(), u"x = 1 AND (Lower(NAME) = 'a' OR upper(y) = 'B')",
       u"x = 1 AND (LCASE(NAME) = 'a' OR UCASE(y) = 'B')"},
      {nullptr, cased.Get(), u"XLOWER(NAME) = 'a'", u"XLOWER(NAME) = 'a'"},
      {nullptr, cased.Get(), u"lower NAME", u"lower NAME"},
      {nullptr, cased.Get(), u"NAME = 'lower(x)'", u"NAME = 'lower(x)'"},
      {cased.Get(), nullptr, u"lcase(NAME) = ucase ('a')", u"LOWER(NAME) = UPPER ('a')"},
  };
  for (const auto& c : cases) EXPECT_EQ(Converted(c.text, c.from, c.to), c.expected) << Utf16ToUtf8(c.text);
}

class JoinWhereClauseTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    // NAME exists in Parcels alone and ADDR in Owners alone, while PID and OBJECTID are in both.
    // The scope and reference tests below rely on this split: an unqualified NAME has one possible
    // member, an unqualified PID has two.
    parcels = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                  {u"NAME", kFieldTypeString, 20},
                                                  {u"PID", kFieldTypeString, 20}}));
    owners = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                {u"ADDR", kFieldTypeString, 20},
                                                {u"PID", kFieldTypeString, 20}}));
    // A failed assertion here leaves SetUp early, and gtest then skips the test body, so no test
    // runs on null members or on a half-built field list.
    ASSERT_TRUE(parcels && owners);
    // The joined fields: each member's fields, qualified by its name.
    auto joined = Create<IFieldListEdit>(CLSID_Fields);
    // Parcels goes first, so the joined list reads Parcels.OBJECTID, Parcels.NAME, Parcels.PID,
    // Owners.OBJECTID, Owners.ADDR, Owners.PID.
    for (IRowTable* member : {parcels.Get(), owners.Get()}) {
      InterfacePtr<IFieldList> fields;
      ASSERT_EQ(member->Fields(fields.Reset()), S_OK);
      LONG count = 0;
      fields->FieldCount(&count);
      for (LONG i = 0; i < count; ++i) {
        InterfacePtr<IFieldDefinition> field;
        BString name, qualified;
        ASSERT_EQ(fields->FieldAt(i, field.Reset()), S_OK);
        field->Name(&name);
        QualifyFieldName(member, name, &qualified);
        InterfacePtr<IUnknown> copy;
        // The rename and the change of type below are made on a duplicate, so that the field
        // handed out by the member's own list keeps its plain name and its type.
        ASSERT_EQ(As<IDuplicable>(field)->Duplicate(copy.Reset()), S_OK);
        ASSERT_EQ(As<IFieldDefinitionEdit>(copy)->SetName(qualified), S_OK);
        LONG type = 0;
        field->Type(&type);
        if (type == kFieldTypeOID && member == owners.Get()) {  // one object-ID field per list
          ASSERT_EQ(As<IFieldDefinitionEdit>(copy)->SetType(kFieldTypeInteger), S_OK);
        }
        ASSERT_EQ(joined->AddField(As<IFieldDefinition>(copy).Get()), S_OK);
      }
    }
    output = As<IFieldList>(joined);
  }

  // Parcels takes the source side and Owners the destination side. One argument sets both of the
  // trailing flags, so the tests cover names that are qualified throughout or not at all. Each
  // call gives a fresh object without the scope or evaluator of an earlier analysis.
  std::unique_ptr<JoinWhereClause> Clause(bool qualified = true) {
    return std::make_unique<JoinWhereClause>(parcels.Get(), owners.Get(), nullptr, output.Get(), qualified, qualified);
  }

  InterfacePtr<IRowTable> parcels, owners;
  InterfacePtr<IFieldList> output;
};

TEST_F(JoinWhereClauseTest, QualifiesMemberFieldNamesOnce) {
  // A name that already has a qualifier is left alone even when that qualifier is another table's:
  // Owners.ADDR asked of Parcels does not become Parcels.Owners.ADDR.
  const struct {
    IUnknown* table;
    const char16_t* name;
    const char16_t* expected;
  } cases[] = {{parcels.Get(), u"NAME", u"Parcels.NAME"}, {parcels.Get(), u"Owners.ADDR", u"Owners.ADDR"}};
  for (const auto& c : cases) {
    BString qualified;
    QualifyFieldName(c.table, BString(c.name), &qualified);
    EXPECT_EQ(std::u16string(qualified, qualified.Length()), c.expected);
  }
  // A field list has no dataset name to put in front, and the result is then a null string, not
  // the bare field name.
  BString none;
  QualifyFieldName(output.Get(), BString(u"NAME"), &none);  // not a dataset
  EXPECT_EQ(static_cast<BSTR>(none), nullptr);
}

TEST_F(JoinWhereClauseTest, ClassifiesTheScopeByTheNamesOfTheClause) {
  // Both the qualified Parcels.NAME and the bare NAME lead to the source, so together they still
  // give kScopeSource. An empty clause is a success with no scope. An unknown name and a syntax
  // error both fail and leave the scope at kScopeNone.
  const struct {
    const char16_t* where;
    HRESULT analysed;
    WhereScope scope;
  } cases[] = {
      {u"", S_OK, kScopeNone},
      {u"Parcels.NAME = 'x' AND NAME <> 'y'", S_OK, kScopeSource},
      {u"Owners.ADDR LIKE 'M%'", S_OK, kScopeDestination},
      {u"Parcels.NAME = Owners.ADDR", S_OK, kScopeBoth},
      {u"PID = 'p1'", S_OK, kScopeBoth},  // one name found in both members
      {u"NOPE = 1", E_FAIL, kScopeNone},
      {u"NAME = = 1", E_FAIL, kScopeNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.where));
    auto clause = Clause();
    EXPECT_EQ(clause->AnalyzeWhereClause(Filter(c.where).Get()), c.analysed);
    EXPECT_EQ(clause->Scope(), c.scope);
    // An evaluator exists exactly when a clause that is not empty was analysed successfully. Code
    // that uses it has to allow for null after S_OK, because the empty clause gives that too.
    EXPECT_EQ(clause->Evaluator() != nullptr, c.analysed == S_OK && c.where[0] != 0);
  }
}

TEST_F(JoinWhereClauseTest, RewritesAMembersClauseWithoutItsQualifierOutsideLiterals) {
  // The dot in 'a.b' and the whole of 'Parcels.NAME' lie inside literals and are data, so they
  // survive. Outside the quotes each Parcels. prefix is removed.
  const struct {
    const char16_t* where;
    const char16_t* forParcels;
  } cases[] = {
      {u"'a.b' = Parcels.NAME", u"'a.b' = NAME"},
      {u"Parcels.NAME = 'Parcels.NAME' OR Parcels.PID = 'p'", u"NAME = 'Parcels.NAME' OR PID = 'p'"},
  };
  for (const auto& c : cases) {
    auto clause = Clause();
    // The rewritten clause is stored back into the filter it came from, so every case needs a
    // filter of its own.
    auto filter = Filter(c.where);
    ASSERT_EQ(clause->AnalyzeWhereClause(filter.Get()), S_OK) << Utf16ToUtf8(c.where);
    ASSERT_EQ(clause->RewriteWhereForMember(parcels.Get(), filter.Get()), S_OK);
    BString rewritten;
    filter->WhereClause(&rewritten);
    EXPECT_EQ(std::u16string(rewritten, rewritten.Length()), c.forParcels);
  }
  // A member of a dialect with other identifier delimiters gets its own around the names.
  InterfacePtr<IWorkspace> bracketed;
  // The raw pointer is kept for setting the delimiters, which happens before the rewrite asks for
  // them. The reference itself belongs to `bracketed`.
  auto* brackets = new schema_test::FakeSqlWorkspace();
  bracketed.Attach(static_cast<IWorkspace*>(brackets));
  brackets->openDelimiter = u"[";
  brackets->closeDelimiter = u"]";
  InterfacePtr<IRowTable> bracketedParcels;
  // The double carries the name Parcels too, so its qualifier is stripped as for the real table,
  // and the delimiters are what differs.
  bracketedParcels.Attach(static_cast<IRowTable*>(new schema_test::FakeTable(u"Parcels", u"OBJECTID", bracketed.Get())));
  {
    auto clause = Clause();
    // The delimited "NAME" becomes [NAME], the same text inside the literal keeps its double
    // quotes, and Parcels.PID, which had no delimiters, becomes a bare PID without gaining any.
    auto filter = Filter(u"\"NAME\" = 'a \"NAME\" b' AND Parcels.PID = 'p'");
    ASSERT_EQ(clause->AnalyzeWhereClause(filter.Get()), S_OK);
    ASSERT_EQ(clause->RewriteWhereForMember(bracketedParcels.Get(), filter.Get()), S_OK);
    BString rewritten;
    filter->WhereClause(&rewritten);
    EXPECT_EQ(std::u16string(rewritten, rewritten.Length()), u"[NAME] = 'a \"NAME\" b' AND PID = 'p'");
  }
  // A member whose workspace takes qualified names (type 0, dictionary look-ups on) keeps them.
  InterfacePtr<IWorkspace> typeZero;
  typeZero.Attach(new test_support::TypeZeroWorkspace(workspace_.Get()));
  test_support::JoinMemberClass* member = nullptr;
  auto qualifiedParcels = As<IRowTable>(test_support::JoinMemberClass::Over(parcels.Get(), typeZero.Get(), &member));
  EXPECT_FALSE(MemberTakesUnqualifiedNames(qualifiedParcels.Get()));
  EXPECT_TRUE(MemberTakesUnqualifiedNames(parcels.Get()));  // the provider's workspace is of type 1
  auto clause = Clause();
  auto filter = Filter(u"Parcels.NAME = 'x'");
  ASSERT_EQ(clause->AnalyzeWhereClause(filter.Get()), S_OK);
  ASSERT_EQ(clause->RewriteWhereForMember(qualifiedParcels.Get(), filter.Get()), S_OK);
  BString kept;
  filter->WhereClause(&kept);
  EXPECT_EQ(std::u16string(kept, kept.Length()), u"Parcels.NAME = 'x'");
}

TEST_F(JoinWhereClauseTest, BuildsAMembersSubFieldsWithItsKeyAndObjectId) {
  // For "Parcels.NAME,Owners.ADDR" the foreign field is dropped and NAME loses its qualifier, then
  // the key PID and the object ID are appended in that order. A field already listed is not added
  // twice, so "OBJECTID" gains PID alone. "*" and the empty list pass through as they are.
  const struct {
    const char16_t* subFields;
    const char16_t* expected;
  } cases[] = {
      {u"*", u"*"},
      {u"", u""},
      {u"Parcels.NAME,Owners.ADDR", u"NAME,PID,OBJECTID"},
      {u"NAME, PID", u"NAME,PID,OBJECTID"},
      {u"OBJECTID", u"OBJECTID,PID"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::u16string(BuildMemberSubFields(parcels.Get(), String(c.subFields), String(u"PID")).View()),
              c.expected)
        << Utf16ToUtf8(c.subFields);
  }
}

TEST_F(JoinWhereClauseTest, TellsWhetherAFilterRefersToAMember) {
  // Sub-fields and where clause both count, so either can bring a member in: "Parcels.NAME" with
  // (Owners.ADDR = 'x') refers to both. In the unqualified cases a bare name is looked for in each
  // member, and XADDR and ADDRESS do not match ADDR although they contain it.
  const struct {
    const char16_t* subFields;
    const char16_t* where;
    bool qualified;
    bool parcelsReferred, ownersReferred;
  } cases[] = {
      {u"*", u"", true, true, true},
      {u"Owners.ADDR", u"", true, false, true},
      {u"Parcels.NAME", u"Parcels.NAME = 'Owners.ADDR'", true, true, false},  // literals do not count
      {u"Parcels.NAME", u"(Owners.ADDR = 'x')", true, true, true},
      {u"NAME", u"", false, true, false},
      {u"NAME", u"ADDR='x'", false, true, true},
      {u"NAME", u"XADDR = 1 OR ADDRESS = 2", false, true, false},  // only whole names count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.subFields) + " / " + Utf16ToUtf8(c.where));
    auto clause = Clause(c.qualified);
    auto filter = Filter(c.where, c.subFields);
    // The filter is passed without an earlier AnalyzeWhereClause, so the answer comes from its
    // texts and the members' fields, not from a stored scope.
    EXPECT_EQ(clause->FilterReferencesTable(parcels.Get(), filter.Get()), c.parcelsReferred);
    EXPECT_EQ(clause->FilterReferencesTable(owners.Get(), filter.Get()), c.ownersReferred);
  }
}

TEST(JoinWhereNames, HasTableQualifierNeedsTheNameAndASeparator) {
  // The table name has to be followed at once by a dot or a colon. The comparison respects letter
  // case, and neither a longer name that begins with the table's nor the bare table name passes.
  EXPECT_TRUE(HasTableQualifier(u"Parcels.NAME", u"Parcels"));
  EXPECT_TRUE(HasTableQualifier(u"Parcels:NAME", u"Parcels"));
  EXPECT_FALSE(HasTableQualifier(u"parcels.NAME", u"Parcels"));
  EXPECT_FALSE(HasTableQualifier(u"ParcelsX.NAME", u"Parcels"));
  EXPECT_FALSE(HasTableQualifier(u"Parcels", u"Parcels"));
}

}  // namespace
}  // namespace sqlite_test
