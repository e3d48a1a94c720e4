// The four tables of a topology, made in its feature dataset and read back by a second workspace:
// their names, fields, feature classes and indexes; plain features on request; a failed creation
// that leaves no table behind; the storage keywords; and the spatial-index grid rule.
#include <string>
#include <vector>

#include "geometry/spatial_reference.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/workspace.h"
#include "ole/guid.h"
#include "topology/topology_tables.h"
#include "dictionary/relationship_key_fields.h"
#include "topology_fixture.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"

namespace topology_test {
namespace {

using sqlite_test::GridSizesOf;
using sqlite_test::ShapeGridOf;

struct FieldExpectation {
  const char16_t* name;
  LONG type;
  bool nullable;
};

const std::vector<FieldExpectation> kDirtyAreaFields = {
    {u"ObjectID", 6, false}, {u"IsRetired", 1, false}, {u"DirtyArea", 7, false}};
const std::vector<FieldExpectation> kErrorFields = {
    {u"ObjectID", 6, false},     {u"OriginClassID", 1, false}, {u"OriginID", 1, true},
    {u"DestClassID", 1, true},   {u"DestID", 1, true},         {u"TopoRuleType", 1, false},
    {u"TopoRuleID", 1, false},   {u"Shape", 7, false},         {u"IsException", 1, false}};

std::u16string GuidText(REFGUID guid) {
  OLECHAR text[kGuidTextLength + 1] = {};
  StringFromGUID2(guid, text, kGuidTextLength + 1);
  return text;
}

// A geometry definition with `sizes` as its grid.
InterfacePtr<IGeometryDefinition> GridDefinition(std::vector<double> sizes) {
  auto definition = Create<IGeometryDefinitionEdit>(CLSID_GeometryDef);
  EXPECT_EQ(definition->SetGeometryType(4), S_OK);
  EXPECT_EQ(definition->SetGridCount(static_cast<LONG>(sizes.size())), S_OK);
  for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(definition->SetGridSize(static_cast<LONG>(i), sizes[i]), S_OK);
  return As<IGeometryDefinition>(definition);
}

class TopologyTablesTest : public TopologyTest {
 protected:
  std::u16string TableName(const char16_t* suffix) const {
    return u"T_" + Wide(std::to_string(topologyId_)) + u"_" + suffix;
  }

  // The stored CLSID text of class `name`, empty when it has no GDB_ObjectClasses row.
  std::u16string StoredClsid(const std::u16string& name) {
    sqlite_test::PlainConnection plain(path_);
    const auto rows = plain.Rows("SELECT CLSID FROM GDB_ObjectClasses WHERE Name = '" + Utf16ToUtf8(name) + "'");
    return rows.empty() ? u"" : Wide(rows[0]);
  }

  // The feature class `name` of the dataset, opened anew; empty when it cannot be.
  InterfacePtr<IGeometryClass> OpenClass(const std::u16string& name) {
    InterfacePtr<IGeometryClass> opened;
    As<IUnfilteredClassLookup>(dataset_)->UnfilteredClassByName(BString(name.c_str()), opened.Reset());
    return opened;
  }

  void ReopenDataset() {
    dataset_ = nullptr;
    Reopen();
    dataset_ = OpenDataset(kDatasetName);
    ASSERT_TRUE(dataset_);
  }

  // A stored topology with both classes as members and its tables, the dataset then opened anew.
  void StoreTopologyWithTables() {
    {
      LinkedTopology topology;
      OpenStoredTopologyWithMembers(topology);
      if (HasFatalFailure()) return;
      ASSERT_EQ(topology->CreateTopologyTables(false), S_OK) << Utf16ToUtf8(PendingError());
    }
    ReopenDataset();
  }
};

TEST_F(TopologyTablesTest, MadeInTheDatasetAndReadBackBySecondWorkspace) {
  StoreTopologyWithTables();
  if (HasFatalFailure()) return;
  const std::vector<double> memberGrid = ShapeGridOf(OpenClass(u"Parcels").Get());
  struct Table {
    const char16_t* suffix;
    LONG geometryType;
    const CLSID* rows;
    const std::vector<FieldExpectation>* fields;
  };
  const Table tables[] = {{u"DirtyAreas", 4, &CLSID_DirtyAreaFeature, &kDirtyAreaFields},
                          {u"PointErrors", 1, &CLSID_TopologyErrorFeature, &kErrorFields},
                          {u"LineErrors", 3, &CLSID_TopologyErrorFeature, &kErrorFields},
                          {u"PolyErrors", 4, &CLSID_TopologyErrorFeature, &kErrorFields}};
  for (const Table& table : tables) {
    const std::u16string name = TableName(table.suffix);
    SCOPED_TRACE(Utf16ToUtf8(name));
    auto opened = OpenClass(name);
    ASSERT_TRUE(opened) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(StoredClsid(name), GuidText(*table.rows));
    LONG shapeType = 0;
    EXPECT_EQ(opened->ShapeType(&shapeType), S_OK);
    EXPECT_EQ(shapeType, table.geometryType);
    InterfacePtr<IUnknown> owner;
    ASSERT_EQ(opened->FeatureDataset(owner.Reset()), S_OK);
    EXPECT_EQ(As<IUnknown>(owner).Get(), As<IUnknown>(dataset_).Get());

    InterfacePtr<IFieldList> fields;
    ASSERT_EQ(opened->Fields(fields.Reset()), S_OK);
    LONG count = 0;
    ASSERT_EQ(fields->FieldCount(&count), S_OK);
    ASSERT_EQ(count, static_cast<LONG>(table.fields->size()));
    for (LONG i = 0; i < count; ++i) {
      const FieldExpectation& expected = (*table.fields)[i];
      InterfacePtr<IFieldDefinition> field;
      ASSERT_EQ(fields->FieldAt(i, field.Reset()), S_OK);
      BString fieldName;
      LONG type = -1;
      VARIANT_BOOL nullable = VARIANT_FALSE;
      EXPECT_EQ(field->Name(&fieldName), S_OK);
      EXPECT_EQ(field->Type(&type), S_OK);
      EXPECT_EQ(field->IsNullable(&nullable), S_OK);
      EXPECT_EQ(TextOf(fieldName), expected.name);
      EXPECT_EQ(type, expected.type) << Utf16ToUtf8(expected.name);
      EXPECT_EQ(nullable != VARIANT_FALSE, expected.nullable) << Utf16ToUtf8(expected.name);
    }

    // The shape field takes the dataset's spatial reference and the first member's grid (this
    // workspace does not ask for the grid to be fitted).
    LONG shapePosition = -1;
    ASSERT_EQ(fields->FindField(BString(table.fields == &kDirtyAreaFields ? u"DirtyArea" : u"Shape"), &shapePosition),
              S_OK);
    InterfacePtr<IFieldDefinition> shape;
    InterfacePtr<IGeometryDefinition> shapeDefinition;
    ASSERT_EQ(fields->FieldAt(shapePosition, shape.Reset()), S_OK);
    ASSERT_EQ(shape->GeometryDefinition(shapeDefinition.Reset()), S_OK);
    EXPECT_EQ(GridSizesOf(shapeDefinition.Get()), memberGrid);
    InterfacePtr<ISpatialReference> reference;
    ASSERT_EQ(shapeDefinition->SpatialReference(reference.Reset()), S_OK);
    ASSERT_TRUE(reference);
    double falseX = 0, falseY = 0, units = 0;
    ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->XYOriginAndUnits(&falseX, &falseY, &units), S_OK);
    EXPECT_EQ(units, 1000);

    // Indexes by name: per field on the dirty areas, the exception flag and the rule index on errors.
    InterfacePtr<IIndexList> indexes;
    ASSERT_EQ(opened->Indexes(indexes.Reset()), S_OK);
    const LONG classId = ClassIdOf(opened.Get());
    const std::vector<std::u16string> names =
        table.fields == &kDirtyAreaFields
            ? std::vector<std::u16string>{u"G" + Wide(std::to_string(classId)) + u"IsRetired"}
            : std::vector<std::u16string>{
                  std::u16string(AttributeIndexName(classId, BString(u"IsException")).View()),
                  u"G" + Wide(std::to_string(classId)) + u"multi"};
    for (const std::u16string& indexName : names) {
      LONG position = -1;
      EXPECT_EQ(indexes->FindIndex(BString(indexName.c_str()), &position), S_OK) << Utf16ToUtf8(indexName);
      EXPECT_GE(position, 0) << Utf16ToUtf8(indexName);
    }
  }

  // The rule index lists its six fields in order, not unique.
  auto line = OpenClass(TableName(u"LineErrors"));
  ASSERT_TRUE(line);
  InterfacePtr<IIndexList> indexes;
  ASSERT_EQ(line->Indexes(indexes.Reset()), S_OK);
  LONG position = -1;
  const std::u16string multi = u"G" + Wide(std::to_string(ClassIdOf(line.Get()))) + u"multi";
  ASSERT_EQ(indexes->FindIndex(BString(multi.c_str()), &position), S_OK);
  InterfacePtr<IIndexDefinition> index;
  ASSERT_EQ(indexes->IndexAt(position, index.Reset()), S_OK);
  VARIANT_BOOL unique = VARIANT_TRUE;
  EXPECT_EQ(index->IsUnique(&unique), S_OK);
  EXPECT_EQ(unique, VARIANT_FALSE);
  InterfacePtr<IFieldList> indexFields;
  ASSERT_EQ(index->IndexFields(indexFields.Reset()), S_OK);
  std::vector<std::u16string> listed;
  LONG count = 0;
  ASSERT_EQ(indexFields->FieldCount(&count), S_OK);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IFieldDefinition> field;
    BString fieldName;
    ASSERT_EQ(indexFields->FieldAt(i, field.Reset()), S_OK);
    ASSERT_EQ(field->Name(&fieldName), S_OK);
    listed.push_back(std::u16string(TextOf(fieldName).View()));
  }
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"TopoRuleID", u"TopoRuleType", u"OriginClassID", u"OriginID",
                                                  u"DestClassID", u"DestID"}));
}

// The dataset's object-class enumerator counts its members with the topology tables, which have no
// position: its walk hands out the classes and then ends, as every walk does, where it used to
// answer E_INVALIDARG for each topology table past the last class.
TEST_F(TopologyTablesTest, TheDatasetsObjectClassWalkEndsBeforeItsTopologyTables) {
  StoreTopologyWithTables();
  if (HasFatalFailure()) return;
  InterfacePtr<IEnumObjectClass> classes;
  ASSERT_EQ(As<IObjectClassContainer>(dataset_)->NewObjectClassEnumerator(classes.Reset()), S_OK);
  std::vector<std::u16string> names;
  InterfacePtr<IObjectClassSchema> objectClass;
  HRESULT hr = S_OK;
  while ((hr = classes->Next(objectClass.Reset())) == S_OK) {
    BString name;
    ASSERT_EQ(As<IDataset>(objectClass)->Name(&name), S_OK);
    names.emplace_back(TextOf(name).View());
  }
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_FALSE(objectClass);
  EXPECT_EQ(classes->Next(objectClass.Reset()), S_FALSE);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Parcels", u"Blocks"}));
}

TEST_F(TopologyTablesTest, PlainFeaturesOnRequest) {
  {
    LinkedTopology topology;
    OpenStoredTopologyWithMembers(topology);
    if (HasFatalFailure()) return;
    ASSERT_EQ(topology->CreateTopologyTables(true), S_OK) << Utf16ToUtf8(PendingError());
  }
  for (const char16_t* suffix : {u"DirtyAreas", u"PointErrors", u"LineErrors", u"PolyErrors"})
    EXPECT_EQ(StoredClsid(TableName(suffix)), GuidText(CLSID_Feature)) << Utf16ToUtf8(suffix);
}

TEST_F(TopologyTablesTest, AFailedCreationLeavesNoTableBehind) {
  LinkedTopology topology;
  OpenStoredTopologyWithMembers(topology);
  if (HasFatalFailure()) return;
  // A class already named like the line-error table stops the creation at the third table.
  auto blocker = MakePolygonClass(TableName(u"LineErrors").c_str());
  ASSERT_TRUE(blocker);
  EXPECT_TRUE(FAILED(topology->CreateTopologyTables(false)));
  for (const char16_t* suffix : {u"DirtyAreas", u"PointErrors", u"PolyErrors"})
    EXPECT_EQ(StoredClsid(TableName(suffix)), u"") << Utf16ToUtf8(suffix);

  // Once the name is free the creation succeeds: nothing of the first attempt is in its way.
  ASSERT_EQ(As<IDataset>(blocker)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  blocker = nullptr;
  EXPECT_EQ(topology->CreateTopologyTables(false), S_OK) << Utf16ToUtf8(PendingError());
  for (const char16_t* suffix : {u"DirtyAreas", u"PointErrors", u"LineErrors", u"PolyErrors"})
    EXPECT_NE(StoredClsid(TableName(suffix)), u"") << Utf16ToUtf8(suffix);
}

// A topology one of whose tables has gone refuses to open with the table's code and a report naming
// the table, read through a fresh workspace's dataset.
TEST_F(TopologyTablesTest, AMissingTableIsReportedByName) {
  for (const char16_t* suffix : {u"DirtyAreas", u"PointErrors", u"LineErrors", u"PolyErrors"}) {
    SCOPED_TRACE(Utf16ToUtf8(suffix));
    const std::u16string name = std::u16string(u"Topology_") + suffix;
    topology_ = CreateTopology(name.c_str());
    ASSERT_TRUE(topology_);
    ASSERT_EQ(topology_->TopologyID(&topologyId_), S_OK);
    ASSERT_EQ(topology_->AddClass(MakePolygonClass((std::u16string(u"Lots_") + suffix).c_str()).Get(), 5, 1, 1,
                                  VARIANT_FALSE),
              S_OK)
        << Utf16ToUtf8(PendingError());
    topology_ = nullptr;
    ASSERT_EQ(Execute((u"DROP TABLE " + TableName(suffix)).c_str()), S_OK) << Utf16ToUtf8(PendingError());
    ReopenDataset();
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(As<IDatasetTopologies>(dataset_)->GetTopologyByName(BString(name.c_str()), topology_.Reset()),
              kTableNotFound);
    EXPECT_FALSE(topology_);
    EXPECT_EQ(PendingError(), u"The table was not found. [" + TableName(suffix) + u"]");
  }
}

TEST_F(TopologyTablesTest, NamesAndKeywords) {
  EXPECT_EQ(FormatTopologyTableName(12, u"DirtyAreas"), String(u"T_12_DirtyAreas"));
  const char16_t* suffixes[] = {u"DirtyAreas", u"PointErrors", u"LineErrors", u"PolyErrors"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::u16string(kTopologyTables[i].suffix), suffixes[i]);
  struct Case {
    const char16_t* keyword;
    int table;
    const char16_t* expected;
  };
  const Case cases[] = {{u"", 0, u"TOPOLOGY_DEFAULTS"}, {u"", 1, u""},   {u"", 3, u""},
                        {u"K", 0, u"K::DIRTYAREAS"},    {u"K", 2, u"K"}, {u"K", 3, u"K"}};
  for (const Case& c : cases)
    EXPECT_EQ(TopologyTableKeyword(String(c.keyword), c.table), String(c.expected))
        << Utf16ToUtf8(c.keyword) << " " << c.table;
  // An error table with class ID 12345 has index names cut at 16 characters.
  EXPECT_EQ(AttributeIndexName(12345, BString(u"IsException")), String(u"G12345IsExceptio"));
  EXPECT_EQ(AttributeIndexName(12345, BString(u"multi")), String(u"G12345multi"));
}

TEST(TopologyGridRule, KeepsAFittingGridAndGrowsOthersByTens) {
  // A domain of 1000 x 1000 map units (XY units 1000).
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  auto precision = As<ISpatialReferencePrecision>(reference);
  ASSERT_EQ(precision->SetXYOriginAndUnits(0, 0, 1000), S_OK);
  ASSERT_EQ(precision->SetXYDomainFromExtent(WKSEnvelope{0, 0, 1000, 1000}), S_OK);
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  ASSERT_EQ(precision->XYDomain(&xMin, &xMax, &yMin, &yMax), S_OK);
  ASSERT_LE(xMax - xMin, 1000.5);

  struct Case {
    const char* what;
    std::vector<double> member;
    bool keep;
    std::vector<double> expected;
  };
  const Case cases[] = {
      // 100-unit cells: 11 x 11 cells fit.
      {"fitting grid kept", {100}, true, {}},
      {"second size fits", {1, 100}, true, {}},
      // 1-unit cells do not fit; 10 fails too (101 x 101), 100 fits.
      {"grown from the member's size", {1}, false, {1, 100}},
      // Without a size: 0.001, 0.01, ... 100 is the first to fit; the sizes are g / 1000 and g.
      {"no size", {}, false, {0.1, 100}},
      {"zero size", {0}, false, {0.1, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto definition = GridDefinition(c.member);
    InterfacePtr<IGeometryDefinition> adjusted;
    bool keep = !c.keep;
    ASSERT_EQ(FitSpatialGrid(reference.Get(), definition.Get(), adjusted.Reset(), &keep), S_OK);
    EXPECT_EQ(keep, c.keep);
    if (c.keep) {
      EXPECT_FALSE(adjusted);
      continue;
    }
    ASSERT_TRUE(adjusted);
    const auto sizes = GridSizesOf(adjusted.Get());
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_NEAR(sizes[0], c.expected[0], 1e-9);
    EXPECT_NEAR(sizes[1], c.expected[1], 1e-9);
    EXPECT_EQ(GridSizesOf(definition.Get()), c.member);  // the given definition is not changed
  }

  // A domain that no size up to 30 steps covers: E_FAIL rather than a loop without end.
  ASSERT_EQ(precision->SetXYOriginAndUnits(0, 0, 1e12), S_OK);
  ASSERT_EQ(precision->SetXYDomainFromExtent(WKSEnvelope{0, 0, 1e30, 1e30}), S_OK);
  InterfacePtr<IGeometryDefinition> adjusted;
  bool keep = true;
  EXPECT_EQ(FitSpatialGrid(reference.Get(), GridDefinition({}).Get(), adjusted.Reset(), &keep), E_FAIL);
  EXPECT_FALSE(adjusted);
}

}  // namespace
}  // namespace topology_test
