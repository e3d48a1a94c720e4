// The workspace's domain store on real files: domains added, found by exact name, enumerated,
// read back by a new workspace, altered under the owner and type checks, deleted under the in-use
// and owner refusals, in and outside a caller's transaction. Domain objects are the library's domain
// classes, and a double of a kind no class implements (test_support/domain_doubles.h).
#include <algorithm>
#include <string>
#include <vector>

#include "com/error_codes.h"
#include "test_support/domain_doubles.h"
#include "test_support/sqlite_fixture.h"
#include "workspace/system_table_schema.h"

namespace sqlite_test {
namespace {

// Every domain made here carries the description "it's described", whose apostrophe shows whether
// the store passes text into its SQL correctly. A test that needs a domain without a description
// must take it away again. The kinds used below are 1 for range, 2 for coded values and 3 for
// string domains.
InterfacePtr<IAttributeDomain> NewDomain(LONG kind, const char16_t* name, LONG fieldType) {
  auto domain = test_support::NewDomainOfKind(kind);
  domain->SetName(BString(name));
  domain->SetFieldType(fieldType);
  domain->SetDescription(BString(u"it's described"));
  return domain;
}

// The field type is fixed to integer, to match the 32-bit code values. An empty list is allowed
// and gives a coded domain without codes, enough for tests that look only at names, owners or use.
// A code that is refused is reported as a test failure, but the domain is still returned.
InterfacePtr<IAttributeDomain> Coded(const char16_t* name, std::initializer_list<std::pair<LONG, const char16_t*>> codes) {
  auto domain = NewDomain(2, name, kFieldTypeInteger);
  auto set = As<ICodedValueSet>(domain);
  for (const auto& [value, text] : codes) EXPECT_EQ(set->AddCode(Variant(int32_t{value}), BString(text)), S_OK);
  return domain;
}

// The names of the domains an enumerator hands out, in its order.
std::vector<std::u16string> Names(IDomainEnumerator* domains) {
  // A null enumerator gives an empty list, because EnumDomains hands out none when the store holds
  // no domains. The loop ends at the first answer other than S_OK, so a failing Next also looks
  // like the end of the list.
  std::vector<std::u16string> names;
  InterfacePtr<IAttributeDomain> domain;
  while (domains && domains->Next(domain.Reset()) == S_OK) {
    BString name;
    domain->Name(&name);
    names.emplace_back(TextOf(name).View());
  }
  return names;
}

// Takes its own copy and orders it by UTF-16 code unit, so the expected lists do not depend on the
// order in which the store enumerates.
std::vector<std::u16string> Sorted(std::vector<std::u16string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The helpers ask workspace_ for the interface at each call instead of keeping it, so they go on
// working after Reopen(). Two views are compared throughout: Find and AllNames see what the
// workspace has cached, while Rows sees the tables in the file.
class WorkspaceDomainStoreTest : public SqliteTest {
 protected:
  // The refusals report errors: none is left for the next test on this thread.
  ~WorkspaceDomainStoreTest() override { PendingError(); }

  InterfacePtr<IWorkspaceDomainStore> Store() { return As<IWorkspaceDomainStore>(workspace_); }

  // A caller that does not want the ID still needs a place for it, since AddDomain answers a null
  // ID pointer with E_POINTER.
  HRESULT Add(IAttributeDomain* domain, LONG* id = nullptr) {
    LONG ignored = -1;
    return Store()->AddDomain(domain, id ? id : &ignored);
  }
  // Checks the result code itself, so a bare call with S_FALSE is a complete test that the name is
  // unknown. The returned pointer is to be used only where S_OK is expected.
  InterfacePtr<IAttributeDomain> Find(const char16_t* name, HRESULT expected = S_OK) {
    InterfacePtr<IAttributeDomain> domain;
    EXPECT_EQ(Store()->FindDomain(BString(name), domain.Reset()), expected) << Utf16ToUtf8(name);
    return domain;
  }
  // The result code is left unchecked on purpose of use with an empty store: the enumerator then
  // stays null and Names turns it into an empty list.
  std::vector<std::u16string> AllNames() {
    InterfacePtr<IDomainEnumerator> domains;
    Store()->EnumDomains(domains.Reset());
    return Sorted(Names(domains.Get()));
  }
  // The rows of the domain tables, as text, for checks that nothing changed.
  std::vector<std::string> Rows() {
    // A connection of its own reads the file as another program would, so the result does not come
    // from the workspace's cache.
    PlainConnection plain(path_);
    std::vector<std::string> rows;
    // The GDB_Domains rows come first, in ID order, so Rows()[0] is the domain with the lowest ID.
    // The coded values are read as hex, which lets two snapshots be compared as text.
    for (const char* sql : {"SELECT ID, DomainName, Owner, Description, DomainType, FieldType, MergePolicy, SplitPolicy "
                            "FROM GDB_Domains ORDER BY ID",
                            "SELECT DomainID, MinValue, MaxValue FROM GDB_RangeDomains ORDER BY DomainID",
                            "SELECT DomainID, hex(CodedValues) FROM GDB_CodedDomains ORDER BY DomainID",
                            "SELECT DomainID, Format FROM GDB_StringDomains ORDER BY DomainID"})
      for (const std::string& row : plain.Rows(sql)) rows.push_back(row);
    return rows;
  }
  // Writes a range domain from 0 to 9 behind the workspace's back, which is how a test gets a
  // domain with another owner. The workspace learns of it after Reopen(). Name and owner are
  // pasted into the SQL text, so they must hold no apostrophe.
  void InsertDomainRows(const char* name, const char* owner) {
    PlainConnection plain(path_);
    EXPECT_EQ(plain.Rows(std::string("INSERT INTO GDB_Domains (DomainName, Owner, DomainType, FieldType, MergePolicy, "
                                     "SplitPolicy) VALUES ('") + name + "', '" + owner + "', 1, 3, 1, 1)"),
              std::vector<std::string>{});
    // The new ID is looked up by name, so the name must not be in the table already; otherwise
    // more than one range row would be inserted.
    EXPECT_EQ(plain.Rows(std::string("INSERT INTO GDB_RangeDomains (DomainID, MinValue, MaxValue) SELECT ID, 0, 9 "
                                     "FROM GDB_Domains WHERE DomainName = '") + name + "'"),
              std::vector<std::string>{});
  }
  InterfacePtr<IWorkspaceTransactions> Transactions() { return As<IWorkspaceTransactions>(workspace_); }
};

TEST_F(WorkspaceDomainStoreTest, AddedDomainsAreFoundByExactNameEnumeratedAndReadBack) {
  InterfacePtr<IDomainEnumerator> domains;
  // With no domains at all the two enumerations differ: this one answers S_FALSE and hands out
  // nothing, the one by field type answers S_OK.
  EXPECT_EQ(Store()->EnumDomains(domains.Reset()), S_FALSE);
  EXPECT_FALSE(domains);
  EXPECT_EQ(Store()->EnumDomainsByFieldType(kFieldTypeDouble, domains.Reset()), S_OK);
  EXPECT_EQ(Names(domains.Get()), std::vector<std::u16string>{});
  // An unknown name is a normal outcome, S_FALSE, while an empty name is an invalid argument.
  Find(u"none", S_FALSE);
  Find(u"", E_INVALIDARG);

  auto range = NewDomain(1, u"Depth", kFieldTypeDouble);
  As<IRangeDomain>(range)->SetMinValue(Variant(0.5));
  As<IRangeDomain>(range)->SetMaxValue(Variant(12.0));
  // The non-ASCII letter in the second code name shows that text inside the stored code list
  // survives writing and reading back.
  auto coded = Coded(u"Material", {{1, u"Steel"}, {2, u"Cast \u00EFron"}});
  auto text = NewDomain(3, u"Code", kFieldTypeString);
  As<IStringDomain>(text)->SetFormat(BString(u"AA-99"));
  LONG ids[3] = {};
  EXPECT_EQ(Add(range.Get(), &ids[0]), S_OK);
  EXPECT_EQ(Add(coded.Get(), &ids[1]), S_OK);
  EXPECT_EQ(Add(text.Get(), &ids[2]), S_OK);
  EXPECT_GT(ids[0], 0);
  // The ID is written into the domain object as well as handed out through the pointer.
  LONG id = -1;
  coded->DomainID(&id);
  EXPECT_EQ(id, ids[1]);
  // The very object that was added comes back, so the cache keeps a reference to it and not a
  // copy. A caller that changes the object afterwards changes the cached domain.
  EXPECT_EQ(Find(u"Material").Get(), coded.Get());
  // Names are compared with regard to case, so "material" does not find "Material".
  Find(u"material", S_FALSE);
  EXPECT_EQ(AllNames(), (std::vector<std::u16string>{u"Code", u"Depth", u"Material"}));
  EXPECT_EQ(Store()->EnumDomainsByFieldType(kFieldTypeDouble, domains.Reset()), S_OK);
  EXPECT_EQ(Names(domains.Get()), std::vector<std::u16string>{u"Depth"});
  // Material was added second, so its row is the second by ID. After the name come a blank owner,
  // the description, kind 2, field type 1, and 3 for both the merge and the split policy.
  EXPECT_EQ(Rows()[1], std::to_string(ids[1]) + "|Material||it's described|2|1|3|3");

  // A new connection loads the three kinds from the tables.
  Reopen();
  EXPECT_EQ(AllNames(), (std::vector<std::u16string>{u"Code", u"Depth", u"Material"}));
  auto read = Find(u"Material");
  // The codes are collected by index, so the check covers their order as well as their text.
  std::vector<std::u16string> codes;
  LONG count = 0;
  As<ICodedValueSet>(read)->CodeCount(&count);
  for (LONG i = 0; i < count; ++i) {
    BString name;
    As<ICodedValueSet>(read)->CodeName(i, &name);
    codes.emplace_back(TextOf(name).View());
  }
  EXPECT_EQ(codes, (std::vector<std::u16string>{u"Steel", u"Cast \u00EFron"}));
  Variant maximum;
  As<IRangeDomain>(Find(u"Depth"))->MaxValue(&maximum);
  EXPECT_EQ(double(maximum), 12.0);
  BString format;
  As<IStringDomain>(Find(u"Code"))->Format(&format);
  EXPECT_EQ(TextOf(format), String(u"AA-99"));
  // A domain loaded from the tables must be bound to the workspace that loaded it, compared by
  // object identity.
  InterfacePtr<IWorkspace> bound;
  EXPECT_EQ(As<IDomainInternal>(read)->BoundWorkspace(bound.Reset()), S_OK);
  EXPECT_TRUE(bound.EqualIdentity(workspace_));
}

TEST_F(WorkspaceDomainStoreTest, AddRefusesNamesInUseBoundDomainsAndUnknownKinds) {
  auto coded = Coded(u"Shared", {{1, u"one"}});
  ASSERT_EQ(Add(coded.Get()), S_OK);
  PendingError();  // clears what an earlier failure on this thread left
  EXPECT_EQ(Add(coded.Get()), kDomainNameInUse);
  EXPECT_EQ(PendingError(), u"Domain name already in use.");
  auto other = OpenApart(path_);  // a second workspace, its cache loaded: a domain bound here is refused there
  // This lookup makes the other workspace load its domains before "Elsewhere" is added. The
  // refusal further down is then due to the binding and not to a name it already knows.
  InterfacePtr<IAttributeDomain> shared;
  EXPECT_EQ(As<IWorkspaceDomainStore>(other)->FindDomain(BString(u"Shared"), shared.Reset()), S_OK);
  auto renamed = Coded(u"Elsewhere", {});
  ASSERT_EQ(Add(renamed.Get()), S_OK);
  LONG id = -1;
  EXPECT_EQ(As<IWorkspaceDomainStore>(other)->AddDomain(renamed.Get(), &id), kDomainInOtherWorkspace);
  // Kind 4 is one the store cannot write. The refusal must leave no row in GDB_Domains either,
  // hence the snapshot taken before the call and the lookup after it.
  auto strange = NewDomain(4, u"Strange", kFieldTypeInteger);
  const auto before = Rows();
  EXPECT_EQ(Add(strange.Get()), kDomainTypeUnknown);
  EXPECT_EQ(Rows(), before);
  Find(u"Strange", S_FALSE);
  // This domain's name is already in use too, so the answer shows that the null pointer is checked
  // first.
  EXPECT_EQ(Store()->AddDomain(coded.Get(), nullptr), E_POINTER);
}

TEST_F(WorkspaceDomainStoreTest, InsideACallersTransactionTheCallerEndsIt) {
  ASSERT_EQ(Transactions()->StartTransaction(), S_OK);
  auto coded = Coded(u"Pending", {{1, u"a"}});
  // Within a caller's transaction a successful add answers S_FALSE, where it answers S_OK outside
  // one. Code that compares with S_OK alone would take this for a failure.
  EXPECT_EQ(Add(coded.Get()), S_FALSE);
  VARIANT_BOOL open = VARIANT_FALSE;
  EXPECT_EQ(Transactions()->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE);
  // Another object with the same name: AlterDomain finds its target by name, not by identity.
  auto altered = Coded(u"Pending", {{5, u"e"}});
  EXPECT_EQ(Store()->AlterDomain(altered.Get()), S_OK);
  EXPECT_EQ(Transactions()->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE) << "the alteration must leave the caller's transaction open";
  EXPECT_EQ(Store()->DeleteDomain(BString(u"Pending")), S_OK);
  EXPECT_EQ(Transactions()->IsInTransaction(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE);
  // Aborting succeeds only if the three operations left the caller's transaction open.
  ASSERT_EQ(Transactions()->AbortTransaction(), S_OK);
  EXPECT_EQ(Rows(), std::vector<std::string>{});
}

TEST_F(WorkspaceDomainStoreTest, DeleteRefusesDomainsInUseOrOwnedByOthers) {
  ASSERT_EQ(Add(Coded(u"InRule", {}).Get()), S_OK);
  ASSERT_EQ(Add(Coded(u"AsDefault", {}).Get()), S_OK);
  ASSERT_EQ(Add(Coded(u"Both", {}).Get()), S_OK);
  InsertDomainRows("Theirs", "bob");
  // InRule is used by a rule, AsDefault by a field's default, and Both by each of them. Both is
  // expected to be refused for its rule, which fixes the order of the two checks.
  ASSERT_EQ(Execute(u"INSERT INTO GDB_AttrRules (RuleID, Subtype, FieldName, DomainName) VALUES (1, 0, 'F', 'InRule')"), S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO GDB_AttrRules (RuleID, Subtype, FieldName, DomainName) VALUES (2, 0, 'F', 'Both')"), S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FieldInfo (ClassID, FieldName, DefaultDomainName) VALUES (1, 'F', 'AsDefault')"), S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO GDB_FieldInfo (ClassID, FieldName, DefaultDomainName) VALUES (1, 'G', 'Both')"), S_OK);
  // Needed so that the cache holds Theirs, which was inserted past the workspace.
  Reopen();
  const auto before = Rows();
  const struct {
    const char16_t* name;
    HRESULT refusal;
  } cases[] = {{u"InRule", kDomainUsedByAttributeRule}, {u"AsDefault", kDomainUsedAsDefault},
               {u"Both", kDomainUsedByAttributeRule}, {u"Theirs", kNotOwner}, {u"Missing", kDomainNotFound}};
  for (const auto& c : cases) {
    // Starts as true so that a call that leaves the output untouched is caught. The question
    // itself succeeds with S_OK even for a name that does not exist; the reason for a refusal
    // comes from DeleteDomain.
    VARIANT_BOOL can = VARIANT_TRUE;
    EXPECT_EQ(Store()->CanDeleteDomain(BString(c.name), &can), S_OK);
    EXPECT_EQ(can, VARIANT_FALSE) << Utf16ToUtf8(c.name);
    EXPECT_EQ(Store()->DeleteDomain(BString(c.name)), c.refusal) << Utf16ToUtf8(c.name);
  }
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(AllNames(), (std::vector<std::u16string>{u"AsDefault", u"Both", u"InRule", u"Theirs"}));

  // No Reopen() follows, so the in-use check has to see the rule table as it is now.
  ASSERT_EQ(Execute(u"DELETE FROM GDB_AttrRules WHERE DomainName = 'InRule'"), S_OK);
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(Store()->CanDeleteDomain(BString(u"InRule"), &can), S_OK);
  EXPECT_EQ(can, VARIANT_TRUE);
  EXPECT_EQ(Store()->DeleteDomain(BString(u"InRule")), S_OK);
  Find(u"InRule", S_FALSE);
  Reopen();
  Find(u"InRule", S_FALSE);
  // InRule had one row in GDB_Domains and one in GDB_CodedDomains, though it has no codes. The
  // snapshot of 8 rows (4 domains, 1 range, 3 coded) goes down to 6.
  EXPECT_EQ(Rows().size(), before.size() - 2);
}

// A domain without a description stores NULL, for every kind and when an alteration takes its
// description away; one with a description keeps it, as another program reads the file and as a
// new workspace loads it.
TEST_F(WorkspaceDomainStoreTest, DescriptionIsNullWhenThereIsNone) {
  // SQL's quote() gives NULL for a null and '' for an empty text, which a plain read could not
  // tell apart. Any number of rows other than one comes back as a text such as "<0 rows>", so the
  // comparison fails with a readable reason.
  auto describedValue = [&](const char* domainName) {
    const auto rows = PlainConnection(path_).Rows(
        std::string("SELECT quote(Description) FROM GDB_Domains WHERE DomainName = '") + domainName + "'");
    return rows.size() == 1 ? rows[0] : "<" + std::to_string(rows.size()) + " rows>";
  };
  auto depth = NewDomain(1, u"Depth", kFieldTypeDouble);
  As<IRangeDomain>(depth)->SetMinValue(Variant(0.0));
  As<IRangeDomain>(depth)->SetMaxValue(Variant(9.0));
  auto code = NewDomain(3, u"Code", kFieldTypeString);
  // Absence is tried in two forms: a null string for these two and an empty one for Status. Both
  // must be stored as NULL.
  for (IAttributeDomain* bare : {depth.Get(), code.Get()}) bare->SetDescription(nullptr);
  auto status = Coded(u"Status", {{1, u"open"}});
  status->SetDescription(BString(u""));
  auto material = Coded(u"Material", {{1, u"Steel"}});
  for (IAttributeDomain* domain : {depth.Get(), code.Get(), status.Get(), material.Get()})
    ASSERT_EQ(Add(domain), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(describedValue("Depth"), "NULL");
  EXPECT_EQ(describedValue("Code"), "NULL");
  EXPECT_EQ(describedValue("Status"), "NULL");
  // quote() doubles the apostrophe; the stored text has a single one.
  EXPECT_EQ(describedValue("Material"), "'it''s described'");

  // An alteration takes a description away or gives one.
  auto undescribed = Coded(u"Material", {{1, u"Steel"}});
  undescribed->SetDescription(BString(u""));
  auto described = Coded(u"Status", {{1, u"open"}});
  EXPECT_EQ(Store()->AlterDomain(undescribed.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(Store()->AlterDomain(described.Get()), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(describedValue("Material"), "NULL");
  EXPECT_EQ(describedValue("Status"), "'it''s described'");

  Reopen();
  for (const auto& [name, expected] : {std::pair{u"Depth", u""}, {u"Code", u""}, {u"Material", u""},
                                       {u"Status", u"it's described"}}) {
    // The old text must be replaced even when there is no description, so an output left alone
    // would show up as "stale".
    BString description(u"stale");
    Find(name)->Description(&description);
    EXPECT_EQ(TextOf(description), String(expected)) << Utf16ToUtf8(name);
  }
}

TEST_F(WorkspaceDomainStoreTest, AlterRewritesTheRowsAndTheCachedDomainUnderTheChecks) {
  auto original = Coded(u"Status", {{1, u"open"}, {2, u"closed"}});
  ASSERT_EQ(Add(original.Get()), S_OK);
  Reopen();
  // Held across the alteration to show that the cached object is changed in place: its two codes
  // become one, and whoever holds the pointer sees the new content.
  auto cached = Find(u"Status");
  auto altered = Coded(u"Status", {{3, u"archived"}});
  // The apostrophe and the comment dashes would break or cut short a statement that had the text
  // pasted in.
  altered->SetDescription(BString(u"quote ' and --"));
  altered->SetMergePolicy(2);
  EXPECT_EQ(Store()->AlterDomain(altered.Get()), S_OK) << Utf16ToUtf8(PendingError());
  LONG count = 0;
  As<ICodedValueSet>(cached)->CodeCount(&count);
  EXPECT_EQ(count, 1);
  BString description;
  cached->Description(&description);
  EXPECT_EQ(TextOf(description), String(u"quote ' and --"));
  Reopen();
  auto reread = Find(u"Status");
  As<ICodedValueSet>(reread)->CodeCount(&count);
  EXPECT_EQ(count, 1);
  // Cutting at the first bar drops the ID. The trailing numbers are kind 2, field type 1, the new
  // merge policy 2 and the unchanged split policy 3.
  EXPECT_EQ(Rows()[0].substr(Rows()[0].find('|')), "|Status||quote ' and --|2|1|2|3");

  InsertDomainRows("Ranged", "bob");
  Reopen();
  // Each domain below is built to fail one particular check: wrongField differs in its field type
  // and wrongKind, a range domain over integers, in its kind.
  auto wrongField = Coded(u"Status", {});
  wrongField->SetFieldType(kFieldTypeDouble);
  auto wrongKind = NewDomain(1, u"Status", kFieldTypeInteger);
  auto caseOnly = NewDomain(1, u"Ranged", kFieldTypeDouble);
  caseOnly->SetOwner(BString(u"BOB"));  // passes the owner comparison, not the ownership
  auto otherOwner = NewDomain(1, u"Ranged", kFieldTypeDouble);
  otherOwner->SetOwner(BString(u"alice"));
  auto missing = Coded(u"Missing", {});
  // This one exists and is passed unchanged, so its refusal shows that altering is not implemented
  // for string domains.
  auto text = NewDomain(3, u"Text", kFieldTypeString);
  ASSERT_EQ(Add(text.Get()), S_OK);
  const auto withText = Rows();
  const struct {
    IAttributeDomain* domain;
    HRESULT refusal;
  } cases[] = {{wrongField.Get(), kDomainFieldTypeMismatch}, {wrongKind.Get(), kDomainTypeMismatch},
               {caseOnly.Get(), kNotOwner},               {otherOwner.Get(), kDomainOwnerMismatch},
               {missing.Get(), kDomainNotFound},             {text.Get(), E_NOTIMPL}};
  for (const auto& c : cases) {
    // Empties the pending error first, so that the text found after the call belongs to this
    // refusal.
    PendingError();
    EXPECT_EQ(Store()->AlterDomain(c.domain), c.refusal);
    EXPECT_FALSE(PendingError().empty());
  }
  EXPECT_EQ(Rows(), withText);
  // A refused alteration must also end any transaction it began itself.
  VARIANT_BOOL open = VARIANT_TRUE;
  Transactions()->IsInTransaction(&open);
  EXPECT_EQ(open, VARIANT_FALSE);
}

}  // namespace
}  // namespace sqlite_test
