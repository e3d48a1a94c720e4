// RegistryKey: an open key of the registry stand-in that closes itself, with the text-value and
// subkey reads the OLE services need (ProgIDs, error lookup services, component categories).
// A helper of platform/ole's own code; it adds nothing to the registry's rules (registry/registry.h).
// One holder is used by one thread at a time.
#pragma once

#include <string>

#include "registry/registry.h"

namespace ole {

class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() { Close(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens the existing key `path` below `root` (any key held before is closed first).
  // ERROR_SUCCESS, or the registry's code (ERROR_FILE_NOT_FOUND when it does not exist).
  LONG Open(HKEY root, LPCWSTR path);
  // Opens `path` below `root`, creating the missing keys on the way. ERROR_SUCCESS or the registry's code.
  LONG Create(HKEY root, LPCWSTR path);
  void Close();
  HKEY get() const { return key_; }

  // The REG_SZ value `name` (null: the default value) without its terminator. ERROR_SUCCESS;
  // ERROR_FILE_NOT_FOUND when absent; ERROR_BADKEY when the value is not text; the registry's code.
  // `out` is written only on success.
  LONG ReadText(LPCWSTR name, std::u16string& out) const;
  // Sets the REG_SZ value `name` (null: the default value). ERROR_SUCCESS or the registry's code.
  LONG WriteText(LPCWSTR name, std::u16string_view text) const;
  // The name of subkey number `index`. ERROR_SUCCESS; ERROR_NO_MORE_ITEMS past the last;
  // the registry's code. `out` is written only on success.
  LONG SubkeyName(DWORD index, std::u16string& out) const;
  // The name of value number `index`, with the same answers.
  LONG ValueName(DWORD index, std::u16string& out) const;
  // True when the key has neither subkeys nor values (false too when it cannot be read).
  bool IsEmpty() const;

 private:
  HKEY key_ = nullptr;
};

// The default text value of `root`\`path`, or empty when the key or value is missing, not text,
// or unreadable.
std::u16string ReadDefaultText(HKEY root, const std::u16string& path);

}  // namespace ole
