/*
 * Stores errors as records and turns them into readable texts only when a caller asks.
 * AddErrorRecord builds a complete record from the caller's data and appends it. Reading the texts
 * goes through Render, which finds the lookup service for the record's class, asks it for source,
 * description and help, and copies the answers into a new error-information object. The IErrorInfo
 * getters share one such rendering of the first record, while GetErrorInfo renders afresh on each
 * call. Lookup services are not kept between calls; destruction finds them again for records that
 * carry a dynamic error ID.
 */
#include "ole/error_records.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "ole/bstr.h"
#include "ole/held_ref.h"
#include "ole/object_creation.h"
#include "ole/platform_object.h"
#include "ole/registry_key.h"
#include "ole/task_memory.h"

namespace {

// The values of an argument list, owned.
class ArgumentList {
 public:
  ArgumentList() = default;
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;
  // Moving empties the source vectors, so the moved-from list clears no values and each VARIANT is
  // cleared by one owner. With copying deleted, a shallow copy that would clear the same values
  // twice cannot be made.
  ArgumentList(ArgumentList&& other) noexcept = default;
  ~ArgumentList() {
    for (VARIANT& v : values_) VariantClear(&v);
  }

  // Copies the values and names of `parameters` (null: none). Throws std::bad_alloc.
  HRESULT CopyFrom(const DISPPARAMS* parameters) {
    if (!parameters) return S_OK;
    // A count without its array is rejected, and so are more names than values: cArgs 2 with
    // cNamedArgs 3 fails here, before anything is copied.
    if ((parameters->cArgs && !parameters->rgvarg) || parameters->cNamedArgs > parameters->cArgs ||
        (parameters->cNamedArgs && !parameters->rgdispidNamedArgs))
      return E_INVALIDARG;
    // Reserving first means push_back below cannot reallocate and throw while `copy` holds a value
    // that the list does not own yet.
    values_.reserve(parameters->cArgs);
    for (UINT i = 0; i < parameters->cArgs; ++i) {
      VARIANT copy;
      VariantInit(&copy);
      HRESULT hr = VariantCopy(&copy, &parameters->rgvarg[i]);
      // Values copied before the failure stay in the list and are cleared by its destructor, so a
      // list that failed to copy should be discarded, as AddErrorRecord does.
      if (FAILED(hr)) return hr;
      values_.push_back(copy);
    }
    names_.assign(parameters->rgdispidNamedArgs, parameters->rgdispidNamedArgs + parameters->cNamedArgs);
    return S_OK;
  }

  // A view for the lookup service; valid while the list lives.
  DISPPARAMS View() {
    // Shares the list's storage without copying, so the receiver must not clear or free anything.
    // Empty arrays are passed as null.
    return {values_.empty() ? nullptr : values_.data(), names_.empty() ? nullptr : names_.data(), UINT(values_.size()),
            UINT(names_.size())};
  }

  // Task-allocated copies for a caller; written only on success.
  HRESULT CopyOut(DISPPARAMS& out) const {
    VARIANT* values = nullptr;
    DISPID* names = nullptr;
    if (!values_.empty() && !(values = static_cast<VARIANT*>(CoTaskMemAlloc(values_.size() * sizeof(VARIANT)))))
      return E_OUTOFMEMORY;
    if (!names_.empty() && !(names = static_cast<DISPID*>(CoTaskMemAlloc(names_.size() * sizeof(DISPID))))) {
      CoTaskMemFree(values);
      return E_OUTOFMEMORY;
    }
    // VariantCopy clears its destination before writing, so the raw task memory must first hold
    // valid empty VARIANTs.
    for (size_t i = 0; i < values_.size(); ++i) VariantInit(&values[i]);
    for (size_t i = 0; i < values_.size(); ++i) {
      HRESULT hr = VariantCopy(&values[i], &values_[i]);
      if (FAILED(hr)) {
        // Undoes only the finished copies: a failure at i = 2 clears values 0 and 1, then both
        // arrays are freed and `out` stays untouched.
        for (size_t j = 0; j < i; ++j) VariantClear(&values[j]);
        CoTaskMemFree(values);
        CoTaskMemFree(names);
        return hr;
      }
    }
    if (names) std::memcpy(names, names_.data(), names_.size() * sizeof(DISPID));
    out = {values, names, UINT(values_.size()), UINT(names_.size())};
    return S_OK;
  }

 private:
  std::vector<VARIANT> values_;
  std::vector<DISPID> names_;
};

// Render uses only `clsid`, `hrError` and `iid` from `info`; the other fields are just handed back
// by GetBasicErrorInfo. `dynamicErrorId` matters only when the records object is destroyed, where
// 0 means there is nothing to release.
struct ErrorRecord {
  ERRORINFO info{};
  DWORD lookupId = 0;
  ArgumentList arguments;
  ole::HeldRef<IUnknown> customError;
  DWORD dynamicErrorId = 0;
};

// The text of positional argument `index` when it is a BSTR; null otherwise.
HRESULT TextArgument(const DISPPARAMS* parameters, UINT index, BSTR* out) {
  *out = nullptr;
  // A missing argument is not an error: index 1 with cArgs 1 gives S_OK and a null text.
  if (!parameters || index >= parameters->cArgs || !parameters->rgvarg) return S_OK;
  const VARIANT& v = parameters->rgvarg[index];
  if (v.vt != VT_BSTR || !v.bstrVal) return S_OK;
  *out = SysAllocStringLen(v.bstrVal, SysStringLen(v.bstrVal));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Works from the parameters and lookup ID alone, ignoring error code and locale. Arguments {"Table
// locked", "Engine"} with lookup ID 7 give that description and source, and help context 7.
class GeoDatabaseErrorLookup : public PlatformObject<GeoDatabaseErrorLookup, IErrorLookup> {
 public:
  HRESULT GetErrorDescription(HRESULT, DWORD, const DISPPARAMS* parameters, LCID, BSTR* source,
                              BSTR* description) override {
    if (!source || !description) return E_POINTER;
    *source = *description = nullptr;
    HRESULT hr = TextArgument(parameters, 0, description);
    if (SUCCEEDED(hr)) hr = TextArgument(parameters, 1, source);
    // If the description was copied but the source failed, the description is freed too, so a
    // failure leaves both texts null.
    if (FAILED(hr)) {
      SysFreeString(std::exchange(*description, nullptr));
      SysFreeString(std::exchange(*source, nullptr));
    }
    return hr;
  }
  HRESULT GetHelpInfo(HRESULT, DWORD lookupId, LCID, BSTR* helpFile, DWORD* helpContext) override {
    if (!helpFile || !helpContext) return E_POINTER;
    *helpFile = nullptr;
    *helpContext = lookupId;
    return S_OK;
  }
  // Nothing is kept per record, so there is nothing to forget.
  HRESULT ReleaseErrors(DWORD) override { return S_OK; }
};

// The lookup service named for `clsid` in the registry, else the built-in one; null only when
// memory runs out.
ole::HeldRef<IErrorLookup> LookupServiceOf(REFCLSID clsid) {
  // Every step must succeed for the registered service to be used. A missing key, no subkey, a
  // name that is not a GUID, a failed creation or an allocation failure while building the names
  // all fall through to the built-in service.
  ole::RegistryKey errors;
  std::u16string name;
  CLSID service{};
  IErrorLookup* lookup = nullptr;
  try {
    if (errors.Open(HKEY_CLASSES_ROOT, (u"CLSID\\" + ole::GuidToText(clsid) + u"\\ExtendedErrors").c_str()) ==
            ERROR_SUCCESS &&
        errors.SubkeyName(0, name) == ERROR_SUCCESS && ole::GuidFromText(name, service) &&
        SUCCEEDED(CoCreateInstance(service, nullptr, CLSCTX_INPROC_SERVER, IID_IErrorLookup,
                                   reinterpret_cast<void**>(&lookup))))
      return ole::HeldRef<IErrorLookup>(lookup);
  } catch (const std::bad_alloc&) {
  }
  return ole::HeldRef<IErrorLookup>(GeoDatabaseErrorLookup::Create());
}

// The texts of one rendering, freed with it.
struct RenderedTexts {
  BSTR source = nullptr;
  BSTR description = nullptr;
  BSTR helpFile = nullptr;
  DWORD helpContext = 0;
  ~RenderedTexts() {
    SysFreeString(source);
    SysFreeString(description);
    SysFreeString(helpFile);
  }
};

// Writes `*out` only through the final QueryInterface, so callers set it to null beforehand to
// have a defined value on the early returns.
HRESULT Render(ErrorRecord& record, LCID lcid, IErrorInfo** out) {
  ole::HeldRef<IErrorLookup> lookup = LookupServiceOf(record.info.clsid);
  if (!lookup) return E_OUTOFMEMORY;
  // Owns whatever the service returns, on every path out. The setters below store their own
  // copies, so freeing these texts does not affect the finished object.
  RenderedTexts texts;
  DISPPARAMS parameters = record.arguments.View();
  HRESULT hr = lookup->GetErrorDescription(record.info.hrError, record.lookupId, &parameters, lcid, &texts.source,
                                           &texts.description);
  if (FAILED(hr)) return hr;
  hr = lookup->GetHelpInfo(record.info.hrError, record.lookupId, lcid, &texts.helpFile, &texts.helpContext);
  if (FAILED(hr)) return hr;
  ICreateErrorInfo* raw = nullptr;
  hr = CreateErrorInfo(&raw);
  if (FAILED(hr)) return hr;
  ole::HeldRef<ICreateErrorInfo> info(raw);
  // The chain stops at the first failing setter, with its code in `hr`.
  if (FAILED(hr = info->SetGUID(record.info.iid)) || FAILED(hr = info->SetSource(texts.source)) ||
      FAILED(hr = info->SetDescription(texts.description)) || FAILED(hr = info->SetHelpFile(texts.helpFile)) ||
      FAILED(hr = info->SetHelpContext(texts.helpContext)))
    return hr;
  // The caller gets its own reference here, which keeps the object alive after `info` lets go.
  return info->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(out));
}

class ErrorRecords : public PlatformObject<ErrorRecords, IErrorRecords, IErrorInfo> {
 public:
  HRESULT AddErrorRecord(const ERRORINFO* info, DWORD lookupId, const DISPPARAMS* parameters, IUnknown* customError,
                         DWORD dynamicErrorId) override {
    if (!info) return E_INVALIDARG;
    try {
      // The record is completed locally and appended last, so an invalid argument list, a failed
      // value copy or an exhausted heap leaves the existing records as they were.
      ErrorRecord record;
      HRESULT hr = record.arguments.CopyFrom(parameters);
      if (FAILED(hr)) return hr;
      record.info = *info;
      record.lookupId = lookupId;
      record.customError = ole::Hold(customError);
      record.dynamicErrorId = dynamicErrorId;
      records_.push_back(std::move(record));
      return S_OK;
    } catch (const std::bad_alloc&) {
      // Turns the exception into a result code, since callers of the interface expect an HRESULT.
      return E_OUTOFMEMORY;
    }
  }

  HRESULT GetBasicErrorInfo(ULONG index, ERRORINFO* info) override {
    if (!info) return E_POINTER;
    if (index >= records_.size()) return DB_E_BADRECORDNUM;
    *info = records_[index].info;
    return S_OK;
  }

  HRESULT GetCustomErrorObject(ULONG index, REFIID iid, IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index >= records_.size()) return DB_E_BADRECORDNUM;
    IUnknown* custom = records_[index].customError.get();
    // Having no custom object counts as success with null, so callers must check the pointer as
    // well as the result.
    return custom ? custom->QueryInterface(iid, reinterpret_cast<void**>(out)) : S_OK;
  }

  HRESULT GetErrorInfo(ULONG index, LCID lcid, IErrorInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index >= records_.size()) return DB_E_BADRECORDNUM;
    return Render(records_[index], lcid, out);
  }

  HRESULT GetErrorParameters(ULONG index, DISPPARAMS* parameters) override {
    if (!parameters) return E_POINTER;
    if (index >= records_.size()) return DB_E_BADRECORDNUM;
    return records_[index].arguments.CopyOut(*parameters);
  }

  HRESULT GetRecordCount(ULONG* count) override {
    if (!count) return E_POINTER;
    *count = ULONG(records_.size());
    return S_OK;
  }

  // IErrorInfo: the first record, rendered once.
  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_POINTER;
    return WithFirst([&](IErrorInfo* first) { return first->GetGUID(guid); }, [&] { *guid = GUID_NULL; });
  }
  HRESULT GetSource(BSTR* out) override { return FirstText(&IErrorInfo::GetSource, out); }
  HRESULT GetDescription(BSTR* out) override { return FirstText(&IErrorInfo::GetDescription, out); }
  HRESULT GetHelpFile(BSTR* out) override { return FirstText(&IErrorInfo::GetHelpFile, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (!out) return E_POINTER;
    return WithFirst([&](IErrorInfo* first) { return first->GetHelpContext(out); }, [&] { *out = 0; });
  }

 private:
  friend class PlatformObject<ErrorRecords, IErrorRecords, IErrorInfo>;
  ErrorRecords() = default;
  ~ErrorRecords() override {
    // Runs before the members are destroyed, so the records are still intact. The service is
    // looked up once per record, and two records with the same class and dynamic ID cause two
    // ReleaseErrors calls.
    for (const ErrorRecord& record : records_)
      if (record.dynamicErrorId)
        if (auto lookup = LookupServiceOf(record.info.clsid)) lookup->ReleaseErrors(record.dynamicErrorId);
  }

  // Calls `ask` on the first record's rendering, or `empty` while there are no records.
  template <class Ask, class Empty>
  HRESULT WithFirst(Ask ask, Empty empty) {
    // An empty list is not cached, so the getters start describing record 0 as soon as one is
    // added.
    if (records_.empty()) {
      empty();
      return S_OK;
    }
    // The cached rendering cannot go stale, because records are only appended and record 0 never
    // changes. It is made with locale 0, as the IErrorInfo getters take none.
    if (!first_) {
      IErrorInfo* rendered = nullptr;
      HRESULT hr = Render(records_.front(), 0, &rendered);
      // Gives the caller an empty value along with the failure code. `first_` stays null, so the
      // next getter tries to render again.
      if (FAILED(hr)) {
        empty();
        return hr;
      }
      first_.reset(rendered);
    }
    return ask(first_.get());
  }

  // Lets the three text getters share the null check and the empty case; `get` selects which text
  // is read from the rendering.
  HRESULT FirstText(HRESULT (IErrorInfo::*get)(BSTR*), BSTR* out) {
    if (!out) return E_POINTER;
    return WithFirst([&](IErrorInfo* first) { return (first->*get)(out); }, [&] { *out = nullptr; });
  }

  std::vector<ErrorRecord> records_;
  ole::HeldRef<IErrorInfo> first_;  // record 0 rendered, kept once asked for
};

}  // namespace

// The creation functions that ole_classes.cpp enters in the class table.
IUnknown* MakeErrorRecords() { return static_cast<IErrorRecords*>(ErrorRecords::Create()); }
// With a single interface the conversion to IUnknown is unambiguous; ErrorRecords implements two,
// so its function has to pick one with a cast.
IUnknown* MakeGeoDatabaseErrorLookup() { return GeoDatabaseErrorLookup::Create(); }
