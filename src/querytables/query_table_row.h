// QueryTableRow: the read-only row a query table hands out (from its cursor, and from GetRow when
// it reads a scratch copy). It wraps a row of the query table's source table (the source row) and
// shows it with the query table's field list: when the query table numbers its rows from key fields
// (a virtual object ID), field 0 is that ID and every other field i is the source row's field i - 1.
// Values are never changed through it (E_FAIL); shape and feature reads go to the source row when it
// is a feature. Made by the query table or its cursor (NewComObject), bound with Bind and given its
// source row with SetSourceRow; a recycling cursor binds one row object again and again. It holds
// the field list, the table, the source row and its feature view. Codes are returned without error
// information. Error source "vorn.QueryTableRow". One thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/fields.h"
#include "interfaces/querytables.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"

class QueryTableRow final
    : public ComObject<Via<IStoredRow, IFeatureRow>, Via<IRowValues, IFeatureRow>, IFeatureStoreHook, ISubtypedRow,
                       Via<IFeatureEditActions, IFeatureShapeEdits>, IRowEventHooks, IValueChangeInfo,
                       Via<IObjectRow, IFeatureRow>, IRowValidation, Gated<1, IFeatureRow>, Gated<1, IRowEditState>,
                       Gated<1, IRowAuxiliary>, Gated<1, IFeatureShapeEdits>, IQueryTableRowSetup> {
 public:
  explicit QueryTableRow(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // IQueryTableRowSetup. Bind: E_POINTER for null fields or table; keeps both, and whether field 0 is
  // the virtual object ID (hasVirtualOid -1); without one, finds the table's object-ID field in the
  // field list. SetSourceRow: E_POINTER for null; the same object (by identity) changes nothing.
  // GetSourceRow: E_POINTER; the source row (may be null). SetVirtualOid: S_OK.
  HRESULT Bind(IFieldList* fields, IRowTable* table, VARIANT_BOOL hasVirtualOid) override;
  HRESULT SetSourceRow(IRowValues* row) override;
  HRESULT GetSourceRow(IRowValues** row) override;
  HRESULT SetVirtualOid(LONG oid) override;

  // The row (IRowValues, IStoredRow, IObjectRow, IFeatureRow; IRowEditState alike). GetValue:
  // E_INVALIDARG outside 0..field count - 1; field 0 the virtual object ID (VT_I4) when there is
  // one, else the source row's value at the shifted index. PutValue, Store, Delete: E_FAIL. HasOID:
  // TRUE. OID: the virtual object ID, else the source row's object-ID value as a 32-bit integer (-1
  // when it does not convert). Class: the table as IObjectClassSchema. ShapeCopy, Shape, Extent,
  // FeatureType: the source feature's (E_NOTIMPL without one); SetShape E_NOTIMPL.
  HRESULT GetValue(LONG position, VARIANT* value) override;
  HRESULT PutValue(LONG position, VARIANT value) override;
  HRESULT Fields(IFieldList** fields) override;
  HRESULT HasOID(VARIANT_BOOL* has) override;
  HRESULT OID(LONG* oid) override;
  HRESULT Table(IRowTable** table) override;
  HRESULT Store() override;
  HRESULT Delete() override;
  HRESULT Class(IObjectClassSchema** objectClass) override;
  HRESULT ShapeCopy(IImportedGeometry** shape) override;
  HRESULT Shape(IImportedGeometry** shape) override;
  HRESULT SetShape(IImportedGeometry* shape) override;
  HRESULT Extent(IImportedShape** extent) override;
  HRESULT FeatureType(LONG* type) override;

  // IFeatureStoreHook: E_POINTER for a null argument or a source row without the hook; FALSE for a
  // row of no query table or when exactly one of the two has a source row; else the source rows'
  // hook, then the other row's OID compared with this row's (its virtual object ID, or without one
  // its source row's object ID).
  HRESULT ValuesEqual(IUnknown* other, VARIANT_BOOL* equal) override;

  // IRowAuxiliary: forwarded to the source feature (E_NOTIMPL without one); DrawShape E_UNEXPECTED
  // for a null target, SetShapeObserver E_POINTER for null.
  HRESULT DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                    IImportedGeometry* geometry, LONG style) override;
  HRESULT SetShapeObserver(IUnknown* observer) override;
  HRESULT GetShapeObserver(IUnknown** observer) override;

  // The edit, subtype, hook, change and validation interfaces: E_NOTIMPL.
  HRESULT DeleteObjectSet(IObjectSet* objects) override;
  HRESULT RemoveFromObjectSet(IObjectSet* objects, IUnknown* ignored, IUnknown** removed) override;
  HRESULT MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) override;
  HRESULT RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) override;
  HRESULT Split(IImportedGeometry* splitter, IObjectSet** pieces) override;
  HRESULT CopyValuesInto(IUnknown* target) override;
  HRESULT GetSubtypeCode(LONG* code) override;
  HRESULT SetSubtypeCode(LONG code) override;
  HRESULT InitDefaultValues() override;
  HRESULT OnChanged() override;
  HRESULT OnDelete() override;
  HRESULT OnReservedHook3() override;
  HRESULT OnCreated() override;
  HRESULT OnReservedHook5() override;
  HRESULT ValueChanged(LONG position, VARIANT_BOOL* changed) override;
  HRESULT GetBaselineValue(LONG position, VARIANT* value) override;
  HRESULT GetInvalidFields(IFieldList** fields) override;
  HRESULT GetInvalidRules(IRuleEnumerator** rules) override;
  HRESULT GetInvalidRulesByField(BSTR fieldName, IRuleEnumerator** rules) override;
  HRESULT Validate(BSTR* message, VARIANT_BOOL* valid) override;

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.QueryTableRow\""; }
  bool InterfaceGateOpen(int gate) const noexcept override { return gate != 1 || isFeature_; }

 private:
  bool hasVirtualOid_ = false;
  bool isFeature_ = false;
  LONG virtualOid_ = -1;
  LONG oidFieldIndex_ = -1;
  InterfacePtr<IRowValues> sourceRow_;
  InterfacePtr<IFeatureRow> sourceFeature_;
  InterfacePtr<IFieldList> fields_;
  InterfacePtr<IRowTable> table_;
  LONG fieldCount_ = -1;
};
