// RelQueryRowBase: what the two read-only rows of a relationship query table share (RelQueryRow, a
// source row joined with its related row in memory, and RelQueryJoinRow, a row of a join run in the
// database). Both answer the row interfaces below over one row of their own, the shape row (the
// source row, or the database join's row): its object ID, shape, extent, feature type and drawing,
// with IFeatureRow, IRowEditState and IRowAuxiliary only while it is a feature. Both report the
// relationship query table as their table and class, and every write answers E_NOTIMPL. A derived
// row answers values, fields and HasOID, and keeps the shape row and the table current.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"

class RelQueryRowBase
    : public ComObject<Via<IStoredRow, IFeatureRow>, Via<IRowValues, IFeatureRow>, Via<IObjectRow, IFeatureRow>,
                       Gated<0, IFeatureRow>, Gated<0, IRowEditState>, Gated<0, IRowAuxiliary>> {
 public:
  // Gate 0: the shape row is a feature.
  bool InterfaceGateOpen(int gate) const noexcept override { return gate != 0 || isFeature_; }

  // IRowValues, IStoredRow: PutValue, Store and Delete E_NOTIMPL; OID the shape row's (E_POINTER,
  // E_FAIL without one); Table the relationship query table (E_POINTER).
  HRESULT PutValue(LONG position, VARIANT value) override;
  HRESULT OID(LONG* oid) override;
  HRESULT Table(IRowTable** table) override;
  HRESULT Store() override;
  HRESULT Delete() override;
  // IObjectRow: the table as IObjectClassSchema (its QueryInterface answer).
  HRESULT Class(IObjectClassSchema** objectClass) override;
  // IFeatureRow (and IRowEditState's shape operations): the shape row's (E_FAIL when it is no
  // feature); SetShape E_NOTIMPL.
  HRESULT ShapeCopy(IImportedGeometry** shape) override;
  HRESULT Shape(IImportedGeometry** shape) override;
  HRESULT SetShape(IImportedGeometry* shape) override;
  HRESULT Extent(IImportedShape** extent) override;
  HRESULT FeatureType(LONG* type) override;
  // IRowAuxiliary: the shape row's drawing and observer look-up; SetShapeObserver E_NOTIMPL.
  HRESULT DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                    IImportedGeometry* geometry, LONG style) override;
  HRESULT SetShapeObserver(IUnknown* observer) override;
  HRESULT GetShapeObserver(IUnknown** observer) override;

 protected:
  explicit RelQueryRowBase(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // Puts the row over `shapeRow`, asking whether it is a feature.
  void SetShapeRow(IStoredRow* shapeRow);

  InterfacePtr<IStoredRow> shapeRow_;
  InterfacePtr<IRowTable> table_;
  bool isFeature_ = false;
};
