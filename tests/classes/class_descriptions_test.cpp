// The five class descriptions made by class ID: the answers of each (one table of cases), the
// interfaces each answers, the required fields with every flag and the shape field's geometry, and
// the required fields of each kind making a table of the SQLite provider on a real file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "geometry/spatial_reference.h"
#include "interfaces/class_descriptions.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/uid.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::Take;

// One row of expectations for one description. The optionals do double duty: whether they hold a
// value says whether the matching interface must be answered, and the value itself is what that
// interface must return.
struct DescriptionCase {
  const CLSID* classId;
  const char16_t* name;
  const CLSID* instanceClassId;
  std::optional<LONG> featureType;      // none: no IShapeClassDescription
  // Compared only with the geometry of a SHAPE field, so the 0 in the object row, which lists no
  // such field, is never read.
  LONG shapeGeometryType;
  // In the order the description lists them: position i here is checked against FieldAt(i).
  std::vector<std::u16string> fields;
  std::optional<std::u16string> ancillaryRoleField;  // none: no INetworkClassDescription
};

// Names are compared exactly, so the doubled and trailing spaces in the feature row are part of
// the expected answer. Every test in this file walks this table, so a new row is also queried,
// null-checked and stored as a table.
const DescriptionCase kCases[] = {
    {&CLSID_ObjectClassDescription, u"VORN Object", &CLSID_Object, std::nullopt, 0, {u"OBJECTID"}, std::nullopt},
    {&CLSID_FeatureClassDescription, u"VORN  Feature ", &CLSID_Feature, 1, 4, {u"OBJECTID", u"SHAPE"}, std::nullopt},
    {&CLSID_SimpleJunctionClassDescription, u"VORN Simple Junction Feature", &CLSID_SimpleJunctionFeature, 7, 1,
     {u"OBJECTID", u"SHAPE", u"Enabled", u"AncillaryRole"}, u"AncillaryRole"},
    {&CLSID_SimpleEdgeClassDescription, u"VORN Simple Edge Feature", &CLSID_SimpleEdgeFeature, 8, 3,
     {u"OBJECTID", u"SHAPE", u"Enabled"}, u""},
    {&CLSID_ComplexEdgeClassDescription, u"VORN Complex Edge Feature", &CLSID_ComplexEdgeFeature, 10, 3,
     {u"OBJECTID", u"SHAPE", u"Enabled"}, u""},
};

std::string Narrow(const std::u16string& text) { return Utf16ToUtf8(text); }

// Takes the getter as a member pointer so that one check serves Name, AliasName and ModelName. The
// text starts null, so a getter that fails without writing does not hand Take an uninitialised
// pointer.
std::u16string Text(HRESULT (INewClassDescription::*getter)(BSTR*), INewClassDescription* description) {
  BSTR text = nullptr;
  EXPECT_EQ((description->*getter)(&text), S_OK);
  return Take(text);
}

// Uses EXPECT because gtest's ASSERT macros return void and cannot stand in a function that
// returns a value. A null list therefore reaches the caller, which has to check it before use.
InterfacePtr<IFieldList> RequiredFields(INewClassDescription* description) {
  InterfacePtr<IFieldList> fields;
  EXPECT_EQ(description->RequiredFields(fields.Reset()), S_OK);
  return fields;
}

TEST(ClassDescriptions, AnswerWhatTheirClassFixes) {
  for (const DescriptionCase& c : kCases) {
    SCOPED_TRACE(Narrow(c.name));
    auto description = sqlite_test::Create<INewClassDescription>(*c.classId);
    // Stops the whole test, not just this row, since everything below calls through the pointer.
    ASSERT_TRUE(description);
    EXPECT_EQ(Text(&INewClassDescription::Name, description.Get()), c.name);
    EXPECT_EQ(Text(&INewClassDescription::AliasName, description.Get()), u"") << "the model name, not the name";
    EXPECT_EQ(Text(&INewClassDescription::ModelName, description.Get()), u"");
    // Starts as the opposite of the expected answer, so a getter that returns S_OK without writing
    // is caught.
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(description->ReservedFlag(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    InterfacePtr<IUID> instance;
    ASSERT_EQ(description->InstanceClassID(instance.Reset()), S_OK);
    GUID guid{};
    EXPECT_EQ(instance->Guid(&guid), S_OK);
    EXPECT_EQ(guid, *c.instanceClassId);
    InterfacePtr<IUID> extension;
    EXPECT_EQ(description->ExtensionClassID(extension.Reset()), S_OK);
    EXPECT_FALSE(extension) << "no description names an extension";

    auto shape = InterfacePtr<IShapeClassDescription>::ConstructQuery(description);
    auto network = InterfacePtr<INetworkClassDescription>::ConstructQuery(description);
    auto generic = InterfacePtr<IGenericClassDescription>::ConstructQuery(description);
    EXPECT_EQ(bool(shape), c.featureType.has_value());
    EXPECT_EQ(bool(network), c.ancillaryRoleField.has_value());
    // The generic and network interfaces exclude each other: the object and feature rows must
    // answer the generic one, the junction and edge rows the network one.
    EXPECT_EQ(bool(generic), !c.ancillaryRoleField.has_value()) << "plain descriptions only";
    if (shape) {
      LONG featureType = 0;
      EXPECT_EQ(shape->FeatureType(&featureType), S_OK);
      EXPECT_EQ(featureType, *c.featureType);
      BSTR name = nullptr;
      EXPECT_EQ(shape->ShapeFieldName(&name), S_OK);
      EXPECT_EQ(Take(name), u"SHAPE");
    }
    if (network) {
      BSTR name = nullptr;
      EXPECT_EQ(network->EnabledFieldName(&name), S_OK);
      EXPECT_EQ(Take(name), u"Enabled");
      EXPECT_EQ(network->AncillaryRoleFieldName(&name), S_OK);
      EXPECT_EQ(Take(name), *c.ancillaryRoleField);
    }
  }
}

TEST(ClassDescriptions, NullOutputsAnswerEPointer) {
  for (const DescriptionCase& c : kCases) {
    SCOPED_TRACE(Narrow(c.name));
    auto description = sqlite_test::Create<INewClassDescription>(*c.classId);
    for (auto getter : {&INewClassDescription::Name, &INewClassDescription::AliasName, &INewClassDescription::ModelName})
      EXPECT_EQ((description.Get()->*getter)(nullptr), E_POINTER);
    EXPECT_EQ(description->ReservedFlag(nullptr), E_POINTER);
    EXPECT_EQ(description->InstanceClassID(nullptr), E_POINTER);
    EXPECT_EQ(description->ExtensionClassID(nullptr), E_POINTER);
    EXPECT_EQ(description->RequiredFields(nullptr), E_POINTER);
    // Interfaces a description does not answer are skipped here; which ones must be present is
    // settled by AnswerWhatTheirClassFixes.
    if (auto shape = InterfacePtr<IShapeClassDescription>::ConstructQuery(description)) {
      EXPECT_EQ(shape->FeatureType(nullptr), E_POINTER);
      EXPECT_EQ(shape->ShapeFieldName(nullptr), E_POINTER);
    }
    if (auto network = InterfacePtr<INetworkClassDescription>::ConstructQuery(description)) {
      EXPECT_EQ(network->EnabledFieldName(nullptr), E_POINTER);
      EXPECT_EQ(network->AncillaryRoleFieldName(nullptr), E_POINTER);
    }
  }
}

// One field's settings as read back.
struct FieldSettings {
  std::u16string name;
  LONG type;
  // Expected fills this struct by position, so reordering these flags would silently swap its
  // values.
  bool nullable, required, subtypeFixed, editable;
  bool operator==(const FieldSettings&) const = default;
};

FieldSettings FieldSettingsOf(IFieldDefinition* field) {
  FieldSettings settings{};
  BSTR name = nullptr;
  field->Name(&name);
  settings.name = Take(name);
  field->Type(&settings.type);
  VARIANT_BOOL flag = VARIANT_FALSE;
  field->IsNullable(&flag);
  // VARIANT_TRUE is -1, so a getter that wrote 1 would be read as false here.
  settings.nullable = flag == VARIANT_TRUE;
  field->IsRequired(&flag);
  settings.required = flag == VARIANT_TRUE;
  field->IsSubtypeFixed(&flag);
  settings.subtypeFixed = flag == VARIANT_TRUE;
  field->IsEditable(&flag);
  settings.editable = flag == VARIANT_TRUE;
  return settings;
}

// OBJECTID differs from the others in being neither nullable nor editable. Any name without its
// own branch, such as Enabled or AncillaryRole, is expected to be a small integer with all four
// flags set.
FieldSettings Expected(const std::u16string& name) {
  if (name == u"OBJECTID") return {name, kFieldTypeOID, false, true, true, false};
  if (name == u"SHAPE") return {name, kFieldTypeGeometry, true, true, true, true};
  return {name, kFieldTypeSmallInteger, true, true, true, true};
}

TEST(ClassDescriptions, RequiredFieldsCarryTheirSettingsAndTheShapeItsGeometry) {
  for (const DescriptionCase& c : kCases) {
    SCOPED_TRACE(Narrow(c.name));
    auto description = sqlite_test::Create<INewClassDescription>(*c.classId);
    auto fields = RequiredFields(description.Get());
    ASSERT_TRUE(fields);
    LONG count = 0;
    EXPECT_EQ(fields->FieldCount(&count), S_OK);
    // Must stop the test on a mismatch: the loop runs to the description's count and indexes
    // c.fields with it, so a longer list would read past the end.
    ASSERT_EQ(count, LONG(c.fields.size()));
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IFieldDefinition> field;
      ASSERT_EQ(fields->FieldAt(i, field.Reset()), S_OK);
      EXPECT_EQ(FieldSettingsOf(field.Get()), Expected(c.fields[size_t(i)])) << Narrow(c.fields[size_t(i)]);
      InterfacePtr<IGeometryDefinition> geometry;
      field->GeometryDefinition(geometry.Reset());
      // A geometry definition must be present on SHAPE and absent on every other field, so the
      // checks below run once per shape list.
      ASSERT_EQ(bool(geometry), c.fields[size_t(i)] == u"SHAPE");
      if (!geometry) continue;
      LONG geometryType = 0, grids = 0;
      double gridSize = 0;
      EXPECT_EQ(geometry->GeometryType(&geometryType), S_OK);
      EXPECT_EQ(geometryType, c.shapeGeometryType);
      EXPECT_EQ(geometry->GridCount(&grids), S_OK);
      EXPECT_EQ(grids, 1);
      EXPECT_EQ(geometry->GridSize(0, &gridSize), S_OK);
      EXPECT_EQ(gridSize, 1000.0);
      InterfacePtr<ISpatialReference> reference;
      ASSERT_EQ(geometry->SpatialReference(reference.Reset()), S_OK);
      auto precision = As<ISpatialReferencePrecision>(reference);
      double falseX = 0, falseY = 0, units = 0;
      EXPECT_EQ(precision->XYOriginAndUnits(&falseX, &falseY, &units), S_OK);
      EXPECT_EQ(falseX, -10000.0);
      EXPECT_EQ(falseY, -10000.0);
      EXPECT_EQ(units, 100000.0);
    }
    // The first list is still held while the second is made, so a differing address proves a
    // separate object and not reused memory.
    EXPECT_NE(RequiredFields(description.Get()).Get(), fields.Get()) << "a new list on every ask";
  }
}

// A fixture is needed only here, for the test that creates, reopens and opens tables.
class ClassDescriptionsStoredTest : public sqlite_test::SqliteTest {};

TEST_F(ClassDescriptionsStoredTest, RequiredFieldsMakeATableThatKeepsThemAfterReopening) {
  int index = 0;
  for (const DescriptionCase& c : kCases) {
    SCOPED_TRACE(Narrow(c.name));
    // The five rows give DescribedA to DescribedE.
    const std::u16string tableName = u"Described" + std::u16string(1, char16_t(u'A' + index++));
    auto description = sqlite_test::Create<INewClassDescription>(*c.classId);
    ASSERT_TRUE(CreateTable(tableName.c_str(), RequiredFields(description.Get())));
  }
  // The descriptions and created tables were locals or temporaries of the loop, so this test holds
  // none of them across the reopening.
  Reopen();
  // Restarts the letters so that each row finds the table it made in the first pass.
  index = 0;
  for (const DescriptionCase& c : kCases) {
    SCOPED_TRACE(Narrow(c.name));
    const std::u16string tableName = u"Described" + std::u16string(1, char16_t(u'A' + index++));
    auto table = OpenTable(tableName.c_str());
    ASSERT_TRUE(table);
    InterfacePtr<IFieldList> fields;
    ASSERT_EQ(table->Fields(fields.Reset()), S_OK);
    for (const std::u16string& name : c.fields) {
      // Starts at -1 so that a position left unwritten fails the check below. Fields are looked up
      // by name, so neither their order nor additional fields matter here.
      LONG position = -1;
      EXPECT_EQ(fields->FindField(BString(name.c_str()), &position), S_OK);
      EXPECT_GE(position, 0) << Narrow(name);
    }
  }
}

}  // namespace
}  // namespace classes_test
