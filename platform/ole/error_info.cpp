#include "ole/error_info.h"

#include <utility>

#include "ole/bstr.h"
#include "ole/platform_object.h"

namespace {

// A copy of `text` for the caller; null stays null. E_OUTOFMEMORY when the copy fails.
HRESULT CopyOut(BSTR text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
  return text && !*out ? E_OUTOFMEMORY : S_OK;
}

// Replaces `field` with a copy of `text` (null clears it); the old value stays when the copy fails.
HRESULT Store(BSTR& field, LPCOLESTR text) {
  BSTR copy = text ? SysAllocString(text) : nullptr;
  if (text && !copy) return E_OUTOFMEMORY;
  SysFreeString(std::exchange(field, copy));
  return S_OK;
}

class ErrorInfo : public PlatformObject<ErrorInfo, ICreateErrorInfo, IErrorInfo> {
 public:
  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return CopyOut(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return CopyOut(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return CopyOut(helpFile_, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (!out) return E_POINTER;
    *out = helpContext_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID guid) override {
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(LPCOLESTR text) override { return Store(source_, text); }
  HRESULT SetDescription(LPCOLESTR text) override { return Store(description_, text); }
  HRESULT SetHelpFile(LPCOLESTR text) override { return Store(helpFile_, text); }
  HRESULT SetHelpContext(DWORD context) override {
    helpContext_ = context;
    return S_OK;
  }

 private:
  friend class PlatformObject<ErrorInfo, ICreateErrorInfo, IErrorInfo>;
  ErrorInfo() = default;
  ~ErrorInfo() override {
    SysFreeString(source_);
    SysFreeString(description_);
    SysFreeString(helpFile_);
  }

  GUID guid_{};
  BSTR source_ = nullptr;
  BSTR description_ = nullptr;
  BSTR helpFile_ = nullptr;
  DWORD helpContext_ = 0;
};

// The calling thread's pending error; its reference is released when the thread ends.
struct PendingError {
  IErrorInfo* info = nullptr;
  ~PendingError() {
    if (IErrorInfo* held = std::exchange(info, nullptr)) held->Release();
  }
};

thread_local PendingError pending;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (!out) return E_POINTER;
  *out = ErrorInfo::Create();
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  if (info) info->AddRef();
  // Swap first: releasing the old error may run code that sets this thread's error again.
  if (IErrorInfo* old = std::exchange(pending.info, info)) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  *out = std::exchange(pending.info, nullptr);
  return *out ? S_OK : S_FALSE;
}
