/*
 * Turns a parsed where clause into SQL by recursive descent: Write starts at the root, Expression
 * picks the spelling for each node, and the derived writer's spellings supply the leaves. InList
 * combines NullTest's conditions with the list itself, so that nulls get the evaluator's answer. A
 * failure anywhere sets unwritten_, which is never cleared; the walk then yields empty strings and
 * Write discards the result.
 */
#include "common/where_tree_writer.h"

#include <utility>

bool WhereTreeWriter::Write(std::u16string* condition, std::u16string* orderBy) {
  const WhereNode& root = At(tree_.root);
  std::u16string written = Expression(root.left);
  std::u16string order;
  if (root.right >= 0) order = OrderItem(root.right) + std::u16string(OrderDirection(root.third != 0));
  // Checked after both parts are written, since the ORDER BY item can fail too; the outputs are
  // still untouched here.
  if (unwritten_) return false;
  *condition = std::move(written);
  *orderBy = std::move(order);
  return true;
}

std::u16string WhereTreeWriter::Expression(int32_t index) {
  // Must precede the check below: entering level 1001 sets unwritten_, which stops the recursion
  // before the node is read.
  const Level level(*this);
  if (unwritten_) return {};
  const WhereNode& node = At(index);
  switch (node.kind) {
    case kWhereColumn: return Column(node);
    case kWhereTextLiteral: return TextLiteral(Text(node.textOffset));
    case kWhereNumberLiteral: return NumberLiteral(node.literal);
    case kWhereDateLiteral: return DateLiteral(node.literal);
    case kWhereNull: return u"NULL";
    case kWhereFunction: return Function(node, Expression(node.left));
    case kWhereArithmetic: return Arithmetic(node);
    case kWhereLogical:
      if (node.op == kWhereNot) return u"(NOT " + Expression(node.left) + u")";
      return u"(" + Expression(node.left) + (node.op == kWhereAnd ? u" AND " : u" OR ") + Expression(node.right) +
             u")";
    case kWhereComparison:
      // Tested before the other operators because in SQL "A = NULL" is null for every A, never
      // true.
      if (At(node.right).kind == kWhereNull)
        return u"(" + Expression(node.left) + (node.op == kWhereEqual ? u" IS NULL)" : u" IS NOT NULL)");
      if (node.op == kWhereIn || node.op == kWhereNotIn) return InList(node);
      return Comparison(node);
    default: return unwritten_ = true, std::u16string();  // not met in a parsed condition
  }
}

std::u16string WhereTreeWriter::NullTest(int32_t index) {
  const Level level(*this);
  if (unwritten_) return {};
  const WhereNode& node = At(index);
  switch (node.kind) {
    case kWhereColumn: return u"(" + Expression(index) + u" IS NULL)";
    case kWhereNull: return std::u16string(True());
    case kWhereFunction: return NullTest(node.left);
    case kWhereArithmetic:
      // A negative right index means a single operand; with two, either being null makes the
      // result null.
      return node.right < 0 ? NullTest(node.left) : Either(NullTest(node.left), NullTest(node.right));
    default: return {};
  }
}

std::u16string WhereTreeWriter::Either(const std::u16string& a, const std::u16string& b) {
  if (a.empty() || b.empty()) return a.empty() ? b : a;
  return u"(" + a + u" OR " + b + u")";
}

std::u16string WhereTreeWriter::InList(const WhereNode& node) {
  const bool in = node.op == kWhereIn;
  const std::u16string left = ListOperand(node, node.left);
  const std::u16string leftNull = NullTest(node.left);
  std::u16string items, anyNull;
  bool literalsOnly = At(node.left).kind != kWhereArithmetic;  // so SQL IN is null only for a null left
  // The elements form a chain: left is the item, right the next element, negative at the end.
  for (int32_t element = node.right; element >= 0 && !unwritten_; element = At(element).right) {
    const int32_t item = At(element).left;
    if (!items.empty()) items += u", ";
    items += ListOperand(node, item);
    literalsOnly = literalsOnly && IsLiteral(At(item));
    anyNull = Either(anyNull, NullTest(item));
  }
  const std::u16string listed = u"(" + left + (in ? u" IN (" : u" NOT IN (") + items + u"))";
  if (literalsOnly) {  // the plain form, which a database can answer from an index
    if (leftNull.empty()) return listed;
    // For a null left side, listed is null: IN gives FALSE AND NULL, which is FALSE, and NOT IN
    // gives TRUE OR NULL, which is TRUE.
    return in ? u"((NOT " + leftNull + u") AND " + listed + u")" : u"(" + leftNull + u" OR " + listed + u")";
  }
  // SQL finds 5 IN (1, NULL) null rather than false; COALESCE makes it false.
  std::u16string found = u"COALESCE(" + left + u" IN (" + items + u"), " + std::u16string(False()) + u")";
  const std::u16string nan = NotComparable(node.left);
  if (!nan.empty()) found = u"(CASE WHEN " + nan + u" THEN " + std::u16string(False()) + u" ELSE " + found + u" END)";
  const std::u16string result = leftNull.empty() ? found
                                                 : u"(CASE WHEN " + leftNull + u" THEN " +
                                                       (anyNull.empty() ? std::u16string(False()) : anyNull) +
                                                       u" ELSE " + found + u" END)";
  // Negating is enough for NOT IN, because result is never null by now.
  return in ? result : u"(NOT " + result + u")";
}
