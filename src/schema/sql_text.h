// SqlNameQuoter, SqlTextLiteral and SqlIdList: the one way the library puts names, text values and
// lists of object IDs into the SQL it composes. Names of tables and columns are delimited with the identifier delimiters of the
// provider's dialect (ISqlNameRules special characters 3 and 4), so that no name, whatever it holds,
// can change what a statement does; text values become string literals with their quotes doubled;
// numbers are written with String::Format, which uses "." whatever the locale; object IDs in a list
// are written in decimal. Every code that
// composes SQL (ID-set where clauses, saved selections, the system-table dictionary) uses these.
// A quoter is a small value made for one statement and dropped after it; it holds one reference to
// the provider's name rules. One thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "ole/unknown.h"
#include "wendle/string.h"

class SqlNameQuoter {
 public:
  // The quoting of `rules`' dialect. A dialect that answers an empty delimiter delimits nothing; null
  // rules, or a failing answer, give the SQL standard's double quote. Throws std::bad_alloc.
  explicit SqlNameQuoter(ISqlNameRules* rules);
  // The quoting of the dialect of `dataset`: its own ISqlNameRules (a workspace), else those of the
  // workspace that holds it (any object answering IDataset: a table, a feature class); the standard
  // double quote when neither can be had. Throws std::bad_alloc.
  static SqlNameQuoter ForDataset(IUnknown* dataset);

  // `name` as one delimited identifier (a column name, a table name without qualification): the
  // opening delimiter, the name with each closing delimiter doubled, the closing delimiter.
  String Identifier(std::u16string_view name) const;
  // A table name that may be qualified: the dialect's SplitQualifiedName takes it apart and each
  // part present is delimited ("db"."owner"."table", "owner"."table" or "table"). Without name rules,
  // or when the split fails, the whole name is one identifier.
  String TableName(const String& name) const;
  // A column name that may be qualified by its table ("table.column", as a join names its fields):
  // the part before the last period as TableName delimits it, the column as one identifier; a name
  // without a period is one identifier. Throws std::bad_alloc.
  String ColumnName(const String& name) const;

 private:
  InterfacePtr<ISqlNameRules> rules_;
  String open_;
  String close_;
};

// `text` as an SQL string literal: in single quotes, each single quote doubled. Throws std::bad_alloc.
String SqlTextLiteral(std::u16string_view text);
// `text` with each single quote doubled and no quotes around it: what SqlTextLiteral puts between its
// quotes (texts that are compared or hashed in that form, and quoted later). Throws std::bad_alloc.
String SqlQuotesDoubled(std::u16string_view text);
// SqlQuotesDoubled appended to `out`. Throws std::bad_alloc.
void AppendQuotesDoubled(std::u16string_view text, std::u16string* out);

// The items of an SQL "IN (...)" list: `ids` in their order, each written in decimal after
// `beforeEach`, with "," between them ({1, 2} and " " give " 1, 2"); empty for no IDs. Throws
// std::bad_alloc.
String SqlIdList(std::span<const LONG> ids, std::u16string_view beforeEach = {});
