// The fixture of the FGDC builder tests that describe stored classes: a new geodatabase file
// (sqlite_test::SqliteTest) beside a metadata document made by class ID, with helpers that read the
// document back by path in UTF-8 and write it as a user would.
#pragma once

#include <string>

#include "interfaces/classes.h"
#include "metadata/fgdc_builders.h"
#include "metadata/metadata_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace fgdc_test {

class FgdcClassTest : public sqlite_test::SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    ASSERT_EQ(S_OK, document_.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER));
    ASSERT_EQ(S_OK, Load("<metadata/>"));
  }

  HRESULT Load(const std::string& xml) { return document_->LoadFromText(MetaText(xml)); }

  // The texts of the elements `path` selects joined by "|"; "" when none; "FAILED" when the read fails.
  std::string Text(const std::string& path) {
    VARIANT value;
    VariantInit(&value);
    if (FAILED(InterfacePtr<IPropertyCollection>::ConstructQuery(document_)->GetProperty(MetaText(path), &value)))
      return "FAILED";
    return value.vt == VT_EMPTY ? "" : JoinValues(&value);
  }

  LONG Count(const std::string& path) {
    LONG count = -1;
    document_->CountElements(MetaText(path), &count);
    return count;
  }

  // The attribute `name` of every element `path` selects, joined by "|".
  std::string Attribute(const std::string& path, const std::string& name) {
    VARIANT values;
    VariantInit(&values);
    if (FAILED(document_->GetAttributeValues(MetaText(path), MetaText(name), &values))) return "FAILED";
    return JoinValues(&values);
  }

  // The XML of the element `path` selects.
  std::string Xml(const std::string& path) {
    BSTR xml = nullptr;
    EXPECT_TRUE(SUCCEEDED(document_->GetNodeXml(MetaText(path), &xml)));
    return MetaUtf8(xml);
  }

  // Writes `text` at `path` as a user does (not a synchronizer write: the element loses its mark).
  HRESULT UserWrite(const std::string& path, const std::string& text) {
    VARIANT value = MetaValue(text);
    const HRESULT hr = document_->SetElement(MetaText(path), value, 0, 0, VARIANT_FALSE);
    VariantClear(&value);
    return hr;
  }

  // The class `name` opened through a workspace of its own on the file (a second connection that
  // shares nothing with the workspace that made it), as an item carries it.
  Variant FreshClass(const char16_t* name) {
    fresh_ = OpenApart(path_);
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(S_OK, sqlite_test::As<IWorkspaceTableAccess>(fresh_)->OpenClassByName(BString(name), opened.Reset()))
        << Utf16ToUtf8(sqlite_test::PendingError());
    return Variant(static_cast<IUnknown*>(opened.Get()));
  }

  InterfacePtr<IMetadataElementsEx> document_;
  InterfacePtr<IWorkspace> fresh_;  // the workspace of the last FreshClass
};

}  // namespace fgdc_test
