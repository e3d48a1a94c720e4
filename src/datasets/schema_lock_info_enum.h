// SchemaLockInfoEnum: the list of current schema locks that workspaces and datasets hand to clients
// (IEnumSchemaLockInfo), and SchemaLockInfo, one entry of it as the object Next hands out. A
// workspace provider makes an empty list with Create, fills it with Add, and hands it out; a
// composite dataset (feature dataset, network, topology) appends the lists of its member classes
// with AppendSchemaLockInfos. The list is a snapshot: it owns copies of the texts, is filled right
// after it is made and then only read; every Next hands out a new, independent SchemaLockInfo. Not
// creatable by class ID. One thread at a time.
#pragma once

#include <memory>

#include "com/base_array.h"
#include "com/object_base.h"
#include "interfaces/datasets.h"
#include "wendle/string.h"

// One entry as the list stores it: the lock type and two texts the list owns.
struct SchemaLockEntry {
  LONG lockType;
  BSTR firstText;
  BSTR secondText;
};
// The list grows by the rule of 12-byte entries (5 in the first 64-byte block, 85 fill one KiB),
// whatever the entry's size with 64-bit pointers.
template <>
inline constexpr int32_t kBaseArrayRuleSize<SchemaLockEntry> = 12;

class SchemaLockInfoEnum;
// One reference to a list, released when the holder goes.
using SchemaLockInfoEnumRef = std::unique_ptr<SchemaLockInfoEnum, ReleaseObject>;

class SchemaLockInfoEnum final : public ComObject<IEnumSchemaLockInfo> {
 public:
  // A new empty list (position 0, room for 5 entries) with one reference, the holder's; null when
  // memory runs out.
  static SchemaLockInfoEnumRef Create() noexcept;
  // Hands the holder's reference out through *out as IEnumSchemaLockInfo; `list` becomes null.
  // S_OK; E_POINTER for a null out-pointer (the list stays held).
  static HRESULT HandOut(SchemaLockInfoEnumRef& list, IEnumSchemaLockInfo** out) noexcept;

  // Appends an entry with the lock type and copies of both texts. S_OK; E_OUTOFMEMORY (reported
  // against IEnumSchemaLockInfo; nothing added).
  HRESULT Add(LONG lockType, const String& firstText, const String& secondText) noexcept;
  // Appends the three values `info` answers, read through its interface (any provider's object
  // will do). S_OK; E_POINTER for null; the first failing read; E_OUTOFMEMORY. Nothing added on
  // failure.
  HRESULT AddInfo(ISchemaLockInfo* info) noexcept;
  // Resets `other` and appends every entry its Next hands out (AddInfo), up to the first answer
  // that is not S_OK; `other` may be this list (its entries are then listed twice). S_OK; E_POINTER
  // for null; a failure of Reset, Next or a read, or E_OUTOFMEMORY: nothing appended (all or
  // nothing).
  HRESULT AppendSchemaLockInfos(IEnumSchemaLockInfo* other) noexcept;

  // Entries held.
  int32_t Count() const noexcept { return entries_.count; }
  // Entries the block holds before it grows.
  int32_t Capacity() const noexcept { return entries_.capacity; }

  // The protocol of interfaces/enumerators.h. Next: a new SchemaLockInfo made from the entry at the
  // position (one reference, the caller's), S_OK; S_FALSE at the end; E_OUTOFMEMORY with the
  // position unchanged. Reset: position 0, S_OK.
  HRESULT Next(ISchemaLockInfo** info) override;
  HRESULT Reset() override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  SchemaLockInfoEnum();
  ~SchemaLockInfoEnum() override;

  // Frees the texts of the entries from `first` on and drops them.
  void TruncateTo(int32_t first) noexcept;

  int32_t position_ = 0;
  BaseArray<SchemaLockEntry> entries_;
};

// SchemaLockInfo: one schema lock handed out by SchemaLockInfoEnum::Next, holding its own copies of
// the type and texts. ISchemaLockInfo: the getters answer S_OK; E_POINTER for a null out-pointer;
// E_OUTOFMEMORY for a text that cannot be copied (*text null).
class SchemaLockInfo final : public ComObject<ISchemaLockInfo> {
 public:
  HRESULT LockType(LONG* lockType) override;
  HRESULT FirstText(BSTR* text) override;
  HRESULT SecondText(BSTR* text) override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  // Copies of the texts (an entry's); throws std::bad_alloc.
  SchemaLockInfo(LONG lockType, BSTR firstText, BSTR secondText);
  ~SchemaLockInfo() override = default;

  LONG lockType_;
  String firstText_;
  String secondText_;
};
