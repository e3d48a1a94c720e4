/*
 * Checks error objects and the pending error that each thread can hold. An error is filled through
 * ICreateErrorInfo and read through the IErrorInfo face of the same object, whose getters hand out
 * texts the caller must free. The pending-error tests follow ownership by reference count:
 * SetErrorInfo adds a reference for the thread, and GetErrorInfo moves it to the caller. Tests
 * that set an error on their own thread take or clear it before they end, so nothing stays pending
 * for the next one.
 */
#include "ole/error_info.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ole/bstr.h"
#include "platform/ole/ole_fakes.h"

namespace {

using ole_test::RefCount;

// Reads a text through one of IErrorInfo's getters; "<null>" for a null BSTR.
std::u16string Text(IErrorInfo* info, HRESULT (IErrorInfo::*get)(BSTR*)) {
  BSTR text = nullptr;
  EXPECT_EQ((info->*get)(&text), S_OK);
  // The null check has to come first, because SysStringLen gives 0 for a null BSTR as well as for
  // an empty one.
  std::u16string result = text ? std::u16string(text, SysStringLen(text)) : u"<null>";
  SysFreeString(text);
  return result;
}

// Hands the caller the single reference to a new error: the query raises the count to 2 and
// dropping `create` brings it back to 1. The reference counts checked below build on that.
IErrorInfo* NewErrorInfo(const char16_t* description) {
  ICreateErrorInfo* create = nullptr;
  EXPECT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(description);
  IErrorInfo* info = nullptr;
  EXPECT_EQ(QueryInterfaceOf(create, &info), S_OK);
  create->Release();
  return info;
}

TEST(ErrorInfo, KeepsWhatWasSetAndAnswersEmptyValuesOtherwise) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(QueryInterfaceOf(create, &info), S_OK);

  // Both variables start with values other than the expected ones, so a getter that succeeds
  // without writing is noticed.
  GUID guid = ole_test::NewGuid();
  DWORD context = 99;
  EXPECT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, GUID_NULL);
  EXPECT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 0u);
  EXPECT_EQ(Text(info, &IErrorInfo::GetDescription), u"<null>");

  const GUID set = ole_test::NewGuid();
  create->SetGUID(set);
  create->SetSource(u"Source");
  create->SetDescription(u"First");
  create->SetDescription(u"Second");
  create->SetHelpFile(u"");
  create->SetHelpContext(42);
  info->GetGUID(&guid);
  info->GetHelpContext(&context);
  EXPECT_EQ(guid, set);
  EXPECT_EQ(context, 42u);
  EXPECT_EQ(Text(info, &IErrorInfo::GetSource), u"Source");
  EXPECT_EQ(Text(info, &IErrorInfo::GetDescription), u"Second");
  EXPECT_EQ(Text(info, &IErrorInfo::GetHelpFile), u"");  // empty is kept apart from unset

  create->SetSource(nullptr);
  EXPECT_EQ(Text(info, &IErrorInfo::GetSource), u"<null>");
  EXPECT_EQ(info->GetDescription(nullptr), E_POINTER);
  info->Release();
  create->Release();
}

TEST(ErrorInfo, PendingErrorIsPerThreadAndTakenOnce) {
  IErrorInfo* info = NewErrorInfo(u"pending");
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
  EXPECT_EQ(RefCount(info), 2u);

  // Starts non-null so that the check after the join shows the call cleared it.
  IErrorInfo* seenElsewhere = info;
  std::thread([&] { EXPECT_EQ(GetErrorInfo(0, &seenElsewhere), S_FALSE); }).join();
  EXPECT_EQ(seenElsewhere, nullptr);

  IErrorInfo* taken = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  EXPECT_EQ(taken, info);
  EXPECT_EQ(RefCount(info), 2u);  // the thread's reference moved to the caller
  taken->Release();
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
  EXPECT_EQ(taken, nullptr);

  // Replacing and clearing release the thread's reference.
  SetErrorInfo(0, info);
  IErrorInfo* other = NewErrorInfo(u"other");
  SetErrorInfo(0, other);
  EXPECT_EQ(RefCount(info), 1u);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(RefCount(other), 1u);
  other->Release();
  info->Release();
}

TEST(ErrorInfo, ThreadEndingReleasesItsPendingError) {
  IErrorInfo* info = NewErrorInfo(u"left behind");
  std::thread([&] { SetErrorInfo(0, info); }).join();
  EXPECT_EQ(RefCount(info), 1u);
  info->Release();
}

TEST(ErrorInfo, RefusesReservedValuesAndNullPointers) {
  IErrorInfo* info = NewErrorInfo(u"kept");
  SetErrorInfo(0, info);
  EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
  IErrorInfo* out = info;
  EXPECT_EQ(GetErrorInfo(1, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_POINTER);
  EXPECT_EQ(GetErrorInfo(0, &out), S_OK);  // still pending after the refusals
  // Two references are left, the one just taken from the thread and the one from NewErrorInfo,
  // hence two releases.
  out->Release();
  info->Release();
  EXPECT_EQ(CreateErrorInfo(nullptr), E_POINTER);
}

}  // namespace
