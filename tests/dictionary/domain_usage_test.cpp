// The domain dictionary functions on real files, beside what the domain store's tests cover: the
// record reads and ID look-ups, the row update that leaves name, owner and types alone, ownership
// through the "USER" property, copying between kinds, and the classes that use a domain (tables
// opened by their stored names into an ObjectSet).
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "dictionary/domain_records.h"
#include "dictionary/domain_usage.h"
#include "dictionary/workspace_stand_in.h"
#include "test_support/domain_doubles.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;
using test_support::DomainDouble;

// A coded-value double for kind 2, else the library's domain of `kind`.
InterfacePtr<IAttributeDomain> NewDomain(LONG kind, const char16_t* name) {
  InterfacePtr<IAttributeDomain> domain;
  if (kind == 2)
    domain.Attach(new DomainDouble(kind));
  else
    domain = test_support::NewDomainOfKind(kind);
  domain->SetName(BString(name));
  domain->SetFieldType(kind == 3 ? kFieldTypeString : kFieldTypeInteger);
  return domain;
}

class DomainUsageTest : public SystemTableTest {
 protected:
  // The refusals report errors: none is left for the next test on this thread.
  ~DomainUsageTest() override { PendingError(); }

  LONG AddDomain(IAttributeDomain* domain) {
    LONG id = -1;
    EXPECT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(domain, &id), S_OK);
    return id;
  }
  // The stored names of the tables in `set`, in its order.
  static std::vector<std::u16string> TableNames(IObjectSet* set) {
    std::vector<std::u16string> names;
    InterfacePtr<IUnknown> member;
    set->Reset();
    while (set->Next(member.Reset()) == S_OK) {
      BString name;
      As<IDataset>(member)->Name(&name);
      names.emplace_back(TextOf(name).View());
    }
    return names;
  }
  // A new table, registered as an object class by its creation: its class ID.
  LONG ClassID(const char16_t* table) {
    CreateTable(table, MakeFields({{u"OBJECTID", kFieldTypeOID}}));
    PlainConnection plain(path_);
    const auto rows = plain.Rows("SELECT ID FROM GDB_ObjectClasses WHERE Name = '" + Utf16ToUtf8(table) + "'");
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? -1 : std::stol(rows[0]);
  }
};

TEST_F(DomainUsageTest, RecordsAreReadAndFoundByExactName) {
  auto domain = NewDomain(2, u"O'Brien");
  domain->SetMergePolicy(2);
  const LONG id = AddDomain(domain.Get());
  LONG readId = -1, type = 0, fieldType = 0, merge = 0, split = 0;
  BString owner;
  EXPECT_EQ(ReadDomainRecord(workspace_.Get(), BString(u"O'Brien"), &readId, &owner, &type, &fieldType, &merge, &split),
            S_OK);
  EXPECT_EQ(std::vector<LONG>({readId, type, fieldType, merge, split}), std::vector<LONG>({id, 2, 1, 2, 3}));
  EXPECT_EQ(ReadDomainRecord(workspace_.Get(), BString(u"o'brien"), &readId, &owner, &type, &fieldType, &merge, &split),
            kDomainRecordNotFound);
  LONG found = -1;
  EXPECT_EQ(FindDomainIDByName(workspace_.Get(), BString(u"O'Brien"), &found), S_OK);
  EXPECT_EQ(found, id);
  EXPECT_EQ(FindDomainTypeByName(workspace_.Get(), BString(u"O'Brien"), &found), S_OK);
  EXPECT_EQ(found, 2);
  EXPECT_EQ(FindDomainIDByName(workspace_.Get(), BString(u"x' OR '1'='1"), &found), E_FAIL);
  WorkspaceStandIn skipping(workspace_.Get(), 1);
  skipping.SetSkipsLookups(S_OK, VARIANT_TRUE);
  EXPECT_EQ(FindDomainIDByName(&skipping, BString(u"O'Brien"), &found), S_FALSE);

  // The update rewrites description and policies only; the string kind cannot be replaced.
  auto altered = NewDomain(1, u"renamed");
  altered->SetOwner(BString(u"someone"));
  altered->SetDescription(BString(u"it's new"));
  EXPECT_EQ(UpdateDomainRecord(workspace_.Get(), altered.Get(), id), S_OK);
  PlainConnection plain(path_);
  EXPECT_EQ(plain.Rows("SELECT DomainName, Owner, Description, DomainType, FieldType, MergePolicy, SplitPolicy "
                       "FROM GDB_Domains"),
            std::vector<std::string>{"O'Brien||it's new|2|1|3|3"});
  EXPECT_EQ(ReplaceStringDomainRecords(), E_NOTIMPL);
}

TEST_F(DomainUsageTest, OwnershipFollowsTheUserProperty) {
  auto mine = NewDomain(2, u"Mine");
  auto theirs = NewDomain(2, u"Theirs");
  theirs->SetOwner(BString(u"bob"));
  VARIANT_BOOL owner = VARIANT_TRUE;
  // Without a "USER" text, an empty owner is the connected user's.
  EXPECT_EQ(IsDomainOwner(workspace_.Get(), mine.Get(), &owner), S_OK);
  EXPECT_EQ(owner, VARIANT_TRUE);
  EXPECT_EQ(IsDomainOwner(workspace_.Get(), theirs.Get(), &owner), S_OK);
  EXPECT_EQ(owner, VARIANT_FALSE);
  // With one, the provider's IsConnectedUser decides (SQLite: only the empty owner).
  WorkspaceStandIn withUser(workspace_.Get(), 1);
  auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
  properties->SetProperty(BString(u"USER"), Variant(u"bob"));
  withUser.SetConnectionProperties(properties.Get());
  EXPECT_EQ(IsDomainOwner(&withUser, theirs.Get(), &owner), S_OK);
  EXPECT_EQ(owner, VARIANT_FALSE);
  EXPECT_EQ(IsDomainOwner(&withUser, mine.Get(), &owner), S_OK);
  EXPECT_EQ(owner, VARIANT_TRUE);
}

TEST_F(DomainUsageTest, CopyReplacesTheTargetsContentWithinOneKind) {
  auto source = NewDomain(2, u"S");
  auto target = NewDomain(2, u"T");
  As<ICodedValueSet>(source)->AddCode(Variant(1), BString(u"a"));
  As<ICodedValueSet>(source)->AddCode(Variant(2), BString(u"b"));
  As<ICodedValueSet>(target)->AddCode(Variant(9), BString(u"z"));
  source->SetSplitPolicy(1);
  EXPECT_EQ(CopyDomainProperties(source.Get(), target.Get()), S_OK);
  LONG count = 0, split = 0;
  As<ICodedValueSet>(target)->CodeCount(&count);
  target->SplitPolicy(&split);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(split, 1);
  EXPECT_EQ(CopyDomainProperties(source.Get(), source.Get()), S_OK);
  auto range = NewDomain(1, u"R");
  EXPECT_EQ(CopyDomainProperties(range.Get(), target.Get()), kDomainTypeMismatch);
  EXPECT_EQ(CopyDomainProperties(target.Get(), range.Get()), kDomainTypeMismatch);
}

TEST_F(DomainUsageTest, ClassesUsingADomainAreCollectedFromRulesAndDefaults) {
  const LONG parcels = ClassID(u"Parcels"), roads = ClassID(u"Roads");
  String sql;
  sql.Format(u"INSERT INTO GDB_ValidRules (ID, RuleType, ClassID, RuleCategory) VALUES (1, 1, %d, 0), (2, 1, %d, 0)",
             parcels, roads);
  ASSERT_EQ(Execute(sql.c_str()), S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO GDB_AttrRules (RuleID, Subtype, FieldName, DomainName) VALUES "
                    u"(1, 0, 'A', 'It''s'), (2, 0, 'B', 'Other')"),
            S_OK);
  sql.Format(u"INSERT INTO GDB_FieldInfo (ClassID, FieldName, DefaultDomainName) VALUES (%d, 'A', 'It''s'), "
             u"(%d, 'B', 'It''s')",
             roads, roads);
  ASSERT_EQ(Execute(sql.c_str()), S_OK);
  InterfacePtr<IObjectSet> set;
  EXPECT_EQ(ListClassesUsingDomain(workspace_.Get(), BString(u"It's"), set.Reset()), S_OK);
  EXPECT_EQ(TableNames(set.Get()), (std::vector<std::u16string>{u"Parcels", u"Roads", u"Roads"}));
  auto empty = InterfacePtr<IObjectSet>::ConstructCreate(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  ASSERT_TRUE(empty);
  EXPECT_EQ(AddClassesUsingDomainInRules(workspace_.Get(), BString(u"Nothing"), empty.Get()), S_FALSE);
  EXPECT_EQ(ListClassesUsingDomain(workspace_.Get(), BString(u"Nothing"), set.Reset()), S_OK);
  EXPECT_EQ(TableNames(set.Get()), std::vector<std::u16string>{});
  EXPECT_EQ(AddClassesUsingDomainInRules(workspace_.Get(), BString(u"x"), nullptr), E_POINTER);
}

}  // namespace
}  // namespace sqlite_test
