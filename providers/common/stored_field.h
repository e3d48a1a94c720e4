// StoredField: one field of a provider's table as the provider keeps it (its catalog row, or what a
// column's declared type gives), the form in which both providers make, read and convert fields;
// TableDefinition, a table as its objects see it; and the Field objects made from them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "geometry/spatial_reference.h"
#include "interfaces/fields.h"
#include "wendle/variant.h"

// The type of a query column that is no stored field (an expression): its values are read as
// the database holds them, and its Field reports the double type.
inline constexpr LONG kFieldTypeDynamic = -1;

// One field as the provider keeps it.
struct StoredField {
  std::u16string name;
  std::optional<std::u16string> aliasName;
  std::optional<std::u16string> modelName;
  LONG type = kFieldTypeInteger;  // kFieldTypeDynamic: a query's expression, read by its value
  LONG length = 0;
  LONG precision = 0;
  LONG scale = 0;
  bool nullable = true;
  bool required = false;
  bool editable = true;
  Variant defaultValue;   // VT_EMPTY: none
  LONG geometryType = 0;  // geometry fields: the geometry library's type code
  bool hasZ = false;
  bool hasM = false;
  std::vector<double> gridSizes;  // geometry fields: the spatial index grid sizes given (none: not set)
  VARTYPE varType = VT_I4;  // FieldTypeToVariantType of `type`
  // The shape field's spatial reference (SpatialReferenceStore), shared by the field lists built
  // from this definition; null for every other field and when none is stored.
  InterfacePtr<ISpatialReference> spatialReference;
};

// A table as its objects see it. `fields` (positions as in `fieldList`) and the field list built
// from them; the positions of the object-ID field and the shape field (-1: none).
struct TableDefinition {
  std::u16string name;
  std::vector<StoredField> fields;
  InterfacePtr<IFieldList> fieldList;
  LONG oidField = -1;
  LONG shapeField = -1;
  std::u16string spatialIndex;  // the shape field's spatial index (SQLite: its R*Tree); empty without one
  bool catalogued = false;      // in the provider's catalog (made by CreateTable)
  bool readsInBinary = false;   // PostgreSQL: every column's type is one a search reads in binary
};

// A new Field for `stored` into *out. S_OK; the class table's or the field's failure (not reported).
HRESULT BuildField(const StoredField& stored, InterfacePtr<IFieldDefinition>* out);
// A new field list holding a new Field for each definition. S_OK; the class table's or the fields'
// failure (not reported).
HRESULT BuildFieldList(const std::vector<StoredField>& fields, InterfacePtr<IFieldList>* list);
// As BuildFieldList, holding `previous`'s Field objects for the fields it had (matched by name), so
// that what their holders set on them (aliases, domains) stays across a change of the table.
HRESULT BuildFieldListKeeping(const std::vector<StoredField>& fields, const TableDefinition& previous,
                              InterfacePtr<IFieldList>* list);

// For each field of `now`, the position in `made` (an earlier definition of the same table) of the
// field whose name `same` (bool(const std::u16string&, const std::u16string&)) takes for its name;
// made.fields.size() for a field added since.
template <class Same>
std::vector<size_t> FieldPositionsByName(const TableDefinition& made, const TableDefinition& now, Same same) {
  std::vector<size_t> from(now.fields.size(), made.fields.size());
  for (size_t i = 0; i < now.fields.size(); ++i)
    for (size_t j = 0; j < made.fields.size(); ++j)
      if (same(made.fields[j].name, now.fields[i].name)) from[i] = j;
  return from;
}

// Sets `field.varType` from its type (FieldTypeToVariantType).
void DeriveVarType(StoredField& field);
// The definition of one field of a caller's list into *stored. S_OK; the field's failure (not
// reported).
HRESULT ReadStoredField(IFieldDefinition* field, StoredField* stored);
// kFieldNameInvalid (an empty name, or one holding NUL), kFieldTypeInvalid (an unknown type) or
// kFieldExists (a name of `others`, ignoring case), reported, for a field a table cannot take;
// else S_OK.
HRESULT CheckNewField(const StoredField& field, std::span<const StoredField> others, const IID& failingInterface);
// The fields of a caller's list, checked: at least one, names present and distinct (ignoring case),
// types known. S_OK; E_POINTER for no list, E_INVALIDARG for an empty one, CheckNewField's and the
// list's failures, all reported.
HRESULT ReadStoredFields(IFieldList* fields, const IID& failingInterface, std::vector<StoredField>* stored);

// `added` checked as a new last field of `table`, as both providers refuse one: CheckNewField's
// refusals; kMultipleOidFields or kMultipleGeometryFields for a second object-ID or geometry field,
// kFieldTypeInvalid for a first one (a table gets those when it is made); kFieldNotNullable for a
// field that may not be NULL without a default value (the rows already stored take it). S_OK; the
// refusal, reported.
HRESULT CheckAddedField(const StoredField& added, const TableDefinition& table, const IID& failingInterface);
// The position of `table`'s field `name` (ignoring case) that may be deleted, into *position. S_OK;
// kFieldNotFound; kRequiredFieldNotDeletable for the object-ID field, the shape field and a field
// recorded as required; reported.
HRESULT FindDeletableField(const TableDefinition& table, std::u16string_view name, const IID& failingInterface,
                           LONG* position);

// Grid sizes as the providers' catalogs keep them in a text column: each size in full precision,
// separated by spaces; empty for none.
std::u16string GridSizesText(const std::vector<double>& sizes);
// What GridSizesText wrote; a size that does not read as a positive number ends the list.
std::vector<double> GridSizesOfText(const std::u16string& text);
