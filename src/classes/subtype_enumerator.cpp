/*
 * Walks a private copy of a class's subtypes, with position_ as the index of the next entry to
 * hand out.
 */
#include "classes/subtype_enumerator.h"

#include "wendle/hand_out.h"
#include "wendle/bstring.h"

HRESULT SubtypeEnumerator::Create(const SubtypeEntry* const* entries, size_t count,
                                  ISubtypeCodeEnumerator** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    auto* made = NewComObject<SubtypeEnumerator>();
    if (!made) return E_OUTOFMEMORY;
    // Dereferencing copies the entry itself, so the caller's pointers are not kept.
    for (size_t index = 0; index < count; ++index) made->entries_.push_back(*entries[index]);
    *out = made;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SubtypeEnumerator::Next(LONG* code, BSTR* name) {
  if (!code || !name) return E_POINTER;
  if (position_ >= entries_.size()) {
    *code = 0;
    *name = nullptr;
    return S_FALSE;
  }
  const SubtypeEntry& entry = entries_[position_];
  // The name goes first because it can fail: code and position are then untouched, and the next
  // call tries the same entry again.
  const HRESULT hr = HandOutText(entry.name, name);
  if (FAILED(hr)) return hr;
  *code = entry.code;
  ++position_;
  return S_OK;
}

HRESULT SubtypeEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}
