// The schema edits of a stored relationship class on a real file: labels and the composite flag
// stored only when they change (and kept by the object only once stored), renames (a taken name, an
// invalid table name, the own name in other case, a failure undone, the metadata row and the
// workspace's open-class cache following), deletion once, and moves into and out of a feature
// dataset, also of a class made inside one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/datasets.h"
#include "interfaces/properties.h"
#include "interfaces/workspace_services.h"
#include "relationship_fixture.h"

namespace sqlite_test {
namespace {


class RelationshipSchemaEditTest : public RelationshipFixture {
 protected:
  // The class `name` recorded as `record` and opened by the workspace: the provider's own class,
  // held in the workspace's open-class cache.
  InterfacePtr<IRelationshipClassAccess> OpenStored(const char16_t* name, const RecordSpec& record = Record()) {
    Load(name, record);
    return Opened(name);
  }
  // The recorded class `name` opened by the workspace.
  InterfacePtr<IRelationshipClassAccess> Opened(const char16_t* name) {
    InterfacePtr<IUnknown> opened;
    EXPECT_EQ(Access()->OpenRelationshipClass(BString(name), opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return As<IRelationshipClassAccess>(opened);
  }
  // The values of `columns` of the GDB_RelClasses rows, read by another connection.
  std::vector<std::string> Stored(const std::string& columns) {
    return PlainConnection(path_).Rows("SELECT " + columns + " FROM GDB_RelClasses ORDER BY ID");
  }
  // A relationship rule of class `classId` with the ID `ruleId`: its GDB_ValidRules and GDB_RelRules
  // rows.
  void AddRuleRows(LONG classId, LONG ruleId) {
    const std::u16string id = Wide(std::to_string(ruleId)), owner = Wide(std::to_string(classId));
    ASSERT_EQ(Execute((u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID) VALUES (" + id + u", 5, " + owner + u")")
                          .c_str()),
              S_OK);
    ASSERT_EQ(Execute((u"INSERT INTO GDB_RelRules (RuleID) VALUES (" + id + u")").c_str()), S_OK);
  }
  std::vector<std::string> RuleRows() {
    return PlainConnection(path_).Rows(
        "SELECT v.ID, v.ClassID FROM GDB_ValidRules v JOIN GDB_RelRules r ON r.RuleID = v.ID ORDER BY v.ID");
  }
  std::vector<std::string> MetadataRows() {
    return PlainConnection(path_).Rows("SELECT Name, DatasetType FROM GDB_UserMetadata ORDER BY Name");
  }
  // The class's metadata document put back under it, which stores its row.
  void PutDocument(IUnknown* relationshipClass) {
    auto holder = As<IMetadataHolder>(relationshipClass);
    InterfacePtr<IPropertyCollection> document;
    ASSERT_EQ(holder->GetMetadata(document.Reset()), S_OK);
    ASSERT_EQ(holder->PutMetadata(document.Get()), S_OK);
  }
  static std::u16string NameOf(IUnknown* dataset) {
    BString name;
    EXPECT_EQ(As<IDataset>(dataset)->Name(&name), S_OK);
    return WideTextOf(name);
  }
  // The class the workspace's open-class cache holds under `name`, or null.
  InterfacePtr<IUnknown> Cached(const char16_t* name) {
    InterfacePtr<IUnknown> cached;
    As<IWorkspaceObjectCache>(workspace_)->FindCachedRelationshipClass(BString(name), cached.Reset());
    return cached;
  }
};

TEST_F(RelationshipSchemaEditTest, LabelsAndCompositeAreStoredOnlyWhenTheyChange) {
  auto relationshipClass = Load(u"ParcelOwners", Record());
  auto edit = As<IRelationshipClassSchemaEdit>(relationshipClass);
  // Changed behind the object's back: an edit that stores nothing leaves these in place.
  ASSERT_EQ(Execute(u"UPDATE GDB_RelClasses SET ForwardLabel = 'x', BackwardLabel = 'x', IsComposite = 5"), S_OK);
  using LabelSetter = HRESULT (IRelationshipClassSchemaEdit::*)(BSTR);
  using LabelGetter = HRESULT (IRelationshipClassAccess::*)(BSTR*);
  const struct {
    LabelSetter set;
    LabelGetter get;
    const char16_t* label;
    const char* stored;
  } labels[] = {
      {&IRelationshipClassSchemaEdit::SetForwardLabel, &IRelationshipClassAccess::ForwardLabel, u"owns", "x|x"},
      {&IRelationshipClassSchemaEdit::SetForwardLabel, &IRelationshipClassAccess::ForwardLabel, u"Owns", "Owns|x"},
      {&IRelationshipClassSchemaEdit::SetBackwardLabel, &IRelationshipClassAccess::BackwardLabel, u"owned by",
       "Owns|x"},
      {&IRelationshipClassSchemaEdit::SetBackwardLabel, &IRelationshipClassAccess::BackwardLabel, u"owned BY",
       "Owns|owned BY"},
      {&IRelationshipClassSchemaEdit::SetBackwardLabel, &IRelationshipClassAccess::BackwardLabel, u"", "Owns|"},
  };
  for (const auto& c : labels) {
    SCOPED_TRACE(Utf16ToUtf8(c.label));
    EXPECT_EQ((edit.Get()->*c.set)(BString(c.label)), S_OK) << Utf16ToUtf8(PendingError());
    BString held;
    EXPECT_EQ((relationshipClass.Get()->*c.get)(&held), S_OK);
    EXPECT_EQ(WideTextOf(held), c.label);
    EXPECT_EQ(Stored("ForwardLabel, BackwardLabel"), std::vector<std::string>{c.stored});
  }
  const struct {
    VARIANT_BOOL flag;
    const char* stored;
  } composites[] = {{VARIANT_TRUE, "5"}, {VARIANT_FALSE, "0"}, {VARIANT_TRUE, "-1"}};
  for (const auto& c : composites) {
    EXPECT_EQ(edit->SetIsComposite(c.flag), S_OK);
    VARIANT_BOOL held = 0;
    EXPECT_EQ(relationshipClass->IsComposite(&held), S_OK);
    EXPECT_EQ(held, c.flag);
    EXPECT_EQ(Stored("IsComposite"), std::vector<std::string>{c.stored});
  }
}

TEST_F(RelationshipSchemaEditTest, CompositeIsRefusedOnAManyToManyClassButMayBeCleared) {
  auto relationshipClass = Load(u"ParcelOwners", Record(u"PARCEL_ID", u"OBJECTID", u"PARCEL_FK", VARIANT_FALSE,
                                                       kCardinalityManyToMany));
  auto edit = As<IRelationshipClassSchemaEdit>(relationshipClass);
  EXPECT_EQ(edit->SetIsComposite(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Stored("IsComposite"), std::vector<std::string>{"0"});
  EXPECT_EQ(edit->SetIsComposite(VARIANT_TRUE), E_INVALIDARG);
  VARIANT_BOOL held = VARIANT_TRUE;
  EXPECT_EQ(relationshipClass->IsComposite(&held), S_OK);
  EXPECT_EQ(held, VARIANT_FALSE);
  EXPECT_EQ(Stored("IsComposite"), std::vector<std::string>{"0"});
}

// A store that fails leaves the object telling what is stored.
TEST_F(RelationshipSchemaEditTest, AFailedStoreKeepsTheObjectsValues) {
  for (bool withoutWorkspace : {false, true}) {
    SCOPED_TRACE(withoutWorkspace ? "no workspace" : "no row");
    ASSERT_EQ(Execute(u"DELETE FROM GDB_RelClasses"), S_OK);
    auto relationshipClass = Load(u"ParcelOwners", Record());
    if (withoutWorkspace) {
      TestRelationshipClass::Of(relationshipClass.Get()).workspace = nullptr;
    } else {
      ASSERT_EQ(Execute(u"DELETE FROM GDB_RelClasses"), S_OK);
    }
    auto edit = As<IRelationshipClassSchemaEdit>(relationshipClass);
    EXPECT_TRUE(FAILED(edit->SetForwardLabel(BString(u"holds"))));
    EXPECT_TRUE(FAILED(edit->SetBackwardLabel(BString(u"held by"))));
    EXPECT_TRUE(FAILED(edit->SetIsComposite(VARIANT_FALSE)));
    BString label;
    EXPECT_EQ(relationshipClass->ForwardLabel(&label), S_OK);
    EXPECT_EQ(WideTextOf(label), u"owns");
    EXPECT_EQ(relationshipClass->BackwardLabel(&label), S_OK);
    EXPECT_EQ(WideTextOf(label), u"owned by");
    VARIANT_BOOL composite = VARIANT_FALSE;
    EXPECT_EQ(relationshipClass->IsComposite(&composite), S_OK);
    EXPECT_EQ(composite, VARIANT_TRUE);
  }
}

// The old name holds an apostrophe: it reaches the statements of the class's row and its metadata
// row as an escaped literal.
TEST_F(RelationshipSchemaEditTest, RenameMovesTheRowTheMetadataAndTheCacheEntry) {
  auto relationshipClass = OpenStored(u"Owner's Parcels");
  PutDocument(relationshipClass.Get());
  auto dataset = As<IDataset>(relationshipClass);
  ASSERT_EQ(dataset->Rename(BString(u"ParcelLinks")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(NameOf(relationshipClass.Get()), u"ParcelLinks");
  EXPECT_EQ(Stored("Name"), std::vector<std::string>{"ParcelLinks"});
  EXPECT_EQ(MetadataRows(), std::vector<std::string>{"ParcelLinks|11"});
  EXPECT_TRUE(Cached(u"ParcelLinks").EqualIdentity(relationshipClass));
  EXPECT_FALSE(Cached(u"Owner's Parcels"));
  InterfacePtr<IUnknown> reopened;
  ASSERT_EQ(Access()->OpenRelationshipClass(BString(u"ParcelLinks"), reopened.Reset()), S_OK);
  EXPECT_TRUE(reopened.EqualIdentity(relationshipClass));
}

TEST_F(RelationshipSchemaEditTest, RenameRefusalsAndTheOwnNameChangeNothing) {
  auto relationshipClass = OpenStored(u"ParcelOwners");
  Load(u"Holdings", Record());
  PutDocument(relationshipClass.Get());
  const struct {
    const char16_t* name;
    HRESULT hr;
    const char16_t* error;
  } cases[] = {
      {u"HOLDINGS", kRelationshipClassExists, u""},
      {u"x' OR '1'='1", kTableNameInvalid, u"The table name is invalid."},
      {u"9Lives", kTableNameInvalid, u"The table name is invalid."},
      {u"PARCELOWNERS", S_OK, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    EXPECT_EQ(As<IDataset>(relationshipClass)->Rename(BString(c.name)), c.hr);
    EXPECT_EQ(PendingError(), c.error);
    EXPECT_EQ(NameOf(relationshipClass.Get()), u"ParcelOwners");
    EXPECT_EQ(Stored("Name"), (std::vector<std::string>{"ParcelOwners", "Holdings"}));
    EXPECT_EQ(MetadataRows(), std::vector<std::string>{"ParcelOwners|11"});
    EXPECT_TRUE(Cached(u"ParcelOwners").EqualIdentity(relationshipClass));
  }
}

// The metadata table is gone: the rename fails after the class's row was renamed and the cache
// entry moved; the transaction and the cache rename are undone.
TEST_F(RelationshipSchemaEditTest, AFailedRenameIsUndone) {
  auto relationshipClass = OpenStored(u"ParcelOwners");
  ASSERT_EQ(Execute(u"DROP TABLE GDB_UserMetadata"), S_OK);
  EXPECT_TRUE(FAILED(As<IDataset>(relationshipClass)->Rename(BString(u"ParcelLinks"))));
  EXPECT_EQ(NameOf(relationshipClass.Get()), u"ParcelOwners");
  EXPECT_EQ(Stored("Name"), std::vector<std::string>{"ParcelOwners"});
  EXPECT_TRUE(Cached(u"ParcelOwners").EqualIdentity(relationshipClass));
  EXPECT_FALSE(Cached(u"ParcelLinks"));
  VARIANT_BOOL open = VARIANT_TRUE;
  EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_FALSE);
}

TEST_F(RelationshipSchemaEditTest, MovesIntoAndOutOfAFeatureDataset) {
  const LONG datasetId = CreateFeatureDataset(u"Cadastre");
  auto relationshipClass = Load(u"ParcelOwners", Record());
  auto link = As<IRelationshipClassDatasetLink>(relationshipClass);
  ASSERT_EQ(link->MoveToFeatureDataset(BString(u"Cadastre"), datasetId), S_OK);
  EXPECT_EQ(Stored("DatasetID"), std::vector<std::string>{std::to_string(datasetId)});
  InterfacePtr<IUnknown> container;
  ASSERT_EQ(relationshipClass->OpenContainingDataset(container.Reset()), S_OK);
  EXPECT_EQ(NameOf(container.Get()), u"Cadastre");

  ASSERT_EQ(link->MoveToFeatureDataset(nullptr, -1), S_OK);
  EXPECT_EQ(Stored("DatasetID"), std::vector<std::string>{"NULL"});
  EXPECT_EQ(relationshipClass->OpenContainingDataset(container.Reset()), S_OK);
  EXPECT_FALSE(container);

  // Without a workspace nothing is written and the object stays out.
  TestRelationshipClass::Of(relationshipClass.Get()).workspace = nullptr;
  EXPECT_EQ(link->MoveToFeatureDataset(BString(u"Cadastre"), datasetId), E_FAIL);
  EXPECT_EQ(Stored("DatasetID"), std::vector<std::string>{"NULL"});
  EXPECT_EQ(relationshipClass->OpenContainingDataset(container.Reset()), S_OK);
  EXPECT_FALSE(container);
}

// A class made by the feature dataset records the dataset's ID through the class's own move.
TEST_F(RelationshipSchemaEditTest, AClassMadeInAFeatureDatasetRecordsItsDataset) {
  auto reference = Create<ISpatialReference>(CLSID_SpatialReference);
  ASSERT_EQ(As<ISpatialReferencePrecision>(reference)->SetXYOriginAndUnits(0, 0, 1000), S_OK);
  const LONG datasetId = CreateFeatureDataset(u"Cadastre", reference.Get());
  auto dataset = OpenDataset(u"Cadastre");
  auto fields = MakeFields({{u"OBJECTID", kFieldTypeOID},
                            {.name = u"SHAPE", .type = kFieldTypeGeometry, .geometryType = kGeometryPolygon},
                            {u"PARCEL_ID", kFieldTypeString, 20}});
  InterfacePtr<IGeometryClass> lots;
  ASSERT_EQ(dataset->CreateFeatureClassInDataset(BString(u"Lots"), As<IFieldListEdit>(fields).Get(), nullptr, nullptr,
                                                 1, BString(u"SHAPE"), nullptr, lots.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
  settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"PARCEL_ID"));
  settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
  settings->SetProperty(BString(u"OriginForeignKey"), Variant(u"PARCEL_FK"));
  InterfacePtr<IUnknown> made;
  ASSERT_EQ(As<IDatasetRelationshipClasses>(dataset)->CreateRelationshipClassInDataset(
                BString(u"LotOwners"), lots.Get(), owners.Get(), settings.Get(), made.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT DatasetID FROM GDB_RelClasses WHERE Name = 'LotOwners'"),
            std::vector<std::string>{std::to_string(datasetId)});
  InterfacePtr<IUnknown> container;
  ASSERT_EQ(As<IRelationshipClassAccess>(made)->OpenContainingDataset(container.Reset()), S_OK);
  EXPECT_TRUE(container.EqualIdentity(dataset));
}

// The class's row, its metadata row and the rows of each of its rules go (another class's rule
// stays), the class leaves the cache and is deleted: a second delete is refused.
TEST_F(RelationshipSchemaEditTest, DeleteRemovesTheDefinitionOnce) {
  Load(u"ParcelOwners", Record());
  const LONG id = relationshipClassId;
  AddRuleRows(id, 101);
  AddRuleRows(id, 102);
  AddRuleRows(id + 50, 103);
  auto relationshipClass = Opened(u"ParcelOwners");
  PutDocument(relationshipClass.Get());
  auto dataset = As<IDataset>(relationshipClass);
  ASSERT_EQ(dataset->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(Stored("ID").empty());
  EXPECT_TRUE(MetadataRows().empty());
  EXPECT_EQ(RuleRows(), std::vector<std::string>{"103|" + std::to_string(id + 50)});
  EXPECT_FALSE(Cached(u"ParcelOwners"));
  auto deletable = As<IDeletableDataset>(relationshipClass);
  VARIANT_BOOL deleted = VARIANT_FALSE;
  EXPECT_EQ(deletable->IsDeleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_TRUE);
  EXPECT_EQ(dataset->Delete(), kObjectDeleted);
  EXPECT_EQ(deletable->DeleteClassRecords(), S_FALSE);
}

// The rule table is gone: the rules cannot be deleted after the class's row and its metadata row
// were, and the transaction gives both back; the class stays usable.
TEST_F(RelationshipSchemaEditTest, AFailedDeleteKeepsTheDefinition) {
  Load(u"ParcelOwners", Record());
  AddRuleRows(relationshipClassId, 101);
  auto relationshipClass = Opened(u"ParcelOwners");
  PutDocument(relationshipClass.Get());
  ASSERT_EQ(Execute(u"DROP TABLE GDB_RelRules"), S_OK);
  EXPECT_TRUE(FAILED(As<IDataset>(relationshipClass)->Delete()));
  EXPECT_EQ(Stored("Name"), std::vector<std::string>{"ParcelOwners"});
  EXPECT_EQ(MetadataRows(), std::vector<std::string>{"ParcelOwners|11"});
  VARIANT_BOOL deleted = VARIANT_TRUE;
  EXPECT_EQ(As<IDeletableDataset>(relationshipClass)->IsDeleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_FALSE);
  EXPECT_TRUE(Cached(u"ParcelOwners").EqualIdentity(relationshipClass));
}

TEST_F(RelationshipSchemaEditTest, CanDeleteAsksForTheWorkspace) {
  auto relationshipClass = Load(u"ParcelOwners", Record());
  auto dataset = As<IDataset>(relationshipClass);
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(dataset->CanDelete(&can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  TestRelationshipClass::Of(relationshipClass.Get()).workspace = nullptr;
  EXPECT_EQ(dataset->CanDelete(&can), S_OK);
  EXPECT_EQ(can, VARIANT_FALSE);
  EXPECT_EQ(dataset->CanDelete(nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
