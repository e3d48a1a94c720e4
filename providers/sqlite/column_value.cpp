#include "sqlite/column_value.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/rows.h"
#include "ole/bstr.h"
#include "ole/safearray.h"
#include "common/field_value.h"
#include "common/shape_blob.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/table_catalog.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/persistence.h"

namespace {

HRESULT Bound(int rc) { return rc == SQLITE_OK ? S_OK : HResultOfSqlite(rc); }

// `value` converted to `type` into *converted (cleared by the caller). kValueTypeIncompatible when
// the conversion fails.
HRESULT Converted(const VARIANT& value, VARTYPE type, Variant* converted) {
  const HRESULT hr = VariantChangeType(converted, &value, 0, type);
  if (hr == E_OUTOFMEMORY) return hr;
  return FAILED(hr) ? kValueTypeIncompatible : S_OK;
}

HRESULT BindShape(SqlStatement& statement, int index, const VARIANT& value) {
  std::vector<uint8_t> bytes;
  const HRESULT hr = ShapeValueBytes(value, &bytes);
  if (FAILED(hr)) return hr;
  return Bound(hr == S_FALSE ? statement.BindNull(index) : statement.BindBlob(index, bytes.data(), bytes.size()));
}

HRESULT BindBlobValue(SqlStatement& statement, int index, const VARIANT& value) {
  if ((value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && !value.punkVal) return Bound(statement.BindNull(index));
  return WithBlobBytes(value, [&](std::span<const uint8_t> bytes) {
    return Bound(statement.BindBlob(index, bytes.data(), bytes.size()));
  });
}

// A text; kValueTypeIncompatible for one holding an unpaired surrogate, which SqlStatement refuses
// (the database's UTF-8 cannot hold it).
HRESULT BindText(SqlStatement& statement, int index, const VARIANT& value) {
  Variant text;
  if (value.vt != VT_BSTR) {
    const HRESULT hr = Converted(value, VT_BSTR, &text);
    if (FAILED(hr)) return hr;
  }
  const BSTR held = value.vt == VT_BSTR ? value.bstrVal : text.bstrVal;
  return Bound(statement.BindText(index, {held, SysStringLen(held)}));  // a null BSTR binds as before
}

HRESULT BindInteger(SqlStatement& statement, int index, const VARIANT& value) {
  if (value.vt == VT_I4) return Bound(statement.BindInt(index, value.lVal));
  if (value.vt == VT_I2) return Bound(statement.BindInt(index, value.iVal));
  Variant number;
  const HRESULT hr = Converted(value, VT_I4, &number);
  return FAILED(hr) ? hr : Bound(statement.BindInt(index, number.lVal));
}

// Single, double and date values: `type` is VT_R8 or VT_DATE (both stored as REAL).
HRESULT BindReal(SqlStatement& statement, int index, const VARIANT& value, VARTYPE type) {
  if (value.vt == VT_R8 || value.vt == VT_DATE) return Bound(statement.BindDouble(index, value.dblVal));
  if (value.vt == VT_R4) return Bound(statement.BindDouble(index, value.fltVal));
  Variant number;
  const HRESULT hr = Converted(value, type, &number);
  return FAILED(hr) ? hr : Bound(statement.BindDouble(index, number.dblVal));
}

// Whether the column value `cell` is a text stored as UTF-8 (the form AsciiTextColumn widens).
bool IsUtf8Text(sqlite3_value* cell) {
  return sqlite3_value_type(cell) == SQLITE_TEXT && sqlite3_value_encoding(cell) == SQLITE_UTF8;
}

// A text stored as UTF-8 of ASCII characters alone (each byte its code unit), widened straight into
// a new BSTR; null when the column value `cell` holds anything else (another storage class, another
// encoding, a byte past 0x7F) or memory runs out. The value is read in place: the connection is
// used by one thread at a time, so its column values need no protection.
BSTR AsciiTextColumn(sqlite3_value* cell) {
  if (!IsUtf8Text(cell)) return nullptr;
  const auto* bytes = sqlite3_value_text(cell);
  BSTR text = nullptr;
  if (bytes && WidenAsciiInto(bytes, size_t(sqlite3_value_bytes(cell)), &text)) return text;
  SysFreeString(text);
  return nullptr;
}

// As AsciiTextColumn, into the BSTR *text a row's cell holds already, resized in place where the
// heap can (SysReAllocStringLen): a recycled row's texts take no new block per row. False for
// anything AsciiTextColumn gives up on; *text is then a valid BSTR of no meaning, which the caller
// replaces.
bool RefillAsciiText(sqlite3_value* cell, BSTR* text) {
  if (!IsUtf8Text(cell)) return false;
  const auto* bytes = sqlite3_value_text(cell);
  return bytes && WidenAsciiInto(bytes, size_t(sqlite3_value_bytes(cell)), text);
}

// A text column (its value `cell`) as a BSTR: ASCII texts widened as stored, any other through
// SQLite's UTF-16 form.
HRESULT ReadText(sqlite3_stmt* statement, int column, sqlite3_value* cell, VARIANT* value) {
  if ((value->bstrVal = AsciiTextColumn(cell))) {
    value->vt = VT_BSTR;
    return S_OK;
  }
  const auto* text = static_cast<const OLECHAR*>(sqlite3_column_text16(statement, column));
  const int bytes = sqlite3_column_bytes16(statement, column);
  value->bstrVal = SysAllocStringLen(text ? text : u"", UINT(bytes / 2));
  value->vt = value->bstrVal ? VT_BSTR : VT_EMPTY;
  return value->bstrVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReadByStorageClass(sqlite3_stmt* statement, int column, VARIANT* value) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 number = sqlite3_column_int64(statement, column);
      if (number >= INT32_MIN && number <= INT32_MAX) {
        value->vt = VT_I4;
        value->lVal = LONG(number);
      } else {
        value->vt = VT_R8;
        value->dblVal = double(number);
      }
      return S_OK;
    }
    case SQLITE_FLOAT:
      value->vt = VT_R8;
      value->dblVal = sqlite3_column_double(statement, column);
      return S_OK;
    case SQLITE_TEXT: return ReadText(statement, column, sqlite3_column_value(statement, column), value);
    case SQLITE_BLOB:
      return BlobStreamValue(sqlite3_column_blob(statement, column), size_t(sqlite3_column_bytes(statement, column)), value);
    default: value->vt = VT_NULL; return S_OK;
  }
}

}  // namespace

HRESULT BindFieldValue(SqlStatement& statement, int index, const StoredField& field, const VARIANT& value) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return Bound(statement.BindNull(index));
  switch (field.type) {
    case kFieldTypeGeometry: return BindShape(statement, index, value);
    case kFieldTypeBlob: return BindBlobValue(statement, index, value);
    case kFieldTypeString: return BindText(statement, index, value);
    case kFieldTypeSmallInteger:
    case kFieldTypeInteger:
    case kFieldTypeOID: return BindInteger(statement, index, value);
    case kFieldTypeSingle:
    case kFieldTypeDouble: return BindReal(statement, index, value, VT_R8);
    case kFieldTypeDate: return BindReal(statement, index, value, VT_DATE);
    default: return BindPlainValue(statement, index, value);
  }
}

HRESULT ReadFieldValue(sqlite3_stmt* statement, int column, const StoredField& field, VARIANT* value) {
  value->vt = VT_EMPTY;
  // The scalars are read from the column's value in place (see AsciiTextColumn).
  sqlite3_value* cell = sqlite3_column_value(statement, column);
  if (sqlite3_value_type(cell) == SQLITE_NULL) {
    value->vt = VT_NULL;
    return S_OK;
  }
  switch (field.type) {
    case kFieldTypeSmallInteger:
      value->vt = VT_I2;
      value->iVal = SHORT(sqlite3_value_int(cell));
      return S_OK;
    case kFieldTypeInteger:
    case kFieldTypeOID:
      value->vt = VT_I4;
      value->lVal = sqlite3_value_int(cell);
      return S_OK;
    case kFieldTypeSingle:
      value->vt = VT_R4;
      value->fltVal = float(sqlite3_value_double(cell));
      return S_OK;
    case kFieldTypeDouble:
    case kFieldTypeDate:
      value->vt = field.type == kFieldTypeDate ? VT_DATE : VT_R8;
      value->dblVal = sqlite3_value_double(cell);
      return S_OK;
    case kFieldTypeString: return ReadText(statement, column, cell, value);
    case kFieldTypeGeometry:
      return ShapeValueOf(sqlite3_column_blob(statement, column), size_t(sqlite3_column_bytes(statement, column)),
                          field, value);
    case kFieldTypeBlob:
      return BlobStreamValue(sqlite3_column_blob(statement, column), size_t(sqlite3_column_bytes(statement, column)), value);
    default: return ReadByStorageClass(statement, column, value);
  }
}

HRESULT RefillFieldValue(sqlite3_stmt* statement, int column, const StoredField& field, VARIANT* value,
                         ShapeFactoryCache& shapes) {
  // A stored shape has bytes; NULL (and an empty value) reads as ReadFieldValue reads it.
  if (field.type == kFieldTypeGeometry)
    if (const void* bytes = sqlite3_column_blob(statement, column))
      return ReadShapeIntoCell(bytes, size_t(sqlite3_column_bytes(statement, column)), field, value, shapes);
  if (field.type == kFieldTypeString && value->vt == VT_BSTR && value->bstrVal &&
      RefillAsciiText(sqlite3_column_value(statement, column), &value->bstrVal))
    return S_OK;
  if (!ole::OwnsNothing(value->vt)) VariantClear(value);  // a new row's cells are empty, a number needs no call
  return ReadFieldValue(statement, column, field, value);
}

std::u16string TextColumn(sqlite3_stmt* statement, int column) {
  const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
  return units ? std::u16string(units, size_t(sqlite3_column_bytes16(statement, column)) / 2) : std::u16string();
}

HRESULT BindPlainValue(SqlStatement& statement, int index, const VARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: return Bound(statement.BindNull(index));
    case VT_I2: return Bound(statement.BindInt(index, value.iVal));
    case VT_I4: return Bound(statement.BindInt(index, value.lVal));
    case VT_BOOL: return Bound(statement.BindInt(index, value.boolVal));
    case VT_UI1: return Bound(statement.BindInt(index, value.bVal));
    case VT_R4: return Bound(statement.BindDouble(index, value.fltVal));
    case VT_R8:
    case VT_DATE: return Bound(statement.BindDouble(index, value.dblVal));
    default: return BindText(statement, index, value);
  }
}

HRESULT ReadPlainValue(sqlite3_stmt* statement, int column, VARTYPE type, VARIANT* value) {
  value->vt = VT_EMPTY;
  Variant read;
  HRESULT hr = ReadByStorageClass(statement, column, &read);
  if (SUCCEEDED(hr) && type != VT_EMPTY && read.vt != type && read.vt != VT_NULL) {
    Variant converted;
    hr = VariantChangeType(&converted, &read, 0, type);
    read = std::move(converted);
  }
  if (SUCCEEDED(hr)) *value = read.Detach();
  return hr;
}
