// The row interfaces: rows, objects and features share one table of operations, and each interface
// here extends the one before it (IRowValues, IStoredRow, IObjectRow, IFeatureRow), so a row that
// answers a later one answers the earlier ones with the same pointer. Row objects of the library
// and the rows and row buffers of the workspace providers' cursors answer them; every code that
// reads or writes stored values calls them. Values are copied in and out; interface pointers handed
// out carry a new reference. A row is used by one thread at a time. Declarations only.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

struct IFieldList;         // interfaces/fields.h
struct IRowTable;          // interfaces/tables.h
struct IObjectClassSchema;  // interfaces/classes.h
struct IImportedGeometry;  // geometry/geometry.h
struct IImportedShape;     // geometry/envelope.h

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

struct IMemoryBlobStream;  // wendle/memory_blob_stream.h

// How a row is set up by whoever makes it (a cursor, a class): its table, object-ID field, value
// cells and fields, and whether it is new (created and not yet stored). Answered by rows.
KES_INTERFACE(IRowSetup, "eaba669a-7610-4b88-95c7-5b0a6df03ee1");
struct IRowSetup : IUnknown {
  // Binds the row to `table`, with the object ID in field `oidFieldIndex`, its value cells read from
  // `cells` and its fields `fields`.
  virtual HRESULT BindRow(IRowTable* table, LONG oidFieldIndex, IMemoryBlobStream* cells, IFieldList* fields) = 0;
  // Releases the values held in the row's cells.
  virtual HRESULT ReleaseCellValues() = 0;
  // The fields the row was bound with (a new reference).
  virtual HRESULT GetBoundFields(IFieldList** fields) = 0;
  // Gives `cells` the row's cell array (borrowed).
  virtual HRESULT AttachCells(IMemoryBlobStream* cells) = 0;
  // VARIANT_TRUE once the row was deleted.
  virtual HRESULT IsDeleted(VARIANT_BOOL* deleted) = 0;
  // Marks the row new (VARIANT_TRUE: created, not yet stored) or not.
  virtual HRESULT SetNewRow(VARIANT_BOOL isNew) = 0;
};
