// The dictionary's helpers on field lists and names: the shape field of a field list and its
// geometry type, the key fields a new class requires, the length and area fields a database derives
// from a shape column (added to or removed from a field list), identifier delimiters put around the
// parts of a column name that need them, one name replaced in a comma-separated name list, and the
// field type of a VARIANT type (the other way is FieldTypeToVariantType,
// schema/field_variant_type.h). Stateless free functions that answer codes and raise no error
// information; any thread that may use the objects passed in.
#pragma once

#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"

// Counts the geometry fields of `fields`: S_OK for exactly one, S_FALSE for none,
// kMultipleGeometryFields for more; E_FAIL for null `fields`; the failure of a field read.
HRESULT CountGeometryFields(IFieldList* fields) noexcept;

// The geometry type of the geometry field `shapeFieldName` of `fields` into *geometryType. S_OK;
// kShapeColumnMissing when the look-up of the name fails; E_FAIL for null `fields` or
// `geometryType`, a name not in the list, a field without a geometry definition, or a failing read.
HRESULT GetShapeFieldGeometryType(IFieldList* fields, BSTR shapeFieldName, LONG* geometryType) noexcept;

// Makes the key fields of `fields` required (IFieldDefinitionEdit::SetIsRequired TRUE, its answer
// and a field without the interface passed over), walking from the first field: an object-ID field
// (type 6), after which the walk stops unless `includeGeometry` and no geometry field was marked
// yet; with `includeGeometry`, a geometry field (type 7), after which the walk stops when an
// object-ID field was marked. So without geometry the first object-ID field alone; with it every
// geometry field before the first object-ID field and that field, or that field and the first
// geometry field after it. A field whose type cannot be read is passed over, and a count that
// cannot be read walks no field. S_OK; E_FAIL for a null `fields`; the failure of taking a field
// (at once, the fields before it marked).
HRESULT MarkKeyFieldsRequired(IFieldList* fields, bool includeGeometry) noexcept;

// Makes the field `shapeFieldName` of `fields` required, then appends the fields derived from it by
// `geometryType`: "<shape>_Length" for polylines (3) and the types 6, 11, 13 to 16; "<shape>_Length"
// then "<shape>_Area" for polygons (4) and envelopes (5); nothing for the others. Each is a new
// double field, required and not editable. S_OK; E_FAIL for the types 0 and 7 (nothing added, the
// shape field still made required), a name not in the list, a list without IFieldListEdit or a null
// `fields`; the failure of the name look-up or of the field's creation; E_OUTOFMEMORY.
HRESULT AddShapeAreaLengthFields(IFieldList* fields, BSTR shapeFieldName, LONG geometryType) noexcept;

// Deletes from `fields` the fields derived from the shape field `shapeFieldName`, at most one per
// derived-name suffix ("_Area", ".Area", "..Area()", "__Area()", "__Area__", "_Length", ".Len",
// "_Len", "..Length()", "__Length()", "__Length__", "ZN_Length", "ZN_Area"): "<shape><suffix>",
// else "<suffix>(<shape>)"; with `keepLength` the length fields stay. S_OK (also when nothing
// matched); E_FAIL for null `fields` or a list without IFieldListEdit; E_OUTOFMEMORY.
HRESULT RemoveShapeAreaLengthFields(IFieldList* fields, BSTR shapeFieldName, bool keepLength = false) noexcept;

// The kinds of field a database derives from a shape column.
enum class DerivedShapeField { kArea, kLength };

// The position in `fields` of the first field of `kind` derived from the shape field
// `shapeFieldName`, trying the derived-name suffixes of that kind in RemoveShapeAreaLengthFields'
// order, each as "<shape><suffix>", else "<suffix>(<shape>)". Any field type. -1 when none matches,
// for null `fields`, a failing look-up or no memory.
LONG FindDerivedShapeField(IFieldList* fields, const String& shapeFieldName, DerivedShapeField kind) noexcept;

// Whether `name` equals one of the dialect's reserved words ignoring case; false when they cannot
// be read.
bool IsReservedWord(ISqlNameRules* rules, const String& name) noexcept;

// Puts the dialect's identifier delimiters around *name (DelimitIdentifier) when it is a reserved
// word ignoring case (tested only with `testReservedWords`), holds a character the dialect does not
// allow in names, or holds a blank. An empty name stays. S_OK (also when unchanged); the answer of
// DelimitIdentifier; E_POINTER for null `rules` or `name`.
HRESULT DelimitNameIfNeeded(ISqlNameRules* rules, String* name, bool testReservedWords) noexcept;

// *delimited (null first) is `qualifiedColumnName` rebuilt through the workspace's ISqlNameRules with
// each part delimited where it needs it (DelimitNameIfNeeded): database, owner and table without the
// reserved-word test, the column with it only when no table part is given. S_OK; E_POINTER for null
// `delimited`; E_FAIL without ISqlNameRules; E_OUTOFMEMORY.
HRESULT DelimitQualifiedColumnName(IWorkspace* workspace, BSTR qualifiedColumnName, BSTR* delimited) noexcept;

// Replaces in the holder's comma-separated list every item equal to `oldName` ignoring case by
// `newName`, the items (trimmed of white space) joined again with " ,". The holder's answer to the
// new text; E_POINTER for a null holder; kTableNameInvalid for an empty name; the failure of reading
// the list; E_OUTOFMEMORY.
HRESULT ReplaceNameInList(INameListHolder* holder, BSTR oldName, BSTR newName) noexcept;

// The field type of the low 16 bits of `varType`: VT_I2 0, VT_I4 1, VT_R4 2, VT_R8 3, VT_BSTR 4,
// VT_DATE 5. S_OK; E_FAIL (*fieldType unchanged) for any other type; E_POINTER for null `fieldType`.
HRESULT VariantTypeToFieldType(LONG varType, LONG* fieldType) noexcept;
