// The field statistics of a cursor's rows: IValueStatistics, answered by DataStatistics (src/schema),
// reads one field of the rows a cursor delivers and offers the statistics of its numeric values
// (the statistics component of platform/statistics) and the list of its distinct values as text,
// handed out as an IEnumVARIANT that also answers IStatisticsValueEnumerator. Both walks can be
// limited to a sample and cancelled by the Escape key between rows. Clients call it; nothing else
// in the library does. Used by one thread at a time. Declarations only.
#pragma once

#include "ole/enumerators.h"
#include "ole/unknown.h"
#include "ole/variant.h"
#include "statistics/statistics.h"

struct IRowCursor;  // interfaces/tables.h

KES_INTERFACE(IValueStatistics, "b4a71042-1455-4581-bd69-42306b281a0f");
struct IValueStatistics : IUnknown {
  // The name of the field the walks read.
  virtual HRESULT SetFieldName(BSTR name) = 0;
  virtual HRESULT GetFieldName(BSTR* name) = 0;
  // The cursor the walks read from; setting one starts over (values read, values seen, done flag).
  virtual HRESULT SetCursor(IRowCursor* cursor) = 0;
  // 1 or more: a walk stops after that many counted rows; 0 or less: no limit [-1].
  virtual HRESULT SetSampleSize(LONG size) = 0;
  virtual HRESULT GetSampleSize(LONG* size) = 0;
  // A number kept for the client.
  virtual HRESULT SetUserFlag(SHORT flag) = 0;
  virtual HRESULT GetUserFlag(SHORT* flag) = 0;
  // Walks the cursor on, feeding the field's numeric values to the statistics component, which
  // comes back with a new reference. S_OK; S_FALSE (and null) when cancelled; E_FAIL for a null
  // out-pointer, no field name, no cursor or no component; E_INVALIDARG for a field the cursor
  // does not know.
  virtual HRESULT GetStatistics(IStatisticsResults** results) = 0;
  // Walks the cursor on, collecting the texts of the field's values that no walk since SetCursor
  // has seen, in first-seen order. Answers as GetStatistics.
  virtual HRESULT GetUniqueValues(IEnumVARIANT** values) = 0;
  // The number of texts the last GetUniqueValues handed out. S_OK; E_POINTER.
  virtual HRESULT GetUniqueValueCount(LONG* count) = 0;
  // 1 when the last walk counted as many rows as the sample size, or the done flag is set; else 0.
  virtual HRESULT GetSampleLimitReached(SHORT* reached) = 0;
  virtual HRESULT GetDoneFlag(SHORT* done) = 0;
};

// One value at a time from the unique values GetUniqueValues hands out.
KES_INTERFACE(IStatisticsValueEnumerator, "ce726011-d7b2-462b-a037-2d1c0fc848d0");
struct IStatisticsValueEnumerator : IUnknown {
  // A copy of the next value (the caller clears it). S_OK; S_FALSE (VT_EMPTY) at the end; E_POINTER.
  virtual HRESULT NextValue(VARIANT* value) = 0;
  // Back to the first value. S_OK.
  virtual HRESULT Reset() = 0;
};
