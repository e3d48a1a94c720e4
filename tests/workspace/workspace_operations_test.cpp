// The workspace base's further operations through the SQLite provider's workspace on a real file:
// the name checks before a dataset is made, the object set, the change permission, the change of a
// class's instance class or extension by name (through an open class or the dictionary row), the
// release reads, column-name delimiting and the full name.
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "dictionary/object_class_records.h"
#include "dictionary/release_checks.h"
#include "interfaces/workspace_services.h"
#include "test_support/release_geodatabase.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/object_set.h"
#include "wendle/uid.h"
#include "workspace/workspace_doubles.h"

namespace sqlite_test {
namespace {

using workspace_test::ChangingClassDouble;
using workspace_test::DatasetNameDouble;
using workspace_test::New;

// Wraps a class ID in a new UID object, the form in which the dictionary and registration calls
// below take class IDs. A failing SetGuid marks the test failed but does not stop it.
InterfacePtr<IUID> UidOf(REFCLSID clsid) {
  auto uid = Create<IUID>(CLSID_UID);
  EXPECT_EQ(uid->SetGuid(clsid, 0), S_OK);
  return uid;
}

// Gives the text a class ID is expected to have in the dictionary row, as UTF-8 because
// PlainConnection hands its rows back as std::string.
std::string BracedText(REFCLSID clsid) { return Utf16ToUtf8(ole::GuidToText(clsid)); }

// The helpers work from two sides: AddClass and InUse go through the open workspace, while
// ClassIds reads the geodatabase file itself, so a test can change something by the one and check
// it by the other.
class WorkspaceOperationsTest : public SqliteTest {
 protected:
  // Registers the object class `name` (instance class UID); answers its ID.
  LONG AddClass(const char16_t* name) {
    // Stays -1 if the insert fails: the check below is an EXPECT, so the test runs on with that
    // ID.
    LONG id = -1;
    // Only the dictionary row is written, no table. The instance class starts as CLSID_UID and the
    // extension as null, so ClassIds first gives the braced UID class followed by "|NULL", and
    // tests show a change by setting CLSID_ObjectSet.
    EXPECT_EQ(InsertObjectClassRecord(workspace_.Get(), BString(name), UidOf(CLSID_UID).Get(), nullptr, nullptr, -1,
                                      &id),
              S_OK);
    return id;
  }

  // The stored CLSID and EXTCLSID of the class `name`, "|"-joined.
  std::vector<std::string> ClassIds(const std::string& name) {
    // A connection of its own on the file shows what was really stored, not what the workspace
    // remembers.
    PlainConnection plain(path_);
    // The name goes into the statement as it stands, so callers pass names without quotes.
    return plain.Rows("SELECT CLSID, EXTCLSID FROM GDB_ObjectClasses WHERE Name = '" + name + "'");
  }

  // A null name is passed on as a default-constructed BString, which lets a test ask without
  // giving any name.
  HRESULT InUse(LONG type, const char16_t* name, VARIANT_BOOL* inUse) {
    return As<IDatasetNameUsage>(workspace_)->IsDatasetNameInUse(type, name ? BString(name) : BString(), inUse);
  }
};

TEST_F(WorkspaceOperationsTest, NameChecksMatchStoredNamesIgnoringCaseAndTakeQuotesAsText) {
  AddClass(u"Parcels");
  AddClass(u"O'Brien");
  // The three rows carry no qualifier, an owner only, and both a database and an owner, so each
  // way of matching a qualified name has a row to hit or miss.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_Topologies (ID, DatabaseName, Owner, Name) VALUES "
                    u"(1, NULL, NULL, 'Plain'), (2, NULL, 'gis', 'Owned'), (3, 'db', 'gis', 'Deep')"),
            S_OK)
      << Utf16ToUtf8(PendingError());
  // Two cases worth tracing: "other..Owned" has an empty owner part, so it matches row 2 by Name
  // although that row's DatabaseName is NULL. "x' OR '1'='1" would match both classes if it were
  // pasted between quotes, so VARIANT_FALSE shows it was compared as text.
  const struct {
    LONG type;
    const char16_t* name;
    VARIANT_BOOL expected;
  } cases[] = {
      {kDatasetTypeTable, u"Parcels", VARIANT_TRUE},
      {kDatasetTypeFeatureClass, u"PARCELS", VARIANT_TRUE},
      {kDatasetTypeTable, u"o'brien", VARIANT_TRUE},
      {kDatasetTypeTable, u"x' OR '1'='1", VARIANT_FALSE},
      // The whole name is compared: parts are not taken apart.
      {kDatasetTypeTable, u"gis.Parcels", VARIANT_FALSE},
      {kDatasetTypeTable, u"Roads", VARIANT_FALSE},
      {kDatasetTypeTopology, u"plain", VARIANT_TRUE},
      // Without an owner part only Name counts, the database part is ignored.
      {kDatasetTypeTopology, u"Owned", VARIANT_TRUE},
      {kDatasetTypeTopology, u"other..Owned", VARIANT_TRUE},
      // With an owner part: Owner and Name; with both parts DatabaseName too.
      {kDatasetTypeTopology, u"GIS.owned", VARIANT_TRUE},
      {kDatasetTypeTopology, u"sde.Owned", VARIANT_FALSE},
      {kDatasetTypeTopology, u"DB.gis.Deep", VARIANT_TRUE},
      {kDatasetTypeTopology, u"other.gis.Deep", VARIANT_FALSE},
      {kDatasetTypeTopology, u"Parcels", VARIANT_FALSE},
  };
  for (const auto& c : cases) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the comparison below fails if the
    // call leaves the output unwritten.
    VARIANT_BOOL inUse = 7;
    EXPECT_EQ(InUse(c.type, c.name, &inUse), S_OK) << Utf16ToUtf8(c.name);
    EXPECT_EQ(inUse, c.expected) << Utf16ToUtf8(c.name);
  }
  // The quote-laden name changed no statement: the classes are all still there.
  EXPECT_EQ(PlainConnection(path_).Rows("SELECT COUNT(*) FROM GDB_ObjectClasses"), std::vector<std::string>{"2"});

  // A dataset type the check does not support is refused, yet the output is still set: it goes
  // from 7 to VARIANT_FALSE.
  VARIANT_BOOL inUse = 7;
  EXPECT_EQ(InUse(kDatasetTypeFeatureDataset, u"Parcels", &inUse), E_NOTIMPL);
  EXPECT_EQ(inUse, VARIANT_FALSE);
  // Both arguments are bad here and the answer is E_INVALIDARG, so the name is checked before the
  // output pointer.
  EXPECT_EQ(InUse(kDatasetTypeTable, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(InUse(kDatasetTypeTable, u"Parcels", nullptr), E_POINTER);
}

TEST_F(WorkspaceOperationsTest, TopologyNamesAreFreeInAReleaseWithoutTopologies) {
  const std::string path = folder_.path() + "/old.geodatabase";
  // The older file is made beside the fixture's own one. In it the question must be answered with
  // S_OK and "not in use", not with the error of a query on a table that is not there.
  ASSERT_EQ(test_support::CreateGeodatabaseOfRelease(path, {1, 2, 0}), S_OK);
  auto old = Open(Wide(path));
  VARIANT_BOOL inUse = 7;
  EXPECT_EQ(As<IDatasetNameUsage>(old)->IsDatasetNameInUse(kDatasetTypeTopology, BString(u"Any"), &inUse), S_OK);
  EXPECT_EQ(inUse, VARIANT_FALSE);
}

TEST_F(WorkspaceOperationsTest, ObjectSetIsFilledWithTheObjectRowsOfASetOfRows) {
  // The rows of a feature class are object rows; those of a plain table are not.
  auto poles = CreateTable(u"Poles", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"Shape", kFieldTypeGeometry}}));
  Insert(poles.Get(), {Variant(), Variant(static_cast<IUnknown*>(Point(1, 2).Get()))});
  Insert(poles.Get(), {Variant(), Variant(static_cast<IUnknown*>(Point(3, 4).Get()))});
  auto notes = CreatePlainTable(u"Notes", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"Text", kFieldTypeString, 20}}));
  Insert(notes.Get(), {Variant(), Variant(u"plain")});
  workspace_test::RowSetDouble* rows = nullptr;
  // heldRows keeps the double alive; rows is a plain pointer to the same object, used to fill its
  // list and read its counters.
  auto heldRows = New(&rows);
  // Rows of both tables go into one set, so the filter has something to drop: two poles and one
  // note go in, and the object set must count 2.
  for (IRowTable* table : {poles.Get(), notes.Get()}) {
    InterfacePtr<IRowCursor> cursor;
    ASSERT_EQ(table->Search(nullptr, VARIANT_FALSE, cursor.Reset()), S_OK);
    InterfacePtr<IStoredRow> row;
    while (cursor->NextRow(row.Reset()) == S_OK) rows->rows.push_back(As<IRowValues>(row));
  }
  ASSERT_EQ(rows->rows.size(), 3u);

  auto objectSets = As<IWorkspaceObjectSet>(workspace_);
  VARIANT_BOOL begun = VARIANT_FALSE;
  ASSERT_EQ(objectSets->BeginObjectSet(rows, &begun), S_OK);
  EXPECT_EQ(begun, VARIANT_TRUE);
  // Checked straight after the begin, this also shows that the rows are walked during
  // BeginObjectSet and not put off until GetObjectSet.
  EXPECT_EQ(rows->resets, 2) << "reset before and after the walk";
  InterfacePtr<IObjectSet> set;
  ASSERT_EQ(objectSets->GetObjectSet(set.Reset()), S_OK);
  LONG count = 0;
  EXPECT_EQ(set->Count(&count), S_OK);
  EXPECT_EQ(count, 2);

  // A second begin keeps the first set.
  EXPECT_EQ(objectSets->BeginObjectSet(nullptr, &begun), S_FALSE);
  // begun tells the caller whether its own call started the set; here the set of the first begin
  // is still open.
  EXPECT_EQ(begun, VARIANT_FALSE);
  InterfacePtr<IObjectSet> again;
  EXPECT_EQ(objectSets->GetObjectSet(again.Reset()), S_OK);
  EXPECT_EQ(again.Get(), set.Get());

  EXPECT_EQ(objectSets->EndObjectSet(), S_OK);
  // Having no open set is not an error: the call succeeds with a null pointer, so callers must
  // test the pointer and not just the result.
  EXPECT_EQ(objectSets->GetObjectSet(again.Reset()), S_OK);
  EXPECT_FALSE(again);
  // The same call gave S_FALSE above; with no set open, a begin without rows starts one.
  EXPECT_EQ(objectSets->BeginObjectSet(nullptr, &begun), S_OK);
  EXPECT_EQ(begun, VARIANT_TRUE);
  // A set is open at this point, and still the answer is E_POINTER and not S_FALSE: the output
  // pointer is checked first.
  EXPECT_EQ(objectSets->BeginObjectSet(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(objectSets->GetObjectSet(nullptr), E_POINTER);
  objectSets->EndObjectSet();
}

TEST_F(WorkspaceOperationsTest, ChangePermissionOfNamedDatasets) {
  auto maintenance = As<IWorkspaceDatasetMaintenance>(workspace_);
  DatasetNameDouble* topologyName = nullptr;
  const auto topology = As<INameMoniker>(New(&topologyName));
  // A featureType of -1 marks a name without the feature parts. Such a feature class name is still
  // allowed to change, so a missing feature type does not count as a refusal.
  const struct {
    const char* what;
    LONG type;
    LONG featureType;
    bool inTopology;
    VARIANT_BOOL expected;
  } cases[] = {
      {"table", kDatasetTypeTable, -1, false, VARIANT_TRUE},
      {"simple feature class", kDatasetTypeFeatureClass, 1, false, VARIANT_TRUE},
      {"network feature class", kDatasetTypeFeatureClass, 7, false, VARIANT_FALSE},
      {"complex edge class", kDatasetTypeFeatureClass, 10, false, VARIANT_FALSE},
      {"class of a topology", kDatasetTypeFeatureClass, 1, true, VARIANT_FALSE},
      {"feature class name without the feature parts", kDatasetTypeFeatureClass, -1, false, VARIANT_TRUE},
      // The topology check is a feature class's alone.
      {"table naming a topology", kDatasetTypeTable, -1, true, VARIANT_TRUE},
  };
  for (const auto& c : cases) {
    DatasetNameDouble* name = nullptr;
    auto held = New(&name);
    name->name = u"Parcels";
    name->type = c.type;
    name->featureType = c.featureType;
    // The double answers the topology question in each case, and only inTopology decides whether
    // it has a topology to give. Being able to answer must not be enough to refuse the change.
    name->answersTopology = true;
    if (c.inTopology) name->topology = topology;
    VARIANT_BOOL can = 7;
    EXPECT_EQ(maintenance->CanChangeDataset(As<INameMoniker>(held).Get(), &can), S_OK) << c.what;
    EXPECT_EQ(can, c.expected) << c.what;
    // Both entry points must agree on each case.
    EXPECT_EQ(maintenance->CanChangeDatasetEx(As<INameMoniker>(held).Get(), &can), S_OK) << c.what;
    EXPECT_EQ(can, c.expected) << c.what;
  }
  DatasetNameDouble* bare = nullptr;
  auto heldBare = New(&bare);
  // A name that does not answer as a dataset moniker cannot be judged: the call fails, and the
  // output is still set from 7 to VARIANT_FALSE, so a caller that ignores the result reads a
  // refusal.
  bare->answersDatasetMoniker = false;
  VARIANT_BOOL can = 7;
  EXPECT_EQ(maintenance->CanChangeDataset(As<INameMoniker>(heldBare).Get(), &can), E_FAIL);
  EXPECT_EQ(can, VARIANT_FALSE);
  EXPECT_EQ(maintenance->CanChangeDataset(nullptr, &can), E_POINTER);
  EXPECT_EQ(maintenance->CanChangeDataset(As<INameMoniker>(heldBare).Get(), nullptr), E_POINTER);
}

TEST_F(WorkspaceOperationsTest, RegistrationQuestionsAndNamesByID) {
  const LONG id = AddClass(u"Parcels");
  auto maintenance = As<IWorkspaceDatasetMaintenance>(workspace_);
  VARIANT_BOOL registered = 7;
  EXPECT_EQ(maintenance->IsRegisteredObjectClass(BString(u"parcels"), &registered), S_OK);
  EXPECT_EQ(registered, VARIANT_TRUE);
  EXPECT_EQ(maintenance->IsRegisteredObjectClass(BString(u"Roads"), &registered), S_OK);
  EXPECT_EQ(registered, VARIANT_FALSE);
  EXPECT_EQ(maintenance->IsRegisteredObjectClass(nullptr, &registered), E_INVALIDARG);
  EXPECT_EQ(maintenance->IsRegisteredObjectClass(BString(u"Parcels"), nullptr), E_POINTER);

  BSTR name = nullptr;
  EXPECT_EQ(maintenance->ObjectClassNameForID(id, &name), S_OK);
  EXPECT_EQ(Take(name), u"Parcels");
  // Parcels is the one class added, so id + 1 belongs to no class. An unknown ID is answered with
  // S_FALSE, not with an error code.
  EXPECT_EQ(maintenance->ObjectClassNameForID(id + 1, &name), S_FALSE);
  // The ID exists, but as an object class: the two kinds are looked up apart, so it gives no
  // relationship class name.
  EXPECT_EQ(maintenance->RelationshipClassNameForID(id, &name), S_FALSE);
  EXPECT_EQ(maintenance->ObjectClassNameForID(id, nullptr), E_POINTER);
  EXPECT_EQ(maintenance->RelationshipClassNameForID(id, nullptr), E_POINTER);
}

TEST_F(WorkspaceOperationsTest, ReRegistrationOfAClassThatCannotBeOpenedRewritesItsRowUnderTheLock) {
  AddClass(u"Parcels");
  auto registration = As<IClassRegistrationByName>(workspace_);
  // AddClass wrote a row without a table, so there is no class to open and the change has to go
  // through the dictionary row.
  ASSERT_EQ(registration->SetInstanceClassByName(BString(u"Parcels"), UidOf(CLSID_ObjectSet).Get()), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ClassIds("Parcels"), std::vector<std::string>{BracedText(CLSID_ObjectSet) + "|NULL"});
  // The two changes are independent: this one fills EXTCLSID and must keep the CLSID written just
  // before.
  ASSERT_EQ(registration->SetClassExtensionByName(BString(u"Parcels"), UidOf(CLSID_UID).Get(), nullptr), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(ClassIds("Parcels"),
            std::vector<std::string>{BracedText(CLSID_ObjectSet) + "|" + BracedText(CLSID_UID)});
  // The lock went back: another user may take it exclusively.
  auto locks = As<IClassSchemaLocks>(workspace_);
  EXPECT_EQ(locks->AcquireSchemaLock(BString(u"Parcels"), kSchemaLockExclusive), S_OK);
  EXPECT_EQ(locks->ReleaseSchemaLock(BString(u"Parcels")), S_OK);

  // Another workspace holding the class: the lock cannot be raised, the failure is reported, the
  // row stays.
  InterfacePtr<IWorkspace> other = OpenApart(path_);
  auto otherLocks = As<IClassSchemaLocks>(other);
  // The other workspace locks "PARCELS" and the change below names "Parcels"; the conflict shows
  // that lock names ignore case.
  ASSERT_EQ(otherLocks->AcquireSchemaLock(BString(u"PARCELS"), kSchemaLockShared), S_FALSE);
  PendingError();  // nothing earlier folds into the report
  EXPECT_EQ(registration->SetInstanceClassByName(BString(u"Parcels"), UidOf(CLSID_UID).Get()), kSchemaLockConflict);
  EXPECT_NE(PendingError().find(u"schema lock"), std::u16string::npos);
  EXPECT_EQ(ClassIds("Parcels"),
            std::vector<std::string>{BracedText(CLSID_ObjectSet) + "|" + BracedText(CLSID_UID)});
  // Without this release the next call would end in the lock conflict again and never reach the
  // check of the class ID.
  otherLocks->ReleaseSchemaLock(BString(u"Parcels"));

  // A class ID that names no class: the dictionary's failure, reported, nothing written.
  EXPECT_EQ(registration->SetInstanceClassByName(BString(u"Parcels"),
                                                UidOf(MakeGuid("5d0c51c2-1f3e-4f7b-9a55-2b8c1e0d7a93")).Get()),
            kObjectClassInstanceNotCreated);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(ClassIds("Parcels"),
            std::vector<std::string>{BracedText(CLSID_ObjectSet) + "|" + BracedText(CLSID_UID)});
}

TEST_F(WorkspaceOperationsTest, AnOpenClassChangesItselfWithoutTheLock) {
  AddClass(u"Parcels");
  ChangingClassDouble* opened = nullptr;
  auto held = New(&opened);
  auto cache = As<IWorkspaceObjectCache>(workspace_);
  // Being in the object cache is what makes the class count as open, so the calls below find this
  // double instead of turning to the dictionary row.
  ASSERT_EQ(cache->AddCachedClass(BString(u"Parcels"), held.Get()), S_FALSE);
  auto locks = As<IClassSchemaLocks>(workspace_);
  // Two users hold it: raising the lock would fail, so no lock is touched.
  locks->AcquireSchemaLock(BString(u"Parcels"), kSchemaLockShared);
  locks->AcquireSchemaLock(BString(u"Parcels"), kSchemaLockShared);
  auto registration = As<IClassRegistrationByName>(workspace_);
  EXPECT_EQ(registration->SetInstanceClassByName(BString(u"Parcels"), UidOf(CLSID_ObjectSet).Get()), S_OK);
  // Set between the two calls: the first gets the double's default answer, S_OK, and the second
  // gets this error, which must come back to the caller unchanged.
  opened->answer = kFieldGeneralError;
  EXPECT_EQ(registration->SetClassExtensionByName(BString(u"Parcels"), UidOf(CLSID_UID).Get(), nullptr),
            kFieldGeneralError);
  EXPECT_EQ(opened->calls, (std::vector<std::u16string>{u"AlterInstanceClsid", u"AlterExtensionClsid"}));
  // The row is the class's to change: the dictionary was not written.
  EXPECT_EQ(ClassIds("Parcels"), std::vector<std::string>{BracedText(CLSID_UID) + "|NULL"});
  // Undoes the setup: the double leaves the cache, and the two shared locks are given back one by
  // one, as they were taken.
  cache->RemoveCachedClass(BString(u"Parcels"));
  locks->ReleaseSchemaLock(BString(u"Parcels"));
  locks->ReleaseSchemaLock(BString(u"Parcels"));
}

TEST_F(WorkspaceOperationsTest, ReleaseReadsAndColumnDelimiting) {
  auto release = As<IGeodatabaseReleaseInfo>(workspace_);
  LONG major = -1, minor = -1, bugfix = -2;
  EXPECT_EQ(release->MajorRelease(&major), S_OK);
  EXPECT_EQ(release->MinorRelease(&minor), S_OK);
  EXPECT_EQ(release->BugfixRelease(&bugfix), S_OK);
  // The three parts are checked together, as one known release. The 5 is a position in the release
  // table, so it has to follow when the current release moves.
  EXPECT_EQ(LookupReleaseIndex(major, minor, bugfix), 5) << "the current release, 1.3.0";
  VARIANT_BOOL current = VARIANT_FALSE;
  EXPECT_EQ(release->IsCurrentRelease(&current), S_OK);
  EXPECT_EQ(current, VARIANT_TRUE);
  EXPECT_EQ(release->MajorRelease(nullptr), E_POINTER);
  EXPECT_EQ(release->MinorRelease(nullptr), E_POINTER);
  EXPECT_EQ(release->BugfixRelease(nullptr), E_POINTER);

  auto delimiting = As<IColumnNameDelimiting>(workspace_);
  BSTR delimited = nullptr;
  // "select" is a keyword, but as part of a dotted name it passes through unchanged; standing
  // alone, as in the next call, it comes back in double quotes.
  EXPECT_EQ(delimiting->DelimitColumnName(BString(u"Parcels.select"), &delimited), S_OK);
  EXPECT_EQ(Take(delimited), u"Parcels.select");
  EXPECT_EQ(delimiting->DelimitColumnName(BString(u"select"), &delimited), S_OK);
  EXPECT_EQ(Take(delimited), u"\"select\"");
  EXPECT_EQ(delimiting->DelimitColumnName(BString(u"x"), nullptr), E_POINTER);
}

TEST_F(WorkspaceOperationsTest, FullNameIsAWorkspaceNameOfThisWorkspace) {
  auto dataset = As<IDataset>(workspace_);
  InterfacePtr<INameMoniker> name;
  // The library's own WorkspaceName, set up with this workspace's path, category and factory.
  ASSERT_EQ(dataset->FullName(name.Reset()), S_OK);
  auto workspaceName = As<IWorkspaceName>(name);
  BSTR text = nullptr;
  EXPECT_EQ(workspaceName->PathName(&text), S_OK);
  EXPECT_EQ(Take(text), path_);
  EXPECT_EQ(workspaceName->Category(&text), S_OK);
  EXPECT_EQ(Take(text), u"Local Geodatabase");
  InterfacePtr<IWorkspaceProviderFactory> held;
  EXPECT_EQ(workspaceName->WorkspaceFactory(held.Reset()), S_OK);
  {
    // While this registration lives, FullName creates the double in place of the library's
    // WorkspaceName, which lets the test read what was handed over, including the properties.
    workspace_test::WorkspaceNameRegistration registration(CLSID_WorkspaceName);
    ASSERT_EQ(dataset->FullName(name.Reset()), S_OK);
    // A plain pointer to the double made last; name holds the object, so it stays valid while name
    // is not reassigned.
    auto* made = workspace_test::WorkspaceNameDouble::LastSlot();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->path, path_);
    EXPECT_EQ(made->category, u"Local Geodatabase");
    InterfacePtr<IWorkspaceProviderFactory> factory;
    EXPECT_EQ(workspace_->WorkspaceFactory(factory.Reset()), S_OK);
    // The name must carry the workspace's very own factory object, not another of the same kind.
    EXPECT_EQ(made->factory.Get(), factory.Get());
    EXPECT_TRUE(made->properties);
  }
  // Lets go of the double, which outlived the registration's block through name.
  name = nullptr;
  EXPECT_EQ(dataset->FullName(nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
