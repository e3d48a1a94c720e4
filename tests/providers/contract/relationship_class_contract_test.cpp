// Relationship classes, on each provider: keyed classes (simple and composite, one to one and one
// to many) and classes with a table of their own (attributed one to many with an attribute, many to
// many) are made through the workspace, relate and unrelate objects, find the related objects from
// either end, and read back through a fresh workspace with their dictionary record; the workspace
// lists them; a failed create leaves no record and no table, also inside a caller's transaction;
// deleting an origin object deletes its composite parts and clears a simple class's keys; a
// deleted class leaves no record and no table. In an edit session a class with a table of its own
// reads the session's rows (undone, redone, saved and discarded with it), an attributed class writes
// through its update cursor and the searched-rows writes, and such a class's session ends unsaved
// once the caller lets go of it, as does a session on two end classes with relationship classes
// between them. The classes and their end classes hold each other while open and are all freed with
// the workspace (the sanitizer's leak check).
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/names.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/workspace_services.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"

namespace {

using sqlite_test::As;
using sqlite_test::Create;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PositionIn;
using sqlite_test::PendingError;
using sqlite_test::ValueOf;
using test_support::ProviderTest;

// A relationship class from Parcels (PARCEL_ID) to Owners (keyed: PARCEL_FK; with a table of its
// own: OBJECTID, through PARCEL_KEY and OWNER_KEY).
struct ClassSpec {
  const char16_t* name;
  LONG cardinality;
  bool composite;
  bool attributed;
};

class RelationshipClassContractTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    parcels_ = CreateTable(u"Parcels",
                           MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PARCEL_ID", kFieldTypeString, 20}}));
    owners_ = CreateTable(u"Owners", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                                 {u"NAME", kFieldTypeString, 20},
                                                 {u"PARCEL_FK", kFieldTypeString, 20}}));
    ASSERT_TRUE(parcels_ && owners_);
  }

  InterfacePtr<IRowTable> CreateTable(const char16_t* name, const InterfacePtr<IFieldList>& fields) {
    InterfacePtr<IRowTable> made;
    EXPECT_EQ(Tables(workspace_)->CreateTable(BString(name), fields.Get(), nullptr, nullptr, nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made;
  }

  static InterfacePtr<IPropertyCollection> Settings(const ClassSpec& spec) {
    auto settings = Create<IPropertyCollection>(CLSID_PropertySet);
    const bool ownTable = spec.attributed || spec.cardinality == kCardinalityManyToMany;
    settings->SetProperty(BString(u"Cardinality"), Variant(int32_t(spec.cardinality)));
    settings->SetProperty(BString(u"IsComposite"), Variant(spec.composite));
    settings->SetProperty(BString(u"IsAttributed"), Variant(spec.attributed));
    settings->SetProperty(BString(u"ForwardLabel"), Variant(u"owned by"));
    settings->SetProperty(BString(u"BackwardLabel"), Variant(u"owns"));
    settings->SetProperty(BString(u"OriginPrimaryKey"), Variant(u"PARCEL_ID"));
    settings->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    settings->SetProperty(BString(u"OriginForeignKey"), Variant(ownTable ? u"PARCEL_KEY" : u"PARCEL_FK"));
    if (ownTable) settings->SetProperty(BString(u"DestForeignKey"), Variant(u"OWNER_KEY"));
    return settings;
  }

  // The class `spec` made through the workspace; an attributed one gets the attribute SHARE.
  InterfacePtr<IRelationshipClassAccess> CreateClass(const ClassSpec& spec) {
    InterfacePtr<IUnknown> made;
    EXPECT_EQ(Tables(workspace_)->CreateRelationshipClass(BString(spec.name), parcels_.Get(), owners_.Get(),
                                                          Settings(spec).Get(), made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    if (made && spec.attributed) {
      EXPECT_EQ(As<IRowTable>(made)->AddField(sqlite_test::NewField(u"SHARE", kFieldTypeDouble).Get()), S_OK)
          << Utf16ToUtf8(PendingError());
    }
    return InterfacePtr<IRelationshipClassAccess>::ConstructQuery(made);
  }

  // The class `spec` (CreateClass) relating `parcel` to `owner`; empty, with a failure, when either
  // is refused.
  InterfacePtr<IRelationshipClassAccess> CreateRelatedClass(const ClassSpec& spec, IObjectRow* parcel,
                                                            IObjectRow* owner) {
    auto made = CreateClass(spec);
    InterfacePtr<IRelationshipPair> pair;
    if (made && made->RelateObjects(parcel, owner, pair.Reset()) == S_OK) return made;
    ADD_FAILURE() << "the related class " << Utf16ToUtf8(spec.name) << ": " << Utf16ToUtf8(PendingError());
    return {};
  }

  // How many rows of `table` in a fresh workspace `where` selects.
  LONG FreshCount(const char16_t* table, const char16_t* where) {
    InterfacePtr<IRowTable> fresh;
    EXPECT_EQ(Tables(Reopened())->OpenTable(BString(table), fresh.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    LONG rows = -1;
    if (fresh) {
      EXPECT_EQ(fresh->RowCount(sqlite_test::Filter(where).Get(), &rows), S_OK) << Utf16ToUtf8(PendingError());
    }
    return rows;
  }

  static InterfacePtr<IRelationshipClassAccess> OpenClass(const InterfacePtr<IWorkspace>& workspace,
                                                          const char16_t* name) {
    InterfacePtr<IUnknown> opened;
    EXPECT_EQ(Tables(workspace)->OpenRelationshipClass(BString(name), opened.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    return InterfacePtr<IRelationshipClassAccess>::ConstructQuery(opened);
  }

  // The attributed class `spec`, its table given the integer fields `added` after its own, and a
  // relationship of it (*row) between a new parcel A-1 (*parcel) and a new owner Ann.
  InterfacePtr<IRelationshipClassAccess> RelateThroughAddedFields(const ClassSpec& spec,
                                                                  std::initializer_list<const char16_t*> added,
                                                                  InterfacePtr<IObjectRow>* parcel,
                                                                  InterfacePtr<IStoredRow>* row) {
    *parcel = NewObject(parcels_.Get(), {Variant(u"A-1")});
    auto ann = NewObject(owners_.Get(), {Variant(u"Ann")});
    auto made = CreateClass(spec);
    if (!made) return made;
    for (const char16_t* name : added) {
      EXPECT_EQ(As<IRowTable>(made)->AddField(sqlite_test::NewField(name, kFieldTypeInteger).Get()), S_OK)
          << Utf16ToUtf8(PendingError());
    }
    InterfacePtr<IRelationshipPair> pair;
    EXPECT_EQ(made->RelateObjects(parcel->Get(), ann.Get(), pair.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    *row = As<IStoredRow>(pair);
    return made;
  }

  // A new object of `table` with `values` after its object ID.
  static InterfacePtr<IObjectRow> NewObject(IRowTable* table, std::initializer_list<Variant> values) {
    std::vector<Variant> row{Variant()};
    row.insert(row.end(), values.begin(), values.end());
    LONG oid = -1;
    {
      InterfacePtr<IRowValues> buffer;
      InterfacePtr<IRowCursor> cursor;
      EXPECT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
      EXPECT_EQ(table->Insert(VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      if (!cursor) return {};
      for (size_t i = 1; i < row.size(); ++i) EXPECT_EQ(buffer->PutValue(LONG(i), row[i]), S_OK);
      Variant id;
      EXPECT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
      oid = id.lVal;
    }
    InterfacePtr<IStoredRow> stored;
    EXPECT_EQ(table->GetRow(oid, stored.Reset()), S_OK);
    return As<IObjectRow>(stored);
  }

  // The same object read again through `workspace`'s class `table`.
  static InterfacePtr<IObjectRow> ObjectOf(const InterfacePtr<IWorkspace>& workspace, const char16_t* table,
                                           IObjectRow* object) {
    InterfacePtr<IRowTable> opened;
    EXPECT_EQ(Tables(workspace)->OpenTable(BString(table), opened.Reset()), S_OK);
    LONG oid = -1;
    EXPECT_EQ(As<IStoredRow>(object)->OID(&oid), S_OK);
    InterfacePtr<IStoredRow> stored;
    EXPECT_EQ(opened->GetRow(oid, stored.Reset()), S_OK);
    return As<IObjectRow>(stored);
  }

  // The texts of field 1 of the objects related to `object`, sorted (a parcel's PARCEL_ID, an
  // owner's NAME).
  static std::vector<std::u16string> RelatedNames(IRelationshipClassAccess* relationshipClass, IObjectRow* object) {
    InterfacePtr<IObjectSet> related;
    EXPECT_EQ(relationshipClass->RelatedObjectsOf(object, related.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    std::vector<std::u16string> names;
    if (!related) return names;
    EXPECT_EQ(related->Reset(), S_OK);
    InterfacePtr<IUnknown> member;
    while (related->Next(member.Reset()) == S_OK && member) {
      const Variant name = ValueOf(As<IRowValues>(member).Get(), 1);
      names.push_back(name.vt == VT_BSTR ? std::u16string(name.bstrVal) : u"<not a text>");
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The relationships of `table` (a class with a table of its own) that `where` selects, each
  // "parcel|owner's object ID" and "|SHARE" for an attributed one, sorted.
  static std::vector<std::u16string> Relationships(IRowTable* table, const char16_t* where = u"") {
    std::vector<std::u16string> rows;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->Search(sqlite_test::Filter(where).Get(), VARIANT_FALSE, cursor.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    if (!cursor) return rows;
    for (std::u16string row : sqlite_test::RowTexts(cursor.Get())) rows.push_back(row.substr(row.find(u'|') + 1));
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // The GDB_RelClasses rows of the class `name`.
  LONG ClassRecords(const char16_t* name) {
    return RecordCount(u"GDB_RelClasses", u"Name = '" + std::u16string(name) + u"'");
  }

  // The names of the relationship classes the workspace lists, sorted.
  std::vector<std::u16string> ListedClasses() {
    return DatasetNames(kDatasetTypeRelationshipClass, IID_IRelationshipClassAccess);
  }

  InterfacePtr<IRowTable> parcels_, owners_;
};

constexpr ClassSpec kClasses[] = {
    {u"ParcelOwners", kCardinalityOneToMany, false, false},  // simple, keyed
    {u"ParcelDeed", kCardinalityOneToOne, true, false},      // composite, keyed
    {u"ParcelShares", kCardinalityOneToMany, false, true},   // attributed: a table of its own
    {u"ParcelOwnersMN", kCardinalityManyToMany, false, false},
};

// Each kind relates objects in either order, finds them from either end, unrelates them, keeps its
// record and relationships through a fresh workspace, and is listed by the workspace.
TEST_P(RelationshipClassContractTest, RelatesUnrelatesAndReadsBackThroughAFreshWorkspace) {
  auto alpha = NewObject(parcels_.Get(), {Variant(u"A-1")});
  auto beta = NewObject(parcels_.Get(), {Variant(u"B-2")});
  auto ann = NewObject(owners_.Get(), {Variant(u"Ann")});
  auto bob = NewObject(owners_.Get(), {Variant(u"Bob")});
  for (const ClassSpec& spec : kClasses) {
    SCOPED_TRACE(Utf16ToUtf8(spec.name));
    auto relationshipClass = CreateClass(spec);
    ASSERT_TRUE(relationshipClass);
    EXPECT_EQ(ClassRecords(spec.name), 1);
    const bool ownTable = spec.attributed || spec.cardinality == kCardinalityManyToMany;
    EXPECT_EQ(TableExists(spec.name), ownTable);

    InterfacePtr<IRelationshipPair> made;
    ASSERT_EQ(relationshipClass->RelateObjects(alpha.Get(), ann.Get(), made.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    if (spec.cardinality != kCardinalityOneToOne) {
      ASSERT_EQ(relationshipClass->RelateObjects(bob.Get(), alpha.Get(), made.Reset()), S_OK)  // reversed
          << Utf16ToUtf8(PendingError());
    }
    if (spec.cardinality == kCardinalityManyToMany) {
      ASSERT_EQ(relationshipClass->RelateObjects(beta.Get(), ann.Get(), made.Reset()), S_OK);
    }
    if (spec.attributed) {  // the attribute of the last relationship, stored through its row
      auto row = As<IStoredRow>(made);
      LONG share = -1;
      ASSERT_EQ(As<IRowTable>(relationshipClass)->FindField(BString(u"SHARE"), &share), S_OK);
      ASSERT_EQ(row->PutValue(share, Variant(0.25)), S_OK);
      ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    }
    const std::vector<std::u16string> ofAlpha =
        spec.cardinality == kCardinalityOneToOne ? std::vector<std::u16string>{u"Ann"}
                                                 : std::vector<std::u16string>{u"Ann", u"Bob"};
    const std::vector<std::u16string> ofAnn =
        spec.cardinality == kCardinalityManyToMany ? std::vector<std::u16string>{u"A-1", u"B-2"}
                                                   : std::vector<std::u16string>{u"A-1"};
    EXPECT_EQ(RelatedNames(relationshipClass.Get(), alpha.Get()), ofAlpha);
    EXPECT_EQ(RelatedNames(relationshipClass.Get(), ann.Get()), ofAnn);

    {  // Through a fresh workspace: the record's settings and the relationships.
      auto fresh = Reopened();
      auto reopened = OpenClass(fresh, spec.name);
      ASSERT_TRUE(reopened);
      LONG cardinality = -1;
      VARIANT_BOOL flag = VARIANT_FALSE;
      BString label;
      EXPECT_EQ(reopened->Cardinality(&cardinality), S_OK);
      EXPECT_EQ(cardinality, spec.cardinality);
      EXPECT_EQ(reopened->IsComposite(&flag), S_OK);
      EXPECT_EQ(flag != VARIANT_FALSE, spec.composite);
      EXPECT_EQ(reopened->IsAttributed(&flag), S_OK);
      EXPECT_EQ(flag != VARIANT_FALSE, spec.attributed);
      EXPECT_EQ(reopened->ForwardLabel(&label), S_OK);
      EXPECT_EQ(std::u16string(label), u"owned by");
      EXPECT_EQ(RelatedNames(reopened.Get(), ObjectOf(fresh, u"Parcels", alpha.Get()).Get()), ofAlpha);
      EXPECT_EQ(RelatedNames(reopened.Get(), ObjectOf(fresh, u"Owners", ann.Get()).Get()), ofAnn);
      if (spec.attributed) {
        LONG share = -1;
        ASSERT_EQ(As<IRowTable>(reopened)->FindField(BString(u"SHARE"), &share), S_OK);
        EXPECT_EQ(sqlite_test::Column(As<IRowTable>(reopened).Get(), nullptr, share),
                  (std::vector<Variant>{sqlite_test::ValueAs(VT_NULL), Variant(0.25)}));
      }
    }

    EXPECT_EQ(relationshipClass->UnrelateObjects(ann.Get(), alpha.Get()), S_OK);  // reversed
    EXPECT_EQ(RelatedNames(relationshipClass.Get(), ann.Get()),
              spec.cardinality == kCardinalityManyToMany ? std::vector<std::u16string>{u"B-2"}
                                                         : std::vector<std::u16string>{});
    EXPECT_EQ(relationshipClass->UnrelateAllOf(alpha.Get()), S_OK);
    EXPECT_EQ(RelatedNames(relationshipClass.Get(), alpha.Get()), std::vector<std::u16string>{});
    EXPECT_EQ(relationshipClass->UnrelateAllOf(ann.Get()), S_OK);
  }
  std::vector<std::u16string> names;
  for (const ClassSpec& spec : kClasses) names.push_back(spec.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(ListedClasses(), names);
}

// A creation refused part-way (the class's own table cannot be made: its name is taken) leaves no
// record, outside and inside a caller's transaction, which stays usable; a missing key field is
// refused before anything is written.
TEST_P(RelationshipClassContractTest, AFailedCreateLeavesNothing) {
  auto tables = Tables(workspace_);
  auto transactions = As<IWorkspaceTransactions>(workspace_);
  const ClassSpec taken{u"Owners", kCardinalityManyToMany, false, false};
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "inside a transaction" : "alone");
    if (inTransaction) {
      ASSERT_EQ(transactions->StartTransaction(), S_OK);
    }
    InterfacePtr<IUnknown> made;
    EXPECT_TRUE(FAILED(tables->CreateRelationshipClass(BString(taken.name), parcels_.Get(), owners_.Get(),
                                                       Settings(taken).Get(), made.Reset())));
    EXPECT_FALSE(made);
    EXPECT_FALSE(PendingError().empty());
    EXPECT_EQ(RecordCount(u"GDB_RelClasses", u"1 = 1"), 0);
    auto keyless = Settings({u"Keyless", kCardinalityOneToMany, false, false});
    keyless->SetProperty(BString(u"OriginForeignKey"), Variant(u"NO_SUCH_FIELD"));
    EXPECT_EQ(tables->CreateRelationshipClass(BString(u"Keyless"), parcels_.Get(), owners_.Get(), keyless.Get(),
                                              made.Reset()),
              kRelationshipClassInvalid);
    EXPECT_FALSE(PendingError().empty());
    // The transaction still takes a class, and keeps it.
    if (inTransaction) {
      EXPECT_TRUE(CreateClass(kClasses[2]));
      ASSERT_EQ(transactions->CommitTransaction(), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(ClassRecords(kClasses[2].name), 1);
      EXPECT_TRUE(TableExists(kClasses[2].name));
    }
  }
  EXPECT_EQ(RecordCount(u"GDB_RelClasses", u"1 = 1"), 1);
}

// Deleting an origin object deletes the destination objects a composite class relates to it and
// clears the foreign key of those a simple class relates; the rows of a class with a table of its
// own go with it. A composite class's origin objects change only in an edit session (its deletions
// reach other objects), so that case runs where the workspace opens edit sessions; it runs first,
// so that the cases after it show its deleted class leaves the origin class writing outside one.
TEST_P(RelationshipClassContractTest, DeletingAnOriginObjectReachesItsRelatedObjects) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace_);
  for (const ClassSpec& spec : {kClasses[1], kClasses[0], kClasses[3]}) {
    SCOPED_TRACE(Utf16ToUtf8(spec.name));
    if (spec.composite && !editing) continue;
    auto parcel = NewObject(parcels_.Get(), {Variant(u"C-3")});
    auto owner = NewObject(owners_.Get(), {Variant(u"Cid")});
    auto relationshipClass = CreateClass(spec);
    ASSERT_TRUE(relationshipClass);
    InterfacePtr<IRelationshipPair> made;
    ASSERT_EQ(relationshipClass->RelateObjects(parcel.Get(), owner.Get(), made.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    made = nullptr;
    LONG ownerId = -1;
    ASSERT_EQ(As<IStoredRow>(owner)->OID(&ownerId), S_OK);
    if (spec.composite) {
      ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(editing->StartEditOperation(), S_OK);
    }
    ASSERT_EQ(As<IStoredRow>(parcel)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
    if (spec.composite) {
      ASSERT_EQ(editing->StopEditOperation(), S_OK);
      ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    }

    auto fresh = Reopened();
    InterfacePtr<IRowTable> owners;
    ASSERT_EQ(Tables(fresh)->OpenTable(BString(u"Owners"), owners.Reset()), S_OK);
    InterfacePtr<IStoredRow> left;
    const HRESULT found = owners->GetRow(ownerId, left.Reset());
    SetErrorInfo(0, nullptr);
    if (spec.composite) {
      EXPECT_EQ(found, kRowNotFound);  // deleted with its origin
    } else {
      ASSERT_EQ(found, S_OK);
      EXPECT_EQ(ValueOf(left.Get(), 2).vt, VT_NULL);  // cleared, or never set
    }
    if (spec.cardinality == kCardinalityManyToMany) {
      LONG rows = -1;
      EXPECT_EQ(As<IRowTable>(OpenClass(fresh, spec.name))->RowCount(nullptr, &rows), S_OK);
      EXPECT_EQ(rows, 0);
    }
    // The fresh workspace's Owners holds the class open (its relationship list): it lets go first.
    left = nullptr;
    owners = nullptr;
    fresh = nullptr;
    ASSERT_EQ(As<IDataset>(relationshipClass)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  }
}

// Relationship writes of many rows that the database refuses part way (at owner d, or at d's
// relationship row) change no row, outside a transaction and inside the caller's own (the caller's
// new owner f committing): a keyed class unrelating a parcel (its owners' keys cleared),
// and a class with a table of its own storing a set of its rows and unrelating a parcel.
TEST_P(RelationshipClassContractTest, WritesOfManyRowsRefusedPartWayChangeNoRow) {
  auto parcel = NewObject(parcels_.Get(), {Variant(u"P-1")});
  auto keyed = CreateClass(kClasses[0]);
  auto attributed = CreateClass(kClasses[2]);
  ASSERT_TRUE(parcel && keyed && attributed);
  InterfacePtr<IRelationshipPair> pair;
  for (const char16_t* name : {u"a", u"b", u"c", u"d", u"e"}) {
    auto owner = NewObject(owners_.Get(), {Variant(name)});
    ASSERT_EQ(keyed->RelateObjects(parcel.Get(), owner.Get(), pair.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(attributed->RelateObjects(parcel.Get(), owner.Get(), pair.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
  }
  pair = nullptr;
  RunPastTheProvider(
      "CREATE TRIGGER RefuseOwner BEFORE UPDATE ON Owners WHEN OLD.NAME = 'd' BEGIN SELECT RAISE(ABORT, "
      "'refused by the database'); END; CREATE TRIGGER RefuseShare BEFORE UPDATE ON ParcelShares WHEN "
      "OLD.OWNER_KEY = 4 BEGIN SELECT RAISE(ABORT, 'refused by the database'); END; CREATE TRIGGER RefuseUnrelate "
      "BEFORE DELETE ON ParcelShares WHEN OLD.OWNER_KEY = 4 BEGIN SELECT RAISE(ABORT, 'refused by the database'); END",
      "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF (TG_TABLE_NAME = 'owners' AND "
      "OLD.name = 'd') OR (TG_TABLE_NAME = 'parcelshares' AND OLD.owner_key = 4) THEN RAISE EXCEPTION 'refused by "
      "the database'; END IF; RETURN COALESCE(NEW, OLD); END $$; CREATE TRIGGER refuse BEFORE UPDATE ON owners FOR "
      "EACH ROW EXECUTE FUNCTION refuse(); CREATE TRIGGER refuse BEFORE UPDATE OR DELETE ON parcelshares FOR EACH "
      "ROW EXECUTE FUNCTION refuse()");
  auto shares = As<IRowTable>(attributed);
  // The class's relationship rows as a set, each with SHARE 9 put.
  const auto sharedRows = [&] {
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(shares->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> row;
    while (cursor && cursor->NextRow(row.Reset()) == S_OK) {
      EXPECT_EQ(row->PutValue(PositionIn(row.Get(), u"SHARE"), Variant(9.0)), S_OK);
      EXPECT_EQ(set->Add(row.Get()), S_OK);
    }
    return set;
  };
  const test_support::NamedCall cases[] = {
      {"keyed unrelating", [&] { return keyed->UnrelateAllOf(parcel.Get()); }},
      {"store of a set of relationship rows",
       [&] { return As<IClassRowWriter>(attributed)->WriteSet(sharedRows().Get()); }},
      {"unrelating through the class's table", [&] { return attributed->UnrelateAllOf(parcel.Get()); }},
  };
  const auto writeF = [&] { NewObject(owners_.Get(), {Variant(u"f")}); };
  for (const bool inTransaction : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (inTransaction ? ", in the caller's transaction" : ""));
      const bool committed = RunRefused(c.call, inTransaction ? writeF : std::function<void()>());
      EXPECT_EQ(FreshCount(u"Owners", u"PARCEL_FK = 'P-1'"), 5);
      EXPECT_EQ(FreshCount(u"Owners", u"NAME = 'f'"), committed ? 1 : 0);
      EXPECT_EQ(FreshCount(u"ParcelShares", u""), 5);
      EXPECT_EQ(FreshCount(u"ParcelShares", u"SHARE = 9"), 0);
      if (committed) {
        ASSERT_EQ(owners_->DeleteSearchedRows(sqlite_test::Filter(u"NAME = 'f'").Get()), S_OK)
            << Utf16ToUtf8(PendingError());
      }
    }
}

// A set of parcels deleted with their parts, which the database refuses at the second parcel's row
// after the first parcel's relationships went (its owner's key cleared, its relationship rows of a
// class with a table of its own deleted): every row and key stays, outside a transaction and inside
// the caller's own (the caller's new owner f committing), and the parcels the caller holds are not
// deleted: the first stores again and the same set is deleted once the cause is gone.
TEST_P(RelationshipClassContractTest, ASetDeletedWithItsPartsRefusedAtItsRowsKeepsItsParts) {
  auto first = NewObject(parcels_.Get(), {Variant(u"P-1")});
  auto second = NewObject(parcels_.Get(), {Variant(u"P-2")});
  auto owner = NewObject(owners_.Get(), {Variant(u"a")});
  ASSERT_TRUE(first && second && owner);
  // A keyed class, an attributed one and a many-to-many one, each relating P-1 to owner a.
  for (const ClassSpec& spec : {kClasses[0], kClasses[2], kClasses[3]})
    ASSERT_TRUE(CreateRelatedClass(spec, first.Get(), owner.Get())) << Utf16ToUtf8(spec.name);
  RunPastTheProvider(
      "CREATE TRIGGER RefuseParcel BEFORE DELETE ON Parcels WHEN OLD.PARCEL_ID = 'P-2' BEGIN SELECT RAISE(ABORT, "
      "'refused by the database'); END",
      "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF OLD.parcel_id = 'P-2' THEN RAISE "
      "EXCEPTION 'refused by the database'; END IF; RETURN OLD; END $$; CREATE TRIGGER refuse BEFORE DELETE ON "
      "parcels FOR EACH ROW EXECUTE FUNCTION refuse()");
  auto both = Create<IObjectSet>(CLSID_ObjectSet);
  ASSERT_EQ(both->Add(first.Get()), S_OK);
  ASSERT_EQ(both->Add(second.Get()), S_OK);
  const auto deleteBoth = [&] { return As<IClassSetOperations>(parcels_)->DeleteSetWithParts(both.Get()); };
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in the caller's transaction" : "alone");
    const bool committed = RunRefused(
        deleteBoth, inTransaction ? [&] { NewObject(owners_.Get(), {Variant(u"f")}); } : std::function<void()>());
    EXPECT_EQ(FreshCount(u"Parcels", u""), 2);
    EXPECT_EQ(FreshCount(u"Owners", u"NAME = 'a' AND PARCEL_FK = 'P-1'"), 1);
    EXPECT_EQ(FreshCount(u"ParcelShares", u""), 1);
    EXPECT_EQ(FreshCount(u"ParcelOwnersMN", u""), 1);
    EXPECT_EQ(committed, inTransaction);
    EXPECT_EQ(FreshCount(u"Owners", u"NAME = 'f'"), committed ? 1 : 0);
    for (const auto& parcel : {first, second}) {
      InterfacePtr<IRowSetup> setup = As<IRowSetup>(parcel);
      VARIANT_BOOL deleted = VARIANT_TRUE;
      EXPECT_EQ(setup->IsDeleted(&deleted), S_OK);
      EXPECT_EQ(deleted, VARIANT_FALSE);
    }
    EXPECT_EQ(As<IStoredRow>(first)->Store(), S_OK) << Utf16ToUtf8(PendingError());
    if (committed) {
      ASSERT_EQ(owners_->DeleteSearchedRows(sqlite_test::Filter(u"NAME = 'f'").Get()), S_OK)
          << Utf16ToUtf8(PendingError());
    }
  }
  RunPastTheProvider("DROP TRIGGER RefuseParcel", "DROP TRIGGER refuse ON parcels");
  ASSERT_EQ(deleteBoth(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(FreshCount(u"Parcels", u""), 0);
  EXPECT_EQ(FreshCount(u"Owners", u"NAME = 'a' AND PARCEL_FK IS NULL"), 1);
  EXPECT_EQ(FreshCount(u"ParcelShares", u""), 0);
  EXPECT_EQ(FreshCount(u"ParcelOwnersMN", u""), 0);
}

// A deleted class leaves no record and no table (nor its table's class records), deleted as a
// dataset (IDataset::Delete) or through the workspace by name and type (IDatasetDeletion); the
// workspace no longer lists or opens it, and the name is free again at once.
TEST_P(RelationshipClassContractTest, ADeletedClassLeavesNoRecordOrTable) {
  for (const bool byWorkspace : {false, true}) {
    for (const ClassSpec& spec : kClasses) {
      SCOPED_TRACE(Utf16ToUtf8(spec.name) + (byWorkspace ? " by the workspace" : " by the class"));
      auto relationshipClass = CreateClass(spec);
      ASSERT_TRUE(relationshipClass);
      ASSERT_EQ(byWorkspace ? As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(spec.name),
                                                                              kDatasetTypeRelationshipClass)
                            : As<IDataset>(relationshipClass)->Delete(),
                S_OK)
          << Utf16ToUtf8(PendingError());
      relationshipClass = nullptr;
      EXPECT_EQ(ClassRecords(spec.name), 0);
      EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = '" + std::u16string(spec.name) + u"'"), 0);
      EXPECT_FALSE(TableExists(spec.name));
      InterfacePtr<IUnknown> opened;
      EXPECT_TRUE(FAILED(Tables(workspace_)->OpenRelationshipClass(BString(spec.name), opened.Reset())));
      SetErrorInfo(0, nullptr);
      auto listed = ListedClasses();
      EXPECT_EQ(std::count(listed.begin(), listed.end(), spec.name), 0);
      relationshipClass = CreateClass(spec);
      listed = ListedClasses();
      EXPECT_EQ(std::count(listed.begin(), listed.end(), spec.name), 1);
      ASSERT_EQ(As<IDataset>(relationshipClass)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
    }
  }
}

// A class deleted through the workspace by name and type leaves the end classes open in it as
// deleting it as a dataset does: they list it no more, and a composite class no longer keeps its
// origin class from writing outside an edit session.
TEST_P(RelationshipClassContractTest, AClassDeletedByNameLeavesItsOpenEndClasses) {
  for (const ClassSpec& spec : kClasses) {
    SCOPED_TRACE(Utf16ToUtf8(spec.name));
    ASSERT_TRUE(CreateClass(spec));
    // The end classes, open, list the class (their lists hold it open).
    const auto listed = [&](IRowTable* end) {
      InterfacePtr<IRelationshipClassEnumerator> classes;
      EXPECT_EQ(As<IObjectClassSchema>(end)->RelationshipClasses(kRelationshipRoleAny, classes.Reset()), S_OK);
      int count = 0;
      InterfacePtr<IRelationshipClassAccess> next;
      while (classes && classes->Next(next.Reset()) == S_OK && next) ++count;
      return count;
    };
    ASSERT_EQ(listed(parcels_.Get()), 1);
    ASSERT_EQ(As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(spec.name), kDatasetTypeRelationshipClass), S_OK)
        << Utf16ToUtf8(PendingError());
    EXPECT_EQ(listed(parcels_.Get()), 0);
    EXPECT_EQ(listed(owners_.Get()), 0);
    EXPECT_TRUE(NewObject(parcels_.Get(), {Variant(u"D-4")})) << "written outside an edit session";
  }
}

// A class with a table of its own opened while its workspace is edited joins the session: the
// relationships it makes are the session's, and the discard that ends the session takes them back.
TEST_P(RelationshipClassContractTest, AClassOpenedWhileTheWorkspaceIsEditedJoinsTheSession) {
  auto alpha = NewObject(parcels_.Get(), {Variant(u"A-1")});
  auto ann = NewObject(owners_.Get(), {Variant(u"Ann")});
  for (const ClassSpec& spec : {kClasses[2], kClasses[3]}) {
    SCOPED_TRACE(Utf16ToUtf8(spec.name));
    ASSERT_TRUE(CreateClass(spec));
    auto fresh = Reopened();
    auto editing = As<IWorkspaceEditing>(fresh);
    ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    auto relationshipClass = OpenClass(fresh, spec.name);
    ASSERT_TRUE(relationshipClass);
    VARIANT_BOOL edited = VARIANT_FALSE;
    EXPECT_EQ(As<IEditSessionSink>(relationshipClass)->IsBeingEdited(&edited), S_OK);
    EXPECT_TRUE(edited);
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    InterfacePtr<IRelationshipPair> made;
    EXPECT_EQ(relationshipClass->RelateObjects(ObjectOf(fresh, u"Parcels", alpha.Get()).Get(),
                                               ObjectOf(fresh, u"Owners", ann.Get()).Get(), made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    made = nullptr;
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    LONG rows = -1;
    EXPECT_EQ(As<IRowTable>(OpenClass(Reopened(), spec.name))->RowCount(nullptr, &rows), S_OK);
    EXPECT_EQ(rows, 0) << "a relationship made in the session escaped its discard";
  }
}

// A class with a table of its own edited in a session reads the session's rows on every road (its
// searches, with and without a where clause, its count, a fetch by ID, the related objects): the
// relationships the session made, changed and unrelated, which no other connection sees before the
// save. Undo and redo step through the operations; a save writes what the session shows, a discard
// leaves the table as the session found it.
TEST_P(RelationshipClassContractTest, AClassWithATableOfItsOwnReadsItsSessionsRows) {
  auto alpha = NewObject(parcels_.Get(), {Variant(u"A-1")});
  auto beta = NewObject(parcels_.Get(), {Variant(u"B-2")});
  auto ann = NewObject(owners_.Get(), {Variant(u"Ann")});
  auto bob = NewObject(owners_.Get(), {Variant(u"Bob")});
  auto editing = As<IWorkspaceEditing>(workspace_);
  for (const ClassSpec& spec : {kClasses[2], kClasses[3]}) {
    SCOPED_TRACE(Utf16ToUtf8(spec.name));
    auto relationshipClass = CreateClass(spec);
    ASSERT_TRUE(relationshipClass);
    auto table = As<IRowTable>(relationshipClass);
    LONG share = -1;
    if (spec.attributed) {
      ASSERT_EQ(table->FindField(BString(u"SHARE"), &share), S_OK);
    }
    // The relationship's text as Relationships gives it.
    const auto row = [&](const char16_t* parcel, IObjectRow* owner, const char16_t* shareText) {
      LONG oid = -1;
      EXPECT_EQ(As<IStoredRow>(owner)->OID(&oid), S_OK);
      const std::u16string keys = parcel + (u"|" + Utf8ToUtf16(std::to_string(oid)));
      return spec.attributed ? keys + u"|" + shareText : keys;
    };
    // Relates `parcel` to `owner` with `shareValue` (an attributed class's) through the row made.
    const auto relate = [&](IObjectRow* parcel, IObjectRow* owner, double shareValue) {
      InterfacePtr<IRelationshipPair> made;
      EXPECT_EQ(relationshipClass->RelateObjects(parcel, owner, made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      LONG oid = -1;
      if (!made) return oid;
      EXPECT_EQ(As<IStoredRow>(made)->OID(&oid), S_OK);
      if (spec.attributed) {
        EXPECT_EQ(As<IStoredRow>(made)->PutValue(share, Variant(shareValue)), S_OK);
        EXPECT_EQ(As<IStoredRow>(made)->Store(), S_OK) << Utf16ToUtf8(PendingError());
      }
      return oid;
    };
    relate(alpha.Get(), ann.Get(), 0.5);
    const std::vector<std::u16string> stored{row(u"A-1", ann.Get(), u"0.5")};
    const auto other = OpenClass(Reopened(), spec.name);
    ASSERT_TRUE(other);

    ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    const LONG made = relate(beta.Get(), bob.Get(), 0.25);
    if (spec.attributed) {  // a stored relationship's attribute changed through a row the session searched
      InterfacePtr<IRowCursor> cursor;
      ASSERT_EQ(table->Search(sqlite_test::Filter(u"PARCEL_KEY = 'A-1'").Get(), VARIANT_FALSE, cursor.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
      InterfacePtr<IStoredRow> found;
      ASSERT_EQ(cursor->NextRow(found.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(found->PutValue(share, Variant(0.75)), S_OK);
      ASSERT_EQ(found->Store(), S_OK) << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    const std::vector<std::u16string> related{row(u"A-1", ann.Get(), u"0.75"), row(u"B-2", bob.Get(), u"0.25")};
    EXPECT_EQ(Relationships(table.Get()), related);
    LONG count = -1;
    EXPECT_EQ(table->RowCount(nullptr, &count), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(table->RowCount(sqlite_test::Filter(u"PARCEL_KEY = 'B-2'").Get(), &count), S_OK);
    EXPECT_EQ(count, 1);
    if (spec.attributed) {
      EXPECT_EQ(Relationships(table.Get(), u"SHARE > 0.5"), std::vector<std::u16string>{related[0]});
    }
    InterfacePtr<IStoredRow> fetched;
    EXPECT_EQ(table->GetRow(made, fetched.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(RelatedNames(relationshipClass.Get(), bob.Get()), std::vector<std::u16string>{u"B-2"});
    EXPECT_EQ(Relationships(As<IRowTable>(other).Get()), stored) << "another connection saw the session's rows";

    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    ASSERT_EQ(relationshipClass->UnrelateObjects(ann.Get(), alpha.Get()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    const std::vector<std::u16string> unrelated{related[1]};
    EXPECT_EQ(Relationships(table.Get()), unrelated);
    EXPECT_EQ(table->RowCount(nullptr, &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(RelatedNames(relationshipClass.Get(), alpha.Get()), std::vector<std::u16string>{});

    auto undo = As<IEditSessionSink>(relationshipClass);
    ASSERT_EQ(undo->Undo(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Relationships(table.Get()), related);
    ASSERT_EQ(undo->Undo(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Relationships(table.Get()), stored);
    EXPECT_EQ(RelatedNames(relationshipClass.Get(), bob.Get()), std::vector<std::u16string>{});
    ASSERT_EQ(undo->Redo(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(undo->Redo(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Relationships(table.Get()), unrelated);
    ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Relationships(As<IRowTable>(other).Get()), unrelated) << "the save";

    ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    relate(alpha.Get(), bob.Get(), 1.0);
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Relationships(table.Get()), (std::vector<std::u16string>{row(u"A-1", bob.Get(), u"1"), unrelated[0]}));
    ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Relationships(table.Get()), unrelated) << "the discard";
    EXPECT_EQ(Relationships(As<IRowTable>(other).Get()), unrelated);
  }
}

// In an edit session every road to a class with a table of its own (the class, its table opened by
// name, that table's name object, the class opened by name as an object class, a relationship row's
// table) is the class itself and shows one session: what is written through one is read through
// the others, and undo, redo and the save act on it once.
TEST_P(RelationshipClassContractTest, EveryRoadToAClassesTableSeesOneSession) {
  auto alpha = NewObject(parcels_.Get(), {Variant(u"A-1")});
  auto beta = NewObject(parcels_.Get(), {Variant(u"B-2")});
  auto ann = NewObject(owners_.Get(), {Variant(u"Ann")});
  auto bob = NewObject(owners_.Get(), {Variant(u"Bob")});
  auto editing = As<IWorkspaceEditing>(workspace_);
  for (const ClassSpec& spec : {kClasses[2], kClasses[3]}) {
    SCOPED_TRACE(Utf16ToUtf8(spec.name));
    auto relationshipClass = CreateRelatedClass(spec, alpha.Get(), ann.Get());
    ASSERT_TRUE(relationshipClass);
    auto table = As<IRowTable>(relationshipClass);
    const std::vector<std::u16string> stored = Relationships(table.Get());
    ASSERT_EQ(stored.size(), 1u);

    ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    InterfacePtr<IRelationshipPair> pair;
    ASSERT_EQ(relationshipClass->RelateObjects(beta.Get(), bob.Get(), pair.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    if (spec.attributed) {  // an attribute stored through the class
      InterfacePtr<IStoredRow> row;
      ASSERT_EQ(table->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(row->PutValue(sqlite_test::PositionIn(row.Get(), u"SHARE"), Variant(0.5)), S_OK);
      ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    }
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    const std::vector<std::u16string> related = Relationships(table.Get());
    ASSERT_EQ(related.size(), 2u);

    // Every road to the table, each the class itself.
    InterfacePtr<IRowTable> byName;
    ASSERT_EQ(Tables(workspace_)->OpenTable(BString(spec.name), byName.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<INameMoniker> name;
    ASSERT_EQ(As<IDataset>(byName)->FullName(name.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IUnknown> opened;
    ASSERT_EQ(name->Open(opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    auto byNameObject = InterfacePtr<IRowTable>::ConstructQuery(opened);
    ASSERT_TRUE(byNameObject);
    InterfacePtr<IObjectClassSchema> asClass;
    ASSERT_EQ(Tables(workspace_)->OpenClassByName(BString(spec.name), asClass.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> relationshipRow;
    ASSERT_EQ(table->GetRow(1, relationshipRow.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IRowTable> rowsTable;
    ASSERT_EQ(relationshipRow->Table(rowsTable.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    const std::pair<const char*, InterfacePtr<IUnknown>> roads[] = {
        {"the table opened by name", As<IUnknown>(byName)},
        {"the name object", As<IUnknown>(byNameObject)},
        {"the class opened by name", As<IUnknown>(asClass)},
        {"a relationship row's table", As<IUnknown>(rowsTable)}};
    for (const auto& [road, object] : roads)
      EXPECT_EQ(object.Get(), As<IUnknown>(relationshipClass).Get()) << road << " is not the class";
    const auto expectEverywhere = [&](const std::vector<std::u16string>& rows, const char* step) {
      EXPECT_EQ(Relationships(table.Get()), rows) << step << ", through the class";
      for (const auto& [road, object] : roads)
        EXPECT_EQ(Relationships(As<IRowTable>(object).Get()), rows) << step << ", through " << road;
    };
    expectEverywhere(related, "written through the class");

    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    ASSERT_EQ(byName->DeleteSearchedRows(sqlite_test::Filter(u"PARCEL_KEY = 'A-1'").Get()), S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    const std::vector<std::u16string> deleted{related[1]};
    expectEverywhere(deleted, "deleted through the table opened by name");

    ASSERT_EQ(As<IEditSessionSink>(byNameObject)->Undo(), S_OK) << Utf16ToUtf8(PendingError());
    expectEverywhere(related, "undone once");
    ASSERT_EQ(As<IEditSessionSink>(relationshipClass)->Undo(), S_OK) << Utf16ToUtf8(PendingError());
    expectEverywhere(stored, "undone twice");
    ASSERT_EQ(As<IEditSessionSink>(byName)->Redo(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<IEditSessionSink>(byName)->Redo(), S_OK) << Utf16ToUtf8(PendingError());
    expectEverywhere(deleted, "redone twice");
    ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IRowTable> fresh;
    ASSERT_EQ(Tables(Reopened())->OpenTable(BString(spec.name), fresh.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(Relationships(fresh.Get()), deleted) << "the save";
  }
}

// An attributed class's update cursor writes in an edit session: UpdateSearchedRows (a buffer
// setting SHARE), DeleteSearchedRows and an update cursor's UpdateRow and DeleteRow change the rows
// the session reads back, undo steps them back, and the save shows them to another connection.
TEST_P(RelationshipClassContractTest, AnAttributedClassWritesThroughItsUpdateCursorInASession) {
  const ClassSpec& spec = kClasses[2];
  auto relationshipClass = CreateClass(spec);
  ASSERT_TRUE(relationshipClass);
  auto table = As<IRowTable>(relationshipClass);
  LONG share = -1;
  ASSERT_EQ(table->FindField(BString(u"SHARE"), &share), S_OK);
  // Relates a new parcel `parcel` to a new owner with the attribute `shareValue`; the
  // relationship's text as Relationships gives it.
  const auto relate = [&](const char16_t* parcel, const char16_t* owner, double shareValue) {
    auto parcelObject = NewObject(parcels_.Get(), {Variant(parcel)});
    auto ownerObject = NewObject(owners_.Get(), {Variant(owner)});
    InterfacePtr<IRelationshipPair> made;
    EXPECT_EQ(relationshipClass->RelateObjects(parcelObject.Get(), ownerObject.Get(), made.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    LONG oid = -1;
    if (made) {
      EXPECT_EQ(As<IStoredRow>(made)->PutValue(share, Variant(shareValue)), S_OK);
      EXPECT_EQ(As<IStoredRow>(made)->Store(), S_OK) << Utf16ToUtf8(PendingError());
    }
    EXPECT_EQ(As<IStoredRow>(ownerObject)->OID(&oid), S_OK);
    return std::u16string(parcel) + u"|" + Utf8ToUtf16(std::to_string(oid)) + u"|";
  };
  const std::u16string a = relate(u"A-1", u"Ann", 0.5), b = relate(u"B-2", u"Bob", 0.25),
                       c = relate(u"C-3", u"Cy", 0.125);
  const std::vector<std::u16string> stored{a + u"0.5", b + u"0.25", c + u"0.125"};
  const auto other = As<IRowTable>(OpenClass(Reopened(), spec.name));
  ASSERT_TRUE(other);
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());

  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(share, Variant(0.75)), S_OK);
  EXPECT_EQ(table->UpdateSearchedRows(sqlite_test::Filter(u"PARCEL_KEY = 'A-1'").Get(), buffer.Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(table->DeleteSearchedRows(sqlite_test::Filter(u"PARCEL_KEY = 'B-2'").Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::u16string> searched{a + u"0.75", c + u"0.125"};
  EXPECT_EQ(Relationships(table.Get()), searched);

  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  {
    InterfacePtr<IRowCursor> cursor;
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->Update(sqlite_test::Filter(u"PARCEL_KEY = 'C-3'").Get(), VARIANT_FALSE, cursor.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->PutValue(share, Variant(1.0)), S_OK);
    EXPECT_EQ(cursor->UpdateRow(row.Get()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(table->Update(sqlite_test::Filter(u"PARCEL_KEY = 'A-1'").Get(), VARIANT_TRUE, cursor.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(cursor->DeleteRow(), S_OK) << Utf16ToUtf8(PendingError());
  }
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::u16string> updated{c + u"1"};
  EXPECT_EQ(Relationships(table.Get()), updated);
  EXPECT_EQ(Relationships(other.Get()), stored) << "another connection saw the session's rows";

  auto undo = As<IEditSessionSink>(relationshipClass);
  ASSERT_EQ(undo->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Relationships(table.Get()), searched);
  ASSERT_EQ(undo->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Relationships(table.Get()), stored);
  ASSERT_EQ(undo->Redo(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(undo->Redo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Relationships(table.Get()), updated);
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Relationships(other.Get()), updated) << "the save";
}

// An attributed class stores a relationship made before a field of its table was deleted and another
// added by the names of the row's own fields: the changed value goes to its own field, none to the
// new one, and the deleted field's value stored before the change stays behind.
TEST_P(RelationshipClassContractTest, AnAttributedClassStoresARowMadeBeforeAFieldChangeByName) {
  InterfacePtr<IObjectRow> alpha;
  InterfacePtr<IStoredRow> row;
  auto relationshipClass = RelateThroughAddedFields(kClasses[2], {u"A", u"X"}, &alpha, &row);
  ASSERT_TRUE(relationshipClass && row);
  auto table = As<IRowTable>(relationshipClass);
  ASSERT_EQ(row->PutValue(PositionIn(row.Get(), u"A"), Variant(int32_t(5))), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table->DeleteField(sqlite_test::NewField(u"A", kFieldTypeInteger).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table->AddField(sqlite_test::NewField(u"N", kFieldTypeInteger).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(row->PutValue(PositionIn(row.Get(), u"X"), Variant(int32_t(3))), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  // SHARE, X and N of the relationship, through a fresh workspace.
  auto reopened = As<IRowTable>(OpenClass(Reopened(), kClasses[2].name));
  ASSERT_TRUE(reopened);
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IStoredRow> found;
  ASSERT_EQ(reopened->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(cursor->NextRow(found.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  std::vector<Variant> stored;
  for (const char16_t* name : {u"SHARE", u"X", u"N"}) stored.push_back(ValueOf(found.Get(), PositionIn(found.Get(), name)));
  const Variant null = sqlite_test::ValueAs(VT_NULL);
  EXPECT_EQ(stored, (std::vector<Variant>{null, Variant(int32_t(3)), null}));
  EXPECT_EQ(RelatedNames(relationshipClass.Get(), alpha.Get()), std::vector<std::u16string>{u"Ann"});
}

// Inside an edit session an attributed class stores a relationship read before a field of its table
// was deleted by the names of the row's own fields, as outside one: the session shows the changed
// AMOUNT (which followed the deleted NOTE), an undo the stored one and a redo the changed one again,
// and the save keeps it.
TEST_P(RelationshipClassContractTest, AnAttributedClassStoresARowMadeBeforeAFieldChangeByNameInASession) {
  InterfacePtr<IObjectRow> alpha;
  InterfacePtr<IStoredRow> row;
  auto relationshipClass = RelateThroughAddedFields(kClasses[2], {u"NOTE", u"AMOUNT"}, &alpha, &row);
  ASSERT_TRUE(relationshipClass && row);
  auto table = As<IRowTable>(relationshipClass);
  LONG oid = -1;
  ASSERT_EQ(row->OID(&oid), S_OK);
  ASSERT_EQ(row->PutValue(PositionIn(row.Get(), u"NOTE"), Variant(int32_t(5))), S_OK);
  ASSERT_EQ(row->PutValue(PositionIn(row.Get(), u"AMOUNT"), Variant(int32_t(10))), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table->GetRow(oid, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(table->DeleteField(sqlite_test::NewField(u"NOTE", kFieldTypeInteger).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  // AMOUNT of the relationship as `from` reads it.
  const auto amount = [&](IRowTable* from) {
    InterfacePtr<IStoredRow> found;
    EXPECT_EQ(from->GetRow(oid, found.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return found ? ValueOf(found.Get(), PositionIn(found.Get(), u"AMOUNT")) : Variant(u"no row");
  };

  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(row->PutValue(PositionIn(row.Get(), u"AMOUNT"), Variant(int32_t(77))), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(amount(table.Get()), Variant(int32_t(77)));
  auto sink = As<IEditSessionSink>(relationshipClass);
  ASSERT_EQ(sink->Undo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(amount(table.Get()), Variant(int32_t(10)));
  ASSERT_EQ(sink->Redo(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(amount(table.Get()), Variant(int32_t(77)));
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  sink = nullptr;
  row = nullptr;
  EXPECT_EQ(amount(As<IRowTable>(OpenClass(Reopened(), kClasses[2].name)).Get()), Variant(int32_t(77)));
}

// A class with a table of its own edited in a session lasts while the caller holds it or its
// workspace. Let go of both, the session ends unsaved and everything goes (the leak check at exit
// sees whatever stays): a fresh workspace finds the class's rows as they were and no delta table.
// Kept alone, the class keeps its workspace and the session, whose save goes through.
TEST_P(RelationshipClassContractTest, ASessionOnAClassWithATableOfItsOwnLastsWhileTheCallerHoldsTheClass) {
  for (const ClassSpec& spec : {kClasses[2], kClasses[3]}) ASSERT_TRUE(CreateClass(spec));
  parcels_ = nullptr;  // the class is opened alone below
  owners_ = nullptr;
  for (const bool keepClass : {false, true}) {
    for (const ClassSpec& spec : {kClasses[2], kClasses[3]}) {
      SCOPED_TRACE(Utf16ToUtf8(spec.name) + (keepClass ? " kept" : " let go of"));
      workspace_ = nullptr;
      ASSERT_EQ(factory_->Open(properties_.Get(), 0, workspace_.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      auto relationshipClass = As<IRowTable>(OpenClass(workspace_, spec.name));
      ASSERT_TRUE(relationshipClass);
      LONG stored = -1;
      ASSERT_EQ(relationshipClass->RowCount(nullptr, &stored), S_OK);
      auto editing = As<IWorkspaceEditing>(workspace_);
      ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(editing->StartEditOperation(), S_OK);
      Insert(relationshipClass.Get(), {Variant(), Variant(u"A-1"), Variant(1)});
      ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
      editing = nullptr;
      workspace_ = nullptr;
      if (keepClass) {
        InterfacePtr<IWorkspace> workspace;
        ASSERT_EQ(As<IDataset>(relationshipClass)->Workspace(workspace.Reset()), S_OK);
        ASSERT_EQ(As<IWorkspaceEditing>(workspace)->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
      }
      relationshipClass = nullptr;
      ASSERT_EQ(factory_->Open(properties_.Get(), 0, workspace_.Reset()), S_OK) << Utf16ToUtf8(PendingError());
      VARIANT_BOOL edited = VARIANT_TRUE;
      EXPECT_EQ(As<IWorkspaceEditing>(workspace_)->IsBeingEdited(&edited), S_OK);
      EXPECT_FALSE(edited) << "the workspace outlived its caller";
      LONG count = -1;
      EXPECT_EQ(As<IRowTable>(OpenClass(workspace_, spec.name))->RowCount(nullptr, &count), S_OK);
      EXPECT_EQ(count, stored + (keepClass ? 1 : 0));
      EXPECT_EQ(StoredTablesStartingWith("DELTA_" + Utf16ToUtf8(spec.name) + "_"), std::vector<std::string>{});
    }
  }
}

// Two end classes edited in a session with a relationship class between them (which each lists and
// holds, and which holds the workspace) last while the caller holds either class, the relationship
// class reached through a class's list or the workspace. Let go of all, the session ends unsaved and
// everything goes (the leak check at exit sees whatever stays): a fresh workspace is not edited,
// finds the classes' rows as they were and no delta table. Kept, the object keeps the workspace
// and the session, whose save goes through.
TEST_P(RelationshipClassContractTest, ASessionOnRelatedClassesLastsWhileTheCallerHoldsAnyOfThem) {
  enum class Kept { kNothing, kOrigin, kRelationshipClass };
  for (const ClassSpec& spec : kClasses) ASSERT_TRUE(CreateClass(spec));
  parcels_ = nullptr;
  owners_ = nullptr;
  for (const Kept kept : {Kept::kNothing, Kept::kOrigin, Kept::kRelationshipClass}) {
    SCOPED_TRACE("kept " + std::to_string(int(kept)));
    workspace_ = nullptr;
    ASSERT_EQ(factory_->Open(properties_.Get(), 0, workspace_.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IRowTable> parcels, owners;
    ASSERT_EQ(Tables(workspace_)->OpenTable(BString(u"Parcels"), parcels.Reset()), S_OK);
    ASSERT_EQ(Tables(workspace_)->OpenTable(BString(u"Owners"), owners.Reset()), S_OK);
    LONG stored = -1;
    ASSERT_EQ(parcels->RowCount(nullptr, &stored), S_OK);
    auto editing = As<IWorkspaceEditing>(workspace_);
    ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(editing->StartEditOperation(), S_OK);
    auto parcel = NewObject(parcels.Get(), {Variant(u"K-1")});
    auto owner = NewObject(owners.Get(), {Variant(u"Kim")});
    for (const ClassSpec& spec : kClasses) {
      InterfacePtr<IRelationshipPair> made;
      EXPECT_EQ(OpenClass(workspace_, spec.name)->RelateObjects(parcel.Get(), owner.Get(), made.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
    }
    parcel = nullptr;
    owner = nullptr;
    ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IDataset> holder;
    if (kept == Kept::kOrigin) holder = As<IDataset>(parcels);
    if (kept == Kept::kRelationshipClass) {
      InterfacePtr<IRelationshipClassEnumerator> listed;
      ASSERT_EQ(As<IObjectClassSchema>(owners)->RelationshipClasses(kRelationshipRoleDestination, listed.Reset()),
                S_OK);
      InterfacePtr<IRelationshipClassAccess> first;
      ASSERT_EQ(listed->Next(first.Reset()), S_OK);
      holder = As<IDataset>(first);
    }
    editing = nullptr;
    parcels = nullptr;
    owners = nullptr;
    workspace_ = nullptr;
    if (holder) {
      InterfacePtr<IWorkspace> workspace;
      ASSERT_EQ(holder->Workspace(workspace.Reset()), S_OK);
      ASSERT_EQ(As<IWorkspaceEditing>(workspace)->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    }
    holder = nullptr;
    ASSERT_EQ(factory_->Open(properties_.Get(), 0, workspace_.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    VARIANT_BOOL edited = VARIANT_TRUE;
    EXPECT_EQ(As<IWorkspaceEditing>(workspace_)->IsBeingEdited(&edited), S_OK);
    EXPECT_FALSE(edited) << "the workspace outlived its caller";
    ASSERT_EQ(Tables(workspace_)->OpenTable(BString(u"Parcels"), parcels.Reset()), S_OK);
    LONG count = -1;
    EXPECT_EQ(parcels->RowCount(nullptr, &count), S_OK);
    EXPECT_EQ(count, stored + (kept == Kept::kNothing ? 0 : 1));
    EXPECT_EQ(StoredTablesStartingWith("DELTA_"), std::vector<std::string>{});
  }
}

// A save refused at one class's relationship table (a trigger on each table refuses rows once
// either holds one: whichever class saves second) saves neither class: the workspace and both
// classes stay edited with their relationships, and the discard ending the session takes both back.
// Before, the class that saved first kept its relationship whatever the discard did.
TEST_P(RelationshipClassContractTest, ASaveRefusedAtOneClassSavesNeitherAndTheDiscardTakesBoth) {
  const ClassSpec specs[] = {kClasses[2], kClasses[3]};
  const InterfacePtr<IRelationshipClassAccess> classes[] = {CreateClass(specs[0]), CreateClass(specs[1])};
  ASSERT_TRUE(classes[0] && classes[1]);
  auto alpha = NewObject(parcels_.Get(), {Variant(u"A-1")});
  auto ann = NewObject(owners_.Get(), {Variant(u"Ann")});
  if (GetParam() == test_support::Provider::kSqlite) {
    sqlite_test::PlainConnection plain(Utf8ToUtf16(folder_.path() + "/test.geodatabase"));
    for (const char* table : {"ParcelShares", "ParcelOwnersMN"})
      ASSERT_EQ(plain.Rows(std::string("CREATE TRIGGER refuse_") + table + " BEFORE INSERT ON " + table +
                           " WHEN (SELECT COUNT(*) FROM ParcelShares) + (SELECT COUNT(*) FROM ParcelOwnersMN) > 0 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                std::vector<std::string>());
  } else {
    test_support::PgServer server = scratch_->server();
    server.database = scratch_->name();
    ASSERT_TRUE(server.Run(
        "CREATE FUNCTION refuse_second() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF (SELECT count(*) FROM "
        "parcelshares) + (SELECT count(*) FROM parcelownersmn) > 0 THEN RAISE EXCEPTION 'refused'; END IF; "
        "RETURN NEW; END $$; "
        "CREATE TRIGGER refuse BEFORE INSERT ON parcelshares FOR EACH ROW EXECUTE FUNCTION refuse_second(); "
        "CREATE TRIGGER refuse BEFORE INSERT ON parcelownersmn FOR EACH ROW EXECUTE FUNCTION refuse_second()"));
  }
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  InterfacePtr<IRelationshipPair> made;
  for (const auto& relationshipClass : classes)
    ASSERT_EQ(relationshipClass->RelateObjects(alpha.Get(), ann.Get(), made.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
  made = nullptr;
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(FAILED(editing->StopEditing(VARIANT_TRUE)));
  EXPECT_FALSE(PendingError().empty());
  const auto storedRows = [&](const ClassSpec& spec) {
    LONG rows = -1;
    EXPECT_EQ(As<IRowTable>(OpenClass(Reopened(), spec.name))->RowCount(nullptr, &rows), S_OK);
    return rows;
  };
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(Utf16ToUtf8(specs[i].name));
    VARIANT_BOOL edited = VARIANT_FALSE;
    EXPECT_EQ(As<IEditSessionSink>(classes[i])->IsBeingEdited(&edited), S_OK);
    EXPECT_TRUE(edited) << "the class left the session";
    EXPECT_EQ(storedRows(specs[i]), 0) << "a refused save wrote the class";
    LONG rows = -1;
    EXPECT_EQ(As<IRowTable>(classes[i])->RowCount(nullptr, &rows), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(rows, 1) << "the session lost the class's relationship";
  }

  if (GetParam() == test_support::Provider::kSqlite) {
    ASSERT_EQ(workspace_->ExecuteSQL(BString(u"DROP TRIGGER refuse_ParcelShares")), S_OK);
    ASSERT_EQ(workspace_->ExecuteSQL(BString(u"DROP TRIGGER refuse_ParcelOwnersMN")), S_OK);
  } else {
    test_support::PgServer server = scratch_->server();
    server.database = scratch_->name();
    ASSERT_TRUE(server.Run("DROP FUNCTION refuse_second() CASCADE"));
  }
  ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  for (const ClassSpec& spec : specs) EXPECT_EQ(storedRows(spec), 0) << Utf16ToUtf8(spec.name);
}

// A class with a table of its own that another workspace holds open is not deleted, as a dataset or
// through the workspace by name and type: the refusal is reported, its records and table stay and
// the holder reads on. Once the holder lets go the deletion goes through.
TEST_P(RelationshipClassContractTest, AClassWithATableInUseByAnotherWorkspaceIsNotDeleted) {
  for (const bool byWorkspace : {false, true}) {
    for (const ClassSpec& spec : {kClasses[2], kClasses[3]}) {
      SCOPED_TRACE(Utf16ToUtf8(spec.name) + (byWorkspace ? " by the workspace" : " by the class"));
      auto relationshipClass = CreateClass(spec);
      ASSERT_TRUE(relationshipClass);
      const auto deleteIt = [&] {
        return byWorkspace ? As<IDatasetDeletion>(workspace_)->DeleteDataset(BString(spec.name),
                                                                             kDatasetTypeRelationshipClass)
                           : As<IDataset>(relationshipClass)->Delete();
      };
      auto other = SecondWorkspace();
      ASSERT_TRUE(other);
      auto held = OpenClass(other, spec.name);
      ASSERT_TRUE(held);
      EXPECT_EQ(deleteIt(), kSchemaLockConflict);
      EXPECT_FALSE(PendingError().empty());
      EXPECT_EQ(ClassRecords(spec.name), 1);
      EXPECT_TRUE(TableExists(spec.name));
      LONG rows = -1;
      EXPECT_EQ(As<IRowTable>(held)->RowCount(nullptr, &rows), S_OK) << "the holder still reads its table";

      held = nullptr;
      EXPECT_EQ(deleteIt(), S_OK) << Utf16ToUtf8(PendingError());
      EXPECT_EQ(ClassRecords(spec.name), 0);
      EXPECT_FALSE(TableExists(spec.name));
    }
  }
}

// The table part of the dataset name `dataset` answers, without the owner or database a provider
// qualifies it with.
std::u16string TablePart(IUnknown* dataset) {
  BSTR name = nullptr;
  EXPECT_EQ(As<IDataset>(dataset)->Name(&name), S_OK);
  const std::u16string text = sqlite_test::Take(name);
  return text.substr(text.rfind(u'.') + 1);
}

// A class with a table of its own renamed as a dataset takes its table, its records (its
// GDB_RelClasses row, its table's GDB_ObjectClasses row) and its relationships to the new name: the
// class and its name object read it there, a fresh workspace opens it there and not under the old
// name, and the workspace lists it so. The old name is free for a new class at once, and the renamed
// class deleted leaves no record of either name.
TEST_P(RelationshipClassContractTest, ARenamedClassTakesItsTableRecordsAndRelationshipsAlong) {
  auto alpha = NewObject(parcels_.Get(), {Variant(u"A-1")});
  auto ann = NewObject(owners_.Get(), {Variant(u"Ann")});
  for (const ClassSpec& spec : {kClasses[2], kClasses[3]}) {
    SCOPED_TRACE(Utf16ToUtf8(spec.name));
    auto relationshipClass = CreateRelatedClass(spec, alpha.Get(), ann.Get());
    ASSERT_TRUE(relationshipClass);
    ASSERT_EQ(As<IDataset>(relationshipClass)->Rename(BString(u"ParcelTitles")), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(TablePart(relationshipClass.Get()), u"ParcelTitles");
    EXPECT_EQ(RelatedNames(relationshipClass.Get(), ann.Get()), std::vector<std::u16string>{u"A-1"});
    EXPECT_EQ(ClassRecords(u"ParcelTitles"), 1);
    EXPECT_EQ(ClassRecords(spec.name), 0);
    EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'ParcelTitles'"), 1);
    EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = '" + std::u16string(spec.name) + u"'"), 0);
    EXPECT_TRUE(TableExists(u"ParcelTitles"));
    EXPECT_FALSE(TableExists(spec.name));
    EXPECT_EQ(ListedClasses(), std::vector<std::u16string>{u"ParcelTitles"});
    EXPECT_TRUE(OpenClass(workspace_, u"ParcelTitles").EqualIdentity(relationshipClass.Get()));
    InterfacePtr<INameMoniker> name;
    InterfacePtr<IUnknown> named;
    ASSERT_EQ(As<IDataset>(relationshipClass)->FullName(name.Reset()), S_OK);
    ASSERT_EQ(name->Open(named.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(TablePart(named.Get()), u"ParcelTitles");
    EXPECT_EQ(RelatedNames(As<IRelationshipClassAccess>(named).Get(), ann.Get()), std::vector<std::u16string>{u"A-1"});
    named = nullptr;

    {  // Through a fresh workspace: under the new name only, with its relationship.
      auto fresh = Reopened();
      InterfacePtr<IUnknown> gone;
      EXPECT_TRUE(FAILED(Tables(fresh)->OpenRelationshipClass(BString(spec.name), gone.Reset())));
      SetErrorInfo(0, nullptr);
      auto reopened = OpenClass(fresh, u"ParcelTitles");
      ASSERT_TRUE(reopened);
      EXPECT_EQ(RelatedNames(reopened.Get(), ObjectOf(fresh, u"Owners", ann.Get()).Get()),
                std::vector<std::u16string>{u"A-1"});
    }

    auto again = CreateClass(spec);
    ASSERT_TRUE(again);
    EXPECT_EQ(RelatedNames(again.Get(), ann.Get()), std::vector<std::u16string>{});
    ASSERT_EQ(As<IDataset>(relationshipClass)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(As<IDataset>(again)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
    for (const char16_t* each : {spec.name, u"ParcelTitles"}) {
      EXPECT_EQ(ClassRecords(each), 0) << Utf16ToUtf8(each);
      EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = '" + std::u16string(each) + u"'"), 0) << Utf16ToUtf8(each);
    }
  }
}

// A rename refused, before its table is renamed (a name that is no table name, another table's or
// relationship class's) or after it (the class's record refused by the database), leaves the class,
// its table, its records and its relationship as they were, also for a fresh workspace; once the
// cause is gone the rename goes through.
TEST_P(RelationshipClassContractTest, ARenameRefusedPartWayChangesNothing) {
  auto alpha = NewObject(parcels_.Get(), {Variant(u"A-1")});
  auto ann = NewObject(owners_.Get(), {Variant(u"Ann")});
  ASSERT_TRUE(CreateClass(kClasses[0]));
  const ClassSpec& spec = kClasses[2];
  auto relationshipClass = CreateRelatedClass(spec, alpha.Get(), ann.Get());
  ASSERT_TRUE(relationshipClass);
  RunPastTheProvider(
      "CREATE TRIGGER refuse BEFORE UPDATE ON GDB_RelClasses BEGIN SELECT RAISE(ABORT, 'refused'); END",
      "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$; "
      "CREATE TRIGGER refuse BEFORE UPDATE ON gdb_relclasses FOR EACH ROW EXECUTE FUNCTION refuse()");
  const struct {
    const char16_t* name;
    HRESULT expected;  // S_OK: any failure
    bool reported;
  } cases[] = {{u"A B", kTableNameInvalid, true},
               {u"OWNERS", kTableExists, true},
               {kClasses[0].name, kRelationshipClassExists, false},  // answered, never reported
               {u"ParcelTitles", S_OK, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    const HRESULT hr = As<IDataset>(relationshipClass)->Rename(BString(c.name));
    if (c.expected == S_OK) {
      EXPECT_TRUE(FAILED(hr));
    } else {
      EXPECT_EQ(hr, c.expected);
    }
    EXPECT_EQ(PendingError().empty(), !c.reported);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(TablePart(relationshipClass.Get()), spec.name);
    EXPECT_EQ(RelatedNames(relationshipClass.Get(), ann.Get()), std::vector<std::u16string>{u"A-1"});
    EXPECT_EQ(ClassRecords(spec.name), 1);
    EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = '" + std::u16string(spec.name) + u"'"), 1);
    EXPECT_TRUE(TableExists(spec.name));
    EXPECT_FALSE(TableExists(u"ParcelTitles"));
    auto fresh = Reopened();
    auto reopened = OpenClass(fresh, spec.name);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(RelatedNames(reopened.Get(), ObjectOf(fresh, u"Owners", ann.Get()).Get()),
              std::vector<std::u16string>{u"A-1"});
  }
  RunPastTheProvider("DROP TRIGGER refuse", "DROP FUNCTION refuse() CASCADE");
  EXPECT_EQ(As<IDataset>(relationshipClass)->Rename(BString(u"ParcelTitles")), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ClassRecords(u"ParcelTitles"), 1);
  EXPECT_TRUE(TableExists(u"ParcelTitles"));
}

// A class with a table of its own that another workspace holds open is not renamed: the refusal is
// reported before anything changes, and the holder reads on. Once the holder lets go the rename goes
// through, and the renamer's lock, moved to the new name, is shared again: another workspace opens
// the class there, and the renamer's deletion is then refused in its turn.
TEST_P(RelationshipClassContractTest, AClassInUseByAnotherWorkspaceIsNotRenamed) {
  auto alpha = NewObject(parcels_.Get(), {Variant(u"A-1")});
  auto ann = NewObject(owners_.Get(), {Variant(u"Ann")});
  for (const ClassSpec& spec : {kClasses[2], kClasses[3]}) {
    SCOPED_TRACE(Utf16ToUtf8(spec.name));
    auto relationshipClass = CreateRelatedClass(spec, alpha.Get(), ann.Get());
    ASSERT_TRUE(relationshipClass);
    auto other = SecondWorkspace();
    ASSERT_TRUE(other);
    auto held = OpenClass(other, spec.name);
    ASSERT_TRUE(held);
    EXPECT_EQ(As<IDataset>(relationshipClass)->Rename(BString(u"ParcelTitles")), kSchemaLockConflict);
    EXPECT_FALSE(PendingError().empty());
    EXPECT_EQ(TablePart(relationshipClass.Get()), spec.name);
    EXPECT_EQ(ClassRecords(spec.name), 1);
    EXPECT_TRUE(TableExists(spec.name));
    EXPECT_FALSE(TableExists(u"ParcelTitles"));
    LONG rows = -1;
    EXPECT_EQ(As<IRowTable>(held)->RowCount(nullptr, &rows), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(RelatedNames(held.Get(), ObjectOf(other, u"Owners", ann.Get()).Get()),
              std::vector<std::u16string>{u"A-1"});

    held = nullptr;
    ASSERT_EQ(As<IDataset>(relationshipClass)->Rename(BString(u"ParcelTitles")), S_OK) << Utf16ToUtf8(PendingError());
    held = OpenClass(other, u"ParcelTitles");
    ASSERT_TRUE(held);
    EXPECT_EQ(As<IDataset>(relationshipClass)->Delete(), kSchemaLockConflict);
    SetErrorInfo(0, nullptr);
    held = nullptr;
    other = nullptr;
    ASSERT_EQ(As<IDataset>(relationshipClass)->Delete(), S_OK) << Utf16ToUtf8(PendingError());
  }
}

// The workspace lists its relationship classes as its own: each listed class is of the listing
// workspace (not of another connection's) and is the one object the workspace opens by its name.
TEST_P(RelationshipClassContractTest, TheWorkspaceListsItsOwnClasses) {
  const std::vector<InterfacePtr<IRelationshipClassAccess>> made{CreateClass(kClasses[0]), CreateClass(kClasses[2])};
  InterfacePtr<IEnumDataset> listed;
  ASSERT_EQ(workspace_->DatasetsOfType(kDatasetTypeRelationshipClass, listed.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  std::vector<std::u16string> names;
  InterfacePtr<IDataset> dataset;
  while (listed->Next(dataset.Reset()) == S_OK && dataset) {
    BSTR name = nullptr;
    ASSERT_EQ(dataset->Name(&name), S_OK);
    names.push_back(sqlite_test::Take(name));
    InterfacePtr<IWorkspace> owner;
    EXPECT_EQ(dataset->Workspace(owner.Reset()), S_OK);
    EXPECT_TRUE(owner.EqualIdentity(workspace_.Get())) << Utf16ToUtf8(names.back());
    EXPECT_TRUE(dataset.EqualIdentity(OpenClass(workspace_, names.back().c_str()).Get())) << Utf16ToUtf8(names.back());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{kClasses[0].name, kClasses[2].name}));
}

KESTRUM_FOR_EACH_PROVIDER(RelationshipClassContractTest);

}  // namespace
