// WhereTreeWriter: writes a where clause's parse tree (schema/where_clause_parser.h) anew as one
// database's SQL, so that the database selects what the library's in-memory evaluator selects. The
// walk and the rules every database needs are here; a provider's writer derives from it and spells
// each node in its SQL:
// - a comparison with a null right side is IS [NOT] NULL;
// - [NOT] IN is never null: with a null left side it asks whether the list holds a null, otherwise
//   whether a non-null element equals the left side (NullTest says when the evaluator finds a node
//   null, which SQL's IN does not follow);
// - AND, OR and NOT keep SQL's three values, which are the evaluator's;
// - the tree's depth is bounded (kMaxDepth), as databases bound the height of an expression.
// Every name and literal is written by the derived writer from the tree; no text of the clause is
// copied. A writer serves one Write; it is neither copied nor shared between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "schema/where_clause_parser.h"

class WhereTreeWriter {
 public:
  explicit WhereTreeWriter(const WhereClauseTree& tree) : tree_(tree) {}
  virtual ~WhereTreeWriter() = default;
  WhereTreeWriter(const WhereTreeWriter&) = delete;
  WhereTreeWriter& operator=(const WhereTreeWriter&) = delete;

  // The condition and the ORDER BY list (empty for none) of the tree. False when it nests deeper
  // than kMaxDepth, holds a node no condition has or a spelling refused its node; the outputs are
  // then unchanged.
  bool Write(std::u16string* condition, std::u16string* orderBy);

 protected:
  static constexpr int kMaxDepth = 1000;  // SQLite's limit on the height of an expression

  const WhereNode& At(int32_t index) const { return tree_.nodes[size_t(index)]; }
  std::u16string Text(int32_t offset) const { return tree_.PoolText(offset); }
  static bool IsLiteral(const WhereNode& node) {
    return node.kind == kWhereTextLiteral || node.kind == kWhereNumberLiteral || node.kind == kWhereDateLiteral;
  }

  // The SQL of the node at `index`, dispatched to the spellings below by its kind.
  std::u16string Expression(int32_t index);
  // When the evaluator finds the node's value null, as SQL; empty for a node that never is.
  std::u16string NullTest(int32_t index);
  // "a OR b", either of which may be empty (for never).
  static std::u16string Either(const std::u16string& a, const std::u16string& b);
  // The [NOT] IN node written never null; ListOperand spells its left side and each item.
  std::u16string InList(const WhereNode& node);

  // Called by a spelling that cannot write its node in the database's SQL: Write then answers false.
  void Refuse() noexcept { unwritten_ = true; }

  // The spellings of one database. Column, TextLiteral, NumberLiteral and DateLiteral write a
  // leaf; Function an UPPER or LOWER call of its written argument; Arithmetic a node of that kind;
  // Comparison a comparison other than IS [NOT] NULL and [NOT] IN (InList writes those).
  virtual std::u16string Column(const WhereNode& node) = 0;
  virtual std::u16string TextLiteral(std::u16string_view text) = 0;
  virtual std::u16string NumberLiteral(double number) = 0;
  virtual std::u16string DateLiteral(double date) = 0;
  virtual std::u16string Function(const WhereNode& node, const std::u16string& argument) = 0;
  virtual std::u16string Arithmetic(const WhereNode& node) = 0;
  virtual std::u16string Comparison(const WhereNode& node) = 0;
  // The left side or an item (at `index`) of the IN node `list`: Expression unless the database
  // compares them in another form.
  virtual std::u16string ListOperand(const WhereNode& /*list*/, int32_t index) { return Expression(index); }
  // The ORDER BY item of the node at `index`, and what follows it for the direction. A NULL sorts
  // below every value (SQLite's order); a database that sorts otherwise says so here.
  virtual std::u16string OrderItem(int32_t index) { return Expression(index); }
  virtual std::u16string_view OrderDirection(bool descending) const { return descending ? u" DESC" : u""; }
  // The truth values as the database writes them.
  virtual std::u16string_view True() const = 0;
  virtual std::u16string_view False() const = 0;
  // A condition under which the left side of an IN list equals nothing although it is not null
  // (a NaN the database would find equal to itself); empty for none.
  virtual std::u16string NotComparable(int32_t) { return {}; }

 private:
  // Counts one level of the tree while alive.
  class Level {
   public:
    explicit Level(WhereTreeWriter& writer) : writer_(writer) {
      if (++writer_.depth_ > kMaxDepth) writer_.unwritten_ = true;
    }
    ~Level() { --writer_.depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

   private:
    WhereTreeWriter& writer_;
  };

  const WhereClauseTree& tree_;
  int depth_ = 0;
  bool unwritten_ = false;
};
