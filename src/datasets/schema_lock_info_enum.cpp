/*
 * Keeps a list of lock entries whose texts are raw BSTRs owned by the list, and enumerates it from
 * a single position. Entries come in through Add, either directly or after another object's values
 * have been read through its interface, and they leave through TruncateTo, which frees their
 * texts. Next builds a separate object from the entry at the position, so what a client holds does
 * not depend on the list staying alive.
 */
#include "datasets/schema_lock_info_enum.h"

#include <utility>
#include <vector>

#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

// The first block: room for 5 entries.
constexpr int32_t kInitialEntries = 4;

// The three values of one lock, read and not yet stored.
struct LockValues {
  LONG lockType = 0;
  String firstText;
  String secondText;
};

// The values `info` answers through its interface. S_OK; the first failing read. Throws std::bad_alloc.
HRESULT ReadLockValues(ISchemaLockInfo* info, LockValues* values) {
  BString first, second;
  HRESULT hr = info->LockType(&values->lockType);
  if (SUCCEEDED(hr)) hr = info->FirstText(&first);
  if (SUCCEEDED(hr)) hr = info->SecondText(&second);
  if (FAILED(hr)) return hr;
  // The texts are converted only once all three reads have succeeded. The lock type may already be
  // set when a later read fails, so callers drop the values on failure.
  values->firstText = TextOf(first);
  values->secondText = TextOf(second);
  return S_OK;
}

}  // namespace

// SchemaLockInfoEnum

SchemaLockInfoEnum::SchemaLockInfoEnum() : ComObjectOn(nullptr), entries_(kInitialEntries) {}

// SchemaLockEntry has no destructor, so the texts must be freed before the array goes.
SchemaLockInfoEnum::~SchemaLockInfoEnum() { TruncateTo(0); }

SchemaLockInfoEnumRef SchemaLockInfoEnum::Create() noexcept {
  return SchemaLockInfoEnumRef(NewComObject<SchemaLockInfoEnum>());
}

HRESULT SchemaLockInfoEnum::HandOut(SchemaLockInfoEnumRef& list, IEnumSchemaLockInfo** out) noexcept {
  if (!out) return E_POINTER;
  *out = list.release();
  return S_OK;
}

// `first` must lie between 0 and the count. With 5 entries and `first` 3, the texts of entries 3
// and 4 are freed, then 2 entries are removed at index 3.
void SchemaLockInfoEnum::TruncateTo(int32_t first) noexcept {
  for (int32_t i = first; i < entries_.count; ++i) {
    SysFreeString(entries_[i].firstText);
    SysFreeString(entries_[i].secondText);
  }
  if (entries_.count > first) entries_.RemoveAt(entries_.count - first, first);
}

HRESULT SchemaLockInfoEnum::Add(LONG lockType, const String& firstText, const String& secondText) noexcept {
  return GuardOutOfMemory(IID_IEnumSchemaLockInfo, [&] {
    BString first(firstText), second(secondText);
    entries_.Add({lockType, first, second});  // may throw: the texts are still the BStrings'
    // The stored entry owns the texts now. Without the Detach calls both BStrings would free them
    // at the end of the scope and leave the entry with dangling pointers.
    first.Detach();
    second.Detach();
    return S_OK;
  });
}

HRESULT SchemaLockInfoEnum::AddInfo(ISchemaLockInfo* info) noexcept {
  if (!info) return E_POINTER;
  return GuardOutOfMemory(IID_IEnumSchemaLockInfo, [&] {
    LockValues values;
    const HRESULT hr = ReadLockValues(info, &values);
    return FAILED(hr) ? hr : Add(values.lockType, values.firstText, values.secondText);
  });
}

HRESULT SchemaLockInfoEnum::AppendSchemaLockInfos(IEnumSchemaLockInfo* other) noexcept {
  if (!other) return E_POINTER;
  return GuardOutOfMemory(IID_IEnumSchemaLockInfo, [&] {
    // Everything is read before anything is appended, so that a failure leaves the list as it was
    // and this list can append itself.
    HRESULT hr = other->Reset();
    if (FAILED(hr)) return hr;
    std::vector<LockValues> read;
    for (;;) {
      InterfacePtr<ISchemaLockInfo> info;
      hr = other->Next(info.Reset());
      // The end of the list and a failure both leave the loop here; the check after the loop tells
      // them apart.
      if (hr != S_OK) break;
      if (!info) return E_POINTER;  // an enumerator that answers S_OK without an entry
      LockValues values;
      if (FAILED(hr = ReadLockValues(info.Get(), &values))) return hr;
      read.push_back(std::move(values));
    }
    if (FAILED(hr)) return hr;
    // When `other` is this list, reading has moved its own position to the old end. With 3 entries
    // the count becomes 6 and the position stays 3, so Next goes on with the appended copies.
    const int32_t before = entries_.count;
    for (const LockValues& values : read) {
      if (FAILED(hr = Add(values.lockType, values.firstText, values.secondText))) {
        // If 4 entries were held and the third new one fails, the count is 6 and entries 4 and 5
        // are taken off again.
        TruncateTo(before);
        return hr;
      }
    }
    return S_OK;
  });
}

HRESULT SchemaLockInfoEnum::Next(ISchemaLockInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (position_ >= entries_.count) return S_FALSE;
  const SchemaLockEntry& entry = entries_[position_];
  *info = NewComObject<SchemaLockInfo>(entry.lockType, entry.firstText, entry.secondText);
  if (!*info) return E_OUTOFMEMORY;
  // The position moves only once the object exists, so a call repeated after running out of memory
  // gets the same entry.
  ++position_;
  return S_OK;
}

HRESULT SchemaLockInfoEnum::Reset() {
  position_ = 0;
  return S_OK;
}

// SchemaLockInfo

SchemaLockInfo::SchemaLockInfo(LONG lockType, BSTR firstText, BSTR secondText)
    : ComObjectOn(nullptr), lockType_(lockType), firstText_(TextOf(firstText)), secondText_(TextOf(secondText)) {}

HRESULT SchemaLockInfo::LockType(LONG* lockType) { return HandOutValue(lockType_, lockType); }
HRESULT SchemaLockInfo::FirstText(BSTR* text) { return HandOutText(firstText_, text); }
HRESULT SchemaLockInfo::SecondText(BSTR* text) { return HandOutText(secondText_, text); }
