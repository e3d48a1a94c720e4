// The row interfaces: rows, objects and features share one table of operations, and each interface
// here extends the one before it (IRowValues, IStoredRow, IObjectRow, IFeatureRow), so a row that
// answers a later one answers the earlier ones with the same pointer. Row objects of the library
// and the rows and row buffers of the workspace providers' cursors answer them; every code that
// reads or writes stored values calls them. Values are copied in and out; interface pointers handed
// out carry a new reference. A row is used by one thread at a time. Declarations only.
#pragma once

#include <cstdint>

#include "ole/unknown.h"
#include "ole/variant.h"
#include "wendle/wks.h"

struct IFieldList;         // interfaces/fields.h
struct IRowTable;          // interfaces/tables.h
struct IObjectClassSchema;  // interfaces/classes.h
struct IImportedGeometry;  // geometry/geometry.h
struct IImportedShape;     // geometry/envelope.h
struct IMemoryBlobStream;  // wendle/memory_blob_stream.h
struct IObjectSet;         // wendle/object_set.h
struct IPointCoords;       // geometry/points.h
struct IRelationshipClassAccess;  // interfaces/relationships.h
struct IRuleEnumerator;    // interfaces/enumerators.h (IEnumValidationRule)
struct ISpatialReference;  // geometry/spatial_reference.h

// Named failure codes of rows (com/error_codes.h): kRowDeleted, "The feature is deleted." (reading or
// writing a deleted row); kValueTypeIncompatible, "The value type is incompatible with the field type."

// Reading and writing the values of a row or row buffer by field position (from 0).
KES_INTERFACE(IRowValues, "ac6b12d2-47ae-41b6-b746-db1ab853c126");
struct IRowValues : IUnknown {
  // A copy of the value at `position`: VT_NULL for a NULL value, VT_EMPTY for a field the row does
  // not carry. S_OK; E_POINTER; E_FAIL outside 0..field count-1.
  virtual HRESULT GetValue(LONG position, VARIANT* value) = 0;
  // Stores `value` (converted to the field's VARIANT type) at `position`. S_OK; E_FAIL outside the
  // fields; kFieldNotEditable, kFieldNotNullable, kValueTypeIncompatible (the value unchanged).
  virtual HRESULT PutValue(LONG position, VARIANT value) = 0;
  // The field list the row is bound to. S_OK; E_POINTER; E_FAIL when unbound.
  virtual HRESULT Fields(IFieldList** fields) = 0;
};

// A row stored in a table: its object ID, its table, and writing or deleting it.
KES_INTERFACE(IStoredRow, "a799d671-1ad0-48d8-bb73-992e919f812a");
struct IStoredRow : IRowValues {
  // VARIANT_TRUE when the row carries an object ID.
  virtual HRESULT HasOID(VARIANT_BOOL* has) = 0;
  // The object ID. S_OK; E_POINTER; E_FAIL with -1 when the row has none.
  virtual HRESULT OID(LONG* oid) = 0;
  // The owning table. S_OK; E_POINTER; E_FAIL with null when unbound.
  virtual HRESULT Table(IRowTable** table) = 0;
  // Writes the row's values to its table (a new row gets its object ID). The table's failure.
  virtual HRESULT Store() = 0;
  // Deletes the row from its table. The table's failure.
  virtual HRESULT Delete() = 0;
};

// A row of an object class.
KES_INTERFACE(IObjectRow, "4ab897aa-dad8-48cc-8eaa-99005fd6dd8f");
struct IObjectRow : IStoredRow {
  // The owning table as an object class. E_FAIL with null when unbound or not an object class.
  virtual HRESULT Class(IObjectClassSchema** objectClass) = 0;
};

// A row of a feature class: the value of its shape field.
KES_INTERFACE(IFeatureRow, "786778fd-5f28-46b0-99c1-5b24b529ad34");
struct IFeatureRow : IObjectRow {
  // A copy of the shape. S_OK; E_POINTER; E_FAIL with null when the row holds no shape.
  virtual HRESULT ShapeCopy(IImportedGeometry** shape) = 0;
  // The shape itself (not a copy). *shape is null first. S_OK; E_POINTER; E_FAIL with null when the
  // row holds no shape.
  virtual HRESULT Shape(IImportedGeometry** shape) = 0;
  // Makes `shape` (null: none) the row's shape.
  virtual HRESULT SetShape(IImportedGeometry* shape) = 0;
  // A new envelope of the shape. S_OK; E_POINTER; E_FAIL when the row holds no shape.
  virtual HRESULT Extent(IImportedShape** extent) = 0;
  // The feature type code of the row's class.
  virtual HRESULT FeatureType(LONG* type) = 0;
};

// A set of rows handed in to be walked (the workspace's object set is filled from one). Next:
// E_POINTER for a null out-pointer; otherwise *row is null first, then S_OK with the next row and a
// reference for the caller, or S_FALSE at the end. Reset: the next Next answers the first row; S_OK.
KES_INTERFACE(IRowSet, "a398af96-1046-4153-9362-39fd854c48f7");
struct IRowSet : IUnknown {
  virtual HRESULT Next(IRowValues** row) = 0;
  virtual HRESULT Reset() = 0;
};

// Whether a feature's shape changed since it was fetched or last stored, and the shape it had then
// (its baseline). Answered by features.
KES_INTERFACE(IShapeChangeInfo, "f4469838-2288-4267-8169-b96522110d85");
struct IShapeChangeInfo : IUnknown {
  // VARIANT_TRUE when the shape changed. S_OK; E_POINTER.
  virtual HRESULT ShapeChanged(VARIANT_BOOL* changed) = 0;
  // The shape before the change (a new reference), null when there was none.
  virtual HRESULT GetBaselineShape(IImportedGeometry** shape) = 0;
};

// One value cell of a row: the unit of the cell array a row's creator allocates (CoTaskMemAlloc, one
// cell per field, zero-filled or preset to VT_NULL) and hands to the row, which owns it from then
// on. `aux` is not read or written by the row (a creator may keep a text's length there);
// `changeMark` is 0 as fetched and 1 once the row changes the value. Never persisted: a cell array
// is sizeof(ValueCell) bytes per field.
struct ValueCell {
  VARIANT value;
  int32_t aux;
  int32_t changeMark;
};

// How a row's creator (a cursor, a class making a new row) prepares a row object.
KES_INTERFACE(IRowSetup, "aec27826-f586-4495-9016-773de98234ee");
struct IRowSetup : IUnknown {
  // Binds the row to `table` (may be null) and `fields`, and takes the cell array that `cellSource`
  // holds (its GetBuffer block, one ValueCell per field) as its cells, which it then owns and frees
  // with CoTaskMemFree. `oidFieldIndex` -1: the row finds the object-ID field through the table.
  // S_OK; E_FAIL when the field list cannot be read (the cells not taken).
  virtual HRESULT BindRow(IRowTable* table, LONG oidFieldIndex, IMemoryBlobStream* cellSource,
                          IFieldList* fields) = 0;
  // Frees the texts and releases the objects held by the cells.
  virtual HRESULT ReleaseCellValues() = 0;
  // The bound field list with a new reference. E_FAIL when unbound or for a null out-pointer.
  virtual HRESULT GetBoundFields(IFieldList** fields) = 0;
  // Gives `blob` the row's cell array as a borrowed block. S_OK.
  virtual HRESULT AttachCells(IMemoryBlobStream* blob) = 0;
  // Whether the row was deleted. S_OK; E_POINTER.
  virtual HRESULT IsDeleted(VARIANT_BOOL* deleted) = 0;
  // Marks the row as not yet stored (non-zero) or stored. S_OK.
  virtual HRESULT SetNewRow(VARIANT_BOOL newRow) = 0;
};

// Filling a row or row buffer without the row's own edit checks (the code that copies stored values
// into rows: classes writing batches, cursors, relationship keys).
KES_INTERFACE(IRowDirectValues, "dfbda118-6665-43ea-b018-36f736bad5d4");
struct IRowDirectValues : IUnknown {
  // Sets the value at `position` without marking it changed, converted to the field's type.
  // S_OK; E_FAIL outside the fields; kFieldNotNullable for NULL in a field that is not nullable;
  // kValueTypeIncompatible; kRowDeleted.
  virtual HRESULT SetValueDirect(LONG position, VARIANT value) = 0;
  // Puts `oid` (VT_I4) into the object-ID cell. S_OK; E_FAIL when the row has no object-ID field.
  virtual HRESULT SetObjectID(LONG oid) = 0;
};

// The per-field change marks of a row: 0 as fetched, 1 once an edit changed the value.
KES_INTERFACE(IFieldChangeMarks, "ad7e54ce-1d52-4525-8ea0-e6fe276f1887");
struct IFieldChangeMarks : IUnknown {
  // Writes `mark` as the mark of the field at `position`. S_OK; E_FAIL outside the fields.
  virtual HRESULT SetChangeMark(LONG position, LONG mark) = 0;
  // The mark of the field at `position`. S_OK; E_POINTER; E_FAIL outside the fields.
  virtual HRESULT GetChangeMark(LONG position, LONG* mark) = 0;
  // Sets every mark to 0. S_OK.
  virtual HRESULT ClearChangeMarks() = 0;
};

// Whether a value changed since the row was fetched, and the value it had then (its baseline).
KES_INTERFACE(IValueChangeInfo, "4f811759-a699-43ef-bd13-ef3ce55b299d");
struct IValueChangeInfo : IUnknown {
  // VARIANT_TRUE when the value at `position` differs from its baseline. S_OK; E_POINTER; E_FAIL
  // outside the fields.
  virtual HRESULT ValueChanged(LONG position, VARIANT_BOOL* changed) = 0;
  // A copy of the baseline value at `position` (VT_EMPTY when none is kept).
  virtual HRESULT GetBaselineValue(LONG position, VARIANT* value) = 0;
};

// Keeping or dropping the baseline copies of a row's values.
KES_INTERFACE(IBaselineValueControl, "83b7d686-9e97-48f4-9e4d-9fcaae0d5b15");
struct IBaselineValueControl : IUnknown {
  // VARIANT_FALSE drops the baseline of the value at `position`. S_OK; E_FAIL outside the fields.
  virtual HRESULT KeepBaselineValue(LONG position, VARIANT_BOOL keep) = 0;
  // The same for every value.
  virtual HRESULT KeepAllBaselineValues(VARIANT_BOOL keep) = 0;
};

// The hooks a row calls on its controlling object around its writes (plain rows answer S_OK from
// all five; objects that aggregate a row do their own work there). The third and fifth are not
// called by rows.
KES_INTERFACE(IRowEventHooks, "3cadbcca-9dd7-4be1-a481-0094b6e7fdcc");
struct IRowEventHooks : IUnknown {
  virtual HRESULT OnChanged() = 0;   // before an existing row is stored
  virtual HRESULT OnDelete() = 0;    // when the class deletes the object within a set
  virtual HRESULT OnReservedHook3() = 0;
  virtual HRESULT OnCreated() = 0;   // before a new row is stored
  virtual HRESULT OnReservedHook5() = 0;
};

// How a row stores and deletes itself through its class. Store and Delete of IStoredRow call the
// row's own StoreNewRow or StoreExistingRow, and DeleteRow.
KES_INTERFACE(IRowStorage, "a4de012d-e5ad-4ce9-93e1-4acd1c623c0b");
struct IRowStorage : IUnknown {
  // The new-row flag. S_OK; E_POINTER.
  virtual HRESULT IsNewRow(VARIANT_BOOL* newRow) = 0;
  // Clears the row's change state after a write (marks, baselines, the shape's change).
  virtual HRESULT ResetRow() = 0;
  virtual HRESULT StoreNewRow() = 0;
  virtual HRESULT StoreExistingRow() = 0;
  // Stores a changed row and fires the class's moved event with `offset`.
  virtual HRESULT StoreExistingRowNotify(IImportedGeometry* offset) = 0;
  // Stores a changed row and fires the class's rotated event with `origin` and `angle`.
  virtual HRESULT StoreExistingRowNotifyEx(IPointCoords* origin, double angle) = 0;
  // Deletes the row through its class's set deletion.
  virtual HRESULT DeleteRow() = 0;
  // Hands the row to its class's row writer, to be written or deleted.
  virtual HRESULT WriteThroughClass() = 0;
  virtual HRESULT DeleteThroughClass() = 0;
  // The workspace's messaging bookkeeping takes `objects` (*taken VARIANT_TRUE) or not.
  virtual HRESULT BeginObjectMessaging(IObjectSet* objects, VARIANT_BOOL* taken) = 0;
  virtual HRESULT EndObjectMessaging() = 0;
  // Sets the deleted flag. S_OK.
  virtual HRESULT MarkDeleted() = 0;
};

// The edit actions of a row on sets of objects, and the split of a feature. Every row answers
// IFeatureEditActions; features answer the same table as IFeatureShapeEdits too. Each row handles the
// members of its own class (collected and taken out of the set) through its class and hands the rest
// on to the other members.
KES_INTERFACE(IFeatureEditActions, "687cadc2-effc-42fa-8744-8a9108146280");
struct IFeatureEditActions : IUnknown {
  // Deletes the members of the row's class. The class's failure.
  virtual HRESULT DeleteObjectSet(IObjectSet* objects) = 0;
  // Takes the row out of `objects`; `ignored` is not used; *removed null. S_OK; E_POINTER.
  virtual HRESULT RemoveFromObjectSet(IObjectSet* objects, IUnknown* ignored, IUnknown** removed) = 0;
  // Moves the features of the set by `offset` (a line), or rotates them about `origin` by `angle`.
  virtual HRESULT MoveObjectSet(IObjectSet* objects, IImportedGeometry* offset) = 0;
  virtual HRESULT RotateObjectSet(IObjectSet* objects, IPointCoords* origin, double angle) = 0;
  // Splits the feature by `splitter` into new features, handed out in `pieces`.
  virtual HRESULT Split(IImportedGeometry* splitter, IObjectSet** pieces) = 0;
  // Copies the row's values into `target` as the split policies ask.
  virtual HRESULT CopyValuesInto(IUnknown* target) = 0;
};

KES_INTERFACE(IFeatureShapeEdits, "984454e3-0791-4eea-9eb8-b9d93c5cc9ec");
struct IFeatureShapeEdits : IFeatureEditActions {};

// What an object hears when an object related to it changed, moved or rotated: its class messages it
// through a relationship class that notifies in that direction (the source's class decides whom to
// tell). Every object answers it; plain rows and objects with nothing to do answer S_OK. A failure
// stops the messaging of the source's class. The "set" forms carry every related object of one
// relationship class to the first of them, which handles the set (`related`) for all; `sources` is
// the set whose move or rotation caused it.
KES_INTERFACE(IRelatedObjectNotify, "e5fd4455-9afc-4f53-a575-7e7ec61ef0ee");
struct IRelatedObjectNotify : IUnknown {
  virtual HRESULT RelatedObjectChanged(IRelationshipClassAccess* relationshipClass, IObjectRow* source) = 0;
  virtual HRESULT RelatedObjectMoved(IRelationshipClassAccess* relationshipClass, IObjectRow* source,
                                     IImportedGeometry* offset) = 0;
  virtual HRESULT RelatedSetMoved(IRelationshipClassAccess* relationshipClass, IObjectSet* related,
                                  IObjectSet* sources, IImportedGeometry* offset) = 0;
  virtual HRESULT RelatedObjectRotated(IRelationshipClassAccess* relationshipClass, IObjectRow* source,
                                       IPointCoords* origin, double angle) = 0;
  virtual HRESULT RelatedSetRotated(IRelationshipClassAccess* relationshipClass, IObjectSet* related,
                                    IObjectSet* sources, IPointCoords* origin, double angle) = 0;
};

// The subtype of a row of a class with subtypes: the code kept in the class's subtype field.
// GetSubtypeCode answers the code (E_POINTER; the row's failure); SetSubtypeCode writes it;
// InitDefaultValues fills the row's fields with the class's default values of its subtype.
KES_INTERFACE(ISubtypedRow, "28ef38ab-4453-4a37-af27-5bb5ed0faa0b");
struct ISubtypedRow : IUnknown {
  virtual HRESULT GetSubtypeCode(LONG* code) = 0;
  virtual HRESULT SetSubtypeCode(LONG code) = 0;
  virtual HRESULT InitDefaultValues() = 0;
};

// The feature's helpers beside its shape: drawing it, and the shape observer its class holds. The
// drawing target and the symbol are the display library's objects, asked for their interfaces by
// the feature (a symbol answering the marker-symbol interface is a marker symbol). Features only.
KES_INTERFACE(IRowAuxiliary, "a288ae46-d473-4765-a701-28ebbe41e65e");
struct IRowAuxiliary : IUnknown {
  // Draws `geometry` (null: the feature's shape) on `target` with `symbol` in drawing `phase` and
  // `style`. E_UNEXPECTED without target; E_NOTIMPL for another phase than 1, 2, 4 or style than 1.
  virtual HRESULT DrawShape(LONG phase, IUnknown* target, IUnknown* symbol, VARIANT_BOOL symbolInstalled,
                            IImportedGeometry* geometry, LONG style) = 0;
  // Gives the class `observer` (null: none), which hears the feature's shapes. E_FAIL without a class
  // that holds observers.
  virtual HRESULT SetShapeObserver(IUnknown* observer) = 0;
  // The class's observer (null when none). S_OK; E_POINTER.
  virtual HRESULT GetShapeObserver(IUnknown** observer) = 0;
};

// The feature-internal operations that aggregating features call on their inner feature: the
// spatial-reference conformity of shapes, the area and length update, the messaging of set moves
// and rotations, and the split helpers. Features only.
KES_INTERFACE(IFeatureSupport, "1d257880-d1f1-4cb8-8a41-51fd676f5913");
struct IFeatureSupport : IUnknown {
  // Puts the feature's shape into its class's spatial reference.
  virtual HRESULT ConformShape() = 0;
  // Puts `geometry` into the class's spatial reference.
  virtual HRESULT ConformGeometry(IImportedGeometry* geometry) = 0;
  // Puts `geometry` into `spatialReference` (snapped when the reference asks for it).
  virtual HRESULT ConformGeometryTo(IImportedGeometry* geometry, ISpatialReference* spatialReference) = 0;
  // ConformShape of every feature of `objects`; the first failure.
  virtual HRESULT ConformShapes(IObjectSet* objects) = 0;
  // Whether the shape is in the class's spatial reference.
  virtual HRESULT ShapeSpatialReferenceMatches(VARIANT_BOOL* matches) = 0;
  // Whether the shapes of every feature of `objects` are in their classes' spatial references.
  virtual HRESULT AllShapesMatch(IObjectSet* objects, VARIANT_BOOL* match) = 0;
  // Whether `geometry` is in the class's spatial reference.
  virtual HRESULT SpatialReferenceMatches(IImportedGeometry* geometry, VARIANT_BOOL* matches) = 0;
  // Starts the workspace's messaging of a set move (*started VARIANT_TRUE when this call began it).
  virtual HRESULT BeginMoveMessaging(IObjectSet* objects, VARIANT_BOOL* started) = 0;
  // Conforms the set's shapes, then starts the workspace's messaging of a set edit.
  virtual HRESULT BeginEditMessaging(IObjectSet* objects, VARIANT_BOOL* started) = 0;
  // Writes the area and length fields from `geometry`.
  virtual HRESULT UpdateAreaLength(IImportedGeometry* geometry) = 0;
  // Hands the rest of a moved or rotated set to its other members, and ends the messaging when
  // `started`.
  virtual HRESULT ForwardMove(IObjectSet* objects, IImportedGeometry* vector, VARIANT_BOOL started) = 0;
  virtual HRESULT ForwardRotate(IObjectSet* objects, IPointCoords* origin, double angle, VARIANT_BOOL started) = 0;
  // Split helpers: the attribute values of a new piece with shape `piece` written into `target`;
  // the feature's relationships collected as records; and the relationships restored on the two
  // new features of `pieces` from `records`.
  virtual HRESULT SplitAttributes(IImportedGeometry* piece, IRowValues* target) = 0;
  virtual HRESULT CollectRelatedObjects(IObjectSet** records) = 0;
  virtual HRESULT RestoreRelationships(IObjectSet* pieces, IObjectSet* records) = 0;
};

// A feature's values and shape as an edit sees them: the row operations of the same names
// (IRowValues, IFeatureRow), one implementation each. Features only.
KES_INTERFACE(IRowEditState, "275663e0-ed4f-42b2-99e3-24930b012f6d");
struct IRowEditState : IUnknown {
  virtual HRESULT GetValue(LONG position, VARIANT* value) = 0;
  virtual HRESULT PutValue(LONG position, VARIANT value) = 0;
  virtual HRESULT Fields(IFieldList** fields) = 0;
  virtual HRESULT Shape(IImportedGeometry** shape) = 0;
  virtual HRESULT SetShape(IImportedGeometry* shape) = 0;
};

// Whether two rows hold equal values, field by field (geometries and blobs by content).
KES_INTERFACE(IFeatureStoreHook, "0ed22c5e-58f9-499c-a010-4731d6e28aee");
struct IFeatureStoreHook : IUnknown {
  // *equal VARIANT_TRUE when every value of `other` (asked for IRowValues) equals this row's.
  // S_OK; E_POINTER for a null `other` or out-pointer; this row's read failure.
  virtual HRESULT ValuesEqual(IUnknown* other, VARIANT_BOOL* equal) = 0;
};

// A row validated by its class's validator. Each operation answers 0x80041652 "Validation not
// supported on non-SQL datasets." when the row's class has no validator.
KES_INTERFACE(IRowValidation, "6bb6fc35-0fc9-405e-9352-e71fd7788139");
struct IRowValidation : IUnknown {
  // A new list of the fields whose values the validator finds invalid. *fields null first.
  virtual HRESULT GetInvalidFields(IFieldList** fields) = 0;
  // The rules the row breaks, all of them or those of field `fieldName`.
  virtual HRESULT GetInvalidRules(IRuleEnumerator** rules) = 0;
  virtual HRESULT GetInvalidRulesByField(BSTR fieldName, IRuleEnumerator** rules) = 0;
  // Whether the row is valid, and the validator's message when it is not.
  virtual HRESULT Validate(BSTR* message, VARIANT_BOOL* valid) = 0;
};

// The replacement of a feature's shape proper, with the fields derived from it. Features only.
KES_INTERFACE(IShapeMeasureUpdate, "748a3c25-bc71-4110-a172-701039c25f8b");
struct IShapeMeasureUpdate : IUnknown {
  virtual HRESULT UpdateShape(IImportedGeometry* shape) = 0;
};

// The baseline of a feature's shape: kept or dropped like a value's, and the extent as fetched or
// last stored. Features only.
KES_INTERFACE(IBaselineShapeControl, "52211f8d-d9e2-462d-9df6-cce486fbb8ad");
struct IBaselineShapeControl : IUnknown {
  virtual HRESULT KeepBaselineShape(VARIANT_BOOL keep) = 0;
  // A copy of the baseline extent. S_OK; E_POINTER.
  virtual HRESULT GetBaselineExtent(WKSEnvelope* extent) = 0;
};

// The three hooks around a split, answered by the controlling object: a plain feature answers S_OK
// from all three; the split calls OnBeforeSplit before it creates the new features. The first and
// third are not called by features.
KES_INTERFACE(IRowSplitHooks, "19889244-b0d2-48d0-9270-c7a36ef8717e");
struct IRowSplitHooks : IUnknown {
  virtual HRESULT OnSplitHook1() = 0;
  virtual HRESULT OnBeforeSplit() = 0;
  virtual HRESULT OnSplitHook3() = 0;
};

// Binding a feature's shape field, after IRowSetup::BindRow. Features only.
KES_INTERFACE(IRowShapeBinding, "3498c84c-908f-49f9-b52c-292bb631a3a6");
struct IRowShapeBinding : IUnknown {
  // Makes field `position` (when it has a cell) the shape field, else none; `ignored` is not used.
  // S_OK.
  virtual HRESULT BindShapeField(LONG position, LONG ignored) = 0;
};

// Preparing a geometry to become a feature's shape: put into the class's spatial reference and
// simplified. Features only.
KES_INTERFACE(IShapeTypeCheck, "1af381fa-2d4e-46ca-9d25-0cb7efa0014f");
struct IShapeTypeCheck : IUnknown {
  virtual HRESULT PrepareShape(IImportedGeometry* shape) = 0;
};

// One relationship of a feature being split, carried from the feature to its pieces: the relationship
// class, the object at the other end, whether the feature's class is the origin, how the relationship
// goes to the pieces (1 or 2 the larger, 3 the smaller, 4 both) and, for a relationship class with its
// own table, a row buffer with the relationship's attribute values. Getters answer E_POINTER without
// an out-pointer and hand the held object out as the interface they name (null when none); setters
// replace the reference or the value. S_OK.
KES_INTERFACE(IRelatedObjectRecord, "39acd4be-d6b8-4dea-8898-3ac25515df4e");
struct IRelatedObjectRecord : IUnknown {
  virtual HRESULT GetRelationshipClass(IRelationshipClassAccess** relationshipClass) = 0;
  virtual HRESULT SetRelationshipClass(IUnknown* relationshipClass) = 0;
  virtual HRESULT GetRelatedObject(IObjectRow** related) = 0;
  virtual HRESULT SetRelatedObject(IUnknown* related) = 0;
  virtual HRESULT GetIsOrigin(VARIANT_BOOL* isOrigin) = 0;
  virtual HRESULT SetIsOrigin(LONG isOrigin) = 0;
  virtual HRESULT GetCarryOverKind(LONG* kind) = 0;
  virtual HRESULT SetCarryOverKind(LONG kind) = 0;
  virtual HRESULT GetAttributeRow(IRowValues** row) = 0;
  virtual HRESULT SetAttributeRow(IUnknown* row) = 0;
};

// The comparison of two rows: `equal` is true when every field value, the shape included, is equal
// (true for rows without fields); network features add a comparison of their elements. E_POINTER
// without an out-pointer.
KES_INTERFACE(IRowComparison, "350955fa-4cfd-467f-9248-05dbbc3d2574");
struct IRowComparison : IUnknown {
  virtual HRESULT IsEqual(IUnknown* other, VARIANT_BOOL* equal) = 0;
};
