// RelQueryJoinRow: the read-only row of a join run in the database: the database join table's row
// (its values, fields, object ID and shape), reporting the relationship query table as its table
// and class. Every write answers E_NOTIMPL. Made by Create (the join cursor, for each row), or
// created and set up through IRelQueryJoinRowSetup; it holds the inner row and the table. It answers
// IFeatureRow, IRowEditState and IRowAuxiliary only when the inner row is a feature. One thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/querytables.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"

class RelQueryJoinRow final
    : public ComObject<Via<IStoredRow, IFeatureRow>, Via<IRowValues, IFeatureRow>, Via<IObjectRow, IFeatureRow>,
                       Gated<0, IFeatureRow>, Gated<0, IRowEditState>, Gated<0, IRowAuxiliary>, IRelQueryJoinRowSetup> {
 public:
  RelQueryJoinRow() : ComObjectOn(nullptr) {}

  // A new row set up by Init(innerRow, table), as IStoredRow in *row (null first). S_OK; E_POINTER;
  // E_OUTOFMEMORY.
  static HRESULT Create(IStoredRow* innerRow, IRowTable* table, IStoredRow** row);

  // Gate 0: the inner row is a feature.
  bool InterfaceGateOpen(int gate) const noexcept override { return gate != 0 || isFeature_; }

  // IRelQueryJoinRowSetup (interfaces/querytables.h).
  HRESULT Init(IStoredRow* innerRow, IRowTable* table) override;
  // Puts the row over `innerRow` (null: over none), a row of the same kind as the one Init gave it
  // (the next row of the same cursor): whether it is a feature is not asked again.
  void ReplaceInner(IStoredRow* innerRow) noexcept { inner_.Assign(innerRow); }

  // IRowValues (and IRowEditState's first three), IStoredRow: GetValue, Fields, HasOID and OID are
  // the inner row's (E_FAIL before Init); Table: the relationship query table (E_POINTER); PutValue,
  // Store, Delete: E_NOTIMPL.
  HRESULT GetValue(LONG position, VARIANT* value) override;
  HRESULT PutValue(LONG position, VARIANT value) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OID(LONG* oid) override;
  HRESULT Table(IRowTable** table) override;
  HRESULT Store() override;
  HRESULT Delete() override;
  // IObjectRow: the table as IObjectClassSchema (its QueryInterface answer).
  HRESULT Class(IObjectClassSchema** objectClass) override;
  // IFeatureRow (and IRowEditState's shape operations): the inner feature's; SetShape E_NOTIMPL.
  HRESULT ShapeCopy(IImportedGeometry** shape) override;
  HRESULT Shape(IImportedGeometry** shape) override;
  HRESULT SetShape(IImportedGeometry* shape) override;
  HRESULT Extent(IImportedShape** extent) override;
  HRESULT FeatureType(LONG* type) override;
  // IRowAuxiliary: the inner feature's drawing and observer look-up; SetShapeObserver E_NOTIMPL.
  HRESULT DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                    IImportedGeometry* geometry, LONG style) override;
  HRESULT SetShapeObserver(IUnknown* observer) override;
  HRESULT GetShapeObserver(IUnknown** observer) override;

 private:
  InterfacePtr<IStoredRow> inner_;
  InterfacePtr<IRowTable> table_;
  bool isFeature_ = false;
};
