// Error records: an error-information object that carries a list of errors instead of one, and the
// lookup services that turn a record into readable texts.
//
// CoCreateInstance(CLSID_EXTENDEDERRORINFO, nullptr, CLSCTX_INPROC_SERVER, IID_IErrorRecords, ...)
// gives a new, empty records object; it does not aggregate. Each record keeps an ERRORINFO, a lookup
// ID, its parameters (a copy of the DISPPARAMS given), an optional custom error object and a dynamic
// error ID; records are numbered from 0 in the order they were added. A record's texts are rendered
// on demand by the error lookup service of the record's class ID: the first subkey of
// HKEY_CLASSES_ROOT\CLSID\{record's clsid}\ExtendedErrors names the service's class ID, and the
// service is created through the class table (only classes linked into the process). Without a
// usable service the record is rendered as GeoDatabaseErrorLookup renders it, from its own
// parameters. The object also answers IErrorInfo, describing its first record (empty values while
// it has none), so it can be set as a thread's error directly. It is not synchronised: add records
// on one thread; once filled it may be read from any.
#pragma once

#include "ole/dispatch.h"
#include "ole/error_info.h"

// What a record says about its error.
struct ERRORINFO {
  HRESULT hrError;  // the error's code
  DWORD dwMinor;    // a provider-specific minor code
  CLSID clsid;      // the class that reported it; picks the lookup service
  IID iid;          // the interface whose operation failed
  DISPID dispid;    // the failing operation's dispatch ID, where it has one
};

// No record with that number.
inline constexpr HRESULT DB_E_BADRECORDNUM = ole_detail::Code(0x80040E8D);

KES_INTERFACE(IErrorRecords, "5b209c7a-8c11-40f2-a12c-130aa8b954c5");
struct IErrorRecords : IUnknown {
  // Appends a record, copying `info`, the values of `parameters` (null: none) and adding a reference
  // to `customError` (may be null). S_OK; E_INVALIDARG for a null `info` or an argument list whose
  // counts and arrays disagree; E_OUTOFMEMORY or a value-copy failure (nothing is added then).
  virtual HRESULT AddErrorRecord(const ERRORINFO* info, DWORD lookupId, const DISPPARAMS* parameters,
                                 IUnknown* customError, DWORD dynamicErrorId) = 0;
  // The record's ERRORINFO. S_OK; DB_E_BADRECORDNUM; E_POINTER. *info is written only on success.
  virtual HRESULT GetBasicErrorInfo(ULONG index, ERRORINFO* info) = 0;
  // The record's custom error object as `iid` (a new reference): S_OK, or S_OK with null when the
  // record has none; its QueryInterface answer when it lacks `iid`; DB_E_BADRECORDNUM; E_POINTER.
  // *out is null on failure.
  virtual HRESULT GetCustomErrorObject(ULONG index, REFIID iid, IUnknown** out) = 0;
  // A new IErrorInfo describing the record: GUID = the record's iid; source, description, help file
  // and help context as the record's lookup service renders them in `lcid`.
  // S_OK; DB_E_BADRECORDNUM; E_POINTER; the service's failure code. *out is null on failure.
  virtual HRESULT GetErrorInfo(ULONG index, LCID lcid, IErrorInfo** out) = 0;
  // A copy of the record's parameters: both arrays are CoTaskMemAlloc'd (null when empty) and the
  // caller VariantClears each value and CoTaskMemFrees both arrays.
  // S_OK; DB_E_BADRECORDNUM; E_POINTER; E_OUTOFMEMORY. *parameters is written only on success.
  virtual HRESULT GetErrorParameters(ULONG index, DISPPARAMS* parameters) = 0;
  // The number of records. S_OK; E_POINTER.
  virtual HRESULT GetRecordCount(ULONG* count) = 0;
};

// An error lookup service: renders the texts of the records of the classes that name it.
KES_INTERFACE(IErrorLookup, "8fc67571-aff5-464d-a743-f1f95abf579e");
struct IErrorLookup : IUnknown {
  // The source and description of an error from its code, lookup ID and parameters, in `lcid`.
  // Both texts are new BSTRs (null when there is none) the caller frees. *source and *description
  // are null on failure.
  virtual HRESULT GetErrorDescription(HRESULT hrError, DWORD lookupId, const DISPPARAMS* parameters, LCID lcid,
                                      BSTR* source, BSTR* description) = 0;
  // The help file (a new BSTR or null) and help context of an error.
  virtual HRESULT GetHelpInfo(HRESULT hrError, DWORD lookupId, LCID lcid, BSTR* helpFile, DWORD* helpContext) = 0;
  // Forgets what the service kept for the records of `dynamicErrorId`; called when such a record
  // goes away.
  virtual HRESULT ReleaseErrors(DWORD dynamicErrorId) = 0;
};

// The records object (IErrorRecords, IErrorInfo).
KES_CLSID(EXTENDEDERRORINFO, "eb7dbc5f-b60d-4fd2-b753-266fb715d916");

// The library's lookup service (IErrorLookup), in the class table while this module is loaded. It
// renders a record from its parameters: positional argument 0 (VT_BSTR) is the description,
// argument 1 (VT_BSTR) the source; a missing or non-text argument gives a null text. The help file
// is null and the help context is the lookup ID. Answers S_OK; E_POINTER for null out-pointers.
KES_CLSID(GeoDatabaseErrorLookup, "18feb8c5-0617-4a39-9747-7a1043d2f7b9");
