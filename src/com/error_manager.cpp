#include "com/error_manager.h"

#include <new>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_message_table.h"
#include "com/interface_ptr.h"
#include "com/module.h"
#include "ole/bstr.h"
#include "ole/error_records.h"
#include "ole/object_creation.h"
#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/uid.h"

namespace {

// The source of every error the manager records itself.
constexpr OLECHAR kErrorSource[] = u"VORN GeoDatabase";

// A new BSTR copy of `text` held for one call; null for null text or when memory runs out.
BString CopyText(const OLECHAR* text) noexcept {
  BString copy;
  if (text) copy.Attach(SysAllocString(text));
  return copy;
}

// A UID object holding `*guid` (GUID_NULL for null); empty when memory runs out.
InterfacePtr<IUID> MakeUid(const GUID* guid) noexcept {
  InterfacePtr<IUID> uid;
  uid.Attach(UID::Create());
  if (uid) uid->SetGuid(guid ? *guid : GUID_NULL, 0);
  return uid;
}

// Adds the texts and help context of `error` to `collection` under `code` and the interface `iid`.
void CopyError(IErrorInfo* error, HRESULT code, const IID& iid, IGeoDatabaseErrorCollection* collection) noexcept {
  BString description;
  BString source;
  DWORD helpContext = 0;
  error->GetDescription(&description);
  error->GetSource(&source);
  error->GetHelpContext(&helpContext);
  collection->AddError(code, MakeUid(&iid).Get(), source, description, helpContext);
}

// Copies every record of an error-records object with its own code; a record that cannot be read
// is left out.
void CopyRecords(IErrorRecords* records, IGeoDatabaseErrorCollection* collection) noexcept {
  ULONG count = 0;
  if (FAILED(records->GetRecordCount(&count))) return;
  for (ULONG index = 0; index < count; ++index) {
    ERRORINFO basic{};
    InterfacePtr<IErrorInfo> record;
    if (FAILED(records->GetBasicErrorInfo(index, &basic)) || FAILED(records->GetErrorInfo(index, 0, record.Reset())))
      continue;
    CopyError(record.Get(), basic.hrError, basic.iid, collection);
  }
}

// Copies a plain error of another component: its texts kept, its code replaced by
// kUnderlyingDatabaseError, its GUID as the interface ID.
void CopyPlainError(IErrorInfo* error, IGeoDatabaseErrorCollection* collection) noexcept {
  GUID guid = GUID_NULL;
  if (FAILED(error->GetGUID(&guid))) guid = GUID_NULL;
  CopyError(error, kUnderlyingDatabaseError, guid, collection);
}

// Takes the thread's pending error and answers the collection a new error goes into: the pending
// error itself when it is a collection, else a new GeoDatabaseError holding a copy of it. Empty when
// no GeoDatabaseError can be made; the pending error is lost then.
InterfacePtr<IGeoDatabaseErrorCollection> TakeCollection() noexcept {
  InterfacePtr<IErrorInfo> pending;
  GetErrorInfo(0, pending.Reset());
  InterfacePtr<IGeoDatabaseErrorCollection> collection;
  if (pending && SUCCEEDED(collection.QueryFrom(pending))) return collection;
  if (FAILED(CoCreateInstance(CLSID_GeoDatabaseError, nullptr, CLSCTX_SERVER_CONTEXTS, IID_IGeoDatabaseErrorCollection,
                              reinterpret_cast<void**>(collection.Reset()))))
    return nullptr;
  if (pending) {
    InterfacePtr<IErrorRecords> records;
    if (SUCCEEDED(records.QueryFrom(pending)))
      CopyRecords(records.Get(), collection.Get());
    else
      CopyPlainError(pending.Get(), collection.Get());
  }
  return collection;
}

// Makes `collection` the thread's error information; none when it does not answer IErrorInfo.
void Publish(const InterfacePtr<IGeoDatabaseErrorCollection>& collection) noexcept {
  InterfacePtr<IErrorInfo> info;
  info.QueryFrom(collection);
  SetErrorInfo(0, info.Get());
}

// The message recorded for `code`: the table's text, else "VXT error: %ld"; then " [detail]" when
// `detail` is not empty. Null when memory runs out.
BString ReportMessage(IErrorMessageService& service, HRESULT code, BSTR detail) noexcept {
  try {
    String message;
    BString found;
    if (service.LookupErrorMessage(code, &found) == S_OK)
      message = String(found, static_cast<LONG>(found.Length()));
    else
      message.Format(u"VXT error: %ld", code);
    if (const UINT length = SysStringLen(detail); length > 0) {
      message += u" [";
      message += String(detail, static_cast<LONG>(length));
      message += u"]";
    }
    return BString(message);
  } catch (const std::bad_alloc&) {
    return BString();
  }
}

}  // namespace

ComObjectBase* CreateVxtErrorManager(IUnknown* outer) { return CreateComObject<VxtErrorManager>(outer); }

HRESULT ReportError(HRESULT code, const IID* failingInterface, const OLECHAR* detail) {
  InterfacePtr<IErrorMessageService> manager;
  if (FAILED(manager.CreateInstance(CLSID_VxtErrorManager, nullptr, CLSCTX_SERVER_CONTEXTS))) return code;
  BString detailText = CopyText(detail);
  return manager->ReportErrorChained(code, failingInterface, detailText);
}

HRESULT ReportUnlessReported(HRESULT code, const IID* failingInterface, const OLECHAR* detail) {
  if (SUCCEEDED(code)) return code;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    SetErrorInfo(0, info);  // GetErrorInfo took it: put it back
    info->Release();
    return code;
  }
  return ReportError(code, failingInterface, detail);
}

HRESULT VxtErrorManager::LookupErrorMessage(HRESULT code, BSTR* message) {
  if (!message) return E_POINTER;
  *message = nullptr;
  const std::optional<uint16_t> id = FindErrorMessageId(code);
  if (!id) return S_FALSE;
  try {
    String text;
    text.LoadStringW(*id, GetResourceModule());
    *message = text.MakeBSTR();
  } catch (const std::bad_alloc&) {
  }
  return *message ? S_OK : E_OUTOFMEMORY;
}

HRESULT VxtErrorManager::ReportErrorChained(HRESULT code, const IID* failingInterface, BSTR detail) {
  InterfacePtr<IGeoDatabaseErrorCollection> collection = TakeCollection();
  if (!collection) return code;
  BString source = CopyText(kErrorSource);
  BString message = ReportMessage(*this, code, detail);
  collection->AddError(code, MakeUid(failingInterface).Get(), source, message, 0);
  Publish(collection);
  return code;
}

HRESULT VxtErrorManager::ReportErrorWithSource(HRESULT code, const CLSID* errorClass, BSTR source,
                                               const IID* failingInterface, BSTR description) {
  InterfacePtr<IGeoDatabaseErrorCollection> collection = TakeCollection();
  if (!collection) return code;
  if (errorClass)
    collection->AddErrorWithClass(code, MakeUid(errorClass).Get(), MakeUid(failingInterface).Get(), source,
                                  description, 0);
  else
    collection->AddError(code, MakeUid(failingInterface).Get(), source, description, 0);
  Publish(collection);
  return code;
}

HRESULT VxtErrorManager::ClearError() { return SetErrorInfo(0, nullptr); }
