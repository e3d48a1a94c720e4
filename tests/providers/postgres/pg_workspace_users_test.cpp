// Two roles on one PostgreSQL geodatabase: the role that made it administers it and owns what it
// made; a second role (KESTRUM_PG_OTHER_USER) the first has granted its tables reads them, but every
// schema change of a class or domain it does not own is refused with kNotOwner and changes nothing,
// and it may neither register nor unregister workspace extensions. A domain's owner is told by the
// role connected, whatever the connection properties name. With a schema of its own the second role makes
// classes of its own there, which the first may not change. A load the owner stops granting is
// refused at its next batch.
#include <cstdlib>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "postgres/pg_cursor.h"
#include "dictionary/feature_dataset_records.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/domains.h"
#include "interfaces/editing.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/workspace_services.h"
#include "test_support/domain_doubles.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::Filter;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using test_support::FirstColumn;
using test_support::Provider;
using test_support::ProviderTest;

// What SchemaChanges answers for a class of another role: the library's refusals, and the server's
// for a field added (no owner check of the library's stands before it).
const std::vector<HRESULT> kRefusedToAnother{kNotOwner, E_ACCESSDENIED, kNotOwner, kNotOwner};

class PgWorkspaceUsersTest : public ProviderTest {
 protected:
  ~PgWorkspaceUsersTest() override { PendingError(); }

  std::string OtherUser() const {
    const char* user = std::getenv("KESTRUM_PG_OTHER_USER");
    return user ? user : "";
  }

  // Runs `sql` on the test's geodatabase as `user` (the first role when empty).
  bool RunAs(const std::string& sql, const std::string& user = {}) {
    test_support::PgServer server = scratch_->server();
    if (!user.empty()) server.user = user;
    server.database = scratch_->name();
    return server.Run(sql);
  }

  // What a database administrator grants a role that uses the geodatabase: the dictionary's schema,
  // its tables and sequences as they are now.
  // The range domain "Depth", added by the workspace's own role.
  void AddDepthDomain() {
    auto depth = test_support::NewDomainOfKind(1);
    depth->SetName(BString(u"Depth"));
    depth->SetFieldType(kFieldTypeDouble);
    LONG id = -1;
    ASSERT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(depth.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
  }
  void GrantTheGeodatabaseTo(const std::string& user) {
    const std::string schema = scratch_->server().user;
    ASSERT_TRUE(RunAs("GRANT USAGE ON SCHEMA " + schema + " TO " + user +
                      "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + schema + " TO " + user +
                      "; GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA " + schema + " TO " + user));
  }

  // The owner's class Parcels holding the one row "first", the geodatabase granted to the second role.
  void MakeParcelsForTheOtherUser() {
    auto parcels = MakeClass(workspace_, u"Parcels");
    ASSERT_TRUE(parcels);
    sqlite_test::Insert(As<IRowTable>(parcels).Get(), {Variant(), Variant(u"first")});
    GrantTheGeodatabaseTo(OtherUser());
  }

  // Expects `answer`, of the write `what`, to be the server's refusal for privileges: E_ACCESSDENIED
  // with the server's text.
  static void ExpectRefusedForPrivileges(const char* what, HRESULT answer) {
    SCOPED_TRACE(what);
    EXPECT_EQ(answer, E_ACCESSDENIED);
    const std::u16string error = PendingError();
    EXPECT_NE(error.find(u"permission denied"), std::u16string::npos) << Utf16ToUtf8(error);
  }

  // A schema of the second role's own, where its bare names then reach.
  void GiveTheOtherUserASchema() {
    ASSERT_TRUE(RunAs("GRANT CREATE ON DATABASE " + scratch_->name() + " TO " + OtherUser()));
    ASSERT_TRUE(RunAs("CREATE SCHEMA AUTHORIZATION CURRENT_USER", OtherUser()));
  }

  // The test's connection properties naming `user`, or no user when it is empty.
  InterfacePtr<IPropertyCollection> PropertiesOf(const std::string& user) {
    auto properties = sqlite_test::Create<IPropertyCollection>(CLSID_PropertySet);
    for (const char16_t* name : {u"HOST", u"PORT", u"DATABASE"}) {
      Variant value;
      EXPECT_EQ(properties_->GetProperty(BString(name), &value), S_OK);
      properties->SetProperty(BString(name), value);
    }
    if (!user.empty()) properties->SetProperty(BString(u"USER"), Variant(Utf8ToUtf16(user).c_str()));
    return properties;
  }

  // The test's geodatabase opened as the second role; empty, with a test failure, when it does not open.
  InterfacePtr<IWorkspace> OpenAsOtherUser() {
    EXPECT_FALSE(OtherUser().empty()) << "KESTRUM_PG_OTHER_USER is not set: restart scripts/pg-server";
    InterfacePtr<IWorkspace> other;
    EXPECT_EQ(factory_->Open(PropertiesOf(OtherUser()).Get(), 0, other.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return other;
  }

  // The test's geodatabase opened over properties that name no user, as `role` through libpq's
  // environment (PGUSER); empty, with a test failure, when it does not open.
  InterfacePtr<IWorkspace> OpenThroughEnvironmentAs(const std::string& role) {
    const char* before = std::getenv("PGUSER");
    const std::string kept = before ? before : "";
    ::setenv("PGUSER", role.c_str(), 1);
    InterfacePtr<IWorkspace> workspace;
    const HRESULT opened = factory_->Open(PropertiesOf({}).Get(), 0, workspace.Reset());
    before ? ::setenv("PGUSER", kept.c_str(), 1) : ::unsetenv("PGUSER");
    EXPECT_EQ(opened, S_OK) << Utf16ToUtf8(PendingError());
    return workspace;
  }

  static VARIANT_BOOL Administers(const InterfacePtr<IWorkspace>& workspace) {
    VARIANT_BOOL administrator = VARIANT_FALSE;
    EXPECT_EQ(dynamic_cast<PgWorkspace&>(*workspace.Get()).IsGeodatabaseAdministrator(&administrator), S_OK)
        << Utf16ToUtf8(PendingError());
    return administrator;
  }

  // The class `name` of `workspace`, made with OBJECTID and Name.
  static InterfacePtr<IObjectClassSchema> MakeClass(const InterfacePtr<IWorkspace>& workspace, const char16_t* name) {
    InterfacePtr<IRowTable> made;
    EXPECT_EQ(Tables(workspace)->CreateTable(BString(name),
                                             MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"Name", kFieldTypeString, 20}})
                                                 .Get(),
                                             nullptr, nullptr, nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    return made ? As<IObjectClassSchema>(made) : InterfacePtr<IObjectClassSchema>();
  }
  static InterfacePtr<IObjectClassSchema> OpenClass(const InterfacePtr<IWorkspace>& workspace, const std::u16string& name) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(Tables(workspace)->OpenTable(BString(name.c_str()), table.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return table ? As<IObjectClassSchema>(table) : InterfacePtr<IObjectClassSchema>();
  }

  // Whether `workspace` may change the dataset `objectClass` names (IWorkspaceDatasetMaintenance).
  static VARIANT_BOOL CanChange(const InterfacePtr<IWorkspace>& workspace, IUnknown* objectClass) {
    InterfacePtr<INameMoniker> name;
    EXPECT_EQ(As<IDataset>(objectClass)->FullName(name.Reset()), S_OK);
    VARIANT_BOOL can = VARIANT_FALSE;
    EXPECT_EQ(As<IWorkspaceDatasetMaintenance>(workspace)->CanChangeDataset(name.Get(), &can), S_OK);
    return can;
  }

  // The answers to the schema changes only an owner may make to `objectClass`: an exclusive schema
  // lock, a field added, a rename, a delete.
  static std::vector<HRESULT> SchemaChanges(IObjectClassSchema* objectClass) {
    std::vector<HRESULT> answers;
    answers.push_back(As<ISchemaLockControl>(objectClass)->ChangeSchemaLock(2));
    InterfacePtr<IFieldList> added = MakeFields({{u"Height", kFieldTypeDouble}});
    InterfacePtr<IFieldDefinition> height;
    EXPECT_EQ(added->FieldAt(0, height.Reset()), S_OK);
    answers.push_back(objectClass->AddField(height.Get()));
    answers.push_back(As<IDataset>(objectClass)->Rename(BString(u"Renamed")));
    answers.push_back(As<IDataset>(objectClass)->Delete());
    SetErrorInfo(0, nullptr);
    return answers;
  }
};

TEST_P(PgWorkspaceUsersTest, TheRoleThatMadeTheGeodatabaseAdministersItAndRegistersExtensions) {
  GrantTheGeodatabaseTo(OtherUser());
  EXPECT_EQ(Administers(workspace_), VARIANT_TRUE);
  auto other = OpenAsOtherUser();
  ASSERT_TRUE(other);
  EXPECT_EQ(Administers(other), VARIANT_FALSE);

  // Registering and unregistering workspace extensions is the administrator's: the other role is
  // refused before anything is written or looked for.
  static constexpr GUID kNoSuchClass = {0x2f1c7b3e, 0x5d0a, 0x4c55, {0x9e, 0x7e, 0x0c, 0x1d, 0x2b, 0x3a, 0x4f, 0x50}};
  auto someClass = sqlite_test::Create<IUID>(CLSID_UID);
  ASSERT_EQ(someClass->SetGuid(kNoSuchClass, 0), S_OK);
  auto host = As<IWorkspaceExtensionsHost>(other);
  EXPECT_EQ(host->RegisterExtension(BString(u"Alpha"), someClass.Get()), kExtensionRegistrationNeedsAdministrator);
  EXPECT_EQ(PendingError(), u"Workspace Extension Registration requires GeoDatabase DBA Priveleges");
  EXPECT_EQ(RecordCount(u"GDB_Extensions", u"1 = 1"), 0);
  LONG id = -1;
  ASSERT_EQ(InsertExtensionRecord(workspace_.Get(), BString(u"Alpha"), someClass.Get(), &id), S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(host->UnregisterExtension(someClass.Get()), kExtensionRegistrationNeedsAdministrator);
  EXPECT_EQ(RecordCount(u"GDB_Extensions", u"1 = 1"), 1);

  // The administrator passes the test: its row goes, and a class outside the category is refused
  // by the next check.
  auto mine = As<IWorkspaceExtensionsHost>(workspace_);
  EXPECT_EQ(mine->UnregisterExtension(someClass.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(RecordCount(u"GDB_Extensions", u"1 = 1"), 0);
  EXPECT_EQ(mine->RegisterExtension(BString(u"Alpha"), someClass.Get()), kExtensionNotCreated);
}

// A domain belongs to the role named its owner also over a connection whose properties name no user
// (libpq's environment chose the role): the workspace's naming tells, not the properties. A domain
// added over such a connection is recorded with the role's name as its owner, so a role with a
// schema of its own (whose bare names are its own) does not take it for its own.
TEST_P(PgWorkspaceUsersTest, ADomainIsItsOwnersRoleWhenTheConnectionPropertiesNameNoUser) {
  ASSERT_NO_FATAL_FAILURE(AddDepthDomain());
  GrantTheGeodatabaseTo(OtherUser());
  ASSERT_NO_FATAL_FAILURE(GiveTheOtherUserASchema());
  const struct {
    std::string role;
    VARIANT_BOOL owner;
  } cases[] = {{scratch_->server().user, VARIANT_TRUE}, {OtherUser(), VARIANT_FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    InterfacePtr<IWorkspace> workspace = OpenThroughEnvironmentAs(c.role);
    ASSERT_TRUE(workspace);
    VARIANT_BOOL can = VARIANT_FALSE;
    EXPECT_EQ(As<IWorkspaceDomainStore>(workspace)->CanDeleteDomain(BString(u"Depth"), &can), S_OK);
    EXPECT_EQ(can, c.owner);
  }

  // Added through the environment's role: recorded under that role, and only it may delete it.
  InterfacePtr<IWorkspace> mine = OpenThroughEnvironmentAs(scratch_->server().user);
  ASSERT_TRUE(mine);
  auto width = test_support::NewDomainOfKind(1);
  width->SetName(BString(u"Width"));
  width->SetFieldType(kFieldTypeDouble);
  LONG id = -1;
  ASSERT_EQ(As<IWorkspaceDomainStore>(mine)->AddDomain(width.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
  const std::u16string owner = Utf8ToUtf16(scratch_->server().user);
  EXPECT_EQ(RecordCount(u"GDB_Domains", (u"DomainName = 'Width' AND Owner = '" + owner + u"'").c_str()), 1);
  InterfacePtr<IWorkspace> other = OpenThroughEnvironmentAs(OtherUser());
  ASSERT_TRUE(other);
  VARIANT_BOOL can = VARIANT_TRUE;
  EXPECT_EQ(As<IWorkspaceDomainStore>(other)->CanDeleteDomain(BString(u"Width"), &can), S_OK);
  EXPECT_EQ(can, VARIANT_FALSE);
  EXPECT_EQ(As<IWorkspaceDomainStore>(other)->DeleteDomain(BString(u"Width")), kNotOwner);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(RecordCount(u"GDB_Domains", u"DomainName = 'Width'"), 1);
}

// A domain kept without owner (as a geodatabase made before owners were recorded keeps it) is the
// geodatabase owner's, the role whose schema holds the dictionary: that role may delete it, and a
// role with a schema of its own (whose bare names are its own) may not.
TEST_P(PgWorkspaceUsersTest, ADomainKeptWithoutOwnerIsTheGeodatabaseOwners) {
  ASSERT_NO_FATAL_FAILURE(AddDepthDomain());
  ASSERT_TRUE(RunAs("UPDATE GDB_Domains SET Owner = NULL"));
  GrantTheGeodatabaseTo(OtherUser());
  ASSERT_NO_FATAL_FAILURE(GiveTheOtherUserASchema());
  const struct {
    InterfacePtr<IWorkspace> workspace;
    VARIANT_BOOL owner;
    HRESULT deleted;
  } cases[] = {{OpenAsOtherUser(), VARIANT_FALSE, kNotOwner}, {workspace_, VARIANT_TRUE, S_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner ? "the geodatabase's owner" : "the second role");
    ASSERT_TRUE(c.workspace);
    auto domains = As<IWorkspaceDomainStore>(c.workspace);
    VARIANT_BOOL can = !c.owner;
    EXPECT_EQ(domains->CanDeleteDomain(BString(u"Depth"), &can), S_OK);
    EXPECT_EQ(can, c.owner);
    EXPECT_EQ(domains->DeleteDomain(BString(u"Depth")), c.deleted);
    SetErrorInfo(0, nullptr);
  }
  EXPECT_EQ(RecordCount(u"GDB_Domains", u"DomainName = 'Depth'"), 0);
}

// A model name is its owner's classes' own: the geodatabase owner's classes, whose records keep no
// owner, refuse a model name another of them has; a second role's class may take it.
TEST_P(PgWorkspaceUsersTest, AModelNameIsUniqueAmongItsOwnersClasses) {
  auto masts = MakeClass(workspace_, u"Masts");
  auto poles = MakeClass(workspace_, u"Poles");
  ASSERT_TRUE(masts && poles);
  ASSERT_EQ(As<IClassSchemaChange>(masts)->AlterModelName(BString(u"Pole")), S_OK) << Utf16ToUtf8(PendingError());
  GrantTheGeodatabaseTo(OtherUser());
  ASSERT_NO_FATAL_FAILURE(GiveTheOtherUserASchema());
  auto other = OpenAsOtherUser();
  ASSERT_TRUE(other);
  auto theirs = MakeClass(other, u"Towers");
  ASSERT_TRUE(theirs);
  const struct {
    InterfacePtr<IObjectClassSchema> objectClass;
    HRESULT answer;
  } cases[] = {{masts, S_OK}, {poles, kModelNameInUse}, {theirs, S_OK}};
  for (const auto& c : cases) {
    BSTR name = nullptr;
    ASSERT_EQ(As<IDataset>(c.objectClass)->Name(&name), S_OK);
    SCOPED_TRACE(Utf16ToUtf8(sqlite_test::Take(name)));
    EXPECT_EQ(As<IClassSchemaChange>(c.objectClass)->AlterModelName(BString(u"Pole")), c.answer);
    SetErrorInfo(0, nullptr);
  }
  EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"ModelName = 'Pole'"), 2);
}

TEST_P(PgWorkspaceUsersTest, AnotherRolesClassesAndDomainsAreReadButNotChanged) {
  auto parcels = MakeClass(workspace_, u"Parcels");
  ASSERT_TRUE(parcels);
  sqlite_test::Insert(As<IRowTable>(parcels).Get(), {Variant(), Variant(u"first")});
  ASSERT_NO_FATAL_FAILURE(AddDepthDomain());
  GrantTheGeodatabaseTo(OtherUser());
  const std::u16string qualified = Utf8ToUtf16(scratch_->server().user) + u".Parcels";
  {
    auto other = OpenAsOtherUser();
    ASSERT_TRUE(other);
    auto theirs = OpenClass(other, qualified);
    ASSERT_TRUE(theirs);
    LONG rows = -1;
    EXPECT_EQ(As<IRowTable>(theirs)->RowCount(nullptr, &rows), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(CanChange(other, theirs.Get()), VARIANT_FALSE);
    EXPECT_EQ(SchemaChanges(theirs.Get()), kRefusedToAnother);

    auto domains = As<IWorkspaceDomainStore>(other);
    InterfacePtr<IAttributeDomain> found;
    ASSERT_EQ(domains->FindDomain(BString(u"Depth"), found.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    VARIANT_BOOL can = VARIANT_TRUE;
    EXPECT_EQ(domains->CanDeleteDomain(BString(u"Depth"), &can), S_OK);
    EXPECT_EQ(can, VARIANT_FALSE);
    EXPECT_EQ(domains->DeleteDomain(BString(u"Depth")), kNotOwner);
    found->SetDescription(BString(u"changed by another"));
    EXPECT_EQ(domains->AlterDomain(found.Get()), kNotOwner);
    SetErrorInfo(0, nullptr);
  }
  // The owner still has its class and domain as they were, and may change them.
  auto reopened = Reopened();
  auto mine = OpenClass(reopened, u"Parcels");
  ASSERT_TRUE(mine);
  LONG position = -1;
  EXPECT_EQ(mine->FindField(BString(u"Height"), &position), S_OK);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(CanChange(reopened, mine.Get()), VARIANT_TRUE);
  EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Parcels'"), 1);
  EXPECT_EQ(RecordCount(u"GDB_Domains", u"DomainName = 'Depth' AND Description IS NULL"), 1);
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(As<IWorkspaceDomainStore>(reopened)->CanDeleteDomain(BString(u"Depth"), &can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  mine = nullptr;
  reopened = nullptr;
  EXPECT_EQ(As<ISchemaLockControl>(parcels)->ChangeSchemaLock(2), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(SUCCEEDED(As<ISchemaLockControl>(parcels)->ChangeSchemaLock(1)));
}

// Another role's load through a buffering cursor (its batches by COPY) meets the privileges the
// owner grants while it runs: the batch written after the owner took back INSERT is refused with
// E_ACCESSDENIED and the server's message, and the batch before it stays.
TEST_P(PgWorkspaceUsersTest, ABufferedLoadIsRefusedOnceTheOwnerTakesBackInsert) {
  auto parcels = MakeClass(workspace_, u"Parcels");
  ASSERT_TRUE(parcels);
  GrantTheGeodatabaseTo(OtherUser());
  const std::string schema = scratch_->server().user;
  auto other = OpenAsOtherUser();
  ASSERT_TRUE(other);
  auto theirs = As<IRowTable>(OpenClass(other, Utf8ToUtf16(schema) + u".Parcels"));
  ASSERT_TRUE(theirs);
  InterfacePtr<IRowCursor> cursor;
  InterfacePtr<IRowValues> buffer;
  ASSERT_EQ(theirs->Insert(VARIANT_TRUE, cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(theirs->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(buffer->PutValue(1, Variant(u"loaded")), S_OK);
  constexpr int kBatch = int(PgCursor::kCopyBatchRows);
  for (int i = 0; i < kBatch; ++i) ASSERT_EQ(cursor->InsertRow(buffer.Get(), nullptr), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_TRUE(RunAs("REVOKE INSERT ON " + schema + ".parcels FROM " + OtherUser()));
  HRESULT filled = S_OK;
  for (int i = 0; i < kBatch && SUCCEEDED(filled); ++i) filled = cursor->InsertRow(buffer.Get(), nullptr);
  EXPECT_EQ(filled, E_ACCESSDENIED);
  const std::u16string error = PendingError();
  EXPECT_NE(error.find(u"permission denied"), std::u16string::npos) << Utf16ToUtf8(error);
  LONG rows = -1;
  EXPECT_EQ(theirs->RowCount(nullptr, &rows), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(rows, kBatch);
}

TEST_P(PgWorkspaceUsersTest, ARoleWithASchemaOfItsOwnMakesClassesThereThatTheOtherMayNotChange) {
  GrantTheGeodatabaseTo(OtherUser());
  ASSERT_NO_FATAL_FAILURE(GiveTheOtherUserASchema());
  const std::u16string qualified = Utf8ToUtf16(OtherUser()) + u".Roads";
  {
    auto other = OpenAsOtherUser();
    ASSERT_TRUE(other);
    auto roads = MakeClass(other, u"Roads");
    ASSERT_TRUE(roads);
    EXPECT_EQ(CanChange(other, roads.Get()), VARIANT_TRUE);
    EXPECT_EQ(As<ISchemaLockControl>(roads)->ChangeSchemaLock(2), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_TRUE(SUCCEEDED(As<ISchemaLockControl>(roads)->ChangeSchemaLock(1)));
  }
  ASSERT_TRUE(RunAs("GRANT USAGE ON SCHEMA " + OtherUser() + " TO " + scratch_->server().user +
                        "; GRANT SELECT ON ALL TABLES IN SCHEMA " + OtherUser() + " TO " + scratch_->server().user,
                    OtherUser()));
  EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Roads'"), 1);
  auto theirs = OpenClass(workspace_, qualified);
  ASSERT_TRUE(theirs);
  BSTR name = nullptr;
  ASSERT_EQ(As<IDataset>(theirs)->Name(&name), S_OK);
  EXPECT_EQ(sqlite_test::Take(name), qualified);  // named with its owner, who is not the connected role
  EXPECT_EQ(CanChange(workspace_, theirs.Get()), VARIANT_FALSE);
  EXPECT_EQ(SchemaChanges(theirs.Get()), kRefusedToAnother);
  EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = 'Roads'"), 1);
}

// In a geodatabase made before spatial grid sizes were kept (no kes_fields.grid_sizes), a role that
// does not administer it may not add their column: its feature class made with grids is refused
// with kNotOwner and error information, nothing made; one without grids is made.
TEST_P(PgWorkspaceUsersTest, ARoleThatDoesNotAdministerAnOlderGeodatabaseMakesNoClassWithGrids) {
  GrantTheGeodatabaseTo(OtherUser());
  ASSERT_NO_FATAL_FAILURE(GiveTheOtherUserASchema());
  ASSERT_TRUE(RunAs("ALTER TABLE kes_fields DROP COLUMN grid_sizes"));
  auto other = OpenAsOtherUser();
  ASSERT_TRUE(other);
  const auto connection = scratch_->server().Connect(scratch_->name());
  const std::string made = "SELECT count(*) FROM pg_class WHERE relname = 'masts'";
  InterfacePtr<IGeometryClass> masts;
  EXPECT_EQ(Tables(other)->CreateFeatureClass(BString(u"Masts"),
                                              sqlite_test::ShapeFieldsWithGrids(kGeometryPoint, {50}).Get(), nullptr,
                                              nullptr, 1, BString(u"SHAPE"), nullptr, masts.Reset()),
            kNotOwner);
  EXPECT_NE(PendingError().find(u"grid sizes"), std::u16string::npos);
  EXPECT_FALSE(masts);
  EXPECT_EQ(FirstColumn(connection.get(), made), std::vector<std::string>{"0"});
  EXPECT_EQ(Tables(other)->CreateFeatureClass(BString(u"Masts"), sqlite_test::ShapeFields(kGeometryPoint).Get(),
                                              nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, masts.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  EXPECT_EQ(FirstColumn(connection.get(), made), std::vector<std::string>{"1"});
}

// Two roles each make a class of one name in their own schema, of different fields, in either order
// ("Roads": the first role's first; "Rivers": the second role's first): the provider's catalog
// keeps each table's own rows (the second's CreateTable neither takes nor drops the first's), so
// each reads its fields as they were made, whoever opens it and by whichever name reaches it (bare:
// the connection's own schema; owner.table). The first role's records, of the dictionary's schema,
// keep no owner; the second role's are recorded with its owner. Each class is a class of its own,
// of its own ID, found by its owner.table from either role, and its ID's name read from the records
// is the name the reading workspace gives it.
TEST_P(PgWorkspaceUsersTest, TwoRolesClassesOfOneNameAreEachTheirOwn) {
  GrantTheGeodatabaseTo(OtherUser());
  ASSERT_NO_FATAL_FAILURE(GiveTheOtherUserASchema());
  auto other = OpenAsOtherUser();
  ASSERT_TRUE(other);
  // The class `name` made by `workspace` with OBJECTID and `field`; its ID.
  const auto make = [](const InterfacePtr<IWorkspace>& workspace, const char16_t* name, const char16_t* field) {
    InterfacePtr<IRowTable> made;
    EXPECT_EQ(Tables(workspace)->CreateTable(BString(name),
                                             MakeFields({{u"OBJECTID", kFieldTypeOID}, {field, kFieldTypeInteger}}).Get(),
                                             nullptr, nullptr, nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    LONG id = -1;
    if (made) {
      EXPECT_EQ(As<IObjectClassSchema>(made)->ObjectClassID(&id), S_OK);
    }
    return id;
  };
  struct Made {
    const char16_t* name;
    bool mineFirst;
    LONG myId = -1, theirId = -1;
  } made[] = {{u"Roads", true}, {u"Rivers", false}};
  for (Made& m : made) {
    SCOPED_TRACE(Utf16ToUtf8(m.name));
    if (m.mineFirst) m.myId = make(workspace_, m.name, u"Mine");
    m.theirId = make(other, m.name, u"Theirs");
    if (!m.mineFirst) m.myId = make(workspace_, m.name, u"Mine");
    EXPECT_GT(m.myId, 0);
    EXPECT_GT(m.theirId, 0);
    EXPECT_NE(m.myId, m.theirId);
  }
  GrantTheGeodatabaseTo(OtherUser());  // the first role's tables made since
  ASSERT_TRUE(RunAs("GRANT USAGE ON SCHEMA " + OtherUser() + " TO " + scratch_->server().user +
                        "; GRANT SELECT ON ALL TABLES IN SCHEMA " + OtherUser() + " TO " + scratch_->server().user,
                    OtherUser()));
  const std::u16string me = Utf8ToUtf16(scratch_->server().user), them = Utf8ToUtf16(OtherUser());
  for (const auto& m : made) {
    const std::u16string name = m.name;
    EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = '" + name + u"' AND Owner IS NULL"), 1);
    EXPECT_EQ(RecordCount(u"GDB_ObjectClasses", u"Name = '" + name + u"' AND Owner = '" + them + u"'"), 1);
    const struct {
      InterfacePtr<IWorkspace> workspace;
      std::u16string name;
      const char16_t* field;
      std::u16string named;
      LONG id;
    } cases[] = {
        {workspace_, name, u"Mine", name, m.myId},
        {workspace_, me + u"." + name, u"Mine", name, m.myId},
        {workspace_, them + u"." + name, u"Theirs", them + u"." + name, m.theirId},
        {other, name, u"Theirs", them + u"." + name, m.theirId},
        {other, them + u"." + name, u"Theirs", them + u"." + name, m.theirId},
        {other, me + u"." + name, u"Mine", me + u"." + name, m.myId},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(Utf16ToUtf8(c.name) + (c.workspace.Get() == workspace_.Get() ? " by the first role" : " by the second"));
      auto opened = OpenClass(c.workspace, c.name);
      ASSERT_TRUE(opened);
      BSTR text = nullptr;
      EXPECT_EQ(As<IDataset>(opened)->Name(&text), S_OK);
      EXPECT_EQ(sqlite_test::Take(text), c.named);
      LONG id = -1;
      EXPECT_EQ(opened->ObjectClassID(&id), S_OK);
      EXPECT_EQ(id, c.id);
      // The name its records give it, read by its ID, is the one the workspace names it by.
      EXPECT_EQ(As<IWorkspaceDatasetMaintenance>(c.workspace)->ObjectClassNameForID(c.id, &text), S_OK);
      EXPECT_EQ(sqlite_test::Take(text), c.named);
      InterfacePtr<IFieldList> fields;
      ASSERT_EQ(As<IRowTable>(opened)->Fields(fields.Reset()), S_OK);
      LONG count = -1;
      EXPECT_EQ(fields->FieldCount(&count), S_OK);
      EXPECT_EQ(count, 2);
      InterfacePtr<IFieldDefinition> second;
      ASSERT_EQ(fields->FieldAt(1, second.Reset()), S_OK);
      EXPECT_EQ(second->Name(&text), S_OK);
      EXPECT_EQ(sqlite_test::Take(text), c.field) << "the name as made, which the catalog keeps";
    }
  }
}

// Two roles each make a feature dataset "City" holding a class: the first role's, whose records
// keep no owner, and the second role's, in its own schema, recorded with its owner. Each lists its
// own member alone, named as the listing workspace names it, whichever name reaches the dataset.
TEST_P(PgWorkspaceUsersTest, TwoRolesDatasetsOfOneNameListTheirOwnMembers) {
  GrantTheGeodatabaseTo(OtherUser());
  ASSERT_NO_FATAL_FAILURE(GiveTheOtherUserASchema());
  auto other = OpenAsOtherUser();
  ASSERT_TRUE(other);
  // The dataset "City" of `workspace` holding the point class `member`.
  const auto make = [this](const InterfacePtr<IWorkspace>& workspace, const char16_t* member) {
    InterfacePtr<IFeatureDataset> city;
    ASSERT_EQ(CreateFeatureDataset(workspace.Get(), u"City", sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100).Get(),
                                   &city),
              S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<IGeometryClass> made;
    ASSERT_EQ(city->CreateFeatureClassInDataset(BString(member),
                                                As<IFieldListEdit>(sqlite_test::ShapeFields(kGeometryPoint)).Get(),
                                                nullptr, nullptr, 1, BString(u"SHAPE"), nullptr, made.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
  };
  ASSERT_NO_FATAL_FAILURE(make(workspace_, u"Lots"));
  GrantTheGeodatabaseTo(OtherUser());  // the tables made since
  ASSERT_NO_FATAL_FAILURE(make(other, u"Roads"));
  EXPECT_EQ(RecordCount(u"GDB_FeatureDataset", u"Name = 'City' AND Owner IS NULL"), 1);
  const std::u16string me = Utf8ToUtf16(scratch_->server().user), them = Utf8ToUtf16(OtherUser());
  EXPECT_EQ(RecordCount(u"GDB_FeatureDataset", u"Name = 'City' AND Owner = '" + them + u"'"), 1);
  const struct {
    InterfacePtr<IWorkspace> workspace;
    std::u16string dataset;
    std::u16string member;
  } cases[] = {{workspace_, u"City", u"Lots"},
               {other, me + u".City", me + u".Lots"},
               {other, u"City", them + u".Roads"},
               {other, them + u".City", them + u".Roads"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.dataset) + (c.workspace.Get() == workspace_.Get() ? " by the first role" : " by the second"));
    InterfacePtr<IFeatureDataset> opened;
    ASSERT_EQ(Tables(c.workspace)->OpenFeatureDataset(BString(c.dataset.c_str()), opened.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    InterfacePtr<INameMoniker> name;
    ASSERT_EQ(As<IDataset>(opened)->FullName(name.Reset()), S_OK);
    InterfacePtr<IDatasetMonikerEnumerator> members;
    ASSERT_EQ(As<IFeatureDatasetNameContents>(name)->FeatureClassNames(members.Reset()), S_OK)
        << Utf16ToUtf8(PendingError());
    std::vector<std::u16string> listed;
    InterfacePtr<IDatasetMoniker> member;
    while (members->Next(member.Reset()) == S_OK) {
      BSTR text = nullptr;
      EXPECT_EQ(member->Name(&text), S_OK);
      listed.push_back(sqlite_test::Take(text));
    }
    EXPECT_EQ(listed, std::vector<std::u16string>{c.member});
  }
}

// A workspace lists its own schema's tables and the tables of other roles' schemas it may read,
// each named as it names itself (the dictionary schema's by the table part, others' with their
// owner) and opened; a table it may not read is not listed.
TEST_P(PgWorkspaceUsersTest, AnotherRolesTablesAreListedWithTheirOwnerWhereTheyMayBeRead) {
  ASSERT_TRUE(MakeClass(workspace_, u"Parcels"));
  ASSERT_TRUE(MakeClass(workspace_, u"Secret"));
  GrantTheGeodatabaseTo(OtherUser());
  ASSERT_TRUE(RunAs("REVOKE SELECT ON Secret FROM " + OtherUser()));
  ASSERT_NO_FATAL_FAILURE(GiveTheOtherUserASchema());
  auto other = OpenAsOtherUser();
  ASSERT_TRUE(other);
  ASSERT_TRUE(MakeClass(other, u"Roads"));
  const std::u16string me = Utf8ToUtf16(scratch_->server().user), them = Utf8ToUtf16(OtherUser());
  EXPECT_EQ(DatasetNamesOf(other, 10), (std::vector<std::u16string>{me + u".Parcels", them + u".Roads"}));
  EXPECT_EQ(DatasetNames(10), (std::vector<std::u16string>{u"Parcels", u"Secret"}));
  ASSERT_TRUE(RunAs("GRANT USAGE ON SCHEMA " + OtherUser() + " TO " + scratch_->server().user +
                        "; GRANT SELECT ON ALL TABLES IN SCHEMA " + OtherUser() + " TO " + scratch_->server().user,
                    OtherUser()));
  EXPECT_EQ(DatasetNames(10), (std::vector<std::u16string>{u"Parcels", u"Secret", them + u".Roads"}));
}

// The workspace's schema locks reach only what the role may use: another role's class it reads is
// locked shared and never exclusively (kNotOwner, as the class's own lock answers), a table it may
// not read and a name of another role's that does not exist not at all, the system tables and
// another role's feature dataset shared only. Nothing refused is held: the owner then locks its
// class exclusively.
TEST_P(PgWorkspaceUsersTest, AnotherRoleLocksOnlyWhatItMayUse) {
  auto parcels = MakeClass(workspace_, u"Parcels");
  ASSERT_TRUE(parcels);
  ASSERT_TRUE(MakeClass(workspace_, u"Secret"));
  InterfacePtr<IFeatureDataset> city;
  ASSERT_EQ(CreateFeatureDataset(workspace_.Get(), u"City", sqlite_test::SpatialReferenceOf(u"EPSG:3857", 100).Get(),
                                 &city),
            S_OK)
      << Utf16ToUtf8(PendingError());
  GrantTheGeodatabaseTo(OtherUser());
  ASSERT_TRUE(RunAs("REVOKE SELECT ON Secret FROM " + OtherUser()));
  auto other = OpenAsOtherUser();
  ASSERT_TRUE(other);
  auto locks = As<IClassSchemaLocks>(other);
  const std::u16string me = Utf8ToUtf16(scratch_->server().user);
  const struct {
    std::u16string name;
    LONG mode;
    HRESULT answer;
  } cases[] = {
      {me + u".Parcels", 2, kNotOwner},      {me + u".Parcels", 1, S_FALSE},
      {me + u".Secret", 1, E_ACCESSDENIED},  {me + u".Secret", 2, kNotOwner},
      {me + u".Nowhere", 1, kTableNotFound}, {me + u".Nowhere", 2, kTableNotFound},
      {u"GDB_ObjectClasses", 2, kNotOwner},  {u"GDB_ObjectClasses", 1, S_FALSE},
      {me + u".City", 2, kNotOwner},         {me + u".City", 1, S_FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name) + (c.mode == 2 ? " exclusive" : " shared"));
    EXPECT_EQ(locks->AcquireSchemaLock(BString(c.name.c_str()), c.mode), c.answer);
    EXPECT_EQ(PendingError().empty(), SUCCEEDED(c.answer));
    if (SUCCEEDED(c.answer)) {
      EXPECT_EQ(locks->ChangeSchemaLock(BString(c.name.c_str()), 2), kNotOwner) << "not raised either";
      EXPECT_FALSE(PendingError().empty());
      EXPECT_EQ(locks->ReleaseSchemaLock(BString(c.name.c_str())), S_OK);
    }
  }
  EXPECT_EQ(locks->ChangeSchemaLock(BString((me + u".Parcels").c_str()), 2), kNotOwner);
  EXPECT_EQ(PendingError(), u"Must be the owner to perform this operation.");
  EXPECT_EQ(As<ISchemaLockControl>(parcels)->ChangeSchemaLock(2), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_TRUE(SUCCEEDED(As<ISchemaLockControl>(parcels)->ChangeSchemaLock(1)));
}

// Every write the server refuses a role for its privileges answers alike: E_ACCESSDENIED with the
// server's text, a new row made or inserted by a cursor, a row updated or deleted, rows deleted by a
// filter. Nothing is written.
TEST_P(PgWorkspaceUsersTest, AWriteRefusedForPrivilegesIsAccessDeniedWithTheServersText) {
  ASSERT_NO_FATAL_FAILURE(MakeParcelsForTheOtherUser());
  ASSERT_TRUE(RunAs("REVOKE INSERT, UPDATE, DELETE ON Parcels FROM " + OtherUser()));
  auto other = OpenAsOtherUser();
  ASSERT_TRUE(other);
  auto table = As<IRowTable>(OpenClass(other, Utf8ToUtf16(scratch_->server().user) + u".Parcels"));
  ASSERT_TRUE(table);
  InterfacePtr<IStoredRow> row;
  ExpectRefusedForPrivileges("a new row made", table->CreateRow(row.Reset()));
  InterfacePtr<IRowValues> buffer;
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->CreateRowBuffer(buffer.Reset()), S_OK);
  ASSERT_EQ(table->Insert(VARIANT_FALSE, cursor.Reset()), S_OK);
  Variant id;
  ExpectRefusedForPrivileges("a row inserted", cursor->InsertRow(buffer.Get(), &id));
  ASSERT_EQ(table->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(row->PutValue(1, Variant(u"changed")), S_OK);
  ExpectRefusedForPrivileges("a row updated", row->Store());
  ExpectRefusedForPrivileges("a row deleted", row->Delete());
  ExpectRefusedForPrivileges("rows deleted by a filter", table->DeleteSearchedRows(nullptr));
  EXPECT_EQ(RecordCount(u"Parcels", u"1 = 1"), 1);
  EXPECT_EQ(RecordCount(u"Parcels", u"Name = 'first'"), 1);
}

// An edit session's writes the server refuses a role for its privileges answer as the writes outside
// a session do: E_ACCESSDENIED with the server's text, a save of a session's row the owner stopped
// granting and a new row made in a session whose object ID the role may no longer take alike. The
// session's own writes go to a delta table of the role's, in its own schema. The table keeps what
// it held.
TEST_P(PgWorkspaceUsersTest, AnEditSessionsWriteRefusedForPrivilegesIsAccessDeniedWithTheServersText) {
  ASSERT_NO_FATAL_FAILURE(MakeParcelsForTheOtherUser());
  GiveTheOtherUserASchema();
  auto other = OpenAsOtherUser();
  ASSERT_TRUE(other);
  const std::u16string name = Utf8ToUtf16(scratch_->server().user) + u".Parcels";
  auto editing = As<IWorkspaceEditing>(other);
  const std::string schema = scratch_->server().user;
  {
    // A save the owner stops granting between the session's edit and its end.
    auto table = As<IRowTable>(OpenClass(other, name));
    ASSERT_TRUE(table);
    ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<IStoredRow> row;
    ASSERT_EQ(table->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_EQ(row->PutValue(1, Variant(u"changed")), S_OK);
    ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
    ASSERT_TRUE(RunAs("REVOKE INSERT, UPDATE, DELETE ON Parcels FROM " + OtherUser()));
    ExpectRefusedForPrivileges("a session saved", editing->StopEditing(VARIANT_TRUE));
    VARIANT_BOOL still = VARIANT_FALSE;
    if (SUCCEEDED(editing->IsBeingEdited(&still)) && still) {
      EXPECT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
    }
  }
  // A new row's ID the owner stops granting.
  ASSERT_TRUE(RunAs("REVOKE USAGE, SELECT ON ALL SEQUENCES IN SCHEMA " + schema + " FROM " + OtherUser()));
  auto table = As<IRowTable>(OpenClass(other, name));
  ASSERT_TRUE(table);
  ASSERT_EQ(editing->StartEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  InterfacePtr<IStoredRow> row;
  ExpectRefusedForPrivileges("a new row made in a session", table->CreateRow(row.Reset()));
  EXPECT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(RecordCount(u"Parcels", u"1 = 1"), 1);
  EXPECT_EQ(RecordCount(u"Parcels", u"Name = 'first'"), 1);
}

// A session on another role's class reads its edited view: searches recycling or not and filtered,
// a row by ID and an update cursor, with the class's name and the delta table's both qualified by
// their owners and delimited part by part (each was one identifier, "owner.table", and named no
// table). Once the owner stops granting reads, each read, a row's first store in the session and
// the save answer E_ACCESSDENIED with the server's text, as the writes do; the table keeps what it
// held. A count of the rows answers alike, in the session and after it.
TEST_P(PgWorkspaceUsersTest, AnEditSessionOnAnotherRolesClassReadsItsEditsAndIsRefusedForPrivileges) {
  ASSERT_NO_FATAL_FAILURE(MakeParcelsForTheOtherUser());
  GiveTheOtherUserASchema();
  sqlite_test::Insert(As<IRowTable>(OpenClass(workspace_, u"Parcels")).Get(), {Variant(), Variant(u"second")});
  auto other = OpenAsOtherUser();
  ASSERT_TRUE(other);
  auto editing = As<IWorkspaceEditing>(other);
  auto table = As<IRowTable>(OpenClass(other, Utf8ToUtf16(scratch_->server().user) + u".Parcels"));
  ASSERT_TRUE(table);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(table->GetRow(1, row.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(row->PutValue(1, Variant(u"changed")), S_OK);
  ASSERT_EQ(row->Store(), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> edited = {"1|changed", "2|second"};
  for (const VARIANT_BOOL recycling : {VARIANT_TRUE, VARIANT_FALSE}) {
    EXPECT_EQ(sqlite_test::IdsAndNames(table.Get(), nullptr, recycling), edited) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(sqlite_test::IdsAndNames(table.Get(), Filter(u"OBJECTID > 0").Get(), recycling), edited)
        << Utf16ToUtf8(PendingError());
  }
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(table->Update(Filter(u"OBJECTID > 0").Get(), VARIANT_FALSE, cursor.Reset()), S_OK)
      << Utf16ToUtf8(PendingError());
  LONG walked = 0;
  while (cursor->NextRow(row.Reset()) == S_OK) ++walked;
  EXPECT_EQ(walked, 2);
  cursor = nullptr;
  row = nullptr;
  // Row 3, new, has no delta row: the session reads it from the table, and its first store too.
  sqlite_test::Insert(As<IRowTable>(OpenClass(workspace_, u"Parcels")).Get(), {Variant(), Variant(u"third")});
  InterfacePtr<IStoredRow> third;
  ASSERT_EQ(table->GetRow(3, third.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_TRUE(RunAs("REVOKE SELECT ON Parcels FROM " + OtherUser()));
  ExpectRefusedForPrivileges("a search", table->Search(nullptr, VARIANT_FALSE, cursor.Reset()));
  ExpectRefusedForPrivileges("a recycling search", table->Search(nullptr, VARIANT_TRUE, cursor.Reset()));
  ExpectRefusedForPrivileges("an update cursor", table->Update(nullptr, VARIANT_FALSE, cursor.Reset()));
  ExpectRefusedForPrivileges("a row by ID", table->GetRow(3, row.Reset()));
  EXPECT_FALSE(row);
  LONG count = -1;
  ExpectRefusedForPrivileges("a count", table->RowCount(nullptr, &count));
  ExpectRefusedForPrivileges("a filtered count", table->RowCount(Filter(u"OBJECTID > 0").Get(), &count));
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  ASSERT_EQ(third->PutValue(1, Variant(u"third2")), S_OK);
  ExpectRefusedForPrivileges("a row's first store", third->Store());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  third = nullptr;
  ExpectRefusedForPrivileges("a session saved", editing->StopEditing(VARIANT_TRUE));
  EXPECT_EQ(editing->StopEditing(VARIANT_FALSE), S_OK) << Utf16ToUtf8(PendingError());
  ExpectRefusedForPrivileges("a count outside the session", table->RowCount(nullptr, &count));
  ExpectRefusedForPrivileges("a filtered count outside the session",
                             table->RowCount(Filter(u"OBJECTID > 0").Get(), &count));
  EXPECT_EQ(RecordCount(u"Parcels", u"Name = 'first'"), 1);
  EXPECT_EQ(RecordCount(u"Parcels", u"Name = 'changed'"), 0);
}

// A role the geodatabase's schema is not granted to is told it lacks the rights, not that the
// database holds no geodatabase; granted, it opens it.
TEST_P(PgWorkspaceUsersTest, ARoleWithoutRightsOnTheGeodatabaseIsToldSo) {
  InterfacePtr<IWorkspace> other;
  EXPECT_EQ(factory_->Open(PropertiesOf(OtherUser()).Get(), 0, other.Reset()), E_ACCESSDENIED);
  EXPECT_FALSE(other);
  const std::u16string error = PendingError();
  EXPECT_NE(error.find(u"no rights"), std::u16string::npos) << Utf16ToUtf8(error);
  EXPECT_NE(error.find(Utf8ToUtf16(scratch_->server().user)), std::u16string::npos) << "names the schema";
  GrantTheGeodatabaseTo(OtherUser());
  EXPECT_TRUE(OpenAsOtherUser());
}

INSTANTIATE_TEST_SUITE_P(Postgres, PgWorkspaceUsersTest, ::testing::Values(Provider::kPostgres),
                         [](const ::testing::TestParamInfo<Provider>&) { return std::string("Postgres"); });

}  // namespace
