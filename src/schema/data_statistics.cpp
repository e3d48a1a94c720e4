/*
 * Runs one field of a cursor's rows through a handler, either to feed numbers to the statistics
 * component or to gather distinct texts. A client sets the field name and cursor first; RunWalk
 * then checks them through BeginWalk and hands over to Walk, which calls the handler for each
 * value and counts the accepted rows in valuesRead_. seenValues_ outlives a single walk, so texts
 * already handed out are not repeated until SetCursor clears it.
 */
#include "schema/data_statistics.h"

#include <algorithm>
#include <new>
#include <utility>

#include "com/out_of_memory_guard.h"
#include "wendle/hand_out.h"
#include "system/message_queue.h"
#include "wendle/bstring.h"

namespace {

// True when the first key-down waiting in the calling thread's queue is Escape, which is then taken
// out of the queue; any other key-down stays where it is.
bool TakeEscapeKeyDown() {
  MSG message{};
  if (!PeekMessage(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) || message.wParam != VK_ESCAPE)
    return false;
  PeekMessage(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
  return true;
}

// `value` as a double; false when it cannot be converted.
bool AsNumber(const Variant& value, double* number) {
  if (value.vt == VT_R8) {
    *number = value.dblVal;
    return true;
  }
  try {
    *number = double(value);
    return true;
  } catch (const VariantConversionError& failure) {
    // Lack of memory must not pass for a value that is not numeric, so it is thrown on for
    // GuardOutOfMemory to answer.
    if (failure.Code() == E_OUTOFMEMORY) throw std::bad_alloc();
    return false;
  }
}

}  // namespace

ComObjectBase* CreateDataStatistics(IUnknown* outer) { return CreateComObject<DataStatistics>(outer); }

DataStatistics::DataStatistics(IUnknown* outer) : ComObjectOn(outer) {
  results_.CreateInstance(CLSID_StatisticsResults, nullptr, CLSCTX_SERVER_CONTEXTS);
}

HRESULT DataStatistics::SetFieldName(BSTR name) {
  return GuardOutOfMemory(IID_IValueStatistics, [&] {
    fieldName_ = TextOf(name);
    return S_OK;
  });
}

HRESULT DataStatistics::GetFieldName(BSTR* name) { return HandOutText(fieldName_, name); }

// Forgetting the seen texts lets the new cursor's rows hand them out again. The field name, sample
// size and last unique count stay as they were.
HRESULT DataStatistics::SetCursor(IRowCursor* cursor) {
  cursor_.Assign(cursor);
  valuesRead_ = 0;
  seenValues_.Clear();
  doneFlag_ = 0;
  return S_OK;
}

HRESULT DataStatistics::SetSampleSize(LONG size) {
  sampleSize_ = size;
  return S_OK;
}

HRESULT DataStatistics::GetSampleSize(LONG* size) { return HandOutValue(sampleSize_, size); }

HRESULT DataStatistics::SetUserFlag(SHORT flag) {
  userFlag_ = flag;
  return S_OK;
}

HRESULT DataStatistics::GetUserFlag(SHORT* flag) { return HandOutValue(userFlag_, flag); }
HRESULT DataStatistics::GetUniqueValueCount(LONG* count) { return HandOutValue(uniqueCount_, count); }

// The default sample size of -1 cannot equal the count, which starts at 0 and only grows. With a
// sample size of 100 the answer turns to 1 once 100 rows have counted.
HRESULT DataStatistics::GetSampleLimitReached(SHORT* reached) {
  return HandOutValue(SHORT(valuesRead_ == sampleSize_ || doneFlag_ ? 1 : 0), reached);
}

HRESULT DataStatistics::GetDoneFlag(SHORT* done) { return HandOutValue(doneFlag_, done); }

HRESULT DataStatistics::BeginWalk(LONG* position, InterfacePtr<IStatisticsAccumulator>* accumulator) {
  if (fieldName_.Length() == 0 || !cursor_) return E_FAIL;
  if (FAILED(accumulator->QueryFrom(results_))) return E_FAIL;
  const HRESULT hr = cursor_->FindField(BString(fieldName_), position);
  if (FAILED(hr)) return hr;
  if (*position < 0) return E_INVALIDARG;
  // The count starts over for each walk, so the sample limit applies per walk, although the cursor
  // goes on from where it stands.
  valuesRead_ = 0;
  return S_OK;
}

template <class Handle>
HRESULT DataStatistics::Walk(LONG position, Handle&& handle) {
  InterfacePtr<IStoredRow> row;
  while (cursor_->NextRow(row.Reset()) == S_OK && row) {
    Variant value;
    // Only accepted rows count towards the sample. With a sample size of 3 and the values 5, null,
    // 7, 9, GetStatistics reads four rows before it stops.
    if (SUCCEEDED(row->GetValue(position, &value)) && handle(value)) ++valuesRead_;
    // Escape is looked for after the row was handled and before the limit test, so a key press at
    // the last sample row still cancels the walk.
    if (TakeEscapeKeyDown()) {
      doneFlag_ = 0;
      return S_FALSE;
    }
    // A sample size below 1 means no limit.
    if (sampleSize_ >= 1 && valuesRead_ >= sampleSize_) break;
  }
  return S_OK;
}

template <class Out, class WalkBody>
HRESULT DataStatistics::RunWalk(Out** out, WalkBody&& walk) {
  if (!out) return E_FAIL;
  *out = nullptr;
  return GuardOutOfMemory(IID_IValueStatistics, [&] {
    LONG position = -1;
    InterfacePtr<IStatisticsAccumulator> accumulator;
    const HRESULT hr = BeginWalk(&position, &accumulator);
    return FAILED(hr) ? hr : walk(position, *accumulator.Get());
  });
}

HRESULT DataStatistics::GetStatistics(IStatisticsResults** results) {
  return RunWalk(results, [&](LONG position, IStatisticsAccumulator& accumulator) {
    accumulator.Reset();
    const HRESULT hr = Walk(position, [&](const Variant& value) {
      double number = 0;
      if (value.vt == VT_NULL || !AsNumber(value, &number)) return false;
      accumulator.AddValue(number);
      return true;
    });
    // A cancelled walk leaves before Finish, and the caller's pointer stays null.
    if (hr != S_OK) return hr;
    accumulator.Finish();
    // The caller gets its own reference to the one component held here, which the next
    // GetStatistics resets and fills again.
    results_.AddRef();
    *results = results_.Get();
    return S_OK;
  });
}

// Only texts new since SetCursor are listed and counted. If a first walk stopped at its sample
// after A and B, and the remaining rows hold B and C, the second walk returns C alone with a count
// of 1.
HRESULT DataStatistics::GetUniqueValues(IEnumVARIANT** values) {
  return RunWalk(values, [&](LONG position, IStatisticsAccumulator&) {
    uniqueCount_ = 0;
    std::vector<Variant> found;
    HRESULT hr;
    try {
      hr = Walk(position, [&](Variant& value) { return CollectText(value, found); });
    } catch (...) {
      // These texts were not handed out, so they must leave seenValues_ or a later walk would skip
      // them.
      ForgetTexts(found);
      throw;
    }
    // Taken before the move below, which can leave `found` empty.
    const LONG foundCount = LONG(found.size());
    auto* enumerator = hr == S_OK ? NewComObject<StatisticsValueEnumerator>(nullptr, std::move(found)) : nullptr;
    if (!enumerator) {
      ForgetTexts(found);  // left whole when the enumerator was not made
      return hr == S_OK ? ReportError(E_OUTOFMEMORY, &IID_IValueStatistics, nullptr) : hr;
    }
    uniqueCount_ = foundCount;
    *values = enumerator;
    return S_OK;
  });
}

bool DataStatistics::CollectText(Variant& value, std::vector<Variant>& found) {
  // A null counts as a row read but adds no text.
  if (value.vt == VT_NULL) return true;
  if (value.vt != VT_BSTR) {
    try {
      value.ChangeType(VT_BSTR);
    } catch (const VariantConversionError& failure) {
      if (failure.Code() == E_OUTOFMEMORY) throw std::bad_alloc();
      return false;
    }
  }
  const OLECHAR* text = value.bstrVal;
  if (seenValues_.Find(text)) return true;
  // The text goes into `found` before it is marked as seen, so `found` covers each text this walk
  // has marked, which ForgetTexts relies on.
  found.push_back(value);
  seenValues_.Set(text, int32_t(found.size() - 1));
  return true;
}

void DataStatistics::ForgetTexts(const std::vector<Variant>& found) noexcept {
  for (const Variant& text : found) seenValues_.Remove(text.bstrVal);
}

// StatisticsValueEnumerator

StatisticsValueEnumerator::StatisticsValueEnumerator(IUnknown* outer, std::vector<Variant> values, LONG position)
    : ComObjectOn(outer), values_(std::move(values)), position_(position) {}

HRESULT StatisticsValueEnumerator::Next(ULONG count, VARIANT* values, ULONG* fetched) {
  if (!values) return E_POINTER;
  if (count == 0) return E_INVALIDARG;
  if (fetched) *fetched = 0;
  if (position_ >= Count()) return S_FALSE;
  // With 5 values, position 3 and a count of 4, two copies are made and the answer is still S_OK,
  // so callers need `fetched` to know how many they got.
  const ULONG copies = std::min(count, ULONG(Count() - position_));
  for (ULONG i = 0; i < copies; ++i) {
    VariantInit(&values[i]);
    const HRESULT hr = VariantCopy(&values[i], &values_[size_t(position_) + i]);
    // The copies made so far are cleared again and the position stays put, so the same call can be
    // repeated.
    if (FAILED(hr)) {
      while (i > 0) VariantClear(&values[--i]);
      return hr;
    }
  }
  position_ += LONG(copies);
  if (fetched) *fetched = copies;
  return S_OK;
}

HRESULT StatisticsValueEnumerator::Skip(ULONG count) {
  if (position_ >= Count()) return S_FALSE;
  // The sum is formed in 64 bits because a large ULONG count would overflow a LONG. From position
  // 3 of 5, skipping 10 ends at 5.
  position_ = LONG(std::min<int64_t>(int64_t(position_) + count, Count()));
  return S_OK;
}

HRESULT StatisticsValueEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

// The clone has its own values and position, so the two walks do not affect each other.
HRESULT StatisticsValueEnumerator::Clone(IEnumVARIANT** out) {
  if (!out) return E_FAIL;
  *out = NewComObject<StatisticsValueEnumerator>(nullptr, values_, position_);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT StatisticsValueEnumerator::NextValue(VARIANT* value) {
  if (!value) return E_POINTER;
  // The caller's variant is made empty first, which is also what it holds at the end of the list.
  // Its earlier content is not released, so the caller must clear it beforehand.
  VariantInit(value);
  if (position_ >= Count()) return S_FALSE;
  const HRESULT hr = VariantCopy(value, &values_[size_t(position_)]);
  // A failed copy does not advance, so the next call tries the same value again.
  if (SUCCEEDED(hr)) ++position_;
  return hr;
}
