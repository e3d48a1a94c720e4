// The cached field indexes of a class found again after a field was added in front of its fields,
// and the class's extra field (IExtraFieldInfo).
#include <gtest/gtest.h>

#include "class_over_tables_fixture.h"

namespace classes_test {
namespace {

using sqlite_test::As;
using sqlite_test::MakeFields;

// A test class whose cached field names, measure fields and extra field the test sets.
class FieldIndexClass : public TestObjectClass {
 public:
  using TestObjectClass::TestObjectClass;
  struct Indexes {
    LONG oid, shape, subtype, area, length, extra;
    bool operator==(const Indexes&) const = default;
  };
  Indexes Cached() const {
    return {oidFieldIndex, shapeFieldIndex, subtypeFieldIndex, areaFieldIndex, lengthFieldIndex, extraFieldIndex};
  }
  void Name(const char16_t* oid, const char16_t* shape, const char16_t* subtype, const char16_t* extra) {
    oidFieldName = oid;
    shapeFieldName = shape;
    subtypeFieldName = subtype;
    auxiliaryText = extra;
  }
  void SetCached(const Indexes& indexes, IFieldDefinition* area, IFieldDefinition* length) {
    oidFieldIndex = indexes.oid;
    shapeFieldIndex = indexes.shape;
    subtypeFieldIndex = indexes.subtype;
    areaFieldIndex = indexes.area;
    lengthFieldIndex = indexes.length;
    extraFieldIndex = indexes.extra;
    areaField = InterfacePtr<IFieldDefinition>(area);
    lengthField = InterfacePtr<IFieldDefinition>(length);
  }
};

class ObjectClassFieldIndexesTest : public ClassOverTablesTest<FieldIndexClass> {};

InterfacePtr<IFieldDefinition> FieldAt(IFieldList* list, LONG position) {
  InterfacePtr<IFieldDefinition> field;
  EXPECT_EQ(list->FieldAt(position, field.Reset()), S_OK);
  return field;
}

TEST_F(ObjectClassFieldIndexesTest, IndexesAreFoundAgainAfterAFieldIsAdded) {
  // NOTE is added in front of OBJECTID, SHAPE, KIND, AREA, LENGTH: every index moves by one. The
  // measure fields are found as the same objects (a like-named field would not do).
  auto after = MakeFields({{u"NOTE", kFieldTypeString, 20}, {u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry},
                           {u"KIND", kFieldTypeInteger}, {u"AREA", kFieldTypeDouble}, {u"LENGTH", kFieldTypeDouble}});
  struct Case {
    const char16_t* subtype;  // the subtype field's name
    LONG subtypeBefore;       // and its cached index before (-1: the class has none)
    LONG extraBefore;         // the extra field's cached index before (-1: none)
    FieldIndexClass::Indexes expected;
  };
  for (const Case& c : {Case{u"KIND", 2, 4, {1, 2, 3, 4, 5, 0}},
                        Case{u"KIND", -1, -1, {1, 2, -1, 4, 5, -1}},  // no subtype or extra field: kept -1
                        Case{u"GONE", 2, 4, {1, 2, -1, 4, 5, 0}}}) {   // a name the list lacks: -1
    FieldIndexClass* made = NewClass(true);
    ASSERT_TRUE(made);
    made->Name(u"OBJECTID", u"SHAPE", c.subtype, u"NOTE");
    made->SetCached({0, 1, c.subtypeBefore, 3, 4, c.extraBefore}, FieldAt(after.Get(), 4).Get(),
                    FieldAt(after.Get(), 5).Get());
    made->HoldFields(after.Get());
    ASSERT_EQ(made->RefreshFieldIndexes(), S_OK);
    EXPECT_EQ(made->Cached(), c.expected) << Utf16ToUtf8(c.subtype) << " " << c.subtypeBefore;
  }

  // Like-named fields of another list are not the measure fields; without a list every index is -1.
  FieldIndexClass* made = NewClass(true);
  ASSERT_TRUE(made);
  made->Name(u"OBJECTID", u"SHAPE", u"", u"");
  auto other = MakeFields({{u"AREA", kFieldTypeDouble}});
  made->SetCached({0, 1, -1, 3, 4, -1}, FieldAt(other.Get(), 0).Get(), nullptr);
  made->HoldFields(after.Get());
  ASSERT_EQ(made->RefreshFieldIndexes(), S_OK);
  EXPECT_EQ(made->Cached(), (FieldIndexClass::Indexes{1, 2, -1, -1, -1, -1}));
  made->HoldFields(nullptr);
  ASSERT_EQ(made->RefreshFieldIndexes(), S_OK);
  EXPECT_EQ(made->Cached(), (FieldIndexClass::Indexes{-1, -1, -1, -1, -1, -1}));
}

TEST_F(ObjectClassFieldIndexesTest, TheExtraFieldIsAnsweredThroughItsInterface) {
  FieldIndexClass* made = NewClass(false);
  ASSERT_TRUE(made);
  auto info = Face<IExtraFieldInfo>(made);
  ASSERT_TRUE(info);
  VARIANT_BOOL has = VARIANT_TRUE;
  BString name;
  EXPECT_EQ(info->HasExtraField(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);  // the base names no extra field
  EXPECT_EQ(info->ExtraFieldName(&name), S_OK);
  EXPECT_EQ(name.Length(), 0u);

  made->Name(u"OBJECTID", u"", u"", u"NAME");
  made->SetCached({0, -1, -1, -1, -1, 0}, nullptr, nullptr);
  ASSERT_EQ(made->RefreshFieldIndexes(), S_OK);
  EXPECT_EQ(made->Cached().extra, 1);
  EXPECT_EQ(info->HasExtraField(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  EXPECT_EQ(info->ExtraFieldName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"NAME");
  EXPECT_EQ(info->HasExtraField(nullptr), E_POINTER);
  EXPECT_EQ(info->ExtraFieldName(nullptr), E_POINTER);
}

}  // namespace
}  // namespace classes_test
