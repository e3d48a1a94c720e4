// The fixture of the GDB_FieldInfo tests (field_info_records_test, field_info_comparison_test): the
// system-table fixture's new geodatabase, rows stored with plain SQL, the stored rows read back with
// plain SQLite, and fields made to a description (alias, model name, domain, default value, flags).
// The test's thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "interfaces/system_table_access.h"
#include "ole/error_info.h"
#include "test_support/named_domain.h"
#include "test_support/provider_object_class.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {

// What a test field holds; a default value of VT_EMPTY sets none.
struct FieldSetup {
  const char16_t* name;
  LONG type = kFieldTypeDouble;
  const char16_t* alias = nullptr;
  const char16_t* model = nullptr;
  const char16_t* domain = nullptr;
  Variant defaultValue{};
  bool required = false;
  bool subtypeFixed = false;
  bool editable = true;
};

// The failing interface of the thread's pending error information (which is cleared) and its
// description; GUID_NULL and empty for none.
inline std::pair<GUID, std::u16string> PendingErrorOf() {
  InterfacePtr<IErrorInfo> info;
  GUID guid = GUID_NULL;
  if (GetErrorInfo(0, info.Reset()) != S_OK || !info) return {guid, {}};
  BSTR text = nullptr;
  info->GetGUID(&guid);
  info->GetDescription(&text);
  return {guid, Take(text)};
}

class FieldInfoTest : public SystemTableTest {
 protected:
  // A stand-in for the object class of ID `classId` over a new table of its own (no subtype field),
  // standing as a dataset of `type`.
  InterfacePtr<IGeometryClass> ClassDouble(LONG classId, LONG type = kDatasetTypeTable) {
    const std::u16string name = u"Class" + Wide(std::to_string(classId)) + u"_" + Wide(std::to_string(++tables_));
    auto table = CreateTableWithoutRecords(name.c_str(), MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    auto objectClass = test_support::ProviderObjectClass::Over<IGeometryClass>(table, classId);
    test_support::ProviderObjectClass::Of(objectClass.Get()).datasetType = type;
    return objectClass;
  }

  void TearDown() override { As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches(); }

  // Replaces the rows of `workspace` with `values` ("(ClassID, FieldName, DefaultDomainName,
  // DefaultValueString, DefaultValueNumber)", comma-separated); the other columns as stored plain.
  void Fill(IWorkspace* workspace, const std::u16string& values) {
    ASSERT_EQ(workspace->ExecuteSQL(BString(u"DELETE FROM GDB_FieldInfo")), S_OK);
    if (values.empty()) return;
    const std::u16string insert =
        u"INSERT INTO GDB_FieldInfo (ClassID, FieldName, DefaultDomainName, DefaultValueString, "
        u"DefaultValueNumber) VALUES " + values;
    ASSERT_EQ(workspace->ExecuteSQL(BString(insert.c_str())), S_OK) << Utf16ToUtf8(PendingError());
  }

  // Every stored row, all ten columns "|"-separated, ordered by class and field name.
  std::vector<std::string> StoredRows() {
    return PlainConnection(path_).Rows(
        "SELECT ClassID, FieldName, AliasName, ModelName, DefaultDomainName, DefaultValueString, "
        "DefaultValueNumber, IsRequired, IsSubtypeFixed, IsEditable FROM GDB_FieldInfo ORDER BY ClassID, FieldName");
  }

  static InterfacePtr<IFieldDefinition> MakeField(const FieldSetup& setup) {
    auto field = Create<IFieldDefinitionEdit>(CLSID_Field);
    EXPECT_EQ(field->SetName(BString(setup.name)), S_OK);
    EXPECT_EQ(field->SetType(setup.type), S_OK);
    if (setup.alias) {
      EXPECT_EQ(field->SetAliasName(BString(setup.alias)), S_OK);
    }
    if (setup.model) {
      EXPECT_EQ(As<IAliasText>(field)->SetModelName(BString(setup.model)), S_OK);
    }
    if (setup.domain) {
      InterfacePtr<IAttributeDomain> domain;
      domain.Attach(NewComObject<test_support::NamedDomain>());
      EXPECT_EQ(domain->SetName(BString(setup.domain)), S_OK);
      EXPECT_EQ(field->SetDomain(domain.Get()), S_OK);
    }
    if (setup.defaultValue.vt != VT_EMPTY) {
      EXPECT_EQ(field->SetDefaultValue(setup.defaultValue), S_OK);
    }
    EXPECT_EQ(field->SetIsRequired(setup.required ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    EXPECT_EQ(field->SetIsSubtypeFixed(setup.subtypeFixed ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    field->SetIsEditable(setup.editable ? VARIANT_TRUE : VARIANT_FALSE);
    return As<IFieldDefinition>(field);
  }

 private:
  int tables_ = 0;
};

}  // namespace sqlite_test
