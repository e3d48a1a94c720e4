// RelQueryIdListCursor: the cursor of a relationship query table's GetRows. It keeps a copy of the
// object IDs asked for and reads the joined rows in batches: each batch is one search of the table
// itself whose where clause lists the batch's IDs ("<OID field> IN ( 1,2,3)"), and the rows of
// those searches are handed out unchanged. A batch whose IDs are all gone leads on to the next one,
// so the cursor ends only when the list is exhausted. Made by Create (or created and set up through
// IRelQueryIdListCursorSetup); it holds the table and the current batch's cursor. IFeatureRowCursor
// is answered when the table is a feature class (answers IGeometryClass). Codes are returned
// without error information. One thread.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/querytables.h"
#include "querytables/rel_query_read_cursor.h"

class RelQueryIdListCursor final : public RelQueryReadCursor<RelQueryIdListCursor, IRelQueryIdListCursorSetup> {
 public:
  RelQueryIdListCursor() = default;

  // A new cursor set up by Init(ids, table, batchSize, recycling), as IRowCursor in *cursor (null
  // first). S_OK; E_POINTER; Init's failures; E_OUTOFMEMORY.
  static HRESULT Create(VARIANT ids, IRowTable* table, LONG batchSize, VARIANT_BOOL recycling, IRowCursor** cursor);

  // IRelQueryIdListCursorSetup (interfaces/querytables.h). A batch size below 1 counts as 1. A
  // failure leaves the cursor as it was.
  HRESULT Init(VARIANT ids, IRowTable* table, LONG batchSize, VARIANT_BOOL recycling) override;

  // FindField, Fields: the current batch's cursor's; before the first batch (or after a failed
  // search) the table's. E_POINTER; E_FAIL before Init.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  // *row null first. S_OK with the next row; S_FALSE at the end of the list (and before Init); the
  // failure of the OID field name, of a batch's search or of its cursor (the position has moved
  // past that batch). E_POINTER.
  HRESULT NextRow(IStoredRow** row) override;

 private:
  friend Ops;
  bool HasShapeField() const noexcept { return isFeatureClass_; }
  // Searches the table for the next batch of IDs: S_OK with a new current cursor; S_FALSE when
  // every ID was searched; the failure of the OID field name or of the search.
  HRESULT FetchNextIdBatch();

  InterfacePtr<IRowCursor> inner_;
  InterfacePtr<IRowTable> table_;
  VARIANT_BOOL recycling_ = VARIANT_FALSE;
  bool isFeatureClass_ = false;
  std::vector<LONG> ids_;
  size_t batchSize_ = 1;
  size_t position_ = 0;  // the next ID not yet searched
};
