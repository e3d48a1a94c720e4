// RowForwarder<Base>: the one body of the test doubles that wrap a real row (a row of the SQLite
// provider) to dress it as something else: every IStoredRow operation goes to the wrapped row
// unchanged. A double derives from RowForwarder<ComObject<IStoredRow or a later row interface,
// ...>>, adds the interfaces it stands in for, and overrides only what it changes. Holds the
// wrapped row; the test's thread.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/rows.h"

namespace test_support {

template <class Base>
class RowForwarder : public Base {
 public:
  HRESULT GetValue(LONG position, VARIANT* value) override { return row_->GetValue(position, value); }
  HRESULT PutValue(LONG position, VARIANT value) override { return row_->PutValue(position, value); }
  HRESULT Fields(IFieldList** fields) override { return row_->Fields(fields); }
  HRESULT HasOID(VARIANT_BOOL* has) override { return row_->HasOID(has); }
  HRESULT OID(LONG* oid) override { return row_->OID(oid); }
  HRESULT Table(IRowTable** table) override { return row_->Table(table); }
  HRESULT Store() override { return row_->Store(); }
  HRESULT Delete() override { return row_->Delete(); }

 protected:
  // Wraps `row` (held); `outer` goes to the object base.
  explicit RowForwarder(IStoredRow* row, IUnknown* outer = nullptr) : Base(outer), row_(row) {}

  InterfacePtr<IStoredRow> row_;
};

}  // namespace test_support
