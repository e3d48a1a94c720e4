// Next-row faults injected between the library and the SQLite provider's real cursors: a cursor
// that forwards to the provider's and fails its next-row call once a given number of rows were
// handed out, a table whose searches hand out such cursors, and a query definition whose
// evaluations do. The fault tests of the system-table caches and of the domain store use them.
// The test's thread.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "test_support/table_forwarder.h"

namespace sqlite_test {

// Where the next-row calls of a table's searches fail: with `code` once `rowsBefore` rows were
// handed out (never while `code` is S_OK). Every row handed out keeps one reference here, so that a
// test can see whether anyone else still holds it.
struct NextRowFault {
  HRESULT code = S_OK;
  int rowsBefore = 0;
  std::vector<InterfacePtr<IStoredRow>> handedOut;
};

// A search cursor that forwards to the provider's cursor and fails its next-row call as `fault` says.
class FaultingCursor final : public ComObject<IRowCursor> {
 public:
  FaultingCursor(IRowCursor* inner, NextRowFault& fault) : ComObjectOn(nullptr), inner_(inner), fault_(fault) {}

  HRESULT FindField(BSTR name, LONG* position) override { return inner_->FindField(name, position); }
  HRESULT Fields(IFieldList** fields) override { return inner_->Fields(fields); }
  HRESULT NextRow(IStoredRow** row) override {
    if (FAILED(fault_.code) && rows_ == fault_.rowsBefore) {
      *row = nullptr;
      return fault_.code;
    }
    const HRESULT hr = inner_->NextRow(row);
    if (hr == S_OK && *row) {
      ++rows_;
      fault_.handedOut.emplace_back(*row);
    }
    return hr;
  }
  HRESULT UpdateRow(IStoredRow* row) override { return inner_->UpdateRow(row); }
  HRESULT DeleteRow() override { return inner_->DeleteRow(); }
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override { return inner_->InsertRow(buffer, newId); }
  HRESULT Flush() override { return inner_->Flush(); }

 private:
  InterfacePtr<IRowCursor> inner_;
  NextRowFault& fault_;
  int rows_ = 0;
};

// The provider's table, its searches handing out FaultingCursors.
class FaultingTable final : public test_support::TableForwarder<ComObject<IRowTable>> {
 public:
  FaultingTable(IRowTable* inner, NextRowFault& fault) : TableForwarder(inner), fault_(fault) {}

  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    InterfacePtr<IRowCursor> inner;
    const HRESULT hr = inner_->Search(filter, recycling, inner.Reset());
    if (FAILED(hr)) return hr;
    *cursor = NewComObject<FaultingCursor>(inner.Get(), fault_);
    return *cursor ? S_OK : E_OUTOFMEMORY;
  }

 private:
  NextRowFault& fault_;
};

// The provider's query definition, its evaluations handing out FaultingCursors.
class FaultingQueryDefinition final : public ComObject<IQueryDefinition> {
 public:
  FaultingQueryDefinition(IQueryDefinition* inner, NextRowFault& fault)
      : ComObjectOn(nullptr), inner_(inner), fault_(fault) {}

  HRESULT Tables(BSTR* tables) override { return inner_->Tables(tables); }
  HRESULT SetTables(BSTR tables) override { return inner_->SetTables(tables); }
  HRESULT SubFields(BSTR* subFields) override { return inner_->SubFields(subFields); }
  HRESULT SetSubFields(BSTR subFields) override { return inner_->SetSubFields(subFields); }
  HRESULT WhereClause(BSTR* where) override { return inner_->WhereClause(where); }
  HRESULT SetWhereClause(BSTR where) override { return inner_->SetWhereClause(where); }
  HRESULT Evaluate(IRowCursor** cursor) override { return EvaluateRecycling(VARIANT_FALSE, cursor); }
  HRESULT EvaluateRecycling(VARIANT_BOOL recycling, IRowCursor** cursor) override {
    InterfacePtr<IRowCursor> inner;
    const HRESULT hr = inner_->EvaluateRecycling(recycling, inner.Reset());
    if (FAILED(hr)) return hr;
    *cursor = NewComObject<FaultingCursor>(inner.Get(), fault_);
    return *cursor ? hr : E_OUTOFMEMORY;
  }

 private:
  InterfacePtr<IQueryDefinition> inner_;
  NextRowFault& fault_;
};

// What WorkspaceStandIn::MakeQueriesThrough takes so that every query definition made through the
// stand-in hands out FaultingCursors failing as `fault` says.
inline auto FaultingQueries(NextRowFault& fault) {
  return [&fault](IQueryDefinition* query) {
    InterfacePtr<IQueryDefinition> wrapped;
    wrapped.Attach(NewComObject<FaultingQueryDefinition>(query, fault));
    return wrapped;
  };
}

}  // namespace sqlite_test
