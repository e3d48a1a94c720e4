// The GDB_Extensions and GDB_FeatureDataset records on real files: extensions registered and
// unregistered by class ID (and a table lacking CLSID), feature datasets found through the row
// cache or SQL (no SQL when the cache answers), with their spatial reference by every part of the
// name, counted and given by spatial reference, deleted, awkward names matching exactly what the
// case-insensitive rule allows, and a new class brought into the workspace's edit state.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/awkward_names.h"
#include "dictionary/feature_dataset_records.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/system_table_access.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::Identity;
using dictionary_test::WorkspaceStandIn;

// Wraps the text in a fresh UID object. A failed PutValue is only an expectation, so the object is
// still returned and the test goes on with it.
InterfacePtr<IUID> ClassId(const char16_t* text) {
  auto uid = Create<IUID>(CLSID_UID);
  EXPECT_EQ(uid->PutValue(Variant(text)), S_OK);
  return uid;
}

// Fixture whose helpers write and read rows through the table interfaces, so the record functions
// are checked against something other than themselves. The helpers use workspace_ as it is at the
// time of the call, which matters after Reopen.
class FeatureDatasetRecordsTest : public SystemTableTest {
 protected:
  // Some tests load the system table cache. Dropping it here also covers a test body that an
  // ASSERT left early, before its own drop.
  void TearDown() override { As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches(); }

  // Adds a GDB_FeatureDataset row named `name` (owner and database NULL) with `srid`; its ID.
  LONG AddDataset(const char16_t* name, LONG srid) {
    // The row goes in through an insert cursor, past any loaded system table cache. Tests rely on
    // this to make a row that is in the table but not in the cache.
    auto table = OpenTable(GDB_FeatureDataset::kTable);
    LONG positions[2] = {-1, -1};
    EXPECT_EQ(table->FindField(GDB_FeatureDataset::Name, &positions[0]), S_OK);
    EXPECT_EQ(table->FindField(GDB_FeatureDataset::SRID, &positions[1]), S_OK);
    InterfacePtr<IRowValues> buffer;
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
    EXPECT_EQ(table->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
    EXPECT_EQ(buffer->PutValue(positions[0], Variant(name)), S_OK);
    EXPECT_EQ(buffer->PutValue(positions[1], Variant(int32_t(srid))), S_OK);
    Variant id;
    EXPECT_EQ(cursor->InsertRow(buffer.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    // Gives -1 when the insert handed back no 32-bit integer ID, so that a failed insert is not
    // taken for a real row.
    return id.vt == VT_I4 ? id.lVal : -1;
  }

  // The values of `column` in the rows of `table` that `where` selects, as text.
  std::vector<std::u16string> Texts(const char16_t* table, const char16_t* column, const char16_t* where = u"") {
    // Values come back in the order the rows are read, and the tests compare whole vectors, so
    // both the order and the number of rows count.
    auto opened = OpenTable(table);
    LONG position = -1;
    EXPECT_EQ(opened->FindField(BString(column), &position), S_OK);
    std::vector<std::u16string> texts;
    for (const Variant& value : Column(opened.Get(), Filter(where).Get(), position)) {
      Variant text;
      EXPECT_EQ(VariantChangeType(&text, &value, 0, VT_BSTR), S_OK);
      // Take gets a BSTR of its own here; the one inside `text` stays with its VARIANT.
      texts.push_back(Take(SysAllocString(text.bstrVal)));
    }
    return texts;
  }

  // A null workspace means the fixture's own. The count starts at -1, which no real count equals,
  // so an output left unwritten shows up in the comparison.
  LONG Count(LONG srid, IWorkspace* workspace = nullptr) {
    LONG count = -1;
    EXPECT_EQ(CountFeatureDatasetsUsingSRID(workspace ? workspace : workspace_.Get(), srid, &count), S_OK);
    return count;
  }

  // Checks the result code and returns the ID. The ID starts at -99, so a caller that compares
  // with -99 proves that the lookup left its output alone.
  LONG FindID(IWorkspace* workspace, const char16_t* name, HRESULT expected) {
    LONG id = -99;
    EXPECT_EQ(FindFeatureDatasetID(workspace, BString(name), &id), expected) << Utf16ToUtf8(name);
    return id;
  }
};

// Braced and in upper case, as the CLSID column is expected to hold them; the registration test
// compares the stored text with these constants directly.
constexpr char16_t kRoads[] = u"{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}";
constexpr char16_t kRivers[] = u"{11111111-2222-3333-4444-555555555555}";

// Registers two extensions, deletes one by class ID, then runs the refused calls. The closing look
// at the table shows that none of those added or removed a row.
TEST_F(FeatureDatasetRecordsTest, ExtensionsRegisteredAndUnregisteredByClassId) {
  LONG first = -1, second = -1;
  // The apostrophe would end a quoted SQL literal early if it were not escaped, so reading the
  // name back unchanged checks the quoting too.
  EXPECT_EQ(InsertExtensionRecord(workspace_.Get(), BString(u"O'Brien's roads"), ClassId(kRoads).Get(), &first), S_OK);
  // The braced upper-case text, however the class ID was given.
  EXPECT_EQ(InsertExtensionRecord(workspace_.Get(), BString(u"Rivers"),
                                  ClassId(u"{11111111-2222-3333-4444-555555555555}").Get(), &second),
            S_OK);
  EXPECT_NE(first, second);
  EXPECT_EQ(Texts(GDB_Extensions::kTable, GDB_Extensions::Name), (std::vector<std::u16string>{u"O'Brien's roads", u"Rivers"}));
  EXPECT_EQ(Texts(GDB_Extensions::kTable, GDB_Extensions::CLSID), (std::vector<std::u16string>{kRoads, kRivers}));

  // A class ID that no row holds still gives S_OK. The next delete must then remove only the roads
  // row, leaving Rivers.
  EXPECT_EQ(DeleteExtensionRecord(workspace_.Get(), ClassId(u"{99999999-2222-3333-4444-555555555555}").Get()), S_OK);
  EXPECT_EQ(DeleteExtensionRecord(workspace_.Get(), ClassId(kRoads).Get()), S_OK);
  EXPECT_EQ(Texts(GDB_Extensions::kTable, GDB_Extensions::Name), std::vector<std::u16string>{u"Rivers"});

  // A null class ID is E_FAIL for both functions, while a null output pointer is E_POINTER.
  EXPECT_EQ(DeleteExtensionRecord(workspace_.Get(), nullptr), E_FAIL);
  EXPECT_EQ(InsertExtensionRecord(workspace_.Get(), BString(u"x"), nullptr, &first), E_FAIL);
  EXPECT_EQ(InsertExtensionRecord(workspace_.Get(), BString(u"x"), ClassId(kRoads).Get(), nullptr), E_POINTER);
  WorkspaceStandIn noRules(workspace_.Get(), 1, {IID_ISqlNameRules});
  EXPECT_EQ(DeleteExtensionRecord(&noRules, ClassId(kRivers).Get()), E_NOINTERFACE);
  EXPECT_EQ(InsertExtensionRecord(&noRules, BString(u"x"), ClassId(kRoads).Get(), &first), E_NOINTERFACE);
  EXPECT_EQ(Texts(GDB_Extensions::kTable, GDB_Extensions::Name), std::vector<std::u16string>{u"Rivers"});
}

TEST_F(FeatureDatasetRecordsTest, ExtensionTableWithoutClassIdColumnGetsNoRow) {
  // A file of the first release has no GDB_Extensions; one made without CLSID stands in for it.
  auto old = OpenRelease(kGeodatabaseReleases[0], false);
  // Fatal, because everything below goes through `old`.
  ASSERT_TRUE(old);
  auto access = As<IWorkspaceTableAccess>(old);
  InterfacePtr<IRowTable> table;
  // Only ID and Name are created, so the insert finds the table but not the column for the class
  // ID.
  ASSERT_EQ(access->CreateTable(BString(GDB_Extensions::kTable),
                                MakeFields({{u"ID", kFieldTypeOID}, {u"Name", kFieldTypeString, 40}}).Get(), nullptr,
                                nullptr, nullptr, table.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  LONG id = -99;
  // The missing column is reported as its own error. The ID output keeps -99 and the table stays
  // empty, so no row with a name but no class ID is left behind.
  EXPECT_EQ(InsertExtensionRecord(old.Get(), BString(u"Roads"), ClassId(kRoads).Get(), &id), kFieldNotFound);
  EXPECT_EQ(id, -99);
  LONG rows = -1;
  EXPECT_EQ(table->RowCount(nullptr, &rows), S_OK);
  EXPECT_EQ(rows, 0);
}

// Runs the same lookups twice, first by SQL and then from the cache, and expects the same answers
// from both.
TEST_F(FeatureDatasetRecordsTest, FoundThroughTheCacheOrSql) {
  const LONG parcels = AddDataset(u"Parcels", 3);
  const LONG hydro = AddDataset(u"Hydro", 4);
  const struct {
    const char16_t* name;
    HRESULT expected;
    LONG id;
  } cases[] = {{u"Parcels", S_OK, parcels}, {u"HYDRO", S_OK, hydro}, {u"hydro", S_OK, hydro},
               {u"Roads", S_FALSE, -99},    {u"", S_FALSE, -99}};
  // The order matters: the uncached pass must come before the cache is loaded, and both rows must
  // exist by then, since the cache does not pick up later ones.
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    if (cached) {
      ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(0), S_OK);
    }
    // Made anew for each pass, so its count of query definitions starts from zero.
    WorkspaceStandIn standIn(workspace_.Get(), 1);
    standIn.OpenTablesThrough(Identity);
    for (const auto& c : cases) EXPECT_EQ(FindID(&standIn, c.name, c.expected), c.id);
    // Without the cache each of the five names costs one query, the unknown and the empty one
    // included; with it, none does.
    EXPECT_EQ(standIn.QueryDefinitionsMade(), cached ? 0 : 5);
  }
  // The loaded cache alone answers: a row added after it was loaded is not found.
  AddDataset(u"Later", 3);
  FindID(workspace_.Get(), u"Later", S_FALSE);
  As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();
  // With the cache gone the same lookup goes back to the table and finds the row.
  FindID(workspace_.Get(), u"Later", S_OK);

  WorkspaceStandIn skipping(workspace_.Get(), 1);
  // Parcels exists and was found above, yet a workspace that says lookups are to be skipped gets
  // S_FALSE.
  skipping.SetSkipsLookups(S_OK, VARIANT_TRUE);
  FindID(&skipping, u"Parcels", S_FALSE);
  EXPECT_EQ(FindFeatureDatasetID(workspace_.Get(), BString(u"Parcels"), nullptr), E_POINTER);
}

// Covers the lookup that gives ID and spatial reference together, by SQL, then by cache, then with
// missing arguments, interfaces and a missing column.
TEST_F(FeatureDatasetRecordsTest, IDAndSpatialReferenceFoundByEveryPartOfTheName) {
  const LONG parcels = AddDataset(u"Parcels", 3);
  // Written in plain SQL because AddDataset cannot set an Owner, a NULL SRID or a chosen ID. The
  // two rows named Twice make the ambiguous case.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FeatureDataset (ID, Owner, Name, SRID) VALUES (20, 'survey', 'Owned', NULL), "
                    u"(21, NULL, 'Twice', 5), (22, NULL, 'Twice', 6)"),
            S_OK);
  const LONG untouched = -99;
  struct Case {
    const char16_t* name;
    HRESULT expected;
    LONG id, srid;
  };
  const Case cases[] = {
      {u"Parcels", S_OK, parcels, 3},
      {u"pARCELS", S_OK, parcels, 3},  // the dialect compares through its upper-case function
      {u"survey.Parcels", S_FALSE, untouched, untouched},  // an owner part matches no NULL Owner
      {u"survey.Owned", S_OK, 20, -1},                      // a NULL SRID is -1
      {u"Owned", S_FALSE, untouched, untouched},           // an absent owner part only a NULL Owner
      {u"other.Owned", S_FALSE, untouched, untouched},
      {u"Twice", E_FAIL, 22, 6},  // the values of the last row read
      {u"", S_FALSE, untouched, untouched},
  };
  // Both outputs start at -99, so a case that expects -99 proves they were not written, while -1
  // proves that a NULL SRID was read and translated.
  const auto check = [&](IWorkspace* workspace, const Case& c) {
    LONG id = untouched, srid = untouched;
    EXPECT_EQ(FindFeatureDatasetIDAndSRID(workspace, BString(c.name), &id, &srid), c.expected);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(srid, c.srid);
  };
  WorkspaceStandIn bySql(workspace_.Get(), 1);
  bySql.OpenTablesThrough(Identity);
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    check(&bySql, c);
  }
  // One query for each case, the empty name included: eight cases, eight queries.
  EXPECT_EQ(bySql.QueryDefinitionsMade(), int(std::size(cases)));

  // The loaded cache answers alone, as it answers: E_FAIL for a name it does not hold.
  ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(0), S_OK);
  // Added after the cache was loaded, so only the table holds it. Here the cache answers E_FAIL,
  // where the SQL path gives S_FALSE for an unknown name.
  AddDataset(u"Later", 4);
  WorkspaceStandIn byCache(workspace_.Get(), 1);
  byCache.OpenTablesThrough(Identity);
  // Exact case, other case and an owner-qualified name with a NULL SRID must give the same values
  // from the cache as from SQL.
  for (const auto& c : {cases[0], cases[1], cases[3]}) check(&byCache, c);
  check(&byCache, {u"Later", E_FAIL, untouched, untouched});
  EXPECT_EQ(byCache.QueryDefinitionsMade(), 0);
  // The calls below are meant to take the SQL path again.
  As<ISystemTableAccess>(workspace_)->DropAllSystemTableCaches();

  LONG id = untouched, srid = untouched;
  EXPECT_EQ(FindFeatureDatasetIDAndSRID(workspace_.Get(), BString(u"Parcels"), nullptr, &srid), E_POINTER);
  EXPECT_EQ(FindFeatureDatasetIDAndSRID(workspace_.Get(), BString(u"Parcels"), &id, nullptr), E_POINTER);
  // Each of the three interfaces is needed on its own: hiding any one of them is enough to fail
  // the lookup.
  for (const IID& hidden : {IID_ISqlNameRules, IID_ISystemTableNaming, IID_IWorkspaceTableAccess}) {
    WorkspaceStandIn lacking(workspace_.Get(), 1, {hidden});
    EXPECT_EQ(FindFeatureDatasetIDAndSRID(&lacking, BString(u"Parcels"), &id, &srid), E_NOINTERFACE);
  }
  // Still -99 after the call with a null SRID pointer and the three refused ones, so none of them
  // wrote the ID.
  EXPECT_EQ(id, untouched);
  // A table without SRID: the query of the missing column fails.
  ASSERT_EQ(PlainConnection(path_).Rows("ALTER TABLE GDB_FeatureDataset DROP COLUMN SRID"), std::vector<std::string>{});
  Reopen();
  EXPECT_EQ(FindFeatureDatasetIDAndSRID(workspace_.Get(), BString(u"Parcels"), &id, &srid), kInvalidSql);
  EXPECT_EQ(id, untouched);
  PendingError();
}

// Follows the counts through each change. Parcels and Hydro start with 3 and Roads with 4, so the
// counts are 2 and 1.
TEST_F(FeatureDatasetRecordsTest, CountedChangedAndDeletedBySpatialReference) {
  const LONG parcels = AddDataset(u"Parcels", 3);
  const LONG hydro = AddDataset(u"Hydro", 3);
  AddDataset(u"Roads", 4);
  EXPECT_EQ(Count(3), 2);
  EXPECT_EQ(Count(4), 1);
  EXPECT_EQ(Count(77), 0);

  // Moves Hydro from 3 to 4, which turns the counts from 2 and 1 into 1 and 2; the update for ID
  // -1 must not disturb them.
  EXPECT_EQ(SetFeatureDatasetSRID(workspace_.Get(), hydro, 4), S_OK);
  EXPECT_EQ(SetFeatureDatasetSRID(workspace_.Get(), -1, 3), S_OK);  // runs, touches no row
  EXPECT_EQ(Count(3), 1);
  EXPECT_EQ(Count(4), 2);

  // Deleting refuses a negative ID, unlike the update above, but accepts an ID that no row has,
  // such as 999.
  EXPECT_EQ(DeleteFeatureDatasetRecord(workspace_.Get(), -1), E_UNEXPECTED);
  EXPECT_EQ(DeleteFeatureDatasetRecord(workspace_.Get(), parcels), S_OK);
  EXPECT_EQ(DeleteFeatureDatasetRecord(workspace_.Get(), 999), S_OK);
  EXPECT_EQ(Count(3), 0);
  EXPECT_EQ(Texts(GDB_FeatureDataset::kTable, GDB_FeatureDataset::Name),
            (std::vector<std::u16string>{u"Hydro", u"Roads"}));

  LONG count = -1;
  WorkspaceStandIn noAccess(workspace_.Get(), 1, {IID_IWorkspaceTableAccess});
  // The count is set to 0 before the interface is asked for: it goes in as -1 and comes out as 0
  // although the call fails.
  EXPECT_EQ(CountFeatureDatasetsUsingSRID(&noAccess, 4, &count), E_NOINTERFACE);
  EXPECT_EQ(count, 0);
  // The statements need no table access.
  EXPECT_EQ(SetFeatureDatasetSRID(&noAccess, hydro, 9), S_OK);
  EXPECT_EQ(DeleteFeatureDatasetRecord(&noAccess, hydro), S_OK);
  EXPECT_EQ(Count(9), 0);
  WorkspaceStandIn noNaming(workspace_.Get(), 1, {IID_ISystemTableNaming});
  EXPECT_EQ(SetFeatureDatasetSRID(&noNaming, hydro, 9), E_NOINTERFACE);
  EXPECT_EQ(DeleteFeatureDatasetRecord(&noNaming, -5), E_UNEXPECTED);  // the ID is checked first
}

// Stores every awkward name first and only then looks them up, so each lookup must pick its own
// row from among all the others.
TEST_F(FeatureDatasetRecordsTest, AwkwardNamesFindExactlyTheirOwnRow) {
  const auto& names = dictionary_test::kAwkwardNames;
  std::vector<LONG> ids;
  // Keeps `ids` parallel to `names`: ids[i] is the row of names[i]. All rows share SRID 8, so the
  // ID alone tells them apart.
  for (const auto& n : names) ids.push_back(AddDataset(n.stored, 8));
  for (bool cached : {false, true}) {
    if (cached) {
      ASSERT_EQ(As<ISystemTableAccess>(workspace_)->CreateSystemTableCache(0), S_OK);
    }
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(Utf16ToUtf8(names[i].stored) + (cached ? " cached" : ""));
      EXPECT_EQ(FindID(workspace_.Get(), names[i].stored, S_OK), ids[i]);
      EXPECT_EQ(FindID(workspace_.Get(), names[i].otherCase, S_OK), ids[i]);
      for (const char16_t* name : {names[i].stored, names[i].otherCase}) {
        LONG id = -99, srid = -99;
        EXPECT_EQ(FindFeatureDatasetIDAndSRID(workspace_.Get(), BString(name), &id, &srid), S_OK);
        EXPECT_EQ(id, ids[i]);
        EXPECT_EQ(srid, 8);
      }
    }
    // Neither text is a stored name; a lookup that matched loosely or broke at the quote could
    // answer something other than S_FALSE.
    FindID(workspace_.Get(), u"O'", S_FALSE);
    FindID(workspace_.Get(), u"x", S_FALSE);
  }
  EXPECT_EQ(Count(8), LONG(ids.size()));
  // Extension names and class IDs with quotes are stored as given and delete only their own row.
  LONG id = -1;
  EXPECT_EQ(InsertExtensionRecord(workspace_.Get(), BString(names[6].stored), ClassId(kRoads).Get(), &id), S_OK);
  // The only row carries the roads class ID, so this delete succeeds without removing anything and
  // the name must still be there.
  EXPECT_EQ(DeleteExtensionRecord(workspace_.Get(), ClassId(kRivers).Get()), S_OK);
  EXPECT_EQ(Texts(GDB_Extensions::kTable, GDB_Extensions::Name), std::vector<std::u16string>{names[6].stored});
}

// An object class's edit-session participation: the calls it was given, and what it answers them.
class EditSessionSinkDouble final : public IEditSessionSink {
 public:
  // What the two calls under test answer; a test sets these before handing the double over, to
  // play a class that refuses or declines.
  HRESULT startEditingAnswer = S_OK;
  HRESULT startOperationAnswer = S_OK;
  // Calls in the order they arrive, so a test checks both which were made and their sequence.
  std::vector<std::u16string> calls;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IEditSessionSink) return E_NOINTERFACE;
    *out = static_cast<IEditSessionSink*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  // Only counts and never deletes, because the tests keep the double on the stack.
  ULONG Release() override { return --references_; }

  HRESULT IsBeingEdited(VARIANT_BOOL*) override { return Called(u"IsBeingEdited"); }
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo) override {
    // The argument becomes part of the recorded text, so a wrong flag fails the comparison of
    // calls.
    calls.push_back(withUndoRedo == VARIANT_TRUE ? u"StartEditing(true)" : u"StartEditing(false)");
    return startEditingAnswer;
  }
  HRESULT StopEditing(VARIANT_BOOL) override { return Called(u"StopEditing"); }
  HRESULT FlushEdits() override { return Called(u"FlushEdits"); }
  HRESULT StartEditOperation() override {
    calls.push_back(u"StartEditOperation");
    return startOperationAnswer;
  }
  HRESULT FlushEditsInOperation() override { return Called(u"FlushEditsInOperation"); }
  HRESULT StopEditOperation() override { return Called(u"StopEditOperation"); }
  HRESULT AbortEditOperation() override { return Called(u"AbortEditOperation"); }
  HRESULT HasUndos(VARIANT_BOOL*) override { return Called(u"HasUndos"); }
  HRESULT Undo() override { return Called(u"Undo"); }
  HRESULT HasRedos(VARIANT_BOOL*) override { return Called(u"HasRedos"); }
  HRESULT Redo() override { return Called(u"Redo"); }
  HRESULT DisableUndoRedo() override { return Called(u"DisableUndoRedo"); }
  HRESULT EnableUndoRedo() override { return Called(u"EnableUndoRedo"); }

 private:
  // For calls the tests do not expect: they succeed, but their name lands in `calls` and makes the
  // comparison fail.
  HRESULT Called(const char16_t* name) {
    calls.push_back(name);
    return S_OK;
  }
  ULONG references_ = 1;
};

// Puts the workspace in each edit state and checks which calls the new class receives. A failure
// from the class is passed on and ends the sequence, so a refused StartEditing means no
// StartEditOperation; S_FALSE from the operation counts as success.
TEST_F(FeatureDatasetRecordsTest, NewClassJoinsTheWorkspaceEditState) {
  using Calls = std::vector<std::u16string>;
  const struct {
    bool editing;
    bool inOperation;
    HRESULT startEditing;
    HRESULT startOperation;
    HRESULT expected;
    Calls calls;
  } cases[] = {
      {false, false, S_OK, S_OK, S_OK, {}},
      {true, false, S_OK, S_OK, S_OK, {u"StartEditing(true)"}},
      {true, true, S_OK, S_OK, S_OK, {u"StartEditing(true)", u"StartEditOperation"}},
      {true, true, S_OK, S_FALSE, S_OK, {u"StartEditing(true)", u"StartEditOperation"}},
      {true, true, E_ACCESSDENIED, S_OK, E_ACCESSDENIED, {u"StartEditing(true)"}},
      {true, true, S_OK, E_ABORT, E_ABORT, {u"StartEditing(true)", u"StartEditOperation"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.editing << c.inOperation << std::hex << c.startEditing << c.startOperation);
    // A fresh workspace for each case, so that the session or operation begun by the case before
    // does not carry over.
    Reopen();
    auto editing = As<IWorkspaceEditing>(workspace_);
    if (c.editing) {
      // The session has to be open before the operation below starts. It is begun with
      // VARIANT_FALSE, yet the new class is expected to get VARIANT_TRUE.
      ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK);
    }
    if (c.inOperation) {
      ASSERT_EQ(editing->StartEditOperation(), S_OK);
    }
    EditSessionSinkDouble newClass;
    newClass.startEditingAnswer = c.startEditing;
    newClass.startOperationAnswer = c.startOperation;
    EXPECT_EQ(ApplyDatasetFlagsToNewClass(editing.Get(), &newClass), c.expected);
    EXPECT_EQ(newClass.calls, c.calls);
  }
  EditSessionSinkDouble untouched;
  // With no workspace editing interface there is no state to join: success, and the class is not
  // called.
  EXPECT_EQ(ApplyDatasetFlagsToNewClass(nullptr, &untouched), S_OK);
  EXPECT_EQ(untouched.calls, Calls{});
  // A table that takes no part in edit sessions (a system table stays a plain table).
  auto table = OpenTable(u"GDB_ObjectClasses");
  // The workspace is still in the session and operation of the last case, so S_FALSE comes from
  // the table having no part in editing, not from an idle workspace.
  EXPECT_EQ(ApplyDatasetFlagsToNewClass(As<IWorkspaceEditing>(workspace_).Get(), table.Get()), S_FALSE);
}

}  // namespace
}  // namespace sqlite_test
