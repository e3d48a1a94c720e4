// RelQueryRow: the row a relationship query cursor hands out, a read-only view of one source row
// and, when there is one, its related row. Its fields are the cursor's joined fields (the chosen
// source fields, then the chosen destination fields); each value comes from the source row or the
// related row through the field map, and a destination field of a row without a related row reads
// VT_NULL when the cursor looked for one and VT_EMPTY when it did not read the destination at all.
// Object ID, shape, extent and feature type are the source row's (the shape row of RelQueryRowBase);
// the row reports the join as its table and class. Every write answers E_NOTIMPL.
//
// Creatable (CLSID_RelQueryRow) and aggregatable; the cursor binds it through IRelQueryRowSetup,
// and a recycling cursor binds one row again and again (only the two rows change). It answers
// IFeatureRow, IRowEditState and IRowAuxiliary only while its source row is a feature. Holds its two
// rows, the field lists and the join table; the creator's thread.
#pragma once

#include <vector>

#include "interfaces/fields.h"
#include "interfaces/querytables.h"
#include "querytables/rel_query_row_base.h"

class RelQueryRow final : public ComObjectOn<RelQueryRowBase, IRelQueryRowParts, IRelQueryRowSetup> {
 public:
  explicit RelQueryRow(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // IRowValues (and IRowEditState's first three). GetValue: E_POINTER; E_FAIL outside the joined
  // fields; else the mapped value (see above). Fields: the joined fields; E_POINTER.
  HRESULT GetValue(LONG position, VARIANT* value) override;
  HRESULT Fields(IFieldList** fields) override;
  // IStoredRow: the has-OID answer given at binding.
  HRESULT HasOID(VARIANT_BOOL* has) override;
  // IRelQueryRowParts.
  HRESULT GetSourceRow(IStoredRow** row) override;
  HRESULT GetRelatedRow(IStoredRow** row) override;
  // IRelQueryRowSetup: see interfaces/querytables.h.
  HRESULT Init(IStoredRow* sourceRow, IStoredRow* relatedRow, VARIANT_BOOL relatedLookedUp, IFieldList* outputFields,
               IFieldList* destinationFields, VARIANT_BOOL hasOid, const LONG* fieldMap, LONG fieldCount,
               IRowTable* table) override;

 private:
  VARIANT_BOOL hasOid_ = VARIANT_FALSE;
  InterfacePtr<IStoredRow> related_;  // the source row is the shape row
  InterfacePtr<IFieldList> outputFields_;
  bool relatedLookedUp_ = false;
  InterfacePtr<IFieldList> sourceFields_, destinationFields_;
  LONG sourceCount_ = 0, destinationCount_ = 0;
  std::vector<LONG> map_;
  bool bound_ = false;
};
