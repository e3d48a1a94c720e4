/*
 * Describes the system tables as constant data: each list pairs a table's column names with their
 * kinds, and two arrays at the end pair each table's name with its list. The lists are private to
 * the file and reached through those arrays; they have static storage, so what an entry refers to
 * stays valid while the program runs. Nothing here opens or checks a table. A list has at most one
 * kObjectId column, and it comes first. Adding a table takes a list, an entry in one of the arrays
 * and a larger array size.
 */
#include "workspace/system_table_schema.h"

namespace {

using enum SystemColumnKind;

// Three plain integers and no object ID. kDataChanges has columns of the same three names but
// leaves their kind to the provider, so the two sets are not interchangeable for a reader that
// expects integers.
constexpr SystemColumn kRelease[] = {
    {GDB_Release::Major, kInteger}, {GDB_Release::Minor, kInteger}, {GDB_Release::Bugfix, kInteger}};
// Starts with the four columns that QualifiedNameRowBase takes (ID, DatabaseName, Owner, Name). A
// cache finds them by name in the search cursor, so their place in this list does not fix their
// position in a row.
constexpr SystemColumn kFeatureDataset[] = {{GDB_FeatureDataset::ID, kObjectId},
                                            {GDB_FeatureDataset::DatabaseName, kText},
                                            {GDB_FeatureDataset::Owner, kText},
                                            {GDB_FeatureDataset::Name, kText},
                                            {GDB_FeatureDataset::SRID, kInteger}};
// CLSID and EXTCLSID have the kind kGuidText, not kText: a GUID in text form is told apart from
// free text such as AliasName. EXTPROPS is a blob, which the text and integer readers of the row
// caches cannot decode.
constexpr SystemColumn kObjectClasses[] = {
    {GDB_ObjectClasses::ID, kObjectId},      {GDB_ObjectClasses::DatabaseName, kText},
    {GDB_ObjectClasses::Owner, kText},       {GDB_ObjectClasses::Name, kText},
    {GDB_ObjectClasses::AliasName, kText},   {GDB_ObjectClasses::ModelName, kText},
    {GDB_ObjectClasses::CLSID, kGuidText},   {GDB_ObjectClasses::EXTCLSID, kGuidText},
    {GDB_ObjectClasses::EXTPROPS, kBlob},    {GDB_ObjectClasses::SubtypeField, kText},
    {GDB_ObjectClasses::DatasetID, kInteger}};
// ObjectClassID is a plain integer and no column is an object ID, so code that looks for a
// kObjectId column finds none in this table.
constexpr SystemColumn kFeatureClasses[] = {
    {GDB_FeatureClasses::ObjectClassID, kInteger}, {GDB_FeatureClasses::FeatureType, kInteger},
    {GDB_FeatureClasses::GeometryType, kInteger},  {GDB_FeatureClasses::ShapeField, kText},
    {GDB_FeatureClasses::GeomNetworkID, kInteger}, {GDB_FeatureClasses::GraphID, kInteger}};
// The two flags are kBooleanInteger, and the choice of reader matters for them: a stored -1 is
// true through ReadFlagNonZero but false through ReadFlagOne, while 0 and 1 read alike through
// both.
constexpr SystemColumn kRelClasses[] = {{GDB_RelClasses::ID, kObjectId},
                                        {GDB_RelClasses::DatabaseName, kText},
                                        {GDB_RelClasses::Owner, kText},
                                        {GDB_RelClasses::Name, kText},
                                        {GDB_RelClasses::OriginClassID, kInteger},
                                        {GDB_RelClasses::DestClassID, kInteger},
                                        {GDB_RelClasses::ForwardLabel, kText},
                                        {GDB_RelClasses::BackwardLabel, kText},
                                        {GDB_RelClasses::Cardinality, kInteger},
                                        {GDB_RelClasses::Notification, kInteger},
                                        {GDB_RelClasses::IsComposite, kBooleanInteger},
                                        {GDB_RelClasses::IsAttributed, kBooleanInteger},
                                        {GDB_RelClasses::OriginPrimaryKey, kText},
                                        {GDB_RelClasses::DestPrimaryKey, kText},
                                        {GDB_RelClasses::OriginForeignKey, kText},
                                        {GDB_RelClasses::DestForeignKey, kText},
                                        {GDB_RelClasses::DatasetID, kInteger}};
// ClassID is kInteger and separate from the row's own ID. EnumRowsWhere on such a column matches
// only a VT_I4 value: with id 7, a VT_I4 7 is taken, and a NULL or a VT_I2 7 is passed over.
constexpr SystemColumn kSubtypes[] = {{GDB_Subtypes::ID, kObjectId},
                                      {GDB_Subtypes::ClassID, kInteger},
                                      {GDB_Subtypes::SubtypeCode, kInteger},
                                      {GDB_Subtypes::SubtypeName, kText}};
// The rule's own ID is the object ID here, whereas the RuleID columns of the lists that follow are
// not: they are kInteger, or kProviderChosen in kSpatialRules.
constexpr SystemColumn kValidRules[] = {{GDB_ValidRules::ID, kObjectId},
                                        {GDB_ValidRules::RuleType, kInteger},
                                        {GDB_ValidRules::ClassID, kInteger},
                                        {GDB_ValidRules::RuleCategory, kInteger},
                                        {GDB_ValidRules::HelpString, kText}};
// RuleID is an ordinary integer, and nothing in the list marks it as unique. If two rows share a
// RuleID, an ID hash built on it keeps the later one.
constexpr SystemColumn kAttrRules[] = {{GDB_AttrRules::RuleID, kInteger},
                                       {GDB_AttrRules::Subtype, kInteger},
                                       {GDB_AttrRules::FieldName, kText},
                                       {GDB_AttrRules::DomainName, kText}};
// Every column is left to the provider, even RuleID and Subtype, which are integers in kAttrRules.
// A reader has to look at the type it gets: a Distance of 2.5 held as VT_R8 comes back as 0 from
// ReadInteger and as 2.5 from ReadDouble.
constexpr SystemColumn kSpatialRules[] = {
    {GDB_SpatialRules::RuleID, kProviderChosen},     {GDB_SpatialRules::Subtype, kProviderChosen},
    {GDB_SpatialRules::SpatialRel, kProviderChosen}, {GDB_SpatialRules::Distance, kProviderChosen},
    {GDB_SpatialRules::RefClassID, kProviderChosen}, {GDB_SpatialRules::RefSubtype, kProviderChosen}};
// All seven columns are integers. ReadInteger gives 0 for a NULL, so a cardinality bound that was
// never stored reads the same as a stored 0; ReadAsStored keeps the two apart.
constexpr SystemColumn kRelRules[] = {{GDB_RelRules::RuleID, kInteger},        {GDB_RelRules::OriginSubtype, kInteger},
                                      {GDB_RelRules::OriginMinCard, kInteger}, {GDB_RelRules::OriginMaxCard, kInteger},
                                      {GDB_RelRules::DestSubtype, kInteger},   {GDB_RelRules::DestMinCard, kInteger},
                                      {GDB_RelRules::DestMaxCard, kInteger}};
// One row pairs two class and subtype ends, and the junctions share a single blob. They therefore
// cannot be matched by column value as the four integer ends can.
constexpr SystemColumn kEdgeConnRules[] = {
    {GDB_EdgeConnRules::RuleID, kInteger},      {GDB_EdgeConnRules::FromClassID, kInteger},
    {GDB_EdgeConnRules::FromSubtype, kInteger}, {GDB_EdgeConnRules::ToClassID, kInteger},
    {GDB_EdgeConnRules::ToSubtype, kInteger},   {GDB_EdgeConnRules::Junctions, kBlob}};
// IsDefault is the one flag among the integers, hence its own kind. The minimum and maximum
// columns stay kInteger because they hold numbers, not yes or no.
constexpr SystemColumn kJnConnRules[] = {
    {GDB_JnConnRules::RuleID, kInteger},          {GDB_JnConnRules::EdgeClassID, kInteger},
    {GDB_JnConnRules::EdgeSubtype, kInteger},     {GDB_JnConnRules::EdgeMinCard, kInteger},
    {GDB_JnConnRules::EdgeMaxCard, kInteger},     {GDB_JnConnRules::JunctionClassID, kInteger},
    {GDB_JnConnRules::JunctionSubtype, kInteger}, {GDB_JnConnRules::JunctionMinCard, kInteger},
    {GDB_JnConnRules::JunctionMaxCard, kInteger}, {GDB_JnConnRules::IsDefault, kBooleanInteger}};
// Has an Owner but no DatabaseName, and its name column is DomainName. It therefore lacks one of
// the four columns that QualifiedNameRowBase binds, and binding a missing column fails the load
// with kFieldNotFound.
constexpr SystemColumn kDomains[] = {{GDB_Domains::ID, kObjectId},         {GDB_Domains::Owner, kText},
                                     {GDB_Domains::DomainName, kText},     {GDB_Domains::Description, kText},
                                     {GDB_Domains::DomainType, kInteger},  {GDB_Domains::FieldType, kInteger},
                                     {GDB_Domains::MergePolicy, kInteger}, {GDB_Domains::SplitPolicy, kInteger}};
// The bounds are numbers of the domain's field type, stored in the column's type.
constexpr SystemColumn kRangeDomains[] = {{GDB_RangeDomains::DomainID, kInteger},
                                          {GDB_RangeDomains::MinValue, kProviderChosen},
                                          {GDB_RangeDomains::MaxValue, kProviderChosen}};
// The codes and their values sit together in one blob, so a domain's coded values are reached by
// decoding that column, not by reading further rows or columns of this list.
constexpr SystemColumn kCodedDomains[] = {{GDB_CodedDomains::DomainID, kInteger},
                                          {GDB_CodedDomains::CodedValues, kBlob}};
// DomainID is kInteger here, as in kRangeDomains and kCodedDomains, while the ID in kDomains is
// the object ID.
constexpr SystemColumn kStringDomains[] = {{GDB_StringDomains::DomainID, kInteger}, {GDB_StringDomains::Format, kText}};
constexpr SystemColumn kDefaultValues[] = {{GDB_DefaultValues::ClassID, kInteger},
                                           {GDB_DefaultValues::FieldName, kText},
                                           {GDB_DefaultValues::Subtype, kInteger},
                                           {GDB_DefaultValues::DefaultString, kText},
                                           {GDB_DefaultValues::DefaultNumber, kDouble}};
// Only the ID has a fixed kind. The type of Symbol depends on the provider, so a value is best
// taken with ReadAsStored, which does not narrow it.
constexpr SystemColumn kAnnoSymbols[] = {{GDB_AnnoSymbols::ID, kObjectId}, {GDB_AnnoSymbols::Symbol, kProviderChosen}};
// NetworkType is kInteger in this table but kProviderChosen in kNetworks; the shared column name
// does not mean a shared kind.
constexpr SystemColumn kGeomNetworks[] = {
    {GDB_GeomNetworks::ID, kObjectId},         {GDB_GeomNetworks::DatabaseName, kText},
    {GDB_GeomNetworks::Owner, kText},          {GDB_GeomNetworks::Name, kText},
    {GDB_GeomNetworks::NetworkType, kInteger}, {GDB_GeomNetworks::DatasetID, kInteger}};
// The logical-network component writes what the library only copies.
constexpr SystemColumn kNetworks[] = {{GDB_Networks::ID, kObjectId},
                                      {GDB_Networks::DatabaseName, kText},
                                      {GDB_Networks::Owner, kText},
                                      {GDB_Networks::Name, kText},
                                      {GDB_Networks::NetworkType, kProviderChosen},
                                      {GDB_Networks::IndexType, kProviderChosen},
                                      {GDB_Networks::Normalized, kProviderChosen}};
// The two IDs are fixed as integers, so rows can be matched by class or by network; the kinds of
// the other three columns are left open.
constexpr SystemColumn kNetClasses[] = {{GDB_NetClasses::ClassID, kInteger},
                                        {GDB_NetClasses::NetworkID, kInteger},
                                        {GDB_NetClasses::EnabledField, kProviderChosen},
                                        {GDB_NetClasses::AncillaryRole, kProviderChosen},
                                        {GDB_NetClasses::AncillaryField, kProviderChosen}};
// The object ID column is named OID in this table, not ID, so code that needs it should go by the
// kind kObjectId rather than by the name. WeightID is a separate integer column, and Name is not
// fixed as text here.
constexpr SystemColumn kNetWeights[] = {{GDB_NetWeights::OID, kObjectId},
                                        {GDB_NetWeights::NetworkID, kInteger},
                                        {GDB_NetWeights::Name, kProviderChosen},
                                        {GDB_NetWeights::WeightID, kInteger},
                                        {GDB_NetWeights::WeightType, kProviderChosen},
                                        {GDB_NetWeights::BitGateSize, kProviderChosen}};
// Has no object ID. NetworkID and WeightID are both plain integers, as in kNetWeights, so a
// comparison across the two tables is between values of one kind.
constexpr SystemColumn kNetWeightAsocs[] = {{GDB_NetWeightAsocs::NetworkID, kInteger},
                                            {GDB_NetWeightAsocs::WeightID, kInteger},
                                            {GDB_NetWeightAsocs::TableName, kProviderChosen},
                                            {GDB_NetWeightAsocs::FieldName, kProviderChosen}};
// Xml is kBlob although its name suggests text: ReadTextIfText would leave the output unwritten
// for a value that is not VT_BSTR.
constexpr SystemColumn kUserMetadata[] = {
    {GDB_UserMetadata::ID, kObjectId}, {GDB_UserMetadata::DatabaseName, kText},   {GDB_UserMetadata::Owner, kText},
    {GDB_UserMetadata::Name, kText},   {GDB_UserMetadata::DatasetType, kInteger}, {GDB_UserMetadata::Xml, kBlob}};
// Like kDefaultValues, splits a default into a text and a double column. The three flags are
// kBooleanInteger, and ReadFlagNonZero reads a NULL as false, because a value that is no integer
// counts as 0.
constexpr SystemColumn kFieldInfo[] = {{GDB_FieldInfo::ClassID, kInteger},
                                       {GDB_FieldInfo::FieldName, kText},
                                       {GDB_FieldInfo::AliasName, kText},
                                       {GDB_FieldInfo::ModelName, kText},
                                       {GDB_FieldInfo::DefaultDomainName, kText},
                                       {GDB_FieldInfo::DefaultValueString, kText},
                                       {GDB_FieldInfo::DefaultValueNumber, kDouble},
                                       {GDB_FieldInfo::IsRequired, kBooleanInteger},
                                       {GDB_FieldInfo::IsSubtypeFixed, kBooleanInteger},
                                       {GDB_FieldInfo::IsEditable, kBooleanInteger}};
// CLSID has the same kGuidText kind as the class IDs in kObjectClasses. There is no owner or
// database column, so the name stands alone.
constexpr SystemColumn kExtensions[] = {
    {GDB_Extensions::ID, kObjectId}, {GDB_Extensions::Name, kText}, {GDB_Extensions::CLSID, kGuidText}};
// Opens with the same four name columns as kFeatureDataset. DatasetID is a plain integer, and the
// remaining settings share one blob.
constexpr SystemColumn kTopologies[] = {{GDB_Topologies::ID, kObjectId},       {GDB_Topologies::DatabaseName, kText},
                                        {GDB_Topologies::Owner, kText},        {GDB_Topologies::Name, kText},
                                        {GDB_Topologies::DatasetID, kInteger}, {GDB_Topologies::Properties, kBlob}};
// Weight is a double while the two ranks are integers. ReadInteger on Weight would give 0 for a
// VT_R8 0.5, so it needs ReadDouble.
constexpr SystemColumn kTopoClasses[] = {
    {GDB_TopoClasses::ClassID, kInteger}, {GDB_TopoClasses::TopologyID, kInteger},
    {GDB_TopoClasses::Weight, kDouble},   {GDB_TopoClasses::XYRank, kInteger},
    {GDB_TopoClasses::ZRank, kInteger},   {GDB_TopoClasses::EventsOnAnalyze, kBooleanInteger}};
// RuleGUID is kText, unlike the CLSID columns: 8+4+4+4+12 digits and 4 hyphens make the 36
// characters, and braces would make 38. Each AllOrigin or AllDest flag stands beside its subtype
// column, so a reader should take both before it uses the subtype.
constexpr SystemColumn kTopoRules[] = {{GDB_TopoRules::RuleID, kInteger},
                                       {GDB_TopoRules::OriginClassID, kInteger},
                                       {GDB_TopoRules::OriginSubtype, kInteger},
                                       {GDB_TopoRules::AllOriginSubtypes, kBooleanInteger},
                                       {GDB_TopoRules::DestClassID, kInteger},
                                       {GDB_TopoRules::DestSubtype, kInteger},
                                       {GDB_TopoRules::AllDestSubtypes, kBooleanInteger},
                                       {GDB_TopoRules::TopologyRuleType, kInteger},
                                       {GDB_TopoRules::Name, kText},
                                       {GDB_TopoRules::RuleGUID, kText}};  // 36 characters without braces
// Holds the only kDate and the only kSmallInteger column in these lists. If Role arrives as a
// VT_I2 2, ReadInteger widens it to 2, but ReadIdOrNone, which takes VT_I4 alone, gives -1.
// RepGuid is kText, like RuleGUID in kTopoRules.
constexpr SystemColumn kReplicas[] = {{GDB_Replicas::ID, kObjectId},      {GDB_Replicas::Name, kText},
                                      {GDB_Replicas::Owner, kText},       {GDB_Replicas::Version, kText},
                                      {GDB_Replicas::ParentID, kInteger}, {GDB_Replicas::RepDate, kDate},
                                      {GDB_Replicas::DefQuery, kBlob},    {GDB_Replicas::RepGuid, kText},
                                      {GDB_Replicas::RepCInfo, kText},    {GDB_Replicas::Role, kSmallInteger}};
// Three integers stand beside the row's own object ID; ReplicaID and DatasetID must not be taken
// for it. The parent's owner and database are text here but provider-chosen in
// kDataChangesDatasets.
constexpr SystemColumn kReplicaDatasets[] = {
    {GDB_ReplicaDatasets::ID, kObjectId},         {GDB_ReplicaDatasets::ReplicaID, kInteger},
    {GDB_ReplicaDatasets::DatasetType, kInteger}, {GDB_ReplicaDatasets::DatasetID, kInteger},
    {GDB_ReplicaDatasets::ParentOwner, kText},    {GDB_ReplicaDatasets::ParentDB, kText}};
// ObjectID is kInteger despite its name: it is a value in the row and not the row's own object ID,
// which this list does not have.
constexpr SystemColumn kReplicaChanges[] = {{GDB_ReplicaChanges::ClassID, kInteger},
                                            {GDB_ReplicaChanges::ObjectID, kInteger},
                                            {GDB_ReplicaChanges::State, kInteger},
                                            {GDB_ReplicaChanges::DatasetType, kInteger},
                                            {GDB_ReplicaChanges::VORNGlobalID, kProviderChosen}};

// The change-record tables: a column named ID is the object ID, as everywhere; the library leaves
// the kinds of the others open.
constexpr SystemColumn kDataChanges[] = {{GDB_DataChanges::ID, kObjectId},
                                         {GDB_DataChanges::ParentConnectionInfo, kProviderChosen},
                                         {GDB_DataChanges::ParentID, kProviderChosen},
                                         {GDB_DataChanges::ReplicaGUID, kProviderChosen},
                                         {GDB_DataChanges::ReplicaModelType, kProviderChosen},
                                         {GDB_DataChanges::Major, kProviderChosen},
                                         {GDB_DataChanges::Minor, kProviderChosen},
                                         {GDB_DataChanges::Bugfix, kProviderChosen}};
// Only ID is fixed. Name and ParentOwner are not declared as text here, so ReadTextIfText may
// leave its output unwritten; the caller should set it to null first.
constexpr SystemColumn kDataChangesDatasets[] = {
    {GDB_DataChangesDatasets::ID, kObjectId},         {GDB_DataChangesDatasets::ParentOwner, kProviderChosen},
    {GDB_DataChangesDatasets::Name, kProviderChosen}, {GDB_DataChangesDatasets::ParentDB, kProviderChosen},
    {GDB_DataChangesDatasets::Type, kProviderChosen}, {GDB_DataChangesDatasets::TopoID, kProviderChosen}};
// ChangedDatasetID and RecordsetClassID are open in kind, unlike the integer IDs of the main
// tables, so a match that accepts only VT_I4 may miss them.
constexpr SystemColumn kDataChangesDeltas[] = {{GDB_DataChangesDeltas::ID, kObjectId},
                                               {GDB_DataChangesDeltas::RecordsetClassID, kProviderChosen},
                                               {GDB_DataChangesDeltas::ChangeType, kProviderChosen},
                                               {GDB_DataChangesDeltas::ChangedDatasetID, kProviderChosen}};
// Has the three name columns but no ID, and TopoID is provider-chosen, so no column can be relied
// on as an object ID.
constexpr SystemColumn kDataChangesTopologies[] = {{GDB_DataChangesTopologies::TopoID, kProviderChosen},
                                                   {GDB_DataChangesTopologies::Owner, kProviderChosen},
                                                   {GDB_DataChangesTopologies::Name, kProviderChosen},
                                                   {GDB_DataChangesTopologies::DatabaseName, kProviderChosen},
                                                   {GDB_DataChangesTopologies::DirtyArea, kProviderChosen}};
// RuleGUID is left open here although kTopoRules fixes it as text; the two cannot be assumed to
// come back in the same form.
constexpr SystemColumn kDataChangesTopologyRules[] = {{GDB_DataChangesTopologyRules::TopoID, kProviderChosen},
                                                      {GDB_DataChangesTopologyRules::RuleID, kProviderChosen},
                                                      {GDB_DataChangesTopologyRules::RuleGUID, kProviderChosen}};
// TopoID appears in this list and the two before it with one kind in all three, so a change to it
// here belongs in the others too.
constexpr SystemColumn kDataChangesTopologyClasses[] = {
    {GDB_DataChangesTopologyClasses::TopoID, kProviderChosen},
    {GDB_DataChangesTopologyClasses::ClassID, kProviderChosen},
    {GDB_DataChangesTopologyClasses::Owner, kProviderChosen},
    {GDB_DataChangesTopologyClasses::Name, kProviderChosen},
    {GDB_DataChangesTopologyClasses::DatabaseName, kProviderChosen}};

}  // namespace

// 32 entries with a column list and 8 with an empty one make the 40. The size is written by hand:
// an entry too many does not compile, but one too few leaves a value-initialized entry at the end
// without an error. An empty list means that no columns are described here, not that the table has
// none, so code walking the lists must accept it.
const std::array<SystemTable, 40> kSystemTables = {{
    {GDB_Release::kTable, kRelease},
    {GDB_FeatureDataset::kTable, kFeatureDataset},
    {GDB_ObjectClasses::kTable, kObjectClasses},
    {GDB_FeatureClasses::kTable, kFeatureClasses},
    {GDB_RelClasses::kTable, kRelClasses},
    {GDB_Subtypes::kTable, kSubtypes},
    {GDB_ValidRules::kTable, kValidRules},
    {GDB_AttrRules::kTable, kAttrRules},
    {GDB_SpatialRules::kTable, kSpatialRules},
    {GDB_RelRules::kTable, kRelRules},
    {GDB_EdgeConnRules::kTable, kEdgeConnRules},
    {GDB_JnConnRules::kTable, kJnConnRules},
    {GDB_Domains::kTable, kDomains},
    {GDB_RangeDomains::kTable, kRangeDomains},
    {GDB_CodedDomains::kTable, kCodedDomains},
    {GDB_StringDomains::kTable, kStringDomains},
    {GDB_DefaultValues::kTable, kDefaultValues},
    {GDB_AnnoSymbols::kTable, kAnnoSymbols},
    {GDB_GeomNetworks::kTable, kGeomNetworks},
    {GDB_Networks::kTable, kNetworks},
    {GDB_NetClasses::kTable, kNetClasses},
    {GDB_NetWeights::kTable, kNetWeights},
    {GDB_NetWeightAsocs::kTable, kNetWeightAsocs},
    {GDB_UserMetadata::kTable, kUserMetadata},
    {GDB_FieldInfo::kTable, kFieldInfo},
    {GDB_Selections::kTable, {}},
    {GDB_SelectedObjects::kTable, {}},
    {GDB_DatabaseLocks::kTable, {}},
    {GDB_Extensions::kTable, kExtensions},
    {GDB_ReleaseInfo::kTable, {}},
    {GDB_Topologies::kTable, kTopologies},
    {GDB_TopoClasses::kTable, kTopoClasses},
    {GDB_TopoRules::kTable, kTopoRules},
    {GDB_TopoDirtyObjects::kTable, {}},
    {GDB_TopoDirtyAreas::kTable, {}},
    {GDB_TopoLineErrors::kTable, {}},
    {GDB_TopoPointErrors::kTable, {}},
    {GDB_Replicas::kTable, kReplicas},
    {GDB_ReplicaDatasets::kTable, kReplicaDatasets},
    {GDB_ReplicaChanges::kTable, kReplicaChanges},
}};

// Kept apart from kSystemTables, so a walk over that array does not reach these six; code that
// needs both sets must go through both. Every entry has a column list, and the size has to follow
// the number of entries as above.
const std::array<SystemTable, 6> kChangeRecordTables = {{
    {GDB_DataChanges::kTable, kDataChanges},
    {GDB_DataChangesDatasets::kTable, kDataChangesDatasets},
    {GDB_DataChangesDeltas::kTable, kDataChangesDeltas},
    {GDB_DataChangesTopologies::kTable, kDataChangesTopologies},
    {GDB_DataChangesTopologyRules::kTable, kDataChangesTopologyRules},
    {GDB_DataChangesTopologyClasses::kTable, kDataChangesTopologyClasses},
}};
