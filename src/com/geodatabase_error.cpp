/*
 * Keeps a list of error records and shows the first of them through the plain error-information
 * interface. Reads of the list and of that interface are passed to two platform objects made in
 * the constructor. Both ways of adding an error build a record in AddRecord and pass it through
 * AddErrorRecord, which stores it and then calls MirrorFirstRecord to refresh the plain object.
 * The forwarding methods use the two objects without a null test, so they depend on the check in
 * the creation function.
 */
#include "com/geodatabase_error.h"

#include <new>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "ole/object_creation.h"
#include "wendle/bstring.h"
#include "wendle/guid.h"

namespace {

// The locale in which the first record is rendered for the IErrorInfo face and for descriptions.
constexpr LCID kEnglishLocale = 0x409;

}  // namespace

GeoDatabaseError::GeoDatabaseError(IUnknown* outer) noexcept : ComObjectOn(outer) {
  // Both pointers refer to one object, so what is set through createErrorInfo_ is what errorInfo_
  // answers. A failure here or below leaves a pointer empty, which is the only sign of it, as a
  // constructor returns no result.
  if (SUCCEEDED(CreateErrorInfo(createErrorInfo_.Reset()))) errorInfo_.QueryFrom(createErrorInfo_);
  CoCreateInstance(CLSID_EXTENDEDERRORINFO, nullptr, CLSCTX_SERVER_CONTEXTS, IID_IErrorRecords,
                   reinterpret_cast<void**>(records_.Reset()));
}

// Every operation relies on both platform objects, so an object missing either is never handed out.
ComObjectBase* CreateGeoDatabaseError(IUnknown* outer) {
  auto* object = new (std::nothrow) GeoDatabaseError(outer);
  // createErrorInfo_ needs no test of its own, because errorInfo_ can only be filled from it.
  if (object && !(object->errorInfo_ && object->records_)) {
    object->Destroy();
    return nullptr;
  }
  return object;
}

HRESULT GeoDatabaseError::GetGUID(GUID* guid) { return errorInfo_->GetGUID(guid); }
HRESULT GeoDatabaseError::GetSource(BSTR* source) { return errorInfo_->GetSource(source); }
HRESULT GeoDatabaseError::GetDescription(BSTR* description) { return errorInfo_->GetDescription(description); }
HRESULT GeoDatabaseError::GetHelpFile(BSTR* helpFile) { return errorInfo_->GetHelpFile(helpFile); }
HRESULT GeoDatabaseError::GetHelpContext(DWORD* helpContext) { return errorInfo_->GetHelpContext(helpContext); }

HRESULT GeoDatabaseError::AddErrorRecord(const ERRORINFO* info, DWORD lookupId, const DISPPARAMS* parameters,
                                         IUnknown* customError, DWORD dynamicErrorId) {
  const HRESULT hr = records_->AddErrorRecord(info, lookupId, parameters, customError, dynamicErrorId);
  if (FAILED(hr)) return hr;
  // The result is dropped because the record is already stored by now; reporting a failure would
  // make the caller think that nothing was added.
  MirrorFirstRecord();
  return S_OK;
}

HRESULT GeoDatabaseError::GetBasicErrorInfo(ULONG index, ERRORINFO* info) {
  return records_->GetBasicErrorInfo(index, info);
}
HRESULT GeoDatabaseError::GetCustomErrorObject(ULONG index, REFIID iid, IUnknown** out) {
  return records_->GetCustomErrorObject(index, iid, out);
}
HRESULT GeoDatabaseError::GetErrorInfo(ULONG index, LCID lcid, IErrorInfo** out) {
  return records_->GetErrorInfo(index, lcid, out);
}
HRESULT GeoDatabaseError::GetErrorParameters(ULONG index, DISPPARAMS* parameters) {
  return records_->GetErrorParameters(index, parameters);
}
HRESULT GeoDatabaseError::GetRecordCount(ULONG* count) { return records_->GetRecordCount(count); }

HRESULT GeoDatabaseError::GetErrorCount(LONG* count) {
  if (!count) return E_POINTER;
  ULONG records = 0;
  // A failed count is reported as zero errors with S_OK, so callers cannot tell it from an empty
  // list.
  if (FAILED(GetRecordCount(&records))) records = 0;
  *count = static_cast<LONG>(records);
  return S_OK;
}

HRESULT GeoDatabaseError::GetErrorDescription(LONG index, BSTR* description) {
  if (!description) return E_POINTER;
  // Must come before the cast, which would turn -1 into 4294967295. An index past the end is left
  // to the records object to judge.
  if (index < 0) return kIndexOutOfRange;
  InterfacePtr<IErrorInfo> record;
  const HRESULT hr = GetErrorInfo(static_cast<ULONG>(index), kEnglishLocale, record.Reset());
  if (FAILED(hr)) return hr;
  return record->GetDescription(description);
}

HRESULT GeoDatabaseError::AddError(HRESULT code, IUID* interfaceId, BSTR source, BSTR description,
                                   DWORD helpContext) {
  return AddRecord(code, CLSID_GeoDatabaseErrorSource, interfaceId, source, description, helpContext);
}

HRESULT GeoDatabaseError::AddErrorWithClass(HRESULT code, IUID* classId, IUID* interfaceId, BSTR source,
                                            BSTR description, DWORD helpContext) {
  return AddRecord(code, Guid(classId), interfaceId, source, description, helpContext);
}

HRESULT GeoDatabaseError::AddRecord(HRESULT code, REFCLSID classId, IUID* interfaceId, BSTR source, BSTR description,
                                    DWORD helpContext) noexcept {
  const ERRORINFO info{code, 0, classId, Guid(interfaceId), 0};
  // The parameters refer to the caller's texts for the time of the call; the records object copies them.
  VARIANT texts[2];
  // The variants only borrow the caller's strings, so they are not cleared afterwards:
  // VariantClear would free texts that the caller still owns.
  VariantInit(&texts[0]);
  VariantInit(&texts[1]);
  texts[0].vt = VT_BSTR;
  texts[0].bstrVal = description;
  texts[1].vt = VT_BSTR;
  texts[1].bstrVal = source;
  // Two positional arguments and no named ones.
  DISPPARAMS parameters{texts, nullptr, 2, 0};
  const HRESULT hr = AddErrorRecord(&info, helpContext, &parameters, nullptr, 0);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT GeoDatabaseError::MirrorFirstRecord() noexcept {
  ULONG count = 0;
  HRESULT hr = GetRecordCount(&count);
  if (FAILED(hr)) return hr;
  // The new record is already counted here: the first add gives 1 and is mirrored, the second
  // gives 2 and leaves the first record's texts in place.
  if (count != 1) return S_FALSE;
  InterfacePtr<IErrorInfo> first;
  hr = GetErrorInfo(0, kEnglishLocale, first.Reset());
  if (FAILED(hr)) return hr;
  BString text;
  GUID guid{};
  DWORD helpContext = 0;
  // Each field is copied on its own, so one that cannot be read keeps its earlier value and does
  // not stop the rest.
  if (SUCCEEDED(first->GetDescription(&text))) createErrorInfo_->SetDescription(text);
  if (SUCCEEDED(first->GetHelpFile(&text))) createErrorInfo_->SetHelpFile(text);
  if (SUCCEEDED(first->GetSource(&text))) createErrorInfo_->SetSource(text);
  if (SUCCEEDED(first->GetGUID(&guid))) createErrorInfo_->SetGUID(guid);
  if (SUCCEEDED(first->GetHelpContext(&helpContext))) createErrorInfo_->SetHelpContext(helpContext);
  return S_OK;
}
