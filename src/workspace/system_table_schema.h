// The schema of a geodatabase's own description: the names of the GDB_ system tables and of their
// columns, the value kind of each column, the list of system tables that stored-name look-ups know
// as object classes, and the releases of the geodatabase layout. Every composer of SQL over the
// system tables (the workspace base, its row caches, the dictionary functions) and every provider
// that creates them takes the names from here, exactly as spelled (mixed case); providers qualify
// them for their database.
//
// Each table is a struct named after it: `kTable` is the table's name, and each column is a member
// named after the column (`GDB_ObjectClasses::DatasetID`). A column name used by several tables has
// a constant in each, and code takes the one of the table it addresses. The constants are BSTRs of
// the program (ConstantBstr): passed where a BSTR is read, never freed or changed. Any thread.
#pragma once

#include <array>
#include <span>

#include "ole/types.h"
#include "workspace/constant_bstr.h"

// The word that starts every system table's name.
inline constexpr ConstantBstr kSystemTablePrefix{u"GDB"};

// Inside a table's struct: its name as `kTable`, and one constant per column named as the column, so
// that a constant and the text it holds cannot differ.
#define KES_SYSTEM_TABLE(table) static constexpr ConstantBstr kTable{u"" #table}
#define KES_SYSTEM_COLUMN(column) static constexpr ConstantBstr column{u"" #column}

struct GDB_Release {  // the release of the geodatabase, in its first row
  KES_SYSTEM_TABLE(GDB_Release);
  KES_SYSTEM_COLUMN(Major);
  KES_SYSTEM_COLUMN(Minor);
  KES_SYSTEM_COLUMN(Bugfix);
};
struct GDB_FeatureDataset {
  KES_SYSTEM_TABLE(GDB_FeatureDataset);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(DatabaseName);
  KES_SYSTEM_COLUMN(Owner);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(SRID);
};
struct GDB_ObjectClasses {
  KES_SYSTEM_TABLE(GDB_ObjectClasses);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(DatabaseName);
  KES_SYSTEM_COLUMN(Owner);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(AliasName);
  KES_SYSTEM_COLUMN(ModelName);
  KES_SYSTEM_COLUMN(CLSID);
  KES_SYSTEM_COLUMN(EXTCLSID);
  KES_SYSTEM_COLUMN(EXTPROPS);
  KES_SYSTEM_COLUMN(SubtypeField);
  KES_SYSTEM_COLUMN(DatasetID);
};
struct GDB_FeatureClasses {
  KES_SYSTEM_TABLE(GDB_FeatureClasses);
  KES_SYSTEM_COLUMN(ObjectClassID);
  KES_SYSTEM_COLUMN(FeatureType);
  KES_SYSTEM_COLUMN(GeometryType);
  KES_SYSTEM_COLUMN(ShapeField);
  KES_SYSTEM_COLUMN(GeomNetworkID);
  KES_SYSTEM_COLUMN(GraphID);
};
struct GDB_RelClasses {
  KES_SYSTEM_TABLE(GDB_RelClasses);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(DatabaseName);
  KES_SYSTEM_COLUMN(Owner);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(OriginClassID);
  KES_SYSTEM_COLUMN(DestClassID);
  KES_SYSTEM_COLUMN(ForwardLabel);
  KES_SYSTEM_COLUMN(BackwardLabel);
  KES_SYSTEM_COLUMN(Cardinality);
  KES_SYSTEM_COLUMN(Notification);
  KES_SYSTEM_COLUMN(IsComposite);
  KES_SYSTEM_COLUMN(IsAttributed);
  KES_SYSTEM_COLUMN(OriginPrimaryKey);
  KES_SYSTEM_COLUMN(DestPrimaryKey);
  KES_SYSTEM_COLUMN(OriginForeignKey);
  KES_SYSTEM_COLUMN(DestForeignKey);
  KES_SYSTEM_COLUMN(DatasetID);
};
struct GDB_Subtypes {
  KES_SYSTEM_TABLE(GDB_Subtypes);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(ClassID);
  KES_SYSTEM_COLUMN(SubtypeCode);
  KES_SYSTEM_COLUMN(SubtypeName);
};
struct GDB_ValidRules {
  KES_SYSTEM_TABLE(GDB_ValidRules);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(RuleType);
  KES_SYSTEM_COLUMN(ClassID);
  KES_SYSTEM_COLUMN(RuleCategory);
  KES_SYSTEM_COLUMN(HelpString);
};
struct GDB_AttrRules {
  KES_SYSTEM_TABLE(GDB_AttrRules);
  KES_SYSTEM_COLUMN(RuleID);
  KES_SYSTEM_COLUMN(Subtype);
  KES_SYSTEM_COLUMN(FieldName);
  KES_SYSTEM_COLUMN(DomainName);
};
struct GDB_SpatialRules {
  KES_SYSTEM_TABLE(GDB_SpatialRules);
  KES_SYSTEM_COLUMN(RuleID);
  KES_SYSTEM_COLUMN(Subtype);
  KES_SYSTEM_COLUMN(SpatialRel);
  KES_SYSTEM_COLUMN(Distance);
  KES_SYSTEM_COLUMN(RefClassID);
  KES_SYSTEM_COLUMN(RefSubtype);
};
struct GDB_RelRules {
  KES_SYSTEM_TABLE(GDB_RelRules);
  KES_SYSTEM_COLUMN(RuleID);
  KES_SYSTEM_COLUMN(OriginSubtype);
  KES_SYSTEM_COLUMN(OriginMinCard);
  KES_SYSTEM_COLUMN(OriginMaxCard);
  KES_SYSTEM_COLUMN(DestSubtype);
  KES_SYSTEM_COLUMN(DestMinCard);
  KES_SYSTEM_COLUMN(DestMaxCard);
};
struct GDB_EdgeConnRules {
  KES_SYSTEM_TABLE(GDB_EdgeConnRules);
  KES_SYSTEM_COLUMN(RuleID);
  KES_SYSTEM_COLUMN(FromClassID);
  KES_SYSTEM_COLUMN(FromSubtype);
  KES_SYSTEM_COLUMN(ToClassID);
  KES_SYSTEM_COLUMN(ToSubtype);
  KES_SYSTEM_COLUMN(Junctions);
};
struct GDB_JnConnRules {
  KES_SYSTEM_TABLE(GDB_JnConnRules);
  KES_SYSTEM_COLUMN(RuleID);
  KES_SYSTEM_COLUMN(EdgeClassID);
  KES_SYSTEM_COLUMN(EdgeSubtype);
  KES_SYSTEM_COLUMN(EdgeMinCard);
  KES_SYSTEM_COLUMN(EdgeMaxCard);
  KES_SYSTEM_COLUMN(JunctionClassID);
  KES_SYSTEM_COLUMN(JunctionSubtype);
  KES_SYSTEM_COLUMN(JunctionMinCard);
  KES_SYSTEM_COLUMN(JunctionMaxCard);
  KES_SYSTEM_COLUMN(IsDefault);  // absent in geodatabases of the releases 0.0.2 and 1.0.0
};
struct GDB_Domains {
  KES_SYSTEM_TABLE(GDB_Domains);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(Owner);
  KES_SYSTEM_COLUMN(DomainName);
  KES_SYSTEM_COLUMN(Description);
  KES_SYSTEM_COLUMN(DomainType);
  KES_SYSTEM_COLUMN(FieldType);
  KES_SYSTEM_COLUMN(MergePolicy);
  KES_SYSTEM_COLUMN(SplitPolicy);
};
struct GDB_RangeDomains {
  KES_SYSTEM_TABLE(GDB_RangeDomains);
  KES_SYSTEM_COLUMN(DomainID);
  KES_SYSTEM_COLUMN(MinValue);
  KES_SYSTEM_COLUMN(MaxValue);
};
struct GDB_CodedDomains {
  KES_SYSTEM_TABLE(GDB_CodedDomains);
  KES_SYSTEM_COLUMN(DomainID);
  KES_SYSTEM_COLUMN(CodedValues);
};
struct GDB_StringDomains {
  KES_SYSTEM_TABLE(GDB_StringDomains);
  KES_SYSTEM_COLUMN(DomainID);
  KES_SYSTEM_COLUMN(Format);
};
struct GDB_DefaultValues {
  KES_SYSTEM_TABLE(GDB_DefaultValues);
  KES_SYSTEM_COLUMN(ClassID);
  KES_SYSTEM_COLUMN(FieldName);
  KES_SYSTEM_COLUMN(Subtype);
  KES_SYSTEM_COLUMN(DefaultString);
  KES_SYSTEM_COLUMN(DefaultNumber);
};
struct GDB_AnnoSymbols {
  KES_SYSTEM_TABLE(GDB_AnnoSymbols);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(Symbol);
};
struct GDB_GeomNetworks {
  KES_SYSTEM_TABLE(GDB_GeomNetworks);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(DatabaseName);
  KES_SYSTEM_COLUMN(Owner);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(NetworkType);
  KES_SYSTEM_COLUMN(DatasetID);
};
struct GDB_Networks {
  KES_SYSTEM_TABLE(GDB_Networks);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(DatabaseName);
  KES_SYSTEM_COLUMN(Owner);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(NetworkType);
  KES_SYSTEM_COLUMN(IndexType);
  KES_SYSTEM_COLUMN(Normalized);
};
struct GDB_NetClasses {
  KES_SYSTEM_TABLE(GDB_NetClasses);
  KES_SYSTEM_COLUMN(ClassID);
  KES_SYSTEM_COLUMN(NetworkID);
  KES_SYSTEM_COLUMN(EnabledField);
  KES_SYSTEM_COLUMN(AncillaryRole);
  KES_SYSTEM_COLUMN(AncillaryField);
};
struct GDB_NetWeights {
  KES_SYSTEM_TABLE(GDB_NetWeights);
  KES_SYSTEM_COLUMN(OID);
  KES_SYSTEM_COLUMN(NetworkID);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(WeightID);
  KES_SYSTEM_COLUMN(WeightType);
  KES_SYSTEM_COLUMN(BitGateSize);
};
struct GDB_NetWeightAsocs {
  KES_SYSTEM_TABLE(GDB_NetWeightAsocs);
  KES_SYSTEM_COLUMN(NetworkID);
  KES_SYSTEM_COLUMN(WeightID);
  KES_SYSTEM_COLUMN(TableName);
  KES_SYSTEM_COLUMN(FieldName);
};
struct GDB_UserMetadata {
  KES_SYSTEM_TABLE(GDB_UserMetadata);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(DatabaseName);
  KES_SYSTEM_COLUMN(Owner);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(DatasetType);
  KES_SYSTEM_COLUMN(Xml);
};
struct GDB_FieldInfo {
  KES_SYSTEM_TABLE(GDB_FieldInfo);
  KES_SYSTEM_COLUMN(ClassID);
  KES_SYSTEM_COLUMN(FieldName);
  KES_SYSTEM_COLUMN(AliasName);
  KES_SYSTEM_COLUMN(ModelName);
  KES_SYSTEM_COLUMN(DefaultDomainName);
  KES_SYSTEM_COLUMN(DefaultValueString);
  KES_SYSTEM_COLUMN(DefaultValueNumber);
  KES_SYSTEM_COLUMN(IsRequired);
  KES_SYSTEM_COLUMN(IsSubtypeFixed);
  KES_SYSTEM_COLUMN(IsEditable);
};
struct GDB_Selections {  // name only
  KES_SYSTEM_TABLE(GDB_Selections);
};
struct GDB_SelectedObjects {  // name only
  KES_SYSTEM_TABLE(GDB_SelectedObjects);
};
struct GDB_DatabaseLocks {  // name only
  KES_SYSTEM_TABLE(GDB_DatabaseLocks);
};
struct GDB_Extensions {  // absent in geodatabases before release 1.1.0
  KES_SYSTEM_TABLE(GDB_Extensions);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(CLSID);
};
// The release in older geodatabases, read through the column names of GDB_Release.
struct GDB_ReleaseInfo {
  KES_SYSTEM_TABLE(GDB_ReleaseInfo);
};
// The topology tables are absent in geodatabases before release 1.3.-1.
struct GDB_Topologies {
  KES_SYSTEM_TABLE(GDB_Topologies);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(DatabaseName);
  KES_SYSTEM_COLUMN(Owner);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(DatasetID);
  KES_SYSTEM_COLUMN(Properties);
};
struct GDB_TopoClasses {
  KES_SYSTEM_TABLE(GDB_TopoClasses);
  KES_SYSTEM_COLUMN(ClassID);
  KES_SYSTEM_COLUMN(TopologyID);
  KES_SYSTEM_COLUMN(Weight);
  KES_SYSTEM_COLUMN(XYRank);
  KES_SYSTEM_COLUMN(ZRank);
  KES_SYSTEM_COLUMN(EventsOnAnalyze);
};
struct GDB_TopoRules {
  KES_SYSTEM_TABLE(GDB_TopoRules);
  KES_SYSTEM_COLUMN(RuleID);
  KES_SYSTEM_COLUMN(OriginClassID);
  KES_SYSTEM_COLUMN(OriginSubtype);
  KES_SYSTEM_COLUMN(AllOriginSubtypes);
  KES_SYSTEM_COLUMN(DestClassID);
  KES_SYSTEM_COLUMN(DestSubtype);
  KES_SYSTEM_COLUMN(AllDestSubtypes);
  KES_SYSTEM_COLUMN(TopologyRuleType);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(RuleGUID);
};
struct GDB_TopoDirtyObjects {  // name only
  KES_SYSTEM_TABLE(GDB_TopoDirtyObjects);
};
struct GDB_TopoDirtyAreas {  // name only
  KES_SYSTEM_TABLE(GDB_TopoDirtyAreas);
};
struct GDB_TopoLineErrors {  // name only
  KES_SYSTEM_TABLE(GDB_TopoLineErrors);
};
struct GDB_TopoPointErrors {  // name only
  KES_SYSTEM_TABLE(GDB_TopoPointErrors);
};
struct GDB_Replicas {
  KES_SYSTEM_TABLE(GDB_Replicas);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(Owner);
  KES_SYSTEM_COLUMN(Version);
  KES_SYSTEM_COLUMN(ParentID);
  KES_SYSTEM_COLUMN(RepDate);
  KES_SYSTEM_COLUMN(DefQuery);
  KES_SYSTEM_COLUMN(RepGuid);
  KES_SYSTEM_COLUMN(RepCInfo);
  KES_SYSTEM_COLUMN(Role);
};
struct GDB_ReplicaDatasets {
  KES_SYSTEM_TABLE(GDB_ReplicaDatasets);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(ReplicaID);
  KES_SYSTEM_COLUMN(DatasetType);
  KES_SYSTEM_COLUMN(DatasetID);
  KES_SYSTEM_COLUMN(ParentOwner);
  KES_SYSTEM_COLUMN(ParentDB);
};
struct GDB_ReplicaChanges {
  KES_SYSTEM_TABLE(GDB_ReplicaChanges);
  KES_SYSTEM_COLUMN(ClassID);
  KES_SYSTEM_COLUMN(ObjectID);
  KES_SYSTEM_COLUMN(State);
  KES_SYSTEM_COLUMN(DatasetType);
  KES_SYSTEM_COLUMN(VORNGlobalID);
};

// The change-record tables: named by the schema, read and written by no code of the library.
struct GDB_DataChanges {
  KES_SYSTEM_TABLE(GDB_DataChanges);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(ParentConnectionInfo);
  KES_SYSTEM_COLUMN(ParentID);
  KES_SYSTEM_COLUMN(ReplicaGUID);
  KES_SYSTEM_COLUMN(ReplicaModelType);
  KES_SYSTEM_COLUMN(Major);
  KES_SYSTEM_COLUMN(Minor);
  KES_SYSTEM_COLUMN(Bugfix);
};
struct GDB_DataChangesDatasets {
  KES_SYSTEM_TABLE(GDB_DataChangesDatasets);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(ParentOwner);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(ParentDB);
  KES_SYSTEM_COLUMN(Type);
  KES_SYSTEM_COLUMN(TopoID);
};
struct GDB_DataChangesDeltas {
  KES_SYSTEM_TABLE(GDB_DataChangesDeltas);
  KES_SYSTEM_COLUMN(ID);
  KES_SYSTEM_COLUMN(RecordsetClassID);
  KES_SYSTEM_COLUMN(ChangeType);
  KES_SYSTEM_COLUMN(ChangedDatasetID);
};
struct GDB_DataChangesTopologies {
  KES_SYSTEM_TABLE(GDB_DataChangesTopologies);
  KES_SYSTEM_COLUMN(TopoID);
  KES_SYSTEM_COLUMN(Owner);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(DatabaseName);
  KES_SYSTEM_COLUMN(DirtyArea);
};
struct GDB_DataChangesTopologyRules {
  KES_SYSTEM_TABLE(GDB_DataChangesTopologyRules);
  KES_SYSTEM_COLUMN(TopoID);
  KES_SYSTEM_COLUMN(RuleID);
  KES_SYSTEM_COLUMN(RuleGUID);
};
struct GDB_DataChangesTopologyClasses {
  KES_SYSTEM_TABLE(GDB_DataChangesTopologyClasses);
  KES_SYSTEM_COLUMN(TopoID);
  KES_SYSTEM_COLUMN(ClassID);
  KES_SYSTEM_COLUMN(Owner);
  KES_SYSTEM_COLUMN(Name);
  KES_SYSTEM_COLUMN(DatabaseName);
};

#undef KES_SYSTEM_TABLE
#undef KES_SYSTEM_COLUMN

// The system tables that the stored-name look-up of object classes knows: the first 30 of the
// table list, in its order. A dataset name whose table part matches one (ignoring case) is taken as
// a known object class under the system table's qualified name.
inline constexpr std::array<BSTR, 30> SystemTableNameList = {
    GDB_Release::kTable,        GDB_FeatureDataset::kTable, GDB_ObjectClasses::kTable,   GDB_FeatureClasses::kTable,
    GDB_RelClasses::kTable,     GDB_Subtypes::kTable,       GDB_ValidRules::kTable,      GDB_AttrRules::kTable,
    GDB_SpatialRules::kTable,   GDB_RelRules::kTable,       GDB_EdgeConnRules::kTable,   GDB_JnConnRules::kTable,
    GDB_Domains::kTable,        GDB_RangeDomains::kTable,   GDB_CodedDomains::kTable,    GDB_StringDomains::kTable,
    GDB_DefaultValues::kTable,  GDB_AnnoSymbols::kTable,    GDB_GeomNetworks::kTable,    GDB_Networks::kTable,
    GDB_NetClasses::kTable,     GDB_NetWeights::kTable,     GDB_NetWeightAsocs::kTable,  GDB_UserMetadata::kTable,
    GDB_FieldInfo::kTable,      GDB_Selections::kTable,     GDB_SelectedObjects::kTable, GDB_DatabaseLocks::kTable,
    GDB_Extensions::kTable,     GDB_ReleaseInfo::kTable,
};

// The kind of value a column holds. Integers are 32-bit (VT_I4), small integers 16-bit (VT_I2),
// dates OLE Automation dates (VT_DATE); GUID text is a braced registry-form identifier; a boolean
// integer holds exactly 1 or 0; a blob is a MemoryBlobStream in a VT_UNKNOWN. An object ID is the
// integer the database gives a new row. kProviderChosen: the library neither reads nor writes
// the column, or takes its values as they come; the provider picks the kind.
enum class SystemColumnKind { kObjectId, kInteger, kSmallInteger, kDouble, kDate, kText, kGuidText, kBooleanInteger,
                              kBlob, kProviderChosen };

struct SystemColumn {
  BSTR name;
  SystemColumnKind kind;
};

// A system table with its columns in order. Name-only tables and GDB_ReleaseInfo have none.
struct SystemTable {
  BSTR name;
  std::span<const SystemColumn> columns;
};

// The 40 system tables in the order of the table list, and the 6 change-record tables.
extern const std::array<SystemTable, 40> kSystemTables;
extern const std::array<SystemTable, 6> kChangeRecordTables;

// A release of the geodatabase layout, as GDB_Release stores it.
struct GeodatabaseRelease {
  LONG major;
  LONG minor;
  LONG bugfix;
  friend constexpr bool operator==(const GeodatabaseRelease&, const GeodatabaseRelease&) = default;
};

// The releases the library knows, oldest first (1.3 with bug-fix -1 comes between 1.2.0 and 1.3.0);
// the last is the current one.
inline constexpr std::array<GeodatabaseRelease, 6> kGeodatabaseReleases = {
    {{0, 0, 2}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, -1}, {1, 3, 0}}};
inline constexpr GeodatabaseRelease kCurrentGeodatabaseRelease = kGeodatabaseReleases.back();
