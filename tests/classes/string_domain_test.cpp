// The string domain: a new domain, its one field type, the member test it does not implement, the
// interfaces it answers (no schema lock), comparisons that ignore the case of the texts, copies
// (refused from a range domain), and a domain stored through the workspace's domain store and read
// back from the reopened file.
#include <gtest/gtest.h>

#include <string>

#include "com/class_ids.h"
#include "interfaces/classes.h"
#include "interfaces/domains.h"
#include "interfaces/fields.h"
#include "ole/hand_out.h"
#include "ole/stream.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/variant.h"
#include "domain_equality.h"

namespace sqlite_test {
namespace {

using classes_test::Equal;

// The field type is set here because a domain without one compares as different, even with equal
// texts. The store test finds its domain by the name "Code".
InterfacePtr<IAttributeDomain> NewText(const char16_t* format) {
  auto domain = Create<IAttributeDomain>(CLSID_StringDomain);
  domain->SetName(BString(u"Code"));
  domain->SetDescription(BString(u"Codes"));
  EXPECT_EQ(domain->SetFieldType(kFieldTypeString), S_OK);
  EXPECT_EQ(As<IStringDomain>(domain)->SetFormat(BString(format)), S_OK);
  return domain;
}

std::u16string FormatOf(IUnknown* domain) {
  BSTR format = nullptr;
  EXPECT_EQ(As<IStringDomain>(domain)->Format(&format), S_OK);
  return Take(format);
}

// Needs both a success code and a pointer. The reference gained by asking is given back, so the
// object's count ends as it began.
bool AnswersInterface(IUnknown* object, REFIID iid) {
  void* found = nullptr;
  if (FAILED(object->QueryInterface(iid, &found)) || !found) return false;
  // The cast holds for whichever interface was asked for, since each COM interface begins with the
  // methods of IUnknown.
  static_cast<IUnknown*>(found)->Release();
  return true;
}

TEST(StringDomainTest, ANewDomainTakesOnlyTheTextTypeAndTestsNoValue) {
  auto domain = Create<IAttributeDomain>(CLSID_StringDomain);
  LONG number = 0;
  EXPECT_EQ((domain->FieldType(&number), number), -1);
  EXPECT_EQ((domain->DomainType(&number), number), kDomainTypeString);
  EXPECT_EQ(FormatOf(domain.Get()), u"");
  // -1 is refused too, although a new domain reports it, so SetFieldType cannot bring back the
  // unset state. A refused call leaves the type as it was.
  for (LONG refused : {kFieldTypeInteger, kFieldTypeDate, -1, kFieldTypeOID}) {
    EXPECT_EQ(domain->SetFieldType(refused), E_INVALIDARG) << refused;
    EXPECT_EQ((domain->FieldType(&number), number), -1);
  }
  EXPECT_EQ(domain->SetFieldType(kFieldTypeString), S_OK);
  EXPECT_EQ((domain->FieldType(&number), number), kFieldTypeString);
  EXPECT_EQ(domain->SetFieldType(kFieldTypeDouble), E_INVALIDARG);
  EXPECT_EQ((domain->FieldType(&number), number), kFieldTypeString);
  for (const Variant& value : {Variant(u"AA-99"), Variant(int32_t{1}), Variant()}) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a write of either would show.
    VARIANT_BOOL member = 7;
    EXPECT_EQ(domain->MemberOf(value, &member), E_NOTIMPL);
    EXPECT_EQ(member, 7) << "not written";
  }
  // A null BSTR stands for the empty text and is accepted as a format; a null out pointer is not.
  EXPECT_EQ(As<IStringDomain>(domain)->SetFormat(nullptr), S_OK);
  EXPECT_EQ(As<IStringDomain>(domain)->Format(nullptr), E_POINTER);

  for (REFIID iid : {IID_IAttributeDomain, IID_IDomainInternal, IID_IStringDomain, IID_IPersist, IID_IDuplicable})
    EXPECT_TRUE(AnswersInterface(domain.Get(), iid));
  // The domain answers IPersist, and so can tell its class ID, but not IPersistStream.
  for (REFIID iid : {IID_ISchemaLockControl, IID_IPersistStream, IID_IRangeDomain, IID_ICodedValueSet})
    EXPECT_FALSE(AnswersInterface(domain.Get(), iid));
  CLSID clsid{};
  EXPECT_EQ(As<IPersist>(domain)->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_StringDomain);
}

TEST(StringDomainTest, ComparedWithoutRegardToCase) {
  auto domain = NewText(u"AA-99");
  domain->SetOwner(BString(u"someone"));
  // Each case makes one change to a domain that otherwise matches: S_OK means still equal, S_FALSE
  // different. Owner and ID do not count, while both policies do. The lambdas capture nothing, so
  // they convert to plain function pointers.
  const struct {
    const char16_t* what;
    void (*change)(IAttributeDomain*);
    HRESULT hr;
  } cases[] = {
      {u"format case", [](IAttributeDomain* d) { As<IStringDomain>(d)->SetFormat(BString(u"aa-99")); }, S_OK},
      {u"name case", [](IAttributeDomain* d) { d->SetName(BString(u"CODE")); }, S_OK},
      {u"description case", [](IAttributeDomain* d) { d->SetDescription(BString(u"cODES")); }, S_OK},
      {u"owner", [](IAttributeDomain* d) { d->SetOwner(BString(u"other")); }, S_OK},
      {u"ID", [](IAttributeDomain* d) { d->SetDomainID(9); }, S_OK},
      {u"format", [](IAttributeDomain* d) { As<IStringDomain>(d)->SetFormat(BString(u"AA-9")); }, S_FALSE},
      {u"name", [](IAttributeDomain* d) { d->SetName(BString(u"Cod")); }, S_FALSE},
      {u"description", [](IAttributeDomain* d) { d->SetDescription(BString(u"")); }, S_FALSE},
      {u"merge policy", [](IAttributeDomain* d) { d->SetMergePolicy(1); }, S_FALSE},
      {u"split policy", [](IAttributeDomain* d) { d->SetSplitPolicy(2); }, S_FALSE},
  };
  for (const auto& c : cases) {
    // A new partner for each case keeps one change from reaching the next.
    auto other = NewText(u"AA-99");
    c.change(other.Get());
    EXPECT_EQ(Equal(domain.Get(), other.Get(), c.hr), c.hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE)
        << Utf16ToUtf8(c.what);
    VARIANT_BOOL equal = 7;
    // IDuplicable must reach the same verdict as the comparison above.
    EXPECT_EQ(As<IDuplicable>(domain)->ContentEquals(other.Get(), &equal), c.hr) << Utf16ToUtf8(c.what);
  }
  // Has the texts of NewText but skips SetFieldType, so its type is still -1 and that alone makes
  // the difference.
  auto unset = Create<IAttributeDomain>(CLSID_StringDomain);
  unset->SetName(BString(u"Code"));
  unset->SetDescription(BString(u"Codes"));
  As<IStringDomain>(unset)->SetFormat(BString(u"AA-99"));
  EXPECT_EQ(Equal(domain.Get(), unset.Get(), S_FALSE), VARIANT_FALSE) << "field type unset";
  VARIANT_BOOL equal = VARIANT_TRUE;
  EXPECT_EQ(As<IDomainInternal>(domain)->ContentsEqual(nullptr, &equal), E_POINTER);
  EXPECT_EQ(As<IDomainInternal>(domain)->ContentsEqual(unset.Get(), nullptr), E_POINTER);
  auto range = Create<IAttributeDomain>(CLSID_RangeDomain);
  ASSERT_EQ(As<IDomainInternal>(domain)->CopyTo(range.Get()), E_NOINTERFACE) << "common part first, then no format";
  // The failed copy has already given the range domain the common values, so the comparison gets
  // as far as the format. It then answers the error, not S_FALSE.
  EXPECT_EQ(Equal(domain.Get(), range.Get(), E_NOINTERFACE), VARIANT_FALSE);
}

TEST(StringDomainTest, CopiesTakeEverythingButTheIdAndTheWorkspace) {
  auto domain = NewText(u"AA-99");
  domain->SetOwner(BString(u"someone"));
  domain->SetDomainID(4);
  domain->SetMergePolicy(2);
  domain->SetSplitPolicy(1);
  InterfacePtr<IUnknown> copy;
  ASSERT_EQ(As<IDuplicable>(domain)->Duplicate(copy.Reset()), S_OK);
  auto copied = As<IAttributeDomain>(copy);
  // Equal although the IDs differ, 4 against -1, because the comparison leaves the ID out.
  EXPECT_EQ(Equal(domain.Get(), copied.Get(), S_OK), VARIANT_TRUE);
  EXPECT_EQ(FormatOf(copy.Get()), u"AA-99");
  LONG number = 0;
  EXPECT_EQ((copied->DomainID(&number), number), -1);
  EXPECT_EQ((copied->FieldType(&number), number), kFieldTypeString);
  EXPECT_EQ((copied->SplitPolicy(&number), number), 1);
  BSTR owner = nullptr;
  copied->Owner(&owner);
  EXPECT_EQ(Take(owner), u"someone");
  VARIANT_BOOL same = VARIANT_TRUE;
  EXPECT_EQ(As<IDuplicable>(domain)->SameInstance(copy.Get(), &same), S_FALSE);
  EXPECT_EQ(same, VARIANT_FALSE);
  // Another interface of the same object still counts as the same instance: identity is the
  // object's, not that of the pointer passed.
  EXPECT_EQ(As<IDuplicable>(domain)->SameInstance(As<IStringDomain>(domain).Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);

  auto other = NewText(u"ZZ");
  ASSERT_EQ(As<IDuplicable>(other)->CopyFrom(domain.Get()), S_OK);
  EXPECT_EQ(FormatOf(other.Get()), u"AA-99");
  auto range = Create<IAttributeDomain>(CLSID_RangeDomain);
  // Unlike CopyTo, which fails only after the common part, CopyFrom refuses another class with
  // E_FAIL and leaves the target's format alone.
  EXPECT_EQ(As<IDuplicable>(other)->CopyFrom(range.Get()), E_FAIL) << "another class";
  EXPECT_EQ(FormatOf(other.Get()), u"AA-99");
  // Here another class is simply unequal, S_FALSE, where ContentsEqual answers E_NOINTERFACE.
  EXPECT_EQ(As<IDuplicable>(other)->ContentEquals(range.Get(), &same), S_FALSE);
}

class StringDomainStoreTest : public SqliteTest {
 protected:
  ~StringDomainStoreTest() override { PendingError(); }
};

TEST_F(StringDomainStoreTest, AStoredDomainReadsBackFromTheReopenedFile) {
  // The apostrophe is the quote character of SQL text, so the format survives only if the store
  // escapes or binds it.
  auto domain = NewText(u"it's AA-99");
  LONG id = -1;
  ASSERT_EQ(As<IWorkspaceDomainStore>(workspace_)->AddDomain(domain.Get(), &id), S_OK) << Utf16ToUtf8(PendingError());
  // Reopened before the lookup, so the domain has to come from the file and not from objects the
  // first workspace held. `domain` stays in memory as the value to compare with.
  Reopen();
  InterfacePtr<IAttributeDomain> read;
  ASSERT_EQ(As<IWorkspaceDomainStore>(workspace_)->FindDomain(BString(u"Code"), read.Reset()), S_OK);
  EXPECT_EQ(FormatOf(read.Get()), u"it's AA-99");
  EXPECT_EQ(Equal(domain.Get(), read.Get(), S_OK), VARIANT_TRUE);
  LONG readId = 0;
  // `id` began as -1 and `readId` as 0, so the two agree only when the stored ID is read back.
  EXPECT_EQ((read->DomainID(&readId), readId), id);
  InterfacePtr<IUnknown> copy;
  ASSERT_EQ(As<IDuplicable>(read)->Duplicate(copy.Reset()), S_OK);
  InterfacePtr<IWorkspace> bound;
  EXPECT_EQ(As<IDomainInternal>(read)->BoundWorkspace(bound.Reset()), S_OK);
  // The domain read from the store is bound to its workspace; its duplicate is not, and S_FALSE
  // reports that without being a failure.
  EXPECT_EQ(As<IDomainInternal>(copy)->BoundWorkspace(bound.Reset()), S_FALSE);
}

}  // namespace
}  // namespace sqlite_test
