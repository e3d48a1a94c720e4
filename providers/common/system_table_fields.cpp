#include "common/system_table_fields.h"

#include <algorithm>
#include <span>

#include "ole/bstr.h"
#include "system/text.h"

namespace {

// The stored field type of each column whose kind the schema leaves to the provider, by column name:
// a name has one choice in every table where its kind is open.
struct ChosenType {
  std::u16string_view column;
  LONG type;
};
constexpr ChosenType kChosenTypes[] = {
    // the spatial-rule part of a rule
    {GDB_SpatialRules::RuleID.View(), kFieldTypeInteger},
    {GDB_SpatialRules::Subtype.View(), kFieldTypeInteger},
    {GDB_SpatialRules::SpatialRel.View(), kFieldTypeInteger},
    {GDB_SpatialRules::Distance.View(), kFieldTypeDouble},
    {GDB_SpatialRules::RefClassID.View(), kFieldTypeInteger},
    {GDB_SpatialRules::RefSubtype.View(), kFieldTypeInteger},
    // range-domain bounds: numbers of any of the domain's field types, dates as their day numbers
    {GDB_RangeDomains::MinValue.View(), kFieldTypeDouble},
    {GDB_RangeDomains::MaxValue.View(), kFieldTypeDouble},
    {GDB_AnnoSymbols::Symbol.View(), kFieldTypeBlob},
    // what the logical-network component writes
    {GDB_Networks::NetworkType.View(), kFieldTypeInteger},
    {GDB_Networks::IndexType.View(), kFieldTypeInteger},
    {GDB_Networks::Normalized.View(), kFieldTypeInteger},
    {GDB_NetClasses::EnabledField.View(), kFieldTypeString},
    {GDB_NetClasses::AncillaryRole.View(), kFieldTypeInteger},
    {GDB_NetClasses::AncillaryField.View(), kFieldTypeString},
    {GDB_NetWeights::Name.View(), kFieldTypeString},
    {GDB_NetWeights::WeightType.View(), kFieldTypeInteger},
    {GDB_NetWeights::BitGateSize.View(), kFieldTypeInteger},
    {GDB_NetWeightAsocs::TableName.View(), kFieldTypeString},
    {GDB_NetWeightAsocs::FieldName.View(), kFieldTypeString},
    {GDB_ReplicaChanges::VORNGlobalID.View(), kFieldTypeString},
    // the change-record tables
    {GDB_DataChanges::ParentConnectionInfo.View(), kFieldTypeString},
    {GDB_DataChanges::ParentID.View(), kFieldTypeInteger},
    {GDB_DataChanges::ReplicaGUID.View(), kFieldTypeString},
    {GDB_DataChanges::ReplicaModelType.View(), kFieldTypeInteger},
    {GDB_DataChanges::Major.View(), kFieldTypeInteger},
    {GDB_DataChanges::Minor.View(), kFieldTypeInteger},
    {GDB_DataChanges::Bugfix.View(), kFieldTypeInteger},
    {GDB_DataChangesDatasets::ParentOwner.View(), kFieldTypeString},
    {GDB_DataChangesDatasets::ParentDB.View(), kFieldTypeString},
    {GDB_DataChangesDatasets::Type.View(), kFieldTypeInteger},
    {GDB_DataChangesDatasets::TopoID.View(), kFieldTypeInteger},
    {GDB_DataChangesDeltas::RecordsetClassID.View(), kFieldTypeInteger},
    {GDB_DataChangesDeltas::ChangeType.View(), kFieldTypeInteger},
    {GDB_DataChangesDeltas::ChangedDatasetID.View(), kFieldTypeInteger},
    {GDB_DataChangesTopologies::Owner.View(), kFieldTypeString},
    {GDB_DataChangesTopologies::DatabaseName.View(), kFieldTypeString},
    {GDB_DataChangesTopologies::DirtyArea.View(), kFieldTypeBlob},
    {GDB_DataChangesTopologyRules::RuleGUID.View(), kFieldTypeString},
    {GDB_DataChangesTopologyClasses::ClassID.View(), kFieldTypeInteger},
};

// The stored field type of a column of kind `kind` named `column`; -1 for an open kind without a choice.
LONG FieldTypeOf(SystemColumnKind kind, std::u16string_view column) {
  switch (kind) {
    case SystemColumnKind::kObjectId: return kFieldTypeOID;
    case SystemColumnKind::kInteger:
    case SystemColumnKind::kBooleanInteger: return kFieldTypeInteger;
    case SystemColumnKind::kSmallInteger: return kFieldTypeSmallInteger;
    case SystemColumnKind::kDouble: return kFieldTypeDouble;
    case SystemColumnKind::kDate: return kFieldTypeDate;
    case SystemColumnKind::kText:
    case SystemColumnKind::kGuidText: return kFieldTypeString;
    case SystemColumnKind::kBlob: return kFieldTypeBlob;
    case SystemColumnKind::kProviderChosen: break;
  }
  const auto chosen = std::find_if(std::begin(kChosenTypes), std::end(kChosenTypes),
                                   [&](const ChosenType& entry) { return entry.column == column; });
  return chosen == std::end(kChosenTypes) ? -1 : chosen->type;
}

std::u16string_view NameOf(BSTR constant) { return {constant, SysStringLen(constant)}; }

// The position of `release` among the known releases, oldest first; -1 for none.
int ReleaseIndex(const GeodatabaseRelease& release) {
  const auto found = std::find(kGeodatabaseReleases.begin(), kGeodatabaseReleases.end(), release);
  return found == kGeodatabaseReleases.end() ? -1 : int(found - kGeodatabaseReleases.begin());
}

constexpr int kFirstReleaseWithExtensions = 2;  // 1.1.0
constexpr int kFirstReleaseWithTopologies = 4;  // 1.3.-1

bool IsTopologyTable(std::u16string_view name) {
  return name == GDB_Topologies::kTable.View() || name == GDB_TopoClasses::kTable.View() ||
         name == GDB_TopoRules::kTable.View();
}

// Whether a file of `layout` has the table `name` (one that has columns).
bool HasTable(std::u16string_view name, const SystemTableLayout& layout) {
  const int release = ReleaseIndex(layout.release);
  if (name == GDB_Extensions::kTable.View()) return release >= kFirstReleaseWithExtensions;
  return !IsTopologyTable(name) || release >= kFirstReleaseWithTopologies;
}

// Whether a file of `layout` has the column `column` of table `table`.
bool HasColumn(std::u16string_view table, std::u16string_view column, const SystemTableLayout& layout) {
  return table != GDB_JnConnRules::kTable.View() || column != GDB_JnConnRules::IsDefault.View() ||
         ReleaseIndex(layout.release) >= kFirstReleaseWithExtensions;
}

// The fields with which `table`'s columns are stored in a geodatabase of `layout`, in order.
// E_UNEXPECTED for a column whose kind is open and for which no type is chosen.
HRESULT FieldsOf(const SystemTable& table, const SystemTableLayout& layout, std::vector<StoredField>* fields) {
  fields->clear();
  const std::u16string_view tableName = NameOf(table.name);
  for (const SystemColumn& column : table.columns) {
    const std::u16string_view name = NameOf(column.name);
    if (!HasColumn(tableName, name, layout)) continue;
    StoredField field;
    field.name = name;
    field.type = FieldTypeOf(column.kind, name);
    if (field.type < 0) return E_UNEXPECTED;
    field.nullable = field.type != kFieldTypeOID;
    fields->push_back(std::move(field));
  }
  return S_OK;
}

}  // namespace

std::u16string_view ReleaseTableOf(const SystemTableLayout& layout) {
  return layout.releaseInfoTable ? GDB_ReleaseInfo::kTable.View() : GDB_Release::kTable.View();
}

HRESULT SystemTablesToMake(const SystemTableLayout& layout, std::vector<SystemTableToMake>* tables) {
  tables->clear();
  if (ReleaseIndex(layout.release) < 0) return E_INVALIDARG;
  for (const std::span<const SystemTable> list :
       {std::span<const SystemTable>(kSystemTables), std::span<const SystemTable>(kChangeRecordTables)}) {
    for (const SystemTable& table : list) {
      std::u16string_view name = NameOf(table.name);
      if (table.columns.empty() || !HasTable(name, layout)) continue;  // name-only tables, GDB_ReleaseInfo
      if (name == GDB_Release::kTable.View()) name = ReleaseTableOf(layout);
      SystemTableToMake made{name, {}};
      const HRESULT hr = FieldsOf(table, layout, &made.fields);
      if (FAILED(hr)) return hr;
      tables->push_back(std::move(made));
    }
  }
  return S_OK;
}

namespace {

// Whether `name` starts with `prefix`, ignoring case.
bool HasPrefixNoCase(std::u16string_view name, std::u16string_view prefix) {
  return name.size() >= prefix.size() && CompareNoCase(name.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

bool IsSystemTableName(std::u16string_view name) { return HasPrefixNoCase(name, u"GDB_"); }

bool IsPlainTableName(std::u16string_view name) {
  if (IsSystemTableName(name)) return true;
  if (!HasPrefixNoCase(name, u"N_")) return false;
  size_t at = 2;
  while (at < name.size() && name[at] >= u'0' && name[at] <= u'9') ++at;
  return at > 2 && at + 1 < name.size() && name[at] == u'_';
}
