#include "schema/where_clause_evaluator.h"

#include <algorithm>
#include <new>
#include <utility>

#include "ole/bstr.h"
#include "ole/hresult.h"
#include "system/text.h"

// Texts compared as if the shorter were padded with blanks: the common length decides by code unit;
// when it is equal, the first unit of the longer text's rest that is not a blank (c) gives c - 32
// when the longer text is the left one and 32 - c when it is the right.
int ComparePaddedTexts(std::u16string_view left, std::u16string_view right) {
  const bool leftLonger = left.size() > right.size();
  const size_t common = leftLonger ? right.size() : left.size();
  const int prefix = left.substr(0, common).compare(right.substr(0, common));
  if (prefix != 0 || left.size() == right.size()) return prefix;
  const std::u16string_view longer = leftLonger ? left : right;
  for (size_t i = common; i < longer.size(); ++i) {
    const int c = longer[i];
    if (c != u' ') return leftLonger ? c - 32 : 32 - c;
  }
  return 0;
}

namespace {

bool IsTrue(const WhereNode& node) { return !node.isNull && node.number != 0; }
bool IsFalse(const WhereNode& node) { return !node.isNull && node.number == 0; }

void SetTruth(WhereNode& node, bool value) {
  node.isNull = false;
  node.number = value ? 1.0 : 0.0;
}

std::u16string_view TextOf(const WhereNode& node) { return {node.text, size_t(node.textLength)}; }

int ComparePadded(const WhereNode& left, const WhereNode& right) {
  return ComparePaddedTexts(TextOf(left), TextOf(right));
}

// `text` without its trailing blanks: two texts are equal padded with blanks exactly when they are
// equal so trimmed.
std::u16string_view WithoutTrailingBlanks(std::u16string_view text) {
  size_t length = text.size();
  while (length > 0 && text[length - 1] == u' ') --length;
  return text.substr(0, length);
}

// Whether `text` equals `trimmed` (which has no trailing blanks) when padded with blanks. Compared
// unit by unit in place: most texts differ in their first units, sooner than a call would return.
bool EqualsPadded(std::u16string_view text, std::u16string_view trimmed) {
  if (text.size() < trimmed.size()) return false;
  for (size_t i = 0; i < trimmed.size(); ++i)
    if (text[i] != trimmed[i]) return false;
  for (size_t i = trimmed.size(); i < text.size(); ++i)
    if (text[i] != u' ') return false;
  return true;
}

// Matches the set that opens at pattern[at] ('[') against `c`. Answers the index after its ']', or
// kWhereNone when the set has no ']' or does not hold `c`. '^' first negates; "x-y" is a range.
int32_t MatchSet(std::u16string_view pattern, size_t at, char16_t c) {
  size_t i = at + 1;
  const bool negated = i < pattern.size() && pattern[i] == u'^';
  if (negated) ++i;
  bool found = false;
  for (;;) {
    if (i >= pattern.size()) return kWhereNone;
    const char16_t first = pattern[i];
    if (first == u']') break;
    if (i + 2 < pattern.size() && pattern[i + 1] == u'-' && pattern[i + 2] != u']') {
      found = found || (c >= first && c <= pattern[i + 2]);
      i += 3;
    } else {
      found = found || c == first;
      ++i;
    }
  }
  return found != negated ? int32_t(i + 1) : kWhereNone;
}

}  // namespace

bool MatchesLikePattern(std::u16string_view text, std::u16string_view pattern, char16_t escape) {
  // Iterative: on a mismatch the last '%' takes one more unit of the text.
  size_t t = 0, p = 0, starPattern = std::u16string_view::npos, starText = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char16_t c = pattern[p];
      if (c == u'%') {
        starPattern = ++p;
        starText = t;
        continue;
      }
      if (escape && c == escape && p + 1 < pattern.size()) {
        if (pattern[p + 1] == text[t]) {
          p += 2;
          ++t;
          continue;
        }
      } else if (c == u'[') {
        const int32_t after = MatchSet(pattern, p, text[t]);
        if (after != kWhereNone) {
          p = size_t(after);
          ++t;
          continue;
        }
      } else if (c == u'_' || c == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    if (starPattern == std::u16string_view::npos) return false;
    p = starPattern;
    t = ++starText;
  }
  while (p < pattern.size() && pattern[p] == u'%') ++p;
  return p == pattern.size();
}

// A LIKE pattern without sets, split at its '%' signs into segments in which '_' is any unit, so
// that a text is matched without backtracking, exactly as MatchesLikePattern matches it: the first
// segment at the start of the text, the last at its end, and each one between at the leftmost place
// after the one before (any later place leaves the rest less text to match).
class WhereLikePattern {
 public:
  // Whether `pattern` can be split: it has no '[' (and the evaluator's clauses have no escape).
  static bool Fits(std::u16string_view pattern) { return pattern.find(u'[') == std::u16string_view::npos; }

  // The split of a pattern that Fits. Throws std::bad_alloc.
  explicit WhereLikePattern(std::u16string_view pattern) {
    for (size_t at = pattern.find(u'%'); at != std::u16string_view::npos; at = pattern.find(u'%')) {
      segments_.push_back(pattern.substr(0, at));
      pattern.remove_prefix(at + 1);
    }
    segments_.push_back(pattern);
  }

  bool Matches(std::u16string_view text) const {
    const std::u16string_view first = segments_.front(), last = segments_.back();
    if (segments_.size() == 1) return text.size() == first.size() && SegmentAt(text, 0, first);
    if (text.size() < first.size() + last.size() || !SegmentAt(text, 0, first) ||
        !SegmentAt(text, text.size() - last.size(), last))
      return false;
    size_t from = first.size();
    const size_t end = text.size() - last.size();
    for (size_t i = 1; i + 1 < segments_.size(); ++i) {
      const std::u16string_view segment = segments_[i];
      while (from + segment.size() <= end && !SegmentAt(text, from, segment)) ++from;
      if (from + segment.size() > end) return false;
      from += segment.size();
    }
    return true;
  }

 private:
  // Whether `segment` matches the text's units from `at` on (there are enough of them).
  static bool SegmentAt(std::u16string_view text, size_t at, std::u16string_view segment) {
    for (size_t i = 0; i < segment.size(); ++i)
      if (segment[i] != u'_' && segment[i] != text[at + i]) return false;
    return true;
  }

  std::vector<std::u16string_view> segments_;  // into the tree's pool, which does not move
};

namespace {

// Equality of two non-null values of the type `type`.
bool ValuesEqual(int32_t type, const WhereNode& a, const WhereNode& b) {
  return type == kWhereText ? ComparePadded(a, b) == 0 : a.number == b.number;
}

int32_t ValueTypeOfField(int32_t fieldType) {
  switch (fieldType) {
    case 0: case 1: case 2: case 3: case 6:
      return kWhereNumber;
    case 4:
      return kWhereText;
    case 5:
      return kWhereDate;
    default:
      return kWhereUntyped;
  }
}

// The type check of one node: operands are checked before their operator. Unifying gives an
// untyped operand the type of the other; two different types are a mismatch.
class TypeChecker {
 public:
  TypeChecker(WhereClauseTree& tree, StringArray& fieldNames, const std::vector<int32_t>& valueTypes, bool bound)
      : nodes_(tree.nodes), tree_(tree), fieldNames_(fieldNames), valueTypes_(valueTypes), bound_(bound) {}

  void Check(WhereNode& node) {
    switch (node.kind) {
      case kWhereColumn: return CheckColumn(node);
      case kWhereTextLiteral: node.valueType = kWhereText; return;
      case kWhereNumberLiteral: node.valueType = kWhereNumber; return;
      case kWhereDateLiteral: node.valueType = kWhereDate; return;
      case kWhereNull: node.valueType = kWhereUntyped; return;
      case kWhereListElement:
        node.valueType = node.right == kWhereNone ? At(node.left).valueType : Unify(At(node.left), At(node.right));
        return;
      case kWhereComparison: return CheckComparison(node);
      case kWhereArithmetic: return CheckArithmetic(node);
      case kWhereLogical: node.valueType = kWhereNumber; return;
      case kWhereFunction: return CheckFunction(node);
      default: return Fail(kWhereInternalError);
    }
  }

  // kWhereNeedsFieldTypes when a LIKE or arithmetic had two untyped operands, else the first failure.
  int32_t Outcome() const { return unresolved_ ? kWhereNeedsFieldTypes : failure_; }
  bool Unresolved() const { return unresolved_; }

 private:
  WhereNode& At(int32_t index) { return nodes_[size_t(index)]; }
  void Fail(int32_t code) {
    if (failure_ == kWhereValid) failure_ = code;
  }

  int32_t Unify(WhereNode& a, WhereNode& b) {
    if (a.valueType == kWhereUntyped) a.valueType = b.valueType;
    else if (b.valueType == kWhereUntyped) b.valueType = a.valueType;
    else if (a.valueType != b.valueType) Fail(kWhereTypeMismatch);
    return a.valueType;
  }

  // Before binding each reference adds its name; afterwards it takes its slot's bound type.
  void CheckColumn(WhereNode& node) {
    if (!bound_) {
      node.third = fieldNames_.Add(String(tree_.PoolText(node.textOffset), node.textLength));
      node.valueType = kWhereUntyped;
    } else {
      node.valueType = valueTypes_[size_t(node.third)];
    }
  }

  void CheckComparison(WhereNode& node) {
    const int32_t common = Unify(At(node.left), At(node.right));
    if (node.op == kWhereIn || node.op == kWhereNotIn) GiveListType(node.right, common);
    if (node.op == kWhereLike || node.op == kWhereNotLike) {
      if (common == kWhereUntyped) unresolved_ = true;
      else if (common != kWhereText) Fail(kWhereTypeMismatch);
    }
    node.valueType = kWhereNumber;
  }

  // Gives the list's common type to every element and item still untyped.
  void GiveListType(int32_t element, int32_t type) {
    if (type == kWhereUntyped) return;
    for (; element != kWhereNone; element = At(element).right) {
      WhereNode& item = At(At(element).left);
      if (item.valueType == kWhereUntyped) item.valueType = type;
      At(element).valueType = type;
    }
  }

  // A negation's missing right operand counts as a number.
  void CheckArithmetic(WhereNode& node) {
    WhereNode& left = At(node.left);
    int32_t common;
    if (node.right != kWhereNone) {
      common = Unify(left, At(node.right));
    } else {
      if (left.valueType == kWhereUntyped) left.valueType = kWhereNumber;
      else if (left.valueType != kWhereNumber) Fail(kWhereTypeMismatch);
      common = left.valueType;
    }
    if (common == kWhereUntyped) unresolved_ = true;
    else if (common == kWhereText) Fail(kWhereTypeMismatch);
    node.valueType = common;
  }

  // An untyped argument takes the type the function expects.
  void CheckFunction(WhereNode& node) {
    const WhereFunction& function = kWhereFunctions[node.op];
    const int32_t arguments[3] = {node.left, node.right, node.third};
    for (int32_t i = 0; i < function.argumentCount; ++i) {
      WhereNode& argument = At(arguments[i]);
      if (argument.valueType == kWhereUntyped) argument.valueType = function.argumentTypes[i];
      else if (argument.valueType != function.argumentTypes[i]) Fail(kWhereTypeMismatch);
    }
    node.valueType = function.resultType;
  }

  std::vector<WhereNode>& nodes_;
  WhereClauseTree& tree_;
  StringArray& fieldNames_;
  const std::vector<int32_t>& valueTypes_;
  bool bound_;
  bool unresolved_ = false;
  int32_t failure_ = kWhereValid;
};

}  // namespace

// The items of an IN list of constants, made once per clause so that a row's value is looked up
// instead of compared with each item: numbers and dates as sorted doubles, texts sorted without their
// trailing blanks (as texts compare padded with blanks), and whether a NULL is among them. Finds a
// value exactly when the item-by-item walk finds an item equal to it.
class WhereConstantList {
 public:
  // Whether the list starting at `element` holds only literals and NULLs whose types agree with
  // `leftType` (text or not), so that no item can fail a comparison; only then is there a lookup.
  static bool Fits(const std::vector<WhereNode>& nodes, int32_t element, int32_t leftType) {
    if (leftType == kWhereUntyped) return false;
    for (; element != kWhereNone; element = nodes[size_t(element)].right) {
      const WhereNode& item = nodes[size_t(nodes[size_t(element)].left)];
      const bool literal = item.kind == kWhereNumberLiteral || item.kind == kWhereDateLiteral ||
                           item.kind == kWhereTextLiteral || item.kind == kWhereNull;
      if (!literal || (!item.isNull && (item.valueType == kWhereText) != (leftType == kWhereText))) return false;
    }
    return true;
  }

  // The lookup of a list that Fits. Throws std::bad_alloc.
  WhereConstantList(const std::vector<WhereNode>& nodes, int32_t element, int32_t leftType)
      : text_(leftType == kWhereText) {
    for (; element != kWhereNone; element = nodes[size_t(element)].right) {
      const WhereNode& item = nodes[size_t(nodes[size_t(element)].left)];
      if (item.isNull) hasNull_ = true;
      else if (text_) texts_.push_back(WithoutTrailingBlanks(TextOf(item)));
      else numbers_.push_back(item.number);
    }
    std::sort(numbers_.begin(), numbers_.end());
    numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
    std::sort(texts_.begin(), texts_.end());
    texts_.erase(std::unique(texts_.begin(), texts_.end()), texts_.end());
  }

  bool HasNull() const { return hasNull_; }

  // Whether a non-null item equals the non-null `value`, of the list's type.
  bool Contains(const WhereNode& value) const {
    return text_ ? std::binary_search(texts_.begin(), texts_.end(), WithoutTrailingBlanks(TextOf(value)))
                 : ContainsNumber(value.number);
  }

 private:
  // A search without branches on the comparisons, whose outcome is unpredictable from row to row:
  // `base` ends at the last item not above `number` (or the first item). NaN equals nothing.
  bool ContainsNumber(double number) const {
    size_t count = numbers_.size();
    if (count == 0) return false;
    const double* base = numbers_.data();
    while (count > 1) {
      const size_t half = count / 2;
      base = base[half] <= number ? base + half : base;
      count -= half;
    }
    return *base == number;
  }

  bool text_;
  bool hasNull_ = false;
  std::vector<double> numbers_;
  std::vector<std::u16string_view> texts_;  // into the tree's pool, which does not move
};

// What a step does once its column, if any, is read.
enum WhereStepAction : int32_t {
  kStepNode,           // the node's own evaluation
  kStepCombine,        // NOT, AND, OR
  kStepCompareNumber,  // a relational operator between a number or date operand and a constant
  kStepCompareText,    // a relational operator or LIKE between a text operand and a constant text
  kStepMatchLike,      // [NOT] LIKE between a text operand and a WhereLikePattern
  kStepTestNull,       // IS [NOT] NULL
  kStepFindInList,     // [NOT] IN over a WhereConstantList
};

// One step of a row's evaluation: computes `node`. A comparison whose operand is a column read just
// before it reads that column itself (`column`), one dispatch instead of two. A step whose node is
// the left operand of an AND or OR may decide it: when its node's truth is `skipWhen` (false for
// AND, true for OR), the AND or OR takes that truth and the row goes on at its step `skipTo`, past
// the right operand, which the compiler made sure cannot fail on its own.
struct WhereEvaluationStep {
  int32_t action = kStepNode;
  WhereNode* node = nullptr;
  WhereNode* column = nullptr;          // read first when set
  const WhereNode* operand = nullptr;   // the operand compared with a constant
  bool constantFirst = false;           // the constant is the comparison's left operand
  bool skipWhen = false;                // with skipTo: the truth of `node` that decides its parent
  double number = 0;                    // kStepCompareNumber: the constant
  std::u16string_view text;             // kStepCompareText: the constant (trimmed for = and <>)
  int32_t list = kWhereNone;                 // kStepFindInList, kStepMatchLike: the index of the lookup
  int32_t skipTo = kWhereNone;               // the step of the AND or OR this step may decide
};

namespace {

// Whether ReadColumn takes `value` into a column of `valueType` as it is, with no conversion that
// could fail: a null, anything in an untyped column, a BSTR in a text column, a number or date of
// the types read directly in a number or date column.
bool HoldsPlainValue(const VARIANT* value, int32_t valueType) {
  constexpr uint64_t kNulls = 1u << VT_EMPTY | 1u << VT_NULL;
  constexpr uint64_t kNumbers = kNulls | 1u << VT_I2 | 1u << VT_I4 | 1u << VT_R4 | 1u << VT_R8 | 1u << VT_DATE;
  if (!value || valueType == kWhereUntyped) return true;
  const uint64_t plain = valueType == kWhereText ? kNulls | 1u << VT_BSTR : kNumbers;
  return value->vt < 64 && (plain >> value->vt & 1);
}

// Evaluation of one row: each node's value from its operands' values, which were computed before.
// Every step answers kWhereValid or the error code that stops the row.
class RowEvaluator {
 public:
  RowEvaluator(std::vector<WhereNode>& nodes, std::vector<std::u16string>& scratch,
               const std::vector<WhereConstantList>& lists, const std::vector<WhereLikePattern>& patterns,
               Variant* const* values)
      : nodes_(nodes), scratch_(scratch), lists_(lists), patterns_(patterns), values_(values) {}

  // The step's column, then its action: the same outcome as evaluating the column and the node.
  int32_t Run(const WhereEvaluationStep& step) {
    if (step.column) {
      const int32_t code = ReadColumn(*step.column, values_[step.column->third]);
      if (code != kWhereValid) return code;
    }
    WhereNode& node = *step.node;
    const WhereNode& operand = *step.operand;
    switch (step.action) {
      case kStepNode: return Evaluate(node);
      case kStepCombine: return Combine(node), kWhereValid;
      case kStepTestNull: return SetTruth(node, operand.isNull == (node.op == kWhereEqual)), kWhereValid;
      case kStepCompareNumber: return CompareWithNumber(node, operand, step), kWhereValid;
      case kStepCompareText: return CompareWithText(node, operand, step), kWhereValid;
      case kStepFindInList: return FindInList(node, operand, lists_[size_t(step.list)]), kWhereValid;
      case kStepMatchLike: return MatchLike(node, operand, patterns_[size_t(step.list)]), kWhereValid;
      default: return kWhereInternalError;
    }
  }

  int32_t Evaluate(WhereNode& node) {
    switch (node.kind) {
      case kWhereColumn: return ReadColumn(node, values_[node.third]);
      case kWhereComparison: return Compare(node);
      case kWhereLogical: return Combine(node), kWhereValid;
      case kWhereArithmetic: return Calculate(node);
      case kWhereFunction: return CallFunction(node);
      default: return kWhereInternalError;
    }
  }

 private:
  WhereNode& At(int32_t index) { return nodes_[size_t(index)]; }

  // Null for VT_EMPTY and VT_NULL; an untyped column keeps no value (only its nullness counts).
  int32_t ReadColumn(WhereNode& node, const VARIANT* value) {
    node.isNull = !value || value->vt == VT_EMPTY || value->vt == VT_NULL;
    if (node.isNull || node.valueType == kWhereUntyped) return kWhereValid;
    if (node.valueType == kWhereText) return ReadText(node, *value);
    switch (value->vt) {
      case VT_I2: node.number = value->iVal; return kWhereValid;
      case VT_I4: node.number = value->lVal; return kWhereValid;
      case VT_R4: node.number = value->fltVal; return kWhereValid;
      case VT_R8: node.number = value->dblVal; return kWhereValid;
      case VT_DATE: node.number = value->date; return kWhereValid;
      default: return ReadOtherNumber(node, *value);
    }
  }

  // A text column's value: a BSTR as it is, any other value converted to text.
  int32_t ReadText(WhereNode& node, const VARIANT& value) {
    if (value.vt == VT_BSTR) {
      node.text = value.bstrVal ? value.bstrVal : u"";
      node.textLength = int32_t(SysStringLen(value.bstrVal));
      return kWhereValid;
    }
    VARIANT text;
    VariantInit(&text);
    const HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(hr)) return hr == E_OUTOFMEMORY ? kWhereOutOfMemory : kWhereTypeMismatch;
    std::u16string& buffer = scratch_[size_t(node.scratch)];
    try {
      buffer.assign(text.bstrVal ? text.bstrVal : u"", SysStringLen(text.bstrVal));
    } catch (const std::bad_alloc&) {
      VariantClear(&text);
      return kWhereOutOfMemory;
    }
    VariantClear(&text);
    SetText(node, buffer);
    return kWhereValid;
  }

  // Text in a number or date column is a mismatch; other types convert to a double.
  static int32_t ReadOtherNumber(WhereNode& node, const VARIANT& value) {
    if ((value.vt & VT_TYPEMASK) == VT_BSTR) return kWhereTypeMismatch;
    VARIANT number;
    VariantInit(&number);
    const HRESULT hr = VariantChangeType(&number, &value, 0, VT_R8);
    if (FAILED(hr)) return hr == E_OUTOFMEMORY ? kWhereOutOfMemory : kWhereBadValueType;
    node.number = number.dblVal;
    return kWhereValid;
  }

  static void SetText(WhereNode& node, const std::u16string& text) {
    node.isNull = false;
    node.text = text.c_str();
    node.textLength = int32_t(text.size());
  }

  int32_t Compare(WhereNode& node) {
    const WhereNode& left = At(node.left);
    const WhereNode& right = At(node.right);
    if (right.kind == kWhereNull) return SetTruth(node, left.isNull == (node.op == kWhereEqual)), kWhereValid;
    if (node.op == kWhereIn || node.op == kWhereNotIn) return CompareList(node, left);
    if (left.isNull || right.isNull) return node.isNull = true, kWhereValid;
    const bool text = left.valueType == kWhereText;
    if (left.valueType == kWhereUntyped || text != (right.valueType == kWhereText)) return kWhereBadValueType;
    if (node.op == kWhereLike || node.op == kWhereNotLike) {
      if (!text) return kWhereBadValueType;
      return SetTruth(node, MatchesLikePattern(TextOf(left), TextOf(right)) == (node.op == kWhereLike)), kWhereValid;
    }
    bool truth = false;
    const bool relational = text ? Relation(node.op, ComparePadded(left, right), 0, truth)
                                 : Relation(node.op, left.number, right.number, truth);
    if (!relational) return kWhereInternalError;
    SetTruth(node, truth);
    return kWhereValid;
  }

  // `truth` = a op b for the relational operators; false for any other operator. Without branches
  // on the values, whose order is unpredictable from row to row (NaN is unordered and equals nothing).
  template <class T>
  static bool Relation(int32_t op, T a, T b, bool& truth) {
    switch (op) {
      case kWhereEqual: truth = a == b; return true;
      case kWhereNotEqual: truth = !(a == b); return true;
      case kWhereLessOrEqual: truth = a <= b; return true;
      case kWhereLess: truth = a < b; return true;
      case kWhereGreaterOrEqual: truth = a >= b; return true;
      case kWhereGreater: truth = a > b; return true;
      default: return false;
    }
  }

  // Compare for a typed number or date operand and a constant of the same kind.
  static void CompareWithNumber(WhereNode& node, const WhereNode& operand, const WhereEvaluationStep& step) {
    if (operand.isNull) {
      node.isNull = true;
      return;
    }
    bool truth = false;
    if (step.constantFirst) Relation(node.op, step.number, operand.number, truth);
    else Relation(node.op, operand.number, step.number, truth);
    SetTruth(node, truth);
  }

  // Compare for a text operand and a constant text; = and <> against the constant without its
  // trailing blanks.
  static void CompareWithText(WhereNode& node, const WhereNode& operand, const WhereEvaluationStep& step) {
    if (operand.isNull) {
      node.isNull = true;
      return;
    }
    const std::u16string_view text = TextOf(operand);
    bool truth = false;
    switch (node.op) {
      case kWhereEqual: truth = EqualsPadded(text, step.text); break;
      case kWhereNotEqual: truth = !EqualsPadded(text, step.text); break;
      case kWhereLike: truth = MatchesLikePattern(text, step.text); break;
      case kWhereNotLike: truth = !MatchesLikePattern(text, step.text); break;
      default:
        Relation(node.op,
                 step.constantFirst ? ComparePaddedTexts(step.text, text) : ComparePaddedTexts(text, step.text), 0,
                 truth);
    }
    SetTruth(node, truth);
  }

  // CompareWithText for [NOT] LIKE and a split pattern.
  static void MatchLike(WhereNode& node, const WhereNode& operand, const WhereLikePattern& pattern) {
    if (operand.isNull) {
      node.isNull = true;
      return;
    }
    SetTruth(node, pattern.Matches(TextOf(operand)) == (node.op == kWhereLike));
  }

  // CompareList for a list of constants that fit the typed left value.
  static void FindInList(WhereNode& node, const WhereNode& left, const WhereConstantList& list) {
    const bool found = left.isNull ? list.HasNull() : list.Contains(left);
    SetTruth(node, found == (node.op == kWhereIn));
  }

  // A null left value: IN is true exactly when the list holds a null, NOT IN when it holds none.
  // Otherwise IN is true when a non-null element equals the left value. Never null.
  int32_t CompareList(WhereNode& node, const WhereNode& left) {
    const bool in = node.op == kWhereIn;
    bool found = false;
    if (left.isNull) {
      for (int32_t e = node.right; e != kWhereNone && !found; e = At(e).right) found = At(At(e).left).isNull;
      return SetTruth(node, found == in), kWhereValid;
    }
    if (left.valueType == kWhereUntyped) return kWhereBadValueType;
    for (int32_t e = node.right; e != kWhereNone && !found; e = At(e).right) {
      const WhereNode& item = At(At(e).left);
      if (item.isNull) continue;
      if ((item.valueType == kWhereText) != (left.valueType == kWhereText)) return kWhereBadValueType;
      found = ValuesEqual(left.valueType, left, item);
    }
    return SetTruth(node, found == in), kWhereValid;
  }

  // NOT, and AND and OR over three values (both operands are already evaluated).
  void Combine(WhereNode& node) {
    const WhereNode& left = At(node.left);
    if (node.op == kWhereNot) {
      if (left.isNull) node.isNull = true;
      else SetTruth(node, left.number == 0);
      return;
    }
    // AND: false when either is false, else null when either is null, else true. OR is its dual.
    // Written without branches, as the truth of each row is unpredictable.
    const WhereNode& right = At(node.right);
    const bool eitherNull = left.isNull | right.isNull;
    if (node.op == kWhereAnd) {
      const bool decided = IsFalse(left) | IsFalse(right);
      node.isNull = !decided & eitherNull;
      node.number = !decided & !eitherNull;
    } else {
      const bool decided = IsTrue(left) | IsTrue(right);
      node.isNull = !decided & eitherNull;
      node.number = decided;
    }
  }

  // Arithmetic over numbers (dates are not computed); floating-point rules for division by zero.
  int32_t Calculate(WhereNode& node) {
    const WhereNode& left = At(node.left);
    const WhereNode* right = node.right == kWhereNone ? nullptr : &At(node.right);
    if (left.isNull || (right && right->isNull)) return node.isNull = true, kWhereValid;
    if (node.valueType != kWhereNumber) return kWhereBadValueType;
    node.isNull = false;
    switch (node.op) {
      case kWhereNegate: node.number = -left.number; break;
      case kWherePlus: node.number = left.number + right->number; break;
      case kWhereMinus: node.number = left.number - right->number; break;
      case kWhereTimes: node.number = left.number * right->number; break;
      case kWhereDivide: node.number = left.number / right->number; break;
      default: return kWhereInternalError;
    }
    return kWhereValid;
  }

  // UPPER and LOWER fold a copy of the argument in the node's own buffer (the caller's value stays).
  int32_t CallFunction(WhereNode& node) {
    const WhereNode& argument = At(node.left);
    if (argument.isNull) return node.isNull = true, kWhereValid;
    if (argument.valueType != kWhereText) return kWhereBadValueType;
    std::u16string& buffer = scratch_[size_t(node.scratch)];
    buffer.assign(argument.text, size_t(argument.textLength));  // may throw std::bad_alloc
    if (kWhereFunctions[node.op].code == 14) FoldUpper(buffer.data(), buffer.size());
    else FoldLower(buffer.data(), buffer.size());
    SetText(node, buffer);
    return kWhereValid;
  }

  std::vector<WhereNode>& nodes_;
  std::vector<std::u16string>& scratch_;
  const std::vector<WhereConstantList>& lists_;
  const std::vector<WhereLikePattern>& patterns_;
  Variant* const* values_;
};

// The operands of a node, in order (kWhereNone where absent).
void OperandsOf(const WhereNode& node, int32_t (&operands)[3]) {
  operands[0] = operands[1] = operands[2] = kWhereNone;
  switch (node.kind) {
    case kWhereFunction:
      operands[2] = node.third;
      [[fallthrough]];
    case kWhereListElement:
    case kWhereLogical:
    case kWhereComparison:
    case kWhereArithmetic:
      operands[0] = node.left;
      operands[1] = node.right;
      break;
    default:
      break;
  }
}

bool IsConstant(const WhereNode& node) {
  return node.kind == kWhereNumberLiteral || node.kind == kWhereDateLiteral || node.kind == kWhereTextLiteral;
}

// The step of a comparison between an operand and a constant (either side), when its types are ones
// Compare accepts without failing; otherwise leaves the node's own evaluation.
void CompareWithConstant(WhereNode& node, const WhereNode& left, const WhereNode& right, WhereEvaluationStep& step,
                         std::vector<WhereLikePattern>& patterns) {
  const bool constantFirst = IsConstant(left) && !IsConstant(right);
  const WhereNode& constant = constantFirst ? left : right;
  const WhereNode& operand = constantFirst ? right : left;
  const bool like = node.op == kWhereLike || node.op == kWhereNotLike;
  const bool relational = node.op >= kWhereEqual && node.op <= kWhereGreater;
  if (!IsConstant(constant) || (!like && !relational) || (like && constantFirst)) return;
  step.constantFirst = constantFirst;
  step.operand = &operand;
  if (operand.valueType == kWhereText && constant.valueType == kWhereText) {
    step.action = kStepCompareText;
    const bool equality = node.op == kWhereEqual || node.op == kWhereNotEqual;
    step.text = equality ? WithoutTrailingBlanks(TextOf(constant)) : TextOf(constant);
    if (like && WhereLikePattern::Fits(step.text)) {
      patterns.emplace_back(step.text);
      step.action = kStepMatchLike;
      step.list = int32_t(patterns.size() - 1);
    }
  } else if (relational && (operand.valueType == kWhereNumber || operand.valueType == kWhereDate) &&
             constant.valueType != kWhereText) {
    step.action = kStepCompareNumber;
    step.number = constant.number;
  } else {
    step.operand = &node;
    step.constantFirst = false;
  }
}

// The step that computes `node`; an IN list of constants gets its lookup added to `lists`, a LIKE
// pattern its split added to `patterns`.
WhereEvaluationStep StepOf(std::vector<WhereNode>& nodes, WhereNode& node, std::vector<WhereConstantList>& lists,
                           std::vector<WhereLikePattern>& patterns) {
  WhereEvaluationStep step;
  step.node = &node;
  step.operand = &node;
  if (node.kind == kWhereLogical) step.action = kStepCombine;
  if (node.kind != kWhereComparison) return step;
  const WhereNode& left = nodes[size_t(node.left)];
  const WhereNode& right = nodes[size_t(node.right)];
  if (right.kind == kWhereNull) {
    step.action = kStepTestNull;
    step.operand = &left;
  } else if (node.op == kWhereIn || node.op == kWhereNotIn) {
    if (!WhereConstantList::Fits(nodes, node.right, left.valueType)) return step;
    lists.emplace_back(nodes, node.right, left.valueType);
    step.action = kStepFindInList;
    step.operand = &left;
    step.list = int32_t(lists.size() - 1);
  } else {
    CompareWithConstant(node, left, right, step, patterns);
  }
  return step;
}

// Whether computing `node` with `step` can stop a row with an error even when every column holds a
// plain value (HoldsPlainValue). Arithmetic and functions can; a comparison can when an operand can
// or when its types leave Compare a failure; `failing` holds the answer of each operand so far.
bool CanFail(const std::vector<WhereNode>& nodes, const WhereNode& node, const WhereEvaluationStep& step,
             const std::vector<bool>& failing) {
  const auto fails = [&](int32_t index) { return index != kWhereNone && failing[size_t(index)]; };
  switch (node.kind) {
    case kWhereColumn: return false;
    case kWhereLogical: return fails(node.left) || fails(node.right);
    case kWhereComparison: break;
    default: return true;
  }
  if (step.action != kStepNode) return fails(int32_t(step.operand - nodes.data()));
  if (node.op == kWhereIn || node.op == kWhereNotIn) return true;
  const WhereNode& left = nodes[size_t(node.left)];
  const WhereNode& right = nodes[size_t(node.right)];
  const bool text = left.valueType == kWhereText;
  const bool like = node.op == kWhereLike || node.op == kWhereNotLike;
  const bool accepted = left.valueType != kWhereUntyped && text == (right.valueType == kWhereText) && (!like || text);
  return !accepted || fails(node.left) || fails(node.right);
}

// Lets the left operand of each AND and OR whose right operand cannot fail skip that operand, when
// the right operand takes more than one step or compares a text: skipping one comparison of numbers
// saves less than the mispredicted branch of a skip that comes and goes from row to row costs.
// Answers whether it linked any.
bool LinkShortCircuits(std::vector<WhereNode>& nodes, std::vector<WhereEvaluationStep>& program,
                       const std::vector<bool>& failing) {
  bool linked = false;
  std::vector<int32_t> stepOf(nodes.size(), kWhereNone);
  for (size_t i = 0; i < program.size(); ++i) stepOf[size_t(program[i].node - nodes.data())] = int32_t(i);
  for (size_t i = 0; i < program.size(); ++i) {
    const WhereNode& node = *program[i].node;
    if (node.kind != kWhereLogical || node.op == kWhereNot || failing[size_t(node.right)]) continue;
    const size_t leftStep = size_t(stepOf[size_t(node.left)]);
    const int32_t rightAction = program[i - 1].action;
    if (i - leftStep == 2 && rightAction != kStepCompareText && rightAction != kStepMatchLike) continue;
    WhereEvaluationStep& left = program[leftStep];
    left.skipTo = int32_t(i);
    left.skipWhen = node.op == kWhereOr;
    linked = true;
  }
  return linked;
}

// Whether the truth of the step's node decides the AND or OR it may skip to.
bool Decides(const WhereEvaluationStep& step) {
  return !step.node->isNull && (step.node->number != 0) == step.skipWhen;
}

// Whether each of `columns` has a plain value among `values`.
bool HoldPlainValues(const std::vector<const WhereNode*>& columns, Variant* const* values) {
  for (const WhereNode* column : columns)
    if (!HoldsPlainValue(values[column->third], column->valueType)) return false;
  return true;
}

bool IsEvaluated(int32_t kind) {
  return kind == kWhereColumn || kind == kWhereComparison || kind == kWhereLogical || kind == kWhereArithmetic ||
         kind == kWhereFunction;
}

}  // namespace

WhereClauseEvaluator::WhereClauseEvaluator(const String& clause) : clause_(clause) {
  try {
    tree_ = std::make_unique<WhereClauseTree>();
    errorCode_ = ParseWhereClause(clause_.View(), *tree_);
    if (errorCode_ != kWhereValid) {
      tree_.reset();
      return;
    }
    // Operands before their operator, walked without recursion: deep trees cost no stack.
    std::vector<std::pair<int32_t, bool>> stack{{tree_->nodes[size_t(tree_->root)].left, false}};
    while (!stack.empty()) {
      const auto [index, expanded] = stack.back();
      stack.pop_back();
      if (expanded) {
        checkOrder_.push_back(index);
        if (IsEvaluated(tree_->nodes[size_t(index)].kind)) evaluationOrder_.push_back(index);
        continue;
      }
      stack.emplace_back(index, true);
      int32_t operands[3];
      OperandsOf(tree_->nodes[size_t(index)], operands);
      for (int32_t i = 2; i >= 0; --i)
        if (operands[i] != kWhereNone) stack.emplace_back(operands[i], false);
    }
    CheckTypes();
  } catch (const std::bad_alloc&) {
    tree_.reset();
    fieldNames_.RemoveAll();
    checked_ = false;
    errorCode_ = kWhereOutOfMemory;
  }
}

WhereClauseEvaluator::~WhereClauseEvaluator() = default;

void WhereClauseEvaluator::CheckTypes() {
  TypeChecker checker(*tree_, fieldNames_, valueTypes_, typesBound_);
  for (int32_t index : checkOrder_) checker.Check(tree_->nodes[size_t(index)]);
  unresolved_ = checker.Unresolved();
  errorCode_ = checker.Outcome();
  checked_ = errorCode_ == kWhereValid;
  // Functions and text columns get a buffer for the texts they make.
  for (int32_t index : evaluationOrder_) {
    WhereNode& node = tree_->nodes[size_t(index)];
    const bool makesText = node.kind == kWhereFunction || (node.kind == kWhereColumn && node.valueType == kWhereText);
    if (makesText && node.scratch == kWhereNone) {
      textScratch_.emplace_back();
      node.scratch = int32_t(textScratch_.size() - 1);
    }
  }
  if (checked_) Compile();
}

// A step per node of evaluationOrder_, except that a column read just before the comparison that
// reads it with a step of its own is done by that step; then the short cuts of AND and OR.
void WhereClauseEvaluator::Compile() {
  program_.clear();
  constantLists_.clear();
  likePatterns_.clear();
  columns_.clear();
  std::vector<WhereNode>& nodes = tree_->nodes;
  std::vector<bool> failing(nodes.size());
  for (int32_t index : evaluationOrder_) {
    WhereNode& node = nodes[size_t(index)];
    WhereEvaluationStep step = StepOf(nodes, node, constantLists_, likePatterns_);
    failing[size_t(index)] = CanFail(nodes, node, step, failing);
    if (node.kind == kWhereColumn) columns_.push_back(&node);
    if (step.action != kStepNode && !program_.empty() && program_.back().action == kStepNode &&
        program_.back().node == step.operand && step.operand->kind == kWhereColumn) {
      step.column = program_.back().node;
      program_.pop_back();
    }
    program_.push_back(step);
  }
  skips_ = LinkShortCircuits(nodes, program_, failing);
}

bool WhereClauseEvaluator::GetFieldNames(StringArray& names) const {
  try {
    names = fieldNames_;
    return true;
  } catch (const std::bad_alloc&) {
    names.RemoveAll();
    return false;
  }
}

bool WhereClauseEvaluator::GetQualifiedFieldNames(StringArray& names) const {
  if (!GetFieldNames(names)) return false;
  if (!tree_) return true;
  try {
    for (const WhereNode& node : tree_->nodes) {
      if (node.kind != kWhereColumn || node.qualifier < 0 || node.third < 0) continue;
      String name(tree_->PoolText(node.qualifier));
      name += u".";
      name += String(tree_->PoolText(node.textOffset), node.textLength);
      names.SetAt(node.third, name);
    }
    return true;
  } catch (const std::bad_alloc&) {
    names.RemoveAll();
    return false;
  }
}

bool WhereClauseEvaluator::BindFieldTypes(const BaseArray<int32_t>& fieldTypes) {
  if (!tree_ || fieldTypes.count != fieldNames_.Count()) return false;
  try {
    std::vector<int32_t> types;
    types.reserve(size_t(fieldTypes.count));
    for (int32_t fieldType : fieldTypes) types.push_back(ValueTypeOfField(fieldType));
    valueTypes_ = std::move(types);
    typesBound_ = true;
    unresolved_ = false;
    CheckTypes();
    return true;
  } catch (const std::bad_alloc&) {
    checked_ = false;
    errorCode_ = kWhereOutOfMemory;
    return false;
  }
}

bool WhereClauseEvaluator::Matches(const BaseArray<Variant*>& values) {
  if (!tree_ || !checked_) return false;
  if (values.count < fieldNames_.Count()) {
    errorCode_ = kWhereTooFewValues;
    return false;
  }
  try {
    if (!Evaluate(values)) return false;
  } catch (const std::bad_alloc&) {
    errorCode_ = kWhereOutOfMemory;
    return false;
  }
  errorCode_ = kWhereValid;
  return IsTrue(tree_->nodes[size_t(checkOrder_.back())]);
}

bool WhereClauseEvaluator::Evaluate(const BaseArray<Variant*>& values) {
  return shortCircuit_ && skips_ ? RunProgram<true>(values) : RunProgram<false>(values);
}

// With `kSkip`, a skip leaves the skipped nodes with the values of an earlier row; only the skipped
// steps read them. It waits until every column is known to hold a plain value, so that no skipped
// column would have failed its conversion. Without, every step runs (no test per step).
template <bool kSkip>
bool WhereClauseEvaluator::RunProgram(const BaseArray<Variant*>& values) {
  RowEvaluator row(tree_->nodes, textScratch_, constantLists_, likePatterns_, values.data);
  int32_t plain = kWhereNone;  // whether the columns hold plain values; kWhereNone: not yet known
  const WhereEvaluationStep* const steps = program_.data();
  const size_t count = program_.size();
  for (size_t i = 0; i < count; ++i) {
    const int32_t code = row.Run(steps[i]);
    if (code != kWhereValid) {
      errorCode_ = code;
      return false;
    }
    if constexpr (kSkip) {
      // The node just computed may decide its AND or OR, and that one its own parent in turn.
      for (const WhereEvaluationStep* step = &steps[i]; step->skipTo != kWhereNone && Decides(*step);
           step = &steps[i]) {
        if (plain == kWhereNone) plain = HoldPlainValues(columns_, values.data);
        if (!plain) break;
        i = size_t(step->skipTo);
        SetTruth(*steps[i].node, step->skipWhen);
      }
    }
  }
  return true;
}

bool WhereClauseEvaluator::GetSqlFunctionName(int32_t functionCode, String& name) {
  for (const WhereFunction& function : kWhereFunctions) {
    if (function.code == functionCode) {
      try {
        name = function.name;
        return true;
      } catch (const std::bad_alloc&) {
        break;
      }
    }
  }
  name.Empty();
  return false;
}

bool WhereClauseEvaluator::GetSqlSpecialCharacter(int32_t code, char& character) {
  switch (code) {
    case 1: character = '%'; return true;
    case 2: character = '_'; return true;
    case 3:
    case 4: character = '"'; return true;
    default: character = 0; return false;
  }
}
