// The PostgreSQL column type of each stored field type: small integer smallint, integer integer,
// single real, double double precision, string text, date timestamp (without time zone), blob
// bytea; the object ID an integer identity column, the table's key, whose
// values are never given out twice. Stateless.
#pragma once

#include <string>

#include "common/stored_field.h"

// The column's definition for `field` after its name: the type, and NOT NULL when it may not be null.
// Empty for a field type the provider does not store yet.
std::u16string PgColumnDefinition(const StoredField& field);
