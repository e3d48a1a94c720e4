// Whether a stored GDB_FieldInfo row describes a field, on real files: exact name match before the
// match ignoring case, each column's rule (alias and model name ignoring case, domains exactly and
// only when both are there, flags as stored integers, default values by the field's type with the
// subtype field's exemptions), and object classes found by ID among tables, feature classes and
// then the classes of feature datasets (doubles stood among the provider's datasets).
#include <string>
#include <vector>

#include "dictionary/field_info_comparison.h"
#include "dictionary/field_info_fixture.h"
#include "dictionary/feature_dataset_double.h"
#include "dictionary/field_info_records.h"
#include "dictionary/workspace_stand_in.h"
#include "test_support/provider_object_class.h"
#include "test_support/stood_in_datasets.h"

namespace sqlite_test {
namespace {

using dictionary_test::FeatureDatasetDouble;
using test_support::ProviderObjectClass;
using test_support::StoodInDatasets;
using dictionary_test::WorkspaceStandIn;

// Checks CompareFieldInfoRecord and FindObjectClassByID against rows in a real workspace. A test
// puts rows into GDB_FieldInfo by SQL or through the library's own writer, describes a field with
// a FieldSetup and looks at the HRESULT: S_OK when the row describes the field, S_FALSE when it
// differs, and a failure code when no answer can be given. Store leaves one row behind, so a
// following Compare can only meet that row. Object class doubles supply the subtype field and
// count how often they are asked for it.
class FieldInfoComparisonTest : public FieldInfoTest {
 protected:
  // `classId` selects the stored row and is independent of `objectClass`, so a double of class 7
  // can accompany a question about class 8. With a null `objectClass`, a comparison that needs the
  // class has to find it by `classId`.
  HRESULT Compare(const FieldSetup& setup, IObjectClassSchema* objectClass, LONG classId = 7) {
    return CompareFieldInfoRecord(workspace_.Get(), objectClass, classId, MakeField(setup).Get());
  }
  // Stores the row of `setup` for class 7 (replacing every row), then runs `change` on it.
  void Store(const FieldSetup& setup, const char16_t* change = nullptr) {
    // The delete must come first: writing without an old field fails with E_FAIL when the class
    // already has a row for that name, and the loops below store the same field again and again.
    ASSERT_EQ(Execute(u"DELETE FROM GDB_FieldInfo"), S_OK);
    // The final `false` writes the row even for a plain field. A failed ASSERT here returns from
    // Store only, so the calling test goes on.
    ASSERT_EQ(WriteFieldInfoRecord(workspace_.Get(), nullptr, 7, nullptr, MakeField(setup).Get(), false), S_OK);
    if (change) {
      // No WHERE clause is needed, because the row just written is the only one in the table.
      ASSERT_EQ(Execute((std::u16string(u"UPDATE GDB_FieldInfo SET ") + change).c_str()), S_OK);
    }
  }
};

TEST_F(FieldInfoComparisonTest, ExactNameFirstThenIgnoringCase) {
  auto objectClass = ClassDouble(7);
  // Empty values make Fill delete the rows and stop. The INSERT follows separately because Fill
  // has no alias, model name or flag columns.
  Fill(workspace_.Get(), u"");
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FieldInfo (ClassID, FieldName, AliasName, ModelName, IsEditable) VALUES "
                    u"(7, 'Width', 'Wide', 'Width', 1), (7, 'WIDTH', 'Big', 'WIDTH', 1), (8, 'depth', 'D', 'depth', 1)"),
            S_OK);
  EXPECT_EQ(Compare({.name = u"WIDTH", .alias = u"Big"}, objectClass.Get()), S_OK);
  EXPECT_EQ(Compare({.name = u"Width", .alias = u"Wide"}, objectClass.Get()), S_OK);
  // The alias fits the 'Width' row, yet the answer is S_FALSE: the exact name 'WIDTH' picks its
  // own row, whose alias is 'Big', and no second row is tried after that.
  EXPECT_EQ(Compare({.name = u"WIDTH", .alias = u"Wide"}, objectClass.Get()), S_FALSE);
  // Class 8 holds only 'depth', so 'DEPTH' reaches it through the match ignoring case. The same
  // name asked of class 7 finds no row, which is E_FAIL and not S_FALSE.
  EXPECT_EQ(Compare({.name = u"DEPTH", .alias = u"d"}, objectClass.Get(), 8), S_OK);
  EXPECT_EQ(Compare({.name = u"Depth", .alias = u"d"}, objectClass.Get(), 7), E_FAIL);
  // One interface is hidden at a time, which shows that each of the three is required by itself.
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn standIn(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(CompareFieldInfoRecord(&standIn, objectClass.Get(), 7, MakeField({.name = u"Width"}).Get()),
              E_NOINTERFACE);
  }
  EXPECT_EQ(CompareFieldInfoRecord(workspace_.Get(), objectClass.Get(), 7, nullptr), E_POINTER);
}

TEST_F(FieldInfoComparisonTest, EachColumnByItsRule) {
  auto objectClass = ClassDouble(7);
  const FieldSetup field = {.name = u"Breite", .alias = u"Width", .model = u"WIDTH_M", .domain = u"Dom",
                            .defaultValue = Variant(2.5), .required = true};
  struct Case {
    const char16_t* change;  // of the stored row
    HRESULT result;
  };
  // Flags are read as integers, so 7 counts as true while NULL reads false and differs from a
  // field that is required or editable. Default numbers get no tolerance: 2.5000000001 is not 2.5.
  // A NULL alias or model name cannot become text and fails with DISP_E_TYPEMISMATCH, but only if
  // the comparison gets as far as that column.
  const Case cases[] = {
      {nullptr, S_OK},
      {u"AliasName = 'wIDTH', ModelName = 'width_m'", S_OK},
      {u"AliasName = 'Wide'", S_FALSE},
      {u"ModelName = 'Other'", S_FALSE},
      {u"DefaultDomainName = NULL", S_OK},
      {u"DefaultDomainName = 'DOM'", S_FALSE},
      {u"IsRequired = 0", S_FALSE},
      {u"IsRequired = NULL", S_FALSE},
      {u"IsRequired = 7", S_OK},
      {u"IsSubtypeFixed = 1", S_FALSE},
      {u"IsEditable = NULL", S_FALSE},
      {u"DefaultValueNumber = 2.5000000001", S_FALSE},
      {u"DefaultValueNumber = NULL", S_FALSE},
      {u"AliasName = NULL", DISP_E_TYPEMISMATCH},
      {u"AliasName = 'Wide', ModelName = NULL", S_FALSE},  // the first difference answers
      {u"ModelName = NULL", DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : cases) {
    // Storing the row anew in every pass keeps the change of one case from reaching the next.
    Store(field, c.change);
    EXPECT_EQ(Compare(field, objectClass.Get()), c.result) << Utf16ToUtf8(c.change ? c.change : u"as written");
  }
  // A field without a domain passes a stored one; a stored flag that is not an integer reads false.
  Store(field);
  FieldSetup noDomain = field;
  noDomain.domain = nullptr;
  EXPECT_EQ(Compare(noDomain, objectClass.Get()), S_OK);
  FieldSetup notRequired = field;
  notRequired.required = false;
  Store(field, u"IsRequired = 'yes'");
  EXPECT_EQ(Compare(notRequired, objectClass.Get()), S_OK);
}

TEST_F(FieldInfoComparisonTest, DefaultValuesByTypeWithTheSubtypeFieldExempt) {
  auto objectClass = ClassDouble(7);
  // A reference to the double behind `objectClass`, so settings made here take effect in the
  // comparisons that are given that class.
  auto& subtypes = ProviderObjectClass::Of(objectClass.Get());
  Variant null;
  null.vt = VT_NULL;
  struct Case {
    LONG type;
    const char16_t* stored;  // the stored default columns
    Variant fieldDefault;    // VT_EMPTY: none
    HRESULT plain, subtypeField;
  };
  // For the subtype field a differing default passes, as does a stored NULL against a set default.
  // Not exempt are a stored default that the field lacks, and an integer default on a string field
  // with stored text. The type chooses the column: an integer field with DefaultValueString = 'x'
  // and a NULL number has no stored default. Text is converted for an integer field, so "2" equals
  // 2 and "two" does not.
  const Case cases[] = {
      {kFieldTypeString, u"DefaultValueString = 'a'", Variant(u"a"), S_OK, S_OK},
      {kFieldTypeString, u"DefaultValueString = 'a'", Variant(u"A"), S_FALSE, S_OK},
      {kFieldTypeString, u"DefaultValueString = 'a'", Variant(), S_FALSE, S_FALSE},
      {kFieldTypeString, u"DefaultValueString = 'a'", Variant(int32_t(1)), S_FALSE, S_FALSE},
      {kFieldTypeString, u"DefaultValueString = NULL", Variant(u"a"), S_FALSE, S_OK},
      {kFieldTypeString, u"DefaultValueString = NULL", Variant(), S_OK, S_OK},
      {kFieldTypeString, u"DefaultValueString = NULL, DefaultValueNumber = 3", Variant(int32_t(1)), S_FALSE, S_OK},
      {kFieldTypeInteger, u"DefaultValueNumber = 2", Variant(int32_t(2)), S_OK, S_OK},
      {kFieldTypeInteger, u"DefaultValueNumber = 2", Variant(u"2"), S_OK, S_OK},
      {kFieldTypeInteger, u"DefaultValueNumber = 2", Variant(int32_t(3)), S_FALSE, S_OK},
      {kFieldTypeInteger, u"DefaultValueNumber = 2", Variant(u"two"), S_FALSE, S_OK},
      {kFieldTypeInteger, u"DefaultValueNumber = 2", Variant(), S_FALSE, S_FALSE},
      {kFieldTypeInteger, u"DefaultValueNumber = NULL", Variant(int32_t(2)), S_FALSE, S_OK},
      {kFieldTypeInteger, u"DefaultValueNumber = NULL", Variant(), S_OK, S_OK},
      {kFieldTypeInteger, u"DefaultValueString = 'x', DefaultValueNumber = NULL", Variant(), S_OK, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.stored));
    FieldSetup field = {.name = u"Kind", .type = c.type, .defaultValue = c.fieldDefault};
    // The row has no column for the field type, so the type of the compared field alone decides
    // how the defaults are read. The row is written as required and then reset to 0, which leaves
    // the default as the only possible difference.
    Store({.name = u"Kind", .required = true}, (std::u16string(c.stored) + u", IsRequired = 0").c_str());
    subtypes.subtypeField = nullptr;
    EXPECT_EQ(Compare(field, objectClass.Get()), c.plain);
    // The other letter case shows that the subtype field's name is matched ignoring case.
    subtypes.subtypeField = u"KIND";
    EXPECT_EQ(Compare(field, objectClass.Get()), c.subtypeField);
    subtypes.answersSubtypes = false;  // a class without subtypes exempts nothing
    EXPECT_EQ(Compare(field, objectClass.Get()), c.plain);
    // The double is shared by all cases, so the switch has to be turned back on before the next
    // one.
    subtypes.answersSubtypes = true;
  }
}

TEST_F(FieldInfoComparisonTest, TheClassIsFoundByIDOnlyWhenEverythingElsePassed) {
  auto objectClass = ClassDouble(7);
  auto& subtypes = ProviderObjectClass::Of(objectClass.Get());
  subtypes.subtypeField = u"Kind";
  // Stored default 1 against field default 2 passes only through the subtype field's exemption, so
  // the answer depends on having the object class.
  const FieldSetup stored = {.name = u"Kind", .defaultValue = Variant(int32_t(1))};
  Store(stored);
  FieldSetup otherDefault = stored;
  otherDefault.defaultValue = Variant(int32_t(2));
  // No class found: the comparison that needs it fails; one that differs before does not look.
  EXPECT_EQ(Compare(otherDefault, nullptr), E_FAIL);
  StoodInDatasets stood(workspace_.Get());
  stood.Add(kDatasetTypeTable, objectClass.Get());
  FieldSetup otherAlias = otherDefault;
  otherAlias.alias = u"Sort";
  EXPECT_EQ(Compare(otherAlias, nullptr), S_FALSE);
  // Zero questions show that the differing alias settled the answer before the default value was
  // looked at.
  EXPECT_EQ(subtypes.subtypeFieldQuestions, 0);
  EXPECT_EQ(Compare(otherDefault, nullptr), S_OK);
  EXPECT_EQ(subtypes.subtypeFieldQuestions, 1);
}

TEST_F(FieldInfoComparisonTest, FindObjectClassByIDTriesFeatureDatasetsLast) {
  auto table5 = ClassDouble(5);
  auto featureClass6 = ClassDouble(6, kDatasetTypeFeatureClass);
  auto featureClass5 = ClassDouble(5, kDatasetTypeFeatureClass);
  InterfacePtr<IDataset> dataset, bare;
  // `dataset` takes over the reference through Attach. `container` is a plain pointer to the same
  // object and is valid only while `dataset` holds it.
  auto* container = NewComObject<FeatureDatasetDouble>();
  dataset.Attach(container);
  // Class 6 also stands as a feature class of its own, which must win. Class 8 exists only in
  // here.
  container->members = {ClassDouble(6, kDatasetTypeFeatureClass), ClassDouble(8, kDatasetTypeFeatureClass)};
  bare = ProviderObjectClass::Over<IDataset>(OpenTable(u"Class5_1"), -1);  // a type 4 dataset that is no container
  StoodInDatasets stood(workspace_.Get());
  // The feature datasets are added before the feature classes and the table, so a search that
  // simply followed this order would fail the cases below.
  stood.Add(kDatasetTypeFeatureDataset, bare.Get());
  stood.Add(kDatasetTypeFeatureDataset, dataset.Get());
  stood.Add(kDatasetTypeFeatureClass, featureClass6.Get());
  stood.Add(kDatasetTypeFeatureClass, featureClass5.Get());
  stood.Add(kDatasetTypeTable, table5.Get());
  struct Case {
    LONG id;
    IUnknown* expected;  // null: not found
    int classByIdQuestions;
  };
  // ID 5 belongs to a table and a feature class, and the table wins. IDs 5 and 6 are answered
  // without asking the container; 8 and 99 need one question each, and 99 is still not found.
  const Case cases[] = {{5, table5.Get(), 0}, {6, featureClass6.Get(), 0}, {8, container->members[1].Get(), 1},
                        {99, nullptr, 1}};
  for (const Case& c : cases) {
    container->classByIdQuestions = 0;
    InterfacePtr<IObjectClassSchema> found;
    EXPECT_EQ(FindObjectClassByID(workspace_.Get(), c.id, found.Reset()), c.expected ? S_OK : E_FAIL) << c.id;
    EXPECT_EQ(found.Get() == nullptr, c.expected == nullptr) << c.id;
    if (c.expected) {
      // COM guarantees a stable pointer only for IUnknown, so both sides are queried for it before
      // they are compared as the same object.
      EXPECT_EQ(InterfacePtr<IUnknown>::ConstructQuery(found).Get(),
                InterfacePtr<IUnknown>::ConstructQuery(c.expected).Get())
          << c.id;
    }
    EXPECT_EQ(container->classByIdQuestions, c.classByIdQuestions) << c.id;
  }
  EXPECT_EQ(FindObjectClassByID(workspace_.Get(), 5, nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
