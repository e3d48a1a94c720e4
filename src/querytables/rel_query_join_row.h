// RelQueryJoinRow: the read-only row of a join run in the database: the database join table's row
// (its values, fields, object ID and shape), reporting the relationship query table as its table
// and class. Every write answers E_NOTIMPL. Made by Create (the join cursor, for each row), or
// created and set up through IRelQueryJoinRowSetup; it holds the inner row and the table. It answers
// IFeatureRow, IRowEditState and IRowAuxiliary only when the inner row is a feature. One thread.
#pragma once

#include "interfaces/querytables.h"
#include "querytables/rel_query_row_base.h"

class RelQueryJoinRow final : public ComObjectOn<RelQueryRowBase, IRelQueryJoinRowSetup> {
 public:
  RelQueryJoinRow() : ComObjectOn(nullptr) {}

  // A new row set up by Init(innerRow, table), as IStoredRow in *row (null first). S_OK; E_POINTER;
  // E_OUTOFMEMORY.
  static HRESULT Create(IStoredRow* innerRow, IRowTable* table, IStoredRow** row);

  // IRelQueryJoinRowSetup (interfaces/querytables.h): the inner row becomes the shape row.
  HRESULT Init(IStoredRow* innerRow, IRowTable* table) override;
  // Puts the row over `innerRow` (null: over none), a row of the same kind as the one Init gave it
  // (the next row of the same cursor): whether it is a feature is not asked again.
  void ReplaceInner(IStoredRow* innerRow) noexcept { shapeRow_.Assign(innerRow); }

  // IRowValues (and IRowEditState's first three), IStoredRow: GetValue, Fields and HasOID are the
  // inner row's (E_FAIL before Init).
  HRESULT GetValue(LONG position, VARIANT* value) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
};
