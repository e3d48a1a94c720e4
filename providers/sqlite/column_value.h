// Field values between VARIANTs and SQLite columns. A value goes in converted to the field's type
// (integers as INTEGER, single, double and dates as REAL, texts as TEXT, shapes as the geometry
// library's shape buffer and blobs as their bytes, both BLOB) and comes back as the VARIANT type of
// FieldTypeToVariantType: VT_I2, VT_I4, VT_R4, VT_R8, VT_DATE (an OLE Automation date), VT_BSTR,
// and for shapes and blobs VT_UNKNOWN holding a new geometry (with the field's spatial reference)
// or MemoryBlobStream; NULL is VT_NULL.
// Rows, cursors and the catalog call these; they keep no state.
#pragma once

#include <sqlite3.h>

#include <string>

#include "ole/variant.h"
#include "sqlite/sql_statement.h"

struct ShapeFactoryCache;
struct StoredField;

// Binds `value` for the field `field` to parameter `index`: VT_EMPTY and VT_NULL bind NULL; a
// geometry field takes a geometry object, a blob field a stream (MemoryBlobStream or any IStream)
// or a byte array (VT_ARRAY|VT_UI1); other fields a value VariantChangeType converts to their type.
// S_OK; kValueTypeIncompatible for a value the field cannot take; E_OUTOFMEMORY; SQLite's failure
// as kUnderlyingDatabaseError. Nothing is reported.
HRESULT BindFieldValue(SqlStatement& statement, int index, const StoredField& field, const VARIANT& value);
// Reads column `column` of the current row of `statement` as a value of `field` into *value (which
// must be empty or cleared; it is overwritten). A field of an unknown type reads by the column's
// storage class (INTEGER VT_I4, or VT_R8 beyond 32 bits; REAL VT_R8; TEXT VT_BSTR; BLOB a stream).
// S_OK; E_OUTOFMEMORY; the geometry library's failure for a stored shape it cannot read.
HRESULT ReadFieldValue(sqlite3_stmt* statement, int column, const StoredField& field, VARIANT* value);
// ReadFieldValue into *value, which holds VT_EMPTY or the value a reader of many rows read into it
// through `shapes` before: that value is released first, but a shape goes through
// ReadShapeIntoCell, which imports it in place into the geometry `shapes` made last when it can,
// and a text read into a text field's BSTR takes that BSTR's block, resized (the value must be
// the reader's own: no one else holds that BSTR).
// ReadFieldValue's answers (*value VT_EMPTY on failure).
HRESULT RefillFieldValue(sqlite3_stmt* statement, int column, const StoredField& field, VARIANT* value,
                         ShapeFactoryCache& shapes);

// The text of column `column` of the current row (empty for NULL).
std::u16string TextColumn(sqlite3_stmt* statement, int column);

// Binds a VARIANT by its own type (numbers as INTEGER or REAL, texts as TEXT, anything else by its
// text). For stored settings, not field values. S_OK; the conversion's failure; E_OUTOFMEMORY.
HRESULT BindPlainValue(SqlStatement& statement, int index, const VARIANT& value);
// Reads a column by its storage class, then converts it to `type` (VT_EMPTY: as read). S_OK; the
// conversion's failure.
HRESULT ReadPlainValue(sqlite3_stmt* statement, int column, VARTYPE type, VARIANT* value);
