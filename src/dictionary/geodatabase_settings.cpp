#include "dictionary/geodatabase_settings.h"

#include <cstring>
#include <memory>
#include <utility>

#include "dictionary/answer_out_of_memory.h"
#include "ole/bstr.h"
#include "wendle/reg_key.h"

namespace {

// The largest value ReadGeodatabaseSetting reads, in bytes.
constexpr ULONG kSettingBufferBytes = 256;
// The longest text WriteDefaultGeodatabaseSettings reads back, in units with the terminator.
constexpr ULONG kSettingTextUnits = 260;

// Opens the settings key with full access.
LONG OpenSettingsKey(CRegKey& key) { return key.Open(HKEY_CURRENT_USER, kGeodatabaseSettingsKey, KEY_ALL_ACCESS); }

// Whether the value `name` of `key` can be read as a setting of `type` (REG_DWORD or REG_SZ).
bool CanRead(const CRegKey& key, DWORD type, const OLECHAR* name) {
  if (type == REG_DWORD) {
    DWORD number = 0;
    return key.QueryDWORDValue(name, number) == ERROR_SUCCESS;
  }
  OLECHAR text[kSettingTextUnits];
  ULONG units = kSettingTextUnits;
  return key.QueryStringValue(name, text, &units) == ERROR_SUCCESS;
}

// Writes the default of `setting` (REG_DWORD or REG_SZ).
LONG WriteDefault(const CRegKey& key, const GeodatabaseSettingDefault& setting) {
  if (setting.type == REG_DWORD) return key.SetDWORDValue(setting.name, setting.number);
  return key.SetStringValue(setting.name, setting.text ? setting.text : u"");
}

// The default of `setting` into the empty *value; false for a type other than REG_DWORD and REG_SZ.
// Throws std::bad_alloc.
bool SetDefault(const GeodatabaseSettingDefault& setting, VARIANT* value) {
  if (setting.type == REG_DWORD) {
    value->vt = VT_I4;
    value->lVal = LONG(setting.number);
    return true;
  }
  if (setting.type != REG_SZ) return false;
  BSTR text = SysAllocString(setting.text ? setting.text : u"");
  if (!text) throw std::bad_alloc();
  value->vt = VT_BSTR;
  value->bstrVal = text;
  return true;
}

// Frees a value of the settings table.
void FreeValue(VARIANT* value) noexcept {
  if (!value) return;
  VariantClear(value);
  delete value;
}

// A value of the settings table, freed unless released.
struct FreeValueOnExit {
  void operator()(VARIANT* value) const noexcept { FreeValue(value); }
};
using OwnedValue = std::unique_ptr<VARIANT, FreeValueOnExit>;

// Stores the value of `setting` read from the registry, or its default, under its name; a record
// of another type without a value stores nothing. Throws std::bad_alloc and the table's error.
void LoadSetting(GeodatabaseSettings& settings, const GeodatabaseSettingDefault& setting) {
  OwnedValue value(new VARIANT);
  VariantInit(value.get());
  if (FAILED(ReadGeodatabaseSetting(setting.name, value.get())) && !SetDefault(setting, value.get())) return;
  if (VARIANT** present = settings.Find(setting.name)) {
    FreeValue(std::exchange(*present, value.release()));
  } else {
    settings.Set(setting.name, value.get());
    value.release();
  }
}

}  // namespace

HRESULT ReadGeodatabaseSetting(const OLECHAR* name, VARIANT* value) noexcept {
  if (!value) return E_POINTER;
  CRegKey key;
  if (OpenSettingsKey(key) != ERROR_SUCCESS) return E_FAIL;
  // Room for a terminator after the largest value read: stored text need not end with one.
  OLECHAR buffer[kSettingBufferBytes / sizeof(OLECHAR) + 1] = {};
  DWORD type = REG_NONE;
  ULONG bytes = kSettingBufferBytes;
  if (key.QueryValue(name, &type, buffer, &bytes) != ERROR_SUCCESS) return E_FAIL;
  if (type == REG_DWORD) {
    if (bytes < sizeof(DWORD)) return E_FAIL;
    DWORD number = 0;
    std::memcpy(&number, buffer, sizeof number);
    value->vt = VT_I4;
    value->lVal = LONG(number);
  } else if (type == REG_SZ) {
    buffer[bytes / sizeof(OLECHAR)] = 0;
    BSTR text = SysAllocString(buffer);
    if (!text) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = text;
  }
  return S_OK;
}

HRESULT LoadGeodatabaseSettings(GeodatabaseSettings& settings,
                                std::span<const GeodatabaseSettingDefault> defaults) noexcept {
  // The table reports its own exhaustion with ThrowTemplateError; it is answered like any other.
  try {
    return AnswerOutOfMemory([&] {
      for (const GeodatabaseSettingDefault& setting : defaults) LoadSetting(settings, setting);
      return S_OK;
    });
  } catch (const char*) {
    return E_OUTOFMEMORY;
  }
}

HRESULT WriteDefaultGeodatabaseSettings(std::span<const GeodatabaseSettingDefault> defaults) noexcept {
  return AnswerOutOfMemory([&] {
    CRegKey key;
    if (OpenSettingsKey(key) != ERROR_SUCCESS &&
        key.Create(HKEY_CURRENT_USER, kGeodatabaseSettingsKey, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS) !=
            ERROR_SUCCESS)
      return E_FAIL;
    for (const GeodatabaseSettingDefault& setting : defaults) {
      if (setting.type != REG_DWORD && setting.type != REG_SZ) continue;
      if (CanRead(key, setting.type, setting.name)) continue;
      if (WriteDefault(key, setting) != ERROR_SUCCESS) return E_FAIL;
    }
    return S_OK;
  });
}

void FreeGeodatabaseSettings(GeodatabaseSettings& settings) noexcept {
  for (auto& entry : settings) {
    FreeValue(entry.value);
    entry.value = nullptr;
  }
  settings.Clear();
}
