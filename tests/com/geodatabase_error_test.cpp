/*
 * Checks the error collection object, which stores added errors as records and shows them through
 * several interfaces. The fixture creates one object and queries two more interfaces from it;
 * tests add errors through collection_ and read them back through errors_, info_ or the records
 * interface. Records are numbered from 0 in the order they were added, and the error info
 * describes the first of them.
 */
#include "com/geodatabase_error.h"

#include <gtest/gtest.h>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_info_reader.h"
#include "ole/task_memory.h"
#include "wendle/bstring.h"

namespace {

using error_test::Describe;
using error_test::Described;
using error_test::Record;
using error_test::RecordsOf;
using error_test::Take;
using error_test::Uid;

// The three IDs differ from each other, so a record that mixed up its class and its interface
// would fail the comparison.
constexpr IID kFirstInterface = MakeGuid("6c0a5c4e-3b8f-4f61-9d0e-0d1f2f0a3b11");
constexpr IID kSecondInterface = MakeGuid("8d54a0f1-1b6a-4c3f-8e52-6a7e2c9d4f22");
constexpr CLSID kAddedErrorClass = MakeGuid("3e1f7b9a-5c2d-4a8e-b6f0-9d4c1e2a7b33");

class GeoDatabaseErrorTest : public testing::Test {
 protected:
  void SetUp() override {
    // Fatal assertions, because a test body run with a null interface would crash instead of
    // reporting the failure.
    ASSERT_EQ(CoCreateInstance(CLSID_GeoDatabaseError, nullptr, CLSCTX_INPROC_SERVER, IID_IGeoDatabaseErrorCollection,
                               reinterpret_cast<void**>(collection_.Reset())),
              S_OK);
    ASSERT_EQ(errors_.QueryFrom(collection_), S_OK);
    ASSERT_EQ(info_.QueryFrom(collection_), S_OK);
  }

  HRESULT Add(HRESULT code, const IID& iid, const char16_t* source, const char16_t* description, DWORD help = 0) {
    // The ID and both strings are temporaries that last until the call returns, so the tests that
    // read them back later also show that the collection keeps its own copies.
    return collection_->AddError(code, Uid(iid).Get(), BString(source), BString(description), help);
  }

  InterfacePtr<IGeoDatabaseErrorCollection> collection_;
  InterfacePtr<IGeoDatabaseErrors> errors_;
  InterfacePtr<IErrorInfo> info_;
};

TEST_F(GeoDatabaseErrorTest, NewObjectHasNoErrorsAndAnEmptyErrorInfo) {
  // Starts at -1, so the 0 expected below must have been written by the call.
  LONG count = -1;
  EXPECT_EQ(errors_->GetErrorCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Describe(info_.Get()), (Described{GUID_NULL, u"<null>", u"<null>", u"<null>", 0}));
  InterfacePtr<ISupportErrorInfo> support;
  EXPECT_EQ(support.QueryFrom(collection_), E_NOINTERFACE);
}

TEST_F(GeoDatabaseErrorTest, FirstErrorFillsTheErrorInfoAndLaterOnesLeaveIt) {
  // The help value 7 belongs to the first error alone and the second has 0, so the context in the
  // error info tells which record it came from.
  ASSERT_EQ(Add(E_FAIL, kFirstInterface, u"S", u"D", 7), S_OK);
  ASSERT_EQ(Add(E_INVALIDARG, kSecondInterface, u"S2", u"D2"), S_OK);

  LONG count = 0;
  EXPECT_EQ(errors_->GetErrorCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  // The lookup service renders the record's parameters; its help context is the lookup ID.
  const Described first{kFirstInterface, u"S", u"D", u"<null>", 7};
  EXPECT_EQ(Describe(info_.Get()), first);
  EXPECT_EQ(RecordsOf(collection_.Get()),
            (std::vector<Record>{{E_FAIL, CLSID_GeoDatabaseErrorSource, kFirstInterface, first},
                                 {E_INVALIDARG, CLSID_GeoDatabaseErrorSource, kSecondInterface,
                                  {kSecondInterface, u"S2", u"D2", u"<null>", 0}}}));
  BSTR description = nullptr;
  // Index 1 is the second error, so its text is reachable here although the error info still shows
  // the first.
  EXPECT_EQ(errors_->GetErrorDescription(1, &description), S_OK);
  EXPECT_EQ(Take(description), u"D2");
}

TEST_F(GeoDatabaseErrorTest, RecordsCarryDescriptionThenSourceAsTextParameters) {
  ASSERT_EQ(Add(E_FAIL, kFirstInterface, u"the source", u"the description"), S_OK);
  InterfacePtr<IErrorRecords> records;
  ASSERT_EQ(records.QueryFrom(collection_), S_OK);
  DISPPARAMS parameters{};
  ASSERT_EQ(records->GetErrorParameters(0, &parameters), S_OK);
  ASSERT_EQ(parameters.cArgs, 2u);
  EXPECT_EQ(parameters.cNamedArgs, 0u);
  ASSERT_EQ(parameters.rgvarg[0].vt, VT_BSTR);
  ASSERT_EQ(parameters.rgvarg[1].vt, VT_BSTR);
  // The order matters to whatever renders the record: the description is argument 0 and the source
  // argument 1.
  EXPECT_EQ(std::u16string(parameters.rgvarg[0].bstrVal), u"the description");
  EXPECT_EQ(std::u16string(parameters.rgvarg[1].bstrVal), u"the source");
  // The caller owns the parameters. The strings inside the variants are released first, since
  // freeing the array would lose the pointers to them; CoTaskMemFree accepts null when there are
  // no named arguments.
  for (UINT i = 0; i < parameters.cArgs; ++i) VariantClear(&parameters.rgvarg[i]);
  CoTaskMemFree(parameters.rgvarg);
  CoTaskMemFree(parameters.rgdispidNamedArgs);
}

TEST_F(GeoDatabaseErrorTest, AddErrorWithClassRecordsTheClassGiven) {
  // Unlike AddError, whose records carry CLSID_GeoDatabaseErrorSource, this call lets the caller
  // name the class.
  ASSERT_EQ(collection_->AddErrorWithClass(E_FAIL, Uid(kAddedErrorClass).Get(), Uid(kFirstInterface).Get(),
                                           BString(u"S"), BString(u"D"), 0),
            S_OK);
  const std::vector<Record> records = RecordsOf(collection_.Get());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].clsid, kAddedErrorClass);
  EXPECT_EQ(records[0].rendered.description, u"D");
}

TEST_F(GeoDatabaseErrorTest, BothErrorsInterfacesAreDistinctTablesAnsweringAlike) {
  InterfacePtr<IGeoDatabaseErrors2> errors2;
  ASSERT_EQ(errors2.QueryFrom(collection_), S_OK);
  // Different addresses but one identity: two interface pointers of the same object, so an error
  // added through collection_ must be seen by both.
  EXPECT_NE(static_cast<void*>(errors2.Get()), static_cast<void*>(errors_.Get()));
  EXPECT_TRUE(errors2.EqualIdentity(errors_));
  ASSERT_EQ(Add(E_FAIL, kFirstInterface, u"S", u"D"), S_OK);
  LONG count = 0;
  EXPECT_EQ(errors2->GetErrorCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  BSTR description = nullptr;
  EXPECT_EQ(errors2->GetErrorDescription(0, &description), S_OK);
  EXPECT_EQ(Take(description), u"D");
}

TEST_F(GeoDatabaseErrorTest, RefusedArgumentsLeaveTheOutValueAlone) {
  ASSERT_EQ(Add(E_FAIL, kFirstInterface, u"S", u"D"), S_OK);
  EXPECT_EQ(errors_->GetErrorCount(nullptr), E_POINTER);
  EXPECT_EQ(errors_->GetErrorDescription(0, nullptr), E_POINTER);
  struct Case {
    LONG index;
    HRESULT expected;
  };
  // With one record only index 0 is valid. A negative index and one past the end are refused with
  // different codes.
  for (const Case c : {Case{-1, kIndexOutOfRange}, Case{1, DB_E_BADRECORDNUM}}) {
    // Its own address serves as a non-null marker that the call could not produce, so any write to
    // the out value shows.
    BSTR untouched = reinterpret_cast<BSTR>(&untouched);
    EXPECT_EQ(errors_->GetErrorDescription(c.index, &untouched), c.expected) << c.index;
    EXPECT_EQ(untouched, reinterpret_cast<BSTR>(&untouched)) << c.index;
  }
  // A record the records object refuses is not added.
  InterfacePtr<IErrorRecords> records;
  ASSERT_EQ(records.QueryFrom(collection_), S_OK);
  // Goes straight to the records interface of the same object, so the count read through errors_
  // would rise if the record had been stored.
  EXPECT_EQ(records->AddErrorRecord(nullptr, 0, nullptr, nullptr, 0), E_INVALIDARG);
  LONG count = 0;
  EXPECT_EQ(errors_->GetErrorCount(&count), S_OK);
  EXPECT_EQ(count, 1);
}

}  // namespace
