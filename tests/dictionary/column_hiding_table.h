// ColumnHidingTable: a real table (the SQLite provider's, on its file) that answers -1 for one
// column's position, as a system table lacking that column would; every other operation is the
// real table's. HidingColumn gives the wrapper a WorkspaceStandIn opens its tables through. The
// test's thread.
#pragma once

#include <string_view>

#include "com/object_base.h"
#include "dictionary/workspace_stand_in.h"
#include "test_support/table_forwarder.h"

namespace dictionary_test {

class ColumnHidingTable final : public test_support::TableForwarder<ComObject<IRowTable>> {
 public:
  ColumnHidingTable(IRowTable* table, const char16_t* hidden) : TableForwarder(table), hidden_(hidden) {}
  HRESULT FindField(BSTR name, LONG* position) override {
    if (std::u16string_view(name) != hidden_) return TableForwarder::FindField(name, position);
    *position = -1;
    return S_OK;
  }

 private:
  std::u16string_view hidden_;
};

// The table wrapper that hides the column `hidden` (a literal that outlives the wrapper).
inline WorkspaceStandIn::TableWrapper HidingColumn(const char16_t* hidden) {
  return [hidden](IRowTable* table) {
    InterfacePtr<IRowTable> wrapped;
    wrapped.Attach(NewComObject<ColumnHidingTable>(table, hidden));
    return wrapped;
  };
}

}  // namespace dictionary_test
