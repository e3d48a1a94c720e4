// RegistryStore: the SQLite file behind the registry functions of registry.h. It finds and opens
// the file on first use (creating it, its folders and its tables), checks that an existing file is
// a registry of this format, and runs each operation as one transaction. registry.cpp owns the one
// instance and calls it under its lock; the store owns the connection and its prepared statements
// and is not thread-safe itself. Internal to platform/registry.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "registry/registry.h"

struct sqlite3;
struct sqlite3_stmt;

// A key's row in the file. The hives are fixed rows; ids are never reused, so a deleted key's
// id stays unknown for good.
using RegistryKeyId = int64_t;
inline constexpr RegistryKeyId kMachineHive = 1;
inline constexpr RegistryKeyId kUserHive = 2;

// A path below a key, one name per component, already checked by the caller.
using RegistryPath = std::vector<std::u16string_view>;

struct RegistrySubkey {
  std::u16string name;
  FILETIME lastWrite{};
};

struct RegistryValue {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

class RegistryQuery;

class RegistryStore {
 public:
  RegistryStore() = default;
  ~RegistryStore() { Close(); }
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // Every operation answers ERROR_KEY_DELETED when `parent`/`key` no longer exists, and
  // ERROR_BADDB, ERROR_CANTREAD, ERROR_CANTWRITE or ERROR_OUTOFMEMORY when the file fails;
  // out-parameters are written only on success.

  // Finds the key at `path` below `parent`, adding the missing ones. *created: the last was new.
  LONG CreateKey(RegistryKeyId parent, const RegistryPath& path, RegistryKeyId* key, bool* created);
  // Finds the key at `path` below `parent`; ERROR_FILE_NOT_FOUND when absent.
  LONG OpenKey(RegistryKeyId parent, const RegistryPath& path, RegistryKeyId* key);
  // Deletes the key at `path` and its values; ERROR_ACCESS_DENIED for a hive or a key with subkeys.
  LONG DeleteKey(RegistryKeyId parent, const RegistryPath& path);
  // Adds or replaces a value; a replaced value keeps the case of its name.
  LONG SetValue(RegistryKeyId key, std::u16string_view name, DWORD type, std::span<const BYTE> data);
  // Reads a value; ERROR_FILE_NOT_FOUND when absent.
  LONG QueryValue(RegistryKeyId key, std::u16string_view name, RegistryValue* value);
  // Deletes a value; ERROR_FILE_NOT_FOUND when absent.
  LONG DeleteValue(RegistryKeyId key, std::u16string_view name);
  // The `index`th subkey or value in folded-name order; ERROR_NO_MORE_ITEMS past the last.
  LONG SubkeyAt(RegistryKeyId key, DWORD index, RegistrySubkey* subkey);
  LONG ValueAt(RegistryKeyId key, DWORD index, RegistryValue* value);

  // Closes the file; the next operation opens it again.
  void Close();

 private:
  enum class Access { kRead, kWrite };

  void Abandon();
  LONG Open();
  LONG OpenConnection(const std::string& path);
  LONG CheckFormat();
  LONG ReadFormat(bool* blank);
  LONG ReadInteger(const char* sql, int64_t* value);
  LONG CountTables(int64_t* tables);
  LONG CreateTables();
  template <class Body>
  LONG Transact(Access access, Body body);
  template <class Body>
  LONG InTransaction(Access access, Body body);
  RegistryQuery Statement(const char* sql);
  int Execute(const char* sql);
  // The registry error of an SQLite failure code, read or write as the running transaction.
  LONG Failure(int sqliteCode) const;
  // ERROR_SUCCESS for SQLITE_ROW and SQLITE_DONE, else Failure.
  LONG Settled(int sqliteCode) const;

  LONG CheckKey(RegistryKeyId key);
  LONG FindChild(RegistryKeyId parent, std::u16string_view name, RegistryKeyId* child);
  LONG AddChild(RegistryKeyId parent, std::u16string_view name, RegistryKeyId* child);
  LONG Walk(RegistryKeyId parent, const RegistryPath& path, RegistryKeyId* key);
  LONG HasSubkeys(RegistryKeyId key, bool* any);
  LONG Touch(RegistryKeyId key);
  template <class Second, class Read>
  LONG ReadRow(RegistryKeyId key, const char* sql, const Second& second, LONG missing, Read read);

  sqlite3* db_ = nullptr;
  pid_t owner_ = 0;                  // the process that opened db_
  std::vector<sqlite3*> inherited_;  // parents' connections, left alone after fork
  Access access_ = Access::kRead;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};
