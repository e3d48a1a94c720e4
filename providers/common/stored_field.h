// StoredField: one field of a provider's table as the provider keeps it (its catalog row, or what a
// column's declared type gives), the form in which both providers make, read and convert fields.
#pragma once

#include <optional>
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
