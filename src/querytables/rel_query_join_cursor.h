// RelQueryJoinCursor: the cursor a relationship query table hands out when its join runs in the
// database. It reads the database join table's cursor and wraps each row in a RelQueryJoinRow that
// reports the relationship query table as its table. Made by Create (or created and set up through
// IRelQueryJoinCursorSetup); it holds the inner cursor and the table. IFeatureRowCursor is answered
// when the inner cursor answers it. The inner cursor's codes are returned unchanged, without error
// information. One thread.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/querytables.h"
#include "querytables/rel_query_read_cursor.h"

class RelQueryJoinCursor final : public RelQueryReadCursor<RelQueryJoinCursor, IRelQueryJoinCursorSetup> {
 public:
  RelQueryJoinCursor() = default;

  // A new cursor set up by Init(innerCursor, table), as IRowCursor in *cursor (null first). S_OK;
  // E_POINTER; E_FAIL without an inner cursor; E_OUTOFMEMORY.
  static HRESULT Create(IRowCursor* innerCursor, IRowTable* table, IRowCursor** cursor);

  // IRelQueryJoinCursorSetup (interfaces/querytables.h).
  HRESULT Init(IRowCursor* innerCursor, IRowTable* table) override;

  // FindField, Fields: the inner cursor's (E_FAIL before Init). E_POINTER.
  HRESULT FindField(BSTR name, LONG* position) override;
  HRESULT Fields(IFieldList** fields) override;
  // *row null first; the inner cursor's next row wrapped (as IStoredRow; the wrapper handed out last
  // is put over it when the caller has let go of it); any other answer of the inner cursor unchanged
  // (S_FALSE before Init); E_FAIL when the wrapper cannot be made. E_POINTER.
  HRESULT NextRow(IStoredRow** row) override;

 private:
  friend Ops;
  bool HasShapeField() const noexcept { return innerIsFeatureCursor_; }

  InterfacePtr<IRowCursor> inner_;
  InterfacePtr<IRowTable> table_;
  ObjectRef last_;  // the RelQueryJoinRow handed out last (null before the first)
  bool innerIsFeatureCursor_ = false;
};
