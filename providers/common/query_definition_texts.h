// QueryDefinitionTexts: the three texts of a query definition (its tables, sub-fields and where
// clause) as each provider's definition keeps, copies, compares and persists them, and the items of
// their comma-separated lists (SqlListItems). Each provider's definition reads them against its own
// database when it is evaluated.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/sql_tokenizer.h"
#include "ole/guid.h"
#include "ole/hresult.h"
#include "ole/stream.h"

struct QueryDefinitionTexts {
  std::u16string tables;
  std::u16string subFields;
  std::u16string whereClause;

  bool operator==(const QueryDefinitionTexts&) const = default;

  // kInvalidSql (reported) when the sub-fields or the where clause hold anything after a ";" (a
  // translation would drop it silently); else S_OK.
  HRESULT RefuseTrailingText(const IID& failingInterface) const;

  // The persisted form: version int16 (1), then sub-fields, tables and where clause as texts
  // (WriteString). Load: a version other than 1 is E_FAIL, a stream that ends early its read
  // failure; either way the texts stay as they were. SizeMax: the bytes Save writes.
  HRESULT Save(IStream* stream) const;
  HRESULT Load(IStream* stream);
  ULONGLONG SizeMax() const noexcept;
};

// The items of a comma-separated list (commas inside parentheses and quotes do not count), each as
// the significant tokens it holds. False when a quote is not closed.
bool SqlListItems(std::u16string_view text, std::vector<std::vector<SqlToken>>* items);
// One item of a query's list of tables: the table's name as given (bare or qualified) and its
// alias (unquoted; empty for none).
struct QueryTableItem {
  std::u16string name;
  std::u16string alias;
};
// The items of a list of tables ("A", "A, B", "A T1, B T2", "A AS T1", "db.owner.A"). S_OK;
// kInvalidSql (reported against IQueryDefinition) for a quote not closed or another list.
HRESULT QueryTableItems(std::u16string_view text, std::vector<QueryTableItem>* items);
// The text from the token `first` to the token `last`, both included.
std::u16string SqlSpan(std::u16string_view text, const SqlToken& first, const SqlToken& last);
