/*
 * Makes reports through ReportError and the error manager, then takes the thread's pending
 * IErrorInfo and compares its records with expected plain values. The shared state is that pending
 * error: a report starts an error object or adds to the pending one, and taking the error ends the
 * chain, so two reports before a take give two records. ReportOver first plants an error from
 * elsewhere, whose contents must come out ahead of the new report. The death tests remove a class
 * in a child process and expect just the code back.
 */
#include "com/error_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_info_reader.h"
#include "com/error_message_table.h"
#include "com/module.h"
#include "com/object_map.h"
#include "com/registration.h"
#include "com/string_table.h"
#include "module/module_entry.h"
#include "ole/object_creation.h"
#include "wendle/bstring.h"
#include "wendle/guid.h"

namespace {

using error_test::Describe;
using error_test::Described;
using error_test::Record;
using error_test::RecordsOf;
using error_test::TakeThreadError;
using error_test::Uid;
using ole_detail::Code;

constexpr IID kFailingInterface = MakeGuid("b1f0c3a2-7d4e-4c59-8a61-2e3f4d5c6b44");
constexpr IID kForeignInterface = MakeGuid("c7a2e4f1-9b3d-4e6a-8c15-3f2a1d0e9b55");
constexpr CLSID kOtherErrorClass = MakeGuid("d2b6f8a3-1c4e-4f7a-9e28-4a3b2c1d0e66");
constexpr OLECHAR kSource[] = u"VORN GeoDatabase";

// What a report of the library leaves: its code, class, interface and the texts a client reads.
Record Reported(HRESULT code, const IID& iid, const char16_t* description) {
  // The interface ID appears twice because a client can read it from the record's ERRORINFO and
  // from IErrorInfo::GetGUID. No help file is expected, which Take renders as "<null>", and help
  // context 0.
  return {code, CLSID_GeoDatabaseErrorSource, iid, {iid, kSource, description, u"<null>", 0}};
}

InterfacePtr<IErrorMessageService> ErrorManager() {
  InterfacePtr<IErrorMessageService> manager;
  EXPECT_EQ(CoCreateInstance(CLSID_VxtErrorManager, nullptr, CLSCTX_INPROC_SERVER, IID_IErrorMessageService,
                             reinterpret_cast<void**>(manager.Reset())),
            S_OK);
  return manager;
}

// Leaves `pending` as the thread's error, reports E_FAIL and takes what the report left.
InterfacePtr<IErrorInfo> ReportOver(IUnknown* pending) {
  EXPECT_EQ(SetErrorInfo(0, InterfacePtr<IErrorInfo>::ConstructQuery(pending).Get()), S_OK);
  EXPECT_EQ(ReportError(E_FAIL, &kFailingInterface, nullptr), E_FAIL);
  return TakeThreadError();
}

class ErrorManagerTest : public testing::Test {
 protected:
  // A leftover error would become the first record of the next report and break the expected
  // record lists.
  void SetUp() override { SetErrorInfo(0, nullptr); }
  // Leaves no error and no idle shared error manager behind for the next test to count.
  void TearDown() override {
    SetErrorInfo(0, nullptr);
    DllCanUnloadNow();
  }
};

TEST_F(ErrorManagerTest, ReportErrorRecordsTheMessageOfTheCodeWithItsDetail) {
  struct Case {
    HRESULT code;
    const char16_t* detail;
    const char16_t* message;
  };
  // A code with a table row gives its message; one without gives "VXT error: " and the code as a
  // signed decimal: 0x80040212 is 2147746322 unsigned, and minus 4294967296 that is -2147220974. A
  // detail follows in square brackets, which null and empty details both leave out.
  const Case cases[] = {
      {E_INVALIDARG, u"name is empty", u"Invalid function arguments [name is empty]"},
      {E_INVALIDARG, nullptr, u"Invalid function arguments"},
      {E_INVALIDARG, u"", u"Invalid function arguments"},
      {Code(0x80040217), nullptr, u"Must be the owner to perform this operation."},
      {Code(0x80040212), nullptr, u"VXT error: -2147220974"},
      {Code(0x80040212), u"x", u"VXT error: -2147220974 [x]"},
      {S_OK, nullptr, u"VXT error: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << (c.detail ? "detail" : "null"));
    EXPECT_EQ(ReportError(c.code, &kFailingInterface, c.detail), c.code);
    // Taking the error in each round keeps the record count at one; left pending, it would collect
    // the next case's report too.
    InterfacePtr<IErrorInfo> error = TakeThreadError();
    ASSERT_TRUE(error);
    const Record expected = Reported(c.code, kFailingInterface, c.message);
    EXPECT_EQ(Describe(error.Get()), expected.rendered);
    EXPECT_EQ(RecordsOf(error.Get()), std::vector<Record>{expected});
  }
}

TEST_F(ErrorManagerTest, ReportsOnOneThreadPileUpInOneErrorObjectDescribingTheFirst) {
  EXPECT_EQ(ReportError(E_FAIL, &kFailingInterface, u"inner"), E_FAIL);
  EXPECT_EQ(ReportError(E_INVALIDARG, &kForeignInterface, nullptr), E_INVALIDARG);
  InterfacePtr<IErrorInfo> error = TakeThreadError();
  ASSERT_TRUE(error);
  const Record first = Reported(E_FAIL, kFailingInterface, u"General function failure [inner]");
  // Read as one IErrorInfo, the object answers for its oldest record, which is also the one at
  // index 0.
  EXPECT_EQ(Describe(error.Get()), first.rendered);
  EXPECT_EQ(RecordsOf(error.Get()),
            (std::vector<Record>{first, Reported(E_INVALIDARG, kForeignInterface, u"Invalid function arguments")}));
  // Taking the error ends the chain: the next report starts a new object.
  EXPECT_EQ(ReportError(E_FAIL, &kFailingInterface, nullptr), E_FAIL);
  InterfacePtr<IErrorInfo> next = TakeThreadError();
  // `error` still holds the old object, so the new one cannot reuse its address and pass for it.
  EXPECT_TRUE(next.NotEqualIdentity(error));
  EXPECT_EQ(RecordsOf(next.Get()).size(), 1u);
}

TEST_F(ErrorManagerTest, PendingErrorOfAnotherComponentBecomesTheFirstError) {
  // This kind of error object has no place for an HRESULT, so the copied record gets
  // kUnderlyingDatabaseError. Its class becomes the library's source class, while interface,
  // source text, description and help context 5 are kept.
  InterfacePtr<ICreateErrorInfo> foreign;
  ASSERT_EQ(CreateErrorInfo(foreign.Reset()), S_OK);
  foreign->SetGUID(kForeignInterface);
  foreign->SetSource(u"Other.Component");
  foreign->SetDescription(u"the disk is full");
  foreign->SetHelpContext(5);
  InterfacePtr<IErrorInfo> error = ReportOver(foreign.Get());
  ASSERT_TRUE(error);
  const Record copied{kUnderlyingDatabaseError, CLSID_GeoDatabaseErrorSource, kForeignInterface,
                      {kForeignInterface, u"Other.Component", u"the disk is full", u"<null>", 5}};
  EXPECT_EQ(Describe(error.Get()), copied.rendered);
  EXPECT_EQ(RecordsOf(error.Get()),
            (std::vector<Record>{copied, Reported(E_FAIL, kFailingInterface, u"General function failure")}));
}

TEST_F(ErrorManagerTest, PendingErrorRecordsAreCopiedWithTheirOwnCodes) {
  InterfacePtr<IErrorRecords> foreign;
  ASSERT_EQ(CoCreateInstance(CLSID_EXTENDEDERRORINFO, nullptr, CLSCTX_INPROC_SERVER, IID_IErrorRecords,
                             reinterpret_cast<void**>(foreign.Reset())),
            S_OK);
  const HRESULT codes[] = {Code(0x80040E14), Code(0x80040E37)};
  for (HRESULT code : codes) {
    VARIANT texts[2];
    VariantInit(&texts[0]);
    VariantInit(&texts[1]);
    texts[0].vt = texts[1].vt = VT_BSTR;
    BString description(u"provider says no"), source(u"Provider");
    texts[0].bstrVal = description;
    texts[1].bstrVal = source;
    // The arguments are positional, none named: description at index 0, source at index 1.
    DISPPARAMS parameters{texts, nullptr, 2, 0};
    // Minor code 3, kOtherErrorClass and dispatch ID 9 are set so that their loss shows: the
    // copies have the library's class, and RecordsOf expects 0 for the other two.
    const ERRORINFO info{code, 3, kOtherErrorClass, kForeignInterface, 9};
    // Lookup ID 4 is what the copy later answers as its help context.
    ASSERT_EQ(foreign->AddErrorRecord(&info, 4, &parameters, nullptr, 0), S_OK);
  }
  InterfacePtr<IErrorInfo> error = ReportOver(foreign.Get());
  ASSERT_TRUE(error);
  // The report builds a new object here instead of adding to the foreign one, though that one also
  // holds records.
  EXPECT_TRUE(error.NotEqualIdentity(foreign));
  const Described copied{kForeignInterface, u"Provider", u"provider says no", u"<null>", 4};
  EXPECT_EQ(RecordsOf(error.Get()),
            (std::vector<Record>{{codes[0], CLSID_GeoDatabaseErrorSource, kForeignInterface, copied},
                                 {codes[1], CLSID_GeoDatabaseErrorSource, kForeignInterface, copied},
                                 Reported(E_FAIL, kFailingInterface, u"General function failure")}));
}

TEST_F(ErrorManagerTest, PendingGeoDatabaseErrorIsAppendedTo) {
  InterfacePtr<IGeoDatabaseErrorCollection> own;
  ASSERT_EQ(CoCreateInstance(CLSID_GeoDatabaseError, nullptr, CLSCTX_INPROC_SERVER, IID_IGeoDatabaseErrorCollection,
                             reinterpret_cast<void**>(own.Reset())),
            S_OK);
  ASSERT_EQ(own->AddError(E_ABORT, Uid(kForeignInterface).Get(), BString(u"Mine"), BString(u"stopped"), 0), S_OK);
  InterfacePtr<IErrorInfo> error = ReportOver(own.Get());
  // Same identity: the library's own error object is extended in place, so a client holding `own`
  // sees the new record as well.
  EXPECT_TRUE(error.EqualIdentity(own));
  EXPECT_EQ(RecordsOf(error.Get()),
            (std::vector<Record>{{E_ABORT, CLSID_GeoDatabaseErrorSource, kForeignInterface,
                                  {kForeignInterface, u"Mine", u"stopped", u"<null>", 0}},
                                 Reported(E_FAIL, kFailingInterface, u"General function failure")}));
}

TEST_F(ErrorManagerTest, LookupErrorMessageAnswersEveryRowsTextAndNothingElse) {
  // The expected texts are the built-in ones, which a localised module may replace.
  if (GetResourceModule() != ModuleInstance()) GTEST_SKIP() << "a localised resource module is in use";
  InterfacePtr<IErrorMessageService> manager = ErrorManager();
  ASSERT_TRUE(manager);
  std::map<UINT, std::u16string> texts;
  for (const ModuleString& row : ErrorMessageStrings()) texts.emplace(row.id, row.text);
  for (const ErrorMessageEntry& row : ErrorMessageTable()) {
    BString message;
    ASSERT_EQ(manager->LookupErrorMessage(row.code, &message), S_OK) << std::hex << row.code;
    EXPECT_EQ(std::u16string(message, message.Length()), texts.at(row.messageId)) << std::hex << row.code;
  }

  EXPECT_EQ(manager->LookupErrorMessage(E_FAIL, nullptr), E_POINTER);
  // Starts as a non-null junk value, so the null check below proves that the call cleared it.
  // S_FALSE is a success code, so SUCCEEDED alone does not tell a found message from a missing
  // one.
  BSTR message = reinterpret_cast<BSTR>(&message);
  EXPECT_EQ(manager->LookupErrorMessage(Code(0x80040212), &message), S_FALSE);
  EXPECT_EQ(message, nullptr);
}

TEST_F(ErrorManagerTest, ReportErrorWithSourceKeepsTheCallersTexts) {
  InterfacePtr<IErrorMessageService> manager = ErrorManager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->ReportErrorWithSource(E_INVALIDARG, &kOtherErrorClass, BString(u"Caller"), &kFailingInterface,
                                           BString(u"own words")),
            E_INVALIDARG);
  // A null class falls back to the library's source class; both calls add to the same pending
  // object.
  EXPECT_EQ(manager->ReportErrorWithSource(E_FAIL, nullptr, BString(u"Caller"), &kForeignInterface,
                                           BString(u"more words")),
            E_FAIL);
  InterfacePtr<IErrorInfo> error = TakeThreadError();
  ASSERT_TRUE(error);
  EXPECT_EQ(RecordsOf(error.Get()),
            (std::vector<Record>{{E_INVALIDARG, kOtherErrorClass, kFailingInterface,
                                  {kFailingInterface, u"Caller", u"own words", u"<null>", 0}},
                                 {E_FAIL, CLSID_GeoDatabaseErrorSource, kForeignInterface,
                                  {kForeignInterface, u"Caller", u"more words", u"<null>", 0}}}));

  // Gives ClearError something to clear; the error before it was already taken.
  EXPECT_EQ(ReportError(E_FAIL, &kFailingInterface, nullptr), E_FAIL);
  EXPECT_EQ(manager->ClearError(), S_OK);
  EXPECT_FALSE(TakeThreadError());
}

TEST_F(ErrorManagerTest, ClientsReadMessageAndSourceWithAndWithoutTheLookupRegistration) {
  const std::u16string key = u"CLSID\\" + Guid(CLSID_GeoDatabaseErrorSource).Text();
  // The registered round comes first, so the second deletes the key the first one wrote. Both
  // rounds expect the same texts and records: reading them must not depend on the registration.
  for (bool registered : {true, false}) {
    SCOPED_TRACE(registered ? "registered" : "not registered");
    if (registered)
      ASSERT_TRUE(RegisterExtendedErrors(CLSID_GeoDatabaseErrorSource, CLSID_GeoDatabaseErrorLookup,
                                         u"GeoDatabase Error Lookup Service"));
    else
      DeleteKeyTree(HKEY_CLASSES_ROOT, key.c_str());
    EXPECT_EQ(ReportError(E_INVALIDARG, &kFailingInterface, u"d"), E_INVALIDARG);
    InterfacePtr<IErrorInfo> error = TakeThreadError();
    ASSERT_TRUE(error);
    const Record expected = Reported(E_INVALIDARG, kFailingInterface, u"Invalid function arguments [d]");
    EXPECT_EQ(Describe(error.Get()), expected.rendered);
    EXPECT_EQ(RecordsOf(error.Get()), std::vector<Record>{expected});
  }
}

TEST_F(ErrorManagerTest, ErrorInformationStaysOnTheReportingThread) {
  EXPECT_EQ(ReportError(E_FAIL, &kFailingInterface, u"here"), E_FAIL);
  // Both variables start at values the expectations reject, so a thread that did not do its work
  // fails the test.
  bool seenThere = true;
  std::size_t reportedThere = 0;
  std::thread other([&] {
    seenThere = static_cast<bool>(TakeThreadError());
    ReportError(E_INVALIDARG, &kFailingInterface, u"there");
    InterfacePtr<IErrorInfo> own = TakeThreadError();
    reportedThere = own ? RecordsOf(own.Get()).size() : 0;
  });
  // The lambda writes the locals by reference, so they may be read only after the join.
  other.join();
  EXPECT_FALSE(seenThere);
  EXPECT_EQ(reportedThere, 1u);
  InterfacePtr<IErrorInfo> error = TakeThreadError();
  ASSERT_TRUE(error);
  EXPECT_EQ(RecordsOf(error.Get()),
            std::vector<Record>{Reported(E_FAIL, kFailingInterface, u"General function failure [here]")});
}

// Removes the class from the class table of a forked test process, so that it cannot be created.
void RevokeClass(REFCLSID clsid) {
  for (const ObjectMapEntry& entry : ModuleObjectMap().Entries())
    if (*entry.ClassId == clsid) CoRevokeClassObject(entry.classTableCookie);
}

// The verdict travels in the exit code: 0 only if ReportError returned E_FAIL and left no error.
// _Exit ends the child without running static destructors or exit handlers, and the parent's class
// table stays as it was.
TEST(ErrorManagerDeathTest, WithoutErrorManagerTheCodeComesBackWithoutErrorInformation) {
  EXPECT_EXIT(
      {
        RevokeClass(CLSID_VxtErrorManager);
        const bool ok = ReportError(E_FAIL, &kFailingInterface, u"lost") == E_FAIL && !TakeThreadError();
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The manager's class stays registered and only the error object's class is revoked. The thread
// ends up with neither the foreign error nor a new one, so the returned code is all a caller has
// left.
TEST(ErrorManagerDeathTest, WithoutErrorObjectThePendingErrorIsLostAndTheCodeComesBack) {
  EXPECT_EXIT(
      {
        InterfacePtr<ICreateErrorInfo> foreign;
        CreateErrorInfo(foreign.Reset());
        SetErrorInfo(0, InterfacePtr<IErrorInfo>::ConstructQuery(foreign).Get());
        RevokeClass(CLSID_GeoDatabaseError);
        const bool ok = ReportError(E_FAIL, &kFailingInterface, nullptr) == E_FAIL && !TakeThreadError();
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
