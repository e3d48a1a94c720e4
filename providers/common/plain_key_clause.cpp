/*
 * Builds where-clause trees and reads date literals for the dialect. PlainKeyClause scans its
 * clause once from left to right, with at_ as the shared position that SkipSpaces, Accept and
 * Number move forward, and calls Build only after the whole form has matched. ParseDialectClause
 * instead rewrites a tokenized clause into the dialect's quoting and leaves the tree to
 * ParseWhereClause.
 */
#include "common/plain_key_clause.h"

#include "ole/variant.h"
#include "system/text.h"
#include "wendle/variant.h"

// at_ is not reset, on failure either, so an object serves for one Parse.
bool PlainKeyClause::Parse(WhereClauseTree* tree, size_t* end) {
  SkipSpaces();
  const size_t nameStart = at_ + 1;
  if (!Accept(u'"')) return false;
  const size_t nameEnd = clause_.find(u'"', nameStart);
  if (nameEnd == std::u16string_view::npos || nameEnd == nameStart ||
      nameEnd - nameStart > size_t(kMaxWhereTokenLength))
    return false;
  const std::u16string_view name = clause_.substr(nameStart, nameEnd - nameStart);
  if (name.find(u'\0') != std::u16string_view::npos) return false;
  at_ = nameEnd + 1;
  const size_t keyword = at_;
  SkipSpaces();
  std::vector<double> numbers;
  double number = 0;
  const bool equality = Accept(u'=');
  if (equality) {
    SkipSpaces();
    if (!Number(&number)) return false;
    numbers.push_back(number);
  } else {
    // IN needs a space after the name, so at_ must have moved past `keyword`; "=" does not, and
    // `"ID"=5` is accepted above.
    if (at_ == keyword || CompareNoCase(clause_.substr(at_, 2), u"IN") != 0) return false;
    at_ += 2;
    SkipSpaces();
    if (!Accept(u'(')) return false;
    do {
      SkipSpaces();
      if (!Number(&number)) return false;
      numbers.push_back(number);
      SkipSpaces();
    } while (Accept(u','));
    if (!Accept(u')')) return false;
  }
  SkipSpaces();
  // Without `end`, leftover text refuses the clause: `"ID" = 5 OR ...` stops at the O and is left
  // to the full parser.
  if (end) *end = at_;
  else if (at_ != clause_.size()) return false;
  Build(name, numbers, equality, tree);
  count_ = numbers.size();
  return true;
}

void PlainKeyClause::SkipSpaces() {
  while (at_ < clause_.size() && clause_[at_] == u' ') ++at_;
}

bool PlainKeyClause::Accept(char16_t unit) {
  if (at_ >= clause_.size() || clause_[at_] != unit) return false;
  ++at_;
  return true;
}

// Decimal digits, at most 15 (so the double is exact); not followed by a unit a number goes on with.
bool PlainKeyClause::Number(double* number) {
  const size_t start = at_;
  uint64_t value = 0;
  for (; at_ < clause_.size() && clause_[at_] >= u'0' && clause_[at_] <= u'9'; ++at_)
    value = value * 10 + uint64_t(clause_[at_] - u'0');
  // The largest value accepted, 999999999999999, is below 2^53, so the double holds it exactly. A
  // longer run may wrap `value`, but its length refuses it here.
  if (at_ == start || at_ - start > 15) return false;
  *number = double(value);
  return true;
}

// The tree: a statement, column, comparison and root node, and two nodes per item of a list (one
// for the number of an equality).
void PlainKeyClause::Build(std::u16string_view name, const std::vector<double>& numbers, bool equality,
                           WhereClauseTree* tree) {
  auto add = [tree](const WhereNode& node) {
    tree->nodes.push_back(node);
    return int32_t(tree->nodes.size() - 1);
  };
  tree->pool.assign(name);
  tree->pool += u'\0';
  tree->nodes.reserve(numbers.size() * 2 + 4);
  tree->nodes.push_back(WhereNode{.kind = kWhereStatement});
  const int32_t column = add({.kind = kWhereColumn, .textLength = int32_t(name.size()), .textOffset = 0});
  int32_t next = -1;
  // Works from the last number back, so that each list element can point to the one after it; -1
  // ends the list. For (7, 9), nodes 2 and 3 are the 9 and its element, nodes 4 and 5 the 7 and
  // its element, whose right is 3. The comparison is then node 6 and the root node 7, which fills
  // the 2 * 2 + 4 reserved.
  for (size_t i = numbers.size(); i-- > 0;) {
    const int32_t item =
        add({.kind = kWhereNumberLiteral, .isNull = false, .number = numbers[i], .literal = numbers[i]});
    next = equality ? item : add({.kind = kWhereListElement, .left = item, .right = next});
  }
  const int32_t comparison =
      add({.kind = kWhereComparison, .op = equality ? kWhereEqual : kWhereIn, .left = column, .right = next});
  tree->root = add({.kind = kWhereStatementRoot, .left = comparison});
  // Index 0 is taken to be the statement node pushed above, so the tree must come in without
  // nodes.
  tree->nodes[0].left = tree->root;
}

bool ParseDialectClause(std::u16string_view clause, const std::vector<SqlToken>& tokens, WhereClauseTree* tree) {
  std::u16string text;
  for (size_t i = SignificantToken(tokens, 0); i < tokens.size(); i = SignificantToken(tokens, i + 1)) {
    const std::u16string_view unit = clause.substr(tokens[i].start, tokens[i].length);
    if (unit == u";") break;
    if (!text.empty()) text += u' ';
    if (tokens[i].type != SqlTokenType::QuotedIdentifier) {
      text += unit;
      continue;
    }
    const std::u16string name = UnquotedToken(clause, tokens[i]);
    // A double quote inside the name would end the quoted name early once it is wrapped again
    // below.
    if (name.find(u'"') != std::u16string::npos) return false;
    text += u"\"" + name + u"\"";
  }
  return ParseWhereClause(text, *tree) == kWhereValid;
}

bool DialectDateValue(const std::u16string& text, double* date) {
  Variant source(std::u16string_view{text}), converted;
  if (FAILED(VariantChangeType(&converted, &source, 0, VT_DATE))) return false;
  *date = converted.date;
  return true;
}
