// A stored relationship class's metadata document through the SQLite workspace's store (one
// GDB_UserMetadata row of the class's dataset type and name), the synchronisation's refusal of a
// document that is no XmlPropertySet, and the workspace's two questions about the class. The full
// synchronisation with the real synchronisers is tested in tests/metadata's end-to-end file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/elementless_document_double.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/metadata.h"
#include "interfaces/properties.h"
#include "relationship_fixture.h"

namespace sqlite_test {
namespace {

class RelationshipMetadataTest : public RelationshipFixture {};

std::string TitleOf(IPropertyCollection* document) {
  auto elements = As<IMetadataElements>(document);
  BSTR title = nullptr;
  if (!elements || elements->GetElementText(BString(u"idinfo/citation/citeinfo/title"), &title) != S_OK)
    return "<none>";
  return Utf16ToUtf8(Take(title));
}

TEST_F(RelationshipMetadataTest, TheDocumentIsKeptByTheWorkspacesStore) {
  auto relationshipClass = Load(u"ParcelOwners", Record());
  auto holder = As<IMetadataHolder>(relationshipClass);
  InterfacePtr<IPropertyCollection> document;
  ASSERT_EQ(holder->GetMetadata(document.Reset()), S_OK);
  // Starts at the opposite of the expected value, so a call that leaves the flag unwritten fails
  // the check. With no row stored yet, GetMetadata still hands out a document, marked as new.
  VARIANT_BOOL isNew = VARIANT_FALSE;
  ASSERT_EQ(As<IMetadataElements>(document)->WasCreatedNew(&isNew), S_OK);
  EXPECT_EQ(isNew, VARIANT_TRUE);
  Variant title(u"Owners of parcels");
  ASSERT_EQ(As<IMetadataElements>(document)->SetElement(BString(u"idinfo/citation/citeinfo/title"), title, 0, 0,
                                                        VARIANT_FALSE),
            S_OK);
  ASSERT_EQ(holder->PutMetadata(document.Get()), S_OK);
  const auto stored = PlainConnection(path_).Rows("SELECT Name, DatasetType, CAST(Xml AS TEXT) FROM GDB_UserMetadata");
  ASSERT_EQ(stored.size(), 1u);
  // Position 0 makes this a prefix check: name, dataset type 11, then the XML declaration, joined
  // by "|".
  EXPECT_EQ(stored[0].find("ParcelOwners|11|<?xml version = \"1.0\"?>"), 0u) << stored[0];
  EXPECT_NE(stored[0].find("<title>Owners of parcels</title>"), std::string::npos) << stored[0];
  InterfacePtr<IPropertyCollection> again;
  ASSERT_EQ(holder->GetMetadata(again.Reset()), S_OK);
  EXPECT_EQ(TitleOf(again.Get()), "Owners of parcels");

  EXPECT_EQ(holder->GetMetadata(nullptr), E_POINTER);
  EXPECT_EQ(holder->PutMetadata(nullptr), E_POINTER);
  {
    // A document without the element interface (no real class makes one) is no XmlPropertySet to
    // synchronise: refused, the stored document unchanged.
    dictionary_test::ElementlessDocumentRegistration plainDocuments;
    EXPECT_EQ(holder->SynchronizeMetadata(1, 0), E_FAIL);
  }
  // Cutting the 16 characters of "ParcelOwners|11|" off the earlier row leaves just its XML, which
  // must match in full.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT CAST(Xml AS TEXT) FROM GDB_UserMetadata"),
            std::vector<std::string>{stored[0].substr(std::string("ParcelOwners|11|").size())});

  TestRelationshipClass::Of(relationshipClass.Get()).workspace = nullptr;
  EXPECT_EQ(holder->GetMetadata(again.Reset()), E_FAIL);
  // This pointer held a document from the read above; the failed call must leave it empty.
  EXPECT_FALSE(again);
  EXPECT_EQ(holder->PutMetadata(document.Get()), E_FAIL);
}

TEST_F(RelationshipMetadataTest, TheWorkspaceAnswersTheCopyCheckAndTheNameQuery) {
  auto relationshipClass = Load(u"ParcelOwners", Record());
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an unwritten flag cannot pass for an
  // answer.
  VARIANT_BOOL expected = VARIANT_FALSE, can = 7;
  ASSERT_EQ(As<IWorkspaceDatasetCheck>(workspace_)->Check(kDatasetTypeRelationshipClass, BString(u"ParcelOwners"),
                                                          &expected),
            S_OK);
  auto check = As<IDatasetCopyCheck>(relationshipClass);
  EXPECT_EQ(check->CanCopyDataset(&can), S_OK);
  EXPECT_EQ(can, expected);
  EXPECT_EQ(check->CanCopyDataset(nullptr), E_POINTER);

  auto query = As<IDatasetNameQuery>(relationshipClass);
  InterfacePtr<IUnknown> object;
  ASSERT_EQ(query->DatasetNameObject(object.Reset()), S_OK);
  BString text;
  auto info = As<IDatasetQueryInfo>(object);
  EXPECT_EQ(info->DatasetName(&text), S_OK);
  EXPECT_EQ(WideTextOf(text), u"ParcelOwners");
  EXPECT_EQ(info->NativeForm(&text), S_OK);
  EXPECT_EQ(WideTextOf(text), u"SQLite geodatabase table");

  TestRelationshipClass::Of(relationshipClass.Get()).workspace = nullptr;
  EXPECT_EQ(check->CanCopyDataset(&can), E_FAIL);
  // The flag reads VARIANT_TRUE even beside a failure, so callers must test the HRESULT first.
  EXPECT_EQ(can, VARIANT_TRUE);
  EXPECT_EQ(query->DatasetNameObject(object.Reset()), E_FAIL);
  EXPECT_FALSE(object);
}

// A workspace without the store, the check or the query: nothing to read, nowhere to write.
TEST_F(RelationshipMetadataTest, AWorkspaceWithoutTheServices) {
  // Declared before the class that will point to it, so it is destroyed after that class.
  dictionary_test::WorkspaceStandIn bare(
      workspace_.Get(), 1, {IID_IWorkspaceMetadataStore, IID_IWorkspaceDatasetCheck, IID_IWorkspaceDatasetQuery});
  auto relationshipClass = Load(u"ParcelOwners", Record());
  TestRelationshipClass::Of(relationshipClass.Get()).workspace.Assign(static_cast<IWorkspace*>(&bare));
  auto holder = As<IMetadataHolder>(relationshipClass);
  InterfacePtr<IPropertyCollection> document;
  // A missing store reads as "no document" with S_OK, while writing to it is an error.
  EXPECT_EQ(holder->GetMetadata(document.Reset()), S_OK);
  EXPECT_FALSE(document);
  EXPECT_EQ(holder->PutMetadata(Create<IPropertyCollection>(CLSID_XmlPropertySet).Get()), E_NOINTERFACE);
  EXPECT_EQ(holder->SynchronizeMetadata(1, 0), E_FAIL);
  // Starts false, which proves that the failing call itself writes VARIANT_TRUE.
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(As<IDatasetCopyCheck>(relationshipClass)->CanCopyDataset(&can), E_NOINTERFACE);
  EXPECT_EQ(can, VARIANT_TRUE);
  InterfacePtr<IUnknown> object;
  // Unlike the copy check, a missing name query is no failure: S_OK with a null object.
  EXPECT_EQ(As<IDatasetNameQuery>(relationshipClass)->DatasetNameObject(object.Reset()), S_OK);
  EXPECT_FALSE(object);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM GDB_UserMetadata"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace sqlite_test
