// Faults in the domain store on real files, each leaving the database and the domain cache in
// step: a commit that fails because another connection holds a read lock (the provider waits out
// its busy timeout first), a next-row call that fails part way through a load or a usage check
// (injected between the store and the provider's cursors), a purge or insert step that a trigger
// refuses, and a coded value that cannot be stored.
#include <string>
#include <vector>

#include "classes/range_domain.h"
#include "com/error_codes.h"
#include "dictionary/class_double_registration.h"
#include "dictionary/domain_usage.h"
#include "dictionary/workspace_stand_in.h"
#include "next_row_fault.h"
#include "read_lock.h"
#include "test_support/domain_doubles.h"
#include "test_support/sqlite_fixture.h"
#include "workspace/workspace_domain_store.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

// Every range domain made by class ID while a NotedRangeDomain registration lives, held (null: not
// noted).
std::vector<InterfacePtr<IAttributeDomain>>* notedRanges = nullptr;

// The library's RangeDomain aggregated in an object of its own, which notes itself on creation: the
// domain-store tests shadow CLSID_RangeDomain with it to see the domains each load made.
class NotedRangeDomain final : public ComObject<IUnknown> {
 public:
  NotedRangeDomain() : ComObjectOn(nullptr), inner_(CreateRangeDomain(OuterUnknown())) {
    if (notedRanges && inner_) notedRanges->push_back(InterfacePtr<IAttributeDomain>::ConstructQuery(OuterUnknown()));
  }

 protected:
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override {
    return inner_ ? inner_->InnerUnknown()->QueryInterface(iid, out) : ComObjectOn::QueryOtherInterface(iid, out);
  }

 private:
  ObjectRef inner_;
};

// The workspace a domain is bound to (null for none).
IWorkspace* BoundTo(IAttributeDomain* domain) {
  InterfacePtr<IWorkspace> bound;
  As<IDomainInternal>(domain)->BoundWorkspace(bound.Reset());
  return bound.Get();
}

InterfacePtr<IAttributeDomain> Coded(const char16_t* name, LONG fieldType, std::initializer_list<int32_t> values) {
  auto domain = test_support::NewDomainOfKind(2);
  domain->SetName(BString(name));
  domain->SetFieldType(fieldType);
  for (int32_t value : values) EXPECT_EQ(As<ICodedValueSet>(domain)->AddCode(Variant(value), BString(u"c")), S_OK);
  return domain;
}

class DomainStoreFaultTest : public SqliteTest {
 protected:
  // The refusals report errors: none is left for the next test on this thread.
  ~DomainStoreFaultTest() override { PendingError(); }

  InterfacePtr<IWorkspaceDomainStore> Store() { return As<IWorkspaceDomainStore>(workspace_); }
  HRESULT Add(IAttributeDomain* domain) {
    LONG id = -1;
    return Store()->AddDomain(domain, &id);
  }
  bool Cached(const char16_t* name) {
    InterfacePtr<IAttributeDomain> domain;
    return Store()->FindDomain(BString(name), domain.Reset()) == S_OK;
  }
  std::vector<std::string> Rows() {
    PlainConnection plain(path_);
    std::vector<std::string> rows = plain.Rows("SELECT ID, DomainName FROM GDB_Domains ORDER BY ID");
    for (const std::string& row : plain.Rows("SELECT DomainID, hex(CodedValues) FROM GDB_CodedDomains ORDER BY 1"))
      rows.push_back(row);
    return rows;
  }
  bool InTransaction() {
    VARIANT_BOOL open = VARIANT_FALSE;
    As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open);
    return open == VARIANT_TRUE;
  }

};

TEST_F(DomainStoreFaultTest, AFailingCommitLeavesNoRowAndNoCacheEntry) {
  ASSERT_EQ(Add(Coded(u"Kept", 1, {1}).Get()), S_OK);
  const auto before = Rows();
  auto domain = Coded(u"Refused", 1, {1, 2});
  {
    ReadLock lock(path_, workspace_.Get());
    EXPECT_TRUE(FAILED(Add(domain.Get())));
  }
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Rows(), before);
  EXPECT_FALSE(Cached(u"Refused"));
  InterfacePtr<IWorkspace> bound;
  EXPECT_EQ(As<IDomainInternal>(domain)->BoundWorkspace(bound.Reset()), S_FALSE);
  EXPECT_EQ(Add(domain.Get()), S_OK);  // nothing half done stands in the way
}

TEST_F(DomainStoreFaultTest, AFailingCommitOfADeleteKeepsTheRowsAndTheCacheEntry) {
  ASSERT_EQ(Add(Coded(u"Doomed", 1, {1}).Get()), S_OK);
  const auto before = Rows();
  {
    ReadLock lock(path_, workspace_.Get());
    EXPECT_TRUE(FAILED(Store()->DeleteDomain(BString(u"Doomed"))));
  }
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Rows(), before);
  EXPECT_TRUE(Cached(u"Doomed"));
  EXPECT_EQ(Store()->DeleteDomain(BString(u"Doomed")), S_OK);
  EXPECT_FALSE(Cached(u"Doomed"));
}

TEST_F(DomainStoreFaultTest, AFailingNextRowFailsTheLoadAndCachesNothingUntilALoadSucceeds) {
  // Range domains of the library, read one per row; each failed load makes the domains of the rows
  // before the fault and leaves none of them bound.
  for (const char16_t* name : {u"One", u"Two", u"Three"}) {
    auto range = test_support::NewDomainOfKind(1);
    range->SetName(BString(name));
    range->SetFieldType(1);
    ASSERT_EQ(Add(range.Get()), S_OK);
  }
  NextRowFault fault;
  WorkspaceStandIn standIn(workspace_.Get(), 1);
  standIn.MakeQueriesThrough(FaultingQueries(fault));
  WorkspaceDomainStore store;
  std::vector<InterfacePtr<IAttributeDomain>> made;
  notedRanges = &made;
  dictionary_test::ClassDoubleRegistration<NotedRangeDomain> rangeClass{CLSID_RangeDomain};
  for (int rowsBefore : {0, 1, 2}) {
    made.clear();
    fault = {E_ACCESSDENIED, rowsBefore, {}};
    EXPECT_EQ(store.LoadDomainCache(&standIn), E_ACCESSDENIED);
    EXPECT_EQ(store.CachedCount(), 0);
    EXPECT_EQ(made.size(), size_t(rowsBefore));
    for (const auto& domain : made) EXPECT_EQ(BoundTo(domain.Get()), nullptr);
    InterfacePtr<IAttributeDomain> found;
    EXPECT_EQ(store.FindDomain(&standIn, BString(u"One"), found.Reset()), E_ACCESSDENIED);  // loads again
  }
  fault.code = S_OK;
  made.clear();
  InterfacePtr<IAttributeDomain> found;
  EXPECT_EQ(store.FindDomain(&standIn, BString(u"Three"), found.Reset()), S_OK);
  EXPECT_EQ(store.CachedCount(), 3);
  EXPECT_EQ(made.size(), size_t(3));
  for (const auto& domain : made) EXPECT_NE(BoundTo(domain.Get()), nullptr);
  notedRanges = nullptr;
}

TEST_F(DomainStoreFaultTest, ABlobThatCannotBeReadFailsTheLoad) {
  ASSERT_EQ(Add(Coded(u"Whole", 1, {1}).Get()), S_OK);
  ASSERT_EQ(Add(Coded(u"Cut", 1, {1, 2}).Get()), S_OK);
  ASSERT_EQ(Execute(u"UPDATE GDB_CodedDomains SET CodedValues = substr(CodedValues, 1, 9) WHERE DomainID = 2"), S_OK);
  Reopen();
  EXPECT_EQ(Store()->FindDomain(BString(u"Whole"), InterfacePtr<IAttributeDomain>().Reset()), E_FAIL);
  // A failing add of a code fails the load with its code; the next call loads again. The integer 7
  // and the double 7.0 are two codes of the domain but one stored value, twice in the blob.
  const std::u16string copyWhole = u"UPDATE GDB_CodedDomains SET CodedValues = (SELECT CodedValues FROM "
                                   u"GDB_CodedDomains WHERE DomainID = 1) WHERE DomainID = ";
  ASSERT_EQ(Execute((copyWhole + u"2").c_str()), S_OK);
  auto twice = Coded(u"Twice", 1, {7});
  ASSERT_EQ(As<ICodedValueSet>(twice)->AddCode(Variant(7.0), BString(u"d")), S_OK);
  ASSERT_EQ(Add(twice.Get()), S_OK);
  Reopen();
  EXPECT_EQ(Store()->FindDomain(BString(u"Whole"), InterfacePtr<IAttributeDomain>().Reset()), kCodedValueExists);
  ASSERT_EQ(Execute((copyWhole + u"3").c_str()), S_OK);
  EXPECT_TRUE(Cached(u"Whole"));
}

TEST_F(DomainStoreFaultTest, AFailingNextRowOfTheUsageCheckRefusesTheDeletion) {
  ASSERT_EQ(Add(Coded(u"Used", 1, {1}).Get()), S_OK);
  ASSERT_EQ(Execute(u"INSERT INTO GDB_AttrRules (RuleID, Subtype, FieldName, DomainName) VALUES (1, 0, 'F', 'Used')"), S_OK);
  NextRowFault fault{E_ACCESSDENIED, 0, {}};
  WorkspaceStandIn standIn(workspace_.Get(), 1);
  standIn.MakeQueriesThrough(FaultingQueries(fault));
  VARIANT_BOOL deletable = VARIANT_TRUE;
  EXPECT_EQ(CheckDomainDeletable(&standIn, nullptr, BString(u"Used"), &deletable), E_ACCESSDENIED);
  EXPECT_EQ(deletable, VARIANT_FALSE);
  const auto before = Rows();
  WorkspaceDomainStore store;
  EXPECT_EQ(store.DeleteDomain(&standIn, true, BString(u"Used")), E_ACCESSDENIED);
  EXPECT_EQ(Rows(), before);
}

TEST_F(DomainStoreFaultTest, AFailingPurgeStepIsUndoneWhole) {
  ASSERT_EQ(Add(Coded(u"Guarded", 1, {1}).Get()), S_OK);
  ASSERT_EQ(Execute(u"CREATE TRIGGER refuse BEFORE DELETE ON GDB_CodedDomains BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            S_OK);
  const auto before = Rows();
  EXPECT_TRUE(FAILED(Store()->DeleteDomain(BString(u"Guarded"))));
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Rows(), before);
  EXPECT_TRUE(Cached(u"Guarded"));

  // Inside a caller's transaction the failure is the caller's to undo.
  ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->StartTransaction(), S_OK);
  EXPECT_TRUE(FAILED(Store()->DeleteDomain(BString(u"Guarded"))));
  EXPECT_TRUE(InTransaction());
  EXPECT_TRUE(Cached(u"Guarded"));
  ASSERT_EQ(As<IWorkspaceTransactions>(workspace_)->AbortTransaction(), S_OK);
  EXPECT_EQ(Rows(), before);
}

TEST_F(DomainStoreFaultTest, AFailingInsertStepOrAnUnstorableValueLeavesNoRow) {
  ASSERT_EQ(Execute(u"CREATE TRIGGER refuse BEFORE INSERT ON GDB_CodedDomains BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            S_OK);
  EXPECT_TRUE(FAILED(Add(Coded(u"Refused", 1, {1}).Get())));
  ASSERT_EQ(Execute(u"DROP TRIGGER refuse"), S_OK);
  EXPECT_EQ(Add(Coded(u"TooBig", kFieldTypeSmallInteger, {1, 70000}).Get()), E_FAIL);
  EXPECT_EQ(Rows(), std::vector<std::string>{});
  EXPECT_FALSE(Cached(u"Refused"));
  EXPECT_FALSE(Cached(u"TooBig"));
  EXPECT_FALSE(InTransaction());
}

}  // namespace
}  // namespace sqlite_test
