// The records behind a class's subtypes and default values: SubtypeEntry (one subtype, its code and
// name, as GDB_Subtypes keeps it) and DefaultValueEntry (the default of one field in one subtype, as
// GDB_DefaultValues or the field's GDB_FieldInfo row keeps it). ObjectClassBase owns them in its
// `subtypes` and `defaultValues` lists and frees them (FreeSubtypeList, FreeDefaultValueList);
// SubtypeEnumerator holds copies of its own. Plain values; the owner's thread.
#pragma once

#include <memory>

#include "ole/hresult.h"
#include "ole/unknown.h"
#include "wendle/string.h"

struct SubtypeEntry {
  String name;
  LONG code = 0;
};

// Subtype -1 holds the class-level default of the subtype field (the default subtype code); the
// field name is compared ignoring case. A numeric entry holds its value (dates too) in `number`, a
// text entry in `text`.
struct DefaultValueEntry {
  String fieldName;
  LONG subtype = 0;
  bool numeric = false;
  String text;
  double number = 0.0;
};

// Appends `entry` to `list`, which owns it from then on: S_OK; E_OUTOFMEMORY when the list cannot
// grow (the entry freed).
template <class Entry, class List>
HRESULT AppendOwnedEntry(List& list, std::unique_ptr<Entry> entry) noexcept {
  try {
    list.Add(entry.get());
  } catch (char*) {  // the array found the heap exhausted
    return E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  entry.release();
  return S_OK;
}
