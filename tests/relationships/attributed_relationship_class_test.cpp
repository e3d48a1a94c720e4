// Attributed relationship classes of a SQLite geodatabase, one to many (attributed) and many to
// many, whose relationships are rows of their own table: opened once per workspace; relationships
// created in either argument order, found, listed (cursors and enumerators) and deleted, singly and for sets (batched);
// text keys holding an apostrophe on every road that writes one; NULL keys never written and never
// matched; relationship rows refusing a reset or a NULL foreign key; the objects related to an
// object or a set from either end, and the (source, related) pairs of a set, one per relationship row.
// A rename is tested on both providers (tests/providers/contract/relationship_class_contract_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "interfaces/editing.h"
#include "relationship_fixture.h"
#include "relationships/relationship_class_base.h"
#include "wendle/object_set.h"

namespace sqlite_test {
namespace {

Variant NullValue() {
  Variant value;
  value.vt = VT_NULL;
  return value;
}

struct ClassCase {
  const char16_t* name;
  VARIANT_BOOL attributed;
  LONG cardinality;
};

constexpr ClassCase kClasses[] = {{u"ParcelOwnership", VARIANT_TRUE, kCardinalityOneToMany},
                                  {u"ParcelOwnersMN", VARIANT_FALSE, kCardinalityManyToMany}};

class AttributedRelationshipClassTest : public RelationshipFixture {
 protected:
  // The relationship table `name` (PARCEL_KEY text for Parcels' PARCEL_ID, OWNER_KEY integer for
  // Owners' OBJECTID, a SHARE attribute) and its GDB_RelClasses record, opened through the workspace.
  InterfacePtr<IRelationshipClassAccess> MakeClass(const ClassCase& spec) {
    CreateTable(spec.name, MakeFields({{u"OBJECTID", kFieldTypeOID},
                                       {u"PARCEL_KEY", kFieldTypeString, 20},
                                       {u"OWNER_KEY", kFieldTypeInteger},
                                       {u"SHARE", kFieldTypeDouble}}));
    EXPECT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(spec.name), parcelsId, ownersId, BString(u"owns"),
                                            BString(u"owned by"), spec.cardinality, kNotificationNone, VARIANT_FALSE,
                                            spec.attributed, BString(u"PARCEL_ID"), BString(u"OBJECTID"),
                                            BString(u"PARCEL_KEY"), BString(u"OWNER_KEY"), -1, &relationshipClassId),
              S_OK);
    return OpenClass(spec.name);
  }
  InterfacePtr<IRelationshipClassAccess> OpenClass(const char16_t* name) {
    InterfacePtr<IUnknown> opened;
    EXPECT_EQ(Access()->OpenRelationshipClass(BString(name), opened.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return InterfacePtr<IRelationshipClassAccess>::ConstructQuery(opened);
  }
  static LONG RowCount(IRelationshipClassAccess* relationshipClass) {
    LONG count = -1;
    EXPECT_EQ(As<IRowTable>(relationshipClass)->RowCount(nullptr, &count), S_OK);
    return count;
  }
  static LONG CursorCount(IRowCursor* cursor) {
    LONG count = 0;
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK && row) ++count;
    return count;
  }
  // The origin object of a new relationship of `a` and `b`, found through the relationship row.
  static InterfacePtr<IObjectRow> OriginOfNewRelationship(IRelationshipClassAccess* relationshipClass, IObjectRow* a,
                                                          IObjectRow* b) {
    InterfacePtr<IRelationshipPair> made;
    InterfacePtr<IObjectRow> origin;
    EXPECT_EQ(relationshipClass->RelateObjects(a, b, made.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    if (made) {
      EXPECT_EQ(made->GetOriginRow(origin.Reset()), S_OK);
    }
    return origin;
  }
  static LONG PairCount(IRelationshipEnumerator* relationships) {
    LONG count = 0;
    InterfacePtr<IRelationshipPair> pair;
    while (relationships->Next(pair.Reset()) == S_OK && pair) ++count;
    return count;
  }
  static InterfacePtr<IObjectSet> SetOf(std::initializer_list<IUnknown*> members) {
    auto set = Create<IObjectSet>(CLSID_ObjectSet);
    for (IUnknown* member : members) EXPECT_EQ(set->Add(member), S_OK);
    return set;
  }
  // What names an object of either end: the text of its field 1 (a parcel's PARCEL_ID, an owner's
  // PARCEL_FK, which the tests fill with a name of its own); "<none>" for no object.
  static std::string NameOf(IUnknown* object) {
    auto row = InterfacePtr<IRowValues>::ConstructQuery(object);
    Variant value;
    if (!row || row->GetValue(1, &value) != S_OK || value.vt != VT_BSTR) return "<none>";
    return Utf16ToUtf8(TextOf(value.bstrVal).View());
  }
  // The names of the members of `set` from its start, sorted.
  static std::vector<std::string> SortedNames(IObjectSet* set) {
    std::vector<std::string> names;
    EXPECT_EQ(set->Reset(), S_OK);
    InterfacePtr<IUnknown> member;
    while (set->Next(member.Reset()) == S_OK) names.push_back(NameOf(member.Get()));
    std::sort(names.begin(), names.end());
    return names;
  }
  // The pairs of `pairs` from its start as "source>related".
  static std::vector<std::string> PairNames(IRelatedObjectCollector* pairs) {
    std::vector<std::string> names;
    InterfacePtr<IObjectRow> source, related;
    HRESULT hr;
    while ((hr = pairs->Next(source.Reset(), related.Reset())) == S_OK)
      names.push_back(NameOf(source.Get()) + ">" + NameOf(related.Get()));
    EXPECT_EQ(hr, S_FALSE);
    return names;
  }
};

TEST_F(AttributedRelationshipClassTest, OpensOnceAsItsOwnTable) {
  for (const ClassCase& spec : kClasses) {
    SCOPED_TRACE(Utf16ToUtf8(spec.name));
    auto relationshipClass = MakeClass(spec);
    ASSERT_TRUE(relationshipClass);
    EXPECT_EQ(OpenClass(spec.name).Get(), relationshipClass.Get());
    for (const IID* iid : {&IID_IRowTable, &IID_IClassSetOperations, &IID_ISchemaLockControl, &IID_IDataset,
                           &IID_IDeletableDataset, &IID_IVersionCheckSupport, &IID_IRelationshipClassSchemaEdit,
                           &IID_IRelClassEndpointNotify, &IID_IRelationshipKeyIndexes}) {
      InterfacePtr<IUnknown> answered;
      EXPECT_EQ(relationshipClass->QueryInterface(*iid, reinterpret_cast<void**>(answered.Reset())), S_OK);
    }
    BString category;
    EXPECT_EQ(As<IDataset>(relationshipClass)->Category(&category), S_OK);
    EXPECT_EQ(TextOf(category), String(u"Relationship Class"));
    LONG keys[4] = {};
    EXPECT_EQ(As<IRelationshipKeyIndexes>(relationshipClass)->KeyFieldIndexes(&keys[0], &keys[1], &keys[2], &keys[3]),
              S_OK);
    EXPECT_EQ(keys[2], 1);
    EXPECT_EQ(keys[3], 2);
  }
}

TEST_F(AttributedRelationshipClassTest, RelatesFindsAndUnrelatesInEitherOrder) {
  for (const ClassCase& spec : kClasses) {
    SCOPED_TRACE(Utf16ToUtf8(spec.name));
    auto relationshipClass = MakeClass(spec);
    auto parcel = NewObject(u"Parcels", u"O'Brien");
    auto other = NewObject(u"Parcels", u"P-2");
    auto owner = NewObject(u"Owners", u"x");
    InterfacePtr<IRelationshipPair> made;
    ASSERT_EQ(relationshipClass->RelateObjects(owner.Get(), parcel.Get(), made.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IObjectRow> end;
    EXPECT_EQ(made->GetOriginRow(end.Reset()), S_OK);
    EXPECT_EQ(As<IRowValues>(end)->GetValue(1, nullptr), E_POINTER);
    Variant key;
    EXPECT_EQ(As<IRowValues>(end)->GetValue(1, &key), S_OK);
    EXPECT_EQ(key, Variant(u"O'Brien"));
    EXPECT_EQ(made->GetDestRow(end.Reset()), S_OK);
    EXPECT_TRUE(end);

    InterfacePtr<IRelationshipPair> found;
    EXPECT_EQ(relationshipClass->FindRelationship(parcel.Get(), owner.Get(), found.Reset()), S_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(relationshipClass->FindRelationship(other.Get(), owner.Get(), found.Reset()), S_OK);  // never S_FALSE
    EXPECT_FALSE(found);
    EXPECT_EQ(relationshipClass->UnrelateObjects(other.Get(), owner.Get()), S_OK);
    EXPECT_EQ(RowCount(relationshipClass.Get()), 1);

    // Every call adds a row.
    ASSERT_EQ(relationshipClass->RelateObjects(parcel.Get(), owner.Get(), made.Reset()), S_OK);
    ASSERT_EQ(relationshipClass->RelateObjects(other.Get(), owner.Get(), made.Reset()), S_OK);
    EXPECT_EQ(RowCount(relationshipClass.Get()), 3);
    auto lookup = As<IRelationshipLookup>(relationshipClass);
    InterfacePtr<IRowCursor> rows;
    ASSERT_EQ(lookup->RelationshipRowsForObject(parcel.Get(), rows.Reset()), S_OK);
    EXPECT_EQ(CursorCount(rows.Get()), 2);
    ASSERT_EQ(lookup->RelationshipRowsForObject(owner.Get(), rows.Reset()), S_OK);
    EXPECT_EQ(CursorCount(rows.Get()), 3);
    ASSERT_EQ(lookup->RelationshipRowsForObjectSet(SetOf({parcel.Get(), other.Get()}).Get(), rows.Reset()), S_OK);
    EXPECT_EQ(CursorCount(rows.Get()), 3);
    InterfacePtr<IRelationshipEnumerator> listed;
    ASSERT_EQ(relationshipClass->RelationshipsOf(parcel.Get(), listed.Reset()), S_OK);
    EXPECT_EQ(PairCount(listed.Get()), 2);
    ASSERT_EQ(listed->Reset(), S_OK);
    EXPECT_EQ(PairCount(listed.Get()), 2);  // starts again
    ASSERT_EQ(relationshipClass->RelationshipsOfSet(SetOf({owner.Get()}).Get(), listed.Reset()), S_OK);
    EXPECT_EQ(PairCount(listed.Get()), 3);
    EXPECT_EQ(relationshipClass->RelationshipsOfSet(SetOf({}).Get(), listed.Reset()), E_FAIL);

    EXPECT_EQ(relationshipClass->UnrelateObjects(owner.Get(), parcel.Get()), S_OK);  // one of the two
    EXPECT_EQ(RowCount(relationshipClass.Get()), 2);
    EXPECT_EQ(relationshipClass->UnrelateAllOf(parcel.Get()), S_OK);
    EXPECT_EQ(RowCount(relationshipClass.Get()), 1);
    EXPECT_EQ(relationshipClass->UnrelateAllOfSet(SetOf({owner.Get()}).Get()), S_OK);
    EXPECT_EQ(RowCount(relationshipClass.Get()), 0);
  }
}

// Relationship rows written while the workspace is edited take part in the session like any class's
// rows: the edited view shows them, an undo takes them back and a redo brings them again, a
// discarded session leaves the file as it was, and a saved one writes them with the change log
// (dataset type 11, the relationship class's ID). Each stored state is read through a connection
// of its own.
TEST_F(AttributedRelationshipClassTest, RelationshipRowsFollowTheEditSession) {
  for (const ClassCase& spec : kClasses) {
    SCOPED_TRACE(Utf16ToUtf8(spec.name));
    auto relationshipClass = MakeClass(spec);
    auto north = NewObject(u"Parcels", u"N-1");
    auto south = NewObject(u"Parcels", u"S-2");
    auto owner = NewObject(u"Owners", u"x");
    const std::string ownerKey = std::to_string(IdOf(owner.Get()));
    auto editing = As<IWorkspaceEditing>(workspace_);
    auto sink = As<IEditSessionSink>(relationshipClass);
    ASSERT_TRUE(sink);
    const std::string table = Utf16ToUtf8(spec.name);
    const auto stored = [&] {
      return PlainConnection(path_).Rows("SELECT PARCEL_KEY, OWNER_KEY, SHARE FROM " + table +
                                         " ORDER BY OBJECTID");
    };
    const auto logged = [&] {
      return PlainConnection(path_).Rows("SELECT ObjectID, State FROM GDB_ReplicaChanges WHERE DatasetType = 11 AND "
                                         "ClassID = " + std::to_string(relationshipClassId) + " ORDER BY ObjectID, State");
    };
    const auto inOperation = [&](auto&& edit) {
      ASSERT_EQ(editing->StartEditOperation(), S_OK);
      edit();
      ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    };
    const auto relate = [&](IObjectRow* parcel) {
      InterfacePtr<IRelationshipPair> made;
      ASSERT_EQ(relationshipClass->RelateObjects(parcel, owner.Get(), made.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
    };
    const auto related = [&](IObjectRow* parcel) {
      InterfacePtr<IRelationshipPair> found;
      EXPECT_EQ(relationshipClass->FindRelationship(parcel, owner.Get(), found.Reset()), S_OK);
      return bool(found);
    };

    // Related, undone, redone, discarded: the file never holds the relationship.
    ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    inOperation([&] { relate(north.Get()); });
    EXPECT_TRUE(related(north.Get()));
    ASSERT_EQ(sink->Undo(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_FALSE(related(north.Get()));
    ASSERT_EQ(sink->Redo(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_TRUE(related(north.Get()));
    ASSERT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(stored(), std::vector<std::string>{});
    EXPECT_FALSE(related(north.Get()));
    EXPECT_EQ(RowCount(relationshipClass.Get()), 0);

    // Related and saved: written and logged as inserted.
    ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK);
    inOperation([&] {
      relate(north.Get());
      relate(south.Get());
    });
    EXPECT_EQ(stored(), std::vector<std::string>{}) << "nothing written before the save";
    ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(stored(), (std::vector<std::string>{"N-1|" + ownerKey + "|NULL", "S-2|" + ownerKey + "|NULL"}));
    const std::vector<std::string> inserted = logged();
    ASSERT_EQ(inserted.size(), 2u);
    const std::string northRow = inserted[0].substr(0, inserted[0].find('|'));
    const std::string southRow = inserted[1].substr(0, inserted[1].find('|'));
    EXPECT_EQ(inserted, (std::vector<std::string>{northRow + "|0", southRow + "|0"}));

    // A row's attribute changed and another relationship deleted, saved: the first logged as updated
    // besides its insertion, the second as deleted in place of its insertion.
    ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK);
    inOperation([&] {
      InterfacePtr<IStoredRow> row;
      ASSERT_EQ(As<IRowTable>(relationshipClass)->GetRow(std::stol(northRow), row.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
      ASSERT_EQ(row->PutValue(3, Variant(0.5)), S_OK);
      ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(relationshipClass->UnrelateObjects(south.Get(), owner.Get()), S_OK) << Utf16ToUtf8(PendingError());
    });
    EXPECT_FALSE(related(south.Get()));
    EXPECT_EQ(stored().size(), 2u) << "nothing written before the save";
    ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(stored(), std::vector<std::string>{"N-1|" + ownerKey + "|0.5"});
    EXPECT_EQ(logged(), (std::vector<std::string>{northRow + "|0", northRow + "|1", southRow + "|2"}));
  }
}

// The relationship table carries the class's name and follows a rename: opened anew under the new
// name, the class finds its relationships. A rename to the name of another table changes nothing;
// one that fails after the table moved (the metadata table is gone) moves it back.
// A relationship class the caller let go of keeps its session's rows while the caller holds the
// workspace (a save writes them); once the caller holds nothing, the session ends unsaved and
// everything goes (the leak check at exit sees whatever stays).
TEST_F(AttributedRelationshipClassTest, ASessionLastsWhileTheCallerHoldsTheWorkspace) {
  for (const bool keepWorkspace : {true, false}) {
    SCOPED_TRACE(keepWorkspace);
    const ClassCase& spec = kClasses[keepWorkspace ? 0 : 1];
    const std::string table = Utf16ToUtf8(spec.name);
    {
      auto relationshipClass = MakeClass(spec);
      auto north = NewObject(u"Parcels", u"N-1");
      auto owner = NewObject(u"Owners", u"x");
      auto editing = As<IWorkspaceEditing>(workspace_);
      ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
      ASSERT_EQ(editing->StartEditOperation(), S_OK);
      InterfacePtr<IRelationshipPair> made;
      ASSERT_EQ(relationshipClass->RelateObjects(north.Get(), owner.Get(), made.Reset()), S_OK)
          << Utf16ToUtf8(PendingError());
      ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
    }
    if (keepWorkspace) {
      ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
    } else {
      parcels = nullptr;
      owners = nullptr;
      workspace_ = nullptr;
    }
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM " + table),
              std::vector<std::string>{keepWorkspace ? "1" : "0"});
    EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'DELTA%'"),
              std::vector<std::string>{"0"});
  }
}

TEST_F(AttributedRelationshipClassTest, NullKeysAreNeverWrittenNorMatched) {
  auto relationshipClass = MakeClass(kClasses[0]);
  auto keyless = NewObject(u"Parcels", nullptr);
  auto parcel = NewObject(u"Parcels", u"P-1");
  auto owner = NewObject(u"Owners", u"x");
  ASSERT_EQ(As<IRowValues>(keyless)->PutValue(1, NullValue()), S_OK);
  InterfacePtr<IRelationshipPair> made;
  EXPECT_EQ(relationshipClass->RelateObjects(keyless.Get(), owner.Get(), made.Reset()), E_FAIL);
  EXPECT_FALSE(made);
  EXPECT_EQ(RowCount(relationshipClass.Get()), 0);  // the refused row is gone again
  ASSERT_EQ(relationshipClass->RelateObjects(parcel.Get(), owner.Get(), made.Reset()), S_OK);

  auto lookup = As<IRelationshipLookup>(relationshipClass);
  InterfacePtr<IRowCursor> rows;
  ASSERT_EQ(lookup->RelationshipRowsForObject(keyless.Get(), rows.Reset()), S_OK);
  EXPECT_EQ(CursorCount(rows.Get()), 0);
  ASSERT_EQ(lookup->RelationshipRowsForObjectSet(SetOf({keyless.Get()}).Get(), rows.Reset()), S_OK);
  EXPECT_EQ(CursorCount(rows.Get()), 0);
  EXPECT_EQ(lookup->RelationshipRowsForObjectSet(SetOf({}).Get(), rows.Reset()), E_FAIL);
  EXPECT_EQ(lookup->RelationshipRowsForObject(parcel.Get(), nullptr), E_POINTER);
  EXPECT_EQ(relationshipClass->FindRelationship(keyless.Get(), owner.Get(), made.Reset()), E_FAIL);
}

TEST_F(AttributedRelationshipClassTest, RelationshipRowsGuardTheirKeys) {
  auto relationshipClass = MakeClass(kClasses[1]);
  auto parcel = NewObject(u"Parcels", u"P-1");
  auto owner = NewObject(u"Owners", u"x");
  InterfacePtr<IRelationshipPair> made;
  ASSERT_EQ(relationshipClass->RelateObjects(parcel.Get(), owner.Get(), made.Reset()), S_OK);
  InterfacePtr<IRowCursor> rows;
  ASSERT_EQ(As<IRowTable>(relationshipClass)->Search(nullptr, VARIANT_FALSE, rows.Reset()), S_OK);
  InterfacePtr<IStoredRow> stored;
  ASSERT_EQ(rows->NextRow(stored.Reset()), S_OK);
  ASSERT_TRUE(As<IRelationshipPair>(stored));
  EXPECT_EQ(stored->PutValue(1, Variant(u"P-2")), kRelationshipRowKeyReset);
  EXPECT_EQ(stored->PutValue(2, NullValue()), kRelationshipRowKeyReset);
  EXPECT_EQ(stored->PutValue(3, Variant(0.5)), S_OK);  // an attribute changes freely
  EXPECT_EQ(stored->Store(), S_OK);
  InterfacePtr<IStoredRow> again;
  LONG oid = -1;
  ASSERT_EQ(stored->OID(&oid), S_OK);
  ASSERT_EQ(As<IRowTable>(relationshipClass)->GetRow(oid, again.Reset()), S_OK);
  Variant share, key;
  EXPECT_EQ(again->GetValue(3, &share), S_OK);
  EXPECT_EQ(share, Variant(0.5));
  EXPECT_EQ(again->GetValue(1, &key), S_OK);
  EXPECT_EQ(key, Variant(u"P-1"));
  EXPECT_EQ(again->Delete(), S_OK);
  EXPECT_EQ(RowCount(relationshipClass.Get()), 0);

  // A new row takes its keys, but never a NULL one, and is not stored without both.
  InterfacePtr<IStoredRow> fresh;
  ASSERT_EQ(As<IRowTable>(relationshipClass)->CreateRow(fresh.Reset()), S_OK);
  EXPECT_EQ(fresh->PutValue(2, NullValue()), kInvalidForeignKeyValue);
  EXPECT_EQ(fresh->PutValue(1, Variant(u"P-1")), S_OK);
  EXPECT_EQ(fresh->Store(), kInvalidForeignKeyValue);
  EXPECT_EQ(fresh->PutValue(2, Variant(LONG(7))), S_OK);
  EXPECT_EQ(fresh->Store(), S_OK);
  EXPECT_EQ(fresh->PutValue(2, Variant(LONG(8))), kRelationshipRowKeyReset);
}

TEST_F(AttributedRelationshipClassTest, UnrelatesLargeSetsInBatches) {
  auto relationshipClass = MakeClass(kClasses[0]);
  auto owner = NewObject(u"Owners", u"x");
  auto parcels = Create<IObjectSet>(CLSID_ObjectSet);
  for (int i = 0; i < 401; ++i) {
    String key;
    key.Format(u"K'%d", i);
    auto parcel = NewObject(u"Parcels", key.c_str());
    InterfacePtr<IRelationshipPair> made;
    ASSERT_EQ(relationshipClass->RelateObjects(parcel.Get(), owner.Get(), made.Reset()), S_OK);
    ASSERT_EQ(parcels->Add(parcel.Get()), S_OK);
  }
  ASSERT_EQ(relationshipClass->RelateObjects(NewObject(u"Parcels", u"kept").Get(), owner.Get(), nullptr), E_POINTER);
  EXPECT_EQ(RowCount(relationshipClass.Get()), 401);
  EXPECT_EQ(relationshipClass->UnrelateAllOfSet(parcels.Get()), S_OK);
  EXPECT_EQ(RowCount(relationshipClass.Get()), 0);
  EXPECT_EQ(relationshipClass->UnrelateAllOfSet(Create<IObjectSet>(CLSID_ObjectSet).Get()), S_OK);
}

// With the same class at both ends every object is taken as an origin: the first argument is the
// origin, and an object's rows are those naming it as the origin.
TEST_F(AttributedRelationshipClassTest, SameClassAtBothEndsTakesEveryObjectAsOrigin) {
  CreateTable(u"ParcelLinks", MakeFields({{u"OBJECTID", kFieldTypeOID},
                                          {u"FROM_KEY", kFieldTypeString, 20},
                                          {u"TO_KEY", kFieldTypeString, 20}}));
  ASSERT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(u"ParcelLinks"), parcelsId, parcelsId,
                                          BString(u"next"), BString(u"previous"), kCardinalityManyToMany,
                                          kNotificationNone, VARIANT_FALSE, VARIANT_FALSE, BString(u"PARCEL_ID"),
                                          BString(u"PARCEL_ID"), BString(u"FROM_KEY"), BString(u"TO_KEY"), -1,
                                          &relationshipClassId),
            S_OK);
  auto relationshipClass = OpenClass(u"ParcelLinks");
  ASSERT_TRUE(relationshipClass);
  auto first = NewObject(u"Parcels", u"A'1");
  auto second = NewObject(u"Parcels", u"B'2");
  auto origin = OriginOfNewRelationship(relationshipClass.Get(), second.Get(), first.Get());
  ASSERT_TRUE(origin);
  Variant key;
  EXPECT_EQ(As<IRowValues>(origin)->GetValue(1, &key), S_OK);
  EXPECT_EQ(key, Variant(u"B'2"));
  auto lookup = As<IRelationshipLookup>(relationshipClass);
  InterfacePtr<IRowCursor> rows;
  ASSERT_EQ(lookup->RelationshipRowsForObject(first.Get(), rows.Reset()), S_OK);
  EXPECT_EQ(CursorCount(rows.Get()), 0);
  ASSERT_EQ(lookup->RelationshipRowsForObject(second.Get(), rows.Reset()), S_OK);
  EXPECT_EQ(CursorCount(rows.Get()), 1);
}

// The relationship table the workspace makes with a new class's record: its foreign keys take the
// types of the keys they hold, and the class relates through them. A missing key makes nothing.
TEST_F(AttributedRelationshipClassTest, CreatedClassHasATableWithKeysOfTheirTypes) {
  auto settings = [](const char16_t* originPrimaryKey) {
    auto made = Create<IPropertyCollection>(CLSID_PropertySet);
    made->SetProperty(BString(u"Cardinality"), Variant(int32_t(kCardinalityManyToMany)));
    made->SetProperty(BString(u"OriginPrimaryKey"), Variant(originPrimaryKey));
    made->SetProperty(BString(u"DestPrimaryKey"), Variant(u"OBJECTID"));
    made->SetProperty(BString(u"OriginForeignKey"), Variant(u"PARCEL_KEY"));
    made->SetProperty(BString(u"DestForeignKey"), Variant(u"OWNER_KEY"));
    return made;
  };
  InterfacePtr<IUnknown> created;
  EXPECT_TRUE(FAILED(Access()->CreateRelationshipClass(BString(u"Made"), parcels.Get(), owners.Get(),
                                                       settings(u"MISSING").Get(), created.Reset())));
  EXPECT_TRUE(FAILED(Access()->OpenRelationshipClass(BString(u"Made"), created.Reset())));
  ASSERT_EQ(Access()->CreateRelationshipClass(BString(u"Made"), parcels.Get(), owners.Get(),
                                              settings(u"PARCEL_ID").Get(), created.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  created = nullptr;
  auto relationshipClass = OpenClass(u"Made");
  ASSERT_TRUE(relationshipClass);
  InterfacePtr<IFieldList> fields;
  ASSERT_EQ(As<IRowTable>(relationshipClass)->Fields(fields.Reset()), S_OK);
  const std::pair<LONG, LONG> expected[] = {{kFieldTypeString, 20}, {kFieldTypeInteger, 0}};
  for (LONG position : {1, 2}) {
    InterfacePtr<IFieldDefinition> field;
    LONG type = -1, length = -1;
    VARIANT_BOOL nullable = VARIANT_FALSE;
    ASSERT_EQ(fields->FieldAt(position, field.Reset()), S_OK);
    EXPECT_EQ(field->Type(&type), S_OK);
    EXPECT_EQ(field->IsNullable(&nullable), S_OK);
    EXPECT_EQ(type, expected[position - 1].first);
    EXPECT_TRUE(nullable);
    if (type == kFieldTypeString) {
      EXPECT_EQ(field->Length(&length), S_OK);
      EXPECT_EQ(length, expected[position - 1].second);
    }
  }
  auto parcel = NewObject(u"Parcels", u"It's");
  auto owner = NewObject(u"Owners", u"x");
  EXPECT_TRUE(OriginOfNewRelationship(relationshipClass.Get(), parcel.Get(), owner.Get()));
}

// The lock service keeps its holds to itself: the class's answers are the service's own for the
// origin class.
TEST_F(AttributedRelationshipClassTest, SchemaLocksGoToTheWorkspace) {
  auto relationshipClass = MakeClass(kClasses[0]);
  auto control = As<ISchemaLockControl>(relationshipClass);
  EXPECT_EQ(control->ChangeSchemaLock(kSchemaLockExclusive), S_OK);
  InterfacePtr<IEnumSchemaLockInfo> held, direct;
  EXPECT_EQ(control->CurrentSchemaLocks(held.Reset()),
            As<IClassSchemaLocks>(workspace_)->SchemaLocks(BString(u"Parcels"), direct.Reset()));
}

// Related objects of one object and of sets, from either end: two searches through the
// relationship rows, NULL keys relating nothing (a null set for one object, nothing for a set),
// a set taken on the side of its first object, and the pairs following the relationship rows.
// Parcels O'Brien, P-2, P-3 (no rows) and one without a key; owners A, B, C (no rows): made in
// step, so that O'Brien and A share their object ID. Rows O'Brien-A, O'Brien-B, P-2-B, O'Brien-A
// again, and one P-2 row without an owner key. Each kind of class in a geodatabase of its own.
class AttributedRelatedObjectsTest : public AttributedRelationshipClassTest,
                                     public ::testing::WithParamInterface<ClassCase> {};

INSTANTIATE_TEST_SUITE_P(Kinds, AttributedRelatedObjectsTest, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return Utf16ToUtf8(info.param.name); });

TEST_P(AttributedRelatedObjectsTest, FromEitherEnd) {
  auto relationshipClass = MakeClass(GetParam());
  auto obrien = NewObject(u"Parcels", u"O'Brien");
  auto second = NewObject(u"Parcels", u"P-2");
  auto third = NewObject(u"Parcels", u"P-3");
  auto keyless = NewObject(u"Parcels", nullptr);
  ASSERT_EQ(As<IRowValues>(keyless)->PutValue(1, NullValue()), S_OK);
  auto a = NewObject(u"Owners", u"A");
  auto b = NewObject(u"Owners", u"B");
  auto c = NewObject(u"Owners", u"C");
  for (auto [origin, destination] : {std::pair{obrien.Get(), a.Get()}, std::pair{obrien.Get(), b.Get()},
                                     std::pair{second.Get(), b.Get()}, std::pair{obrien.Get(), a.Get()}}) {
    InterfacePtr<IRelationshipPair> made;
    ASSERT_EQ(relationshipClass->RelateObjects(destination, origin, made.Reset()), S_OK);
  }
  const std::u16string table(GetParam().name);
  ASSERT_EQ(Execute((u"INSERT INTO " + table + u" (PARCEL_KEY, OWNER_KEY) VALUES ('P-2', NULL)").c_str()), S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(RowCount(relationshipClass.Get()), 5);

  using Names = std::vector<std::string>;
  struct OneCase {
    IObjectRow* object;
    Names related;  // sorted; {"<null>"} for a null set
  };
  const OneCase ones[] = {{obrien.Get(), {"A", "B"}},  // the duplicate row finds A once
                          {b.Get(), {"O'Brien", "P-2"}},
                          {second.Get(), {"B"}},  // the row without an owner key relates nothing
                          {third.Get(), {}},
                          {c.Get(), {}},
                          {keyless.Get(), {"<null>"}}};
  for (const OneCase& one : ones) {
    SCOPED_TRACE(NameOf(one.object));
    InterfacePtr<IObjectSet> related;
    ASSERT_EQ(relationshipClass->RelatedObjectsOf(one.object, related.Reset()), S_OK);
    EXPECT_EQ(related ? SortedNames(related.Get()) : Names{"<null>"}, one.related);
  }
  InterfacePtr<IObjectSet> related;
  EXPECT_EQ(relationshipClass->RelatedObjectsOf(nullptr, related.Reset()), E_FAIL);
  EXPECT_EQ(relationshipClass->RelatedObjectsOf(obrien.Get(), nullptr), E_POINTER);

  // The first member decides the side: owner C's and parcel O'Brien's object IDs are both read as
  // owner keys, so the rows of owner A (O'Brien's ID) answer, not those of parcel O'Brien.
  struct SetCase {
    std::initializer_list<IUnknown*> members;
    Names related;  // sorted
    Names pairs;    // in relationship-row order
  };
  const SetCase sets[] = {
      {{obrien.Get(), second.Get(), keyless.Get()}, {"A", "B"}, {"O'Brien>A", "O'Brien>B", "P-2>B", "O'Brien>A"}},
      {{b.Get(), a.Get()}, {"O'Brien", "P-2"}, {"A>O'Brien", "B>O'Brien", "B>P-2", "A>O'Brien"}},
      {{c.Get(), obrien.Get()}, {"O'Brien"}, {"O'Brien>O'Brien", "O'Brien>O'Brien"}},
      {{keyless.Get(), third.Get()}, {}, {}},
      {{}, {}, {}}};
  for (const SetCase& set : sets) {
    auto sources = SetOf(set.members);
    SCOPED_TRACE(::testing::PrintToString(SortedNames(sources.Get())));
    ASSERT_EQ(relationshipClass->RelatedObjectsOfSet(sources.Get(), related.Reset()), S_OK);
    ASSERT_TRUE(related);
    EXPECT_EQ(SortedNames(related.Get()), set.related);
    InterfacePtr<IRelatedObjectCollector> pairs;
    ASSERT_EQ(relationshipClass->OpenRelatedObjectsOfSet(sources.Get(), pairs.Reset()), S_OK);
    EXPECT_EQ(PairNames(pairs.Get()), set.pairs);
    EXPECT_EQ(pairs->Reset(), S_OK);
    EXPECT_EQ(PairNames(pairs.Get()), set.pairs);
  }
}

// Sets of sources go to the relationship table 200 at a time: an object related to sources of both
// batches is listed once per batch, and the pairs follow batch by batch. Two sources sharing a key
// text pair with the later one. The cursor of a set's related objects, and the answers to missing
// arguments and unreadable keys.
TEST_F(AttributedRelationshipClassTest, RelatedObjectsOfLargeSetsGoInBatches) {
  auto relationshipClass = MakeClass(kClasses[1]);
  auto x = NewObject(u"Owners", u"X");
  auto y = NewObject(u"Owners", u"Y");
  // Parcels K'0 to K'200, each related to X (ID 1), and K'200 to Y (ID 2) too.
  ASSERT_EQ(Execute(u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                    u"INSERT INTO Parcels (PARCEL_ID) SELECT 'K''' || i FROM n"),
            S_OK)
      << Utf16ToUtf8(PendingError());
  ASSERT_EQ(Execute(u"INSERT INTO ParcelOwnersMN (PARCEL_KEY, OWNER_KEY) SELECT PARCEL_ID, 1 FROM Parcels"), S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO ParcelOwnersMN (PARCEL_KEY, OWNER_KEY) VALUES ('K''200', 2)"), S_OK);
  auto sources = Create<IObjectSet>(CLSID_ObjectSet);
  std::vector<std::string> pairs, parcelNames;
  InterfacePtr<IRowCursor> all;
  ASSERT_EQ(parcels->Search(nullptr, VARIANT_FALSE, all.Reset()), S_OK);
  InterfacePtr<IStoredRow> parcel;
  while (all->NextRow(parcel.Reset()) == S_OK && parcel) {
    ASSERT_EQ(sources->Add(parcel.Get()), S_OK);
    pairs.push_back(NameOf(parcel.Get()) + ">X");
    parcelNames.push_back(NameOf(parcel.Get()));
  }
  ASSERT_EQ(parcelNames.size(), 201u);
  ASSERT_EQ(parcelNames.back(), "K'200");
  pairs.push_back("K'200>Y");
  std::sort(parcelNames.begin(), parcelNames.end());

  InterfacePtr<IObjectSet> related;
  ASSERT_EQ(relationshipClass->RelatedObjectsOfSet(sources.Get(), related.Reset()), S_OK);
  EXPECT_EQ(SortedNames(related.Get()), (std::vector<std::string>{"X", "X", "Y"}));
  ASSERT_EQ(relationshipClass->RelatedObjectsOfSet(SetOf({x.Get()}).Get(), related.Reset()), S_OK);
  EXPECT_EQ(SortedNames(related.Get()), parcelNames);
  InterfacePtr<IRelatedObjectCollector> collected;
  ASSERT_EQ(relationshipClass->OpenRelatedObjectsOfSet(sources.Get(), collected.Reset()), S_OK);
  EXPECT_EQ(PairNames(collected.Get()), pairs);

  auto keyless = NewObject(u"Parcels", nullptr);
  ASSERT_EQ(As<IRowValues>(keyless)->PutValue(1, NullValue()), S_OK);
  auto& base = *static_cast<RelationshipClassBase*>(relationshipClass.Get());
  struct CursorCase {
    InterfacePtr<IObjectSet> sources;
    bool out;
    HRESULT answer;
    LONG rows;  // -1: no cursor
  };
  const CursorCase cursors[] = {{SetOf({x.Get()}), true, S_OK, 201},
                                {SetOf({keyless.Get()}), true, S_OK, -1},
                                {SetOf({}), true, E_FAIL, -1},
                                {nullptr, true, E_FAIL, -1},
                                {SetOf({x.Get()}), false, E_FAIL, -1}};
  for (const CursorCase& one : cursors) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(base.OpenRelatedObjectCursor(one.sources.Get(), one.out ? cursor.Reset() : nullptr), one.answer);
    EXPECT_EQ(cursor ? CursorCount(cursor.Get()) : -1, one.rows);
  }
  auto first = NewObject(u"Parcels", u"K'0");
  auto twin = NewObject(u"Parcels", u"K'0");
  ASSERT_EQ(relationshipClass->OpenRelatedObjectsOfSet(SetOf({first.Get(), twin.Get()}).Get(), collected.Reset()),
            S_OK);
  InterfacePtr<IObjectRow> source, object;
  ASSERT_EQ(collected->Next(source.Reset(), object.Reset()), S_OK);
  EXPECT_EQ(source.Get(), twin.Get());
  EXPECT_EQ(NameOf(object.Get()), "X");
  EXPECT_EQ(collected->Next(source.Reset(), object.Reset()), S_FALSE);

  // A parcel read without its key field has a key that cannot be read (EMPTY): a failure, not a
  // source without a key.
  InterfacePtr<IRowCursor> partial;
  ASSERT_EQ(parcels->Search(Filter(u"PARCEL_ID = 'K''5'", u"OBJECTID").Get(), VARIANT_FALSE, partial.Reset()), S_OK);
  InterfacePtr<IStoredRow> unread;
  ASSERT_EQ(partial->NextRow(unread.Reset()), S_OK);
  EXPECT_EQ(ValueOf(unread.Get(), 1).vt, VT_EMPTY);
  auto unreadSet = SetOf({first.Get(), unread.Get()});
  EXPECT_EQ(relationshipClass->RelatedObjectsOf(As<IObjectRow>(unread).Get(), related.Reset()), E_FAIL);
  EXPECT_EQ(relationshipClass->RelatedObjectsOfSet(unreadSet.Get(), related.Reset()), E_FAIL);
  EXPECT_FALSE(related);
  EXPECT_EQ(relationshipClass->OpenRelatedObjectsOfSet(unreadSet.Get(), collected.Reset()), E_FAIL);
  EXPECT_EQ(relationshipClass->RelatedObjectsOfSet(nullptr, related.Reset()), E_FAIL);
  EXPECT_EQ(relationshipClass->RelatedObjectsOfSet(sources.Get(), nullptr), E_POINTER);
  EXPECT_EQ(relationshipClass->OpenRelatedObjectsOfSet(nullptr, collected.Reset()), E_FAIL);
  EXPECT_FALSE(collected);
  EXPECT_EQ(relationshipClass->OpenRelatedObjectsOfSet(sources.Get(), nullptr), E_FAIL);
}

}  // namespace
}  // namespace sqlite_test
