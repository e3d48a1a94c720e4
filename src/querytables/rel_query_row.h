// RelQueryRow: the row a relationship query cursor hands out, a read-only view of one source row
// and, when there is one, its related row. Its fields are the cursor's joined fields (the chosen
// source fields, then the chosen destination fields); each value comes from the source row or the
// related row through the field map, and a destination field of a row without a related row reads
// VT_NULL when the cursor looked for one and VT_EMPTY when it did not read the destination at all.
// Object ID, shape, extent and feature type are the source row's; the row reports the join as its
// table and class. Every write answers E_NOTIMPL.
//
// Creatable (CLSID_RelQueryRow) and aggregatable; the cursor binds it through IRelQueryRowSetup,
// and a recycling cursor binds one row again and again (only the two rows change). It answers
// IFeatureRow, IRowEditState and IRowAuxiliary only while its source row is a feature. Holds its two
// rows, the field lists and the join table; the creator's thread.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/querytables.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"

class RelQueryRow final
    : public ComObject<Via<IStoredRow, IFeatureRow>, Via<IRowValues, IFeatureRow>, Via<IObjectRow, IFeatureRow>,
                       Gated<0, IFeatureRow>, Gated<0, IRowEditState>, Gated<0, IRowAuxiliary>, IRelQueryRowParts,
                       IRelQueryRowSetup> {
 public:
  explicit RelQueryRow(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // Gate 0: the source row is a feature.
  bool InterfaceGateOpen(int gate) const noexcept override { return gate != 0 || isFeature_; }

  // IRowValues (and IRowEditState's first three). GetValue: E_POINTER; E_FAIL outside the joined
  // fields; else the mapped value (see above). Fields: the joined fields; E_POINTER.
  HRESULT GetValue(LONG position, VARIANT* value) override;
  HRESULT PutValue(LONG position, VARIANT value) override;
  HRESULT Fields(IFieldList** fields) override;
  // IStoredRow: the has-OID answer given at binding; the source row's object ID; the join table
  // (E_POINTER); Store and Delete E_NOTIMPL.
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OID(LONG* oid) override;
  HRESULT Table(IRowTable** table) override;
  HRESULT Store() override;
  HRESULT Delete() override;
  // IObjectRow: the join table as an object class.
  HRESULT Class(IObjectClassSchema** objectClass) override;
  // IFeatureRow (and IRowEditState's shape operations): the source feature's; SetShape E_NOTIMPL.
  HRESULT ShapeCopy(IImportedGeometry** shape) override;
  HRESULT Shape(IImportedGeometry** shape) override;
  HRESULT SetShape(IImportedGeometry* shape) override;
  HRESULT Extent(IImportedShape** extent) override;
  HRESULT FeatureType(LONG* type) override;
  // IRowAuxiliary: the source feature's drawing and observer look-up; SetShapeObserver E_NOTIMPL.
  HRESULT DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                    IImportedGeometry* geometry, LONG style) override;
  HRESULT SetShapeObserver(IUnknown* observer) override;
  HRESULT GetShapeObserver(IUnknown** observer) override;
  // IRelQueryRowParts.
  HRESULT GetSourceRow(IStoredRow** row) override;
  HRESULT GetRelatedRow(IStoredRow** row) override;
  // IRelQueryRowSetup: see interfaces/querytables.h.
  HRESULT Init(IStoredRow* sourceRow, IStoredRow* relatedRow, VARIANT_BOOL relatedLookedUp, IFieldList* outputFields,
               IFieldList* destinationFields, VARIANT_BOOL hasOid, const LONG* fieldMap, LONG fieldCount,
               IRowTable* table) override;

 private:
  InterfacePtr<IFeatureRow> SourceFeature() const noexcept;

  bool isFeature_ = false;
  VARIANT_BOOL hasOid_ = VARIANT_FALSE;
  InterfacePtr<IStoredRow> source_, related_;
  InterfacePtr<IFieldList> outputFields_;
  InterfacePtr<IRowTable> table_;
  bool relatedLookedUp_ = false;
  InterfacePtr<IFieldList> sourceFields_, destinationFields_;
  LONG sourceCount_ = 0, destinationCount_ = 0;
  std::vector<LONG> map_;
  bool bound_ = false;
};
