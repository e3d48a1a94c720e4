// Reading error information in the error tests: what an IErrorInfo says, the records of an error
// object, and the thread's pending error, each as plain values that compare in one expectation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "ole/bstr.h"
#include "ole/error_records.h"
#include "wendle/uid.h"

namespace error_test {

// The text of a BSTR, which is freed; "<null>" for null.
inline std::u16string Take(BSTR text) {
  std::u16string result = text ? std::u16string(text, SysStringLen(text)) : u"<null>";
  SysFreeString(text);
  return result;
}

// What an IErrorInfo answers.
struct Described {
  GUID guid{};
  std::u16string source, description, helpFile;
  DWORD helpContext = 0;
  bool operator==(const Described&) const = default;
};

inline Described Describe(IErrorInfo* info) {
  Described d;
  BSTR text = nullptr;
  EXPECT_EQ(info->GetGUID(&d.guid), S_OK);
  EXPECT_EQ(info->GetSource(&text), S_OK);
  d.source = Take(text);
  EXPECT_EQ(info->GetDescription(&text), S_OK);
  d.description = Take(text);
  EXPECT_EQ(info->GetHelpFile(&text), S_OK);
  d.helpFile = Take(text);
  EXPECT_EQ(info->GetHelpContext(&d.helpContext), S_OK);
  return d;
}

// One record of an error-records object: its ERRORINFO and its rendering in locale 0x409.
struct Record {
  HRESULT code;
  CLSID clsid;
  IID iid;
  Described rendered;
  bool operator==(const Record&) const = default;
};

// The records of `errors` (which must answer IErrorRecords), in order.
inline std::vector<Record> RecordsOf(IUnknown* errors) {
  InterfacePtr<IErrorRecords> records;
  EXPECT_EQ(records.QueryFrom(errors), S_OK);
  std::vector<Record> result;
  if (!records) return result;
  ULONG count = 0;
  EXPECT_EQ(records->GetRecordCount(&count), S_OK);
  for (ULONG i = 0; i < count; ++i) {
    ERRORINFO basic{};
    EXPECT_EQ(records->GetBasicErrorInfo(i, &basic), S_OK);
    EXPECT_EQ(basic.dwMinor, 0u);
    EXPECT_EQ(basic.dispid, 0);
    InterfacePtr<IErrorInfo> info;
    EXPECT_EQ(records->GetErrorInfo(i, 0x409, info.Reset()), S_OK);
    result.push_back({basic.hrError, basic.clsid, basic.iid, info ? Describe(info.Get()) : Described{}});
  }
  return result;
}

// Takes the calling thread's pending error; empty when there is none.
inline InterfacePtr<IErrorInfo> TakeThreadError() {
  InterfacePtr<IErrorInfo> info;
  GetErrorInfo(0, info.Reset());
  return info;
}

// A UID object holding `guid`.
inline InterfacePtr<IUID> Uid(const GUID& guid) {
  InterfacePtr<IUID> uid;
  uid.Attach(UID::Create());
  if (uid) uid->SetGuid(guid, 0);
  return uid;
}

}  // namespace error_test
