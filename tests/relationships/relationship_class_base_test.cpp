// RelationshipClassBase through a small derived class over a real SQLite workspace: a GDB_RelClasses
// row written by the dictionary between two stored classes is loaded, the end classes are opened,
// cached and forgotten with their key-field indexes, the getters and dataset answers, the containing
// feature dataset, the name object, the schema transaction bracket, the open-class cache of the
// workspace, and the two objects of a relationship sorted by side.
#include "relationships/relationship_class_base.h"

#include <gtest/gtest.h>

#include "dictionary/relationship_class_records.h"
#include "interfaces/names.h"
#include "interfaces/workspace_services.h"
#include "relationship_fixture.h"

namespace sqlite_test {
namespace {

// The tests run one relationship class over two stored classes, Parcels as the origin and Owners
// as the destination, joined by PARCEL_ID and PARCEL_FK. Each test loads its own class from a
// Record, whose defaults a test may override. Public behaviour is then reached through As on the
// loaded object, while TestRelationshipClass::Of gives the implementation behind it for the steps
// called on the base directly. The out variables are reused from call to call, so every answer is
// checked before the next call overwrites it.
class RelationshipClassBaseTest : public RelationshipFixture {};

TEST_F(RelationshipClassBaseTest, LoadsTheDefinitionAndAnswersItsGetters) {
  auto relationshipClass = Load(u"ParcelOwners", Record());
  IRelationshipClassAccess* access = relationshipClass.Get();
  BString text;
  EXPECT_EQ(access->OriginPrimaryKey(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"PARCEL_ID");
  EXPECT_EQ(access->DestPrimaryKey(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"OBJECTID");
  EXPECT_EQ(access->DestForeignKey(&text), S_OK);
  EXPECT_EQ(static_cast<BSTR>(text), nullptr);  // never stored: stays null
  EXPECT_EQ(access->OriginForeignKey(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"PARCEL_FK");
  EXPECT_EQ(access->ForwardLabel(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"owns");
  EXPECT_EQ(access->BackwardLabel(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"owned by");
  LONG value = 0;
  EXPECT_EQ(access->RelClassID(&value), S_OK);
  EXPECT_EQ(value, relationshipClassId);
  EXPECT_EQ(access->Cardinality(&value), S_OK);
  EXPECT_EQ(value, kCardinalityOneToMany);
  EXPECT_EQ(access->Notification(&value), S_OK);
  EXPECT_EQ(value, kNotificationBoth);
  // Starts as true because the first expected answer is false, so a getter that returned S_OK
  // without writing would be noticed. The composite check then needs the opposite change.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(access->IsAttributed(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(access->IsComposite(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(access->OriginPrimaryKey(nullptr), E_POINTER);

  auto dataset = As<IDataset>(relationshipClass);
  EXPECT_EQ(dataset->Type(&value), S_OK);
  EXPECT_EQ(value, kDatasetTypeRelationshipClass);
  EXPECT_EQ(dataset->BrowseName(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"ParcelOwners");
  EXPECT_EQ(dataset->CanRename(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(dataset->CanCopy(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  auto deletable = As<IDeletableDataset>(relationshipClass);
  EXPECT_EQ(deletable->DatasetID(&value), S_OK);
  EXPECT_EQ(value, relationshipClassId);
  EXPECT_EQ(deletable->IsDeleted(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);

  // A stand-alone class has no containing dataset.
  InterfacePtr<IUnknown> container;
  // S_OK with a null container is a valid answer, so a caller must test the pointer as well as the
  // result.
  EXPECT_EQ(access->OpenContainingDataset(container.Reset()), S_OK);
  EXPECT_FALSE(container);
}

// COM requires an object to answer IUnknown with one and the same pointer whichever interface is
// asked. The test takes that pointer once and compares each interface's identity with it, which
// would catch an interface served by a separate helper object.
TEST_F(RelationshipClassBaseTest, AnswersEveryInterfaceOfItsTableOnOneIdentity) {
  auto relationshipClass = Load(u"ParcelOwners", Record());
  auto identity = As<IUnknown>(relationshipClass);
  for (const IID* iid : {&IID_IDataset, &IID_IDeletableDataset, &IID_IRelationshipClassAccess,
                         &IID_IRelClassEndpointNotify, &IID_IRelationshipKeyIndexes, &IID_IVersionCheckSupport, &IID_IMetadataHolder,
                         &IID_IDatasetCopyCheck, &IID_IDatasetNameQuery, &IID_IRelationshipClassSchemaEdit}) {
    InterfacePtr<IUnknown> answered;
    ASSERT_EQ(relationshipClass->QueryInterface(*iid, reinterpret_cast<void**>(answered.Reset())), S_OK);
    EXPECT_TRUE(answered.EqualIdentity(identity));
  }
  // The schema edits and rules come later.
  EXPECT_EQ(As<IDataset>(relationshipClass)->Delete(), E_NOTIMPL);
  // The SQLite classes keep no change sets for the version checks.
  EXPECT_EQ(As<IVersionCheckSupport>(relationshipClass)->BeginVersionCheck(), E_NOINTERFACE);
}

TEST_F(RelationshipClassBaseTest, OpensAndCachesTheEndClassesWithTheirKeyIndexes) {
  auto relationshipClass = Load(u"ParcelOwners", Record());
  InterfacePtr<IObjectClassSchema> origin, again, destination;
  ASSERT_EQ(relationshipClass->OpenOriginClass(origin.Reset()), S_OK);
  ASSERT_EQ(relationshipClass->OpenOriginClass(again.Reset()), S_OK);
  // The raw pointers are compared, so the second open has to return the cached object and not
  // merely an equal one.
  EXPECT_EQ(origin.Get(), again.Get());
  ASSERT_EQ(relationshipClass->OpenDestClass(destination.Reset()), S_OK);
  LONG classId = -1;
  EXPECT_EQ(origin->ObjectClassID(&classId), S_OK);
  EXPECT_EQ(classId, parcelsId);
  EXPECT_EQ(destination->ObjectClassID(&classId), S_OK);
  EXPECT_EQ(classId, ownersId);

  // -2 is neither a field position nor the -1 given for a key without an index, so a slot still
  // holding -2 was not written.
  LONG indexes[4] = {-2, -2, -2, -2};
  auto keys = As<IRelationshipKeyIndexes>(relationshipClass);
  // A null argument skips that index, which lets callers ask for just the ones they need. The
  // origin's primary key comes first and is a position in Parcels; the third is the foreign key's
  // position in Owners.
  EXPECT_EQ(keys->KeyFieldIndexes(&indexes[0], nullptr, &indexes[2], &indexes[3]), S_OK);
  EXPECT_EQ(indexes[0], FieldIndex(origin.Get(), u"PARCEL_ID"));
  EXPECT_EQ(indexes[1], -2);  // skipped
  EXPECT_EQ(indexes[2], FieldIndex(destination.Get(), u"PARCEL_FK"));
  EXPECT_EQ(indexes[3], -1);

  // Forgetting drops the cache and the primary key's index; the next open finds both again.
  auto lookup = As<IRelationshipLookup>(relationshipClass);
  EXPECT_EQ(lookup->ForgetOriginClass(), S_OK);
  EXPECT_EQ(keys->KeyFieldIndexes(&indexes[0], nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(indexes[0], -1);
  ASSERT_EQ(relationshipClass->OpenOriginClass(again.Reset()), S_OK);
  EXPECT_EQ(keys->KeyFieldIndexes(&indexes[0], nullptr, nullptr, nullptr), S_OK);
  // origin still holds the class from the first open, so the expected position is read from its
  // fields independently of the reopened one.
  EXPECT_EQ(indexes[0], FieldIndex(origin.Get(), u"PARCEL_ID"));

  // A new end name is opened on the next open after a forget.
  EXPECT_EQ(lookup->SetDestinationClassName(BString(u"Parcels")), S_OK);
  EXPECT_EQ(lookup->ForgetDestinationClass(), S_OK);
  ASSERT_EQ(relationshipClass->OpenDestClass(destination.Reset()), E_FAIL);  // no PARCEL_FK in Parcels
  // Both ends now name Parcels, and the failed key look-up still hands out the class: it is the
  // same object that origin holds.
  EXPECT_TRUE(destination.EqualIdentity(origin));
}

// A missing key is reported only by the open that really looks it up. The class is cached all the
// same, so the next open answers S_OK, and a caller that ignores the first result gets no second
// warning.
TEST_F(RelationshipClassBaseTest, MissingKeysFailTheOpenButHandOutAndCacheTheClass) {
  // The name is both the relationship class loaded for the case and its trace label. The two
  // results are those expected from the first open of each end.
  struct Case {
    const char16_t* name;
    RecordSpec record;
    HRESULT origin, destination;
  };
  // NOPE is a field neither class has. With it as the foreign key, a plain one-to-many class opens
  // its origin with S_OK and its destination with E_FAIL; making the class attributed or
  // many-to-many turns the second result into S_OK.
  const Case cases[] = {
      {u"NoOriginKey", Record(u"NOPE"), E_FAIL, S_OK},
      {u"NoDestPrimaryKey", Record(u"PARCEL_ID", u"NOPE"), S_OK, E_FAIL},
      {u"NoForeignKey", Record(u"PARCEL_ID", u"OBJECTID", u"NOPE"), S_OK, E_FAIL},
      // A class with its own table does not look the origin foreign key up in the destination.
      {u"AttributedNoForeignKey", Record(u"PARCEL_ID", u"OBJECTID", u"NOPE", VARIANT_TRUE), S_OK, S_OK},
      {u"ManyToManyNoForeignKey",
       Record(u"PARCEL_ID", u"OBJECTID", u"NOPE", VARIANT_FALSE, kCardinalityManyToMany), S_OK, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    // Each case loads a class under its own name, so an end cached by one case cannot hide the
    // failure expected in the next.
    auto relationshipClass = Load(c.name, c.record);
    InterfacePtr<IObjectClassSchema> first, second;
    EXPECT_EQ(relationshipClass->OpenOriginClass(first.Reset()), c.origin);
    EXPECT_TRUE(first);
    EXPECT_EQ(relationshipClass->OpenOriginClass(second.Reset()), S_OK);  // from the cache
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(relationshipClass->OpenDestClass(first.Reset()), c.destination);
    EXPECT_TRUE(first);
  }
}

TEST_F(RelationshipClassBaseTest, OpensItsFeatureDataset) {
  // The dataset has to exist before the class is loaded, because its ID goes into the record that
  // Load uses.
  const LONG datasetId = CreateFeatureDataset(u"Cadastre");
  RecordSpec record = Record();
  record.datasetId = datasetId;
  auto relationshipClass = Load(u"ParcelOwners", record);
  InterfacePtr<IUnknown> container;
  ASSERT_EQ(relationshipClass->OpenContainingDataset(container.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  BString name;
  ASSERT_EQ(As<IDataset>(container)->Name(&name), S_OK);
  EXPECT_EQ(TextOf(name), u"Cadastre");
}

TEST_F(RelationshipClassBaseTest, HandsOutItsNameObject) {
  auto relationshipClass = Load(u"ParcelOwners", Record());
  InterfacePtr<INameMoniker> name;
  ASSERT_EQ(As<IDataset>(relationshipClass)->FullName(name.Reset()), S_OK);
  auto datasetName = As<IDatasetMoniker>(name);
  BString text;
  EXPECT_EQ(datasetName->Name(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"ParcelOwners");
  EXPECT_EQ(datasetName->Category(&text), S_OK);
  EXPECT_EQ(TextOf(text), u"Test Relationship");
  InterfacePtr<IWorkspaceName> workspaceName;
  EXPECT_EQ(datasetName->WorkspaceName(workspaceName.Reset()), S_OK);
  EXPECT_TRUE(workspaceName);
  auto relationshipName = As<IRelationshipClassMoniker>(name);
  LONG value = 0;
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(relationshipName->Notification(&value), S_OK);
  EXPECT_EQ(value, kNotificationBoth);
  EXPECT_EQ(relationshipName->IsComposite(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  // The name opens the class again through the workspace, once the provider opens relationship
  // classes; here it is enough that the values are its own.
}

// Begin sets its flag only for the caller that really started the transaction, and the same flag
// must go back to Commit or Abort. With false, both answer S_FALSE and leave the transaction
// alone, so nested schema edits can use the same bracket without ending the outer one.
TEST_F(RelationshipClassBaseTest, BracketsSchemaChangesInTheWorkspaceTransaction) {
  auto relationshipClass = Load(u"ParcelOwners", Record());
  auto& base = TestRelationshipClass::Of(relationshipClass.Get());
  // Both flags start with the opposite of the value expected, so Begin must write them in either
  // case.
  bool outer = false, inner = true;
  ASSERT_EQ(base.BeginSchemaTransaction(&outer), S_OK);
  EXPECT_TRUE(outer);
  EXPECT_EQ(base.BeginSchemaTransaction(&inner), S_FALSE);  // runs already: not this bracket's
  EXPECT_FALSE(inner);
  ASSERT_EQ(Execute(u"UPDATE GDB_RelClasses SET ForwardLabel = 'changed'"), S_OK);
  EXPECT_EQ(base.CommitSchemaTransaction(inner), S_FALSE);  // the inner bracket leaves it open
  EXPECT_EQ(base.AbortSchemaTransaction(inner), S_FALSE);
  VARIANT_BOOL open = VARIANT_FALSE;
  EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE);
  EXPECT_EQ(base.AbortSchemaTransaction(outer), S_OK);
  // The rows are read through a separate connection, which sees only committed data. "owns"
  // therefore shows that the update was rolled back, and "changed" further down that the commit
  // reached the file.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT ForwardLabel FROM GDB_RelClasses"),
            std::vector<std::string>{"owns"});

  ASSERT_EQ(base.BeginSchemaTransaction(&outer), S_OK);
  ASSERT_EQ(Execute(u"UPDATE GDB_RelClasses SET ForwardLabel = 'changed'"), S_OK);
  EXPECT_EQ(base.CommitSchemaTransaction(outer), S_OK);
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT ForwardLabel FROM GDB_RelClasses"),
            std::vector<std::string>{"changed"});

  // Without a workspace there is no bracket.
  base.workspace = nullptr;
  EXPECT_EQ(base.BeginSchemaTransaction(&outer), E_FAIL);
  // outer was still true from the bracket before, so a failing Begin must clear it; otherwise the
  // caller would go on to end a transaction it never started.
  EXPECT_FALSE(outer);
  EXPECT_EQ(base.CommitSchemaTransaction(false), S_FALSE);
}

TEST_F(RelationshipClassBaseTest, KeepsItsEntryInTheWorkspacesOpenClassCache) {
  auto relationshipClass = Load(u"ParcelOwners", Record());
  auto& base = TestRelationshipClass::Of(relationshipClass.Get());
  auto cache = As<IWorkspaceObjectCache>(workspace_);
  ASSERT_EQ(base.RenameInWorkspace(BString(u"ParcelOwners"), BString(u"Owners2")), S_OK);
  InterfacePtr<IUnknown> cached;
  ASSERT_EQ(cache->FindCachedRelationshipClass(BString(u"Owners2"), cached.Reset()), S_OK);
  EXPECT_TRUE(cached.EqualIdentity(relationshipClass));
  // The entry is removed by its current name, Owners2, and not by the name the class was loaded
  // under.
  EXPECT_EQ(base.RemoveFromWorkspace(BString(u"Owners2")), S_OK);
  // Any result other than S_OK counts as not found here; the exact code is left open.
  EXPECT_NE(cache->FindCachedRelationshipClass(BString(u"Owners2"), cached.Reset()), S_OK);
}

TEST_F(RelationshipClassBaseTest, OrdersTheObjectsOfARelationshipBySide) {
  auto relationshipClass = Load(u"ParcelOwners", Record());
  auto& base = TestRelationshipClass::Of(relationshipClass.Get());
  // Both objects are made with the same P-1 value, so it cannot tell the sides apart.
  auto parcel = NewObject(u"Parcels", u"P-1");
  auto owner = NewObject(u"Owners", u"P-1");
  // In the second pass the owner is given first and the parcel second, yet the parcel must still
  // come out as the origin. Callers may therefore pass a pair in either order.
  for (bool swapped : {false, true}) {
    InterfacePtr<IObjectRow> origin, destination;
    ASSERT_EQ(base.OrderRelationshipPair(swapped ? owner.Get() : parcel.Get(), swapped ? parcel.Get() : owner.Get(),
                                         origin.Reset(), destination.Reset()),
              S_OK);
    EXPECT_EQ(origin.Get(), parcel.Get());
    EXPECT_EQ(destination.Get(), owner.Get());
  }
}

}  // namespace
}  // namespace sqlite_test
