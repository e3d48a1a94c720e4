// The PostgreSQL column type of each stored field type, and back: small integer smallint, integer
// integer, single real, double double precision, string text, date timestamp (without time zone),
// blob and shape (the geometry library's shape buffer) bytea; the object ID an integer identity
// column, the table's key, whose values are never given out twice. A shape column reads back as a
// blob: the provider's catalog tells it apart (PgTableCatalog). Stateless.
#pragma once

#include <string>
#include <string_view>

#include "common/stored_field.h"

// The column beside a table's shape column that holds each shape's envelope as a core `box` (NULL
// for no shape or an empty one), written with every shape and indexed by GiST: a spatial search
// takes the rows whose box meets its envelope (&&) and tests their shapes.
inline constexpr std::u16string_view kPgShapeBoxColumn = u"kes_shape_box";

// The column's definition for `field` after its name: the type, and NOT NULL when it may not be null.
// Empty for a field type the provider does not store.
std::u16string PgColumnDefinition(const StoredField& field);
// The stored field type a column of PostgreSQL's type `dataType` (as information_schema names it)
// stands for: the inverse of PgColumnDefinition, an identity column the object ID; text for a type
// the provider does not make (its values are read as the server writes them).
LONG FieldTypeOfPgColumn(std::string_view dataType, bool identity);
// Whether a search reads a column of PostgreSQL's type `dataType` (as information_schema names it)
// in binary (PgResult::ReadableInBinary), as PgColumnRead selects it: integers, floating-point
// numbers, texts, bytea, and timestamps (read as their seconds).
bool PgColumnReadsInBinary(std::string_view dataType);
