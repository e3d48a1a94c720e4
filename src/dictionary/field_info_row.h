// The row of GDB_FieldInfo that the one-field functions of field_info_records.h and
// field_info_comparison.h share: the values a field gives its row (its name, alias, model name,
// domain, default value and three flags), whether they are plain, the ten columns in table order,
// and how a stored flag reads. Stateless; the caller's thread.
#pragma once

#include <array>

#include "com/interface_ptr.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/domains.h"
#include "interfaces/fields.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

// A field as its row describes it. The model name is the field's IAliasText text, or its name when
// the field has none.
struct FieldInfoValues {
  BString name;
  BString alias;
  BString model;
  InterfacePtr<IAttributeDomain> domain;  // null when the field has none
  Variant defaultValue;                   // VT_NULL when it has none
  VARIANT_BOOL subtypeFixed = VARIANT_FALSE;
  VARIANT_BOOL required = VARIANT_FALSE;
  VARIANT_BOOL editable = VARIANT_TRUE;

  // Alias and model name each equal to the name ignoring case, no domain, no default value, not
  // subtype fixed, not required, editable.
  bool IsPlain() const;
};

// Reads `field` into *values (name, alias, domain, default value, subtype fixed, required,
// editable, model name, in this order): S_OK or the field's first failure. Throws std::bad_alloc.
HRESULT ReadFieldInfoValues(IFieldDefinition* field, FieldInfoValues* values);

// The columns of GDB_FieldInfo in table order.
inline const std::array<BSTR, 10>& FieldInfoColumns() {
  using Info = GDB_FieldInfo;
  static const std::array<BSTR, 10> columns = {
      Info::ClassID,           Info::FieldName,          Info::AliasName,  Info::ModelName,
      Info::DefaultDomainName, Info::DefaultValueString, Info::DefaultValueNumber, Info::IsRequired,
      Info::IsSubtypeFixed,    Info::IsEditable};
  return columns;
}

// The ten columns qualified by `query`'s table, joined by ", ". Throws std::bad_alloc.
String FieldInfoSubFields(const SystemTableQuery& query);

// The where clause of the row of field `fieldName` of class `classId`: "ClassID = id AND " and the
// name term of `match` (NameMatchClause; an empty name is compared with the empty text), columns
// qualified by `query`. Throws std::bad_alloc.
String FieldInfoRowClause(const SystemTableQuery& query, LONG classId, BSTR fieldName, NameMatch match,
                          const String& upperFunction);

// A stored flag: true only for a VT_I4 other than 0 (NULL, other types and 0 read as false).
inline bool StoredFlag(const VARIANT& value) noexcept { return value.vt == VT_I4 && value.lVal != 0; }
