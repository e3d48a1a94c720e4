// The GDB_ system tables of a new geodatabase as both providers make them: which tables and columns a
// layout has (the current release's, or an older release's for files as older releases made them),
// and each column's stored field type, including the types the schema (workspace/
// system_table_schema.h) leaves to the provider, chosen once here so that both databases store the
// same. Every column but the object ID accepts NULL. Stateless.
//
// Older layouts: before 1.1.0 GDB_JnConnRules lacks IsDefault and there is no GDB_Extensions;
// before 1.3.-1 there are no topology tables (GDB_Topologies, GDB_TopoClasses, GDB_TopoRules); and
// a geodatabase may keep its release in GDB_ReleaseInfo instead of GDB_Release.
#pragma once

#include <string_view>
#include <vector>

#include "common/stored_field.h"
#include "workspace/system_table_schema.h"

struct SystemTableLayout {
  GeodatabaseRelease release = kCurrentGeodatabaseRelease;
  bool releaseInfoTable = false;  // the release kept in GDB_ReleaseInfo instead of GDB_Release
  bool systemTables = true;       // false: a geodatabase without GDB_ tables
};

// One system table a layout has, with the fields its columns are stored with, in order.
struct SystemTableToMake {
  std::u16string_view name;
  std::vector<StoredField> fields;
};

// The tables of `layout` with columns, in the schema's order, then the change-record tables (the
// name-only tables are not made, nor GDB_ReleaseInfo unless the layout keeps the release there).
// S_OK; E_INVALIDARG for a release the schema does not know; E_UNEXPECTED for a column whose kind
// is open and for which no type is chosen.
HRESULT SystemTablesToMake(const SystemTableLayout& layout, std::vector<SystemTableToMake>* tables);
// The table that holds the release in `layout`: GDB_Release or GDB_ReleaseInfo.
std::u16string_view ReleaseTableOf(const SystemTableLayout& layout);

// Whether `name` is a system table's: it starts with "GDB_" (ignoring case).
bool IsSystemTableName(std::u16string_view name);
// Whether `name` is a table kept without dictionary records: a system table's, or one of a
// logical network's tables ("N_", digits, "_" and more, ignoring case). Such tables are made,
// opened and dropped as plain tables and never listed as datasets.
bool IsPlainTableName(std::u16string_view name);
