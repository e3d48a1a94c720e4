/*
 * Checks the WHERE-clause evaluator by running clauses over known values and comparing the
 * three-valued answer or the error code. The clause tables go through Evaluate, which runs a
 * clause over one fixture row and, when it does not match, runs its negation to tell false from
 * null. Other tests drive the evaluator directly through its order of calls (construct, list field
 * names, bind one type per name, match one value per name) to pin its state between steps. The
 * random tests, with fixed seeds, compare two routes to one answer: lists with written-out
 * comparisons, short-cut with full evaluation, constant patterns with the plain matcher.
 */
#include "schema/where_clause_evaluator.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ole/variant.h"
#include "system/text.h"
#include "system/time.h"

namespace {

// Field type codes of the fixture.
constexpr int32_t kSmallInteger = 0, kInteger = 1, kSingle = 2, kDouble = 3, kString = 4, kDate = 5, kObjectId = 6,
                  kGeometry = 7;

// The declared type and the type the value really holds are separate, so a row can hold a value
// that does not fit its column.
struct FixtureField {
  const char16_t* name;
  int32_t type;
  Variant value;
};

Variant DateValue(const char16_t* text) {
  Variant source(text), date;
  date.ChangeType(VT_DATE, &source);
  return date;
}

// Differs from a default-constructed Variant(), which the UNSET column holds; the tables expect
// both to read as null.
Variant Null() {
  Variant value;
  value.vt = VT_NULL;
  return value;
}

// A variant stores true as -1, which is why the number table expects FLAG = -1 to hold.
Variant Boolean(bool value) { return Variant(value); }

// The one row every table below is evaluated over.
std::vector<FixtureField> FixtureRow() {
  std::vector<FixtureField> row;
  row.push_back({u"NAME", kString, Variant(u"ab")});
  row.push_back({u"PADDED", kString, Variant(u"ab  ")});
  // The tab sorts below the blank that pads the shorter NAME, so TABBED < NAME is true although
  // TABBED is the longer text.
  row.push_back({u"TABBED", kString, Variant(u"ab\t")});
  row.push_back({u"QUOTE", kString, Variant(u"it's")});
  row.push_back({u"CITY", kString, Variant(u"K\u00f6ln")});
  row.push_back({u"BX", kString, Variant(u"bx")});
  row.push_back({u"PCT", kString, Variant(u"5%")});
  row.push_back({u"DASH", kString, Variant(u"-")});
  row.push_back({u"LONG", kString, Variant(u"xaxbxbc")});
  row.push_back({u"EMPTY", kString, Variant(u"")});
  row.push_back({u"NOTE", kString, Null()});
  row.push_back({u"LABEL", kString, Variant(int32_t(12))});  // a number in a text column
  row.push_back({u"POP", kInteger, Variant(int32_t(1000))});
  row.push_back({u"AREA", kDouble, Variant(2.5)});
  Variant small;
  // Filled by hand to get a 16-bit integer, where POP and CODE hold 32-bit ones.
  small.vt = VT_I2;
  small.iVal = 7;
  row.push_back({u"SMALL", kSmallInteger, small});
  Variant ratio;
  ratio.vt = VT_R4;
  // 0.5 is exact in single precision, so RATIO = .5 holds after widening to double; a value such
  // as 0.1 would not compare equal.
  ratio.fltVal = 0.5f;
  row.push_back({u"RATIO", kSingle, ratio});
  row.push_back({u"CODE", kObjectId, Variant(int32_t(42))});
  row.push_back({u"FLAG", kInteger, Boolean(true)});
  row.push_back({u"NONE", kInteger, Null()});
  row.push_back({u"UNSET", kInteger, Variant()});
  row.push_back({u"BADNUM", kInteger, Variant(u"12")});  // text in a number column
  row.push_back({u"BORN", kDate, DateValue(u"2020-06-15")});
  // A null interface pointer is not a null value: SHAPE IS NOT NULL is true, and comparing SHAPE
  // is an error instead of a null result.
  row.push_back({u"SHAPE", kGeometry, Variant(static_cast<IUnknown*>(nullptr))});
  return row;
}

// What evaluating a clause over the fixture row gave: a truth value, or the error code of the
// step that stopped it.
struct Outcome {
  char truth;  // 'T', 'F', 'N' (null), or 'E' with `code`
  int32_t code = 0;
  // An error equals only the same error; T, F and N keep code 0, so for them the letter decides.
  bool operator==(const Outcome& other) const { return truth == other.truth && code == other.code; }
};
const Outcome T{'T'}, F{'F'}, N{'N'};
Outcome E(int32_t code) { return {'E', code}; }

// GoogleTest uses this operator to print outcomes in failure messages. It has to stay in the
// namespace of Outcome to be found there.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return outcome.truth == 'E' ? out << "error " << outcome.code : out << outcome.truth;
}

// Follows the users' calling order: construct, collect names, bind their types, match. Answers
// false (and the code) at the first step that fails.
struct Evaluation {
  // Run hands out pointers into this vector, so it must not grow or be replaced while a clause is
  // matched.
  std::vector<FixtureField> row = FixtureRow();

  // On failure only outcome is set; on success only matched is, and outcome keeps what the caller
  // put in it.
  bool Run(const std::u16string& clause, Outcome& outcome, bool& matched) {
    WhereClauseEvaluator evaluator(String(clause.c_str()));
    // Missing field types are no failure yet, since binding below supplies them. Any other error,
    // such as bad syntax, ends the run here with its code.
    if (!evaluator.IsValid() && evaluator.GetErrorCode() != kWhereNeedsFieldTypes)
      return outcome = E(evaluator.GetErrorCode()), false;
    StringArray names;
    // EXPECT instead of ASSERT, because the fatal form cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(evaluator.GetFieldNames(names));
    BaseArray<int32_t> types(names.Count());
    BaseArray<Variant*> values(names.Count());
    // Adds one type and one value per reference, not per distinct column, and in the same order as
    // the names. POP = 0 OR POP = 1 OR POP = 1000 gives three entries that all point to the same
    // value.
    for (const String& name : names) {
      FixtureField* field = Find(name);
      if (!field) {
        ADD_FAILURE() << "no fixture field " << name.ToUtf8();
        return outcome = E(-1), false;
      }
      types.Add(field->type);
      values.Add(&field->value);
    }
    // True means that the types were accepted, not that they fit the clause: POP = 'x' binds and
    // then shows a type mismatch in the error code, which the next line reads.
    EXPECT_TRUE(evaluator.BindFieldTypes(types));
    if (!evaluator.IsValid()) return outcome = E(evaluator.GetErrorCode()), false;
    matched = evaluator.Matches(values);
    // Matches answers false both for a row that does not match and for a step that failed; the
    // error code tells them apart.
    if (evaluator.GetErrorCode() != kWhereValid) return outcome = E(evaluator.GetErrorCode()), false;
    return true;
  }

  // Ignores case, so a clause that writes pop finds POP.
  FixtureField* Find(const String& name) {
    for (FixtureField& field : row)
      if (name.CompareNoCase(field.name) == 0) return &field;
    return nullptr;
  }
};

// The clause's three-valued result: a clause that neither matches nor matches when negated is null.
Outcome Evaluate(const std::u16string& clause) {
  // Both runs share this row, while each Run parses its clause into an evaluator of its own.
  Evaluation evaluation;
  Outcome outcome{'?'};
  bool matched = false;
  if (!evaluation.Run(clause, outcome, matched)) return outcome;
  if (matched) return T;
  bool negated = false;
  // The parentheses make the clause one operand. Without them NOT would take just the first
  // condition of POP = 0 OR NONE = 1. An error in this second run becomes the result.
  if (!evaluation.Run(u"NOT (" + clause + u")", outcome, negated)) return outcome;
  return negated ? F : N;
}

struct Case {
  std::u16string clause;
  Outcome expected;
};

void ExpectAll(std::initializer_list<Case> cases) {
  // The clause goes into the message because all rows of a table fail at this same line.
  for (const Case& c : cases) EXPECT_EQ(Evaluate(c.clause), c.expected) << Utf16ToUtf8(c.clause);
}

TEST(WhereClauseEvaluator, ComparesNumbersAndComputes) {
  // The chains show grouping from the left: POP / 8 / 5 is 125 / 5 = 25, where grouping from the
  // right would give 625, and POP - 100 - 10 is 890, not 910. Division by zero gives an infinity
  // instead of an error, so POP / 0 exceeds 1e300. Arithmetic with a null operand makes the whole
  // comparison null.
  ExpectAll({
      {u"POP = 1000", T},           {u"POP <> 1000", F},        {u"POP >= 1000", T},
      {u"POP > 1000", F},           {u"POP <= 999.5", F},       {u"POP < 1e4", T},
      {u"POP = 1E3", T},            {u"POP = 1d3", T},          {u"POP = +1000", T},
      {u"1000 = POP", T},           {u"SMALL = 7", T},          {u"RATIO = .5", T},
      {u"AREA * 2 = 5", T},         {u"-POP = -1000", T},       {u"- POP < 0", T},
      {u"POP - 1 * 2 = 998", T},    {u"(POP - 1) * 2 = 1998", T}, {u"POP - 100 - 10 = 890", T},
      {u"POP / 8 / 5 = 25", T},     {u"POP / 0 > 1e300", T},    {u"CODE = 42", T},
      {u"FLAG = -1", T},            {u"POP + NONE = 1", N},     {u"POP + UNSET = 1", N},
      {u"-(-POP) = 1000", T},
  });
}

TEST(WhereClauseEvaluator, ComparesTextsPaddedWithBlanks) {
  // The shorter text is compared as if filled up with blanks, so 'ab' equals 'ab  ' and an empty
  // text equals ' '. Otherwise character codes decide: b lies above B, so NAME > 'aB', and the o
  // with umlaut lies above z, so CITY > 'Kz'. The number in LABEL is compared as the text 12.
  ExpectAll({
      {u"NAME = 'ab'", T},      {u"PADDED = 'ab'", T},    {u"NAME = 'ab  '", T}, {u"NAME = PADDED", T},
      {u"NAME < 'abc'", T},     {u"'abc' > NAME", T},     {u"NAME = 'AB'", F},   {u"NAME <> 'ab'", F},
      {u"NAME >= 'ab '", T},    {u"NAME < 'ab'", F},      {u"TABBED < NAME", T}, {u"QUOTE = 'it''s'", T},
      {u"EMPTY = ''", T},       {u"EMPTY = ' '", T},      {u"LABEL = '12'", T},  {u"NOTE = 'ab'", N},
      {u"CITY > 'Kz'", T},      {u"NAME < 'ac'", T},      {u"NAME > 'aB'", T},   {u"NAME > TABBED", T},
  });
}

TEST(WhereClauseEvaluator, MatchesLikePatternsCaseSensitively) {
  // LIKE does not pad: PADDED LIKE 'ab' is false although PADDED = 'ab' is true. A set that is
  // empty or never closed matches nothing and raises no error, a % inside a set is a plain
  // character, and a hyphen at either end of a set stands for itself.
  ExpectAll({
      {u"NAME LIKE 'a%'", T},       {u"NAME LIKE 'A%'", F},         {u"NAME LIKE '_b'", T},
      {u"NAME LIKE '_'", F},        {u"NAME LIKE '%'", T},          {u"EMPTY LIKE '%'", T},
      {u"EMPTY LIKE '_'", F},       {u"NOTE LIKE '%'", N},          {u"BX LIKE '[a-c]_%'", T},
      {u"BX LIKE '[^a-c]%'", F},    {u"BX LIKE '[abc]x'", T},       {u"BX LIKE '[a-'", F},
      {u"BX LIKE 'b[]'", F},        {u"PCT LIKE '5[%]'", T},        {u"PCT LIKE '[%]%'", F},
      {u"DASH LIKE '[a-]'", T},     {u"DASH LIKE '[-a]'", T},       {u"NAME NOT LIKE 'a%'", F},
      {u"NAME LIKE NAME", T},       {u"CITY LIKE 'K_ln'", T},       {u"LONG LIKE '%a%b%c'", T},
      {u"LONG LIKE '%a%b%d'", F},   {u"LONG LIKE 'x%x%'", T},       {u"PADDED LIKE 'ab'", F},
      {u"NAME LIKE 'ab%%'", T},
  });
}

TEST(WhereClauseEvaluator, LikePatternEscapeMakesTheNextUnitLiteral) {
  EXPECT_TRUE(MatchesLikePattern(u"5%", u"5!%", u'!'));
  EXPECT_FALSE(MatchesLikePattern(u"5x", u"5!%", u'!'));
  // The leading % takes the a, then the escaped units stand for a plain underscore and a plain
  // exclamation mark around the b.
  EXPECT_TRUE(MatchesLikePattern(u"a_b!", u"%!_b!!", u'!'));
  EXPECT_TRUE(MatchesLikePattern(u"ab!", u"ab!", u'!'));  // a final escape stands for itself
  EXPECT_TRUE(MatchesLikePattern(u"5!x", u"5!%"));  // without an escape "!" is plain
  EXPECT_FALSE(MatchesLikePattern(u"5x", u"5!%"));
}

TEST(WhereClauseEvaluator, InListsAndNullTests) {
  // A list test never gives null. A null value is found when the list holds a null, written out or
  // read from a column, so NONE IN (1, NULL) and NONE IN (NONE) are true. A listed null does not
  // blur other values either: CODE IN (1, NULL) is plainly false, and its NOT IN plainly true.
  ExpectAll({
      {u"CODE IN (1, NULL)", F},      {u"POP IN (1000, NULL)", T},   {u"NONE IN (1, NULL)", T},
      {u"NONE IN (1, 2)", F},         {u"NONE NOT IN (1, 2)", T},    {u"NONE NOT IN (1, NULL)", F},
      {u"POP NOT IN (1, 2)", T},      {u"POP NOT IN (1000)", F},     {u"CODE NOT IN (1, NULL)", T},
      {u"NAME IN ('x', 'ab  ')", T},  {u"POP IN (999 + 1)", T},      {u"POP IN (NONE, 1000)", T},
      {u"NONE IN (POP, CODE)", F},    {u"NONE IN (NONE)", T},        {u"NAME IN ('b', 'abc')", F},
      {u"NONE IS NULL", T},           {u"NONE IS NOT NULL", F},      {u"UNSET IS NULL", T},
      {u"POP IS NULL", F},            {u"NOTE IS NULL", T},          {u"SHAPE IS NOT NULL", T},
  });
}

TEST(WhereClauseEvaluator, CombinesThreeValues) {
  // Null survives only where the other operand does not decide. With NONE = 1 null, AND POP = 0 is
  // false but AND POP = 1000 is null; OR POP = 1000 is true but OR POP = 0 is null. These pairs
  // appear in both orders, because an evaluator that skips operands treats left and right
  // differently.
  ExpectAll({
      {u"NONE = 1", N},                    {u"NOT NONE = 1", N},                 {u"NOT POP = 1", T},
      {u"NOT (POP = 1000)", F},            {u"NONE = 1 AND POP = 1000", N},      {u"NONE = 1 AND POP = 0", F},
      {u"POP = 0 AND NONE = 1", F},        {u"POP = 1000 AND NONE = 1", N},      {u"NONE = 1 OR POP = 1000", T},
      {u"NONE = 1 OR POP = 0", N},         {u"POP = 0 OR NONE = 1", N},          {u"POP = 1000 OR NONE = 1", T},
      {u"NONE = 1 OR NONE = 2", N},        {u"POP = 0 OR POP = 1 OR POP = 1000", T},
      {u"POP = 1000 AND (NAME = 'x' OR CODE = 42)", T},
      {u"POP = 1000 AND NAME = 'x' OR CODE = 42", T},
      {u"POP = 0 AND NAME = 'ab' OR CODE = 0", F},
  });
}

TEST(WhereClauseEvaluator, FunctionsAndDates) {
  // A date without a time means midnight, so BORN is less than the same day at 00:00:01. Month and
  // day need no leading zero, function names ignore case, and a null argument gives a null result.
  ExpectAll({
      {u"UPPER(NAME) = 'AB'", T},     {u"LOWER('AB') = NAME", T},    {u"upper(CITY) = 'K\u00d6LN'", T},
      {u"UPPER(NOTE) = 'AB'", N},     {u"LOWER(UPPER(NAME)) = NAME", T},
      {u"BORN = DATE '2020-06-15'", T},  {u"BORN < DATE '2020-06-15 00:00:01'", T},
      {u"BORN >= DATE '2020-6-15'", T},  {u"BORN < CURRENT_DATE", T},  {u"BORN IN (DATE '2020-06-15')", T},
  });
}

TEST(WhereClauseEvaluator, ReportsTypeAndValueErrors) {
  // Some of these follow from the declared types, such as POP = 'x'; others need the row. BADNUM
  // is declared an integer like POP, so BADNUM = 12 fails only because the value it meets is text.
  // Texts are not converted to fit: BORN = '2020-06-15' is an error, while the DATE form of it
  // compares.
  ExpectAll({
      {u"POP = 'x'", E(kWhereTypeMismatch)},          {u"NAME + 1 = 2", E(kWhereTypeMismatch)},
      {u"POP LIKE 'x'", E(kWhereTypeMismatch)},       {u"UPPER(POP) = 'X'", E(kWhereTypeMismatch)},
      {u"-NAME = 'x'", E(kWhereTypeMismatch)},        {u"BORN = 1", E(kWhereTypeMismatch)},
      {u"BORN = '2020-06-15'", E(kWhereTypeMismatch)}, {u"POP IN (1, 'x')", E(kWhereTypeMismatch)},
      {u"BADNUM = 12", E(kWhereTypeMismatch)},         {u"SHAPE = 1", E(kWhereBadValueType)},
      {u"BORN + BORN > BORN", E(kWhereBadValueType)},  {u"SHAPE = SHAPE", E(kWhereBadValueType)},
  });
}

TEST(WhereClauseEvaluator, RejectsMalformedClauses) {
  // One unit over the limit: 255 units are accepted further down. The limit holds for text
  // literals, bare names and quoted names alike.
  const std::u16string tooLong(256, u'x');
  // Two of these put the exponent at the ends of the signed 64-bit range, 10e9223372036854775807
  // and 0.05e-9223372036854775808, where correcting it for the position of the decimal point would
  // overflow. 1e999 is too large for a double. NULL is accepted after IS and in lists, but not
  // after =.
  const std::vector<std::u16string> clauses = {
      u"", u"   ", u"POP", u"1", u"POP = NULL", u"NOT NOT POP = 1", u"POP = 1 NAME", u"NAME = 'ab",
      u"\"\" = 1", u"\"POP = 1", u"POP. = 1", u"POP = 1.2.3", u"POP = 1e999",
      u"POP = 10e9223372036854775807", u"POP = 0.05e-9223372036854775808", u"DATE = 1",
      u"BORN = DATE 'June'", u"BORN = DATE 1", u"POP = ?", u"UPPER(NAME, NAME) = 'x'", u"UPPER() = 'x'",
      u"POP IS 5", u"POP + 1 IS NULL", u"(POP = 1", u"POP = 1)", u"POP IN ()", u"POP IN 1", u"POP IN (1,)",
      u"POP NOT = 1", u"POP = 1 ORDER NAME", u"POP = 1 DESC", u"POP = 1 ORDER BY 2.5", u"POP == 1", u"POP != 1",
      u"NAME = 'x' 'y'", u"NAME = '" + tooLong + u"'", tooLong + u" = 1", u"\"" + tooLong + u"\" = 1",
      u"POP = 1 AND", u"OR POP = 1", u"POP = (1", u"NAME LIKE", u"POP = -", u"POP = 1 +",
  };
  for (const std::u16string& clause : clauses) {
    // The constructor alone must find the error, before any names or types are asked for.
    WhereClauseEvaluator evaluator(String(clause.c_str()));
    EXPECT_EQ(evaluator.GetErrorCode(), kWhereSyntaxError) << Utf16ToUtf8(clause);
    EXPECT_FALSE(evaluator.IsValid());
    StringArray names;
    // A leftover entry shows that GetFieldNames empties the array, and that it still answers true
    // for a clause that did not parse.
    names.Add(u"stale");
    EXPECT_TRUE(evaluator.GetFieldNames(names));
    EXPECT_EQ(names.Count(), 0);
    // An empty array does fit the zero names, so the refusal comes from the syntax error and not
    // from a wrong count.
    BaseArray<int32_t> noTypes;
    EXPECT_FALSE(evaluator.BindFieldTypes(noTypes));
    BaseArray<Variant*> noValues;
    EXPECT_FALSE(evaluator.Matches(noValues));
    // The failed bind and match must not replace the first error with one of their own.
    EXPECT_EQ(evaluator.GetErrorCode(), kWhereSyntaxError);
  }
}

TEST(WhereClauseEvaluator, AcceptsTheDialectsCorners) {
  const std::u16string longest(255, u'x');
  // Each row expects T, so Evaluate never wraps these clauses in NOT (...), where a trailing ORDER
  // BY or semicolon would end up inside the parentheses. Text after the semicolon is not parsed at
  // all, and the opening parenthesis of (POP) + 1 may start a value as well as a condition.
  ExpectAll({
      {u"POP = 1000; and then ( anything", T},
      {u"POP = 1000 ORDER BY NAME DESC", T},
      {u"POP = 1000 order by 2 asc", T},
      {u"POP = 1000.", T},
      {u"POP = 1000.e0", T},
      {u"\tPOP\n=\r1000 ", T},
      {u"POP=1000", T},
      {u"(POP) + 1 = 1001", T},
      {u"((POP = 1000))", T},
      {u"pop = 1000 and not name = 'x'", T},
  });
  EXPECT_TRUE(WhereClauseEvaluator(String((u"NAME <> '" + longest + u"'").c_str())).IsValid());
  // Checked for validity only, since the fixture row has no column with this name.
  EXPECT_TRUE(WhereClauseEvaluator(String((longest + u" = 1").c_str())).IsValid());
}

// Needs neither types nor values, as the names are known once the clause is parsed.
std::vector<std::u16string> FieldNamesOf(const char16_t* clause) {
  WhereClauseEvaluator evaluator(clause);
  StringArray names;
  EXPECT_TRUE(evaluator.GetFieldNames(names));
  std::vector<std::u16string> result;
  for (const String& name : names) result.emplace_back(name.View());
  return result;
}

TEST(WhereClauseEvaluator, ListsQualifiedFieldNamesOnRequest) {
  // Quotes and the blanks around a period are dropped, so "T"."F" and T . G come out as T.F and
  // T.G. GetFieldNames reduces the same spellings to F and G.
  WhereClauseEvaluator evaluator(u"\"T\".\"F\" = 1 AND b = 2 AND T . G = 3 AND U.H = 4");
  StringArray names;
  EXPECT_TRUE(evaluator.GetQualifiedFieldNames(names));
  std::vector<std::u16string> result;
  for (const String& name : names) result.emplace_back(name.View());
  EXPECT_EQ(result, (std::vector<std::u16string>{u"T.F", u"b", u"T.G", u"U.H"}));
}

TEST(WhereClauseEvaluator, ListsFieldNamesInReferenceOrder) {
  using Names = std::vector<std::u16string>;
  EXPECT_EQ(FieldNamesOf(u"a = 1 OR b = 2"), (Names{u"a", u"b"}));
  // A repeated name is listed again, so callers supply a type and a value for each reference.
  EXPECT_EQ(FieldNamesOf(u"a = 1 AND a = 2"), (Names{u"a", u"a"}));
  // Written without quotes or blanks, the qualified name keeps its period; the two spellings after
  // it yield just the last part.
  EXPECT_EQ(FieldNamesOf(u"T.F = 1"), (Names{u"T.F"}));
  EXPECT_EQ(FieldNamesOf(u"\"T\".\"F\" = 1"), (Names{u"F"}));
  EXPECT_EQ(FieldNamesOf(u"T . F = 1"), (Names{u"F"}));
  // Quotes turn the keyword into an ordinary name; without them DATE = 1 is a syntax error.
  EXPECT_EQ(FieldNamesOf(u"\"DATE\" = 1"), (Names{u"DATE"}));
  EXPECT_EQ(FieldNamesOf(u"\"a b\" IS NULL"), (Names{u"a b"}));
  // Sort columns are not listed, so a caller needs no value for y.
  EXPECT_EQ(FieldNamesOf(u"x = 1 ORDER BY y"), (Names{u"x"}));
  // The order is left to right through function arguments, sums and list items.
  EXPECT_EQ(FieldNamesOf(u"UPPER(n) = 'A' AND m + k IN (1, j)"), (Names{u"n", u"m", u"k", u"j"}));
  EXPECT_EQ(FieldNamesOf(u"x = 1;y = 2"), (Names{u"x"}));
}

TEST(WhereClauseEvaluator, NeedsFieldTypesUntilBound) {
  // Neither of these two clauses waits for bound types: the first has a text pattern, and the
  // second only compares two columns with each other.
  EXPECT_EQ(WhereClauseEvaluator(u"a LIKE 'x%'").GetErrorCode(), kWhereValid);
  EXPECT_EQ(WhereClauseEvaluator(u"a = b").GetErrorCode(), kWhereValid);

  WhereClauseEvaluator like(u"a LIKE b");
  EXPECT_EQ(like.GetErrorCode(), kWhereNeedsFieldTypes);
  BaseArray<int32_t> types;
  types.Add(kString);
  EXPECT_FALSE(like.BindFieldTypes(types));  // one type for two names: nothing changes
  EXPECT_EQ(like.GetErrorCode(), kWhereNeedsFieldTypes);
  types.Add(kInteger);
  // The count fits, so binding succeeds, and the integer pattern column then shows up as a type
  // mismatch.
  EXPECT_TRUE(like.BindFieldTypes(types));
  EXPECT_EQ(like.GetErrorCode(), kWhereTypeMismatch);
  types[1] = kString;
  EXPECT_TRUE(like.BindFieldTypes(types));  // binding again replaces the types
  EXPECT_EQ(like.GetErrorCode(), kWhereValid);
  types[1] = kGeometry;
  EXPECT_TRUE(like.BindFieldTypes(types));
  EXPECT_EQ(like.GetErrorCode(), kWhereValid);  // the geometry column takes the text type

  WhereClauseEvaluator sum(u"a + b = 1");
  EXPECT_EQ(sum.GetErrorCode(), kWhereNeedsFieldTypes);
  BaseArray<Variant*> values;
  // The value array holds just pointers, so these variants have to outlive the calls to Matches.
  Variant one(1), zero(0);
  values.Add(&one);
  values.Add(&zero);
  EXPECT_FALSE(sum.Matches(values));  // not evaluated before the types are known
  EXPECT_EQ(sum.GetErrorCode(), kWhereNeedsFieldTypes);
  BaseArray<int32_t> numbers;
  numbers.Add(kDouble);
  numbers.Add(kObjectId);
  EXPECT_TRUE(sum.BindFieldTypes(numbers));
  EXPECT_TRUE(sum.IsValid());
  // The values give 1 + 0 = 1. The refused call before left nothing behind that would stop this
  // one.
  EXPECT_TRUE(sum.Matches(values));

  WhereClauseEvaluator text(u"a = 'x'");
  BaseArray<int32_t> number;
  number.Add(kInteger);
  EXPECT_TRUE(text.BindFieldTypes(number));
  EXPECT_EQ(text.GetErrorCode(), kWhereTypeMismatch);
}

TEST(WhereClauseEvaluator, MatchesWithoutBindingWhenTheLiteralsGiveTypes) {
  // The literal 1 makes a and b numbers and UPPER makes c a text, so the clause is valid as
  // parsed. It matches because 5 is in (1, 5) and x folds to X.
  WhereClauseEvaluator evaluator(u"a IN (1, b) AND UPPER(c) = 'X'");
  ASSERT_TRUE(evaluator.IsValid());
  Variant a(5), b(5), c(u"x");
  BaseArray<Variant*> values;
  values.Add(&a);
  values.Add(&b);
  values.Add(&c);
  EXPECT_TRUE(evaluator.Matches(values));
}

TEST(WhereClauseEvaluator, MatchesChecksItsValues) {
  WhereClauseEvaluator evaluator(u"UPPER(NAME) = 'AB' AND POP > 1");
  BaseArray<int32_t> types;
  types.Add(kString);
  types.Add(kInteger);
  ASSERT_TRUE(evaluator.BindFieldTypes(types));
  Variant name(u"ab"), pop(5), extra(u"ignored");
  BaseArray<Variant*> values;
  // One value for two names: the call is refused with a code of its own.
  values.Add(&name);
  EXPECT_FALSE(evaluator.Matches(values));
  EXPECT_EQ(evaluator.GetErrorCode(), kWhereTooFewValues);
  values.Add(&pop);
  values.Add(&extra);
  // Surplus values are ignored, and the error of the previous call is cleared by one that
  // succeeds.
  EXPECT_TRUE(evaluator.Matches(values));
  EXPECT_EQ(evaluator.GetErrorCode(), kWhereValid);
  EXPECT_EQ(name.vt, VT_BSTR);
  // Folding in place would change the caller's row for later clauses.
  EXPECT_EQ(std::u16string(name.bstrVal), u"ab");  // UPPER folded a copy

  values[0] = nullptr;  // a missing holder reads as null
  // POP > 1 holds, so the null name leaves the whole clause null: no match, but no error either.
  EXPECT_FALSE(evaluator.Matches(values));
  EXPECT_EQ(evaluator.GetErrorCode(), kWhereValid);
}

TEST(WhereClauseEvaluator, ReadsNumbersWithAPeriodInAnyLocale) {
  // Copied, because the text that setlocale returns may be overwritten by the next call.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is missing (scripts/setup builds it)";
  // Both clauses run under the decimal comma, and the checks wait until the locale is restored. A
  // parser that followed the locale would stop 1.5 at its period and read 1,5 as one number.
  const Outcome above = Evaluate(u"AREA > 1.5"), comma = Evaluate(u"AREA > 1,5");
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(above, T);
  EXPECT_EQ(comma, E(kWhereSyntaxError));
}

TEST(WhereClauseEvaluator, CurrentDateIsTheLocalDateAndTime) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Taken before the evaluator exists, so d is not later than CURRENT_DATE whenever the evaluator
  // reads the clock. If CURRENT_DATE meant midnight without the time, d would normally be greater
  // and the test would fail.
  DATE before = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&now, &before));
  WhereClauseEvaluator evaluator(u"d <= CURRENT_DATE AND e > CURRENT_DATE");
  BaseArray<int32_t> types;
  types.Add(kDate);
  types.Add(kDate);
  ASSERT_TRUE(evaluator.BindFieldTypes(types));
  ASSERT_TRUE(evaluator.IsValid());
  Variant d, e;
  d.vt = e.vt = VT_DATE;
  d.date = before;
  // A DATE counts in days, so this is the same time tomorrow.
  e.date = before + 1;
  BaseArray<Variant*> values;
  values.Add(&d);
  values.Add(&e);
  EXPECT_TRUE(evaluator.Matches(values));
}

// Builds "head item sep item sep ... item tail" with `count` items from `item(i)`.
template <class Item>
std::u16string Repeat(const std::u16string& head, int count, const std::u16string& separator, Item item,
                      const std::u16string& tail) {
  std::u16string text = head;
  // The separator stands between items only: two items of POP = i joined by OR give POP = 1 OR POP
  // = 2.
  for (int i = 0; i < count; ++i) text += (i ? separator : u"") + item(i);
  return text + tail;
}

std::u16string Number(int i) {
  // The decimal digits and the minus sign are ASCII, so widening each char gives the right UTF-16
  // unit.
  std::u16string text;
  for (char c : std::to_string(i)) text += char16_t(c);
  return text;
}

TEST(WhereClauseEvaluator, LongChainsAndListsDoNotExhaustTheStack) {
  // A walk that took one stack frame per operator or item would go this deep.
  constexpr int kCount = 30000;
  const auto pop = [](int i) { return u"POP = " + Number(i + 1); };
  // The OR chain runs from POP = 1 to POP = 30000 and is true at its 1000th item; the first list
  // counts down from 30000 and also contains 1000. The NOT IN list starts at 2000 and misses it.
  // The sum is 1000 + 30000 = 31000. LONG holds three x, so a pattern that asks for a hundred is
  // false.
  ExpectAll({
      {Repeat(u"", kCount, u" OR ", pop, u""), T},
      {Repeat(u"", kCount, u" AND ", [](int) { return std::u16string(u"POP > 0"); }, u""), T},
      {Repeat(u"POP IN (", kCount, u", ", [](int i) { return Number(kCount - i); }, u")"), T},
      {Repeat(u"POP NOT IN (", kCount, u",", [](int i) { return Number(i + 2000); }, u")"), T},
      {Repeat(u"POP", kCount, u"", [](int) { return std::u16string(u" + 1"); }, u" = " + Number(1000 + kCount)), T},
      {Repeat(u"LONG LIKE '", 100, u"", [](int) { return std::u16string(u"%x"); }, u"'"), F},
  });
  // NAME holds a single a where the pattern asks for 120, so the matcher has to give up on a
  // pattern that is almost all wildcards.
  EXPECT_EQ(Evaluate(u"NAME LIKE '" + Repeat(u"", 120, u"", [](int) { return std::u16string(u"%a"); }, u"%b'")),
            F);
}

TEST(WhereClauseEvaluator, CapsNestingWithASyntaxError) {
  const auto nested = [](int depth, const std::u16string& open, const std::u16string& inner,
                         const std::u16string& close) {
    std::u16string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  // The depth expected to pass is two below the cap and the one expected to fail is one above it;
  // the depths between are not pinned.
  const int fits = kMaxWhereClauseNesting - 2;
  EXPECT_EQ(Evaluate(nested(fits, u"(", u"POP = 1000", u")")), T);
  EXPECT_EQ(Evaluate(u"POP = " + nested(fits, u"(", u"1000", u")")), T);
  EXPECT_EQ(Evaluate(nested(fits, u"UPPER(", u"NAME", u")") + u" = 'AB'"), T);
  // POP = 1 is false over the fixture and each NOT flips it, so an odd depth gives true and an
  // even one false. One level fewer leaves room for the NOT (...) that Evaluate adds when the
  // clause does not match.
  EXPECT_EQ(Evaluate(nested(fits - 1, u"NOT (", u"POP = 1", u")")), (fits - 1) % 2 ? T : F);
  // The first depth is just over the cap. The second is far beyond it, so the parser has to stop
  // at the cap instead of first descending all the way.
  for (int depth : {kMaxWhereClauseNesting + 1, 100000}) {
    EXPECT_EQ(Evaluate(nested(depth, u"(", u"POP = 1000", u")")), E(kWhereSyntaxError));
    EXPECT_EQ(Evaluate(u"POP = " + nested(depth, u"-(", u"1000", u")")), E(kWhereSyntaxError));
    EXPECT_EQ(Evaluate(nested(depth, u"LOWER(", u"NAME", u")") + u" = 'ab'"), E(kWhereSyntaxError));
  }
}

TEST(WhereClauseEvaluator, AnswersTheDialectsFunctionNamesAndSpecialCharacters) {
  String name(u"stale");
  EXPECT_TRUE(WhereClauseEvaluator::GetSqlFunctionName(14, name));
  EXPECT_EQ(name, String(u"UPPER"));
  EXPECT_TRUE(WhereClauseEvaluator::GetSqlFunctionName(10, name));
  EXPECT_EQ(name, String(u"LOWER"));
  // An unknown code also clears the output, so the name from the call before does not remain.
  EXPECT_FALSE(WhereClauseEvaluator::GetSqlFunctionName(11, name));
  EXPECT_TRUE(name.IsEmpty());

  char c = 'x';
  // Codes 3 and 4 both give the double quote.
  const std::pair<int32_t, char> special[] = {{1, '%'}, {2, '_'}, {3, '"'}, {4, '"'}};
  for (auto [code, expected] : special) {
    EXPECT_TRUE(WhereClauseEvaluator::GetSqlSpecialCharacter(code, c));
    EXPECT_EQ(c, expected);
  }
  EXPECT_FALSE(WhereClauseEvaluator::GetSqlSpecialCharacter(5, c));
  EXPECT_EQ(c, 0);
}

}  // namespace

namespace {

// A clause's outcome over one value of its one column X (however often named): T, F, N, or E with the
// error code.
Outcome OutcomeOver(WhereClauseEvaluator& clause, WhereClauseEvaluator& negated, Variant& value) {
  StringArray names;
  EXPECT_TRUE(clause.GetFieldNames(names));
  BaseArray<Variant*> values;
  // Every reference to X gets the same value. The array serves the negated clause too, because
  // wrapping a clause in NOT leaves its field references unchanged.
  for (int32_t i = 0; i < names.Count(); ++i) values.Add(&value);
  const bool matched = clause.Matches(values);
  if (clause.GetErrorCode() != kWhereValid) return E(clause.GetErrorCode());
  const bool negatedMatched = negated.Matches(values);
  if (negated.GetErrorCode() != kWhereValid) return E(negated.GetErrorCode());
  // Both clauses run for each value, so the negated one can also report an error when the plain
  // one matched. Neither matching means null.
  return matched ? T : negatedMatched ? F : N;
}

// The evaluator of `clause` over the one column X of field type `type`, bound as its users bind it.
std::unique_ptr<WhereClauseEvaluator> Bound(const std::u16string& clause, int32_t type) {
  auto evaluator = std::make_unique<WhereClauseEvaluator>(String(clause.c_str()));
  StringArray names;
  EXPECT_TRUE(evaluator->GetFieldNames(names));
  BaseArray<int32_t> types;
  // One type per reference: a model that names X a thousand times binds a thousand types.
  for (int32_t i = 0; i < names.Count(); ++i) types.Add(type);
  evaluator->BindFieldTypes(types);
  return evaluator;
}

// The list "X [NOT] IN (items)" written as comparisons, as the evaluator answers it: a null X is in
// the list exactly when the list holds a NULL; any other X when one of the other items equals it.
// Never null.
std::u16string AsComparisons(const std::vector<std::u16string>& items, bool in) {
  std::u16string equal;
  bool hasNull = false;
  for (const std::u16string& item : items) {
    // Set aside because X = NULL is a syntax error in this dialect; it becomes X IS NULL below.
    if (item == u"NULL") hasNull = true;
    else equal += (equal.empty() ? u"X = " : u" OR X = ") + item;
  }
  // The IS NOT NULL guard makes the part false for a null X, where the bare comparisons would be
  // null. Items 1 and NULL give (X IS NOT NULL AND (X = 1)) OR X IS NULL. The items must not be
  // empty, or no condition is left to return.
  std::u16string found = equal.empty() ? u"" : u"(X IS NOT NULL AND (" + equal + u"))";
  if (hasNull) found = found.empty() ? u"X IS NULL" : found + u" OR X IS NULL";
  return in ? found : u"NOT (" + found + u")";
}

struct ListCase {
  const char* name;
  int32_t type;                      // field type code of X
  std::vector<std::u16string> pool;  // the items a list draws from
  std::vector<Variant> values;       // the values of X the clauses are evaluated over
};

std::vector<ListCase> ListCases() {
  std::vector<ListCase> cases;
  // Negative zero is both an item and a value, since it has to equal 0 although its bits differ.
  ListCase numbers{"numbers", kDouble, {u"NULL", u"-0", u"0.5", u"2.5", u"-3"}, {Null(), Variant(), Variant(-0.0)}};
  // The items are multiples of 3 up to 117, while the values run from -5 to 129, so there are
  // hits, gaps and values beyond both ends. A value divisible by 7 is moved up by a half: 0
  // becomes 0.5, which is in the pool, and 21 becomes 21.5, which is not.
  for (int i = 0; i < 40; ++i) numbers.pool.push_back(Number(i * 3));
  for (int i = -5; i < 130; ++i) numbers.values.emplace_back(i % 7 ? Variant(int32_t(i)) : Variant(i + 0.5));
  cases.push_back(std::move(numbers));

  // Only trailing blanks may be ignored. The value "ab", tab, blanks equals the item 'ab' with a
  // tab, while "ab", blank, tab equals no item, and a leading blank or a different case makes
  // another text.
  ListCase texts{"texts", kString, {u"NULL", u"''", u"' '", u"'ab'", u"'ab  '", u"'Ab'", u"'ab\t'", u"' ab'"},
                 {Null(), Variant(u""), Variant(u"  "), Variant(u"ab"), Variant(u"ab \t"), Variant(u"ab\t  ")}};
  // Every third item ends in three blanks, and the values end in none to three, so equal texts
  // often differ in length. The values t40 to t49 are in no list.
  for (int i = 0; i < 40; ++i) texts.pool.push_back(u"'t" + Number(i) + (i % 3 ? u"'" : u"   '"));
  for (int i = 0; i < 50; ++i) texts.values.emplace_back((u"t" + Number(i) + std::u16string(size_t(i % 4), u' ')).c_str());
  cases.push_back(std::move(texts));

  ListCase dates{"dates", kDate, {u"NULL", u"DATE '2020-06-15 12:00:00'"}, {Null()}};
  for (int day = 1; day <= 28; ++day) {
    const std::u16string text = u"2020-02-" + std::u16string(day < 10 ? u"0" : u"") + Number(day);
    // Only odd days can be listed, so the even days are values that no list contains.
    if (day % 2) dates.pool.push_back(u"DATE '" + text + u"'");
    dates.values.push_back(DateValue(text.c_str()));
  }
  // A value with a time of day, equal to the one listed at noon.
  dates.values.push_back(DateValue(u"2020-06-15 12:00:00"));
  cases.push_back(std::move(dates));
  return cases;
}

// Random IN and NOT IN lists, some of more than 1,000 items with many duplicates, each evaluated
// over every value against the same list written as comparisons.
TEST(WhereClauseEvaluator, InListsAnswerAsTheirComparisons) {
  std::mt19937 random(2024);
  for (ListCase& c : ListCases()) {
    for (int round = 0; round < 40; ++round) {
      // Every tenth round takes 1,000 to 1,299 items and the others 1 to 20. The pools hold fewer
      // than 50 items, so the long lists must repeat them.
      const size_t count = round % 10 == 9 ? 1000 + random() % 300 : 1 + random() % 20;
      std::vector<std::u16string> items;
      for (size_t i = 0; i < count; ++i) items.push_back(c.pool[random() % c.pool.size()]);
      std::u16string list;
      for (const std::u16string& item : items) list += (list.empty() ? u"" : u", ") + item;
      for (bool in : {true, false}) {
        const std::u16string clause = (in ? u"X IN (" : u"X NOT IN (") + list + u")";
        const std::u16string model = AsComparisons(items, in);
        // Each form is also built negated, so that OutcomeOver can tell false from null.
        auto lookup = Bound(clause, c.type), lookupNegated = Bound(u"NOT (" + clause + u")", c.type);
        auto walk = Bound(model, c.type), walkNegated = Bound(u"NOT (" + model + u")", c.type);
        ASSERT_TRUE(lookup->IsValid()) << c.name << " " << Utf16ToUtf8(clause).substr(0, 200);
        ASSERT_TRUE(walk->IsValid()) << c.name << " " << Utf16ToUtf8(model).substr(0, 200);
        // The same four evaluators serve all values, so anything one match left behind would show
        // in the next.
        for (Variant& value : c.values)
          ASSERT_EQ(OutcomeOver(*lookup, *lookupNegated, value), OutcomeOver(*walk, *walkNegated, value))
              << c.name << " " << Utf16ToUtf8(clause).substr(0, 200);
      }
    }
  }
}

// Lists whose items do not all fit the column keep the answers of the item-by-item comparison.
TEST(WhereClauseEvaluator, InListsOfOtherTypesKeepTheirErrors) {
  // A list raises the error of a single comparison: POP IN ('1000', 2) does not convert the text,
  // and SHAPE IN (NULL) fails although NULL is its only item. Computed values work on the left
  // side too: NONE + 1 is null and the list holds a NULL, so NOT IN is false.
  ExpectAll({
      {u"NAME IN (1, 2)", E(kWhereTypeMismatch)},     {u"POP IN ('1000', 2)", E(kWhereTypeMismatch)},
      {u"BORN IN (1, NULL)", E(kWhereTypeMismatch)},  {u"POP IN (DATE '2020-06-15')", E(kWhereTypeMismatch)},
      {u"SHAPE IN (NULL)", E(kWhereBadValueType)},    {u"BADNUM IN (12, 13)", E(kWhereTypeMismatch)},
      {u"LABEL IN ('12', 'x')", T},                  {u"SMALL IN (7, NULL)", T},
      {u"RATIO NOT IN (0.5, NULL)", F},              {u"UPPER(NAME) IN ('AB  ', 'X')", T},
      {u"POP + 1 IN (1001, 5)", T},                  {u"NONE + 1 NOT IN (1, NULL)", F},
  });
}

}  // namespace

namespace {

// The columns of the short-cut test: X and Y numbers, D a date, T and U texts, G a geometry (untyped).
struct ShortCutColumn {
  const char16_t* name;
  int32_t type;
};
// The position in this table is also the index into the row of values the test builds, so both
// keep the same order.
constexpr ShortCutColumn kShortCutColumns[] = {{u"X", kInteger}, {u"Y", kDouble}, {u"D", kDate},
                                               {u"T", kString},  {u"U", kString}, {u"G", kGeometry}};

// Conditions over those columns: most cannot fail, some fail on the values they meet (arithmetic over
// dates, functions, comparisons with an untyped column) and some only when a value is of an unusual type.
const char16_t* const kShortCutConditions[] = {
    u"X > 5",          u"X = Y",           u"Y <= 0.5",        u"D < DATE '2020-01-02'", u"T LIKE 'a%'",
    u"T = 'ab'",       u"U <> 'b '",       u"T < U",           u"X IS NULL",             u"T IS NOT NULL",
    u"X IN (1, 2, NULL)", u"T IN ('a', 'ab')", u"G IS NULL",   u"X + 1 > 3",             u"UPPER(T) = 'AB'",
    u"X IN (Y, 3)",    u"G = G",           u"D + D > D",       u"T NOT LIKE U",          u"-Y < 0",
};

// A random condition of at most `depth` levels of AND, OR and NOT.
std::u16string RandomCondition(std::mt19937& random, int depth) {
  // Three draws in eight stop at a single condition, one adds a NOT, and the other four join two
  // halves, AND and OR being equally likely. At depth 0 only a condition is left, so a clause of
  // depth 4 has at most 16 of them.
  const uint32_t pick = random() % 8;
  if (depth == 0 || pick < 3) return kShortCutConditions[random() % std::size(kShortCutConditions)];
  if (pick == 3) return u"NOT (" + RandomCondition(random, depth - 1) + u")";
  const char16_t* op = pick % 2 ? u" AND " : u" OR ";
  // The parentheses keep the drawn structure from being regrouped by precedence. The compiler
  // chooses which half draws its numbers first, so another compiler may build other clauses from
  // the same seed.
  return u"(" + RandomCondition(random, depth - 1) + op + RandomCondition(random, depth - 1) + u")";
}

// A random value for a column of field type `type`: mostly of the column's own type, sometimes
// null or empty, sometimes of a type that must be converted or cannot be.
Variant RandomValue(std::mt19937& random, int32_t type) {
  // Half of the draws leave this switch and get an ordinary value below.
  switch (random() % 10) {
    case 0: return Null();
    case 1: return Variant();
    case 2: return Variant(u"12");                                // text: a mismatch in a number column
    case 3: return Boolean(random() % 2);                         // converted in any column
    case 4: return Variant(static_cast<IUnknown*>(nullptr));  // converted nowhere
    default: break;
  }
  const int32_t n = int32_t(random() % 8);
  switch (type) {
    // Takes the first 0 to 3 units, so the texts are "", "a", "ab" and "ab ", the last two equal
    // when padded.
    case kString: return Variant(std::u16string(u"ab ").substr(0, size_t(n % 4)).c_str());
    case kDate: return DateValue(n % 2 ? u"2020-01-01" : u"2020-01-03");
    // Odd n stays an integer, while even n becomes 0, 0.5, 1 or 1.5. The geometry column also gets
    // its numbers here.
    default: return n % 2 ? Variant(n) : Variant(n / 4.0);
  }
}

// Skipping the right operand of an AND or OR that its left operand decides changes no answer and
// no error code: random clauses over random rows, with and without the short cut.
TEST(WhereClauseEvaluator, ShortCutsKeepAnswersAndErrors) {
  std::mt19937 random(77);
  int32_t errors = 0;
  for (int round = 0; round < 300; ++round) {
    const std::u16string clause = RandomCondition(random, 4);
    std::unique_ptr<WhereClauseEvaluator> evaluators[2][2];  // [negated][short cut]
    for (int negated = 0; negated < 2; ++negated) {
      for (int shortCut = 0; shortCut < 2; ++shortCut) {
        auto& evaluator = evaluators[negated][shortCut];
        evaluator = std::make_unique<WhereClauseEvaluator>(String((negated ? u"NOT (" + clause + u")" : clause).c_str()));
        StringArray names;
        ASSERT_TRUE(evaluator->GetFieldNames(names));
        BaseArray<int32_t> types;
        // Every name must be found among the columns; a missing one would leave too few types, and
        // the bind below would fail the test.
        for (const String& name : names)
          for (const ShortCutColumn& column : kShortCutColumns)
            if (name.CompareNoCase(column.name) == 0) types.Add(column.type);
        ASSERT_TRUE(evaluator->BindFieldTypes(types));
        evaluator->SetShortCircuit(shortCut);
      }
    }
    // A clause that is in error once bound is skipped, so the errors counted below come from the
    // values.
    if (!evaluators[0][0]->IsValid()) continue;
    StringArray names;
    ASSERT_TRUE(evaluators[0][0]->GetFieldNames(names));
    for (int row = 0; row < 40; ++row) {
      std::vector<Variant> columns;
      for (const ShortCutColumn& column : kShortCutColumns) columns.push_back(RandomValue(random, column.type));
      // One holder in sixteen is missing. The draw is made per reference, so one mention of X may
      // read as null while another keeps its value. All four evaluators see the same array.
      BaseArray<Variant*> values;
      for (const String& name : names)
        for (size_t c = 0; c < std::size(kShortCutColumns); ++c)
          if (name.CompareNoCase(kShortCutColumns[c].name) == 0) values.Add(random() % 16 ? &columns[c] : nullptr);
      for (auto& pair : evaluators) {
        const bool full = pair[0]->Matches(values), cut = pair[1]->Matches(values);
        ASSERT_EQ(cut, full) << Utf16ToUtf8(clause) << " row " << row;
        // Skipping may not hide an error: where the full run reports one for X > 5 AND D + D > D
        // with X = 1, the short cut has to report it too, although the left operand is false.
        ASSERT_EQ(pair[1]->GetErrorCode(), pair[0]->GetErrorCode()) << Utf16ToUtf8(clause) << " row " << row;
        // Counts the plain and the negated clause separately, so one row can add two.
        errors += pair[0]->GetErrorCode() != kWhereValid;
      }
    }
  }
  EXPECT_GT(errors, 1000);  // the rows meet failing steps often enough to matter
}

}  // namespace

namespace {

// A clause's LIKE with a constant pattern matches exactly as MatchesLikePattern does: random
// patterns of letters, '_' and '%' over random texts of the same letters.
TEST(WhereClauseEvaluator, LikeWithAConstantPatternMatchesAsTheMatcher) {
  std::mt19937 random(5);
  const auto randomText = [&random](const char16_t* alphabet, size_t units, size_t maxLength) {
    // The length is drawn first, from 0 to maxLength, so empty patterns and empty texts occur as
    // well.
    std::u16string text(random() % (maxLength + 1), u'a');
    for (char16_t& c : text) c = alphabet[random() % units];
    return text;
  };
  for (int round = 0; round < 400; ++round) {
    // The second % in the alphabet makes wildcards two draws in five. It contains no quote, so the
    // pattern can stand in the clause as it is.
    const std::u16string pattern = randomText(u"ab_%%", 5, 7);
    for (bool like : {true, false}) {
      auto evaluator = Bound(u"X " + std::u16string(like ? u"LIKE '" : u"NOT LIKE '") + pattern + u"'", kString);
      ASSERT_TRUE(evaluator->IsValid()) << Utf16ToUtf8(pattern);
      for (int row = 0; row < 30; ++row) {
        Variant text(randomText(u"ab", 2, 8).c_str());
        BaseArray<Variant*> values;
        values.Add(&text);
        // The text is never null, so NOT LIKE is the exact opposite, and comparing with like flips
        // the matcher's answer for it.
        EXPECT_EQ(evaluator->Matches(values), MatchesLikePattern(text.bstrVal, pattern) == like)
            << Utf16ToUtf8(pattern) << " over " << Utf16ToUtf8(text.bstrVal);
      }
    }
  }
}

}  // namespace
