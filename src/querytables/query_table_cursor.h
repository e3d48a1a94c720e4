// QueryTableCursor: the forward, read-only cursor a query table hands out for searches and reads by
// object ID. It reads a cursor of the query table's source table and hands out each row wrapped in
// a QueryTableRow, with its virtual object ID when the table numbers its rows from key fields
// (OidFromKeys). In that mode the caller's filter is rewritten first: the virtual field "OID" leaves
// the sub-fields and the key fields join them, and a where clause that names the object-ID field is
// evaluated in memory (WhereClauseEvaluator) over every source row instead of reaching the database.
// Made by the query table through Create (the searching form, over a filter) or Wrap (over a cursor
// of the scratch copy); it holds the query table. A cursor whose filter could not be prepared or
// whose source search failed answers E_FAIL from NextRow. Codes are returned without error
// information. Error source "vorn.QueryTableCursor". One thread.
#pragma once

#include <memory>
#include <vector>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/filters.h"
#include "interfaces/tables.h"
#include "schema/where_clause_evaluator.h"
#include "wendle/variant.h"

class QueryTable;
class QueryTableRow;

class QueryTableCursor final : public ComObject<IRowCursor, Gated<1, IFeatureRowCursor>> {
 public:
  explicit QueryTableCursor(IUnknown* outer) noexcept : ComObjectOn(outer) {}
  ~QueryTableCursor() override;

  // The searching form: a cursor over the rows of `table` that `filter` (null: all) selects. S_OK
  // also when the filter cannot be prepared or the source search fails (the cursor then fails);
  // E_OUTOFMEMORY when the cursor cannot be made.
  static HRESULT Create(QueryTable* table, IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor);
  // The number of rows the searching form over `filter` hands out: counted by the source table
  // (IRowTable::RowCount with the prepared filter), or read and counted when the where clause is
  // evaluated here. S_OK; E_FAIL when the filter cannot be prepared; the source's failures.
  static HRESULT Count(QueryTable* table, IRowFilter* filter, LONG* count);
  // The wrapping form: `source` (a cursor of the scratch copy) as the source cursor, no filter.
  static HRESULT Wrap(QueryTable* table, IRowCursor* source, VARIANT_BOOL recycling, IRowCursor** cursor);

  // IRowCursor: FindField and Fields over the query table's fields; NextRow as above (the source's
  // end and failures passed on); the writes E_FAIL. IFeatureRowCursor (tables with a shape): the
  // same, NextFeature handing out the row's IFeatureRow.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT NextRow(IStoredRow** row) override;
  HRESULT UpdateRow(IStoredRow* row) override;
  HRESULT DeleteRow() override;
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override;
  HRESULT Flush() override;
  HRESULT NextFeature(IFeatureRow** feature) override;
  HRESULT UpdateFeature(IFeatureRow* feature) override;
  HRESULT DeleteFeature() override;
  HRESULT InsertFeature(IFeatureRow* buffer, VARIANT* newId) override;

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.QueryTableCursor\""; }
  bool InterfaceGateOpen(int gate) const noexcept override;

 private:
  // A new cursor over `table` (no source yet), or null when memory runs out.
  static QueryTableCursor* New(QueryTable* table, VARIANT_BOOL recycling);
  // The filter the source is searched with (null for none); false when it cannot be prepared.
  bool PrepareFilter(IRowFilter* filter);
  // Makes the evaluator over `where` when it names the object-ID field; the where text with
  // identifier delimiters removed otherwise. False for a clause the evaluator cannot read.
  bool PrepareWhereClause(const String& where);
  void PrepareSubFields(IRowFilter* filter);
  // A bound row object for the next row: the cached one of a recycling cursor, else a new one.
  HRESULT RowObject(InterfacePtr<QueryTableRow>& row);
  // Whether the evaluator (when there is one) accepts `row`.
  bool Accepts(QueryTableRow* row);

  InterfacePtr<IRowTable> tableReference_;  // keeps table_ alive
  QueryTable* table_ = nullptr;
  InterfacePtr<IRowFilter> filter_;
  bool recycling_ = false;
  InterfacePtr<IRowCursor> source_;
  InterfacePtr<QueryTableRow> cachedRow_;
  std::unique_ptr<WhereClauseEvaluator> evaluator_;
  std::vector<LONG> evaluatorFields_;
  std::vector<Variant> evaluatorValues_;
};
