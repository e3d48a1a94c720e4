// The delta table of an edit session: its name and its columns. A delta table holds one row per
// base row the session edited and one per row it created:
//   0 DELTA_ID         object ID (the delta row's own ID)
//   1 DELTA_ISNEW      small integer, 1 for a row created in the session
//   2 DELTA_ISDELETED  small integer, 1 for a deleted row
//   3 + i              base field i (the object-ID field as a not-nullable integer holding the base
//                      row's ID: the copied object-ID column)
// States by (DELTA_ISNEW, DELTA_ISDELETED): (0, 0) a changed base row, (1, 0) a created row,
// (0, 1) a deleted base row, (1, 1) a created row deleted again. Stateless free functions; they
// raise no error information.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"
#include "wendle/variant.h"

// Positions of the delta columns and of base field 0 in a delta table.
inline constexpr LONG kDeltaIdPosition = 0;
inline constexpr LONG kDeltaIsNewPosition = 1;
inline constexpr LONG kDeltaIsDeletedPosition = 2;
inline constexpr LONG kDeltaBaseFieldOffset = 3;

// The names of the three delta columns.
inline constexpr const OLECHAR* kDeltaIdField = u"DELTA_ID";
inline constexpr const OLECHAR* kDeltaIsNewField = u"DELTA_ISNEW";
inline constexpr const OLECHAR* kDeltaIsDeletedField = u"DELTA_ISDELETED";

// The delta table's name for the base table named `datasetName`: "DELTA_", then in the file variant
// the feature dataset's name and "_" (when `featureDatasetName` is not empty), then the dataset
// name. In the file variant the first "." of the whole name becomes "_"; in the database variant
// every "." of a qualified name becomes "_" ("DELTA_OWNER_PARCELS"): the delta table is made where
// the connection makes its tables, not in a schema the prefixed owner part would name.
String DeltaTableName(std::u16string_view datasetName, std::u16string_view featureDatasetName, bool fileVariant);

// The field list of the delta table of a base table with `baseFields` whose object-ID field is
// `oidFieldName`: the three delta columns, then each base field (the same definition), the object-ID
// field replaced by a new not-nullable integer field of its name. *oidCopyIndex is the copied
// object-ID column's position (-1 when no object-ID field of that name is in the list). S_OK;
// E_POINTER; the failure of a field read or of a field's creation. *deltaFields is null on failure.
HRESULT BuildDeltaFields(IFieldList* baseFields, std::u16string_view oidFieldName, IFieldList** deltaFields,
                         LONG* oidCopyIndex) noexcept;

// Whether the first three fields of `fields` are the delta columns (names ignoring case): the mark
// of a delta table, by which a stale one may be dropped and a provider keeps delta tables out of
// its listings. False for null or a list that cannot be read.
bool HasDeltaColumns(IFieldList* fields) noexcept;
// HasDeltaColumns of `table`'s fields; false when they cannot be read.
bool HasDeltaLayout(IRowTable* table) noexcept;

// Drops the table `name` of `deltaWorkspace` when it is laid out as a delta table (HasDeltaLayout):
// an earlier session's leftover. S_OK also when the workspace opens no table of that name (the
// open's report dropped); E_FAIL for another table of that name, which is someone's data and never
// dropped, or when the drop fails.
HRESULT RemoveLeftDeltaTable(IWorkspace* deltaWorkspace, const String& name) noexcept;

// Adds to `deltaTable` a copy of each index of `baseTable` (its name, uniqueness and order kept,
// its fields replaced by the delta table's fields of the same names), then an unnamed index over
// the copied object-ID column at `oidCopyIndex`. The answers of adding the indexes are not taken
// (an index the store cannot make leaves the table without it). S_OK; the failure of reading the
// base indexes or of making an index definition.
HRESULT CopyDeltaIndexes(IRowTable* baseTable, IRowTable* deltaTable, LONG oidCopyIndex) noexcept;

// The value at `position` of `row` as a 32-bit integer; -1 when it cannot be read as one.
LONG DeltaIntegerAt(IRowValues* row, LONG position) noexcept;
// Writes `value` at `position` of `row`, around the editable check where the row allows it
// (IRowDirectValues::SetValueDirect, else PutValue): the cells of delta rows and of base rows being
// restored are the session's own to write. The write's answer.
HRESULT WriteDeltaCell(IRowValues* row, LONG position, const VARIANT& value) noexcept;
// As WriteDeltaCell, unless `row` holds a value equal to `value` already (FieldValuesEqual for a
// field of `fieldType`), or the same object when `changedInPlace` is false (an object both rows hold
// is written when it may have been changed in place). S_OK; S_FALSE when nothing was written; the
// read's or the write's failure. Writing only what differs spares a renamed feature the rewrite of
// its shape.
HRESULT WriteDeltaCellIfChanged(IRowValues* row, LONG position, LONG fieldType, const VARIANT& value,
                                bool changedInPlace) noexcept;
// The types (kFieldType*) of the first `count` fields of `table`, in order. S_OK; E_FAIL.
HRESULT LeadingFieldTypes(IRowTable* table, LONG count, std::vector<LONG>* types) noexcept;
// The zero of a numeric or date field type, as the placeholders of stored and created rows hold
// it: VT_I2, VT_I4, VT_R4, VT_R8 or VT_DATE 0. False (value empty) for the other types.
bool ZeroOfFieldType(LONG type, Variant& value) noexcept;
// Writes a state flag (DELTA_ISNEW, DELTA_ISDELETED) as a small integer. As WriteDeltaCell.
HRESULT WriteDeltaFlag(IRowValues* row, LONG position, SHORT flag) noexcept;

// The where clause that picks the rows whose object ID is one of `ids` (at least one): the
// delimited object-ID field name `quotedOid`, then " IN (" with the IDs separated by ", " and ") "
// (`spaced` false: "OBJECTID" IN (4, 9, 12) ), or " IN ( " and " ) " (`spaced` true). Throws
// std::bad_alloc.
String ObjectIdListClause(const String& quotedOid, std::span<const LONG> ids, bool spaced);
