// EditSessionStubs<Base>: the row operations of IEditSessionControl (the session's cursors' road
// into it) answering E_NOTIMPL, for edit-session doubles that fill only the session steps. Base
// lists IEditSessionControl. The test's thread.
#pragma once

#include "com/method_bodies.h"
#include "interfaces/editing.h"

namespace test_support {

template <class Base>
class EditSessionStubs : public Base {
 public:
  HRESULT InsertCreatedRow(IRowValues* v, VARIANT* id, IRowCursor* b, IRowCursor* d, IRowCursor* c) override {
    return ReturnNotImplemented(v, id, b, d, c);
  }
  HRESULT CapturePriorState(IStoredRow* r, IRowCursor* c) override { return ReturnNotImplemented(r, c); }
  HRESULT InsertEditedRow(IRowValues* v, IStoredRow* r, IRowCursor* d) override { return ReturnNotImplemented(v, r, d); }
  HRESULT InsertDeletedRow(IStoredRow* r, IRowCursor* d) override { return ReturnNotImplemented(r, d); }
  HRESULT OpenMergedCursor(LONG m, IRowFilter* f, VARIANT_BOOL r, IRowCursor** c) override {
    return ReturnNotImplemented(m, f, r, c);
  }

 protected:
  using Base::Base;
};

}  // namespace test_support
