// EditRowOrder: the order a session's search hands out rows in when the caller's where clause ends
// in ORDER BY. The search cursors read the stored rows and the edited rows in two sorted searches,
// each sorted by the database, and merge them by this order (EditSubquerySearchCursor). Made by
// the cursor from its filter; a plain value, one thread.
//
// Choice: a merge of two sorted searches, not one statement with a UNION. The two searches are the
// ones the session runs without ORDER BY (the stored rows read with the sub-query that leaves out
// the edited ones, the delta rows read through the class), so the providers need nothing new and
// each search keeps its own spatial index; the cost is that the merge must order values as the
// providers' ORDER BY does: numbers and dates by value, texts as the dialect compares them
// (ComparePaddedTexts), a NULL below every value, numbers below texts. Items the merge cannot
// compare (a column number, an expression) are refused rather than sorted otherwise.
#pragma once

#include <string_view>
#include <vector>

#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"

class EditRowOrder {
 public:
  // Reads the ORDER BY tail of `where` (ScanWhereOrderBy) and finds each key's field in `table`.
  // S_OK (Sorted() says whether there is a tail); kInvalidSql, reported against IRowTable, when an
  // item is no column or names no field of the table; E_OUTOFMEMORY.
  HRESULT Read(std::u16string_view where, IRowTable* table) noexcept;
  // Whether the clause ends in ORDER BY.
  bool Sorted() const noexcept { return !keys_.empty(); }
  // Adds the key fields to the sub-fields of `filter` when they name fields, so that the rows carry
  // the values the merge compares. S_OK; the filter's failure.
  HRESULT FetchKeys(IRowFilter* filter) const noexcept;
  // Whether `row` comes before `other`: the first key whose values differ decides.
  bool Before(IRowValues* row, IRowValues* other) const noexcept;

 private:
  struct Key {
    LONG field = -1;
    bool descending = false;
  };
  std::vector<Key> keys_;
  std::vector<std::u16string> names_;  // the keys' field names, as the clause writes them
};
