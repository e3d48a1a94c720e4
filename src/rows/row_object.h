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
//
// A cursor may bind a row without reading its values (DeferCells): each unread cell is read from the
// cursor's current record the first time anything uses its value, and every reader of a value goes
// through ReadUnreadCell (the cell slots alone, for marks and checks, through CellOf). GetValue of
// an unread text reads it straight into the caller's VARIANT and leaves the cell unread: the
// caller gets a copy of its own either way, and one read is spared. The cursor has the row read
// what is left (ReadDeferredCells) before it moves on from a row someone else holds, so a row
// never reads another record.
#pragma once

#include <cstdint>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "ole/error_info.h"
#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "rows/row_object_pool.h"
#include "rows/row_value_cache.h"
#include "wendle/wks.h"

// The kinds of RowObject.
enum RowObjectKind : LONG { kRowKindRow = 0, kRowKindObject = 1, kRowKindFeature = 2 };

// Where a row's unread cells are read from: the cursor that made the row, standing on the row's
// record. Not reference-counted: the cursor outlives every row that still reads from it.
struct RowCellSource {
  // Reads the value of field `position` into *value, which holds VT_EMPTY or the value an earlier
  // record left in the same cell (the source may reuse its text or geometry). S_OK; the read's
  // failure (*value VT_EMPTY).
  virtual HRESULT ReadCellValue(LONG position, VARIANT* value) = 0;

 protected:
  ~RowCellSource() = default;
};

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
                       Gated<kGateFeatureKind, IShapeTypeCheck>, IFieldChangeMarks,
                       Gated<kGateFeatureKind, IRowComparison>> {
 public:
  // An unbound row of `kind` (kRowKind*), aggregated in `outer` (null: stand-alone).
  RowObject(IUnknown* outer, LONG kind) noexcept;

  LONG Kind() const noexcept { return kind_; }

  // A row's storage comes from and goes back to its thread's RowObjectPool.
  static void* operator new(size_t bytes) { return RowObjectPool::Allocate(bytes); }
  static void operator delete(void* block, size_t bytes) noexcept { RowObjectPool::Free(block, bytes); }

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
  // Store and Delete (row_object_storage.cpp): kRowDeleted (reported against IStoredRow) for a row
  // deleted already; else the write through the class (IRowStorage below).
  HRESULT Store() override;
  HRESULT Delete() override;
  // Class: the owning table as IObjectClassSchema. E_POINTER; E_FAIL (null) when unbound or when the
  // table does not answer it.
  HRESULT Class(IObjectClassSchema** objectClass) override;
  // ---- The feature part (row_object_shape.cpp).
  // ShapeCopy: a copy (IDuplicable) of Shape's geometry, its changed flag cleared; S_OK with null
  // for a null shape; E_POINTER; Shape's or the copy's failure.
  HRESULT ShapeCopy(IImportedGeometry** shape) override;
  // Shape: the geometry in the shape cell with a reference, its changed flag cleared (the extent
  // filled from it while empty); S_OK with null for a null shape; E_POINTER; E_FAIL when no shape
  // field is bound.
  HRESULT Shape(IImportedGeometry** shape) override;
  // SetShape: kFieldNotFound without a bound shape field, kFieldNotEditable, kGeometryTypeNotSupported
  // (a point only with an accepting class extension), kGeometryCannotHaveZ, kGeometryHasNullZ,
  // kGeometryHasNoZ (all reported with IFeatureRow; shape unchanged); then the extent filled from the
  // old shape while empty and UpdateShape's answer.
  HRESULT SetShape(IImportedGeometry* shape) override;
  // Extent: a new envelope of the current shape (empty without one). S_OK; E_POINTER; E_FAIL.
  HRESULT Extent(IImportedShape** extent) override;
  // FeatureType: the class's feature type, 1 when the table does not answer IGeometryClass. S_OK;
  // E_POINTER.
  HRESULT FeatureType(LONG* type) override;

  // ---- IRowAuxiliary (row_object_shape.cpp).
  // DrawShape: E_UNEXPECTED without target; the symbol given to the target unless installed;
  // E_NOTIMPL for a phase other than 1, 2, 4; S_OK without a bound shape or anything to draw;
  // E_NOTIMPL for a style other than 1; a polygon as its label point (marker symbol) or itself, a
  // polyline with its mid point first (marker symbol), others through IGeometryDrawing; S_OK, or
  // E_NOINTERFACE when the target lacks the drawing interface needed.
  // SetShapeObserver: E_FAIL when the table does not answer IClassShapeObserverHolder; the holder's
  // failure; else the observer is held and sees the current shape. GetShapeObserver: the class's
  // observer, S_OK with null when there is none or no holder; E_POINTER.
  HRESULT DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                    IImportedGeometry* geometry, LONG style) override;
  HRESULT SetShapeObserver(IUnknown* observer) override;
  HRESULT GetShapeObserver(IUnknown** observer) override;

  // ---- IFeatureSupport (row_object_shape.cpp; messaging row_object_set_edits.cpp; split helpers
  // row_object_split.cpp).
  // ConformGeometry: null or a class without spatial reference: S_OK; else projected into the class's
  // reference unless it holds that object, then snapped when the reference asks; the first failure.
  // E_NOINTERFACE when the table does not answer ISpatialExtentSource. ConformGeometryTo: E_INVALIDARG
  // without geometry; a snap failure is kShapeNotSnapped (reported with IFeatureSupport).
  // SpatialReferenceMatches: true for null, for a geometry without reference (then ConformGeometry's
  // answer), for the class's own object or an equal copy. ConformShapes and AllShapesMatch walk the
  // set's features (reset before and after) to the first failure (or the first false).
  // UpdateAreaLength: S_FALSE when the table does not answer IClassMaintenance; else the area and
  // length fields (those the class has) set through SetValueDirect to the geometry's area and
  // length, 0.0 without geometry; E_FAIL for such a field without a cell; the first failure.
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
  // list's cell map and types; clears the change marks, drops the baselines and the baseline extent
  // (empty as in a new row) and finds the OID cell. E_FAIL when the field count or the cell layout
  // cannot be read: the row is unchanged and the cells are not taken. The new-row and deleted flags
  // and the shape field stay; a null `cellSource` keeps the cells the row has. A list is asked for
  // its cell layout once (kept while the row is bound to it); the layout's arrays are read at every
  // binding.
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

  // ---- Values read on first use (a C++ entry: the provider's cursors reach the row object through
  // the IRowSetup they bound it with).
  // DeferCells: the cells of the bound fields whose `unread` flag is set (by field position, one
  // flag per bound field) are read from `source` when first used, the object ID's at once (OID and
  // HasOID answer from its cell). Call after BindRow, which forgets any deferral, as AttachCells
  // and ReleaseCellValues do. S_OK; E_OUTOFMEMORY; the object ID's read failure.
  HRESULT DeferCells(RowCellSource* source, const uint8_t* unread) noexcept;
  // ReadDeferredCells: reads every unread cell, then forgets the source. A cell whose read failed
  // stays unread, and each later read of it reports that first failure again (its code and error
  // information). S_OK; the first failure (reported).
  HRESULT ReadDeferredCells() noexcept;
  // Refetch: the row, bound before, stands for the next record of `source` (a recycling cursor's
  // row): what BindRow with the row's own table, field list and cells, BindShapeField of its shape
  // field and DeferCells(source, unread) do, without the calls through its interfaces (the layout's
  // arrays read anew, marks cleared, baselines and the baseline extent dropped). S_OK; E_FAIL when
  // unbound or the layout cannot be read (the row unchanged); DeferCells' failures.
  HRESULT Refetch(RowCellSource* source, const uint8_t* unread) noexcept;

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

  // ---- IRowComparison (features): ValuesEqual, every value of the two rows, the shape included.
  HRESULT IsEqual(IUnknown* other, VARIANT_BOOL* equal) override { return ValuesEqual(other, equal); }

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
  // The new-row flag is cleared by ResetRow only, after the class's writer succeeded: a row whose
  // first store failed is stored as a new row again (creation hook, created event). A store that
  // finds the row registered already (re-entered from a hook or sink of a store of the same row)
  // leaves the unregistration to the outer store. The change notification is skipped for a member
  // class of a topology being validated (ITopologyDefinition::GetValidationRunStarted) that does not
  // want events on analyze.
  // StoreExistingRowNotify/...Ex: the class's moved and rotated events with the controlling object's
  // IObjectRow (null for a plain Row, which the class refuses with E_POINTER).
  // DeleteRow: kRowDeleted (reported) for a row deleted already; the set to
  // IClassSetOperations::DeleteSetWithParts, E_FAIL when the class does not answer it; the class
  // marks the set's rows before it writes them, and a failed deletion takes the row's deleted flag
  // back. DeleteThroughClass: E_FAIL without a row writer, the row unmarked.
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
  // UpdateShape: E_FAIL for a deleted row or without a bound shape field; ConformGeometry's and the M
  // completion's failure (shape unchanged); then the baseline kept, the cell set (VT_NULL for null,
  // change mark 1), the controlling object's UpdateAreaLength (kAreaLengthNotUpdated reported with
  // IRowEditState on failure, the new shape kept) and the observer given a non-null shape. S_OK.
  // ShapeChanged: the shape field's ValueChanged, else the geometry's changed flag. GetBaselineShape:
  // the geometry of the shape field's baseline value (the object itself), null when none.
  // GetBaselineExtent: the extent as fetched or last stored. BindShapeField: the field when it has a
  // cell, else none; S_OK. PrepareShape: projected into the class's reference (result ignored), then
  // simplified by kind; S_OK for null.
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

  // ---- Helpers of the shape bodies (row_object_shape.cpp).
  // The geometry in the shape cell (read first when unread), null when none, unbound or unreadable.
  InterfacePtr<IImportedGeometry> CurrentShape() noexcept;
  // Reads the shape cell when it is unread: S_OK (also without a shape field); the read's failure
  // (reported), which a caller answers rather than treating the row as shapeless.
  HRESULT ReadShapeCell() noexcept;
  // Fills the extent from `shape` while it is empty (null: nothing).
  void FillExtentFrom(IImportedGeometry* shape) noexcept;
  // The shape type and Z checks of SetShape against the class and the shape field `field`: S_OK or
  // the refusal code (unreported).
  HRESULT CheckShapeTypeAndZ(IImportedGeometry* shape, IFieldDefinition* field) noexcept;
  // Whether the class's extension answers IPointShapeAcceptance and accepts points.
  bool ClassAcceptsPoints() const noexcept;
  // Sets the shape's M awareness to the shape field's and completes its M values when its spatial
  // reference's measure setting asks for it. S_OK; E_FAIL without a field definition; the completion's.
  HRESULT CompleteMeasures(IImportedGeometry* shape) noexcept;
  // SetValueDirect of `value` as VT_R8 into field `position`; E_FAIL for a field without a cell.
  HRESULT WriteDerivedValue(LONG position, double value) noexcept;
  // The class's spatial reference (ISpatialExtentSource; null when none). E_NOINTERFACE.
  HRESULT ClassSpatialReference(InterfacePtr<ISpatialReference>& reference) const noexcept;
  // Draws `geometry` on `target` by type (DrawShape's steps 5 to 7).
  HRESULT DrawGeometryOn(IUnknown* target, IImportedGeometry* geometry, bool marker) noexcept;

  // ---- Helpers of the bodies.
  // Whether `position` names a field (0..field count-1).
  bool IsFieldPosition(LONG position) const noexcept { return position >= 0 && position < fieldCount_; }
  // The cell slot of field `position`, null for a field without a cell; its value may be unread
  // (ReadUnreadCell). REQUIRES: IsFieldPosition.
  ValueCell* CellOf(LONG position) const noexcept;
  // Whether the cell of field `position` still waits for its source. REQUIRES: IsFieldPosition.
  bool CellUnread(LONG position) const noexcept { return unreadCount_ > 0 && unread_[size_t(position)]; }
  // Reads the value of field `position` from cellSource_ when its cell is unread. S_OK (also for a
  // cell read before or without a cell); the source's failure, or once the source is gone the
  // failure ReadDeferredCells kept (else E_FAIL), reported; the cell VT_EMPTY and still unread.
  // REQUIRES: IsFieldPosition.
  HRESULT ReadUnreadCell(LONG position) noexcept;
  // The value of the unread cell of field `position` read from cellSource_ into *value (VT_EMPTY or
  // what this source read into it before). S_OK; ReadUnreadCell's failures, reported. REQUIRES:
  // CellUnread(position).
  HRESULT ReadFromSource(LONG position, VARIANT* value) noexcept;
  // What a binding leaves of the last values: change marks cleared, baselines and the baseline
  // extent dropped.
  void DropFetchedState() noexcept;
  // Forgets the source and every unread mark (a binding, lent or released cells).
  void ForgetDeferredCells() noexcept {
    cellSource_ = nullptr;
    unreadCount_ = 0;
    unreadFailure_ = S_OK;
    unreadFailureInfo_.Release();
  }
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
  // Makes the block `cellSource` holds (when given and another) the row's cells, the last cells'
  // values released and the block freed first.
  void TakeCells(IMemoryBlobStream* cellSource) noexcept;

  // ---- Data, in the order of the row's data model.
  WKSEnvelope extent_;                     // the baseline extent; empty at construction
  InterfacePtr<IRowTable> table_;          // the owning table; null until bound
  LONG kind_;                              // kRowKind*
  ValueCell* cells_ = nullptr;             // owned once bound (CoTaskMemFree)
  LONG fieldCount_ = 0;                    // fields of the bound list
  InterfacePtr<IFieldList> fields_;        // the bound field list
  InterfacePtr<IFieldCellLayout> layout_;  // fields_'s cell layout; null when unbound
  LONG* cellMap_ = nullptr;                // field -> cell index, -1 none; the field list's
  LONG* fieldTypes_ = nullptr;             // field -> VARTYPE (low 16 bits); the field list's
  RowValueCache baselines_;                // copies of values as fetched, by cell index
  VARIANT* shapeValue_ = nullptr;          // the shape field cell's value; null when unbound
  LONG shapeFieldIndex_ = -1;              // the shape field, -1 none
  LONG deleted_ = 0;                       // set once the row is deleted
  bool newRow_ = false;                    // not yet in the table
  LONG oidFieldIndex_ = -1;                // the OID field, -1 none
  ValueCell* oidCell_ = nullptr;           // the OID field's cell; null without one
  RowCellSource* cellSource_ = nullptr;    // not held: the cursor the unread cells wait for
  std::vector<uint8_t> unread_;            // by field position: 1 while the cell waits for cellSource_
  LONG unreadCount_ = 0;                   // the cells unread_ marks; 0: unread_ means nothing
  HRESULT unreadFailure_ = S_OK;           // why cells stayed unread when the source went (ReadDeferredCells)
  InterfacePtr<IErrorInfo> unreadFailureInfo_;  // and its error information, reported with it again
};

// Whether two values of a field of `fieldType` (kFieldType*) are equal, as ValuesEqual compares
// them: the same VARIANT type, then null with null, geometries by content (IDuplicable), blobs by
// their bytes, any other value as a Variant.
bool FieldValuesEqual(LONG fieldType, const VARIANT& a, const VARIANT& b) noexcept;

// The object map's creation function of Row, Object and Feature: a new RowObject of `kind` with one
// reference, aggregated in `outer`; null when memory runs out.
ComObjectBase* CreateRowObject(IUnknown* outer, LONG kind);
