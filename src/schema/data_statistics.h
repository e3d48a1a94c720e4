// DataStatistics: reads one field of the rows a cursor delivers and offers the statistics of its
// numeric values, computed by the statistics component (platform/statistics) that it feeds, and the
// list of its distinct values as text, handed out as a StatisticsValueEnumerator. Creatable
// (CLSID_DataStatistics); clients set the field name and the cursor, then walk. A walk consumes the
// cursor (a second walk goes on where the first stopped), may be limited to a sample, and ends early
// with S_FALSE when the Escape key is pressed (a key-down waiting in the thread's input queue,
// platform/system/message_queue.h). The object holds the cursor, the statistics component (made
// once, at construction) and the texts every unique-values walk has handed out since the cursor was
// set. No failure here records error information, except running out of memory. Used by one thread
// at a time, the one whose input queue receives the keyboard.
#pragma once

#include <vector>

#include "com/interface_ptr.h"
#include "com/string_hash.h"
#include "interfaces/rows.h"
#include "interfaces/statistics.h"
#include "interfaces/tables.h"
#include "wendle/string.h"
#include "wendle/variant.h"

class DataStatistics final : public ComObject<IValueStatistics> {
 public:
  // No field, no cursor, no sample limit; creates the statistics component (CLSID_StatisticsResults,
  // run, asked for IStatisticsResults). When that fails the walks answer E_FAIL.
  explicit DataStatistics(IUnknown* outer);

  // IValueStatistics (interfaces/statistics.h). SetFieldName answers E_OUTOFMEMORY (reported) when
  // the name cannot be copied; the getters E_POINTER for a null out-pointer.
  HRESULT SetFieldName(BSTR name) override;
  HRESULT GetFieldName(BSTR* name) override;
  HRESULT SetCursor(IRowCursor* cursor) override;
  HRESULT SetSampleSize(LONG size) override;
  HRESULT GetSampleSize(LONG* size) override;
  HRESULT SetUserFlag(SHORT flag) override;
  HRESULT GetUserFlag(SHORT* flag) override;
  // Every row whose value is neither VT_NULL nor unreadable nor inconvertible to a double counts;
  // its number goes to the component, which starts each walk empty and publishes at a normal end.
  HRESULT GetStatistics(IStatisticsResults** results) override;
  // Every row counts but those whose value cannot be read or turned into text; VT_NULL adds no text.
  // A cancelled walk forgets the texts it met, so that a later walk may hand them out.
  HRESULT GetUniqueValues(IEnumVARIANT** values) override;
  HRESULT GetUniqueValueCount(LONG* count) override;
  HRESULT GetSampleLimitReached(SHORT* reached) override;
  // The done flag: cleared by SetCursor and by a cancelled walk; nothing here sets it.
  HRESULT GetDoneFlag(SHORT* done) override;

 private:
  // The checks both walks begin with; the field's position in the cursor's rows and the
  // component's accumulator. S_OK; E_FAIL; E_INVALIDARG; the cursor's failure.
  HRESULT BeginWalk(LONG* position, InterfacePtr<IStatisticsAccumulator>* accumulator);
  // The frame of both walks: E_FAIL for a null out-pointer (else *out is null first), BeginWalk,
  // then `walk(position, accumulator)`, with running out of memory answered as E_OUTOFMEMORY.
  template <class Out, class WalkBody>
  HRESULT RunWalk(Out** out, WalkBody&& walk);
  // Reads the field at `position` of each row, as the walks describe; `handle(value)` answers
  // whether the row counts. S_OK at a normal end, S_FALSE when cancelled.
  template <class Handle>
  HRESULT Walk(LONG position, Handle&& handle);
  // The unique-values step for one value: appends its text to `found` when no walk has seen it.
  // False when the value cannot be turned into text.
  bool CollectText(Variant& value, std::vector<Variant>& found);
  // Takes the texts of `found` out of the seen values again.
  void ForgetTexts(const std::vector<Variant>& found) noexcept;

  String fieldName_;
  InterfacePtr<IRowCursor> cursor_;
  LONG sampleSize_ = -1;
  LONG valuesRead_ = 0;
  LONG uniqueCount_ = 0;
  SHORT doneFlag_ = 0;
  SHORT userFlag_ = 0;
  InterfacePtr<IStatisticsResults> results_;
  StringHash<int32_t> seenValues_{17};  // text -> its position in the list of the walk that met it
};

// The enumerator of the texts a unique-values walk found, in first-seen order: IEnumVARIANT for
// several at a time, IStatisticsValueEnumerator for one. Made only by DataStatistics; it owns copies
// of the values. Used by one thread at a time.
class StatisticsValueEnumerator final : public ComObject<IEnumVARIANT, IStatisticsValueEnumerator> {
 public:
  StatisticsValueEnumerator(IUnknown* outer, std::vector<Variant> values, LONG position = 0);

  // IEnumVARIANT. Next: E_POINTER for a null array; E_INVALIDARG for a count of 0; S_OK with up to
  // `count` copies (also when fewer were left), S_FALSE with none at the end; E_OUTOFMEMORY (nothing
  // copied). Skip: S_FALSE at the end, else S_OK (it may pass the end). Clone: E_FAIL for a null
  // out-pointer; a new enumerator with copies of the values at the same position; E_OUTOFMEMORY.
  HRESULT Next(ULONG count, VARIANT* values, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumVARIANT** out) override;

  // IStatisticsValueEnumerator (interfaces/statistics.h).
  HRESULT NextValue(VARIANT* value) override;

 private:
  LONG Count() const noexcept { return LONG(values_.size()); }

  std::vector<Variant> values_;
  LONG position_;
};

// The object map's creation function: a new DataStatistics with one reference; null when memory
// runs out.
ComObjectBase* CreateDataStatistics(IUnknown* outer);
