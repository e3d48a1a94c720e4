// Field values as rows hold them and both providers write and read them, whatever the database: a
// caller's VARIANT converted to its field's type, the bytes of a blob value, a blob read back as a
// stream, and a list of object IDs handed over as an array. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/stored_field.h"
#include "ole/guid.h"
#include "ole/variant.h"

struct IRowTable;
struct IStoredRow;

// `value` as the field `field` keeps it, into *converted: VT_EMPTY and VT_NULL as given (VT_NULL
// refused with kFieldNotNullable for a field that takes none); a shape or blob field an object (a
// blob field also a VT_ARRAY|VT_UI1 array); any other field the value converted to its VARIANT type
// (kValueTypeIncompatible when it cannot be). S_OK; the failure, reported against `failingInterface`.
HRESULT ConvertFieldValue(const StoredField& field, const VARIANT& value, const IID& failingInterface,
                          Variant* converted);

// Hands `use` the bytes of a blob field's value: a MemoryBlobStream's buffer in place, any other
// stream read whole from its start, a VT_ARRAY|VT_UI1 array's data; answers what `use` answers.
// kValueTypeIncompatible for another value (a null object included: the caller stores NULL for
// it) or a stream beyond 2 GiB; the stream's failure. Nothing is reported.
HRESULT WithBlobBytes(const VARIANT& value, const std::function<HRESULT(std::span<const uint8_t>)>& use);

// The shape buffer of a shape field's value (a geometry object of the geometry library) into
// *bytes. S_OK; S_FALSE (no bytes) for a null object; kValueTypeIncompatible for another value;
// E_OUTOFMEMORY; the geometry library's failure. Nothing is reported. Into a string as well.
HRESULT ShapeValueBytes(const VARIANT& value, std::vector<uint8_t>* bytes);
HRESULT ShapeValueBytes(const VARIANT& value, std::string* bytes);
// The stored shape in `size` bytes at `bytes` as a value of the shape field `field`: a new
// geometry holding the field's spatial reference, as VT_UNKNOWN in *value (which must be empty).
// S_OK; the geometry library's failure.
HRESULT ShapeValueOf(const void* bytes, size_t size, const StoredField& field, VARIANT* value);

// The `count` bytes at `bytes`, an ASCII text, widened into the BSTR *text (null: a new one),
// resized in place where the heap can (SysReAllocStringLen): a recycled row's texts take no new
// block per row. False when a byte is not ASCII (rare: the caller reads the text another way) or
// memory runs out; *text is then null or a valid BSTR of no meaning, which the caller replaces.
bool WidenAsciiInto(const unsigned char* bytes, size_t count, BSTR* text);

// A new MemoryBlobStream owning a copy of `size` bytes at `bytes`, as VT_UNKNOWN in *value (which
// must be empty). S_OK; E_OUTOFMEMORY.
HRESULT BlobStreamValue(const void* bytes, size_t size, VARIANT* value);

// The IDs of a VT_ARRAY|VT_I4 (also by reference). False for any other value. Throws std::bad_alloc.
bool IdsOfArray(const VARIANT& value, std::vector<LONG>* ids);
// The row of `table` with the ID `oid`, read through the table's own GetRows, into *row. S_OK;
// kRowNotFound (reported against IRowTable) when no row has the ID; GetRows' failures. The caller
// checks `row`.
HRESULT RowThroughGetRows(IRowTable* table, LONG oid, IStoredRow** row);
