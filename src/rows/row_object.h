// RowObject: the one in-memory class behind the creatable Row (kind 0), Object (1) and Feature (2).
// Cursors and object classes create it by class ID (the class factory passes the kind and the
// controlling outer object; wrapper features aggregate a Feature), hand it a cell array through
// IRowSetup::BindRow and, for features, bind the shape field; clients read and change its values,
// and it stores or deletes itself through its owning table. It owns its cells (freed with
// CoTaskMemFree), the baselines of changed values, and a reference to its table and field list;
// the cell map and the VARIANT types are the field list's. Every interface but the identity sends
// QueryInterface, AddRef and Release to the controlling object; the steps an outer object may
// override ask the controlling object, every other call goes to the row's own implementation. Used
// by one thread at a time. Bodies: row_object.cpp (values, binding, change state); storage, shape,
// subtypes and validation, split and set edits each in row_object_<part>.cpp.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/rows.h"
#include "rows/row_value_cache.h"
#include "wendle/wks.h"

struct IFieldDefinition;  // interfaces/fields.h

// The kinds of RowObject.
enum RowObjectKind : LONG { kRowKindRow = 0, kRowKindObject = 1, kRowKindFeature = 2 };

// The conditions of RowObject's QueryInterface list (InterfaceGateOpen).
enum RowObjectGate : int {
  kGateObjectKind = 1,   // Object and Feature
  kGateFeatureKind = 2,  // Feature only
};

class RowObject
    : public ComObject<Gated<kGateFeatureKind, IFeatureRow>, Gated<kGateFeatureKind, IRowAuxiliary>,
                       Gated<kGateFeatureKind, IFeatureSupport>, Gated<kGateFeatureKind, IRowEditState>,
                       Via<IRowValues, IFeatureRow>, Via<IStoredRow, IFeatureRow>, IRowSetup, IRowEventHooks,
                       IRowDirectValues, IFeatureStoreHook, Gated<kGateObjectKind, Via<IObjectRow, IFeatureRow>>,
                       IRelatedObjectNotify, IRowStorage, IValueChangeInfo, IBaselineValueControl, ISubtypedRow,
                       Via<IFeatureEditActions, IFeatureShapeEdits>, IRowValidation,
                       Gated<kGateFeatureKind, IShapeMeasureUpdate>, Gated<kGateFeatureKind, IShapeChangeInfo>,
                       Gated<kGateFeatureKind, IBaselineShapeControl>, Gated<kGateFeatureKind, IRowSplitHooks>,
                       Gated<kGateFeatureKind, IRowShapeBinding>, Gated<kGateFeatureKind, IFeatureShapeEdits>,
                       Gated<kGateFeatureKind, IShapeTypeCheck>, IFieldChangeMarks> {
 public:
  // An unbound row of `kind` (kRowKind*), aggregated in `outer` (null: stand-alone).
  RowObject(IUnknown* outer, LONG kind) noexcept;

  LONG Kind() const noexcept { return kind_; }

  bool InterfaceGateOpen(int gate) const noexcept override;
  // "\"vorn.Feature\"" and "\"GeoDatabaseErrors.hlp\"" for every kind.
  const OLECHAR* ErrorSource() const noexcept override;
  const OLECHAR* HelpFile() const noexcept override;

  // ---- The row method table (IRowValues, IStoredRow, IObjectRow, IFeatureRow; IRowEditState's five
  // are the same operations).
  // GetValue: kRowDeleted (reported); E_POINTER; E_FAIL outside the fields; S_OK with VT_EMPTY for a
  // field without a cell; else VariantCopy's answer.
  HRESULT GetValue(LONG position, VARIANT* value) override;
  // PutValue: E_FAIL outside the fields or for a field without a cell; the shape field goes to the
  // controlling object's SetShape (VT_UNKNOWN asked for its geometry, VT_NULL as null, else E_FAIL);
  // kFieldNotEditable (reported); else SetValueDirect's answer.
  HRESULT PutValue(LONG position, VARIANT value) override;
  // Fields: the bound field list. E_POINTER; E_FAIL (null) when unbound.
  HRESULT Fields(IFieldList** fields) override;
  // HasOID: VARIANT_TRUE when the OID cell exists and holds VT_I4. S_OK; E_POINTER.
  HRESULT HasOID(VARIANT_BOOL* has) override;
  // OID: the OID cell's integer; E_FAIL with -1 when there is none or it is not VT_I4; E_POINTER.
  HRESULT OID(LONG* oid) override;
  // Table: the owning table. E_POINTER; E_FAIL (null) when unbound.
  HRESULT Table(IRowTable** table) override;
  HRESULT Store() override;   // row_object_storage.cpp
  HRESULT Delete() override;  // row_object_storage.cpp
  // Class: the owning table as IObjectClassSchema. E_POINTER; E_FAIL (null) when unbound or when the
  // table does not answer it.
  HRESULT Class(IObjectClassSchema** objectClass) override;
  HRESULT ShapeCopy(IImportedGeometry** shape) override;       // row_object_shape.cpp
  HRESULT Shape(IImportedGeometry** shape) override;           // row_object_shape.cpp
  HRESULT SetShape(IImportedGeometry* shape) override;         // row_object_shape.cpp
  HRESULT Extent(IImportedShape** extent) override;            // row_object_shape.cpp
  HRESULT FeatureType(LONG* type) override;                    // row_object_shape.cpp

  // ---- IRowAuxiliary (row_object_shape.cpp).
  HRESULT DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                    IImportedGeometry* geometry, LONG style) override;
  HRESULT SetShapeObserver(IUnknown* observer) override;
  HRESULT GetShapeObserver(IUnknown** observer) override;

  // ---- IFeatureSupport (row_object_shape.cpp; messaging row_object_set_edits.cpp; split helpers
  // row_object_split.cpp).
  HRESULT ConformShape() override;
  HRESULT ConformGeometry(IImportedGeometry* geometry) override;
  HRESULT ConformGeometryTo(IImportedGeometry* geometry, ISpatialReference* spatialReference) override;
  HRESULT ConformShapes(IObjectSet* objects) override;
  HRESULT ShapeSpatialReferenceMatches(VARIANT_BOOL* matches) override;
  HRESULT AllShapesMatch(IObjectSet* objects, VARIANT_BOOL* match) override;
  HRESULT SpatialReferenceMatches(IImportedGeometry* geometry, VARIANT_BOOL* matches) override;
  HRESULT BeginMoveMessaging(IObjectSet* objects, VARIANT_BOOL* started) override;
  HRESULT BeginEditMessaging(IObjectSet* objects, VARIANT_BOOL* started) override;
  HRESULT UpdateAreaLength(IImportedGeometry* geometry) override;
  HRESULT ForwardMove(IObjectSet* objects, IImportedGeometry* vector, VARIANT_BOOL started) override;
  HRESULT ForwardRotate(IObjectSet* objects, IPointCoords* origin, double angle, VARIANT_BOOL started) override;
  HRESULT SplitAttributes(IImportedGeometry* piece, IRowValues* target) override;
  HRESULT CollectRelatedObjects(IObjectSet** records) override;
  HRESULT RestoreRelationships(IObjectSet* pieces, IObjectSet* records) override;

  // ---- IRowSetup.
  // BindRow: takes the table and field list (references), the cells of `cellSource`, the field
  // list's cell map and types; clears the change marks, drops the baselines and finds the OID cell.
  // E_FAIL when the field count or the cell layout cannot be read. The new-row and deleted flags and
  // the shape field stay.
  HRESULT BindRow(IRowTable* table, LONG oidFieldIndex, IMemoryBlobStream* cellSource, IFieldList* fields) override;
  // Frees the cells' texts and releases their objects, leaving each such cell's type with a null
  // value. S_OK.
  HRESULT ReleaseCellValues() override;
  HRESULT GetBoundFields(IFieldList** fields) override;
  // Lends `blob` the whole cell array (field count cells). S_OK; E_POINTER for null.
  HRESULT AttachCells(IMemoryBlobStream* blob) override;
  HRESULT IsDeleted(VARIANT_BOOL* deleted) override;
  // The new-row flag: true exactly when the low 16 bits of `newRow` are not zero. S_OK.
  HRESULT SetNewRow(VARIANT_BOOL newRow) override;

  // ---- IRowEventHooks: S_OK from all five (an aggregating outer object answers them itself).
  HRESULT OnChanged() override;
  HRESULT OnDelete() override;
  HRESULT OnReservedHook3() override;
  HRESULT OnCreated() override;
  HRESULT OnReservedHook5() override;

  // ---- IRowDirectValues.
  // SetValueDirect: kRowDeleted (reported); S_FALSE and nothing changed for the OID field; E_FAIL
  // outside the fields, for a field without a cell or one that cannot be read; kFieldNotNullable
  // (reported) for VT_NULL in a field that is not nullable; E_INVALIDARG for a value other than
  // VT_UNKNOWN in a geometry or blob field; kValueTypeIncompatible (reported) when the conversion to
  // the field's type fails. On success the baseline is kept and the change mark set to 1; on failure
  // the cell and its baseline are as they were.
  HRESULT SetValueDirect(LONG position, VARIANT value) override;
  // SetObjectID: the OID cell becomes VT_I4 `oid` with change mark 1, no baseline kept. kRowDeleted
  // (reported); E_FAIL when the row has no OID cell.
  HRESULT SetObjectID(LONG oid) override;

  // ---- IFeatureStoreHook.
  HRESULT ValuesEqual(IUnknown* other, VARIANT_BOOL* equal) override;

  // ---- IRelatedObjectNotify (row_object_set_edits.cpp).
  HRESULT RelatedObjectChanged(IRelationshipClassAccess* relationshipClass, IObjectRow* source) override;
  HRESULT RelatedObjectMoved(IRelationshipClassAccess* relationshipClass, IObjectRow* source,
                             IImportedGeometry* offset) override;
  HRESULT RelatedSetMoved(IRelationshipClassAccess* relationshipClass, IObjectSet* related, IObjectSet* sources,
                          IImportedGeometry* offset) override;
  HRESULT RelatedObjectRotated(IRelationshipClassAccess* relationshipClass, IObjectRow* source, IPointCoords* origin,
                               double angle) override;
  HRESULT RelatedSetRotated(IRelationshipClassAccess* relationshipClass, IObjectSet* related, IObjectSet* sources,
                            IPointCoords* origin, double angle) override;

  // ---- IRowStorage (row_object_storage.cpp).
  HRESULT IsNewRow(VARIANT_BOOL* newRow) override;
  HRESULT ResetRow() override;
  HRESULT StoreNewRow() override;
  HRESULT StoreExistingRow() override;
  HRESULT StoreExistingRowNotify(IImportedGeometry* offset) override;
  HRESULT StoreExistingRowNotifyEx(IPointCoords* origin, double angle) override;
  HRESULT DeleteRow() override;
  HRESULT WriteThroughClass() override;
  HRESULT DeleteThroughClass() override;
  HRESULT BeginObjectMessaging(IObjectSet* objects, VARIANT_BOOL* taken) override;
  HRESULT EndObjectMessaging() override;
  HRESULT MarkDeleted() override;

  // ---- IValueChangeInfo.
  // ValueChanged: VARIANT_TRUE exactly when a baseline is kept for the field's cell. E_POINTER;
  // E_INVALIDARG outside the fields.
  HRESULT ValueChanged(LONG position, VARIANT_BOOL* changed) override;
  // GetBaselineValue: the kept baseline, else the current value (GetValue). E_POINTER; ValueChanged's
  // failure.
  HRESULT GetBaselineValue(LONG position, VARIANT* value) override;

  // ---- IBaselineValueControl.
  // KeepBaselineValue: VARIANT_TRUE keeps a copy of the current value unless one is kept, VARIANT_FALSE
  // drops it. E_FAIL outside the fields; S_FALSE (nothing kept) for a field without a cell;
  // E_OUTOFMEMORY.
  HRESULT KeepBaselineValue(LONG position, VARIANT_BOOL keep) override;
  // KeepAllBaselineValues: VARIANT_TRUE keeps every field's (the first failure ends it), VARIANT_FALSE
  // drops all.
  HRESULT KeepAllBaselineValues(VARIANT_BOOL keep) override;

  // ---- ISubtypedRow (row_object_subtypes.cpp).
  HRESULT GetSubtypeCode(LONG* code) override;
  HRESULT SetSubtypeCode(LONG code) override;
  HRESULT InitDefaultValues() override;

  // ---- IFeatureEditActions / IFeatureShapeEdits (set operations row_object_set_edits.cpp; Split and
  // CopyValuesInto row_object_split.cpp).
  HRESULT DeleteObjectSet(IObjectSet* objects) override;
  HRESULT RemoveFromObjectSet(IObjectSet* objects, IUnknown* ignored, IUnknown** removed) override;
  HRESULT MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) override;
  HRESULT RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) override;
  HRESULT Split(IImportedGeometry* splitter, IObjectSet** pieces) override;
  HRESULT CopyValuesInto(IUnknown* target) override;

  // ---- IRowValidation (row_object_subtypes.cpp).
  HRESULT GetInvalidFields(IFieldList** fields) override;
  HRESULT GetInvalidRules(IRuleEnumerator** rules) override;
  HRESULT GetInvalidRulesByField(BSTR fieldName, IRuleEnumerator** rules) override;
  HRESULT Validate(BSTR* message, VARIANT_BOOL* valid) override;

  // ---- IShapeMeasureUpdate, IShapeChangeInfo, IBaselineShapeControl, IRowShapeBinding,
  // IShapeTypeCheck (row_object_shape.cpp).
  HRESULT UpdateShape(IImportedGeometry* shape) override;
  HRESULT ShapeChanged(VARIANT_BOOL* changed) override;
  HRESULT GetBaselineShape(IImportedGeometry** shape) override;
  HRESULT KeepBaselineShape(VARIANT_BOOL keep) override;
  HRESULT GetBaselineExtent(WKSEnvelope* extent) override;
  HRESULT BindShapeField(LONG position, LONG ignored) override;
  HRESULT PrepareShape(IImportedGeometry* shape) override;

  // ---- IRowSplitHooks (row_object_split.cpp): S_OK from all three.
  HRESULT OnSplitHook1() override;
  HRESULT OnBeforeSplit() override;
  HRESULT OnSplitHook3() override;

  // ---- IFieldChangeMarks.
  // SetChangeMark / GetChangeMark: kIndexOutOfRange (reported) outside the fields (GetChangeMark: 0
  // first; E_POINTER); S_FALSE for a field without a cell. ClearChangeMarks: 0 into every mapped
  // cell; S_OK.
  HRESULT SetChangeMark(LONG position, LONG mark) override;
  HRESULT GetChangeMark(LONG position, LONG* mark) override;
  HRESULT ClearChangeMarks() override;

 protected:
  // Releases the cell values, frees the cells, drops the baselines.
  ~RowObject() override;

  // ---- The row's own operations used inside the class (row_object_set_edits.cpp unless said).
  // The objects of `source` of the row's class (not deleted) into a new *collected set, taken out of
  // `source` when `remove`.
  virtual HRESULT CollectClassObjects(IObjectSet* source, IObjectSet** collected, bool remove);
  // The collected objects of `objects` handed to the class's set operation that takes only a set.
  virtual HRESULT HandCollectedToClass(IObjectSet* objects);
  // EndObjectMessaging when `started`.
  virtual HRESULT EndMessagingIfStarted(VARIANT_BOOL started);
  // Moves (by `vector`) or rotates the shapes of the features of `objects`, the observer told.
  virtual HRESULT MoveSetShapes(IObjectSet* objects, IImportedGeometry* vector);
  virtual HRESULT RotateSetShapes(IObjectSet* objects, IPointCoords* origin, double angle);
  // Copies the attribute values into `target` (row_object_split.cpp).
  virtual HRESULT CopyAttributeValues(IRowValues* target);
  // Splits a polygon by a polyline, a polyline at a point (row_object_split.cpp): S_FALSE for an
  // empty piece.
  virtual HRESULT SplitPolygon(IImportedGeometry* splitter, IObjectSet** pieces);
  virtual HRESULT SplitPolyline(IImportedGeometry* splitter, IObjectSet** pieces);
  // Whether the shape was changed in place, through its changed flag (row_object_shape.cpp).
  virtual HRESULT ShapeChangedInPlace(bool* changed);

  // ---- Helpers of the bodies.
  // Whether `position` names a field (0..field count-1).
  bool IsFieldPosition(LONG position) const noexcept { return position >= 0 && position < fieldCount_; }
  // The cell of field `position`, null for a field without a cell. REQUIRES: IsFieldPosition.
  ValueCell* CellOf(LONG position) const noexcept;
  // The cell index of field `position`, -1 without one. REQUIRES: IsFieldPosition.
  LONG CellIndexOf(LONG position) const noexcept { return cellMap_ ? cellMap_[position] : -1; }
  // The field definition at `position` from the field list. S_OK; E_FAIL.
  HRESULT FieldAt(LONG position, IFieldDefinition** field) const noexcept;
  // Keeps the baseline of the cell of field `position` (the slot array made first). REQUIRES: the
  // field has a cell.
  HRESULT KeepBaselineOf(LONG position) noexcept;
  // Writes `value` (already of the cell's type) into the cell of `position` after keeping its
  // baseline, and marks it changed. S_OK; the baseline's or copy's failure (cell unchanged).
  HRESULT WriteCell(LONG position, const VARIANT& value) noexcept;
  // The highest cell index of the cell map plus one.
  LONG CellSlotCount() const noexcept;
  // Finds the OID field index of the table's OID field name (-1 when none).
  LONG FindOidFieldIndex() const noexcept;

  // ---- Data, in the order of the row's data model.
  WKSEnvelope extent_;                     // the baseline extent; empty at construction
  InterfacePtr<IRowTable> table_;          // the owning table; null until bound
  LONG kind_;                              // kRowKind*
  ValueCell* cells_ = nullptr;             // owned once bound (CoTaskMemFree)
  LONG fieldCount_ = 0;                    // fields of the bound list
  InterfacePtr<IFieldList> fields_;        // the bound field list
  LONG* cellMap_ = nullptr;                // field -> cell index, -1 none; the field list's
  LONG* fieldTypes_ = nullptr;             // field -> VARTYPE (low 16 bits); the field list's
  RowValueCache baselines_;                // copies of values as fetched, by cell index
  VARIANT* shapeValue_ = nullptr;          // the shape field cell's value; null when unbound
  LONG shapeFieldIndex_ = -1;              // the shape field, -1 none
  LONG deleted_ = 0;                       // set once the row is deleted
  bool newRow_ = false;                    // not yet in the table
  LONG oidFieldIndex_ = -1;                // the OID field, -1 none
  ValueCell* oidCell_ = nullptr;           // the OID field's cell; null without one
};

// The object map's creation function of Row, Object and Feature: a new RowObject of `kind` with one
// reference, aggregated in `outer`; null when memory runs out.
ComObjectBase* CreateRowObject(IUnknown* outer, LONG kind);
