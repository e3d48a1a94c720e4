// EditRowOrder: the order a session's search hands out rows in when the caller's where clause ends
// in ORDER BY. The search cursors read the stored rows and the edited rows in two sorted searches,
// each sorted by the database, and merge them by this order (EditPhaseMerge, below; both search
// cursors). Made by the cursor from its filter; a plain value, one thread.
//
// Choice: a merge of two sorted searches, not one statement with a UNION. The two searches are the
// ones the session runs without ORDER BY (the stored rows without the edited ones, the delta rows),
// so the providers need nothing new and each search keeps its own spatial index; the cost is that
// the merge must order values as the providers' ORDER BY does: numbers and dates by value, texts
// as the dialect compares them (ComparePaddedTexts), a NULL below every value (both providers sort
// NULLs so), numbers below texts. Items the merge cannot
// compare (a column number, an expression) are refused rather than sorted otherwise.
#pragma once

#include <string_view>
#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/filters.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"

class EditRowOrder {
 public:
  // Reads the ORDER BY tail of the where clause of `filter` (ScanWhereOrderBy) and finds each key's
  // field in `table`. S_OK (Sorted() says whether there is a tail); kInvalidSql, reported against
  // IRowTable, when an item is no column or names no field of the table; E_OUTOFMEMORY; E_FAIL
  // when the clause cannot be read.
  HRESULT Read(IRowFilter* filter, IRowTable* table) noexcept;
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

// Two phases of a session's search (0: the stored rows, 1: the edited rows), each sorted by one
// EditRowOrder, handed out as one sorted run. A phase steps only once the caller has the row it
// handed out last, so that a recycling read never refills a row still waiting here. One cursor's.
class EditPhaseMerge {
 public:
  // The next row: `next(phase, row)` reads the next row of a phase (S_OK; S_FALSE at its end; a
  // failure, which Next answers), then the first of the two waiting rows by `order` is handed out.
  // S_OK; S_FALSE once both phases ended.
  template <class NextOfPhase>
  HRESULT Next(const EditRowOrder& order, NextOfPhase&& next, IStoredRow** row) noexcept {
    for (int phase = 0; phase < 2; ++phase) {
      if (heads_[phase] || ended_[phase]) continue;
      const HRESULT hr = next(phase, heads_[phase].Reset());
      if (FAILED(hr)) return hr;
      ended_[phase] = hr == S_FALSE;
    }
    if (!heads_[0] && !heads_[1]) return S_FALSE;
    const bool edited = !heads_[0] || (heads_[1] && order.Before(heads_[1].Get(), heads_[0].Get()));
    *row = heads_[edited ? 1 : 0].Detach();
    return S_OK;
  }

 private:
  InterfacePtr<IStoredRow> heads_[2];  // each phase's next row, not handed out yet
  bool ended_[2] = {false, false};
};
