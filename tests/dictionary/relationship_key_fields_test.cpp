// The key fields of relationship classes on a real file: object classes and relationship classes are
// stand-ins over tables of the SQLite provider. Key fields checked in the classes that hold them
// (with and without an own table), attribute indexes made once, named and cut as they must be,
// unique but on a multi-user workspace, the key indexes of a relationship class made step by step
// whatever the earlier steps gave, and the independence of two classes by the relationship classes
// that tie them.
#include "dictionary/relationship_key_fields.h"

#include <algorithm>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/workspace_stand_in.h"
#include "test_support/provider_object_class.h"
#include "test_support/provider_relationship_class.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;
using test_support::ProviderObjectClass;
using test_support::ProviderRelationshipClass;

// The indexes AddIndex made on `table`, each as "name(field,field)" with " unique" when it is, sorted.
std::vector<std::u16string> IndexesOf(IUnknown* table) {
  // The strings are built from what the table itself reports, so a comparison covers name, field
  // order and uniqueness at once. An index Pair over A then B reads "Pair(A,B)".
  std::vector<std::u16string> described;
  InterfacePtr<IIndexList> indexes;
  // The argument is asked for IRowTable, so callers can pass an object class as well as a plain
  // table.
  EXPECT_EQ(As<IRowTable>(InterfacePtr<IUnknown>(table))->Indexes(indexes.Reset()), S_OK);
  LONG count = 0;
  EXPECT_EQ(indexes->IndexCount(&count), S_OK);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IIndexDefinition> index;
    InterfacePtr<IFieldList> fields;
    BSTR name = nullptr;
    VARIANT_BOOL unique = VARIANT_FALSE;
    LONG fieldCount = 0;
    EXPECT_EQ(indexes->IndexAt(i, index.Reset()), S_OK);
    index->Name(&name);
    index->IsUnique(&unique);
    index->IndexFields(fields.Reset());
    fields->FieldCount(&fieldCount);
    std::u16string text = Take(name) + u"(";
    for (LONG f = 0; f < fieldCount; ++f) {
      InterfacePtr<IFieldDefinition> field;
      BSTR fieldName = nullptr;
      fields->FieldAt(f, field.Reset());
      field->Name(&fieldName);
      // The comma goes before every field but the first, where f is 0.
      text += (f ? u"," : u"") + Take(fieldName);
    }
    described.push_back(text + u")" + (unique == VARIANT_TRUE ? u" unique" : u""));
  }
  // Sorting makes the result independent of the order in which the table lists its indexes.
  // Expected lists must therefore be written in sorted order too, for instance G77DFK before
  // G77OFK.
  std::sort(described.begin(), described.end());
  return described;
}

// Shared fixture for the tests below. Its helpers build tables, classes and indexes directly
// through the provider, so the functions under test start from a known state they did not create
// themselves.
class RelationshipKeyFieldsTest : public SqliteTest {
 protected:
  // A new table `name` with an object ID and the integer fields `fields`.
  InterfacePtr<IRowTable> TableWith(const char16_t* name, std::initializer_list<const char16_t*> fields) {
    // The list starts with OBJECTID and is then taken through its edit interface so that the
    // integer fields can be appended. With empty `fields` the table has OBJECTID alone.
    auto list = As<IFieldListEdit>(MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    for (const char16_t* field : fields) {
      auto made = Create<IFieldDefinitionEdit>(CLSID_Field);
      made->SetName(BString(field));
      made->SetType(kFieldTypeInteger);
      EXPECT_EQ(list->AddField(made.Get()), S_OK);
    }
    return CreateTableWithoutRecords(name, As<IFieldList>(list));
  }
  // An object class `classId` over a new table `name` with `fields`.
  InterfacePtr<IObjectClassSchema> ClassWith(const char16_t* name, LONG classId,
                                             std::initializer_list<const char16_t*> fields) {
    return ProviderObjectClass::Over(TableWith(name, fields), classId);
  }
  // Adds the index `name` over `fields` to `table` through the provider.
  void AddIndex(IUnknown* table, const char16_t* name, std::initializer_list<const char16_t*> fields) {
    // The ASSERT macros return from the function they stand in, which is why this helper is void.
    // A failure here ends the helper and is recorded, but the calling test carries on.
    auto schema = As<IRowTable>(InterfacePtr<IUnknown>(table));
    InterfacePtr<IFieldList> all;
    ASSERT_EQ(schema->Fields(all.Reset()), S_OK);
    auto keys = Create<IFieldListEdit>(CLSID_Fields);
    for (const char16_t* field : fields) {
      LONG position = -1;
      InterfacePtr<IFieldDefinition> definition;
      // The index is given the table's own field definitions, found by name, instead of newly made
      // ones.
      ASSERT_EQ(all->FindField(BString(field), &position), S_OK);
      ASSERT_EQ(all->FieldAt(position, definition.Reset()), S_OK);
      keys->AddField(definition.Get());
    }
    // Uniqueness is never set on this index, and the tests expect such indexes to be listed
    // without " unique".
    auto index = Create<IIndexDefinitionEdit>(CLSID_Index);
    index->SetName(BString(name));
    index->SetIndexFields(As<IFieldList>(keys).Get());
    ASSERT_EQ(schema->AddIndex(index.Get()), S_OK) << Utf16ToUtf8(PendingError());
  }
};

// --- EnsureAttributeIndex

TEST_F(RelationshipKeyFieldsTest, AttributeIndexIsNamedAfterClassAndFieldCutTo16Units) {
  struct Case {
    LONG classId;
    const char16_t* field;
    const char16_t* index;
  };
  // The expected name is "G", the class ID in decimal with its sign, then as much of the field
  // name as fits in 16 UTF-16 units. For 1234, "G1234" takes 5 units and leaves 11, which is
  // exactly "Destination". In the last row "G12" and twelve letters make 15 units; the sixteenth
  // would be the first half of the pair, so the name stops at 15.
  const Case cases[] = {
      {12, u"ParcelKey", u"G12ParcelKey"},
      {1234, u"DestinationGUID", u"G1234Destination"},   // one letter, four digits, eleven of the field
      {-1, u"Key", u"G-1Key"},
      {7, u"Abcdefghijklmn", u"G7Abcdefghijklmn"},       // exactly 16
      {12, u"Abcdefghijkl\U0001D400z", u"G12Abcdefghijkl"},  // the cut would split a surrogate pair
  };
  // Numbers the tables T0, T1 and so on, because the tables of all cases are made within the same
  // test and need different names.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.field));
    const std::u16string table = u"T" + Wide(std::to_string(n++));
    // Other stands ahead of the key field, so an index put on the wrong field would show in the
    // listing.
    auto objectClass = ClassWith(table.c_str(), c.classId, {u"Other", c.field});
    EXPECT_EQ(EnsureAttributeIndex(objectClass.Get(), BString(c.field), VARIANT_FALSE), S_OK)
        << Utf16ToUtf8(PendingError());
    // Only the index name is cut; the field in the brackets keeps its full name.
    EXPECT_EQ(IndexesOf(objectClass.Get()), std::vector<std::u16string>{std::u16string(c.index) + u"(" + c.field + u")"});
  }
}

TEST_F(RelationshipKeyFieldsTest, AttributeIndexIsNotMadeForAFieldAlreadyIndexed) {
  auto objectClass = ClassWith(u"Parcels", 5, {u"A", u"B", u"C"});
  AddIndex(objectClass.Get(), u"Pair", {u"A", u"B"});
  AddIndex(objectClass.Get(), u"Single", {u"C"});
  const std::vector<std::u16string> before = IndexesOf(objectClass.Get());
  // A field counts as indexed when it is the first or second field of a shared index (A, B) or
  // alone in one (C), and "b" matches B regardless of case. A unique index is asked for each time,
  // yet the existing non-unique ones are accepted.
  for (const char16_t* field : {u"A", u"B", u"C", u"b"}) {
    EXPECT_EQ(EnsureAttributeIndex(objectClass.Get(), BString(field), VARIANT_TRUE), S_OK);
  }
  EXPECT_EQ(IndexesOf(objectClass.Get()), before);
}

TEST_F(RelationshipKeyFieldsTest, AttributeIndexIsUniqueAsAskedButNotOnAMultiUserWorkspace) {
  struct Case {
    bool multiUser;
    VARIANT_BOOL unique;
    const char16_t* index;
  };
  // The index is unique in one combination only: asked for, and the workspace is not multi-user.
  // In the third row the wish for uniqueness is dropped without an error, as the answer is still
  // S_OK.
  const Case cases[] = {
      {false, VARIANT_TRUE, u"G3Key(Key) unique"},
      {false, VARIANT_FALSE, u"G3Key(Key)"},
      {true, VARIANT_TRUE, u"G3Key(Key)"},
      {true, VARIANT_FALSE, u"G3Key(Key)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    WorkspaceStandIn server(workspace_.Get(), 2);
    server.AnswerMultiUser();
    const std::u16string table = u"T" + Wide(std::to_string(n++));
    auto objectClass = ClassWith(table.c_str(), 3, {u"Key"});
    if (c.multiUser) ProviderObjectClass::Of(objectClass.Get()).workspace.Assign(&server);
    EXPECT_EQ(EnsureAttributeIndex(objectClass.Get(), BString(u"Key"), c.unique), S_OK);
    EXPECT_EQ(IndexesOf(objectClass.Get()), std::vector<std::u16string>{c.index});
    // `server` is a local of this pass, so the class lets go of it while it still exists.
    ProviderObjectClass::Of(objectClass.Get()).workspace = nullptr;
  }
}

TEST_F(RelationshipKeyFieldsTest, AttributeIndexFailuresAddNothing) {
  auto objectClass = ClassWith(u"Parcels", 1, {u"Key", u"Other"});
  AddIndex(objectClass.Get(), u"G1Key", {u"Other"});  // the name Key's index would take
  TableWith(u"Plain", {u"Key"});
  auto plainTable = StoredTable(u"Plain");  // the provider's plain table, no class
  // Taken after G1Key was added, so the comparison below shows that neither failing call added or
  // removed an index.
  const std::vector<std::u16string> classIndexes = IndexesOf(objectClass.Get());

  EXPECT_EQ(EnsureAttributeIndex(objectClass.Get(), BString(u"Missing"), VARIANT_FALSE), E_FAIL);
  // Key itself has no index, since G1Key lies over Other. The call therefore goes on to make one
  // and fails on the name, where an index already covering Key would have given S_OK.
  EXPECT_EQ(EnsureAttributeIndex(objectClass.Get(), BString(u"Key"), VARIANT_FALSE), kIndexExists);
  EXPECT_EQ(IndexesOf(objectClass.Get()), classIndexes);
  // A table that is no class has no ID to name the index by.
  EXPECT_EQ(EnsureAttributeIndex(plainTable.Get(), BString(u"Key"), VARIANT_FALSE), E_NOINTERFACE);
  EXPECT_TRUE(IndexesOf(plainTable.Get()).empty());
  EXPECT_EQ(EnsureAttributeIndex(nullptr, BString(u"Key"), VARIANT_FALSE), E_POINTER);
}

// --- EnsureRelationshipKeyIndexes

class KeyIndexesTest : public RelationshipKeyFieldsTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the tables are created in the workspace it
    // prepares.
    RelationshipKeyFieldsTest::SetUp();
    origin_ = ClassWith(u"Owners", 1, {u"OKey"});
    // DFK is also a field of this class although no test expects an index on it here. An index
    // made in the wrong place would thus succeed and be seen.
    destination_ = ClassWith(u"Parcels", 2, {u"DKey", u"OFK", u"DFK"});
  }
  // Relationship class 77 between the two classes with the four keys; `ownTable` null for none.
  InterfacePtr<IRelationshipClassAccess> Relate(VARIANT_BOOL attributed, LONG cardinality, IRowTable* ownTable,
                                                const char16_t* originPrimaryKey = u"OKey") {
    // The ID 77 differs from the class IDs 1 and 2, so an index name tells which of the three it
    // was named after: G77OFK belongs to the own table, G2OFK to the destination.
    auto made = ProviderRelationshipClass::Between(origin_.Get(), destination_.Get(), 77, ownTable);
    auto& settings = ProviderRelationshipClass::Of(made.Get());
    settings.attributed = attributed;
    settings.cardinality = cardinality;
    settings.originPrimaryKey = BString(originPrimaryKey);
    settings.destPrimaryKey = BString(u"DKey");
    settings.originForeignKey = BString(u"OFK");
    settings.destForeignKey = BString(u"DFK");
    return made;
  }

  // Both classes last for the whole test, so indexes made for one relationship class are still
  // there when a second one is related over the same pair.
  InterfacePtr<IObjectClassSchema> origin_, destination_;
};

TEST_F(KeyIndexesTest, WithoutOwnTableTheDestinationHoldsTheOriginForeignKey) {
  // Neither attributed nor of cardinality 3, so no own table is expected and the origin foreign
  // key is looked for in the destination class.
  auto relationshipClass = Relate(VARIANT_FALSE, 2, nullptr);
  EXPECT_EQ(EnsureRelationshipKeyIndexes(relationshipClass.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IndexesOf(origin_.Get()), std::vector<std::u16string>{u"G1OKey(OKey)"});
  EXPECT_EQ(IndexesOf(destination_.Get()), (std::vector<std::u16string>{u"G2DKey(DKey)", u"G2OFK(OFK)"}));
  // Made once: a second run changes nothing.
  EXPECT_EQ(EnsureRelationshipKeyIndexes(relationshipClass.Get()), S_OK);
  EXPECT_EQ(IndexesOf(destination_.Get()).size(), 2u);
}

TEST_F(KeyIndexesTest, WithOwnTableTheForeignKeysAreIndexedThere) {
  // Either condition is enough for an own table: the first case is attributed with cardinality 1,
  // the second is not attributed but has cardinality 3.
  struct Case {
    VARIANT_BOOL attributed;
    LONG cardinality;
  };
  int n = 0;
  for (const Case c : {Case{VARIANT_TRUE, 1}, Case{VARIANT_FALSE, 3}}) {
    SCOPED_TRACE(n);
    const std::u16string name = u"Rel" + Wide(std::to_string(n++));
    auto ownTable = TableWith(name.c_str(), {u"OFK", u"DFK"});
    auto relationshipClass = Relate(c.attributed, c.cardinality, ownTable.Get());
    EXPECT_EQ(EnsureRelationshipKeyIndexes(relationshipClass.Get()), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(IndexesOf(ownTable.Get()), (std::vector<std::u16string>{u"G77DFK(DFK)", u"G77OFK(OFK)"}));
    // The destination gets no index on OFK this time, although it has such a field. On the second
    // pass its DKey index already exists and must stay the only one.
    EXPECT_EQ(IndexesOf(destination_.Get()), std::vector<std::u16string>{u"G2DKey(DKey)"});
    EXPECT_EQ(IndexesOf(origin_.Get()), std::vector<std::u16string>{u"G1OKey(OKey)"});
  }
}

TEST_F(KeyIndexesTest, AnIndexNameInUseIsToleratedOnlyForTheOwnTablesOriginForeignKey) {
  struct Case {
    const char16_t* taken;  // the index name already in use on the own table (over Other)
    HRESULT answer;
    const char16_t* made;   // the foreign-key index made beside it
  };
  int n = 0;
  // Both cases block one foreign-key index by its name and leave the other free. With G77OFK taken
  // the clash is forgiven and the answer is S_OK; with G77DFK taken it lowers the answer to
  // S_FALSE. The free index is made in both.
  for (const Case c : {Case{u"G77OFK", S_OK, u"G77DFK(DFK)"}, Case{u"G77DFK", S_FALSE, u"G77OFK(OFK)"}}) {
    SCOPED_TRACE(Utf16ToUtf8(c.taken));
    const std::u16string name = u"Rel" + Wide(std::to_string(n++));
    auto ownTable = TableWith(name.c_str(), {u"OFK", u"DFK", u"Other"});
    AddIndex(ownTable.Get(), c.taken, {u"Other"});
    auto relationshipClass = Relate(VARIANT_TRUE, 2, ownTable.Get());
    EXPECT_EQ(EnsureRelationshipKeyIndexes(relationshipClass.Get()), c.answer);
    if (c.answer == S_OK) {
      EXPECT_EQ(PendingError(), u"");  // the tolerated failure was handled
    }
    std::vector<std::u16string> expected = {std::u16string(c.taken) + u"(Other)", c.made};
    // Which entry comes first depends on the case: G77DFK(DFK) sorts before G77OFK(Other) in the
    // first, and G77DFK(Other) before G77OFK(OFK) in the second. Sorting matches the order
    // IndexesOf returns.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(IndexesOf(ownTable.Get()), expected);
  }
}

TEST_F(KeyIndexesTest, EveryStepRunsWhateverTheEarlierOnesGave) {
  // The origin primary key is no field of the origin class: its step fails, the others still run.
  auto relationshipClass = Relate(VARIANT_FALSE, 2, nullptr, u"Missing");
  // A failed step is reported as S_FALSE and not by its own code, though EnsureAttributeIndex
  // answers E_FAIL for a missing field. S_FALSE passes a SUCCEEDED test, so a caller who cares
  // must compare with S_OK.
  EXPECT_EQ(EnsureRelationshipKeyIndexes(relationshipClass.Get()), S_FALSE);
  EXPECT_TRUE(IndexesOf(origin_.Get()).empty());
  EXPECT_EQ(IndexesOf(destination_.Get()), (std::vector<std::u16string>{u"G2DKey(DKey)", u"G2OFK(OFK)"}));

  // An own table the class does not answer for: both foreign-key steps fail, the rest is made.
  auto noTable = Relate(VARIANT_TRUE, 2, nullptr);
  EXPECT_EQ(EnsureRelationshipKeyIndexes(noTable.Get()), S_FALSE);
  // The origin class had no index after the first run, so this one proves that its step ran in the
  // second call, beside the two that failed.
  EXPECT_EQ(IndexesOf(origin_.Get()), std::vector<std::u16string>{u"G1OKey(OKey)"});
}

TEST_F(KeyIndexesTest, EmptyKeysAreSkippedAndAFailingEndStopsBeforeAnything) {
  auto relationshipClass = Relate(VARIANT_FALSE, 2, nullptr, u"");
  auto& settings = ProviderRelationshipClass::Of(relationshipClass.Get());
  settings.originForeignKey = BString();
  // An empty key is no failure: the answer stays S_OK, whereas a key naming an absent field gives
  // S_FALSE. Only the destination primary key is left to index.
  EXPECT_EQ(EnsureRelationshipKeyIndexes(relationshipClass.Get()), S_OK);
  EXPECT_TRUE(IndexesOf(origin_.Get()).empty());
  EXPECT_EQ(IndexesOf(destination_.Get()), std::vector<std::u16string>{u"G2DKey(DKey)"});

  auto failing = Relate(VARIANT_FALSE, 2, nullptr);
  // Here all four keys are set and the origin has no index yet, so the empty list below shows that
  // the call stopped before its first step. The code comes back unchanged, not as S_FALSE.
  ProviderRelationshipClass::Of(failing.Get()).openFailure = kObjectLocked;
  EXPECT_EQ(EnsureRelationshipKeyIndexes(failing.Get()), kObjectLocked);
  EXPECT_TRUE(IndexesOf(origin_.Get()).empty());
  EXPECT_EQ(EnsureRelationshipKeyIndexes(nullptr), E_POINTER);
}

// --- CheckRelationshipKeyFields

TEST_F(RelationshipKeyFieldsTest, KeyFieldsAreLookedUpWhereTheyLive) {
  // The two classes share no key field name, so a key looked up in the wrong class is not found.
  auto origin = ClassWith(u"Owners", 1, {u"OKey"});
  auto destination = ClassWith(u"Parcels", 2, {u"DKey", u"OFK"});
  struct Case {
    const char16_t* originPrimaryKey;  // null: a null BSTR
    const char16_t* destPrimaryKey;
    const char16_t* originForeignKey;
    VARIANT_BOOL attributed;
    LONG cardinality;
    HRESULT answer;
  };
  // S_FALSE means that the check ran and a key was empty or absent. The origin foreign key matters
  // only without an own table: "Missing" fails with cardinality 2 and not attributed, but passes
  // once the class is attributed or the cardinality is 3.
  const Case cases[] = {
      {u"OKey", u"DKey", u"OFK", VARIANT_FALSE, 2, S_OK},
      {u"okey", u"dkey", u"ofk", VARIANT_FALSE, 1, S_OK},  // as FindField matches: ignoring case
      {u"", u"DKey", u"OFK", VARIANT_FALSE, 2, S_FALSE},
      {nullptr, u"DKey", u"OFK", VARIANT_FALSE, 2, S_FALSE},
      {u"DKey", u"DKey", u"OFK", VARIANT_FALSE, 2, S_FALSE},  // looked up in the origin class
      {u"OKey", u"DKey", u"Missing", VARIANT_FALSE, 2, S_FALSE},
      {u"OKey", u"DKey", u"Missing", VARIANT_TRUE, 2, S_OK},  // own table: not looked up
      {u"OKey", u"DKey", u"Missing", VARIANT_FALSE, 3, S_OK},
      {u"OKey", u"Missing", u"OFK", VARIANT_FALSE, 2, S_FALSE},
      {u"OKey", u"Missing", u"OFK", VARIANT_TRUE, 3, S_FALSE},  // always required
      {u"OKey", u"OKey", u"OFK", VARIANT_FALSE, 2, S_FALSE},   // looked up in the destination class
  };
  for (const Case& c : cases) {
    // The null key is replaced by a readable text, because the conversion needs a string to work
    // on.
    SCOPED_TRACE(Utf16ToUtf8(c.originPrimaryKey ? c.originPrimaryKey : u"<null>") + " " +
                 Utf16ToUtf8(c.destPrimaryKey) + " " + Utf16ToUtf8(c.originForeignKey) + " " +
                 std::to_string(c.cardinality));
    // The flag starts as the opposite of what is expected, so a call that never wrote it would
    // fail the check below.
    bool allFound = c.answer != S_OK;
    EXPECT_EQ(CheckRelationshipKeyFields(origin.Get(), destination.Get(), BString(c.originPrimaryKey),
                                         BString(c.destPrimaryKey), BString(c.originForeignKey), c.cardinality,
                                         c.attributed, &allFound),
              c.answer);
    EXPECT_EQ(allFound, c.answer == S_OK);
  }
}

TEST_F(RelationshipKeyFieldsTest, KeyFieldCheckNeedsClassesThatAnswerIRowTable) {
  auto origin = ClassWith(u"Owners", 1, {u"OKey"});
  auto destination = ClassWith(u"Parcels", 2, {u"DKey", u"OFK"});
  // A field list is a valid object without IRowTable, which separates the wrong kind of object
  // from the null pointer tried next. Both give E_NOINTERFACE.
  auto notAClass = Create<IFieldListEdit>(CLSID_Fields);
  const BString key(u"OKey"), destKey(u"DKey"), foreignKey(u"OFK");
  // Starts as true so that the first failing call must be seen to clear it.
  bool allFound = true;
  EXPECT_EQ(CheckRelationshipKeyFields(notAClass.Get(), destination.Get(), key, destKey, foreignKey, 2, VARIANT_FALSE,
                                       &allFound),
            E_NOINTERFACE);
  EXPECT_FALSE(allFound);
  EXPECT_EQ(CheckRelationshipKeyFields(origin.Get(), nullptr, key, destKey, foreignKey, 2, VARIANT_FALSE, &allFound),
            E_NOINTERFACE);
  // An empty origin primary key answers before any class is asked.
  EXPECT_EQ(CheckRelationshipKeyFields(nullptr, nullptr, BString(u""), destKey, foreignKey, 2, VARIANT_FALSE,
                                       &allFound),
            S_FALSE);
  EXPECT_EQ(CheckRelationshipKeyFields(origin.Get(), destination.Get(), key, destKey, foreignKey, 2, VARIANT_FALSE,
                                       nullptr),
            E_POINTER);
}

// --- AreClassesIndependent

class IndependenceTest : public RelationshipKeyFieldsTest {
 protected:
  void SetUp() override {
    RelationshipKeyFieldsTest::SetUp();
    // The ties come from relationship classes and not from fields, so the tables need nothing
    // beyond OBJECTID.
    for (const char16_t* name : {u"A", u"B", u"C"}) tables_.push_back(TableWith(name, {}));
  }
  // New stand-ins over the tables A, B and C: classes 1, 2 and 3 with no relationship class yet.
  std::vector<InterfacePtr<IObjectClassSchema>> FreshClasses() {
    // The tables are kept for the whole test, while the classes over them are made anew for each
    // case, so that no tie carries over from one case to the next.
    return {ProviderObjectClass::Over(tables_[0], 1), ProviderObjectClass::Over(tables_[1], 2),
            ProviderObjectClass::Over(tables_[2], 3)};
  }

  std::vector<InterfacePtr<IRowTable>> tables_;
};

TEST_F(IndependenceTest, ClassesAreTiedByTheirRelationshipClasses) {
  struct Tie {
    int origin, destination;  // 0 A, 1 B, 2 C
    bool composite;
  };
  struct Case {
    const char* what;
    std::vector<Tie> ties;
    VARIANT_BOOL strict;
    VARIANT_BOOL independent;
  };
  // The question is always put for A and B, in that order. A composite tie between them counts in
  // either direction, a simple one only when strict. Simple ties that merely meet in C never
  // count. A composite in which C is the origin and B the destination counts when strict, but with
  // B as the origin it does not.
  const Case cases[] = {
      {"nothing between them", {}, VARIANT_TRUE, VARIANT_TRUE},
      {"simple A-B, not strict", {{0, 1, false}}, VARIANT_FALSE, VARIANT_TRUE},
      {"simple A-B, strict", {{0, 1, false}}, VARIANT_TRUE, VARIANT_FALSE},
      {"simple B-A, strict", {{1, 0, false}}, VARIANT_TRUE, VARIANT_FALSE},
      {"composite A-B, not strict", {{0, 1, true}}, VARIANT_FALSE, VARIANT_FALSE},
      {"composite B-A, not strict", {{1, 0, true}}, VARIANT_FALSE, VARIANT_FALSE},
      {"simple A-C and C-B, strict", {{0, 2, false}, {2, 1, false}}, VARIANT_TRUE, VARIANT_TRUE},
      {"composite C-B, strict", {{2, 1, true}}, VARIANT_TRUE, VARIANT_FALSE},
      {"composite C-B, not strict", {{2, 1, true}}, VARIANT_FALSE, VARIANT_TRUE},
      {"composite B-C, strict", {{1, 2, true}}, VARIANT_TRUE, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto classes = FreshClasses();
    std::vector<InterfacePtr<IRelationshipClassAccess>> relationshipClasses;
    // Relationship class IDs start at 100, clear of the class IDs 1 to 3.
    LONG id = 100;
    for (const Tie& tie : c.ties) {
      // The relationship classes are held here until the case is over. AreClassesIndependent is
      // not handed them and has to find them itself.
      relationshipClasses.push_back(
          ProviderRelationshipClass::Between(classes[tie.origin].Get(), classes[tie.destination].Get(), id++));
      ProviderRelationshipClass::Of(relationshipClasses.back().Get()).composite =
          tie.composite ? VARIANT_TRUE : VARIANT_FALSE;
    }
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the comparison fails in every case
    // unless the call writes the flag.
    VARIANT_BOOL independent = 7;
    EXPECT_EQ(AreClassesIndependent(workspace_.Get(), classes[0].Get(), classes[1].Get(), c.strict, &independent),
              S_OK);
    EXPECT_EQ(independent, c.independent);
  }
}

TEST_F(IndependenceTest, FailuresAreAnsweredWithTheFlagStillTrue) {
  auto classes = FreshClasses();
  auto tie = ProviderRelationshipClass::Between(classes[0].Get(), classes[1].Get(), 100);
  // Read without trouble, this composite tie would make the answer VARIANT_FALSE. A flag of
  // VARIANT_TRUE below therefore comes from the failure path, and callers must look at the HRESULT
  // before they use it.
  ProviderRelationshipClass::Of(tie.Get()).composite = VARIANT_TRUE;
  VARIANT_BOOL independent = VARIANT_FALSE;

  ProviderRelationshipClass::Of(tie.Get()).openFailure = kObjectLocked;
  EXPECT_EQ(AreClassesIndependent(nullptr, classes[0].Get(), classes[1].Get(), VARIANT_FALSE, &independent),
            kObjectLocked);
  EXPECT_EQ(independent, VARIANT_TRUE);
  // The first failure is lifted so that the next one can come only from asking class A for its
  // relationship classes.
  ProviderRelationshipClass::Of(tie.Get()).openFailure = S_OK;

  // Set back to false, since the call before left it true and the check below would otherwise
  // prove nothing.
  independent = VARIANT_FALSE;
  ProviderObjectClass::Of(classes[0].Get()).relationshipClassesFailure = E_OUTOFMEMORY;
  EXPECT_EQ(AreClassesIndependent(nullptr, classes[0].Get(), classes[1].Get(), VARIANT_FALSE, &independent),
            E_OUTOFMEMORY);
  EXPECT_EQ(independent, VARIANT_TRUE);

  EXPECT_EQ(AreClassesIndependent(nullptr, classes[0].Get(), nullptr, VARIANT_FALSE, &independent), E_POINTER);
  EXPECT_EQ(AreClassesIndependent(nullptr, classes[0].Get(), classes[1].Get(), VARIANT_FALSE, nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
