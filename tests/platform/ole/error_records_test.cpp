/*
 * Follows error records from being added to being rendered as text. AddRecord packs a description
 * and a source into DISPPARAMS, RecordInfo asks for the IErrorInfo of one record, and Read
 * flattens that into a Rendered which compares as a whole. A record's text comes from the lookup
 * service registered for its class, or from its own parameters when no such service can be had.
 * Other tests cover who owns parameters and custom objects, and which input is refused.
 * MarkingLookup reports to the tests through the global `releasedErrors`, which has to be cleared
 * before it is checked.
 */
#include "ole/error_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ole/bstr.h"
#include "ole/object_creation.h"
#include "ole/platform_factory.h"
#include "ole/registry_key.h"
#include "ole/task_memory.h"
#include "platform/ole/ole_fakes.h"

namespace {

using ole_test::NewGuid;
using ole_test::RefCount;

// Takes ownership of `text`: it is copied by its stored length and then freed, so the caller must
// not use it again. Null turns into "<null>" and so stays distinct from an empty text.
std::u16string Take(BSTR text) {
  std::u16string result = text ? std::u16string(text, SysStringLen(text)) : u"<null>";
  SysFreeString(text);
  return result;
}

// What an IErrorInfo says, in one value for comparisons.
struct Rendered {
  GUID guid{};
  std::u16string source, description, helpFile;
  DWORD helpContext = 0;
  bool operator==(const Rendered&) const = default;
};

Rendered Read(IErrorInfo* info) {
  Rendered r;
  // One variable serves three getters in turn. Take frees each text before the next call
  // overwrites the pointer, so none is leaked.
  BSTR text = nullptr;
  info->GetGUID(&r.guid);
  info->GetSource(&text);
  r.source = Take(text);
  info->GetDescription(&text);
  r.description = Take(text);
  info->GetHelpFile(&text);
  r.helpFile = Take(text);
  info->GetHelpContext(&r.helpContext);
  return r;
}

IErrorRecords* NewRecords() {
  IErrorRecords* records = nullptr;
  // EXPECT_EQ rather than ASSERT_EQ, because a fatal assertion can only be used in a function
  // returning void.
  EXPECT_EQ(
      CoCreateInstance(CLSID_EXTENDEDERRORINFO, nullptr, 7, IID_IErrorRecords, reinterpret_cast<void**>(&records)),
      S_OK);
  return records;
}

// Adds a record whose parameters are [description, source], as the library's errors carry them;
// the texts are freed before the call returns, so the record must keep copies.
HRESULT AddRecord(IErrorRecords* records, REFCLSID clsid, REFIID iid, HRESULT code, const char16_t* description,
                  const char16_t* source, DWORD lookupId, DWORD dynamicId = 0) {
  VARIANT args[2];
  args[0].vt = args[1].vt = VT_BSTR;
  args[0].bstrVal = SysAllocString(description);
  args[1].bstrVal = SysAllocString(source);
  // Two positional arguments and no named ones, which is why the array of names may be null.
  DISPPARAMS parameters{args, nullptr, 2, 0};
  ERRORINFO info{code, 0, clsid, iid, 0};
  HRESULT hr = records->AddErrorRecord(&info, lookupId, &parameters, nullptr, dynamicId);
  // The record has made its copies by now, so both texts can go whether or not the call succeeded.
  VariantClear(&args[0]);
  VariantClear(&args[1]);
  return hr;
}

Rendered RecordInfo(IErrorRecords* records, ULONG index) {
  IErrorInfo* info = nullptr;
  EXPECT_EQ(records->GetErrorInfo(index, 0x409, &info), S_OK);
  // A failed call gives an empty value, so the test reports a mismatch instead of crashing on a
  // null pointer.
  if (!info) return {};
  Rendered r = Read(info);
  info->Release();
  return r;
}

// Names `service` as the lookup service of the records of `clsid`.
void RegisterLookup(REFCLSID clsid, REFCLSID service) {
  ole::RegistryKey key;
  // The link is the path itself, CLSID\{clsid}\ExtendedErrors\{service}: the service is named by
  // the last subkey, while the default value written below is a plain label without the id.
  std::u16string path = u"CLSID\\" + ole::GuidToText(clsid) + u"\\ExtendedErrors\\" + ole::GuidToText(service);
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, path.c_str()), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteText(nullptr, u"Test Lookup Service"), ERROR_SUCCESS);
}

// A lookup service that marks what it renders and remembers the dynamic errors released.
std::vector<DWORD> releasedErrors;

// Its answers contain text that the record's parameters alone could not produce, so a test can
// tell which path rendered a record. It expects rgvarg[0] to hold a text, as AddRecord arranges.
// The help context is the lookup id plus 1000, so id 3 gives 1003.
class MarkingLookup : public PlatformObject<MarkingLookup, IErrorLookup> {
 public:
  HRESULT GetErrorDescription(HRESULT, DWORD, const DISPPARAMS* parameters, LCID, BSTR* source,
                              BSTR* description) override {
    *description = SysAllocString((u"looked up: " + std::u16string(parameters->rgvarg[0].bstrVal)).c_str());
    *source = SysAllocString(u"marking lookup");
    return S_OK;
  }
  HRESULT GetHelpInfo(HRESULT, DWORD lookupId, LCID, BSTR* helpFile, DWORD* helpContext) override {
    *helpFile = SysAllocString(u"marking.hlp");
    *helpContext = lookupId + 1000;
    return S_OK;
  }
  HRESULT ReleaseErrors(DWORD dynamicErrorId) override {
    releasedErrors.push_back(dynamicErrorId);
    return S_OK;
  }
};

TEST(ErrorRecords, RecordsRenderFromTheirParametersWithoutALookupService) {
  IErrorRecords* records = NewRecords();
  ASSERT_NE(records, nullptr);
  IErrorInfo* face = nullptr;
  ASSERT_EQ(QueryInterfaceOf(records, &face), S_OK);
  // A collection without records still has a readable face, with null texts and zero values.
  EXPECT_EQ(Read(face), (Rendered{GUID_NULL, u"<null>", u"<null>", u"<null>", 0}));

  const CLSID source = NewGuid();
  const IID first = NewGuid(), second = NewGuid();
  ASSERT_EQ(AddRecord(records, source, first, E_FAIL, u"first description", u"first source", 7), S_OK);
  ASSERT_EQ(AddRecord(records, source, second, E_INVALIDARG, u"second description", u"second source", 0), S_OK);

  ULONG count = 0;
  ASSERT_EQ(records->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  ERRORINFO basic{};
  ASSERT_EQ(records->GetBasicErrorInfo(1, &basic), S_OK);
  EXPECT_EQ(basic.hrError, E_INVALIDARG);
  EXPECT_EQ(basic.clsid, source);
  EXPECT_EQ(basic.iid, second);

  // Shows where each value comes from: the GUID is the record's interface id, not its class id,
  // the texts are the two parameters, and the help context is the lookup id 7. Parameters carry no
  // help file, so that text stays null.
  const Rendered expected{first, u"first source", u"first description", u"<null>", 7};
  EXPECT_EQ(RecordInfo(records, 0), expected);
  EXPECT_EQ(RecordInfo(records, 1).description, u"second description");
  EXPECT_EQ(Read(face), expected);  // the object's own face is its first record

  // With two records, index 2 is the first one out of range. The pointer starts non-null to show
  // that the refused call clears it.
  IErrorInfo* none = reinterpret_cast<IErrorInfo*>(1);
  EXPECT_EQ(records->GetErrorInfo(2, 0, &none), DB_E_BADRECORDNUM);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(records->GetBasicErrorInfo(2, &basic), DB_E_BADRECORDNUM);
  face->Release();
  records->Release();
}

TEST(ErrorRecords, TheRegistryNamesTheLookupServiceOfARecordsClass) {
  const CLSID lookupClass = NewGuid(), unlinkedLookup = NewGuid();
  // Stands behind lookupClass for the whole test, because the service is needed for rendering and
  // again when the records are released. unlinkedLookup gets no factory, which makes the fallback
  // case below.
  const ole::PlatformFactory lookupFactory(lookupClass, [] { return static_cast<IUnknown*>(MarkingLookup::Create()); });
  const CLSID marked = NewGuid(), unlinked = NewGuid(), standard = NewGuid();
  RegisterLookup(marked, lookupClass);
  RegisterLookup(unlinked, unlinkedLookup);  // named, but no module provides it
  RegisterLookup(standard, CLSID_GeoDatabaseErrorLookup);

  IErrorRecords* records = NewRecords();
  const IID iid = NewGuid();
  AddRecord(records, marked, iid, E_FAIL, u"D", u"S", 3, /*dynamicId=*/55);
  AddRecord(records, unlinked, iid, E_FAIL, u"D", u"S", 3);
  AddRecord(records, standard, iid, E_FAIL, u"D", u"S", 3);
  EXPECT_EQ(RecordInfo(records, 0), (Rendered{iid, u"marking lookup", u"looked up: D", u"marking.hlp", 1003}));
  // Expected for both the class whose service cannot be created and the class that names the
  // standard service. Here the help context is the lookup id 3 itself, not the 1003 that
  // MarkingLookup makes of it.
  const Rendered fromParameters{iid, u"S", u"D", u"<null>", 3};
  EXPECT_EQ(RecordInfo(records, 1), fromParameters);
  EXPECT_EQ(RecordInfo(records, 2), fromParameters);

  // Cleared right before the release, so what is found afterwards was reported by that release.
  // Only the first record belongs to MarkingLookup, so its dynamic id 55 is the single entry
  // expected.
  releasedErrors.clear();
  records->Release();
  EXPECT_EQ(releasedErrors, std::vector<DWORD>{55});
}

TEST(ErrorRecords, LookupServiceRendersTextArgumentsOnly) {
  IErrorLookup* lookup = nullptr;
  ASSERT_EQ(
      CoCreateInstance(CLSID_GeoDatabaseErrorLookup, nullptr, 7, IID_IErrorLookup, reinterpret_cast<void**>(&lookup)),
      S_OK);
  VARIANT args[2];
  // A number sits where the description belongs. It is not converted to text: the description
  // comes back null, while the source in the second slot is still delivered.
  args[0].vt = VT_I4;
  args[0].lVal = 12;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(u"source only");
  DISPPARAMS parameters{args, nullptr, 2, 0};
  BSTR source = nullptr, description = nullptr;
  ASSERT_EQ(lookup->GetErrorDescription(E_FAIL, 0, &parameters, 0x409, &source, &description), S_OK);
  EXPECT_EQ(Take(description), u"<null>");
  EXPECT_EQ(Take(source), u"source only");
  // Having no parameters at all is no error either; the call succeeds and the description is null.
  ASSERT_EQ(lookup->GetErrorDescription(E_FAIL, 0, nullptr, 0, &source, &description), S_OK);
  EXPECT_EQ(Take(description), u"<null>");
  EXPECT_EQ(lookup->GetErrorDescription(E_FAIL, 0, &parameters, 0, nullptr, &description), E_POINTER);
  // Only this argument owns memory; the integer in args[0] needs no clearing.
  VariantClear(&args[1]);
  lookup->Release();
}

TEST(ErrorRecords, ParametersAndCustomObjectsAreCopiesAndReferences) {
  IErrorRecords* records = NewRecords();
  std::atomic<int> live{0};
  auto* custom = ole_test::FakeObject::Create(NewGuid(), &live);
  VARIANT args[2];
  args[0].vt = VT_BSTR;
  args[0].bstrVal = SysAllocString(u"named");
  args[1].vt = VT_I4;
  args[1].lVal = -5;
  DISPID names[1] = {17};
  // Two arguments, one of them named. Named arguments come first in DISPPARAMS, so the id 17
  // belongs to args[0].
  DISPPARAMS given{args, names, 2, 1};
  ERRORINFO info{E_FAIL, 9, NewGuid(), NewGuid(), 0};
  ASSERT_EQ(records->AddErrorRecord(&info, 0, &given, custom, 0), S_OK);
  // Cleared before the parameters are read back, so the text found below has to come from the
  // record's own copy.
  VariantClear(&args[0]);
  EXPECT_EQ(RefCount(custom), 2u);

  DISPPARAMS copy{};
  ASSERT_EQ(records->GetErrorParameters(0, &copy), S_OK);
  ASSERT_EQ(copy.cArgs, 2u);
  ASSERT_EQ(copy.cNamedArgs, 1u);
  // Take frees what it is given, so it gets a duplicate. The BSTR inside `copy` still belongs to
  // the array and is cleared by the loop below.
  EXPECT_EQ(Take(SysAllocString(copy.rgvarg[0].bstrVal)), u"named");
  EXPECT_EQ(copy.rgvarg[1].lVal, -5);
  EXPECT_EQ(copy.rgdispidNamedArgs[0], 17);
  // The caller owns the contents of the variants and both arrays. The variants must be cleared
  // while their array still exists, so the arrays are freed last.
  for (UINT i = 0; i < copy.cArgs; ++i) VariantClear(&copy.rgvarg[i]);
  CoTaskMemFree(copy.rgvarg);
  CoTaskMemFree(copy.rgdispidNamedArgs);

  IUnknown* found = nullptr;
  ASSERT_EQ(records->GetCustomErrorObject(0, IID_IPersist, &found), S_OK);
  EXPECT_EQ(found, static_cast<IUnknown*>(custom));
  found->Release();
  ASSERT_EQ(AddRecord(records, NewGuid(), NewGuid(), E_FAIL, u"d", u"s", 0), S_OK);
  // This record was added without a custom object. Asking for one succeeds and yields null, so
  // callers have to check the pointer as well as the result.
  found = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(records->GetCustomErrorObject(1, IID_IUnknown, &found), S_OK);
  EXPECT_EQ(found, nullptr);

  records->Release();
  // The record's reference went with the collection, which takes the count from 2 back to the
  // test's own.
  EXPECT_EQ(RefCount(custom), 1u);
  custom->Release();
  EXPECT_EQ(live, 0);
}

TEST(ErrorRecords, MalformedRecordsAreRefused) {
  IErrorRecords* records = NewRecords();
  VARIANT arg;
  arg.vt = VT_I4;
  arg.lVal = 1;
  ERRORINFO info{E_FAIL, 0, NewGuid(), NewGuid(), 0};
  // Each breaks one rule: noValues counts one argument but has no array, tooManyNames has two
  // names for one argument, and noNames counts one name but has no array of names.
  DISPPARAMS noValues{nullptr, nullptr, 1, 0}, tooManyNames{&arg, nullptr, 1, 2}, noNames{&arg, nullptr, 1, 1};
  EXPECT_EQ(records->AddErrorRecord(nullptr, 0, nullptr, nullptr, 0), E_INVALIDARG);
  for (const DISPPARAMS* bad : {&noValues, &tooManyNames, &noNames})
    EXPECT_EQ(records->AddErrorRecord(&info, 0, bad, nullptr, 0), E_INVALIDARG);
  // Starts at 9 so that reading 0 shows both that the count was written and that no refused record
  // was kept.
  ULONG count = 9;
  records->GetRecordCount(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(records->GetRecordCount(nullptr), E_POINTER);
  EXPECT_EQ(records->GetBasicErrorInfo(0, nullptr), E_POINTER);
  records->Release();
}

}  // namespace
