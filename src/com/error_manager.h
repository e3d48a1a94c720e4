// The error manager and ReportError, the one function through which every failure of the library is
// reported. ReportError hands a failure code, the failing interface's ID and an optional detail text
// to the shared VxtErrorManager, which looks the code's message up (error_message_table.h), records
// it in a GeoDatabaseError (geodatabase_error.h) after whatever error was already pending on the
// calling thread, and leaves that object as the thread's error information; the code comes back
// unchanged, so a failing operation simply answers what ReportError answers. ReportError is exported
// for the provider modules. The manager keeps no state: its one instance serves every thread, and
// error information is per thread.
#pragma once

#include "com/error_codes.h"
#include "com/object_base.h"
#include "interfaces/errors.h"

// Reports `code` as the failure of an operation of the interface `*failingInterface` (null reads as
// GUID_NULL), with `detail` (null or empty: none) appended to the message as " [detail]". Always
// answers `code`; when the error manager cannot be had, the thread is left without error information.
HRESULT ReportError(HRESULT code, const IID* failingInterface, const OLECHAR* detail);

// `code` reported as ReportError does when it is a failure and the calling thread holds no error
// information yet: for an entry point whose deeper steps may fail without a report (a read of
// damaged stored rows), so that its caller still learns what failed. A failure already reported, and
// any success, passes through untouched. Always answers `code`.
HRESULT ReportUnlessReported(HRESULT code, const IID* failingInterface, const OLECHAR* detail);

// What a step that answers any failure of a deeper one as E_FAIL answers for `failure`: E_FAIL, but
// a refusal for want of rights (E_ACCESSDENIED, as a database reports a privilege it denies) and a
// refusal because another connection holds the data (kObjectLocked, as a provider reports a busy
// file or a lock timeout) as they came, so that every read or write the database refuses answers
// the same code whichever step met it. The failure's error information is left as it is.
constexpr HRESULT FlattenedFailure(HRESULT failure) noexcept {
  return failure == E_ACCESSDENIED || failure == kObjectLocked ? failure : E_FAIL;
}

// The object map's creation function: a new VxtErrorManager with one reference; null when memory
// runs out. Its singleton factory calls it once and shares the instance.
ComObjectBase* CreateVxtErrorManager(IUnknown* outer);

// VxtErrorManager: created through the class table (a singleton factory hands out one shared
// instance); names no error source.
class VxtErrorManager final : public ComObject<IErrorMessageService> {
 public:
  explicit VxtErrorManager(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // The message of the first table row holding `code`, loaded from the resource module (an ID the
  // module lacks gives the empty text). S_OK; S_FALSE with null; E_POINTER; E_OUTOFMEMORY.
  HRESULT LookupErrorMessage(HRESULT code, BSTR* message) override;
  // Takes the thread's pending error (a GeoDatabaseError is appended to; any other is copied into a
  // new one first), appends `code` with its message ("VXT error: %ld" for a code outside the table)
  // and the source "VORN GeoDatabase", and sets the collection as the thread's error. Answers `code`.
  HRESULT ReportErrorChained(HRESULT code, const IID* failingInterface, BSTR detail) override;
  // As ReportErrorChained with the given source and description, no look-up and no suffix; the
  // record's class is `*errorClass` when given. Answers `code`.
  HRESULT ReportErrorWithSource(HRESULT code, const CLSID* errorClass, BSTR source, const IID* failingInterface,
                                BSTR description) override;
  // SetErrorInfo(0, null): S_OK.
  HRESULT ClearError() override;
};
