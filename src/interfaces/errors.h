// Interfaces of the library's error reporting: the error manager that turns a failure code into a
// message and leaves error information on the calling thread, and the error-information object
// GeoDatabaseError that carries a list of errors. Both classes are creatable through the class table
// (CLSID_VxtErrorManager, one shared instance per process; CLSID_GeoDatabaseError), so that other
// modules can report and build errors the library's way. Error information belongs to the thread
// that sets it.
#pragma once

#include "ole/unknown.h"

struct IUID;

// The error manager's service, answered by VxtErrorManager. Inside the library only ReportError
// (com/error_manager.h) calls it.
KES_INTERFACE(IErrorMessageService, "9a38d89a-e682-4356-9c51-04f987c2ecf0");
struct IErrorMessageService : IUnknown {
  // The message of `code` as a new BSTR the caller frees: S_OK when the code is in the error message
  // table; S_FALSE with null when it is not; E_POINTER for a null out-pointer; E_OUTOFMEMORY (null).
  virtual HRESULT LookupErrorMessage(HRESULT code, BSTR* message) = 0;
  // Records `code` with its message (" [" + detail + "]" appended when `detail` is not empty) and the
  // source "VORN GeoDatabase" in the thread's error information, after any error already pending
  // there. `failingInterface` is the interface whose operation failed (null reads as GUID_NULL).
  // Always answers `code`.
  virtual HRESULT ReportErrorChained(HRESULT code, const IID* failingInterface, BSTR detail) = 0;
  // As ReportErrorChained, with the caller's source and description as they stand, under the
  // error class `errorClass` (null: GeoDatabaseErrorSource). Always answers `code`.
  virtual HRESULT ReportErrorWithSource(HRESULT code, const CLSID* errorClass, BSTR source,
                                        const IID* failingInterface, BSTR description) = 0;
  // Leaves the thread without error information. S_OK.
  virtual HRESULT ClearError() = 0;
};

// Adding errors to a GeoDatabaseError. IDs arrive as UID objects (null reads as GUID_NULL); the texts
// stay the caller's, the object keeps copies.
KES_INTERFACE(IGeoDatabaseErrorCollection, "e8096176-4616-4588-97a0-8078abbef8a5");
struct IGeoDatabaseErrorCollection : IUnknown {
  // Appends an error record of class GeoDatabaseErrorSource. S_OK; the records object's failure code.
  virtual HRESULT AddError(HRESULT code, IUID* interfaceId, BSTR source, BSTR description, DWORD helpContext) = 0;
  // Appends an error record of the class `classId`. S_OK; the records object's failure code.
  virtual HRESULT AddErrorWithClass(HRESULT code, IUID* classId, IUID* interfaceId, BSTR source, BSTR description,
                                    DWORD helpContext) = 0;
};

// Reading the errors of a GeoDatabaseError by number (from 0, in the order they were added).
KES_INTERFACE(IGeoDatabaseErrors, "088adc54-6262-4508-9061-d08c9965d284");
struct IGeoDatabaseErrors : IUnknown {
  // The number of errors (0 when it cannot be read). S_OK; E_POINTER.
  virtual HRESULT GetErrorCount(LONG* count) = 0;
  // The description of error `index` as a new BSTR the caller frees. S_OK; E_POINTER;
  // 0x80040202 for a negative index; the records object's code for an index past the end (then
  // nothing is written).
  virtual HRESULT GetErrorDescription(LONG index, BSTR* description) = 0;
};

// A second ID of IGeoDatabaseErrors: the same operations, answered the same way through its own table.
KES_INTERFACE(IGeoDatabaseErrors2, "230969fa-4560-496e-90c9-585ce0860fc8");
struct IGeoDatabaseErrors2 : IUnknown {
  virtual HRESULT GetErrorCount(LONG* count) = 0;
  virtual HRESULT GetErrorDescription(LONG index, BSTR* description) = 0;
};
