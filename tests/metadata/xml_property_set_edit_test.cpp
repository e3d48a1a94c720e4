// XmlPropertySetEdit on the SQLite provider's classes: one class's document is committed, stamped,
// before the next is attached, and reads back in a fresh workspace; the commit's date reaches the
// library's own synchronisers.
#include "metadata/metadata_fixture.h"
#include "interfaces/classes.h"
#include "metadata/real_synchronizers.h"
#include "test_support/sqlite_fixture.h"

namespace {

using namespace sqlite_test;

class MetadataEditTest : public SqliteTest {
 protected:
  InterfacePtr<IMetadataStamping> NewEdit() {
    InterfacePtr<IMetadataStamping> edit;
    EXPECT_EQ(S_OK, edit.CreateInstance(CLSID_XmlPropertySetEdit, nullptr, CLSCTX_INPROC_SERVER));
    return edit;
  }

  // The text at `path` of the stored document of the table `name`, read through a fresh workspace;
  // "<none>" when there is none.
  std::string StoredText(const char16_t* name, const char* path) {
    Reopen();
    auto holder = InterfacePtr<IMetadataHolder>::ConstructQuery(OpenTable(name));
    InterfacePtr<IPropertyCollection> document;
    EXPECT_EQ(S_OK, holder->GetMetadata(document.Reset()));
    auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
    BSTR text = nullptr;
    if (!elements || elements->GetElementText(MetaText(path), &text) != S_OK) return "<none>";
    return MetaUtf8(text);
  }

  HRESULT Write(IMetadataStamping* edit, const char* path, const char* text) {
    VARIANT value = MetaValue(text);
    const HRESULT hr = edit->WriteItem(MetaText(path), value, 0, 0);
    VariantClear(&value);
    return hr;
  }
};

TEST_F(MetadataEditTest, CommitsOneClassBeforeAttachingTheNext) {
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID}});
  auto parcels = CreateTable(u"Parcels", fields);
  auto roads = CreateTable(u"Roads", fields);
  auto edit = NewEdit();
  VARIANT value;
  EXPECT_EQ(E_FAIL, edit->ReadItem(MetaText("idinfo"), &value));
  EXPECT_EQ(E_FAIL, Write(edit.Get(), "idinfo/citation/citeinfo/title", "x"));

  ASSERT_EQ(S_OK, edit->Attach(parcels.Get()));
  ASSERT_EQ(S_OK, Write(edit.Get(), "idinfo/citation/citeinfo/title", "Parcels"));
  ASSERT_EQ(S_OK, Write(edit.Get(), "Vorn/ModDate", "19990101"));
  ASSERT_EQ(S_OK, edit->ReadItem(MetaText("idinfo/citation/citeinfo/title"), &value));
  EXPECT_EQ("Parcels", JoinValues(&value));
  // Nothing reaches the class before the commit.
  EXPECT_EQ("<none>", StoredText(u"Parcels", "idinfo/citation/citeinfo/title"));

  ASSERT_EQ(S_OK, edit->Attach(roads.Get()));
  ASSERT_EQ(S_OK, Write(edit.Get(), "idinfo/citation/citeinfo/title", "Roads"));
  EXPECT_EQ("Parcels", StoredText(u"Parcels", "idinfo/citation/citeinfo/title"));
  const std::string modified = StoredText(u"Parcels", "Vorn/ModDate");
  EXPECT_EQ(8u, modified.size());
  EXPECT_NE("19990101", modified);
  EXPECT_EQ(8u, StoredText(u"Parcels", "Vorn/ModTime").size());
  EXPECT_EQ(8u, StoredText(u"Parcels", "Vorn/CreaDate").size());

  // An object without metadata: the attached class is committed, then nothing is attached.
  EXPECT_EQ(E_FAIL, edit->Attach(fields.Get()));
  EXPECT_EQ("Roads", StoredText(u"Roads", "idinfo/citation/citeinfo/title"));
  EXPECT_EQ(E_FAIL, Write(edit.Get(), "a", "b"));
}

TEST_F(MetadataEditTest, TheCommitHandsTheDateToTheSynchronizers) {
  auto table = CreateTable(u"Lakes", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  metadata_test::RealSynchronizers synchronizers;
  {
    auto edit = NewEdit();
    ASSERT_EQ(S_OK, edit->Attach(table.Get()));
  }
  // FGDCSynchronizer wrote the date it was sent as the metadata date, marked as its own.
  const std::string modified = StoredText(u"Lakes", "Vorn/ModDate");
  EXPECT_EQ(8u, modified.size());
  EXPECT_EQ(modified, StoredText(u"Lakes", "metainfo/metd"));
  auto holder = InterfacePtr<IMetadataHolder>::ConstructQuery(OpenTable(u"Lakes"));
  InterfacePtr<IPropertyCollection> document;
  ASSERT_EQ(S_OK, holder->GetMetadata(document.Reset()));
  VARIANT marks;
  ASSERT_EQ(S_OK, InterfacePtr<IMetadataElementsEx>::ConstructQuery(document)->GetAttributeValues(
                      MetaText("metainfo/metd"), MetaText("Sync"), &marks));
  EXPECT_EQ("TRUE", JoinValues(&marks));
}

TEST_F(MetadataEditTest, CommitsWhenReleasedAndDropsTheSyncMark) {
  auto table = CreateTable(u"Wells", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  {
    auto edit = NewEdit();
    ASSERT_EQ(S_OK, edit->Attach(table.Get()));
    ASSERT_EQ(S_OK, Write(edit.Get(), "idinfo/descript/abstract", "Water wells"));
  }
  EXPECT_EQ("Water wells", StoredText(u"Wells", "idinfo/descript/abstract"));
  // A ModDate a synchroniser marked loses the mark when the commit writes it.
  table = OpenTable(u"Wells");
  auto holder = InterfacePtr<IMetadataHolder>::ConstructQuery(table);
  InterfacePtr<IPropertyCollection> document;
  ASSERT_EQ(S_OK, holder->GetMetadata(document.Reset()));
  auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
  VARIANT mark = MetaValue("TRUE");
  ASSERT_EQ(S_OK, elements->SetElementAttribute(MetaText("Vorn/ModDate"), MetaText("Sync"), mark, 0));
  VariantClear(&mark);
  ASSERT_EQ(S_OK, holder->PutMetadata(document.Get()));
  {
    auto edit = NewEdit();
    ASSERT_EQ(S_OK, edit->Attach(table.Get()));
  }
  Reopen();
  holder = InterfacePtr<IMetadataHolder>::ConstructQuery(OpenTable(u"Wells"));
  ASSERT_EQ(S_OK, holder->GetMetadata(document.Reset()));
  auto reread = InterfacePtr<IMetadataElementsEx>::ConstructQuery(document);
  VARIANT marks;
  ASSERT_EQ(S_OK, reread->GetAttributeValues(MetaText("Vorn/ModDate"), MetaText("Sync"), &marks));
  EXPECT_EQ("<null>", JoinValues(&marks));
}

}  // namespace
