// The geodatabase settings: per-user values under the current user's key Software\VORN\Geodatabase\Settings
// (geodatabase_settings_defaults.h), read one at a time, loaded with their defaults into a
// table of named values, written as defaults where missing, and freed. The library stores and hands
// them out; the modules that call these functions decide what they mean. Stateless free functions
// that raise no error information; any thread (the registry serialises its calls). Every function
// closes the key it opened before it returns.
#pragma once

#include <span>

#include "com/string_hash.h"
#include "dictionary/geodatabase_settings_defaults.h"
#include "ole/variant.h"

// A table of settings: setting name (compared exactly) -> a VARIANT allocated by
// LoadGeodatabaseSettings and owned by the table until FreeGeodatabaseSettings.
using GeodatabaseSettings = StringHash<VARIANT*>;

// Reads the setting `name` (null: the key's default value) into *value: VT_I4 for a REG_DWORD value,
// VT_BSTR for a REG_SZ value (its text up to the first NUL or the end of the stored bytes, which
// need not hold a terminator); a value of another type leaves *value as it was. *value is
// overwritten, not freed. S_OK; E_POINTER for null `value`; E_FAIL (*value unchanged) when the key
// cannot be opened, the value is missing or longer than 256 bytes; E_OUTOFMEMORY.
HRESULT ReadGeodatabaseSetting(const OLECHAR* name, VARIANT* value) noexcept;

// For each record of `defaults` in order, stores under its name a new value read by
// ReadGeodatabaseSetting, or its default when the read fails (a record of a type other than
// REG_DWORD and REG_SZ is then skipped). A registry value of another type gives an empty value. An
// entry already in the table has its value freed and replaced. S_OK, also when the key is missing;
// E_OUTOFMEMORY (the entries stored before stay).
HRESULT LoadGeodatabaseSettings(GeodatabaseSettings& settings,
                                std::span<const GeodatabaseSettingDefault> defaults = kGeodatabaseSettingsDefaults) noexcept;

// Opens the settings key, creating it when missing, and writes the default of each record of
// `defaults` whose value cannot be read as its type (REG_DWORD as a number, REG_SZ as text of up to
// 260 units), so a value of another type is replaced; other record types are skipped. S_OK; E_FAIL
// when the key can be neither opened nor created, or at the first default that cannot be written
// (those written before stay).
HRESULT WriteDefaultGeodatabaseSettings(
    std::span<const GeodatabaseSettingDefault> defaults = kGeodatabaseSettingsDefaults) noexcept;

// Clears and frees every value of the table and removes every entry; the table stays usable.
void FreeGeodatabaseSettings(GeodatabaseSettings& settings) noexcept;
