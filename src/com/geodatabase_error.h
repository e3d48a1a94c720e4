// GeoDatabaseError: the library's error-information object, the one a client receives from
// GetErrorInfo after a failed call. It holds a list of error records, so that one failure carries the
// error that caused it and the errors reported on the way out. The records live in the platform's
// records object (CLSID_EXTENDEDERRORINFO), to which every IErrorRecords operation is forwarded;
// a plain object from CreateErrorInfo answers the IErrorInfo questions and describes the first
// record, as the record's lookup service renders it. The error manager (error_manager.h) creates it
// through the class table and adds records through IGeoDatabaseErrorCollection; other modules may
// create and fill one as well. Like every object of the library it belongs to its creator's thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/errors.h"
#include "ole/error_records.h"

// The object map's creation function: a new, empty GeoDatabaseError aggregated in `outer` (null:
// stand-alone) with one reference; null when memory runs out or the platform's error objects cannot
// be made.
ComObjectBase* CreateGeoDatabaseError(IUnknown* outer);

class GeoDatabaseError final : public ComObject<IErrorInfo, IErrorRecords, IGeoDatabaseErrors2, IGeoDatabaseErrors,
                                                IGeoDatabaseErrorCollection> {
 public:
  // IErrorInfo: the first record added, as its lookup service renders it in locale 0x409; the empty
  // values of a fresh CreateErrorInfo object while there is none. Forwarded unchanged.
  HRESULT GetGUID(GUID* guid) override;
  HRESULT GetSource(BSTR* source) override;
  HRESULT GetDescription(BSTR* description) override;
  HRESULT GetHelpFile(BSTR* helpFile) override;
  HRESULT GetHelpContext(DWORD* helpContext) override;

  // IErrorRecords, forwarded to the records object with its answers. AddErrorRecord answers S_OK
  // for any success and, when the record is the first, mirrors it into the IErrorInfo face (a
  // failure of that is ignored).
  HRESULT AddErrorRecord(const ERRORINFO* info, DWORD lookupId, const DISPPARAMS* parameters, IUnknown* customError,
                         DWORD dynamicErrorId) override;
  HRESULT GetBasicErrorInfo(ULONG index, ERRORINFO* info) override;
  HRESULT GetCustomErrorObject(ULONG index, REFIID iid, IUnknown** out) override;
  HRESULT GetErrorInfo(ULONG index, LCID lcid, IErrorInfo** out) override;
  HRESULT GetErrorParameters(ULONG index, DISPPARAMS* parameters) override;
  HRESULT GetRecordCount(ULONG* count) override;

  // IGeoDatabaseErrors and IGeoDatabaseErrors2 (one body for both tables).
  HRESULT GetErrorCount(LONG* count) override;
  HRESULT GetErrorDescription(LONG index, BSTR* description) override;

  // IGeoDatabaseErrorCollection. A record holds the code, minor code 0, the class ID, the interface
  // ID, dispatch ID 0, the help context as lookup ID, and two text parameters: 0 the description,
  // 1 the source.
  HRESULT AddError(HRESULT code, IUID* interfaceId, BSTR source, BSTR description, DWORD helpContext) override;
  HRESULT AddErrorWithClass(HRESULT code, IUID* classId, IUID* interfaceId, BSTR source, BSTR description,
                            DWORD helpContext) override;

 private:
  friend ComObjectBase* CreateGeoDatabaseError(IUnknown* outer);
  // Makes the plain error-information object and the records object; the creation function checks
  // that both exist.
  explicit GeoDatabaseError(IUnknown* outer) noexcept;

  // Appends one record of class `classId` through AddErrorRecord. S_OK or the failure code.
  HRESULT AddRecord(HRESULT code, REFCLSID classId, IUID* interfaceId, BSTR source, BSTR description,
                    DWORD helpContext) noexcept;
  // Copies record 0's rendering into the IErrorInfo face when it is the only record. S_OK; S_FALSE
  // when the count is not 1; the failure of reading the record.
  HRESULT MirrorFirstRecord() noexcept;

  InterfacePtr<ICreateErrorInfo> createErrorInfo_;
  InterfacePtr<IErrorInfo> errorInfo_;  // createErrorInfo_ asked for IErrorInfo
  InterfacePtr<IErrorRecords> records_;
};
