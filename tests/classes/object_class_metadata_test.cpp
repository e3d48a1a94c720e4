// Tests of a class's metadata, copy check, name object and extent transfer: documents got, put and
// synchronised through the provider's store (GDB_UserMetadata) or refused without one, the
// synchronisation pass run by the library's own metadata classes (the stored document read back),
// a shadowing double of the helper only to script failing steps, the provider's copy check and
// name object, and the extent into and out of an envelope.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bare_workspace.h"
#include "class_over_tables_fixture.h"
#include "com/class_ids.h"
#include "dictionary/class_double_registration.h"
#include "dictionary/elementless_document_double.h"
#include "dictionary/metadata_sync_doubles.h"
#include "dictionary/user_metadata_records.h"
#include "metadata/real_synchronizers.h"
#include "geometry/envelope.h"
#include "interfaces/metadata.h"
#include "system/text.h"
#include "test_support/unavailable_class.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace classes_test {
namespace {

using dictionary_test::ClassDoubleRegistration;

using dictionary_test::ItemsOf;
using dictionary_test::NewMetadataDocument;
using dictionary_test::WriteItem;
using dictionary_test::SyncRegistrations;
using dictionary_test::SyncScript;
using dictionary_test::SyncWriterDouble;
using dictionary_test::script;
using test_support::UnavailableClass;

class ObjectClassMetadataTest : public ClassOverTablesTest<TestObjectClass> {
 protected:
  void SetUp() override {
    ClassOverTablesTest::SetUp();
    script = &script_;
  }
  void TearDown() override {
    script = nullptr;
    ClassOverTablesTest::TearDown();
  }

  // The items of the stored document of `name` and `type` ("" for a new one, "<none>" when
  // unreadable).
  std::string Stored(const char16_t* name, LONG type) {
    InterfacePtr<IPropertyCollection> read;
    if (ReadUserMetadata(workspace_.Get(), BString(name), type, read.Reset()) != S_OK || !read) return "<none>";
    return ItemsOf(read.Get());
  }

  // The texts of the elements `path` selects in the stored document of `name` and `type`, joined by
  // "|" ("" for none, "<none>" without a document).
  std::string StoredTexts(const char16_t* name, LONG type, const char16_t* path) {
    InterfacePtr<IPropertyCollection> read;
    if (ReadUserMetadata(workspace_.Get(), BString(name), type, read.Reset()) != S_OK || !read) return "<none>";
    Variant value;
    if (FAILED(read->GetProperty(BString(path), &value))) return "<failed>";
    return dictionary_test::JoinedTexts(value);
  }

  SyncScript script_;
};

TEST_F(ObjectClassMetadataTest, DocumentsArePutAndGotThroughTheWorkspaceStore) {
  auto holder = Face<IMetadataHolder>(NewClass(false));
  InterfacePtr<IPropertyCollection> document;
  ASSERT_EQ(holder->GetMetadata(document.Reset()), S_OK);
  ASSERT_TRUE(document);
  EXPECT_EQ(ItemsOf(document.Get()), "");
  ASSERT_EQ(WriteItem(document.Get(), u"Title", u"Parcels"), S_OK);
  EXPECT_EQ(holder->PutMetadata(document.Get()), S_OK);
  // Stored under the class's name and its dataset type (10, a table), read back the same way.
  EXPECT_EQ(Stored(u"PARCELS", 10), "Title=Parcels;");
  EXPECT_EQ(Stored(u"PARCELS", 5), "");
  ASSERT_EQ(holder->GetMetadata(document.Reset()), S_OK);
  EXPECT_EQ(ItemsOf(document.Get()), "Title=Parcels;");

  EXPECT_EQ(holder->GetMetadata(nullptr), E_POINTER);
  EXPECT_EQ(holder->PutMetadata(nullptr), E_POINTER);
}

TEST_F(ObjectClassMetadataTest, WorkspaceWithoutServicesHasNoDocumentsAndNoSay) {
  metadata_test::RealSynchronizers synchronizers;
  TestObjectClass* made = NewClass(true);
  InterfacePtr<IWorkspace> bare;
  bare.Attach(NewComObject<BareWorkspace>());
  made->SetWorkspace(bare.Get());
  InterfacePtr<IPropertyCollection> document;
  EXPECT_EQ(Face<IMetadataHolder>(made)->GetMetadata(document.Reset()), S_OK);
  EXPECT_FALSE(document);
  InterfacePtr<IPropertyCollection> other = NewMetadataDocument();
  EXPECT_EQ(Face<IMetadataHolder>(made)->PutMetadata(other.Get()), E_NOINTERFACE);
  EXPECT_EQ(Face<IMetadataHolder>(made)->SynchronizeMetadata(0, 0), E_NOINTERFACE);
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(Face<IDatasetCopyCheck>(made)->CanCopyDataset(&can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  InterfacePtr<IUnknown> nameObject;
  EXPECT_EQ(Face<IDatasetNameQuery>(made)->DatasetNameObject(nameObject.Reset()), S_OK);
  EXPECT_FALSE(nameObject);
}

TEST_F(ObjectClassMetadataTest, UnreachableWorkspaceGivesEFail) {
  TestObjectClass* made = NewClass(false);
  made->workspaceFailure = E_UNEXPECTED;
  InterfacePtr<IPropertyCollection> document;
  EXPECT_EQ(Face<IMetadataHolder>(made)->GetMetadata(document.Reset()), E_FAIL);
  InterfacePtr<IPropertyCollection> other = NewMetadataDocument();
  EXPECT_EQ(Face<IMetadataHolder>(made)->PutMetadata(other.Get()), E_FAIL);
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(Face<IDatasetCopyCheck>(made)->CanCopyDataset(&can), E_FAIL);
  EXPECT_EQ(can, VARIANT_TRUE);
  EXPECT_EQ(Face<IDatasetCopyCheck>(made)->CanCopyDataset(nullptr), E_POINTER);
  InterfacePtr<IUnknown> nameObject;
  EXPECT_EQ(Face<IDatasetNameQuery>(made)->DatasetNameObject(nameObject.Reset()), E_FAIL);
  EXPECT_EQ(Face<IDatasetNameQuery>(made)->DatasetNameObject(nullptr), E_POINTER);
}

TEST_F(ObjectClassMetadataTest, SynchronisingAFeatureClassWritesItsValuesAndSectionsAndStoresTheDocument) {
  metadata_test::RealSynchronizers synchronizers;
  ASSERT_EQ(Face<IMetadataHolder>(NewClass(true))->SynchronizeMetadata(4, 60), S_OK);
  EXPECT_EQ(StoredTexts(u"POLES", 5, u"idinfo/citation/citeinfo/title"), "POLES");
  EXPECT_EQ(StoredTexts(u"POLES", 5, u"idinfo/citation/citeinfo/geoform"), "vector digital data");
  EXPECT_EQ(StoredTexts(u"POLES", 5, u"idinfo/natvform"), "SQLite geodatabase table");
  EXPECT_EQ(StoredTexts(u"POLES", 5, u"spdoinfo/direct"), "Vector");
  EXPECT_EQ(StoredTexts(u"POLES", 5, u"spdoinfo/ptvctinf/vornterm/efeatyp"), "Simple");
  EXPECT_EQ(StoredTexts(u"POLES", 5, u"eainfo/detailed/enttyp/enttypl"), "POLES");
  EXPECT_EQ(StoredTexts(u"POLES", 5, u"eainfo/detailed/attr/attrlabl"), "OBJECTID|SHAPE");
  // An object class hands the workspace-location step no dataset: no location is written.
  EXPECT_EQ(StoredTexts(u"POLES", 5, u"idinfo/citation/citeinfo/onlink"), "");
  EXPECT_EQ(StoredTexts(u"POLES", 5, u"metainfo/metd"), StoredTexts(u"POLES", 5, u"Vorn/SyncDate"));
}

TEST_F(ObjectClassMetadataTest, SynchronisingATableWritesNoSpatialSections) {
  metadata_test::RealSynchronizers synchronizers;
  ASSERT_EQ(Face<IMetadataHolder>(NewClass(false))->SynchronizeMetadata(1, 0), S_OK);
  EXPECT_EQ(StoredTexts(u"PARCELS", 10, u"idinfo/citation/citeinfo/title"), "PARCELS");
  EXPECT_EQ(StoredTexts(u"PARCELS", 10, u"idinfo/citation/citeinfo/geoform"), "tabular digital data");
  EXPECT_EQ(StoredTexts(u"PARCELS", 10, u"spdoinfo"), "");
  EXPECT_EQ(StoredTexts(u"PARCELS", 10, u"spref"), "");
  EXPECT_EQ(StoredTexts(u"PARCELS", 10, u"eainfo/detailed/attr/attrlabl"), "OBJECTID|NAME");
}

TEST_F(ObjectClassMetadataTest, ADeclinedOrFailedPassStoresNothing) {
  auto holder = Face<IMetadataHolder>(NewClass(true));
  {
    // The user switched synchronisation off: the real helper declines, nothing is written.
    metadata_test::RealSynchronizers synchronizers;
    InterfacePtr<IPropertyCollection> document = NewMetadataDocument();
    ASSERT_EQ(WriteItem(document.Get(), u"Vorn/Sync", u"FALSE"), S_OK);
    ASSERT_EQ(holder->PutMetadata(document.Get()), S_OK);
    EXPECT_EQ(holder->SynchronizeMetadata(0, 0), S_FALSE);
    EXPECT_EQ(Stored(u"POLES", 5), "");
    ASSERT_EQ(holder->PutMetadata(NewMetadataDocument().Get()), S_OK);
  }
  // Each failing step ends the pass with its code before the document goes back to the store; no
  // real input makes these steps fail, so a shadowing double of the helper scripts them.
  SyncRegistrations registered;
  for (const char* step : {"begin 4 60", "environment", "geometry", "feature class 0", "entity 0",
                           "workspace location", "end"}) {
    script_.log.clear();
    script_.failingStep = step;
    script_.failure = E_ACCESSDENIED;
    EXPECT_EQ(holder->SynchronizeMetadata(4, 60), E_ACCESSDENIED) << step;
    EXPECT_EQ(script_.log.back(), step);
    EXPECT_EQ(Stored(u"POLES", 5), "") << step;
  }
}

TEST_F(ObjectClassMetadataTest, SynchronisingNeedsTheMetadataClasses) {
  metadata_test::RealSynchronizers synchronizers;
  auto holder = Face<IMetadataHolder>(NewClass(true));
  {
    // A document without IXmlDocumentProperties.
    dictionary_test::ElementlessDocumentRegistration plainDocuments;
    EXPECT_EQ(holder->SynchronizeMetadata(0, 0), E_NOINTERFACE);
  }
  {
    // No synchroniser: the pass ends after its start, nothing stored.
    UnavailableClass noSynchronizer{CLSID_MetadataSynchronizer};
    EXPECT_TRUE(FAILED(holder->SynchronizeMetadata(0, 0)));
    EXPECT_EQ(Stored(u"POLES", 5), "");
  }
  // No synchronisation helper.
  UnavailableClass noHelper{CLSID_FGDCSynchronizationHelper};
  EXPECT_EQ(holder->SynchronizeMetadata(0, 0), E_FAIL);
  EXPECT_EQ(Stored(u"POLES", 5), "");
}

TEST_F(ObjectClassMetadataTest, CopyCheckAndNameObjectComeFromTheProvider) {
  TestObjectClass* made = NewClass(true);
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(Face<IDatasetCopyCheck>(made)->CanCopyDataset(&can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  made->SetName(BString(u"GONE"));
  EXPECT_EQ(Face<IDatasetCopyCheck>(made)->CanCopyDataset(&can), S_OK);
  EXPECT_EQ(can, VARIANT_FALSE);

  InterfacePtr<IUnknown> nameObject;
  ASSERT_EQ(Face<IDatasetNameQuery>(made)->DatasetNameObject(nameObject.Reset()), S_OK);
  auto info = sqlite_test::As<IDatasetQueryInfo>(nameObject);
  BString text;
  EXPECT_EQ(info->DatasetName(&text), S_OK);
  EXPECT_EQ(std::u16string(text), u"GONE");
  EXPECT_EQ(info->NativeForm(&text), S_OK);
  EXPECT_EQ(std::u16string(text), u"SQLite geodatabase table");
}

TEST_F(ObjectClassMetadataTest, ExtentGoesIntoAndOutOfAnEnvelope) {
  TestObjectClass* made = NewClass(true);
  auto envelope = sqlite_test::Create<IImportedShape>(CLSID_EnvelopeGeometry);
  ASSERT_EQ(envelope->PutCoords(1, 2, 3, 4), S_OK);
  envelope->SetZMin(7);
  EXPECT_EQ(made->SetExtentFromEnvelope(envelope.Get()), S_OK);

  auto filled = sqlite_test::Create<IImportedShape>(CLSID_EnvelopeGeometry);
  ASSERT_EQ(made->FillEnvelopeWithExtent(filled.Get()), S_OK);
  WKSEnvelope read{};
  ASSERT_EQ(filled->QueryWKSEnvelope(&read), S_OK);
  EXPECT_EQ((std::vector<double>{read.XMin, read.YMin, read.XMax, read.YMax}), (std::vector<double>{1, 2, 3, 4}));
  double zMin = 0;
  filled->ZMin(&zMin);
  EXPECT_TRUE(std::isnan(zMin));  // the ranges are not taken from the envelope

  // An empty envelope empties the extent; filling then gives an empty envelope.
  ASSERT_EQ(envelope->SetEmpty(), S_OK);
  EXPECT_EQ(made->SetExtentFromEnvelope(envelope.Get()), S_OK);
  ASSERT_EQ(made->FillEnvelopeWithExtent(filled.Get()), S_OK);
  VARIANT_BOOL empty = VARIANT_FALSE;
  EXPECT_EQ(filled->IsEmpty(&empty), S_OK);
  EXPECT_EQ(empty, VARIANT_TRUE);
  EXPECT_EQ(made->SetExtentFromEnvelope(nullptr), E_POINTER);
}

}  // namespace
}  // namespace classes_test
