// The domains registration gives network fields (ApplyNetworkFieldDomain, PropagateDomainToSubtypes)
// on real feature classes of a geodatabase file: the domain made with its codes or reused, the
// field's default value (the domain's when made, the field's own as an integer when reused), the
// field's GDB_FieldInfo row and flags, and the subtypes; each read back in a fresh workspace.
#include <utility>
#include <vector>

#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "network/network_field_domain.h"
#include "test_support/sqlite_fixture.h"

namespace network_field_domain_test {
namespace {

using namespace sqlite_test;

using Codes = std::vector<std::pair<LONG, std::u16string>>;

Variant Short(SHORT value) {
  Variant variant;
  variant.vt = VT_I2;
  variant.iVal = value;
  return variant;
}

Variant Single(float value) {
  Variant variant;
  variant.vt = VT_R4;
  variant.fltVal = value;
  return variant;
}

class NetworkFieldDomainTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
    ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
    CreateFeatureDataset(u"Water", reference.Get());
  }

  // A point class `name` of Water: OBJECTID, SHAPE, Enabled and AncillaryRole (small integers; the
  // default value of Enabled `enabledDefault` unless empty) and KIND.
  InterfacePtr<IGeometryClass> CreateClass(const char16_t* name, const Variant& enabledDefault = Variant()) {
    auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                              {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPoint},
                              {u"Enabled", kFieldTypeSmallInteger},
                              {u"AncillaryRole", kFieldTypeSmallInteger},
                              {u"KIND", kFieldTypeSmallInteger}});
    if (enabledDefault.vt != VT_EMPTY) {
      InterfacePtr<IFieldDefinition> enabled;
      EXPECT_EQ(fields->FieldAt(2, enabled.Reset()), S_OK);
      EXPECT_EQ(As<IFieldDefinitionEdit>(enabled)->SetDefaultValue(enabledDefault), S_OK);
    }
    InterfacePtr<IGeometryClass> made;
    EXPECT_EQ(OpenDataset(u"Water")->CreateFeatureClassInDataset(BString(name), As<IFieldListEdit>(fields).Get(),
                                                                 nullptr, nullptr, 1, BString(u"SHAPE"), nullptr,
                                                                 made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  // The class `name` of Water, opened in a workspace of its own (a second connection to the file,
  // which shares nothing with the test's workspace).
  InterfacePtr<IGeometryClass> Reopened(const char16_t* name) {
    fresh_ = OpenApart(path_);
    InterfacePtr<IFeatureDataset> dataset;
    EXPECT_EQ(As<IWorkspaceTableAccess>(fresh_)->OpenFeatureDataset(BString(u"Water"), dataset.Reset()), S_OK);
    InterfacePtr<IGeometryClass> found;
    EXPECT_EQ(As<IClassContainer>(dataset)->ClassByName(BString(name), found.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return found;
  }

  static InterfacePtr<IFieldDefinition> Field(IGeometryClass* featureClass, const char16_t* name) {
    InterfacePtr<IFieldList> fields;
    LONG index = -1;
    EXPECT_EQ(featureClass->Fields(fields.Reset()), S_OK);
    EXPECT_EQ(fields->FindField(BString(name), &index), S_OK);
    InterfacePtr<IFieldDefinition> field;
    EXPECT_EQ(fields->FieldAt(index, field.Reset()), S_OK);
    return field;
  }

  HRESULT Apply(IGeometryClass* featureClass, const char16_t* field, NetworkFieldDomainKind kind) {
    return ApplyNetworkFieldDomain(workspace_.Get(), featureClass, Field(featureClass, field).Get(), kind);
  }

  // The name of the field's domain ("<none>" without one).
  static std::u16string DomainName(IFieldDefinition* field) {
    InterfacePtr<IAttributeDomain> domain;
    field->Domain(domain.Reset());
    BString name;
    if (domain) domain->Name(&name);
    return domain ? std::u16string(name) : u"<none>";
  }

  static Codes CodesOf(IAttributeDomain* domain) {
    auto codes = As<ICodedValueSet>(InterfacePtr<IAttributeDomain>(domain));
    LONG count = 0;
    EXPECT_EQ(codes->CodeCount(&count), S_OK);
    Codes result;
    for (LONG i = 0; i < count; ++i) {
      Variant value, number;
      BString name;
      EXPECT_EQ(codes->CodeValue(i, &value), S_OK);
      EXPECT_EQ(codes->CodeName(i, &name), S_OK);
      EXPECT_EQ(VariantChangeType(&number, &value, 0, VT_I4), S_OK);
      result.emplace_back(number.lVal, std::u16string(name));
    }
    return result;
  }

  // The stored domain `name` of the file, through a workspace of its own.
  InterfacePtr<IAttributeDomain> StoredDomain(const char16_t* name) {
    fresh_ = OpenApart(path_);
    InterfacePtr<IAttributeDomain> domain;
    EXPECT_EQ(As<IWorkspaceDomainStore>(fresh_)->FindDomain(BString(name), domain.Reset()), S_OK);
    return domain;
  }

  // The field's default value as a 32-bit integer (-999 when it has none).
  static LONG DefaultOf(IFieldDefinition* field) {
    Variant value, number;
    field->DefaultValue(&value);
    if (value.vt == VT_NULL || value.vt == VT_EMPTY) return -999;
    EXPECT_EQ(VariantChangeType(&number, &value, 0, VT_I4), S_OK);
    return number.lVal;
  }

  // "<domain>|<default number>|<required>|<subtype fixed>" of the GDB_FieldInfo row of `field`.
  std::vector<std::string> FieldInfoRow(const char16_t* className, const char* field) {
    PlainConnection plain(path_);
    return plain.Rows(
        "SELECT DefaultDomainName, DefaultValueNumber, IsRequired, IsSubtypeFixed FROM GDB_FieldInfo "
        "WHERE FieldName = '" + std::string(field) +
        "' AND ClassID = (SELECT ID FROM GDB_ObjectClasses WHERE Name = '" + Utf16ToUtf8(className) + "')");
  }

  InterfacePtr<IWorkspace> fresh_;  // the workspace of the last read apart
};

// A domain made here: its codes and field type, the field bound to it (in memory and in the file)
// as a required field of fixed domain with the domain's default.
TEST_F(NetworkFieldDomainTest, MadeDomainsCarryTheirCodesAndDefaults) {
  struct Case {
    NetworkFieldDomainKind kind;
    const char16_t* field;
    const char16_t* domain;
    Codes codes;
    LONG defaultValue;
  } cases[] = {
      {NetworkFieldDomainKind::kEnabled, u"Enabled", u"EnabledDomain", {{0, u"False"}, {1, u"True"}}, 1},
      {NetworkFieldDomainKind::kAncillaryRole,
       u"AncillaryRole",
       u"AncillaryRoleDomain",
       {{0, u"None"}, {1, u"Source"}, {2, u"Sink"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.domain));
    auto valves = CreateClass(c.field == std::u16string(u"Enabled") ? u"Valves" : u"Sources", Short(7));
    ASSERT_EQ(Apply(valves.Get(), c.field, c.kind), S_OK) << Utf16ToUtf8(PendingError());
    auto live = Field(valves.Get(), c.field);
    EXPECT_EQ(DomainName(live.Get()), c.domain);
    EXPECT_EQ(DefaultOf(live.Get()), c.defaultValue);

    const char16_t* className = c.field == std::u16string(u"Enabled") ? u"Valves" : u"Sources";
    auto stored = StoredDomain(c.domain);
    ASSERT_TRUE(stored);
    EXPECT_EQ(CodesOf(stored.Get()), c.codes);
    LONG fieldType = -1;
    EXPECT_EQ(stored->FieldType(&fieldType), S_OK);
    EXPECT_EQ(fieldType, kFieldTypeSmallInteger);

    auto reread = Field(Reopened(className).Get(), c.field);
    EXPECT_EQ(DomainName(reread.Get()), c.domain);
    EXPECT_EQ(DefaultOf(reread.Get()), c.defaultValue);
    VARIANT_BOOL required = VARIANT_FALSE, fixed = VARIANT_FALSE;
    EXPECT_EQ(reread->IsRequired(&required), S_OK);
    EXPECT_EQ(reread->IsSubtypeFixed(&fixed), S_OK);
    EXPECT_TRUE(required);
    EXPECT_TRUE(fixed);
    EXPECT_EQ(FieldInfoRow(className, Utf16ToUtf8(c.field).c_str()),
              std::vector<std::string>{Utf16ToUtf8(c.domain) + "|" + std::to_string(c.defaultValue) + ".0|1|1"});
  }
}

// A domain that exists already is reused (one domain of the name, its codes unchanged), and the
// field keeps its own default value as an integer: integers as they are, single and double truncated
// toward zero, none 0.
TEST_F(NetworkFieldDomainTest, ReusedDomainKeepsTheFieldsDefaultAsAnInteger) {
  ASSERT_EQ(Apply(CreateClass(u"First").Get(), u"Enabled", NetworkFieldDomainKind::kEnabled), S_OK);
  struct Case {
    const char16_t* className;
    Variant fieldDefault;
    LONG expected;
  } cases[] = {
      {u"NoDefault", Variant(), 0},       {u"ShortOne", Short(1), 1},        {u"LongOne", Variant(int32_t{1}), 1},
      {u"Double09", Variant(0.9), 0},     {u"Double19", Variant(1.9), 1},    {u"SingleNeg", Single(-1.7f), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.className));
    auto made = CreateClass(c.className, c.fieldDefault);
    ASSERT_EQ(Apply(made.Get(), u"Enabled", NetworkFieldDomainKind::kEnabled), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(DefaultOf(Field(made.Get(), u"Enabled").Get()), c.expected);
  }
  auto reread = Field(Reopened(u"Double09").Get(), u"Enabled");
  EXPECT_EQ(DomainName(reread.Get()), u"EnabledDomain");
  EXPECT_EQ(DefaultOf(reread.Get()), 0);
  PlainConnection plain(path_);
  EXPECT_EQ(plain.Rows("SELECT COUNT(*) FROM GDB_Domains WHERE DomainName = 'EnabledDomain'"),
            std::vector<std::string>{"1"});
}

// The subtypes of the class get the field's domain and, when they have no default value for the
// field, the field's default; a subtype whose domain is the field's already is left as it was, its
// null default included.
TEST_F(NetworkFieldDomainTest, SubtypesTakeTheDomainUnlessTheyHaveItAlready) {
  ASSERT_EQ(Apply(CreateClass(u"First").Get(), u"Enabled", NetworkFieldDomainKind::kEnabled), S_OK);
  auto valves = CreateClass(u"Valves", Short(1));
  auto subtypes = As<IClassSubtypes>(valves);
  ASSERT_EQ(subtypes->SetSubtypeFieldName(BString(u"KIND")), S_OK) << Utf16ToUtf8(PendingError());
  for (LONG code : {1, 2, 3}) ASSERT_EQ(subtypes->AddSubtype(code, BString(u"Kind")), S_OK);
  ASSERT_EQ(subtypes->SetDefaultSubtypeCode(1), S_OK);
  InterfacePtr<IAttributeDomain> enabledDomain;
  ASSERT_EQ(As<IWorkspaceDomainStore>(workspace_)->FindDomain(BString(u"EnabledDomain"), enabledDomain.Reset()), S_OK);
  ASSERT_EQ(subtypes->SetDomain(1, BString(u"Enabled"), enabledDomain.Get()), S_OK) << Utf16ToUtf8(PendingError());
  Variant null;
  null.vt = VT_NULL;
  for (LONG code : {1, 2}) ASSERT_EQ(subtypes->SetDefaultValue(code, BString(u"Enabled"), null), S_OK);
  ASSERT_EQ(subtypes->SetDefaultValue(3, BString(u"Enabled"), Short(0)), S_OK) << Utf16ToUtf8(PendingError());

  ASSERT_EQ(Apply(valves.Get(), u"Enabled", NetworkFieldDomainKind::kEnabled), S_OK) << Utf16ToUtf8(PendingError());

  // The stored defaults: subtype 1's null one untouched (a fresh workspace reads a stored null
  // default of a number field as 0, so the rows are read themselves).
  PlainConnection plain(path_);
  EXPECT_EQ(plain.Rows("SELECT Subtype, DefaultNumber FROM GDB_DefaultValues WHERE FieldName = 'Enabled' "
                       "ORDER BY Subtype"),
            (std::vector<std::string>{"1|NULL", "2|1.0", "3|0.0"}));
  subtypes = As<IClassSubtypes>(Reopened(u"Valves"));
  for (LONG code : {1, 2, 3}) {
    SCOPED_TRACE(code);
    InterfacePtr<IAttributeDomain> domain;
    EXPECT_EQ(subtypes->Domain(code, BString(u"Enabled"), domain.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    BString name;
    if (domain) domain->Name(&name);
    EXPECT_EQ(std::u16string(name), u"EnabledDomain");
  }
}

}  // namespace
}  // namespace network_field_domain_test
