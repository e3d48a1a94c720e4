// Field values between VARIANTs and PostgreSQL columns, the counterpart of the SQLite provider's
// column_value.h. A value goes in as a bound parameter converted to its field's type: integers and
// numbers as their digits, a double's NaN as NULL, a date as the OLE Automation date that the
// statement turns into a timestamp with kes_date, texts as UTF-8 (one holding NUL is refused:
// PostgreSQL's text holds none), blobs and shapes (their shape buffers) as bytes. It comes back as the VARIANT type of
// FieldTypeToVariantType (a date read as seconds from 1970, a blob as a new MemoryBlobStream), NULL
// as VT_NULL. A column of a type the provider does not make reads as its text and takes a text; a
// query's expression (kFieldTypeDynamic) reads by the type PostgreSQL gives it.
// Stateless.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/shape_blob.h"
#include "common/stored_field.h"
#include "postgres/pg_connection.h"
#include "geometry/spatial_reference.h"
#include "wendle/wks.h"

// Parameter `number` as a statement names it ("$3").
std::u16string PgParameter(int number);
// The SQL that takes parameter `number` into a column of `field`: kes_date($n) for a date, else $n.
std::u16string PgParameterFor(const StoredField& field, int number);
// The SQL that reads the column `quotedColumn` of `field` in the form ReadPgFieldValue reads:
// extract(epoch FROM ...)::float8 for a date, else the column itself.
std::u16string PgColumnRead(const StoredField& field, const std::u16string& quotedColumn);

// `box` as the envelope column keeps it (kPgShapeBoxColumn) and a search window meets it there:
// each bound rounded outward to zero or a size from kPgBoxTiny to kPgBoxHuge, one beyond that onto
// ±kPgBoxHuge. The GiST index of the column multiplies and subtracts the bounds of the boxes it
// joins, and refuses a product that underflows to zero (a box a subnormal, or tiny, width wide) or
// a result that overflows (bounds near the largest double), which made the insert of any later
// row fail. Between distinct bounds so rounded a width is at least ulp(kPgBoxTiny), about 1e-116,
// and at most 2 kPgBoxHuge, so an area is neither zero nor infinite. Stored boxes and search windows
// are both rounded so: the rounding keeps the order of any two bounds, so a window meeting a shape
// meets its box, and the shape test decides.
inline constexpr double kPgBoxTiny = 1e-100;
inline constexpr double kPgBoxHuge = 1e150;
WKSEnvelope PgIndexBox(const WKSEnvelope& box) noexcept;

// The envelope column's value for the shape parameter `shape`: the PgIndexBox of its envelope in
// binary, for a parameter the statement takes as `$n::box`; NULL for no shape or an empty one.
PgValue PgShapeBox(const PgValue& shape);
// That box's binary form into *box: false (nothing written) for no shape or an empty one.
using PgBoxBytes = std::array<uint8_t, 32>;
bool PgShapeBoxBytes(const PgValue& shape, PgBoxBytes* box);
// A search envelope's PgIndexBox as a box parameter's text.
std::string PgBoxText(const WKSEnvelope& box);

// `value` (VT_EMPTY and VT_NULL: NULL) as the parameter for a column of `field` into *bound. S_OK;
// kValueTypeIncompatible for a value the field cannot take; E_OUTOFMEMORY. Nothing is reported.
HRESULT PgValueOfField(const StoredField& field, const VARIANT& value, PgValue* bound);
// Cell (`row`, `column`) of `result`, read by PgColumnRead's SQL, as a value of `field` into
// *value (empty before). S_OK; E_OUTOFMEMORY.
HRESULT ReadPgFieldValue(const PgResult& result, int row, int column, const StoredField& field, VARIANT* value);

// `reference` as a bound parameter (SaveObject's bytes, common/spatial_reference_bytes.h; NULL for
// none) into *value. S_OK; E_FAIL (reported against `failingInterface`) when it cannot be saved.
HRESULT PgReferenceValue(ISpatialReference* reference, const IID& failingInterface, PgValue* value);
// As ReadPgFieldValue, into *value holding VT_EMPTY or a value read into it before: a shape is
// imported into the geometry `shapes` made last when nobody else holds it (ReadShapeIntoCell), an
// ASCII text written over the text's block; other values replace the old one.
HRESULT RefillPgFieldValue(const PgResult& result, int row, int column, const StoredField& field, VARIANT* value,
                           ShapeFactoryCache& shapes);
