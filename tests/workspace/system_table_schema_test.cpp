// The system-table schema: every table and column name with its value kind, in the order of the
// table list, the name list that stored-name look-ups search, and the known releases. The constants
// are BSTRs that any reader of BSTRs takes as it takes an allocated one.
#include "workspace/system_table_schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ole/bstr.h"
#include "system/text.h"

namespace {

// "Table: Column:kind ..." for each table, in order; a table without columns is its name alone.
const char* const kExpectedTables[] = {
    "GDB_Release: Major:int Minor:int Bugfix:int",
    "GDB_FeatureDataset: ID:oid DatabaseName:text Owner:text Name:text SRID:int",
    "GDB_ObjectClasses: ID:oid DatabaseName:text Owner:text Name:text AliasName:text ModelName:text CLSID:guid "
    "EXTCLSID:guid EXTPROPS:blob SubtypeField:text DatasetID:int",
    "GDB_FeatureClasses: ObjectClassID:int FeatureType:int GeometryType:int ShapeField:text GeomNetworkID:int "
    "GraphID:int",
    "GDB_RelClasses: ID:oid DatabaseName:text Owner:text Name:text OriginClassID:int DestClassID:int "
    "ForwardLabel:text BackwardLabel:text Cardinality:int Notification:int IsComposite:bool IsAttributed:bool "
    "OriginPrimaryKey:text DestPrimaryKey:text OriginForeignKey:text DestForeignKey:text DatasetID:int",
    "GDB_Subtypes: ID:oid ClassID:int SubtypeCode:int SubtypeName:text",
    "GDB_ValidRules: ID:oid RuleType:int ClassID:int RuleCategory:int HelpString:text",
    "GDB_AttrRules: RuleID:int Subtype:int FieldName:text DomainName:text",
    "GDB_SpatialRules: RuleID:open Subtype:open SpatialRel:open Distance:open RefClassID:open RefSubtype:open",
    "GDB_RelRules: RuleID:int OriginSubtype:int OriginMinCard:int OriginMaxCard:int DestSubtype:int "
    "DestMinCard:int DestMaxCard:int",
    "GDB_EdgeConnRules: RuleID:int FromClassID:int FromSubtype:int ToClassID:int ToSubtype:int Junctions:blob",
    "GDB_JnConnRules: RuleID:int EdgeClassID:int EdgeSubtype:int EdgeMinCard:int EdgeMaxCard:int "
    "JunctionClassID:int JunctionSubtype:int JunctionMinCard:int JunctionMaxCard:int IsDefault:bool",
    "GDB_Domains: ID:oid Owner:text DomainName:text Description:text DomainType:int FieldType:int MergePolicy:int "
    "SplitPolicy:int",
    "GDB_RangeDomains: DomainID:int MinValue:open MaxValue:open",
    "GDB_CodedDomains: DomainID:int CodedValues:blob",
    "GDB_StringDomains: DomainID:int Format:text",
    "GDB_DefaultValues: ClassID:int FieldName:text Subtype:int DefaultString:text DefaultNumber:double",
    "GDB_AnnoSymbols: ID:oid Symbol:open",
    "GDB_GeomNetworks: ID:oid DatabaseName:text Owner:text Name:text NetworkType:int DatasetID:int",
    "GDB_Networks: ID:oid DatabaseName:text Owner:text Name:text NetworkType:open IndexType:open Normalized:open",
    "GDB_NetClasses: ClassID:int NetworkID:int EnabledField:open AncillaryRole:open AncillaryField:open",
    "GDB_NetWeights: OID:oid NetworkID:int Name:open WeightID:int WeightType:open BitGateSize:open",
    "GDB_NetWeightAsocs: NetworkID:int WeightID:int TableName:open FieldName:open",
    "GDB_UserMetadata: ID:oid DatabaseName:text Owner:text Name:text DatasetType:int Xml:blob",
    "GDB_FieldInfo: ClassID:int FieldName:text AliasName:text ModelName:text DefaultDomainName:text "
    "DefaultValueString:text DefaultValueNumber:double IsRequired:bool IsSubtypeFixed:bool IsEditable:bool",
    "GDB_Selections:",
    "GDB_SelectedObjects:",
    "GDB_DatabaseLocks:",
    "GDB_Extensions: ID:oid Name:text CLSID:guid",
    "GDB_ReleaseInfo:",
    "GDB_Topologies: ID:oid DatabaseName:text Owner:text Name:text DatasetID:int Properties:blob",
    "GDB_TopoClasses: ClassID:int TopologyID:int Weight:double XYRank:int ZRank:int EventsOnAnalyze:bool",
    "GDB_TopoRules: RuleID:int OriginClassID:int OriginSubtype:int AllOriginSubtypes:bool DestClassID:int "
    "DestSubtype:int AllDestSubtypes:bool TopologyRuleType:int Name:text RuleGUID:text",
    "GDB_TopoDirtyObjects:",
    "GDB_TopoDirtyAreas:",
    "GDB_TopoLineErrors:",
    "GDB_TopoPointErrors:",
    "GDB_Replicas: ID:oid Name:text Owner:text Version:text ParentID:int RepDate:date DefQuery:blob RepGuid:text "
    "RepCInfo:text Role:short",
    "GDB_ReplicaDatasets: ID:oid ReplicaID:int DatasetType:int DatasetID:int ParentOwner:text ParentDB:text",
    "GDB_ReplicaChanges: ClassID:int ObjectID:int State:int DatasetType:int VORNGlobalID:open",
};

// Written in the same notation as kExpectedTables, but kept apart because the schema holds these
// tables in an array of their own, kChangeRecordTables, which is compared separately.
const char* const kExpectedChangeRecordTables[] = {
    "GDB_DataChanges: ID:oid ParentConnectionInfo:open ParentID:open ReplicaGUID:open ReplicaModelType:open "
    "Major:open Minor:open Bugfix:open",
    "GDB_DataChangesDatasets: ID:oid ParentOwner:open Name:open ParentDB:open Type:open TopoID:open",
    "GDB_DataChangesDeltas: ID:oid RecordsetClassID:open ChangeType:open ChangedDatasetID:open",
    "GDB_DataChangesTopologies: TopoID:open Owner:open Name:open DatabaseName:open DirtyArea:open",
    "GDB_DataChangesTopologyRules: TopoID:open RuleID:open RuleGUID:open",
    "GDB_DataChangesTopologyClasses: TopoID:open ClassID:open Owner:open Name:open DatabaseName:open",
};

// Gives the short word that the expected lines use for a kind. A new enumerator needs a case here
// and a word that no other kind uses, or two kinds would read alike in the comparison.
const char* KindName(SystemColumnKind kind) {
  switch (kind) {
    case SystemColumnKind::kObjectId: return "oid";
    case SystemColumnKind::kInteger: return "int";
    case SystemColumnKind::kSmallInteger: return "short";
    case SystemColumnKind::kDouble: return "double";
    case SystemColumnKind::kDate: return "date";
    case SystemColumnKind::kText: return "text";
    case SystemColumnKind::kGuidText: return "guid";
    case SystemColumnKind::kBooleanInteger: return "bool";
    case SystemColumnKind::kBlob: return "blob";
    case SystemColumnKind::kProviderChosen: return "open";
  }
  // Reached only by a value that has no case above. No expected line contains "?", so such a kind
  // shows up as a mismatch in the compared text.
  return "?";
}

// The text of a constant, checked to be a whole BSTR: its length prefix counts its units, a NUL
// follows them and none is among them.
std::string CheckedText(BSTR constant) {
  // The length comes from the prefix in front of the characters, not from a search for the NUL, so
  // a constant laid out without a prefix would give a wrong count here.
  const UINT units = SysStringLen(constant);
  // This check and the next catch a wrong count from both sides. For "GDB" the count is 3 and
  // constant[3] is the NUL; a count of 2 would find 'B' here, and a count of 4 would take the NUL
  // at index 3 into the text searched below.
  EXPECT_EQ(constant[units], u'\0');
  // The view is built with the explicit length because one built from the pointer alone would end
  // at the first NUL and could never contain one.
  EXPECT_EQ(std::u16string_view(constant, units).find(u'\0'), std::u16string_view::npos);
  return Utf16ToUtf8(std::u16string_view(constant, units));
}

// Builds one line in the notation of the expected lists, such as "GDB_StringDomains: DomainID:int
// Format:text". The space goes in front of each column, so a table without columns ends at its
// colon, as "GDB_Selections:" does.
std::string Describe(const SystemTable& table) {
  std::string text = CheckedText(table.name) + ":";
  for (const SystemColumn& column : table.columns) text += " " + CheckedText(column.name) + ":" + KindName(column.kind);
  return text;
}

// A template because the two table arrays differ in length, which is part of a std::array's type.
// The vectors it returns can be compared whole, whatever N was.
template <size_t N>
std::vector<std::string> DescribeAll(const std::array<SystemTable, N>& tables) {
  std::vector<std::string> described;
  for (const SystemTable& table : tables) described.push_back(Describe(table));
  return described;
}

TEST(SystemTableSchemaTest, EveryTableAndColumnInOrderWithItsKind) {
  // Comparing whole vectors checks the count and the order as well as the text, so a table that is
  // added, dropped or moved fails here just as a changed column does.
  EXPECT_EQ(DescribeAll(kSystemTables),
            std::vector<std::string>(std::begin(kExpectedTables), std::end(kExpectedTables)));
  EXPECT_EQ(DescribeAll(kChangeRecordTables),
            std::vector<std::string>(std::begin(kExpectedChangeRecordTables), std::end(kExpectedChangeRecordTables)));
  EXPECT_EQ(CheckedText(kSystemTablePrefix), "GDB");
  // The named constants hold what the lists hold.
  EXPECT_EQ(CheckedText(kSystemTables[2].columns[10].name), CheckedText(GDB_ObjectClasses::DatasetID));
  // Entry 21 is GDB_NetWeights, the one table in the expected lists whose object-ID column is
  // called OID instead of ID.
  EXPECT_EQ(CheckedText(kSystemTables[21].columns[0].name), CheckedText(GDB_NetWeights::OID));
  // The casts make this a comparison of addresses, not of text: both constants read "ID", yet each
  // table has its own.
  EXPECT_NE(static_cast<BSTR>(GDB_ObjectClasses::ID), static_cast<BSTR>(GDB_RelClasses::ID));  // one per table
}

TEST(SystemTableSchemaTest, NameListHoldsTheFirstThirtyTablesAndMatchesIgnoringCase) {
  // Fatal, because the loop below uses the list's size to index kSystemTables. The list ends with
  // GDB_ReleaseInfo at index 29; the ten tables after it, from GDB_Topologies on, are not in it.
  ASSERT_EQ(SystemTableNameList.size(), 30u);
  for (size_t i = 0; i < SystemTableNameList.size(); ++i)
    EXPECT_EQ(CheckedText(SystemTableNameList[i]), CheckedText(kSystemTables[i].name)) << i;
  // Gives the index of the first entry that equals the name ignoring case, or -1, which cannot be
  // mistaken for one of the indexes 0 to 29.
  auto position = [](std::u16string_view name) {
    const auto found = std::find_if(SystemTableNameList.begin(), SystemTableNameList.end(),
                                    [&](BSTR entry) { return CompareNoCase(name, entry) == 0; });
    return found == SystemTableNameList.end() ? -1 : int(found - SystemTableNameList.begin());
  };
  // The names asked for here differ from the stored spelling in case only, one all lower and one
  // all upper, so an exact comparison would answer -1 for both.
  EXPECT_EQ(position(u"gdb_fieldinfo"), 24);  // the 25th entry
  EXPECT_EQ(position(u"GDB_RELEASEINFO"), 29);
  EXPECT_EQ(position(u"GDB_Topologies"), -1);  // a system table, but not in the list
  // The change-record tables carry the same GDB prefix but are not in the list either, so the
  // prefix alone does not tell whether a look-up will find a name.
  EXPECT_EQ(position(u"GDB_DataChanges"), -1);
}

TEST(SystemTableSchemaTest, ReleasesOldestFirstEndingWithTheCurrentOne) {
  // The order is by major, then minor, then bugfix number, and a bugfix of -1 sorts below 0: {1,
  // 3, -1} comes just before {1, 3, 0}.
  const GeodatabaseRelease expected[] = {{0, 0, 2}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, -1}, {1, 3, 0}};
  // The form of std::equal with both end iterators also compares the lengths. With only three
  // iterators a seventh release would be read past the end of the expected array.
  EXPECT_TRUE(
      std::equal(kGeodatabaseReleases.begin(), kGeodatabaseReleases.end(), std::begin(expected), std::end(expected)));
  // The current release is a constant of its own, so it has to be changed together with the last
  // entry of the list.
  EXPECT_EQ(kCurrentGeodatabaseRelease, (GeodatabaseRelease{1, 3, 0}));
}

}  // namespace
