// The coded-value domain: codes added, deleted and member-checked by type, copies and comparisons,
// and the domain's schema lock over the SQLite provider's classes that use it (a stored domain,
// classes naming it as their fields' default domain), with the owner check failing closed; a domain
// stored through the workspace's domain store and read back by another connection.
#include <gtest/gtest.h>

#include <vector>

#include "classes/coded_value_domain.h"
#include "com/error_codes.h"
#include "dictionary/workspace_stand_in.h"
#include "interfaces/properties.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

// A negative fieldType skips SetFieldType altogether, which leaves the domain without a field
// type; FieldTypeAndDomainType relies on that to see a fresh one. The name "Status" is the one the
// lock fixture writes into its field records.
InterfacePtr<IAttributeDomain> NewCoded(const char16_t* name = u"Status", LONG fieldType = kFieldTypeInteger) {
  auto domain = Create<IAttributeDomain>(CLSID_CodedValueDomain);
  domain->SetName(BString(name));
  if (fieldType >= 0) domain->SetFieldType(fieldType);
  return domain;
}

// Reaches the code list through the object's other interface and hands its answer back unasserted,
// so that a test can expect a refusal as easily as a success.
HRESULT AddCode(IAttributeDomain* domain, const Variant& value, const char16_t* name) {
  return As<ICodedValueSet>(domain)->AddCode(value, BString(name));
}

// The member check's answer and code.
std::pair<HRESULT, VARIANT_BOOL> Member(IAttributeDomain* domain, const Variant& value) {
  // Starts as true so that the cases expecting false prove that MemberOf wrote its answer.
  VARIANT_BOOL member = VARIANT_TRUE;
  const HRESULT hr = domain->MemberOf(value, &member);
  return {hr, member};
}

TEST(CodedValueDomainTest, CodesAreUniqueByTypeAndValueAndDeletedByValue) {
  auto domain = NewCoded();
  EXPECT_EQ(AddCode(domain.Get(), Variant(int32_t{1}), u"one"), S_OK);
  // The double 1.0 equals the integer 1 in number, yet both are kept, since the variant type is
  // part of what makes a code unique.
  EXPECT_EQ(AddCode(domain.Get(), Variant(1.0), u"one again"), S_OK) << "another type is another value";
  EXPECT_EQ(AddCode(domain.Get(), Variant(int32_t{1}), u"dup"), kCodedValueExists);
  // A refused duplicate also leaves an error text pending; reading it here shows that the refusal
  // was reported as well as answered.
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(AddCode(domain.Get(), Variant(u"A"), u"one"), S_OK) << "names may repeat";
  EXPECT_EQ(AddCode(domain.Get(), Variant(u"a"), u"lower"), S_OK) << "text compares with case";
  VARIANT array;
  VariantInit(&array);
  // Only the type tag matters here: a 64-bit integer is a value type that both adding and deleting
  // refuse, before any question of whether the code exists.
  array.vt = VT_I8;
  EXPECT_EQ(As<ICodedValueSet>(domain)->AddCode(array, BString(u"x")), E_INVALIDARG);
  EXPECT_EQ(As<ICodedValueSet>(domain)->DeleteCode(array), E_INVALIDARG);

  auto codes = As<ICodedValueSet>(domain);
  LONG count = 0;
  EXPECT_EQ(codes->CodeCount(&count), S_OK);
  // The four are the integer 1, the double 1.0, "A" and "a"; the duplicate and the 64-bit value
  // added nothing.
  EXPECT_EQ(count, 4);
  // No code holds the integer 2. Deleting an absent value of a permitted type is a mild S_FALSE,
  // unlike the E_INVALIDARG for a type that cannot be a code.
  EXPECT_EQ(codes->DeleteCode(Variant(int32_t{2})), S_FALSE);
  // Deletion matches type and value, so the integer 1 goes and the double 1.0 stays. The later
  // codes move down one place, which is why index 0 is read as "one again" with VT_R8 below.
  EXPECT_EQ(codes->DeleteCode(Variant(int32_t{1})), S_OK);
  BString name;
  Variant value;
  EXPECT_EQ(codes->CodeName(0, &name), S_OK);
  EXPECT_EQ(WideTextOf(name), u"one again");
  EXPECT_EQ(codes->CodeValue(0, &value), S_OK);
  EXPECT_EQ(value.vt, VT_R8);
  // Three codes are left, at indexes 0 to 2, so 3 is the first index past the end and -1 the first
  // before the start.
  EXPECT_EQ(codes->CodeName(3, &name), E_INVALIDARG);
  EXPECT_EQ(codes->CodeValue(-1, &value), E_INVALIDARG);
  EXPECT_EQ(codes->CodeName(0, nullptr), E_POINTER);
}

TEST(CodedValueDomainTest, FieldTypeAndDomainType) {
  auto domain = NewCoded(u"Fresh", -1);
  LONG type = 0;
  // Reading the type before one is set is an error rather than a default value, so a caller must
  // set it first.
  EXPECT_EQ(domain->FieldType(&type), E_UNEXPECTED);
  // 5 is taken below, while 6 and -1 are refused: the two refused values lie just outside the
  // accepted end and below zero.
  EXPECT_EQ(domain->SetFieldType(6), E_INVALIDARG);
  EXPECT_EQ(domain->SetFieldType(-1), E_INVALIDARG);
  EXPECT_EQ(domain->SetFieldType(5), S_OK);
  EXPECT_EQ(domain->FieldType(&type), S_OK);
  EXPECT_EQ(type, 5);
  EXPECT_EQ(domain->DomainType(&type), S_OK);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(domain->MergePolicy(&type), S_OK);
  EXPECT_EQ(type, 3);
  // The same variable serves each getter in turn; the ID is -1 for a domain that has been given
  // none.
  EXPECT_EQ(domain->DomainID(&type), S_OK);
  EXPECT_EQ(type, -1);
}

// The expected answers fix the algorithm: the codes are taken in the order they were added, the
// value is converted to the code's own type and compared, and a match ends the search. A
// conversion that fails ends it too, with S_FALSE and no member, so the order of the codes affects
// the answer.
TEST(CodedValueDomainTest, MemberCheckConvertsToEachCodesTypeInOrder) {
  auto numbers = NewCoded();
  ASSERT_EQ(AddCode(numbers.Get(), Variant(int32_t{1}), u"one"), S_OK);
  ASSERT_EQ(AddCode(numbers.Get(), Variant(2.5), u"two and a half"), S_OK);
  ASSERT_EQ(AddCode(numbers.Get(), Variant(u"Open"), u"open"), S_OK);
  VARIANT null;
  VariantInit(&null);
  // Built by hand because only the tag is needed. Null and the empty text count as members
  // although no code holds either, so a field without a value passes the domain.
  null.vt = VT_NULL;
  const struct {
    Variant value;
    HRESULT code;
    VARIANT_BOOL member;
  } cases[] = {
      {Variant(null), S_OK, VARIANT_TRUE},                       // null is a member
      {Variant(u""), S_OK, VARIANT_TRUE},                        // so is the empty text
      {Variant(1.0), S_OK, VARIANT_TRUE},                        // converted to the first code's type
      {Variant(u"1"), S_OK, VARIANT_TRUE},
      {Variant(int16_t{1}), S_OK, VARIANT_TRUE},
      {Variant(2.5), S_OK, VARIANT_TRUE},                        // the integer 2 first, then the double
      {Variant(int32_t{3}), S_OK, VARIANT_FALSE},                // converts everywhere, matches nothing
      {Variant(u"Open"), S_FALSE, VARIANT_FALSE},                // the text cannot become an integer
  };
  // For "Open" the search stops at the integer code 1, since the text does not convert, and the
  // matching third code is not reached. For the integer 3 the conversions give 3, 3.0 and "3",
  // which differ from 1, 2.5 and "Open", hence S_OK with false.
  for (const auto& c : cases) {
    const auto [hr, member] = Member(numbers.Get(), c.value);
    EXPECT_EQ(hr, c.code) << int(c.value.vt);
    EXPECT_EQ(member, c.member) << int(c.value.vt);
  }
  EXPECT_EQ(numbers->MemberOf(Variant(int32_t{1}), nullptr), E_POINTER);
  // With no codes there is nothing to convert, so the answer is a plain "not a member" and not the
  // S_FALSE of a failed conversion.
  EXPECT_EQ(Member(NewCoded().Get(), Variant(int32_t{1})), std::make_pair(S_OK, VARIANT_BOOL(VARIANT_FALSE)));
}

TEST(CodedValueDomainTest, CopiesAndComparisons) {
  auto domain = NewCoded(u"Status");
  domain->SetDescription(BString(u"States"));
  domain->SetOwner(BString(u"someone"));
  // An ID other than -1 is needed here, or the copy's -1 below would not show that the ID is left
  // behind.
  domain->SetDomainID(7);
  ASSERT_EQ(AddCode(domain.Get(), Variant(int32_t{1}), u"Open"), S_OK);
  ASSERT_EQ(AddCode(domain.Get(), Variant(int32_t{2}), u"Closed"), S_OK);

  InterfacePtr<IUnknown> copy;
  ASSERT_EQ(As<IDuplicable>(domain)->Duplicate(copy.Reset()), S_OK);
  auto copied = As<IAttributeDomain>(copy);
  LONG id = 0;
  EXPECT_EQ(copied->DomainID(&id), S_OK);
  EXPECT_EQ(id, -1) << "the ID is not copied";
  BString owner;
  EXPECT_EQ(copied->Owner(&owner), S_OK);
  EXPECT_EQ(WideTextOf(owner), u"someone");
  VARIANT_BOOL equal = VARIANT_FALSE;
  // Equal although the IDs are 7 and -1: the ID takes no part in the comparison.
  EXPECT_EQ(As<IDuplicable>(domain)->ContentEquals(copy.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  // Identity is a separate question from content: the copy has equal contents but is another
  // object.
  EXPECT_EQ(As<IDuplicable>(domain)->SameInstance(copy.Get(), &equal), S_FALSE);

  // The same codes in another order, names in another case: equal. A value of another type, another
  // name or another field type: not.
  auto reordered = NewCoded(u"STATUS");
  reordered->SetDescription(BString(u"states"));
  AddCode(reordered.Get(), Variant(int32_t{2}), u"CLOSED");
  AddCode(reordered.Get(), Variant(int32_t{1}), u"open");
  EXPECT_EQ(As<IDomainInternal>(domain)->ContentsEqual(reordered.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  // Differs from the domain in the type of one value only, the double 1.0 in place of the integer
  // 1; names and text are the same.
  auto otherType = NewCoded(u"Status");
  otherType->SetDescription(BString(u"States"));
  AddCode(otherType.Get(), Variant(1.0), u"Open");
  AddCode(otherType.Get(), Variant(int32_t{2}), u"Closed");
  EXPECT_EQ(As<IDomainInternal>(domain)->ContentsEqual(otherType.Get(), &equal), S_FALSE);
  EXPECT_EQ(equal, VARIANT_FALSE);
  // This domain was equal a moment ago, so the field type alone makes the difference. It is put
  // back before the merge policy is changed, so that the second difference is also seen alone.
  reordered->SetFieldType(kFieldTypeDouble);
  EXPECT_EQ(As<IDomainInternal>(domain)->ContentsEqual(reordered.Get(), &equal), S_FALSE);
  reordered->SetFieldType(kFieldTypeInteger);
  reordered->SetMergePolicy(1);
  EXPECT_EQ(As<IDomainInternal>(domain)->ContentsEqual(reordered.Get(), &equal), S_FALSE);
  EXPECT_EQ(As<IDomainInternal>(domain)->ContentsEqual(nullptr, &equal), E_POINTER);

  // Copying into a domain appends: an equal value already there fails the copy.
  EXPECT_EQ(As<IDomainInternal>(domain)->CopyTo(otherType.Get()), kCodedValueExists);
  // Reads the refusal's error text away so that it is not taken for the result of a later call.
  PendingError();
  // The copy already has both codes, so copying the same source into it again collides as well.
  EXPECT_EQ(As<IDuplicable>(copy)->CopyFrom(domain.Get()), kCodedValueExists);
  PendingError();
  // A target without codes has nothing to collide with, so here the copy goes through and the two
  // then compare equal.
  auto empty = NewCoded(u"Empty");
  EXPECT_EQ(As<IDuplicable>(empty)->CopyFrom(domain.Get()), S_OK);
  EXPECT_EQ(As<IDuplicable>(empty)->ContentEquals(domain.Get(), &equal), S_OK);
  auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
  // An object of another class fails a copy but merely compares unequal, so ContentEquals may be
  // asked about a foreign object without handling an error.
  EXPECT_EQ(As<IDuplicable>(empty)->CopyFrom(properties.Get()), E_FAIL) << "another class";
  EXPECT_EQ(As<IDuplicable>(empty)->ContentEquals(properties.Get(), &equal), S_FALSE);
}

// Sets up two classes whose STATE field names the domain "Status" as its default, opens both, then
// stores that domain. Those field records are what lead a domain to the classes it must lock, so
// their text and the domain's name have to agree.
class CodedValueDomainLockTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    for (const char16_t* name : {u"POLES", u"WIRES"}) {
      CreateTable(name, MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"STATE", kFieldTypeInteger}}));
      // The class ID is looked up by name in GDB_ObjectClasses, so the table must have been
      // created first; otherwise the SELECT yields no row, the INSERT adds nothing and still
      // succeeds.
      ASSERT_EQ(Execute((u"INSERT INTO GDB_FieldInfo (ClassID, FieldName, DefaultDomainName) SELECT ID, 'STATE', "
                         u"'Status' FROM GDB_ObjectClasses WHERE Name = '" +
                         std::u16string(name) + u"'")
                            .c_str()),
                S_OK);
    }
    // The classes the workspace has open, each holding the shared lock an open class takes.
    for (const char16_t* name : {u"POLES", u"WIRES"}) {
      InterfacePtr<IObjectClassSchema> opened;
      ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->OpenClassByName(BString(name), opened.Reset()), S_OK);
      // Keeping the reference keeps the class open, and with it the shared lock, for the length of
      // the test.
      classes_.push_back(opened);
    }
    auto domain = NewCoded();
    ASSERT_EQ(AddCode(domain.Get(), Variant(int32_t{1}), u"Open"), S_OK);
    LONG id = -1;
    // Storing the domain is what makes it lockable: one that was not added to a workspace is
    // refused with kClientDomainNotLockable, as TheOwnerCheckFailsClosed shows.
    ASSERT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(domain.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
    domain_ = domain;
  }
  // Empties the pending error so that a refusal provoked in one test does not show up in the next.
  ~CodedValueDomainLockTest() override { PendingError(); }

  // The class `name` of `workspace`, opened.
  static InterfacePtr<ISchemaLockImpl> ClassIn(IWorkspace* workspace, const char16_t* name) {
    InterfacePtr<IObjectClassSchema> opened;
    EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->OpenClassByName(BString(name), opened.Reset()), S_OK);
    return As<ISchemaLockImpl>(opened);
  }
  // `opened` taking a shared lock (answered S_FALSE) and giving it back: S_OK when it may.
  static HRESULT SharedLock(ISchemaLockImpl* opened) {
    // Success comes back as S_FALSE, which FAILED lets through because it looks at the sign alone.
    // The result is turned into S_OK so that tests compare against one value; on failure nothing
    // was taken, so nothing is released.
    const HRESULT hr = opened->AcquireLock(kSchemaLockShared);
    if (FAILED(hr)) return hr;
    opened->ReleaseLock();
    return S_OK;
  }
  // The interface pointer must first be cast down to the concrete class and then up to the base,
  // since the two may lie at different addresses in the object. It holds only while domain_ is a
  // CodedValueDomain, as SetUp makes it.
  DomainBase& Base() { return *static_cast<DomainBase*>(static_cast<CodedValueDomain*>(domain_.Get())); }

  std::vector<InterfacePtr<IObjectClassSchema>> classes_;
  InterfacePtr<IAttributeDomain> domain_;
};

TEST_F(CodedValueDomainLockTest, AnExclusiveLockLocksEveryClassUsingTheDomainUntilShared) {
  InterfacePtr<IWorkspace> other = OpenApart(path_);
  auto lock = As<ISchemaLockControl>(domain_);
  EXPECT_EQ(lock->ChangeSchemaLock(kSchemaLockExclusive), S_OK) << Utf16ToUtf8(PendingError());
  // 2 is the state under an exclusive lock and 1 the shared state, as the other tests read it. The
  // count is 2 for POLES and WIRES.
  EXPECT_EQ(Base().SchemaLock(), 2);
  EXPECT_EQ(Base().LockedClassCount(), 2);
  // Opened in the other workspace meanwhile, the classes hold no lock and can take none.
  auto poles = ClassIn(other.Get(), u"POLES"), wires = ClassIn(other.Get(), u"WIRES");
  EXPECT_EQ(SharedLock(poles.Get()), kSchemaLockConflict) << "the other workspace is kept out";
  EXPECT_EQ(SharedLock(wires.Get()), kSchemaLockConflict);
  EXPECT_EQ(lock->ChangeSchemaLock(kSchemaLockExclusive), S_OK) << "held already";
  EXPECT_EQ(lock->ChangeSchemaLock(kSchemaLockShared), S_OK);
  // Going back to shared lets go of the classes as well as their locks, so the count returns to
  // zero and the other workspace succeeds below.
  EXPECT_EQ(Base().LockedClassCount(), 0);
  EXPECT_EQ(SharedLock(poles.Get()), S_OK);
  EXPECT_EQ(SharedLock(wires.Get()), S_OK);
  EXPECT_EQ(lock->CurrentSchemaLocks(nullptr), E_NOTIMPL);
}

// A class that another workspace has open (holding its shared lock) refuses the exclusive lock: the
// domain gives the classes it locked before it their shared locks back and stays shared. Each class
// is the refusing one in turn, so that one of the two runs finds the other locked already, whatever
// the order.
TEST_F(CodedValueDomainLockTest, AClassRefusingTheLockUndoesTheLocksTaken) {
  InterfacePtr<IWorkspace> other = OpenApart(path_);
  const char16_t* names[] = {u"POLES", u"WIRES"};
  for (int refusing = 0; refusing < 2; ++refusing) {
    // The other workspace's lock lasts as long as this reference, that is for one pass of the
    // loop, so the next pass starts with this class free again.
    auto held = ClassIn(other.Get(), names[refusing]);
    EXPECT_EQ(As<ISchemaLockControl>(domain_)->ChangeSchemaLock(kSchemaLockExclusive), kSchemaLockConflict);
    EXPECT_EQ(Base().SchemaLock(), 1);
    EXPECT_EQ(Base().LockedClassCount(), 0);
    // With refusing at 0 this asks for WIRES, with 1 for POLES. A shared lock from the other
    // workspace is possible only if no exclusive one was left behind on it.
    EXPECT_EQ(SharedLock(ClassIn(other.Get(), names[1 - refusing]).Get()), S_OK)
        << "the lock taken before the refusal was given back";
    PendingError();
  }
  EXPECT_EQ(As<ISchemaLockControl>(domain_)->ChangeSchemaLock(kSchemaLockExclusive), S_OK) << "nothing holds them now";
  EXPECT_EQ(As<ISchemaLockControl>(domain_)->ChangeSchemaLock(kSchemaLockShared), S_OK);
}

TEST_F(CodedValueDomainLockTest, TheDomainKeepsTheClassesItLockedUntilShared) {
  ASSERT_EQ(As<ISchemaLockControl>(domain_)->ChangeSchemaLock(kSchemaLockExclusive), S_OK);
  // Drops the test's own references. The count stays at 2 because the domain holds the classes
  // itself, and it needs them to give the locks back later.
  classes_.clear();
  EXPECT_EQ(Base().LockedClassCount(), 2);
  EXPECT_EQ(As<ISchemaLockControl>(domain_)->ChangeSchemaLock(kSchemaLockShared), S_OK);
  EXPECT_EQ(Base().LockedClassCount(), 0);
  EXPECT_EQ(Base().SchemaLock(), 1);
}

TEST_F(CodedValueDomainLockTest, TheOwnerCheckFailsClosed) {
  EXPECT_EQ(As<ISchemaLockControl>(NewCoded())->ChangeSchemaLock(kSchemaLockExclusive), kClientDomainNotLockable);
  // Asking for shared succeeds even without a workspace, since a domain that holds nothing is
  // already in that state.
  EXPECT_EQ(As<ISchemaLockControl>(NewCoded())->ChangeSchemaLock(kSchemaLockShared), S_OK);
  PendingError();
  const struct {
    const char16_t* owner;
    Variant user;  // VT_EMPTY: no "USER" property
    HRESULT code;
  } cases[] = {
      {u"", Variant(), S_OK},                                // no user, no owner: owned
      {u"alice", Variant(), kDomainLockNotOwner},            // no user, an owner: not
      {u"alice", Variant(u"ALICE"), S_OK},                   // the user, ignoring case
      {u"alice", Variant(u"bob"), kDomainLockNotOwner},
      {u"", Variant(u"bob"), kDomainLockNotOwner},
      {u"alice", Variant(int32_t{5}), kPropertyNotFound},    // a "USER" that cannot be read
  };
  for (const auto& c : cases) {
    // Stands in front of the real workspace so that each case can supply its own connection
    // properties, which is where the user's name is read from.
    dictionary_test::WorkspaceStandIn standIn(workspace_.Get(), 1);
    auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
    if (c.user.vt != VT_EMPTY) properties->SetProperty(BString(u"USER"), c.user);
    standIn.SetConnectionProperties(properties.Get());
    // No class names this domain, so once the owner check passes there is nothing to lock and the
    // outcome depends on that check alone.
    auto domain = NewCoded(u"Unused");
    domain->SetOwner(BString(c.owner));
    As<IDomainInternal>(domain)->BindWorkspace(&standIn);
    EXPECT_EQ(As<ISchemaLockControl>(domain)->ChangeSchemaLock(kSchemaLockExclusive), c.code) << Utf16ToUtf8(c.owner);
    // A refusal must leave the state at 1, shared; a failed check that still raised it would be
    // caught here.
    LONG expected = c.code == S_OK ? 2 : 1;
    EXPECT_EQ(static_cast<DomainBase*>(static_cast<CodedValueDomain*>(domain.Get()))->SchemaLock(), expected);
    As<IDomainInternal>(domain)->BindWorkspace(nullptr);
    PendingError();
  }
}

TEST_F(CodedValueDomainLockTest, AStoredDomainReadsBackWithItsCodes) {
  auto domain = NewCoded(u"Kinds", kFieldTypeString);
  domain->SetDescription(BString(u"Pole kinds"));
  ASSERT_EQ(AddCode(domain.Get(), Variant(u"W"), u"Wood"), S_OK);
  ASSERT_EQ(AddCode(domain.Get(), Variant(u"S"), u"Steel"), S_OK);
  LONG id = -1;
  ASSERT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(domain.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
  // A second connection has to build the domain from what was stored, so the comparison below
  // cannot be met by the object the first one still holds.
  InterfacePtr<IWorkspace> other = OpenApart(path_);
  InterfacePtr<IAttributeDomain> read;
  ASSERT_EQ(As<IWorkspaceDomainStore>(other)->FindDomain(BString(u"Kinds"), read.Reset()), S_OK);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(As<IDomainInternal>(domain)->ContentsEqual(read.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  EXPECT_EQ(Member(read.Get(), Variant(u"S")), std::make_pair(S_OK, VARIANT_BOOL(VARIANT_TRUE)));
  // Upper and lower case still differ after the round trip, so the stored codes keep the exact
  // text.
  EXPECT_EQ(Member(read.Get(), Variant(u"s")), std::make_pair(S_OK, VARIANT_BOOL(VARIANT_FALSE)));
  InterfacePtr<IWorkspace> bound;
  // A domain handed out by the store already knows its workspace; the test does not bind it
  // itself.
  EXPECT_EQ(As<IDomainInternal>(read)->BoundWorkspace(bound.Reset()), S_OK);
}

}  // namespace
}  // namespace sqlite_test
